// Names from libraries, their members and the command line are quoted into the librarian's messages with
// their control characters escaped: a crafted name must not start a line of its own that reads like one
// of the librarian's.
#include "Archiver.h"
#include "CaseName.h"
#include "CoffBuilder.h"
#include "HostileImages.h"
#include "ZelarcRun.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::vector<uint8_t> objectDefining(const std::string& symbol) {
    CoffBuilder b("x.o");
    b.processor(0x4E01, 14, 8);
    b.section(".text", STYP_TEXT, 0, words({1}));
    b.symbol(symbol, 0, 1, C_EXT);
    return b.image();
}

struct NameCase {
    const char* label;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> members; // of lib.lib
    std::vector<std::string> arguments;
    std::string messages; // the lines between banner and summary
    int errors;
};

// Built when the test runs: the builder's own tables are not there yet while globals are made.
std::vector<NameCase> nameCases() {
    return {
        {"a member name on the command line",
         {{"a.o", objectDefining("a")}},
         {"/d", "lib.lib", "x\nError - forged.o"},
         "Error - 'x\\x0aError - forged.o' is not a member of library 'lib.lib'.\n",
         1},
        {"a library name on the command line",
         {},
         {"/t", "gone\nError - forged.lib"},
         "Error - Could not open library file 'gone\\x0aError - forged.lib' for reading.\n",
         1},
        {"a symbol name of two members",
         {{"a.o", objectDefining("s\nError - forged")}, {"b.o", objectDefining("s\nError - forged")}},
         {"/x", "lib.lib", "q.o"},
         "Error - Symbol 's\\x0aError - forged' has multiple external definitions.\n"
         "Error - 'q.o' is not a member of library 'lib.lib'.\n",
         2},
        {"a member name in the library",
         {{"m\nError - x.o", {1, 2, 3}}},
         {"/t", "lib.lib"},
         "Error - Coff file 'm\\x0aError - x.o' could not read file header.\n"
         "Error - Could not build member 'm\\x0aError - x.o' in library file 'lib.lib'. \n",
         2},
    };
}

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class NamesInMessages : public testing::TestWithParam<NameCase> {};

TEST_P(NamesInMessages, ControlCharactersOfNamesAreEscaped) {
    const NameCase& c = GetParam();
    ZelarcWorkDir work;
    if (!c.members.empty()) {
        ASSERT_TRUE(writeBytes((work / "lib.lib").string(), hostile::libraryOf(c.members)));
    }
    RunResult result = work.run(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, banner() + c.messages + summary(c.errors));
}

INSTANTIATE_TEST_SUITE_P(zelarc, NamesInMessages, testing::ValuesIn(nameCases()), ByLabel());

} // namespace

// The librarian's dump of the command it was given shows the names' control characters escaped too.
TEST(ArchiverDump, NamesShowControlCharactersEscaped) {
    Archiver archiver;
    std::string err;
    ASSERT_TRUE(archiver.AddCommand(ArParserClient::List, "l\nError - forged.lib", {"m\x1b[2J.o"}, err));
    std::ostringstream out;
    archiver.print(out);
    EXPECT_EQ(out.str(),
              "Archiver:\n  cCmd=cmdList\n  cArchive=l\\x0aError - forged.lib\n  cMembers= 'm\\x1b[2J.o'\n"
              "  cHasCmd=1\n");
}
