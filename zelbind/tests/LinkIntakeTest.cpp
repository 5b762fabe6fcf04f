// Declarations as the built linker takes them from command files and its command line: once-only rules,
// duplicate inputs and sections, unique and non-overlapping regions, and SECTION and STACK naming only
// regions declared before them.
#include "CaseName.h"
#include "LinkRun.h"

#include <gtest/gtest.h>

namespace {

// Builds the one object that each case links: a single code word with the external symbol main at
// its start. It calls nothing, so no name is left to look up in a library, and the outcome of a
// case turns on the declarations and arguments alone.
CoffBuilder mainObject() {
    CoffBuilder b = objectFor("main.o");
    int code = b.section(".code", STYP_TEXT, 0, words({0x2800}));
    // The number returned by section() ties main to .code. C_EXT makes the name visible to other
    // inputs, which the ./main.o case needs: there the object is read twice and main clashes with
    // itself.
    b.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FUNCTION_TYPE);
    return b;
}

// The rows below fill these fields by position, so a new field belongs at the end with a default,
// as extraArguments has.
struct IntakeCase {
    const char* label;
    std::string commands;
    // The text is compared whole, so the spelling and the space that ends many of these messages
    // count.
    std::string refusal; // empty: accepted, and the link succeeds
    std::vector<std::string> extraArguments = {};
};

// googletest finds this overload through the namespace of IntakeCase, so the two must stay
// together. A failing case then prints its label.
void PrintTo(const IntakeCase& c, std::ostream* out) {
    *out << c.label;
}

// Stands above intakeCases because objects in one source file are initialized in order, and the
// rows copy this text. The closing newline lets further declarations be appended directly.
const std::string CODE = "CODEPAGE NAME=page0 START=0x0 END=0x7FF\n";
// END belongs to the bank: one starting at 0x6F overlaps gpr0, while one starting at 0x70 lies
// beside it.
const std::string DATA = "DATABANK NAME=gpr0 START=0x20 END=0x6F\n";

// Names are shared by all kinds of memory, but addresses are not: a data bank at 0x0 to 0x7FF may
// lie beside page0, yet may not be called page0. A share bank may repeat its name only with an
// equal length and no overlap: after 0x70 to 0x7F (16 long), 0xF0 to 0xFF passes, 0xF0 to 0xF7 (8
// long) fails on length, and 0x78 to 0x87 (16 long) fails on overlap.
const std::vector<IntakeCase> intakeCases = {
    {"two heap sizes", CODE + DATA + "HEAP MINSIZE=32\nHEAP MINSIZE=64\n",
     "multiple min heap sizes declared: '32', '64'"},
    {"one heap size", CODE + DATA + "HEAP MINSIZE=64\n", ""},
    {"two map files",
     CODE + DATA,
     "multiple map files declared: 'a.map', 'b.map'",
     {"/m", "a.map", "/mb.map"}},
    {"a data bank named as a code page", CODE + "DATABANK NAME=page0 START=0x20 END=0x6F\n",
     "duplicate definition of memory 'page0' "},
    {"a data bank beside a code page of the same span", CODE + "DATABANK NAME=gpr0 START=0x0 END=0x7FF\n",
     ""},
    {"data banks that overlap", CODE + DATA + "DATABANK NAME=gpr1 START=0x6F END=0x7F\n",
     "memory 'gpr1' overlaps memory 'gpr0' "},
    {"data banks side by side", CODE + DATA + "DATABANK NAME=gpr1 START=0x70 END=0x7F\n", ""},
    {"code pages that overlap", CODE + "CODEPAGE NAME=page1 START=0x7FF END=0xFFF\n" + DATA,
     "memory 'page1' overlaps memory 'page0' "},
    {"a share bank declared again with its length",
     CODE + DATA + "SHAREBANK NAME=sh START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0xF0 END=0xFF\n", ""},
    {"a share bank declared again with another length",
     CODE + DATA + "SHAREBANK NAME=sh START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0xF0 END=0xF7\n",
     "inconsistent length definitions of SHAREBANK 'sh' "},
    {"a share bank declared again over itself",
     CODE + DATA + "SHAREBANK NAME=sh START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0x78 END=0x87\n",
     "memory 'sh' overlaps memory 'sh' "},
    {"a share bank named as a data bank", CODE + DATA + "SHAREBANK NAME=gpr0 START=0x70 END=0x7F\n",
     "duplicate definition of memory 'gpr0' "},
    {"a data bank named as a share bank",
     CODE + DATA + "SHAREBANK NAME=sh START=0x70 END=0x7F\nDATABANK NAME=sh START=0x80 END=0x8F\n",
     "duplicate definition of memory 'sh' "},
    // Of several regions that a new one overlaps, the message names the first declared, data banks
    // before share banks before access banks.
    {"the first declared of several overlapped code pages is named",
     "CODEPAGE NAME=a START=0x100 END=0x1FF\nCODEPAGE NAME=b START=0x0 END=0xFF\n"
     "CODEPAGE NAME=c START=0x0 END=0x2FF\n" +
         DATA,
     "memory 'c' overlaps memory 'a' "},
    {"a data bank over a share bank and a data bank names the data bank",
     CODE + "SHAREBANK NAME=sh START=0x10 END=0x1F\n" + DATA + "DATABANK NAME=all START=0x0 END=0xFF\n",
     "memory 'all' overlaps memory 'gpr0' "},
    {"a data bank over an access bank and a share bank names the share bank",
     CODE + DATA +
         "ACCESSBANK NAME=acc START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0x80 END=0x8F\n"
         "DATABANK NAME=all START=0x70 END=0x8F\n",
     "memory 'all' overlaps memory 'sh' "},
    {"a section in a data bank given as ROM", CODE + DATA + "SECTION NAME=.code ROM=gpr0\n",
     "undefined CODEPAGE 'gpr0' for SECTION '.code' "},
    {"a section in an access bank",
     CODE + DATA + "ACCESSBANK NAME=acc START=0x70 END=0x7F\nSECTION NAME=.vars RAM=acc\n", ""},
    {"a section declared twice", CODE + DATA + "SECTION NAME=.code ROM=page0\nSECTION NAME=.code RAM=gpr0\n",
     "duplicate definitions of SECTION '.code' "},
    {"a section in a data bank declared after it", CODE + "SECTION NAME=.vars RAM=gpr0\n" + DATA,
     "undefined DATABANK/SHAREBANK 'gpr0' for SECTION '.vars' "},
    {"a section in a code page given as RAM", CODE + DATA + "SECTION NAME=.vars RAM=page0\n",
     "undefined DATABANK/SHAREBANK 'page0' for SECTION '.vars' "},
    {"a stack", CODE + DATA + "STACK SIZE=0x10\n", ""},
    {"two stacks", CODE + DATA + "STACK SIZE=0x10\nSTACK SIZE=0x10 RAM=gpr0\n",
     "multiple STACK definitions "},
    {"a stack in an undeclared bank", CODE + DATA + "STACK SIZE=0x10 RAM=gpr9\n",
     "undefined DATABANK/SHAREBANK 'gpr9' for STACK. "},
    {"a library named twice", CODE + DATA + "FILES x.lib\nFILES x.lib\n",
     "mutliple inclusion of library file 'x.lib' "},
    {"an object named on the command line and in FILES", CODE + DATA + "FILES main.o\n",
     "mutliple inclusion of object file 'main.o' "},
    // The same file once with and once without a path is two names.
    {"an object named with and without its path", CODE + DATA + "FILES ./main.o\n",
     "symbol 'main' has multiple definitions."},
};

class LinkIntakeCase : public testing::TestWithParam<IntakeCase> {};

// Links main.o under the row's command file and compares the complete output, so an extra warning
// fails an accepted row too.
TEST_P(LinkIntakeCase, AcceptedOrRefused) {
    const IntakeCase& c = GetParam();
    LinkDir dir;
    dir.write("main.o", mainObject());
    dir.write("dev.lkr", c.commands);
    // main.o is already named here, so a row with FILES main.o names it a second time.
    std::vector<std::string> arguments{"dev.lkr", "main.o"};
    arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
    ProgramRun run = dir.link(arguments);
    if (c.refusal.empty()) {
        EXPECT_EQ(run.output, banner() + summary(0));
        EXPECT_EQ(run.exitCode, 0);
    } else {
        EXPECT_EQ(run.output, failure(c.refusal));
        // Checked apart from the message, since a refusal must also reach the caller as a failing
        // exit code.
        EXPECT_EQ(run.exitCode, 1);
    }
}

// googletest needs distinct test names within a suite, so ByLabel() must yield a different name
// for each row.
INSTANTIATE_TEST_SUITE_P(Declarations, LinkIntakeCase, testing::ValuesIn(intakeCases), ByLabel());

} // namespace
