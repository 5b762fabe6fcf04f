// The writer's records in the three formats, and what it leaves on disk when it must refuse.
#include "CaseName.h"
#include "FileIo.h"
#include "Hexfile.h"
#include "ZelimgTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

HexRange at(uint32_t start, const std::vector<uint8_t>& bytes) {
    return HexRange(start, Data(static_cast<uint32_t>(bytes.size()), bytes.data()));
}

struct ExpectedFile {
    const char* name;
    std::string text;
};

// ranges are handed over in the order given, which need not be by address. files must be in name
// order, since the test compares it with the directory listing without sorting.
struct WriterCase {
    const char* label;
    Hex::HexFormat format;
    std::vector<HexRange> ranges;
    std::vector<ExpectedFile> files;
};

void PrintTo(const WriterCase& c, std::ostream* out) {
    *out << c.label;
}

const std::string END = hexText({":00000001FF"});

// Two cases in numbers. 20 bytes at 0x0008 give a record of 8 bytes up to the boundary at 0x0010
// and one of 12 (0x0C) after it. In INHX8S, 40 bytes at 0x18 are 20 words from word 0x0C: a record
// of 4 units up to word 0x10, then one of 16. The empty range at 0x20000 lies beyond the limit of
// INHX8M and still passes, because it has no byte to address.
const WriterCase writerCases[] = {
    {"no ranges, INHX8M", Hex::INHX8M, {}, {{"prog.hex", END}}},
    {"no ranges, INHX32: no extended address record", Hex::INHX32, {}, {{"prog.hex", END}}},
    {"no ranges, INHX8S", Hex::INHX8S, {}, {{"prog.hxh", END}, {"prog.hxl", END}}},
    {"empty range writes nothing, wherever it lies", Hex::INHX8M, {at(0x20000, {})}, {{"prog.hex", END}}},
    {"one word, INHX8M",
     Hex::INHX8M,
     {at(0, {0x3F, 0x28})},
     {{"prog.hex", hexText({":020000003F2897", ":00000001FF"})}}},
    {"one word, INHX32",
     Hex::INHX32,
     {at(0, {0x3F, 0x28})},
     {{"prog.hex", hexText({":020000040000FA", ":020000003F2897", ":00000001FF"})}}},
    {"a record ends at a boundary of 16 bytes",
     Hex::INHX8M,
     {at(0x0008, byteSequence(0, 8))},
     {{"prog.hex", hexText({":080008000001020304050607D4", ":00000001FF"})}}},
    {"a run from inside a block begins with a short record",
     Hex::INHX8M,
     {at(0x0008, byteSequence(0, 20))},
     {{"prog.hex",
       hexText({":080008000001020304050607D4", ":0C00100008090A0B0C0D0E0F1011121342", ":00000001FF"})}}},
    {"adjacent ranges are not merged",
     Hex::INHX8M,
     {at(0x42, {3, 4}), at(0x40, {1, 2})},
     {{"prog.hex", hexText({":020040000102BB", ":020042000304B5", ":00000001FF"})}}},
    {"the last byte below 64 KB, INHX8M",
     Hex::INHX8M,
     {at(0xFFFF, {0x55})},
     {{"prog.hex", hexText({":01FFFF0055AC", ":00000001FF"})}}},
    {"INHX32: one run across 64 KB",
     Hex::INHX32,
     {at(0xFFF8, byteSequence(0, 16))},
     {{"prog.hex", hexText({":020000040000FA", ":08FFF8000001020304050607E5", ":020000040001F9",
                            ":0800000008090A0B0C0D0E0F9C", ":00000001FF"})}}},
    {"INHX32: runs below and above 64 KB, one extended record while the upper bits stay",
     Hex::INHX32,
     {at(0x10000, byteSequence(0, 20)), at(0, {0x3F, 0x28})},
     {{"prog.hex",
       hexText({":020000040000FA", ":020000003F2897", ":020000040001F9",
                ":10000000000102030405060708090A0B0C0D0E0F78", ":0400100010111213A6", ":00000001FF"})}}},
    {"INHX8S: low bytes and high bytes in a pair",
     Hex::INHX8S,
     {at(0, {1, 2, 3, 4})},
     {{"prog.hxh", hexText({":020000000204F8", ":00000001FF"})},
      {"prog.hxl", hexText({":020000000103FA", ":00000001FF"})}}},
    {"INHX8S: records count words and end at boundaries of 16 words",
     Hex::INHX8S,
     {at(0x18, byteSequence(0, 40))},
     {{"prog.hxh",
       hexText({":04000C0001030507E0", ":10001000090B0D0F11131517191B1D1F2123252760", ":00000001FF"})},
      {"prog.hxl",
       hexText({":04000C0000020406E4", ":10001000080A0C0E10121416181A1C1E2022242670", ":00000001FF"})}}},
    {"INHX8S: a trailing byte gets a high byte 0x00",
     Hex::INHX8S,
     {at(0x20, {1, 2, 3})},
     {{"prog.hxh", hexText({":020010000200EC", ":00000001FF"})},
      {"prog.hxl", hexText({":020010000103EA", ":00000001FF"})}}},
    {"INHX8S: word address 0xFFFF is byte address 0x1FFFE",
     Hex::INHX8S,
     {at(0x1FFFE, {0xAA, 0xBB})},
     {{"prog.hxh", hexText({":01FFFF00BB46", ":00000001FF"})},
      {"prog.hxl", hexText({":01FFFF00AA57", ":00000001FF"})}}},
};

class WriterRecords : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterRecords, GivesExactlyTheseFiles) {
    const WriterCase& c = GetParam();
    ScratchDir dir;
    Hex hex;
    hex.cFileBaseName = dir / "prog";
    hex.cRanges = c.ranges;
    ReporterScope scope;
    ASSERT_TRUE(hex.write(c.format));
    std::vector<std::string> expectedNames;
    for (const ExpectedFile& file : c.files) {
        EXPECT_EQ(readText(dir / file.name), file.text) << file.name;
        expectedNames.push_back(file.name);
    }
    EXPECT_EQ(dir.entries(), expectedNames);
}

INSTANTIATE_TEST_SUITE_P(Hex, WriterRecords, testing::ValuesIn(writerCases), ByLabel());

// The address and first data byte of every record, as "AAAA:DD".
std::vector<std::string> recordHeads(const std::string& text) {
    std::vector<std::string> heads;
    // The step to the next line counts on a line feed at the end of every line, the last included.
    // In a record the colon and the count take 3 characters, the address 4 and the type 2, so data
    // starts at 9. The end record has no data, and its checksum FF is read there instead.
    for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1)
        heads.push_back(text.substr(line + 3, 4) + ":" + text.substr(line + 9, 2));
    return heads;
}

// Ranges that start together are written in the order they were added, however many there are.
TEST(HexWriter, EqualStartsKeepTheirOrder) {
    ScratchDir dir;
    Hex hex;
    hex.cFileBaseName = dir / "prog";
    std::vector<std::string> low, high;
    // Common library sorts handle a few elements, often up to 16, with an insertion sort that
    // happens to keep equal ones in order, so a short list could pass with an unstable sort. 40
    // ranges, 20 for each start, go beyond that.
    for (uint8_t k = 0; k < 40; ++k) {
        hex.cRanges.push_back(at(k % 2 ? 0x100 : 0, {k}));
        char head[8];
        std::snprintf(head, sizeof head, "%04X:%02X", k % 2 ? 0x100 : 0, k);
        (k % 2 ? high : low).push_back(head);
    }
    ASSERT_TRUE(hex.write(Hex::INHX8M));
    std::vector<std::string> expected = low;
    expected.insert(expected.end(), high.begin(), high.end());
    expected.push_back("0000:FF");
    EXPECT_EQ(recordHeads(readText(dir / "prog.hex")), expected);
}

struct LimitCase {
    const char* label;
    Hex::HexFormat format;
    HexRange range;
};

// It is the last byte that counts. 32 bytes from 0xFFF0 end at 0x1000F and are refused though they
// start below the limit. For INHX8S the limit is on words: in the last row the third byte is at
// 0x20000, which is word 0x10000.
const LimitCase limitCases[] = {
    {"INHX8M, a byte at 64 KB", Hex::INHX8M, at(0x10000, {1})},
    {"INHX8M, a run that only ends above 64 KB", Hex::INHX8M, at(0xFFF0, byteSequence(0, 32))},
    {"INHX8S, word address 0x10000", Hex::INHX8S, at(0x20000, {1, 2})},
    {"INHX8S, a trailing byte in word 0x10000", Hex::INHX8S, at(0x1FFFE, {1, 2, 3})},
};

class WriterLimits : public testing::TestWithParam<LimitCase> {};

// The limit is found before any file is begun, so an older file of the same name stays as it was.
TEST_P(WriterLimits, AreFatalAndTouchNoFile) {
    const LimitCase& c = GetParam();
    ScratchDir dir;
    writeText(dir / "prog.hxl", "old");
    Hex hex;
    hex.cFileBaseName = dir / "prog";
    // A range that fits comes first, so a writer that checked each range only when its turn came
    // would already have begun a file.
    hex.cRanges = {at(0, {9, 9}), c.range};
    ReporterScope scope(false);
    testing::internal::CaptureStdout();
    int status = 0;
    try {
        hex.write(c.format);
    } catch (const FatalExit& exit) {
        status = exit.status;
    }
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    // The first line alone is compared; what follows it is left open here. Without a line feed
    // find gives npos, npos + 1 is 0, and the empty string fails the check.
    EXPECT_EQ(output.substr(0, output.find('\n') + 1),
              "Error - Selected hex format does not support byte addresses above 64kb; use INHX32 format!\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"prog.hxl"});
    EXPECT_EQ(readText(dir / "prog.hxl"), "old");
}

INSTANTIATE_TEST_SUITE_P(Hex, WriterLimits, testing::ValuesIn(limitCases));

TEST(HexWriter, ValueThatIsNoFormatWritesNothing) {
    ScratchDir dir;
    Hex hex;
    hex.cFileBaseName = dir / "prog";
    hex.cRanges = {at(0, {1, 2})};
    ReporterScope scope(false);
    testing::internal::CaptureStdout();
    // An unknown value is turned down silently: false, no message and no file, unlike the failures
    // to open a file, which print an error.
    EXPECT_FALSE(hex.write(static_cast<Hex::HexFormat>(3)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(HexWriter, FileThatCannotBeOpenedIsAnError) {
    ScratchDir dir;
    Hex hex;
    // The directory missing is never created, so the open fails. No ranges are needed, since a
    // file with just an end record has to be opened too.
    hex.cFileBaseName = dir / "missing/prog";
    ReporterScope scope(false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(hex.write(Hex::INHX32));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error - Could not open hex file '" + dir / "missing/prog.hex" + "' for writing.\n");
}

// When the high file cannot be made, the low file must not appear on its own, nor an older one be
// replaced.
TEST(HexWriter, SplitPairAppearsOnlyAsAWhole) {
    ScratchDir dir;
    // A directory under the high file's name blocks it, while nothing stands in the way of the low
    // file, so a writer that finished the low file first would be caught replacing the old one.
    std::filesystem::create_directory(dir / "prog.hxh");
    writeText(dir / "prog.hxl", "old");
    Hex hex;
    hex.cFileBaseName = dir / "prog";
    hex.cRanges = {at(0, {1, 2, 3, 4})};
    ReporterScope scope(false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(hex.write(Hex::INHX8S));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error - Could not open hex file '" + dir / "prog.hxh" + "' for writing.\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"prog.hxh", "prog.hxl"}));
    EXPECT_EQ(readText(dir / "prog.hxl"), "old");
}

// Takes the place of rename in one test. It refuses any target that ends in .hxh, even a rename
// meant to bring an old high file back, so a writer that had moved that file away could not
// restore it this way. Other renames are real.
int refuseHighFile(const char* from, const char* to) {
    if (std::string(to).ends_with(".hxh"))
        return -1;
    return std::rename(from, to);
}

// When the high file cannot be put in place after the low file was, the old pair is back as it was.
TEST(HexWriter, SplitPairFailingOnTheSecondFileKeepsTheOldPair) {
    ScratchDir dir;
    writeText(dir / "prog.hxl", "old low");
    writeText(dir / "prog.hxh", "old high");
    Hex hex;
    hex.cFileBaseName = dir / "prog";
    hex.cRanges = {at(0, {1, 2, 3, 4})};
    ReporterScope scope(false);
    // The replacement would outlast this test, so the earlier function is kept and set back before
    // the checks on the result. No ASSERT may stand between the two calls, because it would return
    // without the restore.
    RenameFunction previous = setRenameFunction(refuseHighFile);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(hex.write(Hex::INHX8S));
    std::string output = testing::internal::GetCapturedStdout();
    setRenameFunction(previous);
    EXPECT_EQ(output, "Error - Could not open hex file '" + dir / "prog.hxh" + "' for writing.\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"prog.hxh", "prog.hxl"}));
    EXPECT_EQ(readText(dir / "prog.hxl"), "old low");
    EXPECT_EQ(readText(dir / "prog.hxh"), "old high");
}

TEST(HexWriter, Dumps) {
    Hex hex;
    hex.cFileBaseName = "dir/prog";
    hex.cRanges = {at(0x20, {0xAB, 0xCD})};
    std::ostringstream out;
    hex.print(out);
    EXPECT_EQ(out.str(), "Hex: cFileBaseName=dir/prog, cRanges:\nHexRange: cStart=0x0020, cData=\nabcd\n\n");
}

// The base name is the executable's, as typed: its control characters are shown as \x and two hexadecimal
// digits, as in messages, so that it cannot end the dump's line.
TEST(HexWriter, DumpShowsTheBaseNameEscaped) {
    Hex hex;
    hex.cFileBaseName = "p\nError - forged\x1b";
    std::ostringstream out;
    // With no ranges the dump stops after its heading line, so the line feed at the end is the
    // only real one in the text.
    hex.print(out);
    EXPECT_EQ(out.str(), "Hex: cFileBaseName=p\\x0aError - forged\\x1b, cRanges:\n");
}

} // namespace
