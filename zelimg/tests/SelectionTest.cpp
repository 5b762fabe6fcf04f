// Which bytes of an executable reach the HEX files, at which byte addresses, and the files' base name.
#include "CaseName.h"
#include "CoffBuilder.h"
#include "ZelimgTestSupport.h"
#include "coff2hex.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One run of bytes that a selection is to keep; the start is a byte address, while the ranges of a
// case are word addresses.
struct ExpectedRange {
    uint32_t start;
    std::vector<uint8_t> bytes;
    bool operator==(const ExpectedRange&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It gives start and
// size only, so two ranges that differ just in their bytes print alike.
void PrintTo(const ExpectedRange& r, std::ostream* out) {
    *out << "{0x" << std::hex << r.start << ", " << std::dec << r.bytes.size() << " bytes}";
}

// Ranges hold first and last word address, both included. An empty list selects all program
// memory, in contrast to a list that hits nothing.
struct SelectionCase {
    const char* label;
    uint32_t romWidth;
    std::vector<SectionFixture> sections;
    AddrRangeList ranges;
    std::vector<ExpectedRange> expected;
};

// 0x40 bytes fill the 0x20 words 0x00 to 0x1F at two bytes a word. In a section at address 0 each
// byte's value equals its byte address, which lets the cases cut their expected bytes out by
// address. It must stand before the case table, whose initialisation reads it.
const std::vector<uint8_t> WORDS_0_TO_1F = byteSequence(0, 0x40);

std::vector<uint8_t> part(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// With words wider than 8 bits a word address doubles: range 0x10 to 0x1F is 16 words, thus 0x20
// bytes from byte 0x20. At 8 bits both addresses are the same. Expected runs stand in order of
// section name, not of address: .cinit at 0x60, .fill_1 at 0xC0, then .text at 0x20.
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

// An executable of the sections whose program memory has words of `romWidth` bits.
Coff programOf(uint32_t romWidth, const std::vector<SectionFixture>& sections) {
    // The expected base name "prog" and the file name quoted in a refusal message both come from
    // this name.
    CoffBuilder builder("prog.cof");
    builder.flags(F_EXEC).processor(0x1234, romWidth, 8);
    for (const SectionFixture& s : sections)
        builder.section(s.name, s.flags, s.address, s.bytes);
    return builder.build();
}

// What a selection kept: each range's start and bytes.
std::vector<ExpectedRange> rangesOf(const Hex& hex) {
    std::vector<ExpectedRange> ranges;
    for (const HexRange& r : hex.cRanges)
        ranges.push_back({r.cStart, std::vector<uint8_t>(r.bytes(), r.bytes() + r.size())});
    return ranges;
}

TEST_P(Selection, GivesTheseRanges) {
    const SelectionCase& c = GetParam();
    Coff coff = programOf(c.romWidth, c.sections);
    coff2hex selection;
    Hex* hex = selection.transform(coff, c.ranges);
    // The assertion leaves the test on null, before the pointer is read below. A selection without
    // any program memory must pass here too, with an empty list of ranges.
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(rangesOf(*hex), c.expected);
    EXPECT_EQ(hex->cFileBaseName, "prog");
}

INSTANTIATE_TEST_SUITE_P(coff2hex, Selection, testing::ValuesIn(selectionCases));

// The runs that a word-by-word scan gives: each section in name order, its bytes padded to whole words,
// a run for each stretch of bytes whose word some range holds.
std::vector<ExpectedRange> scannedWordByWord(const std::vector<SectionFixture>& sections, uint32_t wordBytes,
                                             const AddrRangeList& ranges) {
    // The map puts the sections in name order, the order in which the runs are expected. It points
    // into the caller's vector, and of two sections with one name the later would replace the
    // earlier. Flags are not looked at, so the sections given must all be program memory.
    std::map<std::string, const SectionFixture*> byName;
    for (const SectionFixture& s : sections)
        byName[s.name] = &s;
    std::vector<ExpectedRange> runs;
    for (const auto& [name, s] : byName) {
        std::vector<uint8_t> bytes = s->bytes;
        if (wordBytes == 2 && bytes.size() % 2)
            bytes.push_back(0);
        // Starting afresh for each section keeps runs from joining across sections, even where one
        // begins at the byte after the last.
        bool inRun = false;
        for (size_t k = 0; k < bytes.size(); ++k) {
            // For .b at word 0x21 with two-byte words, byte 0 lies at 0x42 and byte 1 at 0x43.
            // Dividing by the word size gives word 0x21 for both, so a word is kept or dropped
            // whole, pad byte included.
            uint32_t byteAddress = wordBytes * s->address + static_cast<uint32_t>(k);
            bool selected = coff2hex::isValidAddr(byteAddress / wordBytes, ranges);
            if (selected && !inRun)
                runs.push_back({byteAddress, {}});
            if (selected)
                runs.back().bytes.push_back(bytes[k]);
            inRun = selected;
        }
    }
    return runs;
}

// Sections side by side, apart, of odd and even sizes, and one large one.
const std::vector<SectionFixture> SCATTERED_SECTIONS = {
    {".a", STYP_TEXT, 0x000, byteSequence(0x01, 0x41)},
    {".b", STYP_TEXT, 0x021, byteSequence(0x50, 0x20)},
    {".c", STYP_ROMDATA, 0x031, byteSequence(0x90, 0x03)},
    {".d", STYP_TEXT, 0x100, byteSequence(0xA0, 0x01)},
    {".e", STYP_TEXT, 0x200, byteSequence(0x11, 0x2000)},
    {".f", STYP_ROMDATA, 0x7FFE, byteSequence(0x22, 0x09)},
};

// Hundreds of short ranges that begin and end anywhere, the later ones inside or across the earlier.
AddrRangeList scatteredRanges() {
    AddrRangeList ranges;
    // A fixed seed and wrapping unsigned arithmetic give the same ranges on every run, so a
    // failure can be repeated.
    uint32_t x = 12345;
    for (int k = 0; k < 400; ++k) {
        x = x * 1103515245u + 12345u;
        // Starts go up to 0x12FF, beyond word 0x11FF, where .e ends when words take two bytes.
        uint32_t start = (x >> 8) % 0x1300;
        // The remainder 0 to 8 is added to an inclusive end, so a range holds one to nine words.
        ranges.emplace_back(start, start + (x >> 4) % 9);
    }
    // The scattered ranges end at 0x1307 at the latest, so this one alone reaches .f.
    ranges.emplace_back(0x7FFF, 0x7FFF);
    return ranges;
}

// There is no expected result here, as the word-by-word scan works it out from the same ranges.
struct ManyRangesCase {
    const char* label;
    uint32_t romWidth;
    AddrRangeList ranges;
};

// With two-byte words, .a padded ends at word 0x20, .b fills 0x21 to 0x30 and .c 0x31 to 0x32.
// Ranges 0x20 to 0x24 that touch thus still give two runs, bytes 0x40 to 0x41 and 0x42 to 0x49. In
// the gap case, 0x8002 is the last word of .f, its ninth byte and the pad.
const ManyRangesCase manyRangesCases[] = {
    {"descending ranges", 14, {{0x7FFF, 0x8003}, {0x1000, 0x10FF}, {0x100, 0x100}, {0x30, 0x32}, {0x0, 0x0}}},
    {"a range over several sections and ranges inside it",
     16,
     {{0x10, 0x15}, {0x0, 0x200}, {0x31, 0x31}, {0x21, 0x40}}},
    {"ranges that end where the next begins, out of order",
     12,
     {{0x22, 0x23}, {0x20, 0x21}, {0x24, 0x24}, {0x41, 0x50}, {0x30, 0x40}}},
    {"ranges in the gaps that reach one word into a section",
     16,
     {{0x32, 0xFF}, {0x101, 0x200}, {0x8002, 0xFFFFFFFF}}},
    {"repeated ranges", 14, {{0x5, 0x9}, {0x5, 0x9}, {0x5, 0x9}, {0x200, 0x200}, {0x200, 0x200}}},
    {"hundreds of scattered ranges", 14, scatteredRanges()},
    {"hundreds of scattered ranges on 8-bit program memory", 8, scatteredRanges()},
};

class SelectionWithManyRanges : public testing::TestWithParam<ManyRangesCase> {};

TEST_P(SelectionWithManyRanges, KeepsTheWordsThatSomeRangeHolds) {
    const ManyRangesCase& c = GetParam();
    Coff coff = programOf(c.romWidth, SCATTERED_SECTIONS);
    coff2hex selection;
    Hex* hex = selection.transform(coff, c.ranges);
    ASSERT_NE(hex, nullptr);
    // Widths of 12, 14 and 16 bits all take two bytes a word. The scan asks about one address at a
    // time, which checks how the converter orders, merges and cuts the ranges.
    EXPECT_EQ(rangesOf(*hex), scannedWordByWord(SCATTERED_SECTIONS, c.romWidth == 8 ? 1 : 2, c.ranges));
}

INSTANTIATE_TEST_SUITE_P(coff2hex, SelectionWithManyRanges, testing::ValuesIn(manyRangesCases), ByLabel());

// The output is the whole text expected on standard output, compared to the last line break.
struct RefusalCase {
    const char* label;
    uint32_t romWidth;
    SectionFixture section;
    AddrRangeList ranges;
    const char* output;
};

const char* const NOTHING_SELECTED =
    "Error - No program memory lies inside the address ranges given with /r.\n";

// A word address of 0x80000000 doubles to 0x100000000, one past the largest 32-bit byte address.
// In the last case the section's first word still fits, at 0xFFFFFFFE, and the range picks the
// second, which does not.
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
    Coff coff = programOf(c.romWidth, {c.section});
    coff2hex selection;
    ReporterScope scope(false);
    // Capture has to begin before the transformation, which prints its message while it runs.
    testing::internal::CaptureStdout();
    // A check that carries on after failing, so that the capture is still ended below and the
    // printed text is compared as well.
    EXPECT_EQ(selection.transform(coff, c.ranges), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
}

INSTANTIATE_TEST_SUITE_P(coff2hex, SelectionRefusal, testing::ValuesIn(refusalCases));

struct BaseNameCase {
    const char* coffFile;
    const char* baseName;
};

// A dot counts as the start of an extension only after the last slash or backslash, so "a.b/prog"
// and "../prog" stay whole. Of several extensions just the last goes: "prog.x.cof" gives "prog.x".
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
