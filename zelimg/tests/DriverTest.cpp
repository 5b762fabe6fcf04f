// The built zelimg run as a process: options, usage text, messages, exit codes and the files it leaves.
#include "CoffBuilder.h"
#include "Version.h"
#include "ZelimgTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::string BANNER =
    std::string("ZELIMG 3.93, COFF to HEX File Converter\n") + Version::notice() + "\n";
const std::string USAGE = "Usage: zelimg [/a <hexformat>] [/r 0xBBBB-0xEEEE]... [/q] <coffFile>\n"
                          "   where, <hexformat> is {INHX32, INHX8S, INHX8M} \n"
                          "          0xBBBB is the beginning program memory address of a range to include\n"
                          "          0xEEEE is the ending program memory address of a range to include\n"
                          "   If no /r option is present, all rom sections will be included.\n\n";
// The two option refusals end the run without an error count: their cases expect the banner, this
// line and nothing more, whereas errors found while converting are followed by ONE_ERROR.
const std::string RANGE_REFUSAL = "/r requires 0xBBBB-0xEEEE where 0xEEEE >= 0xBBBB\n";
const std::string FORMAT_REFUSAL = "-a switch requires {INHX32, INHX8S, INHX8M}\n";
const std::string SUCCESS = "Errors    : 0\n\n";
const std::string ONE_ERROR = "Errors    : 1\n\n";

// A Core14 program: one word of code at 0, three bytes of ROM data at word 0x10, and data memory that
// never reaches a HEX file.
std::vector<uint8_t> programImage(uint32_t romWidth, uint32_t codeAddress = 0) {
    // A nonzero codeAddress leaves out .cinit, so that the one word at that address is the whole
    // of program memory and can meet an address limit by itself. The width decides how word
    // addresses become byte addresses: at 14 bits a word takes two bytes, so .cinit at word 0x10
    // is written at byte 0x20.
    CoffBuilder b("prog.cof");
    b.flags(F_EXEC).processor(0x2A14, romWidth, 8);
    b.section(".code", STYP_TEXT, codeAddress, codeAddress ? words({0x2211}) : words({0x283F}));
    if (!codeAddress)
        b.section(".cinit", STYP_ROMDATA, 0x10, {0xA1, 0xA2, 0xA3});
    b.section(".idata", STYP_DATA, 0x20, {1, 2});
    b.bssSection(".stack", 0, 0x40, 16);
    return b.image();
}

// Every fixture, written into each test's directory.
const std::vector<std::string> FIXTURES = {"prog.cof",  "prog",     "sub/prog.cof", "a.b/prog",
                                           "byte8.cof", "high.cof", "nowidth.cof",  "big.cof"};

void writeFixtures(const ScratchDir& dir) {
    // The directories come first, since the files below are written into them. The dot in a.b
    // checks that an extension is looked for in the file name and not in its directory.
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_directories(dir / "a.b");
    for (const char* name : {"prog.cof", "prog", "sub/prog.cof", "a.b/prog"})
        ASSERT_TRUE(writeBytes(dir / name, programImage(14)));
    ASSERT_TRUE(writeBytes(dir / "byte8.cof", programImage(8)));
    // Word 0x8000 of two bytes is byte 0x10000, the first one INHX8M cannot address. In the split
    // files the same word keeps its number 0x8000, which fits.
    ASSERT_TRUE(writeBytes(dir / "high.cof", programImage(16, 0x8000)));
    ASSERT_TRUE(writeBytes(dir / "nowidth.cof", programImage(0)));
    CoffBuilder big("big.cof");
    big.flags(F_EXEC).processor(0x2A14, 14, 8);
    // 4096 bytes make 256 records of 16 bytes, and such a record is 43 characters before its line
    // end, so the HEX file has over 11000. Each split half holds 2048 bytes and has over 5500
    // characters. Both are far beyond the size limit set in DriverWriteFailure.
    big.section(".code", STYP_TEXT, 0, byteSequence(0, 4096));
    ASSERT_TRUE(writeBytes(dir / "big.cof", big.image()));
}

struct ExpectedFile {
    const char* name;
    std::string text;
};

// The arguments are text for a shell, so '' stands for one empty argument. The output must match
// in full. File names are relative to the scratch directory even when subdirectory moves the run
// elsewhere, and files lists what the run adds to the fixtures; an empty list means that it must
// add nothing.
struct DriverCase {
    const char* label;
    const char* arguments;
    std::string output;
    int exitCode;
    std::vector<ExpectedFile> files;
    const char* subdirectory = "";
};

// The first record gives the upper 16 address bits, here 0. Its checksum makes the bytes add up to
// 0 modulo 0x100: 02 + 04 = 06, so FA.
const std::string PROG_INHX32 =
    hexText({":020000040000FA", ":020000003F2897", ":04002000A1A2A300F6", ":00000001FF"});
const std::string PROG_INHX8M = hexText({":020000003F2897", ":04002000A1A2A300F6", ":00000001FF"});
// With ranges that reach no further than word 0x10, only A1 A2 of the ROM data is left; A3 and its
// 0x00 are word 0x11. The ranges 0x0-0x0 with 16-16 and the single range 0-0x10 both give this
// file.
const std::string FIRST_WORDS = hexText({":020000003F2897", ":02002000A1A29B", ":00000001FF"});

// Some rows look alike and end differently. A last /a gets the format refusal, a last /r the usage
// text. Option letters may be in either case, format words may not. A range 0x100- loses its empty
// last field and is refused as one field, while -0x10 keeps its empty first field as 0. In the
// split pair, word 0x283F gives 3F to prog.hxl and 28 to prog.hxh, and the ROM bytes at word 0x10
// divide into A1 A3 and A2 00.
const DriverCase driverCases[] = {
    {"no arguments", "", BANNER + USAGE, 1, {}},
    {"quiet alone prints nothing", "/q", "", 1, {}},
    {"default format INHX32", "prog.cof", BANNER + SUCCESS, 0, {{"prog.hex", PROG_INHX32}}},
    {"quiet success prints nothing", "-Q prog.cof", "", 0, {{"prog.hex", PROG_INHX32}}},
    {"verbose adds the warning count",
     "/v prog.cof",
     BANNER + "Errors    : 0\nWarnings  : 0\n\n",
     0,
     {{"prog.hex", PROG_INHX32}}},
    {"option letters in any case", "/A INHX8M prog.cof", BANNER + SUCCESS, 0, {{"prog.hex", PROG_INHX8M}}},
    {"a later /a wins", "-a INHX8S /a INHX8M prog.cof", BANNER + SUCCESS, 0, {{"prog.hex", PROG_INHX8M}}},
    {"split pair",
     "/a INHX8S prog.cof",
     BANNER + SUCCESS,
     0,
     {{"prog.hxh", hexText({":0100000028D7", ":02001000A2004C", ":00000001FF"})},
      {"prog.hxl", hexText({":010000003FC0", ":02001000A1A3AA", ":00000001FF"})}}},
    {"format words are exact", "/a inhx8m prog.cof", BANNER + FORMAT_REFUSAL, 1, {}},
    {"/a without value", "prog.cof /a", BANNER + FORMAT_REFUSAL, 1, {}},
    {"ranges hex and decimal",
     "/a INHX8M /R 0x0-0x0 -r 16-16 prog.cof",
     BANNER + SUCCESS,
     0,
     {{"prog.hex", FIRST_WORDS}}},
    {"empty first field is 0",
     "/a INHX8M /r -0x10 prog.cof",
     BANNER + SUCCESS,
     0,
     {{"prog.hex", FIRST_WORDS}}},
    {"end below start", "/r 0x200-0x100 prog.cof", BANNER + RANGE_REFUSAL, 1, {}},
    {"one field", "/r 0x100 prog.cof", BANNER + RANGE_REFUSAL, 1, {}},
    {"empty last field dropped", "/r 0x100- prog.cof", BANNER + RANGE_REFUSAL, 1, {}},
    {"three fields", "/r 1-2-3 prog.cof", BANNER + RANGE_REFUSAL, 1, {}},
    {"no number", "/r abc-0x10 prog.cof", BANNER + RANGE_REFUSAL, 1, {}},
    {"digits then text", "/r 0x10-0x2G prog.cof", BANNER + RANGE_REFUSAL, 1, {}},
    {"0x without digits", "/r 0x-0x10 prog.cof", BANNER + RANGE_REFUSAL, 1, {}},
    {"beyond 32 bits", "/r 0-0x100000000 prog.cof", BANNER + RANGE_REFUSAL, 1, {}},
    {"/r as the last argument", "prog.cof /r", BANNER + USAGE, 1, {}},
    {"two file names", "prog.cof prog", BANNER + USAGE, 1, {}},
    {"an unknown option is a file name", "-x prog.cof", BANNER + USAGE, 1, {}},
    {"an empty argument is a file name", "'' prog.cof", BANNER + USAGE, 1, {}},
    {"an empty file name",
     "/a INHX8M ''",
     BANNER + "Error - Could not open Coff file '' for reading.\n" + ONE_ERROR,
     1,
     {}},
    {"executable that cannot be read",
     "none.cof",
     BANNER + "Error - Could not open Coff file 'none.cof' for reading.\n" + ONE_ERROR,
     1,
     {}},
    {"split format on 8-bit program memory",
     "/a INHX8S byte8.cof",
     BANNER + "Error - split hex file format not supported for this family\n" + ONE_ERROR,
     1,
     {}},
    {"ranges that select nothing",
     "/r 0x40-0x50 prog.cof",
     BANNER + "Error - No program memory lies inside the address ranges given with /r.\n" + ONE_ERROR,
     1,
     {}},
    {"no ROM word width",
     "nowidth.cof",
     BANNER + "Error - Coff file 'nowidth.cof' gives no program memory word width.\n" + ONE_ERROR,
     1,
     {}},
    {"above 64 KB in INHX8M",
     "/a INHX8M high.cof",
     BANNER + "Error - Selected hex format does not support byte addresses above 64kb; use INHX32 format!\n" +
         ONE_ERROR,
     1,
     {}},
    {"INHX8S counts words, so 0x10000 fits",
     "/a INHX8S high.cof",
     BANNER + SUCCESS,
     0,
     {{"high.hxh", hexText({":01800000225D", ":00000001FF"})},
      {"high.hxl", hexText({":01800000116E", ":00000001FF"})}}},
    {"INHX32 above 64 KB",
     "high.cof",
     BANNER + SUCCESS,
     0,
     {{"high.hex", hexText({":020000040001F9", ":020000001122CB", ":00000001FF"})}}},
    {"name without extension", "prog", BANNER + SUCCESS, 0, {{"prog.hex", PROG_INHX32}}},
    {"beside the executable", "sub/prog.cof", BANNER + SUCCESS, 0, {{"sub/prog.hex", PROG_INHX32}}},
    {"dot directory", "./prog", BANNER + SUCCESS, 0, {{"prog.hex", PROG_INHX32}}},
    {"parent directory", "../prog", BANNER + SUCCESS, 0, {{"prog.hex", PROG_INHX32}}, "sub"},
    {"dotted directory", "a.b/prog", BANNER + SUCCESS, 0, {{"a.b/prog.hex", PROG_INHX32}}},
};

class Driver : public testing::TestWithParam<DriverCase> {};

TEST_P(Driver, PrintsExitsAndWrites) {
    const DriverCase& c = GetParam();
    ScratchDir dir;
    writeFixtures(dir);
    ProgramRun run = runProgram(ZELIMG_PATH, c.arguments, dir / c.subdirectory);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The listing is compared as a whole, directories included, so a leftover temporary file fails
    // the case just as a missing HEX file does.
    std::vector<std::string> expected = {"a.b", "sub"};
    expected.insert(expected.end(), FIXTURES.begin(), FIXTURES.end());
    for (const ExpectedFile& file : c.files) {
        EXPECT_EQ(readText(dir / file.name), file.text) << file.name;
        expected.push_back(file.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

// Without a name generator the cases are numbered by position, so a row put in the middle
// renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(zelimg, Driver, testing::ValuesIn(driverCases));

TEST(Driver, HexFileThatCannotBeOpened) {
    ScratchDir dir;
    writeFixtures(dir);
    // A directory in the place of the HEX file makes opening it for writing fail for any user,
    // root included, which permission bits would not.
    std::filesystem::create_directory(dir / "prog.hex");
    ProgramRun run = runProgram(ZELIMG_PATH, "prog.cof", dir.path());
    EXPECT_EQ(run.output, BANNER + "Error - Could not open hex file 'prog.hex' for writing.\n" + ONE_ERROR);
    EXPECT_EQ(run.exitCode, 1);
}

// An executable named as its own HEX file is refused, not replaced by it, however its name is spelled.
TEST(Driver, ExecutableNamedAsItsHexFileIsKept) {
    // file is what is created, arguments is what is typed, and shown is the name that the message
    // repeats, in the spelling typed. In the third row only the high half of the pair has the
    // input's name, and that is enough for a refusal.
    const struct {
        const char* file;
        const char* arguments;
        const char* shown;
    } cases[] = {
        {"prog.hex", "prog.hex", "prog.hex"},
        {"prog.hex", "sub/../prog.hex", "sub/../prog.hex"},
        {"prog.hxh", "/a INHX8S prog.hxh", "prog.hxh"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        std::filesystem::create_directory(dir / "sub");
        ASSERT_TRUE(writeBytes(dir / c.file, programImage(14)));
        ProgramRun run = runProgram(ZELIMG_PATH, c.arguments, dir.path());
        EXPECT_EQ(run.output, BANNER + "Error - Hex file '" + c.shown + "' would replace the input file '" +
                                  c.shown + "'.\n" + ONE_ERROR)
            << c.arguments;
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_EQ(readBytes(dir / c.file), programImage(14)) << c.arguments;
    }
}

// A HEX file name that is a link under another name, to the executable or to the other half of a split
// image, is refused too: written through, the link would lose the executable, or the low half of the image
// while the run ends as a success.
TEST(Driver, HexFileLinkedToAnotherFileIsRefused) {
    const struct {
        const char* link;
        const char* linkTarget;
        const char* arguments;
        std::string error;
    } cases[] = {
        {"prog.hex", "prog.cof", "prog.cof", "Hex file 'prog.hex' would replace the input file 'prog.cof'."},
        {"prog.hxl", "prog.cof", "/a INHX8S prog.cof",
         "Hex file 'prog.hxl' would replace the input file 'prog.cof'."},
        {"prog.hxh", "prog.hxl", "/a INHX8S prog.cof",
         "Hex file 'prog.hxh' would replace the Hex file 'prog.hxl'."},
        {"prog.hxl", "prog.hxh", "/a INHX8S prog.cof",
         "Hex file 'prog.hxh' would replace the Hex file 'prog.hxl'."},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ASSERT_TRUE(writeBytes(dir / "prog.cof", programImage(14)));
        // The target is relative, so it is resolved from the link's own directory. In the last two
        // rows it does not exist yet: the refusal has to work for a link that points to nothing.
        std::filesystem::create_symlink(c.linkTarget, dir / c.link);
        ProgramRun run = runProgram(ZELIMG_PATH, c.arguments, dir.path());
        EXPECT_EQ(run.output, BANNER + "Error - " + c.error + "\n" + ONE_ERROR) << c.link;
        EXPECT_EQ(run.exitCode, 1) << c.link;
        EXPECT_EQ(readBytes(dir / "prog.cof"), programImage(14)) << c.link;
        std::vector<std::string> kept = {c.link, "prog.cof"};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(dir.entries(), kept) << c.link;
        // is_symlink looks at the link itself without following it, so a link replaced by an
        // ordinary file is noticed.
        EXPECT_TRUE(std::filesystem::is_symlink(dir / c.link)) << c.link;
    }
}

struct WriteFailureCase {
    const char* arguments;
    const char* failingFile;
};

class DriverWriteFailure : public testing::TestWithParam<WriteFailureCase> {};

// Files may grow to 1 KB only, so the output cannot be written; the older files stay as they were. The
// signal that the system sends at the limit is ignored by the shell, or left to end the run as it would
// for a user who set the limit.
TEST_P(DriverWriteFailure, IsAnErrorAndLeavesTheOldFiles) {
    // A signal ignored in the shell stays ignored in the program it starts, so in the first round
    // the write just returns an error. In the second the signal's default action would kill the
    // process, and still the same message and exit code 1 are expected.
    for (const char* limit : {"trap '' XFSZ; ulimit -f 1;", "ulimit -f 1;"}) {
        ScratchDir dir;
        writeFixtures(dir);
        // The three names are laid out in both cases, so the expected listing stays the same, and
        // the split run has to keep both of its old files although the low one is the one
        // reported.
        for (const char* name : {"big.hex", "big.hxl", "big.hxh"})
            writeText(dir / name, "old");
        ProgramRun run = runProgram(ZELIMG_PATH, GetParam().arguments, dir.path(), limit);
        EXPECT_EQ(run.output,
                  BANNER + "Error - Could not write hex file '" + GetParam().failingFile + "'.\n" + ONE_ERROR)
            << limit;
        EXPECT_EQ(run.exitCode, 1) << limit;
        std::vector<std::string> expected = {"a.b", "big.hex", "big.hxh", "big.hxl", "sub"};
        expected.insert(expected.end(), FIXTURES.begin(), FIXTURES.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.entries(), expected) << limit;
        for (const char* name : {"big.hex", "big.hxl", "big.hxh"})
            EXPECT_EQ(readText(dir / name), "old") << name << ", " << limit;
    }
}

const WriteFailureCase writeFailureCases[] = {{"big.cof", "big.hex"}, {"/a INHX8S big.cof", "big.hxl"}};

INSTANTIATE_TEST_SUITE_P(zelimg, DriverWriteFailure, testing::ValuesIn(writeFailureCases));

} // namespace
