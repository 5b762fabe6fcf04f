// What the reporter prints, counts and how the programs end.
#include "Coff.h"
#include "TestSupport.h"
#include "UtDebug.h"
#include "UtMisc.h"
#include "Version.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// Death tests match what the child writes to standard error; the reporter writes to standard output.
void stdoutToStderr() {
    std::fflush(stdout);
    dup2(2, 1);
}

} // namespace

TEST(ErrorReporter, PrintsErrorsAlwaysAndWarningsOnlyWhenVerbose) {
    struct Case {
        bool quiet, verbose;
        const char* printed;
    } cases[] = {
        {false, false, "Error - e\n"},
        {false, true, "Warning - w\nError - e\n"},
        {true, true, ""},
        {true, false, ""},
    };
    for (const Case& c : cases) {
        ReporterScope reporter(c.quiet, c.verbose);
        std::string out = capturedStdout([] {
            Error::report(Error::warning, "here", "w");
            std::ostringstream text;
            text << "e" << '\0' << "ignored";
            Error::report(Error::error, "here", text);
            Error::report(static_cast<Error::Type>(7), "here", "never");
        });
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(reporter.newErrors(), 1);
        EXPECT_EQ(reporter.newWarnings(), 1);
    }
}

TEST(ErrorReporterDeathTest, TerminatePrintsTheSummaryAndExits) {
    // A counted error fails the run even where its last step would end it with success.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            Error::report(Error::error, "x", "one");
            Error::terminate(0);
        },
        testing::ExitedWithCode(1), "^Error - one\nErrors    : [0-9]+\n\n$");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            Error::quiet(true);
            Error::report(Error::error, "x", "one");
            Error::terminate(0);
        },
        testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            Error::verbose(true);
            Error::report(Error::warning, "x", "careful");
            Error::terminate(0);
        },
        testing::ExitedWithCode(0), "^Warning - careful\nErrors    : [0-9]+\nWarnings  : [0-9]+\n\n$");
}

TEST(ErrorReporterDeathTest, FatalReportsEndWithExitCodeOne) {
    // A fatal warning ends the program too.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            Error::report(Error::warning, "x", "w", true);
        },
        testing::ExitedWithCode(1), "^Errors    : [0-9]+\n\n$");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            Coff::StringTable none;
            syment s{};
            s._n_offset = 4;
            Coff::getName(s, none);
        },
        testing::ExitedWithCode(1),
        "^Error - Unable to find symbol name in string table.\nErrors    : [0-9]+\n\n$");
    // Quiet mode prints nothing at all.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            Error::quiet(true);
            Coff::StringTable none;
            syment s{};
            s._n_offset = 4;
            Coff::getName(s, none);
        },
        testing::ExitedWithCode(1), "^$");
}

TEST(ErrorReporter, SummaryText) {
    ReporterScope reporter(false, true);
    Error::ExitHandler previous = Error::setExitHandler([](int status) { throw FatalExit{status}; });
    std::string out = capturedStdout([] {
        try {
            Error::terminate(0);
        } catch (const FatalExit& e) {
            // Errors counted by the tests run before this one in the same process fail the run.
            EXPECT_EQ(e.status, Error::errors() == 0 ? 0 : 1);
        }
    });
    Error::setExitHandler(previous);
    EXPECT_EQ(out, "Errors    : " + std::to_string(Error::errors()) +
                       "\nWarnings  : " + std::to_string(Error::warnings()) + "\n\n");
}

TEST(TraceSwitches, RegisterTestAndCleanUp) {
    EXPECT_FALSE(Debug("Trace::new"));
    EXPECT_EQ(Debug::cSwitch.at("Trace::new"), 0);
    Debug("Trace::new", 1);
    EXPECT_TRUE(Debug("Trace::new"));
    Debug::cleanup();
    EXPECT_FALSE(Debug("Trace::new"));
}

TEST(Banners, Texts) {
    EXPECT_STREQ(Version::linker(), "ZELBIND 3.93, Linker");
    EXPECT_STREQ(Version::librarian(), "ZELARC 3.93, Librarian");
    EXPECT_STREQ(Version::coff2cod(), "ZELSYM 3.93, COFF to COD File Converter");
    EXPECT_STREQ(Version::coff2cod_short(), "ZELSYM 3.93");
    EXPECT_STREQ(Version::coff2hex(), "ZELIMG 3.93, COFF to HEX File Converter");
    EXPECT_LT(std::strlen(Version::notice()), 63u);
}

// Names from files and command lines are quoted in messages; their control characters never reach the
// terminal raw. A message's own line end stays: several messages are two lines long.
TEST(ErrorReporter, ControlCharactersArePrintedEscaped) {
    ReporterScope reporter(false);
    EXPECT_EQ(capturedStdout([] { Error::report(Error::error, "here", "'a\tb\x1b[2J\x7f'\r"); }),
              "Error - 'a\\x09b\\x1b[2J\\x7f'\\x0d\n");
    EXPECT_EQ(capturedStdout([] { Error::report(Error::error, "here", "first line.\nSecond line."); }),
              "Error - first line.\nSecond line.\n");
    EXPECT_EQ(printableText("a\nb"), "a\\x0ab");
    EXPECT_EQ(printableText("plain text"), "plain text");
    EXPECT_FALSE(hasControlCharacter("plain\x80text"));
}

// Every end of a program passes the reporter, so that a harness can catch it; Error::end prints no
// summary.
TEST(ErrorReporter, EndWithoutSummaryIsCaughtLikeEveryEnd) {
    CapturedRun run = captureRun([] { Error::end(3); });
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "");
}
