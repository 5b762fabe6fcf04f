// Random command files, each read by the parser and by the built zelbind, against an independent reader:
// the declarations handed over in order, the message the read ends with, and what the link does with
// the declarations that were accepted.
#include "CommandFileModel.h"
#include "LinkRun.h"
#include "Parser.h"
#include "ZelbindTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

const char* const INCLUDED = "FILES inc.o\nLIBPATH incdir\n";

std::string shownFile(const std::string& text) {
    std::string shown;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "<%02x>", u);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

cmdmodel::Outcome expectedOf(const std::string& text) {
    return cmdmodel::readCommandFile(text, "./t.lkr", "inc.lkr", INCLUDED);
}

// 2,000 seeds read in the test's process and 400 by the built program, in shards, so that a build with
// the sanitizers stays within a test's time.
constexpr unsigned kParsedPerShard = 500;
constexpr unsigned kLinkedPerShard = 100;
constexpr unsigned kShards = 4;

class CommandFileModelShard : public testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(CommandFileModelShard, TheParserHandsOverWhatTheFileSays) {
    const unsigned first = GetParam() * kParsedPerShard + 1;
    for (unsigned seed = first; seed < first + kParsedPerShard; ++seed) {
        const std::string text = cmdmodel::randomCommandFile(seed);
        const cmdmodel::Outcome expected = expectedOf(text);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + shownFile(text));
        ScratchDir dir{true};
        dir.write("t.lkr", text);
        dir.write("inc.lkr", INCLUDED);
        Parser parser;
        RecordingClient client;
        CapturedRun run = captureRun([&] { parser.parseCmdFile("t.lkr", client); });
        ASSERT_EQ(client.calls, expected.calls);
        if (expected.error) {
            ASSERT_TRUE(run.ended);
            ASSERT_EQ(run.status, 1);
            ASSERT_EQ(run.output, "Error - " + *expected.error + "\nErrors    : 1\n\n");
        } else {
            ASSERT_FALSE(run.ended) << run.output;
            ASSERT_EQ(run.output, "");
        }
    }
}

TEST_P(CommandFileModelShard, TheLinkerEndsAsTheFileSays) {
    const unsigned first = 100000 + GetParam() * kLinkedPerShard;
    for (unsigned seed = first; seed < first + kLinkedPerShard; ++seed) {
        const std::string text = cmdmodel::randomCommandFile(seed, seed % 2 == 0);
        const cmdmodel::Outcome expected = expectedOf(text);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + shownFile(text));
        LinkDir dir;
        dir.write("t.lkr", text);
        dir.write("inc.lkr", std::string(INCLUDED));
        ProgramRun run = dir.link({"t.lkr", "/m", "t.map"});
        // A refused declaration ends the read where it stands; no object file of the random ones exists,
        // so every link ends before it writes anything.
        const std::optional<std::string> refusal = cmdmodel::intakeRefusal(expected.calls);
        const std::string message = refusal          ? *refusal
                                    : expected.error ? *expected.error
                                                     : cmdmodel::linkStartFailure(expected.calls);
        ASSERT_EQ(run.output, failure(message));
        ASSERT_EQ(run.exitCode, 1);
        EXPECT_EQ(dir.files(), (std::vector<std::string>{"inc.lkr", "t.lkr"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CommandFileModelShard, testing::Range(0u, kShards));

// The model alone: the seeds of both kinds reach every way a read can end, and the linked ones every
// refusal of the intake.
TEST(CommandFileModel, TheSeedsReachEveryEnding) {
    std::map<std::string, int> endings;
    std::set<std::string> refusals;
    for (unsigned seed = 1; seed <= kShards * kParsedPerShard; ++seed)
        ++endings[cmdmodel::endingOf(expectedOf(cmdmodel::randomCommandFile(seed)))];
    for (unsigned seed = 100000; seed < 100000 + kShards * kLinkedPerShard; ++seed) {
        cmdmodel::Outcome outcome = expectedOf(cmdmodel::randomCommandFile(seed, seed % 2 == 0));
        std::optional<std::string> refusal = cmdmodel::intakeRefusal(outcome.calls);
        if (!refusal && !outcome.error)
            refusal = cmdmodel::linkStartFailure(outcome.calls);
        if (refusal)
            refusals.insert(refusal->substr(0, refusal->find('\'')));
    }
    for (const char* ending :
         {"accepted", "Unrecognized input in ", "Invalid attributes for CODEPAGE in ",
          "Invalid attributes for DATABANK in ", "Invalid attributes for SHAREBANK in ",
          "Invalid attributes for ACCESSBANK in ", "Invalid attributes for SECTION in ",
          "Invalid attributes for STACK in ", "Invalid attributes for HEAP in ",
          "Illegal <libpath> for LIBPATH in ", "Illegal <lkrpath> for LKRPATH in ",
          "Illegal <filename> for FILES in ", "Illegal <filename> for INCLUDE in ",
          "Could not find linker command file ", "Multliple inclusion of linker command file ",
          "region starts after its end", "region ends at the last location"})
        EXPECT_GT(endings[ending], 5) << ending;
    EXPECT_GT(endings["accepted"], 150);
    for (const char* refusal :
         {"no input object files specified.", "could not find file ", "duplicate definition of memory ",
          "memory ", "undefined CODEPAGE ", "undefined DATABANK/SHAREBANK ",
          "multiple min heap sizes declared: ", "mutliple inclusion of object file ",
          "multiple STACK definitions ", "inconsistent length definitions of SHAREBANK ",
          "duplicate definitions of SECTION "})
        EXPECT_TRUE(refusals.count(refusal)) << refusal;
}
