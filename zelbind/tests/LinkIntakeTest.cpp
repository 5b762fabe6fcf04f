// Declarations as the built linker takes them from command files and its command line: once-only rules,
// duplicate inputs and sections, unique and non-overlapping regions, and SECTION and STACK naming only
// regions declared before them.
#include "LinkRun.h"

#include <gtest/gtest.h>

namespace {

CoffBuilder mainObject() {
    CoffBuilder b = objectFor("main.o");
    int code = b.section(".code", STYP_TEXT, 0, words({0x2800}));
    b.symbol("main", 0, static_cast<int16_t>(code), C_EXT, FUNCTION_TYPE);
    return b;
}

struct IntakeCase {
    std::string commands;
    std::string refusal; // empty: accepted, and the link succeeds
    std::vector<std::string> extraArguments = {};
};

const std::string CODE = "CODEPAGE NAME=page0 START=0x0 END=0x7FF\n";
const std::string DATA = "DATABANK NAME=gpr0 START=0x20 END=0x6F\n";

} // namespace

TEST(LinkIntake, DeclarationsAcceptedAndRefused) {
    const IntakeCase cases[] = {
        {CODE + DATA + "HEAP MINSIZE=32\nHEAP MINSIZE=64\n", "multiple min heap sizes declared: '32', '64'"},
        {CODE + DATA + "HEAP MINSIZE=64\n", ""},
        {CODE + DATA, "multiple map files declared: 'a.map', 'b.map'", {"/m", "a.map", "/mb.map"}},
        {CODE + "DATABANK NAME=page0 START=0x20 END=0x6F\n", "duplicate definition of memory 'page0' "},
        {CODE + "DATABANK NAME=gpr0 START=0x0 END=0x7FF\n", ""},
        {CODE + DATA + "DATABANK NAME=gpr1 START=0x6F END=0x7F\n", "memory 'gpr1' overlaps memory 'gpr0' "},
        {CODE + DATA + "DATABANK NAME=gpr1 START=0x70 END=0x7F\n", ""},
        {CODE + "CODEPAGE NAME=page1 START=0x7FF END=0xFFF\n" + DATA,
         "memory 'page1' overlaps memory 'page0' "},
        {CODE + DATA + "SHAREBANK NAME=sh START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0xF0 END=0xFF\n", ""},
        {CODE + DATA + "SHAREBANK NAME=sh START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0xF0 END=0xF7\n",
         "inconsistent length definitions of SHAREBANK 'sh' "},
        {CODE + DATA + "SHAREBANK NAME=sh START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0x78 END=0x87\n",
         "memory 'sh' overlaps memory 'sh' "},
        {CODE + DATA + "SHAREBANK NAME=gpr0 START=0x70 END=0x7F\n", "duplicate definition of memory 'gpr0' "},
        {CODE + DATA + "SHAREBANK NAME=sh START=0x70 END=0x7F\nDATABANK NAME=sh START=0x80 END=0x8F\n",
         "duplicate definition of memory 'sh' "},
        // Of several regions that a new one overlaps, the message names the first declared, data banks
        // before share banks before access banks.
        {"CODEPAGE NAME=a START=0x100 END=0x1FF\nCODEPAGE NAME=b START=0x0 END=0xFF\n"
         "CODEPAGE NAME=c START=0x0 END=0x2FF\n" +
             DATA,
         "memory 'c' overlaps memory 'a' "},
        {CODE + "SHAREBANK NAME=sh START=0x10 END=0x1F\n" + DATA + "DATABANK NAME=all START=0x0 END=0xFF\n",
         "memory 'all' overlaps memory 'gpr0' "},
        {CODE + DATA +
             "ACCESSBANK NAME=acc START=0x70 END=0x7F\nSHAREBANK NAME=sh START=0x80 END=0x8F\n"
             "DATABANK NAME=all START=0x70 END=0x8F\n",
         "memory 'all' overlaps memory 'sh' "},
        {CODE + DATA + "SECTION NAME=.code ROM=gpr0\n", "undefined CODEPAGE 'gpr0' for SECTION '.code' "},
        {CODE + DATA + "ACCESSBANK NAME=acc START=0x70 END=0x7F\nSECTION NAME=.vars RAM=acc\n", ""},
        {CODE + DATA + "SECTION NAME=.code ROM=page0\nSECTION NAME=.code RAM=gpr0\n",
         "duplicate definitions of SECTION '.code' "},
        {CODE + "SECTION NAME=.vars RAM=gpr0\n" + DATA,
         "undefined DATABANK/SHAREBANK 'gpr0' for SECTION '.vars' "},
        {CODE + DATA + "SECTION NAME=.vars RAM=page0\n",
         "undefined DATABANK/SHAREBANK 'page0' for SECTION '.vars' "},
        {CODE + DATA + "STACK SIZE=0x10\n", ""},
        {CODE + DATA + "STACK SIZE=0x10\nSTACK SIZE=0x10 RAM=gpr0\n", "multiple STACK definitions "},
        {CODE + DATA + "STACK SIZE=0x10 RAM=gpr9\n", "undefined DATABANK/SHAREBANK 'gpr9' for STACK. "},
        {CODE + DATA + "FILES x.lib\nFILES x.lib\n", "mutliple inclusion of library file 'x.lib' "},
        {CODE + DATA + "FILES main.o\n", "mutliple inclusion of object file 'main.o' "},
        // The same file once with and once without a path is two names.
        {CODE + DATA + "FILES ./main.o\n", "symbol 'main' has multiple definitions."},
    };
    for (const IntakeCase& c : cases) {
        LinkDir dir;
        dir.write("main.o", mainObject());
        dir.write("dev.lkr", c.commands);
        std::vector<std::string> arguments{"dev.lkr", "main.o"};
        arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
        ProgramRun run = dir.link(arguments);
        if (c.refusal.empty()) {
            EXPECT_EQ(run.output, banner() + summary(0)) << c.commands;
            EXPECT_EQ(run.exitCode, 0) << c.commands;
        } else {
            EXPECT_EQ(run.output, failure(c.refusal)) << c.commands;
            EXPECT_EQ(run.exitCode, 1) << c.commands;
        }
    }
}
