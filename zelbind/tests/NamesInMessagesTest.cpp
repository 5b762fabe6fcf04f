// Names from objects, command files and the command line are quoted into the linker's messages with
// their control characters escaped: a crafted name must not start a line of its own that reads like
// one of the linker's, while the linker's own two-line messages keep their line end.
#include "CaseName.h"
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Arguments = std::vector<std::string>;

struct NameCase {
    const char* label;
    std::function<void(LinkDir&, Arguments&)> setUp;
    std::string message; // the whole message, with the escapes the linker must print
};

CoffBuilder callingMissing(const std::string& file, const std::string& missing) {
    CoffBuilder b = objectFor(file);
    int code = b.section(".code", STYP_TEXT, 0, words({0x2000}));
    b.symbol("main", 0, static_cast<int16_t>(code), C_EXT);
    uint32_t ref = b.symbol(missing, 0, 0, C_EXT);
    b.relocation(".code", 0, ref, 0, RELOCT_CALL);
    return b;
}

const std::vector<NameCase> NAME_CASES = {
    {"a symbol and a file name of an object",
     [](LinkDir& dir, Arguments& arguments) {
         dir.write("a\x1b[2J.o", callingMissing("a.o", "x\nError - forged"));
         arguments = {"a\x1b[2J.o", "dev.lkr"};
     },
     "could not find definition of symbol 'x\\x0aError - forged' in file './a\\x1b[2J.o'."},
    {"a section name of an object",
     [](LinkDir& dir, Arguments& arguments) {
         CoffBuilder b = objectFor("a.o");
         b.section(".ok", STYP_TEXT, 0, words({0}));
         b.section(".bad\nError - forged\r", 0, 0, words({0}));
         dir.write("a.o", b);
         arguments = {"a.o", "dev.lkr"};
     },
     "unknown section type for '.bad\\x0aError - forged\\x0d' in file './a.o'."},
    {"a file name on the command line",
     [](LinkDir&, Arguments& arguments) {
         arguments = {"gone\nError - forged.o", "dev.lkr"};
     },
     "could not find file 'gone\\x0aError - forged.o'."},
    {"the name of a command file in the place of its line",
     [](LinkDir& dir, Arguments& arguments) {
         dir.write("c\nError - forged.lkr", std::string("FILES a.txt\n"));
         arguments = {"c\nError - forged.lkr"};
     },
     "Illegal <filename> for FILES in './c\\x0aError - forged.lkr:1'"},
    // The message's own line end stays; the names around it are escaped.
    {"names in a two-line message",
     [](LinkDir& dir, Arguments& arguments) {
         CoffBuilder b = objectFor("a.o", CORE12);
         b.section(".code\n", STYP_TEXT, 0, words({0x0900}));
         b.section(".far", STYP_TEXT | STYP_ABS, 0x100, words({0x0800}));
         uint32_t far = b.symbol("far\n", 0x100, 2, C_EXT);
         b.relocation(".code\n", 0, far, 0, RELOCT_CALL);
         dir.write("a.o", b);
         dir.write("dev.lkr", std::string("CODEPAGE NAME=page0 START=0x0 END=0x1FF\n"
                                          "DATABANK NAME=gpr0 START=0x10 END=0x1F\n"));
         arguments = {"a.o", "dev.lkr"};
     },
     "file './a.o', section '.code\\x0a', performs a call to \n symbol 'far\\x0a' which is not in the lower "
     "half of a page."},
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class NamesInMessages : public testing::TestWithParam<NameCase> {};

TEST_P(NamesInMessages, ControlCharactersOfNamesAreEscaped) {
    const NameCase& c = GetParam();
    LinkDir dir;
    dir.write("dev.lkr", std::string(CORE14_LKR));
    Arguments arguments;
    c.setUp(dir, arguments);
    ProgramRun run = dir.link(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, failure(c.message));
}

INSTANTIATE_TEST_SUITE_P(zelbind, NamesInMessages, testing::ValuesIn(NAME_CASES), ByLabel());

} // namespace
