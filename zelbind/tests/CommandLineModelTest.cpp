// Random command lines from fixed seeds, read by the parser against an independent reader of the
// arguments: the declarations handed over, the help screen, the usage message or the warnings, and the
// program's end.
#include "CommandFileModel.h"
#include "ExpectedHelpScreen.h"
#include "Parser.h"
#include "ZelbindTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <set>

namespace {

// What the reader expects of one command line: the calls, the text printed and whether the program
// ended (with code 1).
struct Expected {
    std::vector<std::string> calls;
    std::string output;
    // Set for the help screen as for an error; the test asks for exit code 1 in both cases.
    bool ended = false;
    int warnings = 0;   // counted whether shown or not
    std::string ending; // for the check that the seeds reach every ending
};

// Thrown by usage() and help() to leave the reading from any depth. It carries nothing, because
// the calls and output gathered so far are already in cExpected.
struct End {};

// The current directory holds dev.lkr and k/b.lkr (found only through /k with k); nothing else.
class ArgumentReader {
public:
    // Use one reader for one command line: the switches, known directories and files read are
    // never reset. When End arrives, what was gathered before it still counts, since the parser
    // hands over declarations as it goes.
    Expected read(const std::vector<std::string>& arguments) {
        try {
            readAll(arguments);
        } catch (const End&) {
            cExpected.ended = true;
        }
        return cExpected;
    }

private:
    // Goes through the arguments from left to right and stops at the first error. /q and /v
    // therefore change an error's text only when they come before it, whereas the warnings are
    // settled after the loop and heed these switches wherever they stand. The arguments are taken
    // by value because switch letters are lowered in place.
    void readAll(std::vector<std::string> arguments) {
        bool any = false, cmdFile = false, hexFormat = false, pageLength = false, noCod = false,
             noHex = false;
        for (size_t k = 0; k < arguments.size(); ++k) {
            any = true;
            std::string& argument = arguments[k];
            // An empty argument is no switch; it goes to file() and is refused there as
            // unrecognized input.
            if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) {
                file(argument, cmdFile);
                continue;
            }
            if (argument.size() < 2)
                usage("unknown switch: " + argument, "unknown switch");
            // Only the letter is lowered, and the messages show it so: "/O" without a value gives
            // "-o switch requires <filename>". Any text after the letter keeps its case.
            argument[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1])));
            // Text attached to the switch comes first, so "/n60" and "/n" "60" mean the same.
            // Otherwise the next argument is taken whatever it looks like: "/o" "/v" names the
            // output file /v and does not turn /v on. With nothing left the result is empty, which
            // each switch that takes a value refuses.
            auto value = [&] {
                if (argument.size() > 2)
                    return argument.substr(2);
                if (k + 1 < arguments.size())
                    return arguments[++k];
                return std::string();
            };
            switch (argument[1]) {
            case 'o':
            case 'm': {
                const std::string v = value();
                // The part after the last separator of either kind. For "dir\" it is empty, so a
                // bare directory is refused as a file name.
                const std::string name =
                    v.substr(v.find_last_of("/\\") == std::string::npos ? 0 : v.find_last_of("/\\") + 1);
                if (name.empty())
                    usage(std::string("-") + argument[1] + " switch requires <filename>", "filename");
                cExpected.calls.push_back((argument[1] == 'o' ? "AddOutputFile(" : "AddMapFile(") + v + ")");
                break;
            }
            case 'l':
            case 'k':
                pathList(value(), argument[1]);
                break;
            case 'n': {
                const std::string v = value();
                // Starts false for an empty value, which would otherwise pass the loop unchecked.
                // "-1" and "12a" are refused and "0" is accepted.
                bool digits = !v.empty();
                for (char c : v)
                    digits = digits && c >= '0' && c <= '9';
                if (!digits)
                    usage("-n switch requires <length>", "length");
                pageLength = true;
                break;
            }
            case 'a': {
                const std::string v = value();
                // The format names are case-sensitive, so "inhx32" is refused although the switch
                // letter itself may be in either case.
                if (v != "INHX8M" && v != "INHX8S" && v != "INHX32")
                    usage("-a switch requires <hexformat>", "hexformat");
                hexFormat = true;
                break;
            }
            case 'd':
                break;
            case 'w':
                noCod = true;
                break;
            case 'x':
                noHex = true;
                break;
            // Text attached to a switch without a value is ignored, so "/quiet" acts as "/q".
            case 'q':
                cQuiet = true;
                break;
            case 'v':
                cVerbose = true;
                break;
            case 's':
                cExpected.calls.push_back("AddStrip(true)");
                break;
            case 'h':
            case '?':
                // help() does not return, so control cannot fall into the default case.
                help();
            default:
                usage("unknown switch: " + argument, "unknown switch");
            }
        }
        if (!any)
            help();
        // Checked after the loop, so a wrong switch or file is reported ahead of a missing command
        // file.
        if (!cmdFile)
            usage("linker command file required.", "no command file");
        // Each pair is judged once the arguments are all read, so the order of its two switches
        // does not matter. A warning counts even when it is not shown, and it is shown only with
        // /v and without /q.
        int& warnings = cExpected.warnings;
        for (auto [given, text] :
             {std::pair{hexFormat && noHex, "'/a' command line option ignored with '/x'"},
              std::pair{pageLength && noCod, "'/n' command line option ignored with '/w'"}})
            if (given) {
                ++warnings;
                if (cVerbose && !cQuiet)
                    cExpected.output += std::string("Warning - ") + text + "\n";
            }
        cExpected.ending = warnings ? "accepted with warnings" : "accepted";
    }

    void file(const std::string& name, bool& cmdFile) {
        const std::string part =
            name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
        // The comparison ignores case, but the name is handed over as written: "A.O" gives
        // AddObjectFile(A.O). At least one character must stand before the extension, so ".o" and
        // ".lkr" alone are unrecognized input.
        auto extension = [&](const std::string& ext) {
            if (part.size() <= ext.size())
                return false;
            std::string tail = part.substr(part.size() - ext.size());
            for (char& c : tail)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return tail == ext && part.rfind('.') == part.size() - ext.size();
        };
        if (extension(".o")) {
            cExpected.calls.push_back("AddObjectFile(" + name + ")");
        } else if (extension(".lib")) {
            cExpected.calls.push_back("AddLibraryFile(" + name + ")");
        } else if (extension(".lkr")) {
            commandFile(name);
            cmdFile = true;
        } else {
            usage("unrecognized input: " + name, "unrecognized input");
        }
    }

    // dev.lkr declares the library directory dl; k/b.lkr declares nothing.
    void commandFile(const std::string& name) {
        // `found` is the name a message shows; `key` is the same for each spelling of one file.
        // After "k\b.lkr", a "b.lkr" found through /k is therefore a second inclusion. Names are
        // compared with their case, so DEV.LKR is not found.
        std::string found, key;
        if (name == "dev.lkr") {
            found = "./dev.lkr";
            key = "dev.lkr";
        } else if (name == "k\\b.lkr" || name == "k/b.lkr") {
            found = name;
            key = "k/b.lkr";
        } else if (name == "b.lkr" && cKnowsK) {
            // cKDirectory cannot be empty here, as it is set together with cKnowsK. Both "k" and
            // "k/" lead to k/b.lkr.
            found = cKDirectory + (cKDirectory.back() == '/' ? "" : "/") + "b.lkr";
            key = "k/b.lkr";
        } else {
            usage("Could not find linker command file '" + name + "'.", "command file not found");
        }
        if (!cRead.insert(key).second)
            usage("Multliple inclusion of linker command file '" + found + "' ", "command file twice");
        if (key == "dev.lkr")
            cExpected.calls.push_back("AddLibPath(dl)");
    }

    // Fields count one by one until an empty one: "/l" with "none;;k" gives AddLibPath(none) and
    // then the error, and k is never reached. An empty value has no fields and is refused at once,
    // while ";" has one empty field and is refused in the loop.
    void pathList(const std::string& value, char option) {
        const std::vector<std::string> fields = cmdmodel::pathListFields(value);
        const std::string error = std::string("-") + option + " switch requires <pathlist>";
        if (fields.empty())
            usage(error, "pathlist");
        for (const std::string& directory : fields) {
            if (directory.empty())
                usage(error, "pathlist");
            if (option == 'l')
                cExpected.calls.push_back("AddLibPath(" + directory + ")");
            else if (!cKnowsK && (directory == "k" || directory == "k/")) {
                // The first spelling is kept, since the first directory of the list that holds
                // b.lkr is the one its name is built from.
                cKnowsK = true;
                cKDirectory = directory;
            }
        }
    }

    // /q silences the text but not the ending. The warning count is always 0 here, because
    // warnings are counted only after the last place that can call this.
    [[noreturn]] void usage(const std::string& message, const char* ending) {
        if (!cQuiet) {
            cExpected.output += "Error - " + message + "\nErrors    : 1\n";
            if (cVerbose)
                cExpected.output += "Warnings  : 0\n";
            cExpected.output += "\n";
        }
        cExpected.ending = ending;
        throw End{};
    }

    // The screen is printed even after /q.
    [[noreturn]] void help() {
        cExpected.output += HELP_SCREEN;
        cExpected.ending = "help";
        throw End{};
    }

    Expected cExpected;
    bool cQuiet = false, cVerbose = false;
    bool cKnowsK = false;
    std::string cKDirectory;
    std::set<std::string> cRead;
};

// The same seed gives the same arguments with one standard library. Another may map the
// distribution differently; the parser test still holds then, as its expectation is worked out
// from the same arguments, but the counts of endings can shift.
std::vector<std::string> randomArguments(uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto oneOf = [&](std::initializer_list<const char*> texts) {
        return std::string(*(texts.begin() + pick(0, static_cast<int>(texts.size()) - 1)));
    };
    std::vector<std::string> arguments;
    // Counts rounds, not arguments, as a round can add several. With 0 the list is empty, which
    // must bring up the help screen.
    const int count = pick(0, 7);
    for (int n = 0; n < count; ++n) {
        switch (pick(0, 6)) {
        case 6: // the pairs that warn, /v now and then before them
            if (pick(0, 1) == 0)
                arguments.push_back("/v");
            switch (pick(0, 3)) {
            case 0:
                arguments.insert(arguments.end(), {"/aINHX32", "-X"});
                break;
            case 1:
                arguments.insert(arguments.end(), {"/w", "/n", "60"});
                break;
            default: // one of a pair alone warns of nothing
                arguments.push_back(pick(0, 1) ? (pick(0, 1) ? "/x" : "/aINHX8M")
                                               : (pick(0, 1) ? "/w" : "/n0"));
            }
            break;
        case 0:
        case 1:
            // dev.lkr stands twice to be drawn more often, because without a command file no line
            // is accepted.
            arguments.push_back(
                oneOf({"dev.lkr", "dev.lkr", "b.lkr", "k\\b.lkr", "missing.lkr", ".lkr", "DEV.LKR"}));
            break;
        case 2:
            arguments.push_back(oneOf({"a.o", "A.O", "dir\\c.o", ".o", "x.LIB", "a.obj", "", "x", "a.o"}));
            break;
        default: {
            // An empty letter leaves a bare "/" or "-", which must be refused as an unknown
            // switch.
            std::string option =
                oneOf({"/", "-"}) + oneOf({"o", "O", "m", "M", "l", "L", "k", "K", "n", "a", "A",
                                           "d", "w", "x", "q", "v", "s", "S", "h", "?", "z", ""});
            if (pick(0, 3) == 0)
                option += oneOf({"out.x", "k", "60", "INHX32", "uiet", "trip", "dir\\"});
            arguments.push_back(option);
            // This may also follow a switch that takes no value; it is then read as an argument of
            // its own, which can be a file, a switch or unrecognized input.
            if (pick(0, 1) == 0)
                arguments.push_back(
                    oneOf({"out.x", "k", "k/", "k;none", ";", "none;;k", "0", "12a", "-1", "INHX8M", "inhx32",
                           "INHX8S", "dir\\", "dir/", "/v", "link.map", ""}));
        }
        }
    }
    return arguments;
}

constexpr unsigned kSeedsPerShard = 400;
constexpr unsigned kShards = 3;

class CommandLineModelShard : public testing::TestWithParam<unsigned> {};

std::string shownArguments(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments)
        text += " [" + argument + "]";
    return text;
}

} // namespace

// The seeds of a shard share one directory, while the parser and client are new for each because
// they keep state. An ASSERT stops the shard at its first mismatch, and the trace gives the seed
// and the arguments in brackets, so that empty ones can be seen.
TEST_P(CommandLineModelShard, TheParserTakesWhatTheArgumentsSay) {
    ScratchDir dir{true};
    // These two files must match what ArgumentReader::commandFile() expects of them: dev.lkr adds
    // the directory dl and k/b.lkr declares nothing.
    dir.write("dev.lkr", "LIBPATH dl\n");
    dir.write("k/b.lkr", "");
    const unsigned first = GetParam() * kSeedsPerShard + 1;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
        const std::vector<std::string> arguments = randomArguments(seed);
        const Expected expected = ArgumentReader().read(arguments);
        SCOPED_TRACE("seed " + std::to_string(seed) + ":" + shownArguments(arguments));
        Parser parser;
        RecordingClient client;
        CapturedRun run = parseArguments(parser, client, arguments);
        ASSERT_EQ(client.calls, expected.calls);
        ASSERT_EQ(run.output, expected.output);
        ASSERT_EQ(run.ended, expected.ended);
        ASSERT_EQ(run.warnings, expected.warnings);
        if (run.ended) {
            ASSERT_EQ(run.status, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CommandLineModelShard, testing::Range(0u, kShards));

// Runs the reader alone over the same seeds 1 to 1200 that the shards use. An ending that never
// occurs counts as 0 and fails, so a change to randomArguments() cannot quietly leave a kind of
// ending untested.
TEST(CommandLineModel, TheSeedsReachEveryEnding) {
    std::map<std::string, int> endings;
    for (unsigned seed = 1; seed <= kShards * kSeedsPerShard; ++seed)
        ++endings[ArgumentReader().read(randomArguments(seed)).ending];
    for (const char* ending : {"accepted", "accepted with warnings", "help", "no command file",
                               "unknown switch", "unrecognized input", "filename", "pathlist", "length",
                               "hexformat", "command file not found", "command file twice"})
        EXPECT_GT(endings[ending], 5) << ending;
}
