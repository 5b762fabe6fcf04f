// Which bytes of an executable reach the HEX files, at which byte addresses, and the files' base name.
#include "CoffBuilder.h"
#include "ZelimgTestSupport.h"
#include "coff2hex.h"

#include <gtest/gtest.h>

namespace {

struct ExpectedRange {
    uint32_t start;
    std::vector<uint8_t> bytes;
    bool operator==(const ExpectedRange&) const = default;
};

void PrintTo(const ExpectedRange& r, std::ostream* out) {
    *out << "{0x" << std::hex << r.start << ", " << std::dec << r.bytes.size() << " bytes}";
}

struct SelectionCase {
    const char* label;
    uint32_t romWidth;
    std::vector<SectionFixture> sections;
    AddrRangeList ranges;
    std::vector<ExpectedRange> expected;
};

const std::vector<uint8_t> WORDS_0_TO_1F = byteSequence(0, 0x40);

std::vector<uint8_t> part(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

const SelectionCase selectionCases[] = {
    {"one range of words",
     14,
     {{".code", STYP_TEXT, 0, WORDS_0_TO_1F}},
     {{0x10, 0x1F}},
     {{0x20, part(WORDS_0_TO_1F, 0x20, 0x20)}}},
    {"two ranges with a gap make two runs",
     14,
     {{".code", STYP_TEXT, 0, WORDS_0_TO_1F}},
     {{0x00, 0x03}, {0x08, 0x0B}},
     {{0x00, part(WORDS_0_TO_1F, 0, 8)}, {0x10, part(WORDS_0_TO_1F, 0x10, 8)}}},
    {"touching ranges make one run",
     14,
     {{".code", STYP_TEXT, 0, WORDS_0_TO_1F}},
     {{0x00, 0x07}, {0x08, 0x0F}},
     {{0x00, part(WORDS_0_TO_1F, 0, 0x20)}}},
    {"overlapping ranges in any order make one run",
     16,
     {{".code", STYP_TEXT, 0, WORDS_0_TO_1F}},
     {{0x08, 0x0F}, {0x02, 0x09}, {0x04, 0x05}},
     {{0x04, part(WORDS_0_TO_1F, 4, 0x1C)}}},
    {"an odd section is padded to whole words",
     14,
     {{".romdata", STYP_ROMDATA, 0x100, {1, 2, 3, 4, 5}}},
     {},
     {{0x200, {1, 2, 3, 4, 5, 0}}}},
    {"the pad byte belongs to the last word",
     14,
     {{".romdata", STYP_ROMDATA, 0x100, {1, 2, 3, 4, 5}}},
     {{0x102, 0x102}},
     {{0x204, {5, 0}}}},
    {"8-bit program memory: no padding, words are bytes",
     8,
     {{".romdata", STYP_ROMDATA, 0x100, {1, 2, 3, 4, 5}}},
     {},
     {{0x100, {1, 2, 3, 4, 5}}}},
    {"8-bit program memory with a range",
     8,
     {{".romdata", STYP_ROMDATA, 0x100, {1, 2, 3, 4, 5}}},
     {{0x101, 0x102}},
     {{0x101, {2, 3}}}},
    {"only code and ROM data, by section name, each section one range",
     16,
     {{".text", STYP_TEXT, 0x10, {1, 2}},
      {".idata", STYP_DATA, 0x20, {3, 4}},
      {".cinit", STYP_ROMDATA, 0x30, {5, 6}},
      {".actrec", STYP_ACTREC, 0x40, {7, 8}},
      {".other", 0, 0x50, {9, 10}},
      {".fill_1", STYP_TEXT, 0x60, {11, 12}},
      {".empty", STYP_TEXT, 0x70, {}}},
     {},
     {{0x60, {5, 6}}, {0xC0, {11, 12}}, {0x20, {1, 2}}}},
    {"runs never join across sections",
     16,
     {{".a", STYP_TEXT, 0, {1, 2, 3, 4}}, {".b", STYP_TEXT, 2, {5, 6}}},
     {{0, 0xFF}},
     {{0, {1, 2, 3, 4}}, {4, {5, 6}}}},
    {"the last word of the address space",
     8,
     {{".top", STYP_TEXT, 0xFFFFFFFE, {1, 2}}},
     {{0xFFFFFFFF, 0xFFFFFFFF}},
     {{0xFFFFFFFF, {2}}}},
    {"no program memory and no ranges: nothing to write, but no failure",
     14,
     {{".idata", STYP_DATA, 0x20, {3, 4}}},
     {},
     {}},
};

class Selection : public testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, GivesTheseRanges) {
    const SelectionCase& c = GetParam();
    CoffBuilder builder("prog.cof");
    builder.flags(F_EXEC).processor(0x1234, c.romWidth, 8);
    for (const SectionFixture& s : c.sections)
        builder.section(s.name, s.flags, s.address, s.bytes);
    Coff coff = builder.build();
    coff2hex selection;
    Hex* hex = selection.transform(coff, c.ranges);
    ASSERT_NE(hex, nullptr);
    std::vector<ExpectedRange> actual;
    for (const HexRange& r : hex->cRanges)
        actual.push_back({r.cStart, std::vector<uint8_t>(r.bytes(), r.bytes() + r.size())});
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(hex->cFileBaseName, "prog");
}

INSTANTIATE_TEST_SUITE_P(coff2hex, Selection, testing::ValuesIn(selectionCases));

struct RefusalCase {
    const char* label;
    uint32_t romWidth;
    SectionFixture section;
    AddrRangeList ranges;
    const char* output;
};

const char* const NOTHING_SELECTED =
    "Error - No program memory lies inside the address ranges given with /r.\n";

const RefusalCase refusalCases[] = {
    {"ranges outside every section", 14, {".code", STYP_TEXT, 0, {1, 2}}, {{0x10, 0x20}}, NOTHING_SELECTED},
    {"ranges that only hit data memory",
     14,
     {".idata", STYP_DATA, 0x10, {1, 2}},
     {{0x10, 0x20}},
     NOTHING_SELECTED},
    {"no ROM word width",
     0,
     {".code", STYP_TEXT, 0, {1, 2}},
     {},
     "Error - Coff file 'prog.cof' gives no program memory word width.\n"},
    {"bytes beyond 32-bit byte addresses",
     16,
     {".code", STYP_TEXT, 0x80000000, {1, 2}},
     {},
     "Error - Section '.code' lies beyond the byte addresses of a hex file.\n"},
    {"selected bytes beyond 32-bit byte addresses",
     16,
     {".code", STYP_TEXT, 0x7FFFFFFF, {1, 2, 3, 4}},
     {{0x80000000, 0x80000000}},
     "Error - Section '.code' lies beyond the byte addresses of a hex file.\n"},
};

class SelectionRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(SelectionRefusal, GivesNoHex) {
    const RefusalCase& c = GetParam();
    CoffBuilder builder("prog.cof");
    builder.flags(F_EXEC).processor(0x1234, c.romWidth, 8);
    builder.section(c.section.name, c.section.flags, c.section.address, c.section.bytes);
    Coff coff = builder.build();
    coff2hex selection;
    ReporterScope scope(false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(selection.transform(coff, c.ranges), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
}

INSTANTIATE_TEST_SUITE_P(coff2hex, SelectionRefusal, testing::ValuesIn(refusalCases));

struct BaseNameCase {
    const char* coffFile;
    const char* baseName;
};

const BaseNameCase baseNameCases[] = {
    {"prog.cof", "prog"},         {"prog", "prog"},
    {"dir/prog.cof", "dir/prog"}, {"dir\\prog.cof", "dir\\prog"},
    {"./prog", "./prog"},         {"../prog", "../prog"},
    {"a.b/prog", "a.b/prog"},     {"a.b\\c.d/prog.x.cof", "a.b\\c.d/prog.x"},
    {"/prog.cof", "/prog"},       {"..\\up\\prog.cof", "..\\up\\prog"},
};

class BaseName : public testing::TestWithParam<BaseNameCase> {};

// The files go beside the executable, its directory kept as it was typed.
TEST_P(BaseName, KeepsTheDirectoryAndDropsTheExtension) {
    EXPECT_EQ(hexBaseName(GetParam().coffFile), GetParam().baseName);
}

INSTANTIATE_TEST_SUITE_P(coff2hex, BaseName, testing::ValuesIn(baseNameCases));

} // namespace
