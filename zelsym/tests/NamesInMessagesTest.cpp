// Names from executables and the command line are quoted into the converter's messages with their
// control characters escaped: a crafted name must not start a line of its own that reads like one of the
// converter's, while the converter's own two-line messages keep their line end.
#include "Coff2Cod.h"
#include "UtDebug.h"
#include "Version.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A program of one code section whose line records name `source`.
std::vector<uint8_t> programListing(const std::string& source) {
    CoffBuilder b("prog.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    uint32_t file = sourceFile(b, source);
    int16_t code = static_cast<int16_t>(b.section(".code", STYP_TEXT, 0, words({0x3012})));
    b.symbol("start", 0, code, C_EXT);
    endOfFile(b);
    b.line(".code", file, 1, 0);
    return b.image();
}

struct NameCase {
    const char* what;
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> arguments;
    std::string messages; // the lines between banner and summary
    std::string summary;
};

const std::string ONE_ERROR = "Errors    : 1\n\n";

const std::vector<NameCase> NAME_CASES = {
    {"an executable that cannot be read",
     [](const ScratchDir&) {},
     {"gone\nError - forged.cof"},
     "Error - Could not open Coff file 'gone\\x0aError - forged.cof' for reading.\n",
     ONE_ERROR},
    {"an executable that is no object file",
     [](const ScratchDir& dir) { dir.write("j\nError - forged.cof", "this is text, not an object file"); },
     {"j\nError - forged.cof"},
     "Error - Coff file 'j\\x0aError - forged.cof' does not appear to be a valid COFF file.\n",
     ONE_ERROR},
    {"a source file name in a two-line warning",
     [](const ScratchDir& dir) {
         ASSERT_TRUE(writeBytes(dir / "prog.cof", programListing("gone\nError - forged.asm")));
     },
     {"/v", "prog.cof"},
     "Warning - Could not open source file 'gone\\x0aError - forged.asm'.\n"
     "This file will not be present in the list file.\n",
     "Errors    : 0\nWarnings  : 1\n\n"},
};

} // namespace

TEST(NamesInMessages, ControlCharactersOfNamesAreEscaped) {
    const std::string banner = std::string(Version::coff2cod()) + "\n" + Version::notice() + "\n";
    for (const NameCase& c : NAME_CASES) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        c.setUp(dir);
        ProgramRun run = runProgram(ZELSYM_PATH, c.arguments, dir.path());
        EXPECT_EQ(run.output, banner + c.messages + c.summary);
    }
}

// The converter's traces name the sections they lay out and list; a section name's control characters are
// shown as \x and two hexadecimal digits there too.
TEST(NamesInMessages, TracesShowSectionNamesEscaped) {
    struct Case {
        const char* traceSwitch;
        const char* shown;
    } cases[] = {
        {"Coff2Cod::createRawDataAndMemoryMap", "  scnName=.c\\x0ade, addr=0x00000000\n"},
        {"Coff2Cod::buildLineMap", ",  secName=.c\\x0ade\n"},
    };
    ScratchDir dir;
    CoffBuilder b(dir / "prog.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    uint32_t file = sourceFile(b, dir / "prog.asm");
    int16_t code = static_cast<int16_t>(b.section(".c\nde", STYP_TEXT, 0, words({0x3012})));
    b.symbol("start", 0, code, C_EXT);
    endOfFile(b);
    b.line(".c\nde", file, 1, 0);
    const Coff coff = b.build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traceSwitch);
        Debug(c.traceSwitch, 1);
        Coff2Cod converter;
        CapturedRun run = captureRun([&] { EXPECT_NE(converter.transform(coff, 0, false), nullptr); });
        Debug(c.traceSwitch, 0);
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
        EXPECT_FALSE(std::any_of(run.output.begin(), run.output.end(), [](char ch) {
            return ch != '\n' && (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F);
        })) << run.output;
    }
}
