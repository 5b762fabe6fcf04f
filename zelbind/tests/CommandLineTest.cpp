// The linker's command line through Parser::parse: options with glued and separate values, input files,
// the help screen, usage errors, warnings and quiet mode.
#include "ExpectedHelpScreen.h"
#include "Parser.h"
#include "UtMisc.h"
#include "ZelbindTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds the whole output expected of a run that stops at one error, so comparing against it also
// fails on a second message. There is no "Warnings" line because that line is shown only after /v.
std::string usageError(const std::string& message) {
    return "Error - " + message + "\nErrors    : 1\n\n";
}

// Each test gets a new fixture, but parse() calls within one test share the parser and the client,
// so paths, command files and recorded calls carry over from one call to the next.
class CommandLine : public testing::Test {
protected:
    // Command files must exist because the parser looks them up on disk. Object and library files
    // need not: a.o and x.LIB are accepted without being created. b.lkr lies only in k, so it can
    // be found only through /k.
    CommandLine() {
        dir.write("a.lkr", "");
        dir.write("cmd.LKR", "");
        dir.write("k/b.lkr", "");
    }

    CapturedRun parse(const std::vector<std::string>& arguments) {
        return parseArguments(parser, client, arguments);
    }

    ScratchDir dir{true};
    Parser parser;
    RecordingClient client;
};

// The calls are the complete list in order. An empty list means the parser takes the arguments
// without telling the client, as it does for command files, /k, /n and /a.
struct Accepted {
    std::vector<std::string> arguments;
    std::vector<std::string> calls;
};

} // namespace

TEST_F(CommandLine, AcceptedArguments) {
    // Switch letters match in either case, after / or -, with the value glued or separate. The
    // closing semicolon in "lib1;lib2;" adds no third path, and a repeated /s reaches the client
    // twice.
    const Accepted cases[] = {
        {{"a.lkr"}, {}},
        {{"/o", "out.x", "a.lkr"}, {"AddOutputFile(out.x)"}},
        {{"/O", "out.x", "a.lkr"}, {"AddOutputFile(out.x)"}},
        {{"-oout.x", "a.lkr"}, {"AddOutputFile(out.x)"}},
        {{"/o", "/v", "a.lkr"}, {"AddOutputFile(/v)"}}, // the next argument is the value, whatever it is
        {{"/o", "noext", "a.lkr"}, {"AddOutputFile(noext)"}},
        {{"/m", "link.map", "a.lkr"}, {"AddMapFile(link.map)"}},
        {{"-Mlink.map", "a.lkr"}, {"AddMapFile(link.map)"}},
        {{"/l", "lib1;lib2;", "a.lkr"}, {"AddLibPath(lib1)", "AddLibPath(lib2)"}},
        {{"/llib", "/L", "C:\\my dir", "a.lkr"}, {"AddLibPath(lib)", "AddLibPath(C:\\my dir)"}},
        {{"/n", "0", "/n60", "a.lkr"}, {}},
        {{"/a", "INHX32", "/aINHX8S", "-A", "INHX8M", "a.lkr"}, {}},
        {{"/d", "/w", "/x", "a.lkr"}, {}},
        {{"/s", "-Strip", "a.lkr"}, {"AddStrip(true)", "AddStrip(true)"}},
        {{"a.o", "A.O", "dir\\c.o", "dir/d.o", "x.LIB", "cmd.LKR"},
         {"AddObjectFile(a.o)", "AddObjectFile(A.O)", "AddObjectFile(dir\\c.o)", "AddObjectFile(dir/d.o)",
          "AddLibraryFile(x.LIB)"}},
        {{"/k", "k", "b.lkr"}, {}},
    };
    for (const Accepted& c : cases) {
        // The parser keeps its /k paths and command files and the recorder keeps its calls, so
        // sharing them would let one case decide the next.
        Parser fresh;
        RecordingClient recorder;
        CapturedRun result = parseArguments(fresh, recorder, c.arguments);
        std::string shown = c.arguments.empty() ? "" : c.arguments.front();
        EXPECT_FALSE(result.ended) << shown << ": " << result.output;
        // Empty output does not rule out a warning: without /v, warnings are counted but not
        // printed.
        EXPECT_EQ(result.output, "") << shown;
        EXPECT_EQ(recorder.calls, c.calls) << shown;
    }
}

TEST_F(CommandLine, UsageErrors) {
    struct Refused {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Messages name the switch with a dash and in lower case, so "/o" is reported as -o and "/Z"
    // as /z. Hex formats, unlike switches, are case-sensitive: inhx32 is refused. A name needs
    // something before its extension, hence ".o" and ".lkr" fail.
    const Refused cases[] = {
        {{"a.o"}, "linker command file required."},
        {{"/Z", "a.lkr"}, "unknown switch: /z"},
        {{"/"}, "unknown switch: /"},
        {{"-"}, "unknown switch: -"},
        {{"a.lkr", "/o"}, "-o switch requires <filename>"},
        {{"/o", "dir\\", "a.lkr"}, "-o switch requires <filename>"},
        {{"/o", "dir/", "a.lkr"}, "-o switch requires <filename>"},
        {{"/m"}, "-m switch requires <filename>"},
        {{"/l"}, "-l switch requires <pathlist>"},
        {{"/l", ";"}, "-l switch requires <pathlist>"},
        {{"/k"}, "-k switch requires <pathlist>"},
        {{"/k;"}, "-k switch requires <pathlist>"},
        {{"/n", "-1"}, "-n switch requires <length>"},
        {{"/n", "12a"}, "-n switch requires <length>"},
        {{"/n"}, "-n switch requires <length>"},
        {{"/a", "inhx32"}, "-a switch requires <hexformat>"},
        {{"/a"}, "-a switch requires <hexformat>"},
        {{"a.obj"}, "unrecognized input: a.obj"},
        {{".o"}, "unrecognized input: .o"},
        {{".lkr"}, "unrecognized input: .lkr"},
        {{""}, "unrecognized input: "},
        {{"missing.lkr"}, "Could not find linker command file 'missing.lkr'."},
        {{"b.lkr", "/k", "k"}, "Could not find linker command file 'b.lkr'."}, // /k comes too late
    };
    for (const Refused& c : cases) {
        Parser fresh;
        RecordingClient recorder;
        CapturedRun result = parseArguments(fresh, recorder, c.arguments);
        EXPECT_TRUE(result.ended) << c.message;
        EXPECT_EQ(result.status, 1) << c.message;
        // The count of 1 matters for cases such as {"/m"}, which also lack a command file: the bad
        // switch ends the run before that is checked.
        EXPECT_EQ(result.output, usageError(c.message));
    }
}

// Directories are taken one by one from the left, so "a;;b" delivers a, fails on the empty entry
// and never reaches b. What was already delivered stays.
TEST_F(CommandLine, PathListStopsAtTheFirstEmptyDirectory) {
    CapturedRun result = parse({"/l", "a;;b", "a.lkr"});
    EXPECT_EQ(result.output, usageError("-l switch requires <pathlist>"));
    EXPECT_EQ(client.calls, (std::vector<std::string>{"AddLibPath(a)"}));

    Parser other;
    result = parseArguments(other, client, {"/k", "a;;b"});
    EXPECT_EQ(result.output, usageError("-k switch requires <pathlist>"));
    // /k paths are held by the parser instead of going to the client, so they are read back from
    // it.
    EXPECT_EQ(other.lkrPaths(), (std::list<std::string>{"a"}));
}

TEST_F(CommandLine, CommandFileFoundThroughKIsKnownByItsCandidateName) {
    parse({"/k", "k", "a.lkr", "b.lkr"});
    // The stored name is the directory joined to the argument with a slash, and a file in the
    // current directory gets "./" even when /k is given.
    EXPECT_EQ(parser.cmdFiles(), (std::list<std::string>{"./a.lkr", "k/b.lkr"}));
}

TEST_F(CommandLine, ClientRefusalEndsTheProgramWithItsText) {
    // A refusal is keyed by the client method that gives it. Each assignment replaces the whole
    // set, so one method refuses at a time. The text must come through unchanged, down to a
    // trailing blank.
    client.refusals = {{"AddOutputFile", "multiple output files declared: 'a.out', 'b.out'"}};
    CapturedRun result = parse({"/o", "b.out", "a.lkr"});
    EXPECT_EQ(result.output, usageError("multiple output files declared: 'a.out', 'b.out'"));

    client.refusals = {{"AddStrip", "no strip"}};
    EXPECT_EQ(parse({"/s"}).output, usageError("no strip"));
    client.refusals = {{"AddObjectFile", "mutliple inclusion of object file 'a.o' "}};
    EXPECT_EQ(parse({"a.o"}).output, usageError("mutliple inclusion of object file 'a.o' "));
    client.refusals = {{"AddLibPath", "bad path"}};
    EXPECT_EQ(parse({"/l", "x"}).output, usageError("bad path"));
}

TEST_F(CommandLine, HelpScreen) {
    // Help wins over what surrounds it: it is shown after a valid command file, and "/?" stops the
    // run before the unknown "/Z" is read. It ends with status 1, like an error.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"a.lkr", "/h"}, {"/?", "/Z"}, {"-HELP"}}) {
        Parser fresh;
        CapturedRun result = parseArguments(fresh, client, arguments);
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, HELP_SCREEN);
    }
}

TEST_F(CommandLine, VerboseModeShowsTheSummaryOfWarnings) {
    EXPECT_EQ(parse({"/v"}).output,
              "Error - linker command file required.\nErrors    : 1\nWarnings  : 0\n\n");
}

TEST_F(CommandLine, PointlessConverterOptionsWarnAfterAllArguments) {
    // /v comes after /a and /x, yet the warning is printed, so the check waits for the last
    // argument. The run goes on, hence no summary of counts.
    CapturedRun result = parse({"/a", "INHX32", "/x", "/v", "b.o", "a.lkr"});
    EXPECT_FALSE(result.ended);
    EXPECT_EQ(result.output, "Warning - '/a' command line option ignored with '/x'\n");
    EXPECT_EQ(client.calls, (std::vector<std::string>{"AddObjectFile(b.o)"}));

    Parser other;
    // The /a warning comes before the /n one although /n is given first: the order is fixed and
    // does not follow the command line.
    result = parseArguments(other, client, {"/n", "5", "/w", "/x", "/a", "INHX8M", "/v", "a.lkr"});
    EXPECT_EQ(result.output, "Warning - '/a' command line option ignored with '/x'\n"
                             "Warning - '/n' command line option ignored with '/w'\n");

    Parser silent;
    result = parseArguments(silent, client, {"/aINHX32", "/x", "a.lkr"});
    EXPECT_EQ(result.output, "");
    // Without /v the warning is still counted, which only this check shows.
    EXPECT_EQ(result.warnings, 1);
}

TEST_F(CommandLine, QuietMode) {
    CapturedRun result = parse({"/q", "/Z"});
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    // Quiet mode hides the text only; the error is still counted and still ends the run with
    // status 1.
    EXPECT_EQ(result.errors, 1);

    Parser quietWord;
    EXPECT_EQ(parseArguments(quietWord, client, {"/quiet", "/Z"}).output, "");
    // Quiet mode starts at the argument that sets it.
    Parser late;
    EXPECT_EQ(parseArguments(late, client, {"/Z", "/q"}).output, usageError("unknown switch: /z"));
}

// The prescan ignores case but not length: "-Q" counts, "-quiet" does not, though the parser
// itself accepts the word. It also looks at the program name in position 0.
TEST_F(CommandLine, QuietPrescanTakesOnlyTheWholeSwitch) {
    const char* exact[] = {"zelbind", "a.lkr", "-Q", "/Z"};
    const char* prefixed[] = {"zelbind", "-quiet", "a.lkr"};
    const char* asProgramName[] = {"/q", "a.lkr"};
    EXPECT_TRUE(hasQuietArgument(4, exact));
    EXPECT_FALSE(hasQuietArgument(3, prefixed));
    EXPECT_TRUE(hasQuietArgument(2, asProgramName));

    // As main does it: the prescan silences even the errors met before the switch.
    CapturedRun result = captureRun([&] {
        if (hasQuietArgument(4, exact))
            Error::quiet(true);
        parser.parse(4, exact, client);
    });
    // The unknown switch must still end the run, so the empty output comes from silence and not
    // from success.
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.output, "");
}
