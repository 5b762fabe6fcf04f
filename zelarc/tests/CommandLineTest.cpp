// The command line as users type it: options in either case, the help screen, usage errors, quiet mode.
#include "ArParser.h"
#include "ExpectedHelpScreen.h"
#include "ReporterCapture.h"
#include "UtError.h"
#include "ZelarcRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string errorRun(const std::string& message) {
    return banner() + "Error - " + message + "\n" + summary(1);
}

struct CommandLineCase {
    std::vector<std::string> args;
    std::string out;
};

// A failure names its case by its arguments.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << "zelarc";
    for (const std::string& arg : c.args)
        *out << " '" << arg << "'";
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

} // namespace

TEST_P(CommandLine, PrintsAndExitsAsExpected) {
    ZelarcWorkDir work;
    RunResult result = work.run(GetParam().args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, GetParam().out);
    // None of these runs may leave a file behind.
    EXPECT_TRUE(work.files().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refused, CommandLine,
    testing::Values(
        CommandLineCase{{}, banner() + HELP_SCREEN}, CommandLineCase{{"/h"}, banner() + HELP_SCREEN},
        CommandLineCase{{"-h"}, banner() + HELP_SCREEN}, CommandLineCase{{"/?"}, banner() + HELP_SCREEN},
        CommandLineCase{{"/H"}, banner() + HELP_SCREEN},
        // Not a help option, but no option at all, which shows the help screen as well.
        CommandLineCase{{"-?"}, banner() + HELP_SCREEN}, CommandLineCase{{"my.lib"}, banner() + HELP_SCREEN},
        CommandLineCase{{"/q", "/h"}, HELP_SCREEN}, CommandLineCase{{"/Q", "nonsense"}, HELP_SCREEN},
        CommandLineCase{{"/q"}, ""}, CommandLineCase{{"-q", "/Q"}, ""},
        CommandLineCase{{"/t"}, errorRun("library filename is required")},
        CommandLineCase{{"/t", "mylib"}, errorRun("library filename is required")},
        CommandLineCase{{"/t", ".lib"}, errorRun("library filename is required")},
        CommandLineCase{{"/t", "dir\\.lib"}, errorRun("library filename is required")},
        CommandLineCase{{"/T", ""}, errorRun("library filename is required")},
        CommandLineCase{{"/c", "my.lib", "a.obj"}, errorRun("invalid object filename")},
        CommandLineCase{{"/c", "my.lib", ".o"}, errorRun("invalid object filename")},
        CommandLineCase{{"/c", "my.lib", ""}, errorRun("invalid object filename")},
        CommandLineCase{{"/c", "my.lib", "a.o", "/t"}, errorRun("invalid object filename")},
        CommandLineCase{{"/c", "my.lib", "a.o", "/h"}, errorRun("invalid object filename")},
        // The quiet scan sees /q anywhere, so the refusal is silent.
        CommandLineCase{{"/c", "my.lib", "a.o", "/q"}, ""},
        CommandLineCase{{"/q", "/t", "missing.lib"}, ""}));

TEST(CommandLine, HelpOptionLinesAreEachFortyFiveCharacters) {
    size_t start = HELP_SCREEN.find('\n') + 1;
    for (int i = 0; i < 7; ++i) {
        size_t end = HELP_SCREEN.find('\n', start);
        EXPECT_EQ(end - start, 45u) << HELP_SCREEN.substr(start, end - start);
        start = end + 1;
    }
}

TEST(CommandLine, UpperCaseOptionAndLibraryExtensionAreAccepted) {
    ZelarcWorkDir work;
    RunResult created = work.run({"/C", "MY.LIB"});
    EXPECT_EQ(created.exitCode, 0);
    EXPECT_EQ(created.out, banner() + summary(0));
    RunResult listed = work.run({"-T", "MY.LIB"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, banner() + summary(0));
}

namespace {

struct ParserExit {
    int status;
};

// Runs the parser in this process with the reporter's exit turned into an exception.
class InProcessParser {
public:
    InProcessParser() : cQuiet(Error::isQuiet()), cPrevious(Error::setExitHandler(&throwExit)) {
        Error::quiet(false);
    }
    ~InProcessParser() {
        Error::setExitHandler(cPrevious);
        Error::quiet(cQuiet);
    }

    // What the parser printed before it ended the program; the exit status goes to `status`.
    std::string parseExpectingExit(std::vector<std::string> args, ArParserClient& client, int& status) {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        testing::internal::CaptureStdout();
        status = -1;
        try {
            ArParser().parse(static_cast<int>(argv.size()), argv.data(), client);
        } catch (const ParserExit& exit) {
            status = exit.status;
        }
        return testing::internal::GetCapturedStdout();
    }

private:
    static void throwExit(int status) { throw ParserExit{status}; }
    bool cQuiet;
    Error::ExitHandler cPrevious;
};

class RefusingClient : public ArParserClient {
public:
    explicit RefusingClient(std::string reason) : cReason(std::move(reason)) {}
    bool AddCommand(Command, std::string, std::list<std::string>, std::string& err) override {
        err = cReason;
        return false;
    }

private:
    std::string cReason;
};

} // namespace

TEST(CommandLine, RefusedCommandReportsTheClientsReasonOrTheUsageLine) {
    struct Case {
        std::string reason;
        std::string out;
    };
    for (const Case& c : {Case{"", "Error - Usage:  zelarc [/q] /{ctdrx} LIBRARY [MEMBER...] \n"},
                          Case{"only one command", "Error - only one command\n"}}) {
        InProcessParser parser;
        RefusingClient client(c.reason);
        int status = 0;
        int errorsBefore = Error::errors();
        std::string out = parser.parseExpectingExit({"zelarc", "/t", "a.lib"}, client, status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, c.out + summary(errorsBefore + 1));
    }
}

// The help screen ends the program through the reporter, so that a harness catches it like every end.
TEST(CommandLine, HelpScreenEndsThroughTheReporter) {
    CapturedRun run = captureRun([] { ArParser::showHelp(); });
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, HELP_SCREEN);
}
