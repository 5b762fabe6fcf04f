// The string helpers, file-name splitting and the reporter against models of their own, over texts and
// report sequences made at random from fixed seeds.
#include "FileInfo.h"
#include "TestSupport.h"
#include "UtMisc.h"
#include "scnaddr.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <sstream>

namespace {

std::string randomText(std::mt19937& engine, const std::string& alphabet, size_t most) {
    std::string text(std::uniform_int_distribution<size_t>(0, most)(engine), ' ');
    for (char& c : text)
        c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(engine)];
    return text;
}

// The runtime's unsigned conversion in its widest form, cut to 32 bits as the number fields are: a
// magnitude above them saturates, a '-' negates modulo 2 to the 32nd.
uint32_t runtimeConversion(const std::string& text, int base) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p == '-' || *p == '+' || *p == ' ' || (*p >= '\t' && *p <= '\r'))
        return 0;
    errno = 0;
    unsigned long long magnitude = std::strtoull(p, nullptr, base);
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

uint32_t str2ulModel(const std::string& text) {
    if (text.size() >= 3 && (text[1] == 'x' || text[1] == 'X'))
        return runtimeConversion(text.substr(2), 16);
    return runtimeConversion(text, 10);
}

TEST(UtilityModel, Str2ulReadsAsTheRuntimeConversion) {
    std::mt19937 engine(1103);
    for (int k = 0; k < 20000; ++k) {
        std::string text = randomText(engine, k % 2 ? "0123456789" : " \t+-0xX19afAFgG", k % 3 ? 6 : 22);
        if (k % 5 == 0)
            text.insert(0, k % 10 ? "0x" : "1X");
        ASSERT_EQ(str2ul(text), str2ulModel(text)) << "'" << text << "'";
    }
}

std::list<std::string> splitModel(const std::string& text, char separator) {
    std::list<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        fields.push_back(text.substr(start, at - start));
    if (start < text.size())
        fields.push_back(text.substr(start));
    return fields;
}

// The tokens of a text as the rules say: runs outside quotes end at white space, quotes open and close
// groups and are dropped; a token counts when it holds a character and leaves no group open.
std::vector<std::pair<bool, std::string>> tokensModel(const std::string& text) {
    auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::vector<std::pair<bool, std::string>> tokens;
    size_t k = 0;
    while (true) {
        while (k < text.size() && white(text[k]))
            ++k;
        std::string token;
        bool quoted = false, any = false, ended = false;
        while (k < text.size() && !ended) {
            char c = text[k++];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && white(c))
                ended = true;
            else
                token += c, any = true;
        }
        tokens.emplace_back(any && !quoted, token);
        if (k >= text.size() && !ended)
            return tokens;
    }
}

TEST(UtilityModel, SplitAndTokensAsTheRulesSay) {
    std::mt19937 engine(1109);
    for (int k = 0; k < 5000; ++k) {
        std::string text = randomText(engine, ";;ab ", 10);
        ASSERT_EQ(split(text, ';'), splitModel(text, ';')) << "'" << text << "'";
        text = randomText(engine, "ab \"\t\n\x80", 14);
        std::istringstream in(text);
        std::string token;
        for (const auto& [expected, expectedToken] : tokensModel(text)) {
            ASSERT_EQ(extractToken(in, token), expected) << "'" << text << "'";
            ASSERT_EQ(token, expectedToken) << "'" << text << "'";
        }
        ASSERT_FALSE(extractToken(in, token)) << "'" << text << "'";
    }
}

TEST(UtilityModel, HexPrintAndSwapBytes) {
    std::mt19937 engine(1108);
    for (int k = 0; k < 5000; ++k) {
        uint32_t value = static_cast<uint32_t>(engine()) >> (engine() % 32);
        int bytes = static_cast<int>(engine() % 9) - 2;
        std::string expected = "<NaN>";
        if (bytes >= 1 && bytes <= 4) {
            static const char digits[] = "0123456789abcdef";
            expected = "0x";
            for (int d = 2 * bytes - 1; d >= 0; --d)
                expected += digits[(value >> (4 * d)) & 0xF];
        }
        ASSERT_EQ(hexPrint(value, bytes), expected) << value << " " << bytes;
        int32_t v = static_cast<int32_t>(value);
        int32_t swapped = swapBytes(v);
        for (int b = 0; b < 4; ++b)
            ASSERT_EQ((static_cast<uint32_t>(swapped) >> (8 * b)) & 0xFF,
                      (static_cast<uint32_t>(v) >> (8 * (3 - b))) & 0xFF);
        ASSERT_EQ(unquote(quote(std::to_string(value))), std::to_string(value));
    }
}

// A name splits at its last '\' or '/' into path and name (a name right under the root keeps "/" as
// its path), and the name at its last '.' into base name and extension.
TEST(UtilityModel, FileNamesSplitAtTheLastSeparatorAndDot) {
    std::mt19937 engine(1110);
    for (int k = 0; k < 5000; ++k) {
        std::string text = randomText(engine, "ab.\\/:", 9);
        size_t slash = text.find_last_of("/\\");
        std::string path, name = text;
        if (slash != std::string::npos) {
            path = slash == 0 ? "/" : text.substr(0, slash);
            name = text.substr(slash + 1);
        }
        size_t dot = name.rfind('.');
        std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot);
        FileInfo f(text);
        ASSERT_EQ(f.path(), path) << text;
        ASSERT_EQ(f.basename(), base) << text;
        ASSERT_EQ(f.ext(), ext) << text;
        ASSERT_EQ(f.name(), name) << text;
        ASSERT_EQ(f.hasName(), !base.empty()) << text;
        ASSERT_EQ(f.hasPath(), !path.empty()) << text;
        ASSERT_EQ(FileInfo::hasPath(text), !path.empty()) << text;
        if (path.empty() || (path.back() != '/' && path.back() != '\\')) {
            ASSERT_EQ(f.fullName(), path + "/" + name) << text;
        }
    }
}

// Random runs of reports in every mode: what is printed, what is counted, and how the run ends.
TEST(UtilityModel, ReporterRunsAsTheModelSays) {
    std::mt19937 engine(1103);
    for (int run = 0; run < 400; ++run) {
        bool quiet = engine() % 3 == 0, verbose = engine() % 2 == 0;
        int reports = static_cast<int>(engine() % 6);
        std::vector<std::pair<int, bool>> plan;
        for (int k = 0; k < reports; ++k)
            plan.emplace_back(static_cast<int>(engine() % 3), engine() % 8 == 0);
        int endStatus = static_cast<int>(engine() % 3);

        std::string expected;
        int errors = 0, warnings = 0, status = -1;
        for (const auto& [type, fatal] : plan) {
            if (type == Error::error) {
                ++errors;
                if (!quiet)
                    expected += "Error - e\n";
            } else if (type == Error::warning) {
                ++warnings;
                if (!quiet && verbose)
                    expected += "Warning - w\n";
            }
            if (fatal) {
                status = 1;
                break;
            }
        }
        if (status < 0)
            status = endStatus == 0 && errors > 0 ? 1 : endStatus;
        if (!quiet)
            expected += "Errors    : " + std::to_string(errors) + "\n" +
                        (verbose ? "Warnings  : " + std::to_string(warnings) + "\n" : "") + "\n";

        CapturedRun result;
        {
            ReporterScope scope(quiet, verbose);
            // The summary shows the process's counts; a run here counts from 0.
            int errorsBefore = Error::cErrors, warningsBefore = Error::cWarnings;
            Error::cErrors = Error::cWarnings = 0;
            result.output = capturedStdout([&] {
                try {
                    for (const auto& [type, fatal] : plan)
                        Error::report(static_cast<Error::Type>(type), "here", type ? "w" : "e", fatal);
                    Error::terminate(endStatus);
                } catch (const FatalExit& e) {
                    result.ended = true;
                    result.status = e.status;
                }
            });
            result.errors = Error::cErrors;
            result.warnings = Error::cWarnings;
            Error::cErrors = errorsBefore;
            Error::cWarnings = warningsBefore;
        }
        ASSERT_TRUE(result.ended) << "run " << run;
        ASSERT_EQ(result.output, expected) << "run " << run;
        ASSERT_EQ(result.status, status) << "run " << run;
        ASSERT_EQ(result.errors, errors) << "run " << run;
        ASSERT_EQ(result.warnings, warnings) << "run " << run;
    }
}

// Letters compare without regard to case, every other byte as itself and unsigned, so that the
// characters between the two alphabets ('[' to '`') and bytes from 0x80 up keep their places.
TEST(UtilityModel, CaseInsensitiveCompareAndSectionAddresses) {
    std::mt19937 engine(1111);
    auto folded = [](const std::string& text) {
        std::vector<unsigned char> bytes;
        for (char c : text)
            bytes.push_back(static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        return bytes;
    };
    for (int k = 0; k < 5000; ++k) {
        std::string a = randomText(engine, "aAzZ[_`\x80{", 4), b = randomText(engine, "aAzZ[_`\x80{", 4);
        ASSERT_EQ(equalsIgnoreCase(a, b), folded(a) == folded(b)) << a << " " << b;
        ASSERT_EQ(equalsIgnoreCase(a.c_str(), b.c_str()), folded(a) == folded(b)) << a << " " << b;
        ASSERT_EQ(lessIgnoringCase(a, b), folded(a) < folded(b)) << a << " " << b;
    }
    const uint32_t edges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    std::vector<ScnAddr> sections;
    for (int k = 0; k < 200; ++k)
        sections.emplace_back(std::to_string(k),
                              k % 3 ? edges[engine() % 6] : static_cast<uint32_t>(engine()));
    std::vector<ScnAddr> ascending = sections, descending = sections;
    std::stable_sort(ascending.begin(), ascending.end(), scnaddr_less);
    std::stable_sort(descending.begin(), descending.end(), scnaddr_greater);
    for (size_t k = 1; k < sections.size(); ++k) {
        ASSERT_LE(ascending[k - 1].cAddress, ascending[k].cAddress);
        ASSERT_GE(descending[k - 1].cAddress, descending[k].cAddress);
        // Equal addresses are equivalent: a stable sort keeps them in their first order.
        if (ascending[k - 1].cAddress == ascending[k].cAddress) {
            ASSERT_LT(std::stoi(ascending[k - 1].cName), std::stoi(ascending[k].cName));
        }
    }
}

} // namespace
