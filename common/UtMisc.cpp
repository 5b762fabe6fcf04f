/*
 * Converts numbers, splits and quotes text, recognises command-line switches and formats values.
 * Both number readers take their digits from digitValue: str2ul goes through convertUnsigned,
 * which reads as far as it can and clamps, while parseWholeNumber refuses a text that is not a
 * number to its end. The functions keep no state of their own between calls; where failure is
 * possible to tell, a bool reports it and the result comes back through a reference.
 */
#include "UtMisc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A digit's value, and one above every base for any other character.
int digitValue(char c) {
    int value = hexDigitValue(c);
    return value < 0 ? 99 : value;
}

// The runtime's unsigned conversion, held to 32 bits whatever the width of the host's long.
uint32_t convertUnsigned(const char* p, int base) {
    while (isBlank(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The prefix is skipped only when a hexadecimal digit follows; otherwise the '0' is read as
    // the number and the 'x' ends it.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) < 16)
        p += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; digitValue(*p) < base; ++p) {
        value = value * base + digitValue(*p);
        // Holding the value at 32 bits after each digit keeps the 64-bit product from wrapping,
        // however many digits follow.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    // Overflow wins over a minus sign: "-4294967296" gives 0xFFFFFFFF, while "-5" is negated
    // modulo 2^32 to 0xFFFFFFFB.
    if (overflow)
        return 0xFFFFFFFFu;
    uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

} // namespace

uint32_t str2ul(const std::string& text) {
    // Only the second character is tested, so "1x10" also gives 16; a bare "0x" is too short and
    // is read as decimal 0.
    if (text.size() >= 3 && (text[1] == 'x' || text[1] == 'X'))
        return convertUnsigned(text.c_str() + 2, 16);
    return convertUnsigned(text.c_str(), 10);
}

bool parseWholeNumber(const std::string& text, uint32_t& value) {
    bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && text.size() == 2)
        return false;
    const int base = hex ? 16 : 10;
    uint64_t number = 0;
    for (size_t k = hex ? 2 : 0; k < text.size(); ++k) {
        int digit = digitValue(text[k]);
        if (digit >= base)
            return false;
        number = number * base + static_cast<uint64_t>(digit);
        // Testing after each digit keeps the sum far from the 64-bit limit; "4294967296" is
        // refused at its last digit.
        if (number > 0xFFFFFFFFu)
            return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

std::list<std::string> split(const std::string& text, char separator) {
    std::list<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == separator) {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // "a,,b," split at ',' gives "a", "" and "b"; an empty text gives an empty list.
    if (!field.empty())
        fields.push_back(field);
    return fields;
}

// Quotes may open and close inside a token: a"b c"d gives ab cd. The result is false at the end of
// the input, for a lone "" and for a quote left open, and in the last case the token still holds
// the text read.
bool extractToken(std::istream& in, std::string& token) {
    token.clear();
    while (in.good() && isBlank(in.peek()))
        in.get();
    bool quoted = false;
    bool any = false;
    char c;
    while (in.get(c)) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(static_cast<unsigned char>(c)))
            break;
        token += c;
        any = true;
    }
    return any && !quoted;
}

std::string quote(const std::string& text) {
    return "\"" + text + "\"";
}

std::string unquote(const std::string& text) {
    std::string result;
    std::copy_if(text.begin(), text.end(), std::back_inserter(result), [](char c) { return c != '"'; });
    return result;
}

int32_t swapBytes(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    // Unsigned shifts bring in zeros, where a negative signed value would smear its sign bit;
    // 0x11223344 becomes 0x44332211.
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return static_cast<int32_t>(v);
}

std::string hexPrint(uint32_t value, int bytes) {
    if (bytes < 1 || bytes > 4)
        return "<NaN>";
    // The 1 is 64 bits wide because four bytes shift it by 32; 0x1234 cut to one byte prints as
    // "0x34".
    uint64_t mask = (uint64_t{1} << (8 * bytes)) - 1;
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*lx", 2 * bytes, static_cast<unsigned long>(value & mask));
    return text;
}

std::string optionWord(const std::string& argument) {
    std::string word = argument;
    if (word.size() >= 2 && (word[0] == '-' || word[0] == '/'))
        word[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    return word;
}

bool isQuietArgument(const char* argument) {
    return std::strcmp(argument, "-q") == 0 || std::strcmp(argument, "/q") == 0 ||
           std::strcmp(argument, "-Q") == 0 || std::strcmp(argument, "/Q") == 0;
}

bool hasQuietArgument(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] && isQuietArgument(argv[i]))
            return true;
    return false;
}

bool ctimeText(int64_t secondsSince1970, std::string& text) {
    text.clear();
    std::time_t t = static_cast<std::time_t>(secondsSince1970);
    // A host whose time_t is narrower would change the value, so it must survive the conversion
    // back.
    if (static_cast<int64_t>(t) != secondsSince1970)
        return false;
    std::tm local{};
    const std::tm* converted = std::localtime(&t);
    if (!converted)
        return false;
    // localtime returns storage that a later call may overwrite, so the fields are copied before
    // use.
    local = *converted;
    char buffer[64];
    if (std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &local) == 0)
        return false;
    text = buffer;
    return true;
}
