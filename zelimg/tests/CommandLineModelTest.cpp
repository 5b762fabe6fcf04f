// Command lines made at random from fixed seeds out of options, values and file names, run through the
// built zelimg and held against a model of the command line of its own: what it prints, how it ends, which
// files it leaves and in which format, and how many bytes the ranges keep.
#include "CoffBuilder.h"
#include "Version.h"
#include "ZelimgTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

// Options with the values they take, and the words that stand alone; any of them may also come where
// another's value is due, or last.
const std::vector<std::string> FORMAT_OPTIONS = {"/a", "-A", "/A"};
// The program compares format names exactly, so "inhx32" and the empty value are refused. "/q"
// given as the value is refused too, yet it still silences the run, because the quiet scan looks
// at every argument.
const std::vector<std::string> FORMAT_VALUES = {"INHX8M", "INHX8S", "INHX32", "inhx32", "", "/q"};
const std::vector<std::string> RANGE_OPTIONS = {"/r", "-R"};
// "-0x3" is the range 0 to 3, its first field being empty, while "0x1-" loses its empty last field
// and is refused for having only one. "0x100-0x200" is well formed but lies past the 32 words of
// code, so it selects nothing. "0-4294967295" ends at the largest 32-bit value.
const std::vector<std::string> RANGE_VALUES = {
    "0x10-0x1F", "16-17",   "-0x3", "0x100-0x200", "0x20-0x10",    "1-2-3", "7",
    "0x1-",      "0x8-0x8", "-x",   "0X4-0x5",     "0-4294967295", ""};
// Words that are no option, such as "-x", "-0x3" or the empty one, are taken as file names.
// "prog.cof" stands three times among the fourteen so that enough command lines get as far as a
// conversion.
const std::vector<std::string> WORDS = {"/q",       "-Q",       "/v", "-V", "-x", "prog.cof", "prog.cof",
                                        "prog.cof", "none.cof", "",   "/a", "/r", "-0x3",     "INHX8M"};

// The program: 32 words of code at word 0, two bytes a word.
constexpr uint32_t CODE_WORDS = 32;

// The defaults describe a refused command line: exit code 1 and no files, so a refusal has only
// the output to fill in.
struct Model {
    int exitCode = 1;
    std::string output;
    std::set<std::string> files;
    bool extendedRecords = false;
    // Counted for each file, not summed over a split pair.
    uint32_t dataBytes = 0;
};

// A range field as a number: "0x" and hexadecimal digits, or decimal digits, the empty field 0; false for
// anything else, which the program refuses rather than read as far as it goes.
bool numberOf(const std::string& field, uint32_t& value) {
    // A bare "0x" has no digits after the prefix, so it is not taken as hexadecimal and then fails
    // on its 'x' as a decimal.
    const bool hex = field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X');
    const std::string digits = hex ? field.substr(2) : field;
    // Checked before the conversion because std::stoul stops quietly at the first character it
    // cannot use and would read "1x" as 1.
    if (digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    // std::stoul throws on an empty string, so the empty field needs its own case.
    value = digits.empty() ? 0 : static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
    return true;
}

// Fields at every '-', an empty last one dropped.
std::vector<std::string> fieldsOf(const std::string& value) {
    // Starting with one empty field is what gives "-0x3" the two fields "" and "0x3".
    std::vector<std::string> fields(1);
    for (char c : value)
        if (c == '-')
            fields.emplace_back();
        else
            fields.back() += c;
    if (fields.back().empty())
        fields.pop_back();
    return fields;
}

std::string summary(int errors, bool verbose) {
    return "Errors    : " + std::to_string(errors) + "\n" + (verbose ? "Warnings  : 0\n" : "") + "\n";
}

// The stages come in the program's order, since the first one that fails decides the output: quiet
// scan, arguments from left to right, opening the file, then selecting words.
Model modelRun(const std::vector<std::string>& args) {
    const char* const usage =
        "Usage: zelimg [/a <hexformat>] [/r 0xBBBB-0xEEEE]... [/q] <coffFile>\n"
        "   where, <hexformat> is {INHX32, INHX8S, INHX8M} \n"
        "          0xBBBB is the beginning program memory address of a range to include\n"
        "          0xEEEE is the ending program memory address of a range to include\n"
        "   If no /r option is present, all rom sections will be included.\n\n";
    // The refusal texts end in the newline that the program's printf adds; the usage text already
    // has one of its own and so ends in two.
    const char* const rangeRefusal = "/r requires 0xBBBB-0xEEEE where 0xEEEE >= 0xBBBB\n";
    const char* const formatRefusal = "-a switch requires {INHX32, INHX8S, INHX8M}\n";
    bool quiet = false;
    for (const std::string& a : args)
        quiet = quiet || a == "-q" || a == "/q" || a == "-Q" || a == "/Q";
    Model m;
    const std::string banner =
        quiet ? "" : std::string("ZELIMG 3.93, COFF to HEX File Converter\n") + Version::notice() + "\n";
    // A refused command line prints no error summary, unlike a run that ends through the lambda
    // further down.
    auto refuse = [&](const char* text) {
        m.output = banner + (quiet ? "" : text);
        return m;
    };
    std::string format = "INHX32";
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    bool verbose = false;
    bool haveFile = false;
    std::string file;
    for (size_t k = 0; k < args.size(); ++k) {
        // Only the character after the dash or slash is lowered, and only in this copy; a file
        // name is taken from the untouched argument.
        std::string word = args[k];
        if (word.size() >= 2 && (word[0] == '-' || word[0] == '/'))
            word[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
        if (word == "-r" || word == "/r") {
            if (k + 1 == args.size())
                return refuse(usage);
            // The next argument is consumed whatever it is, so "/r /q" is a refused range and not
            // a range option followed by a quiet one.
            std::vector<std::string> fields = fieldsOf(args[++k]);
            uint32_t start = 0, end = 0;
            if (fields.size() != 2 || !numberOf(fields[0], start) || !numberOf(fields[1], end) || end < start)
                return refuse(rangeRefusal);
            ranges.push_back({start, end});
        } else if (word == "-q" || word == "/q") {
        } else if (word == "-v" || word == "/v") {
            verbose = true;
        } else if (word == "-a" || word == "/a") {
            // A missing format value gets the format refusal, whereas a missing range value gets
            // the usage text.
            if (k + 1 == args.size())
                return refuse(formatRefusal);
            // A later format replaces an earlier one, while ranges add up.
            format = args[++k];
            if (format != "INHX8M" && format != "INHX8S" && format != "INHX32")
                return refuse(formatRefusal);
        } else if (haveFile) {
            return refuse(usage);
        } else {
            file = args[k];
            haveFile = true;
        }
    }
    if (!haveFile)
        return refuse(usage);
    auto end = [&](int code, const std::string& message, int errors) {
        m.exitCode = code;
        m.output = banner + (quiet ? "" : message + summary(errors, verbose));
        return m;
    };
    if (file != "prog.cof")
        return end(1, "Error - Could not open Coff file '" + file + "' for reading.\n", 1);
    // Each word counts once however many ranges hold it: "16-17" together with "0x10-0x1F" selects
    // 16 words, not 18.
    uint32_t words = 0;
    for (uint32_t w = 0; w < CODE_WORDS; ++w)
        words += ranges.empty() || std::any_of(ranges.begin(), ranges.end(),
                                               [w](const auto& r) { return r.first <= w && w <= r.second; });
    if (words == 0)
        return end(1, "Error - No program memory lies inside the address ranges given with /r.\n", 1);
    m.files = format == "INHX8S" ? std::set<std::string>{"prog.hxh", "prog.hxl"}
                                 : std::set<std::string>{"prog.hex"};
    m.extendedRecords = format == "INHX32";
    // A split file holds one byte of each word, a single file both: "16-17" gives 2 bytes in each
    // of the pair, or 4 in prog.hex.
    m.dataBytes = format == "INHX8S" ? words : 2 * words;
    return end(0, "", 0);
}

// Both tests rely on a seed giving the same arguments each time. The standard fixes the engine's
// sequence but not the distributions' results, so another library may turn the same seed into
// other command lines.
std::vector<std::string> randomArguments(unsigned seed) {
    std::mt19937 rng(seed);
    // The list must not be empty, or size() - 1 would wrap around.
    auto any = [&rng](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
    };
    std::vector<std::string> args;
    const unsigned units = std::uniform_int_distribution<unsigned>(0, 4)(rng);
    for (unsigned n = 0; n < units; ++n) {
        // Two of the four draws fall to the default, so half the units are single words.
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            args.push_back(any(FORMAT_OPTIONS));
            args.push_back(any(FORMAT_VALUES));
            break;
        case 1:
            args.push_back(any(RANGE_OPTIONS));
            args.push_back(any(RANGE_VALUES));
            break;
        default:
            args.push_back(any(WORDS));
        }
    }
    // Most command lines name the executable last.
    if (std::uniform_int_distribution<int>(0, 2)(rng) != 0)
        args.push_back("prog.cof");
    return args;
}

// The bytes the data records of a file carry, and whether it has extended linear address records.
uint32_t dataBytesOf(const std::string& text, bool& extended) {
    uint32_t bytes = 0;
    // In a record the colon is followed by two digits of byte count, four of address and two of
    // type, which puts the type at offset 7. ":10000000" thus announces 16 data bytes.
    for (size_t at = 0; (at = text.find(':', at)) != std::string::npos; ++at) {
        const uint32_t count = std::stoul(text.substr(at + 1, 2), nullptr, 16);
        const std::string type = text.substr(at + 7, 2);
        bytes += type == "00" ? count : 0;
        // Only ever set here, so the caller must pass it in as false.
        extended = extended || type == "04";
    }
    return bytes;
}

// The brackets keep an empty argument visible in a failure message.
std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args)
        text += " [" + a + "]";
    return text;
}

// Shard 0 runs seeds 1 to 100 and shard 3 runs 301 to 400; the coverage test below walks the same
// 400.
constexpr unsigned kSeedsPerShard = 100;
constexpr unsigned kShards = 4;

class CommandLineModelShard : public testing::TestWithParam<unsigned> {};

TEST_P(CommandLineModelShard, RandomCommandLinesEndAsTheModelSays) {
    ScratchDir dir;
    CoffBuilder builder("prog.cof");
    builder.flags(F_EXEC).processor(0x2A14, 14, 8);
    builder.section(".code", STYP_TEXT, 0, byteSequence(0x30, 2 * CODE_WORDS));
    // Data memory just past the code, at 0x20. The model leaves it out, so a program that took it
    // for program memory would write too many bytes whenever no range is given.
    builder.section(".idata", STYP_DATA, 0x20, {1, 2});
    ASSERT_TRUE(builder.writeFile(dir / "prog.cof"));
    const unsigned first = GetParam() * kSeedsPerShard + 1;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
        const std::vector<std::string> args = randomArguments(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ":" + shown(args));
        const Model expected = modelRun(args);
        // Run inside the scratch directory, so that the bare name "prog.cof" is found and the HEX
        // files land beside it.
        ProgramRun run = runProgram(ZELIMG_PATH, args, dir.path());
        EXPECT_EQ(run.output, expected.output);
        EXPECT_EQ(run.exitCode, expected.exitCode);
        std::set<std::string> written;
        for (const std::string& name : dir.files())
            if (name != "prog.cof")
                written.insert(name);
        EXPECT_EQ(written, expected.files);
        for (const std::string& name : written) {
            bool extended = false;
            EXPECT_EQ(dataBytesOf(readText(dir / name), extended), expected.dataBytes) << name;
            EXPECT_EQ(extended, expected.extendedRecords) << name;
            // Files left behind would be counted as written by the next seed, even if its command
            // line is refused.
            std::remove((dir / name).c_str());
        }
    }
}

// testing::Range leaves out its end, so the parameters are 0 to 3.
INSTANTIATE_TEST_SUITE_P(Shards, CommandLineModelShard, testing::Range(0u, kShards));

// The seeds reach every ending of the command line, quiet and not.
TEST(CommandLineModel, TheSeedsReachEveryEnding) {
    std::set<std::pair<std::string, bool>> endings;
    for (unsigned seed = 1; seed <= kShards * kSeedsPerShard; ++seed) {
        const std::vector<std::string> args = randomArguments(seed);
        const Model m = modelRun(args);
        // Every run that is not quiet prints at least the banner, so empty output means quiet.
        const bool quiet = m.output.empty();
        // Success is tested first because its output holds none of the searched texts. A split
        // pair shows up as "prog.hxh", the first name in the sorted set. Quiet failures print
        // nothing and cannot be told apart, so they share one ending.
        std::string ending = m.exitCode == 0                                ? "written " + *m.files.begin()
                             : m.output.find("Usage:") != std::string::npos ? "usage"
                             : m.output.find("/r requires") != std::string::npos       ? "range"
                             : m.output.find("-a switch") != std::string::npos         ? "format"
                             : m.output.find("Could not open") != std::string::npos    ? "unreadable"
                             : m.output.find("No program memory") != std::string::npos ? "nothing selected"
                                                                                       : "quiet failure";
        endings.insert({ending, quiet});
        // The whole program is 64 bytes in prog.hex or 32 in each split file; another count can
        // only come from ranges.
        if (m.exitCode == 0 && m.dataBytes != 2 * CODE_WORDS && m.dataBytes != CODE_WORDS)
            endings.insert({"ranges kept part", false});
    }
    for (const char* ending : {"written prog.hex", "written prog.hxh", "usage", "range", "format",
                               "unreadable", "nothing selected"})
        EXPECT_TRUE(endings.count({ending, false})) << ending;
    EXPECT_TRUE(endings.count({"ranges kept part", false}));
    EXPECT_TRUE(endings.count({"quiet failure", true}));
    EXPECT_TRUE(endings.count({"written prog.hex", true}));
}

} // namespace
