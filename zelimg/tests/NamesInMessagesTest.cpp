// Names from executables and the command line are quoted into the converter's messages with their
// control characters escaped: a crafted name must not start a line of its own that reads like one of the
// converter's.
#include "CoffBuilder.h"
#include "Version.h"
#include "ZelimgTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Builds an image with one code section that holds a single word. A romWidth of 0 gives the file
// without a word width that one case needs.
std::vector<uint8_t> executable(uint32_t romWidth, const std::string& section, uint32_t address) {
    CoffBuilder b("prog.cof");
    b.flags(F_EXEC).processor(0x2A14, romWidth, 8);
    b.section(section, STYP_TEXT, address, words({0x283F}));
    return b.image();
}

// One failing conversion: setUp fills a fresh scratch directory, file is the argument as typed,
// and message is the text expected after "Error - ".
struct NameCase {
    const char* what;
    std::function<void(const ScratchDir&)> setUp;
    std::string file; // the argument
    std::string message;
};

const std::vector<NameCase> NAME_CASES = {
    {"an executable that cannot be read", [](const ScratchDir&) {}, "gone\nError - forged.cof",
     "Could not open Coff file 'gone\\x0aError - forged.cof' for reading."},
    {"an executable without a word width",
     [](const ScratchDir& dir) {
         ASSERT_TRUE(writeBytes(dir / "w\nError - forged.cof", executable(0, ".code", 0)));
     },
     "w\nError - forged.cof", "Coff file 'w\\x0aError - forged.cof' gives no program memory word width."},
    {"a section beyond the byte addresses",
     [](const ScratchDir& dir) {
         // At two bytes a word, word address 0x80000000 is byte address 0x100000000, the first
         // that no longer fits 32 bits.
         ASSERT_TRUE(writeBytes(dir / "far.cof", executable(14, ".far\nError - forged", 0x80000000u)));
     },
     "far.cof", "Section '.far\\x0aError - forged' lies beyond the byte addresses of a hex file."},
    {"a hex file that cannot be opened",
     [](const ScratchDir& dir) {
         ASSERT_TRUE(writeBytes(dir / "p\nError - forged.cof", executable(14, ".code", 0)));
         // A directory that already bears the output's name makes opening it for writing fail.
         std::filesystem::create_directory(dir / "p\nError - forged.hex");
     },
     "p\nError - forged.cof", "Could not open hex file 'p\\x0aError - forged.hex' for writing."},
};

} // namespace

TEST(NamesInMessages, ControlCharactersOfNamesAreEscaped) {
    const std::string banner = std::string(Version::coff2hex()) + "\n" + Version::notice() + "\n";
    for (const NameCase& c : NAME_CASES) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        c.setUp(dir);
        // The name is passed as a list element, not inside a command string, since it holds a
        // space and a line feed.
        ProgramRun run = runProgram(ZELIMG_PATH, std::vector<std::string>{c.file}, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        // The whole output is compared, so a forged extra line fails the test.
        EXPECT_EQ(run.output, banner + "Error - " + c.message + "\nErrors    : 1\n\n");
    }
}
