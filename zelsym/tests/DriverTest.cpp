// The built zelsym run as a process: options, usage text, warnings, messages, exit codes and the files it
// leaves.
#include "Version.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::string BANNER =
    std::string("ZELSYM 3.93, COFF to COD File Converter\n") + Version::notice() + "\n";
const std::string USAGE = "Usage: zelsym [-n, /n <listingPageLength>] [-d, /d] [-q, /q] <coffFile>\n";
const std::string SUCCESS = "Errors    : 0\n\n";
const std::string ONE_ERROR = "Errors    : 1\n\n";
const std::string MISSING_SOURCE =
    "Warning - Could not open source file 'gone.asm'.\nThis file will not be present in the list file.\n";

// A Core14 program with two listed source files and one that does not exist.
std::vector<uint8_t> programImage() {
    CoffBuilder b("prog.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    uint32_t main = sourceFile(b, "main.asm");
    int16_t code = static_cast<int16_t>(b.section(".code", STYP_TEXT, 0, words({0x3012, 0x2801})));
    b.symbol("start", 0, code, C_EXT);
    // Code in the second 512-byte block too, so that the COD file's code blocks span bytes 512 to 1535.
    b.section(".code2", STYP_TEXT, 0x100, words({0x0008}));
    endOfFile(b);
    sourceFile(b, "gone.asm");
    endOfFile(b);
    b.symbol("end", 1, code, C_LABEL);
    b.line(".code", main, 1, 0).line(".code", main, 2, 1);
    return b.image();
}

const std::vector<std::string> FIXTURES = {"bad.cof", "main.asm",     "prog.cof",       "stripped.cof",
                                           "sub",     "sub/prog.cof", "unsupported.cof"};

void writeFixtures(const ScratchDir& dir) {
    dir.write("main.asm", "start movlw 0x12\n goto $\n");
    ASSERT_TRUE(writeBytes(dir / "prog.cof", programImage()));
    std::filesystem::create_directories(dir / "sub");
    ASSERT_TRUE(writeBytes(dir / "sub/prog.cof", programImage()));
    CoffBuilder stripped("stripped.cof");
    stripped.flags(F_EXEC | F_LNNO | F_LSYMS).processor(CORE14_DEVICE, 14, 8);
    stripped.section(".code", STYP_TEXT, 0, words({0x3012}));
    ASSERT_TRUE(writeBytes(dir / "stripped.cof", stripped.image()));
    CoffBuilder unsupported("unsupported.cof");
    unsupported.flags(F_EXEC).processor(0x1234, 14, 8);
    unsupported.section(".code", STYP_TEXT, 0, words({0x3012}));
    ASSERT_TRUE(writeBytes(dir / "unsupported.cof", unsupported.image()));
    dir.write("bad.cof", "this is text, not an object file");
}

struct DriverCase {
    const char* label;
    const char* arguments;
    std::string output;
    int exitCode;
    std::vector<std::string> outputs; // files the run leaves
};

const DriverCase driverCases[] = {
    {"no arguments", "", BANNER + USAGE, 1, {}},
    {"quiet alone prints nothing", "-q", "", 1, {}},
    {"COD file and listing", "prog.cof", BANNER + SUCCESS, 0, {"prog.cod", "prog.lst"}},
    {"verbose shows the warnings",
     "/v prog.cof",
     BANNER + MISSING_SOURCE + "Errors    : 0\nWarnings  : 1\n\n",
     0,
     {"prog.cod", "prog.lst"}},
    {"no listing", "-d prog.cof", BANNER + SUCCESS, 0, {"prog.cod"}},
    {"page length without listing: a warning, printed only when verbose",
     "-d -n 60 prog.cof",
     BANNER + SUCCESS,
     0,
     {"prog.cod"}},
    {"the warning when verbose",
     "-d -n 60 -v prog.cof",
     BANNER + "Warning - no listing file generated: /n switch ignored\nErrors    : 0\nWarnings  : 1\n\n",
     0,
     {"prog.cod"}},
    {"option letters in any case", "/D /N 5 prog.cof", BANNER + SUCCESS, 0, {"prog.cod"}},
    {"page length", "-n 3 prog.cof", BANNER + SUCCESS, 0, {"prog.cod", "prog.lst"}},
    {"-n as the last argument", "prog.cof -n", BANNER + USAGE, 1, {}},
    {"two file names", "prog.cof stripped.cof", BANNER + USAGE, 1, {}},
    {"an unknown option is a file name", "-x prog.cof", BANNER + USAGE, 1, {}},
    {"a value glued to its option is a file name", "-n5 prog.cof", BANNER + USAGE, 1, {}},
    {"-q after -n is its value, and quiet", "-n -q prog.cof", "", 0, {"prog.cod", "prog.lst"}},
    {"-Q is quiet", "-Q prog.cof", "", 0, {"prog.cod", "prog.lst"}},
    {"beside the executable", "sub/prog.cof", BANNER + SUCCESS, 0, {"sub/prog.cod", "sub/prog.lst"}},
    {"stripped executable", "stripped.cof", BANNER + SUCCESS, 0, {"stripped.cod", "stripped.lst"}},
    {"executable that does not exist",
     "none.cof",
     BANNER + "Error - Could not open Coff file 'none.cof' for reading.\n" + ONE_ERROR,
     1,
     {}},
    {"no object file",
     "bad.cof",
     BANNER + "Error - Coff file 'bad.cof' does not appear to be a valid COFF file.\n" + ONE_ERROR,
     1,
     {}},
    {"unsupported processor",
     "unsupported.cof",
     BANNER + "Error - Unsupported processor type 0x1234 in file 'unsupported.cof'.\n" + ONE_ERROR,
     1,
     {}},
};

void PrintTo(const DriverCase& c, std::ostream* out) {
    *out << c.label;
}

class Driver : public testing::TestWithParam<DriverCase> {};

TEST_P(Driver, PrintsExitsAndWrites) {
    const DriverCase& c = GetParam();
    ScratchDir dir;
    writeFixtures(dir);
    ProgramRun run = runProgram(ZELSYM_PATH, c.arguments, dir.path());
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::vector<std::string> expected = FIXTURES;
    expected.insert(expected.end(), c.outputs.begin(), c.outputs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    for (const std::string& name : c.outputs) {
        std::vector<uint8_t> bytes = readBytes(dir / name);
        if (name.ends_with(".cod")) {
            std::unique_ptr<Cod> cod = Cod::make((dir / name).c_str());
            ASSERT_NE(cod, nullptr) << name;
            EXPECT_EQ(bytes.size() % COD_BLOCK_SIZE, 0u);
        } else {
            EXPECT_EQ(maskListingTime(readText(dir / name)).substr(0, listingBanner(true).size()),
                      listingBanner(true));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(zelsym, Driver, testing::ValuesIn(driverCases));

// The page length given reaches the listing: with 1, a banner follows every body line.
TEST(Driver, PageLengthReachesTheListing) {
    ScratchDir dir;
    writeFixtures(dir);
    ProgramRun run = runProgram(ZELSYM_PATH, "-n 1 -q prog.cof", dir.path());
    EXPECT_EQ(run.exitCode, 0);
    const std::string listing = maskListingTime(readText(dir / "prog.lst"));
    EXPECT_EQ(listing, listingBanner(true) +
                           bodyLine("000000", "3012", "MOVLW     0x12", "start movlw 0x12", "main.asm") +
                           listingBanner(false) +
                           bodyLine("000001", "2801", "GOTO      0x1", " goto $", "main.asm") +
                           listingBanner(false));
}

// The COD file cannot be created: the listing, written first, is complete beside the executable.
TEST(Driver, CodFileThatCannotBeOpened) {
    ScratchDir dir;
    writeFixtures(dir);
    std::filesystem::create_directory(dir / "prog.cod");
    ProgramRun run = runProgram(ZELSYM_PATH, "prog.cof", dir.path());
    EXPECT_EQ(run.output, BANNER + "Error - Could not open Cod file 'prog.cod' for writing.\n" + ONE_ERROR);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(fileExists(dir / "prog.lst"));
}

struct WriteFailureCase {
    const char* arguments;
    const char* message;
};

class DriverWriteFailure : public testing::TestWithParam<WriteFailureCase> {};

// Files may grow to 1 KB only, so the output cannot be written; the older files stay as they were and no
// half-written file takes their place.
TEST_P(DriverWriteFailure, IsAnErrorAndLeavesTheOldFiles) {
    ScratchDir dir;
    writeFixtures(dir);
    writeText(dir / "prog.cod", "old");
    writeText(dir / "prog.lst", "old");
    ProgramRun run = runProgram(ZELSYM_PATH, GetParam().arguments, dir.path(), "trap '' XFSZ; ulimit -f 1;");
    EXPECT_EQ(run.output, BANNER + "Error - " + GetParam().message + "\n" + ONE_ERROR);
    EXPECT_EQ(run.exitCode, 1);
    std::vector<std::string> expected = FIXTURES;
    expected.insert(expected.end(), {"prog.cod", "prog.lst"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    EXPECT_EQ(readText(dir / "prog.cod"), "old");
    EXPECT_EQ(readText(dir / "prog.lst"), "old");
}

const WriteFailureCase writeFailureCases[] = {
    {"prog.cof", "Could not write list file 'prog.lst'."},
    {"-d prog.cof", "Could not write code block in Cod file 'prog.cod'."},
};

INSTANTIATE_TEST_SUITE_P(zelsym, DriverWriteFailure, testing::ValuesIn(writeFailureCases));

} // namespace
