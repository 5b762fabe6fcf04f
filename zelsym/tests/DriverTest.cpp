// The built zelsym run as a process: options, usage text, warnings, messages, exit codes and the files it
// leaves.
#include "Version.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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
    {"an empty argument is a file name", "'' prog.cof", BANNER + USAGE, 1, {}},
    {"an empty file name",
     "''",
     BANNER + "Error - Could not open Coff file '' for reading.\n" + ONE_ERROR,
     1,
     {}},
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

// A COD file or listing named as an input is refused before anything is written: the input stays.
TEST(Driver, OutputNamedAsAnInputIsRefused) {
    CoffBuilder listedAsListing("prog.cof");
    listedAsListing.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    const uint32_t source = sourceFile(listedAsListing, "prog.lst");
    listedAsListing.section(".code", STYP_TEXT, 0, words({0x3012}));
    endOfFile(listedAsListing);
    listedAsListing.line(".code", source, 1, 0);
    const struct {
        const char* file;
        std::vector<uint8_t> image;
        const char* arguments;
        std::string error; // empty when the run succeeds
    } cases[] = {
        {"prog.lst", programImage(), "prog.lst",
         "List file 'prog.lst' would replace the input file 'prog.lst'."},
        {"prog.cod", programImage(), "-d prog.cod",
         "Cod file 'prog.cod' would replace the input file 'prog.cod'."},
        {"prog.lst", programImage(), "-d prog.lst", ""},
        {"prog.lst", listedAsListing.image(), "prog.cof",
         "List file 'prog.lst' would replace the source file 'prog.lst'."},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ASSERT_TRUE(writeBytes(dir / c.file, c.image));
        ASSERT_TRUE(writeBytes(dir / "prog.cof", c.image));
        ProgramRun run = runProgram(ZELSYM_PATH, c.arguments, dir.path());
        EXPECT_EQ(run.exitCode, c.error.empty() ? 0 : 1) << c.arguments << run.output;
        if (!c.error.empty()) {
            EXPECT_EQ(run.output, BANNER + "Error - " + c.error + "\n" + ONE_ERROR) << c.arguments;
        }
        EXPECT_EQ(readBytes(dir / c.file), c.image) << c.arguments;
        if (std::string(c.file) != "prog.cod") {
            EXPECT_EQ(fileExists(dir / "prog.cod"), c.error.empty()) << c.arguments;
        }
    }
}

// A COD file or listing name that is a link under another name, to the executable or to the other
// output, is refused too: written through, the link would lose the executable, or the listing while the
// run ends as a success.
TEST(Driver, OutputLinkedToAnotherFileIsRefused) {
    const struct {
        const char* link;
        const char* linkTarget;
        const char* arguments;
        const char* error;
    } cases[] = {
        {"prog.cod", "prog.cof", "prog.cof", "Cod file 'prog.cod' would replace the input file 'prog.cof'."},
        {"prog.lst", "prog.cof", "prog.cof", "List file 'prog.lst' would replace the input file 'prog.cof'."},
        {"prog.cod", "prog.lst", "prog.cof", "Cod file 'prog.cod' would replace the List file 'prog.lst'."},
        {"prog.lst", "prog.cod", "prog.cof", "Cod file 'prog.cod' would replace the List file 'prog.lst'."},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ASSERT_TRUE(writeBytes(dir / "prog.cof", programImage()));
        std::filesystem::create_symlink(c.linkTarget, dir / c.link);
        ProgramRun run = runProgram(ZELSYM_PATH, c.arguments, dir.path());
        EXPECT_EQ(run.output, BANNER + "Error - " + c.error + "\n" + ONE_ERROR) << c.link;
        EXPECT_EQ(run.exitCode, 1) << c.link;
        EXPECT_EQ(readBytes(dir / "prog.cof"), programImage()) << c.link;
        std::vector<std::string> kept = {c.link, "prog.cof"};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(dir.entries(), kept) << c.link;
    }
}

struct WriteFailureCase {
    const char* arguments;
    const char* message;
};

class DriverWriteFailure : public testing::TestWithParam<WriteFailureCase> {};

// Files may grow to 1 KB only, so the output cannot be written; the older files stay as they were and no
// half-written file takes their place. The signal that the system sends at the limit is ignored by the
// shell, or left to end the run as it would for a user who set the limit.
TEST_P(DriverWriteFailure, IsAnErrorAndLeavesTheOldFiles) {
    for (const char* limit : {"trap '' XFSZ; ulimit -f 1;", "ulimit -f 1;"}) {
        ScratchDir dir;
        writeFixtures(dir);
        writeText(dir / "prog.cod", "old");
        writeText(dir / "prog.lst", "old");
        ProgramRun run = runProgram(ZELSYM_PATH, GetParam().arguments, dir.path(), limit);
        EXPECT_EQ(run.output, BANNER + "Error - " + GetParam().message + "\n" + ONE_ERROR) << limit;
        EXPECT_EQ(run.exitCode, 1) << limit;
        std::vector<std::string> expected = FIXTURES;
        expected.insert(expected.end(), {"prog.cod", "prog.lst"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.entries(), expected) << limit;
        EXPECT_EQ(readText(dir / "prog.cod"), "old") << limit;
        EXPECT_EQ(readText(dir / "prog.lst"), "old") << limit;
    }
}

const WriteFailureCase writeFailureCases[] = {
    {"prog.cof", "Could not write list file 'prog.lst'."},
    {"-d prog.cof", "Could not write code block in Cod file 'prog.cod'."},
};

INSTANTIATE_TEST_SUITE_P(zelsym, DriverWriteFailure, testing::ValuesIn(writeFailureCases));

// Sources far larger than the memory the run may take: the listing is written as it is made and the
// sources are read a line at a time, so neither is held whole, and every line is listed whole.
struct LargeSourceCase {
    const char* name;
    void (*writeSource)(const std::string& file);
    // The listing after its banner: its size, how it begins and how it ends.
    uint64_t bodyBytes;
    std::string head;
    std::string tail;
};

constexpr uint64_t MANY_LINES = 500000;
constexpr uint64_t LONG_LINE = uint64_t{160} << 20;
const std::string NOP_LINE = "        nop";

void writeManyLines(const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    for (uint64_t k = 0; k < MANY_LINES; ++k)
        out << NOP_LINE << "\r\n";
}

// A sparse file, so that it costs no disk: one line of zero bytes.
void writeOneLongLine(const std::string& file) {
    std::ofstream(file, std::ios::binary).close();
    std::filesystem::resize_file(file, LONG_LINE);
}

LargeSourceCase manyLines() {
    std::string first = bodyLine("000000", "0000", "NOP       ", NOP_LINE, "big.asm");
    std::string other = bodyLine("", "", "", NOP_LINE, "big.asm");
    return {"HalfAMillionLines", writeManyLines, first.size() + (MANY_LINES - 1) * other.size(), first,
            other};
}

LargeSourceCase oneLongLine() {
    // The columns before the source text, then the source, a blank and the file name.
    std::string columns = bodyLine("000000", "0000", "NOP       ", "", "").substr(0, 43);
    return {"OneLineOf160MB", writeOneLongLine, columns.size() + LONG_LINE + 10,
            columns + std::string(100, '\0'), std::string(100, '\0') + " big.asm\r\n"};
}

void PrintTo(const LargeSourceCase& c, std::ostream* out) {
    *out << c.name;
}

class DriverLargeSource : public testing::TestWithParam<LargeSourceCase> {};

TEST_P(DriverLargeSource, IsListedWholeWithinAFixedMemory) {
    const LargeSourceCase& c = GetParam();
    ScratchDir dir;
    c.writeSource(dir / "big.asm");
    CoffBuilder b("big.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    uint32_t file = sourceFile(b, "big.asm");
    b.section(".code", STYP_TEXT, 0, words({0x0000}));
    endOfFile(b);
    b.line(".code", file, 1, 0);
    ASSERT_TRUE(writeBytes(dir / "big.cof", b.image()));
    ProgramRun run = runProgram(ZELSYM_PATH, "-q big.cof", dir.path(), resourceLimits(64, 30));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errorText, "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.asm", "big.cod", "big.cof", "big.lst"}));
    std::ifstream listing(dir / "big.lst", std::ios::binary);
    std::string start(4096, '\0');
    listing.read(start.data(), static_cast<std::streamsize>(start.size()));
    std::string masked = maskListingTime(start);
    const std::string expectedStart = listingBanner(true) + c.head;
    EXPECT_EQ(masked.substr(0, expectedStart.size()), expectedStart);
    const uint64_t banner = listingBanner(true).size() + start.size() - masked.size();
    EXPECT_EQ(std::filesystem::file_size(dir / "big.lst"), banner + c.bodyBytes);
    std::string end(c.tail.size(), '\0');
    listing.seekg(-static_cast<std::streamoff>(end.size()), std::ios::end);
    listing.read(end.data(), static_cast<std::streamsize>(end.size()));
    EXPECT_EQ(end, c.tail);
}

INSTANTIATE_TEST_SUITE_P(zelsym, DriverLargeSource, testing::Values(manyLines(), oneLongLine()),
                         [](const testing::TestParamInfo<LargeSourceCase>& info) { return info.param.name; });

} // namespace
