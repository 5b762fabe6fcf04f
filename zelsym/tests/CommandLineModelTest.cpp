// Random command lines from fixed seeds, run on the built zelsym and compared with a model of the command
// line written apart from the driver: what it prints, its exit code and the files it leaves, old files
// of the same names included.
#include "Version.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace {

const std::string BANNER =
    std::string("ZELSYM 3.93, COFF to COD File Converter\n") + Version::notice() + "\n";
const std::string USAGE = "Usage: zelsym [-n, /n <listingPageLength>] [-d, /d] [-q, /q] <coffFile>\n";
const std::string IGNORED_PAGE_LENGTH = "Warning - no listing file generated: /n switch ignored\n";
const std::string MISSING_SOURCE =
    "Warning - Could not open source file 'gone.asm'.\nThis file will not be present in the list file.\n";
// Also the mark by which filesLeft tells a COD file the run did not touch, as this text could not
// be read as one.
const std::string OLD = "old contents\n";

// Four source lines, two of them with code, and a second source file that is not there.
std::vector<uint8_t> programImage() {
    CoffBuilder b("prog.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    const uint32_t main = sourceFile(b, "main.asm");
    const int16_t code = static_cast<int16_t>(b.section(".code", STYP_TEXT, 0, words({0x3012, 0x2801})));
    b.symbol("start", 0, code, C_EXT);
    endOfFile(b);
    // This file has no line records. It is named only so that a run that makes a listing meets a
    // source it cannot open.
    sourceFile(b, "gone.asm");
    endOfFile(b);
    b.line(".code", main, 1, 0).line(".code", main, 3, 1);
    return b.image();
}

const char* const SOURCE = "start movlw 0x12\n; wait\n goto $\n\n";
// Counts the empty line that the second newline at the end of SOURCE makes. It has to change
// together with SOURCE and bodyLineAt.
const int BODY_LINES = 4;

std::string bodyLineAt(int line) {
    switch (line) {
    case 1:
        return bodyLine("000000", "3012", "MOVLW     0x12", "start movlw 0x12", "main.asm");
    case 2:
        return bodyLine("", "", "", "; wait", "main.asm");
    case 3:
        return bodyLine("000001", "2801", "GOTO      0x1", " goto $", "main.asm");
    default:
        return bodyLine("", "", "", "", "main.asm");
    }
}

// How an input of the fixture ends a run that gets to read it.
enum class Input { program, missing, notCoff, listingIsFolder, codIsFolder };

struct InputFile {
    const char* argument; // as given on the command line
    Input kind;
    const char* cod;     // the COD file's name as written into it, relative to the run's folder
    const char* listing; // the listing's, with '/' between folders
};

// The extension is what follows the last dot of the file name itself: "a.b/prog" has none, so
// ".cod" is added and the dot of the folder is left alone. The COD name keeps the spelling of the
// argument, "./" and backslash included, while the listing name is the cleaned one. "sub" exists,
// but as a folder, and counts as missing.
const InputFile INPUTS[] = {
    {"prog.cof", Input::program, "prog.cod", "prog.lst"},
    {"./prog.cof", Input::program, "./prog.cod", "prog.lst"},
    {"PROG.COF", Input::program, "PROG.cod", "PROG.lst"},
    {"sub/prog.obj", Input::program, "sub/prog.cod", "sub/prog.lst"},
    {"sub\\prog.obj", Input::program, "sub\\prog.cod", "sub/prog.lst"},
    {"a.b/prog", Input::program, "a.b/prog.cod", "a.b/prog.lst"},
    {"none.cof", Input::missing, "", ""},
    {"sub", Input::missing, "", ""},
    {"bad.cof", Input::notCoff, "", ""},
    {"lstdir.cof", Input::listingIsFolder, "lstdir.cod", "lstdir.lst"},
    {"coddir.cof", Input::codIsFolder, "coddir.cod", "coddir.lst"},
};

// Outputs that cannot be written, as folders of their names stand in their place.
const std::set<std::string> FOLDERS = {"lstdir.lst", "coddir.cod"};

// The folder every run starts in; the outputs of a run are taken away before the next.
void writeFixtures(const ScratchDir& dir) {
    const std::vector<uint8_t> image = programImage();
    for (const char* name :
         {"prog.cof", "PROG.COF", "sub/prog.obj", "a.b/prog", "lstdir.cof", "coddir.cof"}) {
        // For names without a folder this is the scratch folder itself, which create_directories
        // accepts as already there. For the others it makes "sub" and "a.b", which must exist
        // before the image is written into them.
        std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
        ASSERT_TRUE(writeBytes(dir / name, image));
    }
    dir.write("main.asm", SOURCE);
    dir.write("bad.cof", "plain text, not an object file\n");
    for (const std::string& folder : FOLDERS)
        dir.makeDir(folder);
}

// Turns a name as zelsym spells it into the one the folder listing shows: "sub\prog.cod" becomes
// "sub/prog.cod" and "./prog.cod" becomes "prog.cod". Without this, expected and found files would
// not match by key.
std::string fileSystemName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.starts_with("./"))
        name.erase(0, 2);
    return name;
}

// The command line's reading: atoi's, held at an int's limits where atoi would overflow.
int atoiValue(const std::string& text) {
    size_t k = 0;
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
        ++k;
    const bool negative = k < text.size() && text[k] == '-';
    if (k < text.size() && (text[k] == '-' || text[k] == '+'))
        ++k;
    // Reading stops at the first character that is not a digit, so "7x" gives 7 and "abc", "-q"
    // and an empty word give 0. The cap of 2^40 keeps long digit strings from overflowing and is
    // still far above INT_MAX, so the clamp below ends at the right limit: "99999999999" gives
    // 2147483647.
    long long value = 0;
    for (; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k)
        value = std::min(value * 10 + (text[k] - '0'), 1LL << 40);
    return static_cast<int>(std::clamp(negative ? -value : value, (long long)INT_MIN, (long long)INT_MAX));
}

enum class Ending { usage, converted, readerError, listingError, codError };

// The defaults describe a run that ends with the usage text, so the model can return early without
// setting the exit code or the ending.
struct Expected {
    std::string output;
    int exitCode = 1;
    Ending ending = Ending::usage;
    std::map<std::string, std::string> files; // every file the run leaves or keeps, by its name
    bool quiet = false;
    bool verbose = false;
};

struct Case {
    std::vector<std::string> arguments;
    std::set<std::string> oldFiles; // outputs of an earlier run, holding OLD
    Expected expected;
};

// Only a word of exactly two characters is a switch. "-vq", "-n5" and "--d" are not, and the model
// goes on to take them as file names.
bool isWord(const std::string& argument, char letter) {
    if (argument.size() != 2 || (argument[0] != '-' && argument[0] != '/'))
        return false;
    return std::tolower(static_cast<unsigned char>(argument[1])) == letter;
}

// Compares the exact spelling, because "prog.cof" and "./prog.cof" name one file but give
// different COD names. Strays and page lengths that end up as the file name give nullptr.
const InputFile* inputNamed(const std::string& argument) {
    for (const InputFile& input : INPUTS)
        if (argument == input.argument)
            return &input;
    return nullptr;
}

// The listing of the fixture's program, paged every `pageLength` body lines.
std::string listingText(int pageLength, int& banners) {
    std::string text = listingBanner(true);
    banners = 1;
    for (int line = 1; line <= BODY_LINES; ++line) {
        text += bodyLineAt(line);
        if (pageLength != 0 && line % pageLength == 0) {
            text += listingBanner(false);
            ++banners;
        }
    }
    return text;
}

Expected model(const Case& c) {
    Expected e;
    // Quiet is settled over all the words before the real reading, so it holds wherever the switch
    // stands, even where "-q" is consumed as the value of "-n" or follows a usage error.
    for (const std::string& a : c.arguments)
        e.quiet = e.quiet || a == "-q" || a == "/q" || a == "-Q" || a == "/Q";
    e.output = e.quiet ? "" : BANNER;
    // Old files are taken as kept until a later step puts new contents under the same name. A run
    // that fails early therefore leaves them as they were.
    for (const std::string& name : c.oldFiles)
        e.files[name] = OLD;
    bool noListing = false, pageLengthGiven = false, haveFile = false, usage = false;
    int pageLength = 0;
    std::string file;
    for (size_t k = 0; k < c.arguments.size() && !usage; ++k) {
        const std::string& a = c.arguments[k];
        if (isWord(a, 'n')) {
            usage = k + 1 == c.arguments.size();
            if (!usage) {
                // The next word is consumed whatever it looks like. In "-n prog.cof" the file name
                // becomes page length 0, no file is left and the run ends with the usage text.
                pageLength = atoiValue(c.arguments[++k]);
                pageLengthGiven = true;
            }
        } else if (isWord(a, 'd')) {
            noListing = true;
        } else if (isWord(a, 'v')) {
            e.verbose = true;
        } else if (!isWord(a, 'q')) {
            // A word that is no switch is the file name, and a second one is a usage error, which
            // ends the loop.
            usage = haveFile;
            haveFile = true;
            file = a;
        }
    }
    if (usage || !haveFile) {
        e.verbose = false;
        e.output += e.quiet ? "" : USAGE;
        return e;
    }
    const bool shown = e.verbose && !e.quiet;
    int warnings = 0;
    auto warn = [&](const std::string& text) {
        ++warnings;
        if (shown)
            e.output += text;
    };
    // The warning comes before the input is opened, so it also appears in runs that then fail to
    // read it. An explicit length of 0 counts as given.
    if (noListing && pageLengthGiven)
        warn(IGNORED_PAGE_LENGTH);
    const InputFile* input = inputNamed(file);
    std::string error;
    if (!input) {
        error = "Could not open Coff file '" + file + "' for reading.";
        e.ending = Ending::readerError;
    } else if (input->kind == Input::missing) {
        error = std::string("Could not open Coff file '") + input->argument + "' for reading.";
        e.ending = Ending::readerError;
    } else if (input->kind == Input::notCoff) {
        error = std::string("Coff file '") + input->argument + "' does not appear to be a valid COFF file.";
        e.ending = Ending::readerError;
    } else if (input->kind == Input::listingIsFolder && !noListing) {
        // With the listing switched off the folder in its place does no harm, and the same input
        // converts normally.
        error = std::string("Could not open list file '") + input->listing + "' for writing.";
        e.ending = Ending::listingError;
    } else {
        // The listing is finished before the COD file is opened, so a COD name taken by a folder
        // still leaves a new listing behind. The banner count feeds the line records: each banner
        // adds 8, so page length 2 gives 8 * 3 + 4 = 28, and a run without a listing has 0.
        int banners = 0;
        if (!noListing) {
            e.files[input->listing] = listingText(pageLength, banners);
            warn(MISSING_SOURCE);
        }
        if (input->kind == Input::codIsFolder) {
            error = std::string("Could not open Cod file '") + input->cod + "' for writing.";
            e.ending = Ending::codError;
        } else {
            // The COD file as the checks below see it: its name inside and its count of line records.
            e.files[fileSystemName(input->cod)] = std::string("COD ") + input->cod + " " +
                                                  std::to_string(noListing ? 0 : 8 * banners + BODY_LINES);
            e.ending = Ending::converted;
        }
    }
    if (!error.empty() && !e.quiet)
        e.output += "Error - " + error + "\n";
    // A run stops at its first error, so the count is 0 or 1. The warning count is shown only in
    // verbose runs.
    if (!e.quiet) {
        e.output += error.empty() ? "Errors    : 0\n" : "Errors    : 1\n";
        if (e.verbose)
            e.output += "Warnings  : " + std::to_string(warnings) + "\n";
        e.output += "\n";
    }
    e.exitCode = error.empty() ? 0 : 1;
    return e;
}

// Some of these are switches or a file name on purpose, since the word after "-n" is taken unseen.
const char* const PAGE_LENGTHS[] = {"0",  "1",   "2", "3",           "-2",           "-1", "+3", " 2",
                                    "7x", "abc", "",  "99999999999", "-99999999999", "-q", "-d", "prog.cof"};
const char* const STRAYS[] = {"-x", "/Z", "-", "/", "-vq", "-n5", "-dd", "", "--d", "q"};

// The remainder is used instead of a standard distribution because the standard fixes the numbers
// of mt19937 but not the results of distributions. A seed thus means the same case on every
// platform.
std::string pick(std::mt19937& random, const auto& pool) {
    return std::data(pool)[random() % std::size(pool)];
}

std::string optionSpelling(std::mt19937& random, char letter) {
    std::string word = random() % 2 ? "-" : "/";
    word += random() % 3 ? letter : static_cast<char>(std::toupper(letter));
    return word;
}

Case randomCase(unsigned seed) {
    std::mt19937 random(seed);
    Case c;
    const int options = static_cast<int>(random() % 5);
    for (int k = 0; k < options; ++k) {
        switch (random() % 9) {
        case 0:
        case 1:
        case 2:
            c.arguments.push_back(optionSpelling(random, 'n'));
            // One time in six the value is left out, so "-n" either takes whatever word comes next
            // or ends the line and causes the usage text.
            if (random() % 6)
                c.arguments.push_back(pick(random, PAGE_LENGTHS));
            break;
        case 3:
        case 4:
            c.arguments.push_back(optionSpelling(random, 'd'));
            break;
        case 5:
            c.arguments.push_back(optionSpelling(random, 'q'));
            break;
        case 6:
        case 7:
            c.arguments.push_back(optionSpelling(random, 'v'));
            break;
        default:
            c.arguments.push_back(pick(random, STRAYS));
        }
    }
    // One line in eight has two file names, one in twelve of the rest has none, and the others
    // have one.
    for (int names = random() % 8 == 0 ? 2 : random() % 12 == 0 ? 0 : 1; names > 0; --names) {
        const InputFile& input = INPUTS[random() % std::size(INPUTS)];
        // Any position is possible, also between "-n" and its value. The file name is then read as
        // the length, and the intended length as the file name.
        c.arguments.insert(c.arguments.begin() + random() % (c.arguments.size() + 1), input.argument);
        for (const char* output : {input.cod, input.listing})
            if (*output && random() % 2 && !FOLDERS.count(output))
                c.oldFiles.insert(fileSystemName(output));
    }
    // The model reads both the arguments and the old files, so it runs after they are complete.
    c.expected = model(c);
    return c;
}

// Arguments are quoted so that empty ones and those with spaces stay visible in a failure message.
std::string describe(const Case& c) {
    std::string text = "zelsym";
    for (const std::string& a : c.arguments)
        text += " " + shellQuoted(a);
    for (const std::string& name : c.oldFiles)
        text += "\nold " + name;
    return text;
}

// The files of the folder after a run, apart from the fixtures: the COD files shown by their name inside
// and their line records, the rest by their text.
std::map<std::string, std::string> filesLeft(const ScratchDir& dir, const std::set<std::string>& fixtures) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.files()) {
        if (fixtures.count(name))
            continue;
        const std::string text = readText(dir / name);
        // An untouched old file is compared as text, since reading it as a COD file would fail.
        // Listings have their time masked, as the model cannot know when the run took place.
        if (!name.ends_with(".cod") || text == OLD) {
            files[name] = maskListingTime(text);
            continue;
        }
        std::unique_ptr<Cod> cod = Cod::make((dir / name).c_str());
        if (!cod) {
            // No expected entry has this text, so a damaged output fails the comparison with a
            // readable reason.
            files[name] = "unreadable COD file";
            continue;
        }
        size_t lines = 0;
        for (const auto& table : cod->cLineInfoTables)
            lines += table.size();
        const Directory& first = cod->cDirectories.front();
        files[name] = "COD " + Directory::text(first.SourceLen, first.Source) + " " + std::to_string(lines);
    }
    return files;
}

void removeOutputs(const ScratchDir& dir, const std::set<std::string>& fixtures) {
    for (const std::string& name : dir.files())
        if (!fixtures.count(name))
            std::filesystem::remove(dir / name);
}

constexpr unsigned SEEDS_PER_SHARD = 100;
constexpr unsigned SHARDS = 8;

class CommandLineModelShard : public testing::TestWithParam<unsigned> {};

TEST_P(CommandLineModelShard, RandomCommandLinesEndAsTheModelSays) {
    ScratchDir dir;
    writeFixtures(dir);
    // Taken before the first run, so whatever appears later and is not in this set counts as
    // output.
    const std::vector<std::string> fixtureFiles = dir.files();
    const std::set<std::string> fixtures(fixtureFiles.begin(), fixtureFiles.end());
    // Shard 0 runs seeds 1 to 100 and shard 7 runs 701 to 800, the same range that
    // SeedsReachEveryEnding walks through.
    const unsigned first = GetParam() * SEEDS_PER_SHARD + 1;
    for (unsigned seed = first; seed < first + SEEDS_PER_SHARD; ++seed) {
        const Case c = randomCase(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + describe(c));
        for (const std::string& name : c.oldFiles)
            writeText(dir / name, OLD);
        const ProgramRun run = runProgram(ZELSYM_PATH, c.arguments, dir.path());
        EXPECT_EQ(run.output, c.expected.output);
        EXPECT_EQ(run.errorText, "");
        EXPECT_EQ(run.exitCode, c.expected.exitCode);
        EXPECT_EQ(filesLeft(dir, fixtures), c.expected.files);
        // A file left from this case would show up as an unexpected one in the next.
        removeOutputs(dir, fixtures);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CommandLineModelShard, testing::Range(0u, SHARDS));

// The seeds reach every ending, in quiet and in verbose runs, and replace old files as well as keep them.
TEST(CommandLineModel, SeedsReachEveryEnding) {
    // Runs only the model, not the program. It guards the generator: a change to the pools or to
    // the order of the draws gives every seed a new case and could silently drop an ending.
    std::set<std::pair<Ending, bool>> reached;
    bool quietRun = false, verboseRun = false, replaced = false, kept = false;
    for (unsigned seed = 1; seed <= SHARDS * SEEDS_PER_SHARD; ++seed) {
        const Case c = randomCase(seed);
        const Expected& e = c.expected;
        reached.insert({e.ending, e.exitCode == 0});
        quietRun = quietRun || (e.quiet && e.ending == Ending::converted);
        verboseRun = verboseRun || (e.verbose && !e.quiet && e.ending == Ending::converted);
        // Looking up an old name cannot fail, because the model enters all of them first and
        // removes none.
        for (const std::string& name : c.oldFiles)
            (e.files.at(name) == OLD ? kept : replaced) = true;
    }
    // Each ending is paired with its success flag, so the equality also fails if the model ever
    // gave one ending both exit codes.
    const std::set<std::pair<Ending, bool>> every = {{Ending::usage, false},
                                                     {Ending::converted, true},
                                                     {Ending::readerError, false},
                                                     {Ending::listingError, false},
                                                     {Ending::codError, false}};
    EXPECT_EQ(reached, every);
    EXPECT_TRUE(quietRun);
    EXPECT_TRUE(verboseRun);
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(kept);
}

} // namespace
