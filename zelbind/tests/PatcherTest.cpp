// The bit-field writer under every patcher, its internal checks, and what the dispatcher does for every
// family: the family's own patcher, and a symbol index outside the table refused without a read.
#include "PatcherCase.h"

namespace {

// Tests the two primitives that write into section data, patch for a bit field and bitToggle for a
// single bit, first with valid arguments and then with ones that must abort the process. After
// that it drives doPatch with one device of each family, to show that the device decides which
// types are known and that the symbol index is checked before use. The last test covers the sum of
// symbol value and addend that feeds the fields.
constexpr const char* kAbort = "Assertion failed: ";

// The field is width bits of value from bit srcBegin up, written from bit dstBegin up, counted
// from the byte at rawOffset. With 0x1234, srcBegin 8, dstBegin 0 and width 8, the byte 0x12 lands
// in the low byte and 0x3000 becomes 0x3012.
struct FieldCase {
    const char* label;
    std::vector<uint16_t> before;
    uint32_t rawOffset;
    uint32_t value;
    unsigned srcBegin, dstBegin, width;
    std::vector<uint16_t> after;
};

// Offsets count bytes and words are little-endian, so in the last row offset 1 is the high byte of
// the first word and 0xFF gives 0xFF00. Zero widths are valid and change nothing, even from bit
// 31.
const std::vector<FieldCase> kFieldCases = {
    {"high byte into the low byte", {0x3000}, 0, 0x1234, 8, 0, 8, {0x3012}},
    {"into the high byte", {0x6000}, 0, 0x1F, 0, 8, 5, {0x7F00}},
    {"value bits beyond the field are dropped", {0x6000}, 0, 0x3F, 0, 8, 5, {0x7F00}},
    {"a 16-bit field replaces the word", {0xA5A5}, 0, 0x1234, 0, 0, 16, {0x1234}},
    {"the second word", {0x1111, 0x0000}, 2, 0xABCD, 0, 0, 16, {0x1111, 0xABCD}},
    {"zero width writes nothing", {0x1111}, 0, 0xFFFF, 0, 0, 0, {0x1111}},
    {"a field from bit 31 of the value", {0x0000}, 0, 0x80000000u, 31, 0, 0, {0x0000}},
    {"an odd offset", {0x0000, 0x0000}, 1, 0xFF, 0, 0, 8, {0xFF00, 0x0000}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldCase; otherwise failures would show the raw bytes of the case.
void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.label;
}

class PatchField : public testing::TestWithParam<FieldCase> {};

TEST_P(PatchField, CopiesOneFieldAndKeepsTheRest) {
    const FieldCase& c = GetParam();
    Data d = wordsToData(c.before);
    Patcher::patch(d, c.rawOffset, c.value, c.srcBegin, c.dstBegin, c.width);
    EXPECT_EQ(dataToWords(d), c.after);
}

INSTANTIATE_TEST_SUITE_P(Patcher, PatchField, testing::ValuesIn(kFieldCases), ByLabel());

TEST(Patcher, BitToggleSetsAndClearsOneBit) {
    Data d = wordsToData({0x0000, 0xFFFF});
    // Bits are numbered through the whole data, not per word: 16 and 31 are the lowest and highest
    // bit of the second word, which turns 0xFFFF into 0x7FFE. Clearing bit 1, already 0, must
    // leave it 0.
    Patcher::bitToggle(d, 0, true);
    Patcher::bitToggle(d, 15, true);
    Patcher::bitToggle(d, 16, false);
    Patcher::bitToggle(d, 31, false);
    Patcher::bitToggle(d, 1, false);
    EXPECT_EQ(dataToWords(d), (std::vector<uint16_t>{0x8001, 0x7FFE}));
}

TEST(PatcherDeathTest, InternalChecksNameTheExpression) {
    Data d = wordsToData({0x0000});
    // The expected text is a regular expression, hence the escaped parentheses and plus signs
    // below. Each statement runs in a child process, so an abort doesn't end the test.
    EXPECT_DEATH(Patcher::patch(d, 0, 0, 0, 0, 17), std::string(kAbort) + "width <= 16");
    EXPECT_DEATH(Patcher::patch(d, 0, 0, 32, 0, 0), std::string(kAbort) + "srcBegin < 32");
    EXPECT_DEATH(Patcher::patch(d, 0, 0, 0, 16, 0), std::string(kAbort) + "dstBegin < 16");
    // The sum must stay below 32, so 16 + 16 is refused even though bit 31 would be the last one
    // read.
    EXPECT_DEATH(Patcher::patch(d, 0, 0, 16, 0, 16), std::string(kAbort) + "\\(srcBegin \\+ width\\) < 32");
    EXPECT_DEATH(Patcher::patch(d, 3, 0, 0, 0, 1), std::string(kAbort) + "rawOffset <= dsize");
    // Offset 1 passes the offset check, but 8 * 1 + 8 is bit 16, just past the 16 bits of data, so
    // the bit check stops it.
    EXPECT_DEATH(Patcher::patch(d, 1, 0, 0, 8, 1), std::string(kAbort) + "bitPos < 8 \\* d.size \\(\\)");
    EXPECT_DEATH(Patcher::bitToggle(d, 16, true), std::string(kAbort) + "bitPos < 8 \\* d.size \\(\\)");
    Data empty;
    EXPECT_DEATH(Patcher::bitToggle(empty, 0, true), std::string(kAbort) + "bitPos < 8 \\* d.size \\(\\)");
}

// One device of each family, in instruction-set order 1 to 4.
const char* const kFamilyDevices[] = {"QVF373", "QVS2501", "QVT5539X", "QVE333"};

// RELOCT_P exists on Core16 alone and RELOCT_TRIS on Core12 alone: the dispatcher reaches each family's
// own patcher.
TEST(Patcher, DispatchesToTheDevicesFamily) {
    for (const char* device : kFamilyDevices) {
        const int set = contextFor(device).instSet;
        checkPatchCase(
            set == INSTSET_CORE16
                ? PatchCase{"p on core16", device, RELOCT_P, 0x13, {0}, {0x1300}}
                : PatchCase{"p elsewhere", device, RELOCT_P, 0x13, {0}, {}, "unsupported relocation type."});
        checkPatchCase(
            set == INSTSET_CORE12
                ? PatchCase{"tris on core12", device, RELOCT_TRIS, 6, {0}, {6}}
                : PatchCase{
                      "tris elsewhere", device, RELOCT_TRIS, 6, {0}, {}, "unsupported relocation type."});
    }
}

TEST(Patcher, SymbolIndexOutsideTheTableFailsInEveryFamily) {
    for (const char* device : kFamilyDevices) {
        SCOPED_TRACE(device);
        const Patcher patcher(contextFor(device));
        Coff::StringTable strings;
        // Index 2 is tried against an empty table and against one of two symbols, where it is the
        // first index past the end.
        for (uint32_t count : {0u, 2u}) {
            std::vector<syment> symbols(count, makeSymbol(0x20));
            Data d = wordsToData({0x1111});
            std::string err;
            EXPECT_FALSE(patcher.doPatch(0, d, makeReloc(RELOCT_LOW, 0, 0, 2), symbols, strings, err));
            EXPECT_EQ(err, "relocation at offset 0x00000000 refers to symbol index 2, beyond the end of the "
                           "symbol table.");
            EXPECT_EQ(dataToWords(d), std::vector<uint16_t>{0x1111});
        }
    }
}

TEST(Patcher, UsesTheEntrysOwnSymbol) {
    for (const char* device : kFamilyDevices) {
        SCOPED_TRACE(device);
        // The neighbours have other values, so a wrong index shows: entry 1 with addend 1 gives
        // 0x23, while entries 0 and 2 would give 0x12 and 0x34.
        const std::vector<syment> symbols = {makeSymbol(0x11), makeSymbol(0x22, "second"), makeSymbol(0x33)};
        Data d = wordsToData({0x0000});
        std::string err;
        EXPECT_TRUE(
            Patcher(contextFor(device)).doPatch(0, d, makeReloc(RELOCT_LOW, 0, 1, 1), symbols, {}, err))
            << err;
        EXPECT_EQ(dataToWords(d), std::vector<uint16_t>{0x0023});
    }
}

TEST(Patcher, RelocationValueAddsTheSignedAddendIn32Bits) {
    // The addend must be sign-extended: taken as unsigned 16 bits, -2 would be 0xFFFE and the sum
    // 0x100FE. The next two sums wrap around at 32 bits in either direction.
    EXPECT_EQ(Patcher::relocationValue(makeSymbol(0x0100), makeReloc(RELOCT_ALL, 0, -2)), 0x00FEu);
    EXPECT_EQ(Patcher::relocationValue(makeSymbol(0x0000), makeReloc(RELOCT_ALL, 0, -1)), 0xFFFFFFFFu);
    EXPECT_EQ(Patcher::relocationValue(makeSymbol(0xFFFFFFFF), makeReloc(RELOCT_ALL, 0, 2)), 0x1u);
    EXPECT_EQ(Patcher::relocationValue(makeSymbol(0x1000), makeReloc(RELOCT_ALL, 0, 0x7FFF)), 0x8FFFu);
}

} // namespace
