// Core14 relocations: address fields, bank selection by the number of banks, page selection by MOVLW and
// MOVWF or by bit instructions by the number of pages, and refused types.
#include "PatcherCase.h"

namespace {

// Devices of our table by their bank and page counts.
constexpr const char* B1 = "QVF393B"; // 1 bank, 1 page
constexpr const char* B2 = "QVF381";  // 2 banks, 1 page
constexpr const char* B4 = "QVF373";  // 4 banks, 1 page
constexpr const char* P2 = "QVF43";   // 2 pages, 1 bank
constexpr const char* P3 = "QVF57";   // 3 pages, 2 banks
constexpr const char* P4 = "QVF660";  // 4 pages, 1 bank

const std::vector<PatchCase> kCases = {
    // Address fields: only the field's bits change, bits of the value above it are dropped.
    {"call keeps the page offset", B4, RELOCT_CALL, 0x0FFF, {0x2000, 0x3FFF}, {0x27FF, 0x3FFF}},
    {"call clears the field only", B4, RELOCT_CALL, 0x0800, {0x3FFF}, {0x3800}},
    {"goto", B4, RELOCT_GOTO, 0x0123, {0x2800}, {0x2923}},
    {"high byte", B4, RELOCT_HIGH, 0x1234, {0x3000}, {0x3012}},
    {"low byte", B4, RELOCT_LOW, 0x1234, {0x30FF}, {0x3034}},
    {"whole word", B4, RELOCT_ALL, 0x1234, {0xFFFF}, {0x1234}},
    {"negative addend", B4, RELOCT_ALL, 0x0100, {0x0000}, {0x00FE}, nullptr, -2},
    {"file register", B4, RELOCT_F, 0x01A5, {0x0080}, {0x00A5}},

    // Bank selection: rp0 from bit 7, rp1 from bit 8, as many words as the banks need.
    {"banksel 4 banks, bank 3", B4, RELOCT_BANKSEL, 0x01A0, {0x0000, 0x0000}, {0x1683, 0x1703}},
    {"banksel 4 banks, bank 0", B4, RELOCT_BANKSEL, 0x0020, {0x3FFF, 0x3FFF}, {0x1283, 0x1303}},
    {"banksel 4 banks, bank 1", B4, RELOCT_BANKSEL, 0x00A0, {0x0000, 0x0000}, {0x1683, 0x1303}},
    {"banksel 2 banks writes one word", B2, RELOCT_BANKSEL, 0x00A0, {0x0000, 0x3FFF}, {0x1683, 0x3FFF}},
    {"banksel 1 bank writes nothing", B1, RELOCT_BANKSEL, 0x00A0, {0x1111, 0x2222}, {0x1111, 0x2222}},
    {"ibanksel 4 banks, upper banks", B4, RELOCT_IBANKSEL, 0x01A0, {0x0000, 0x3FFF}, {0x1783, 0x3FFF}},
    {"ibanksel 4 banks, lower banks", B4, RELOCT_IBANKSEL, 0x00A0, {0x0000}, {0x1383}},
    {"ibanksel 2 banks writes nothing", B2, RELOCT_IBANKSEL, 0x01A0, {0x1111}, {0x1111}},

    // Page selection through W: two words whatever the number of pages.
    {"pagesel", B4, RELOCT_PAGESEL, 0x1234, {0x0000, 0x0000}, {0x3012, 0x008A}},
    {"pagesel on 4 pages", P4, RELOCT_PAGESEL, 0x1F00, {0xFFFF, 0xFFFF}, {0x301F, 0x008A}},
    {"pagesel_wreg", B4, RELOCT_PAGESEL_WREG, 0x1234, {0x0000, 0x0000}, {0x3012, 0x008A}},

    // Page selection by bits: pclath3 from bit 11, pclath4 from bit 12.
    {"pagesel_bits 4 pages, page 3", P4, RELOCT_PAGESEL_BITS, 0x1800, {0, 0}, {0x158A, 0x160A}},
    {"pagesel_bits 4 pages, page 0", P4, RELOCT_PAGESEL_BITS, 0x0000, {0, 0}, {0x118A, 0x120A}},
    {"pagesel_bits 3 pages, page 2", P3, RELOCT_PAGESEL_BITS, 0x1000, {0, 0}, {0x118A, 0x160A}},
    {"pagesel_bits 2 pages writes one word", P2, RELOCT_PAGESEL_BITS, 0x1800, {0, 0x3FFF}, {0x158A, 0x3FFF}},
    {"pagesel_bits 1 page writes nothing",
     B4,
     RELOCT_PAGESEL_BITS,
     0x1800,
     {0x1111, 0x2222},
     {0x1111, 0x2222}},

    // Words outside the data are refused before anything is written.
    {"field beyond the data",
     B4,
     RELOCT_CALL,
     0x0123,
     {0x2000, 0x2000},
     {},
     "relocation at offset 0x00000004 lies outside the section's data (4 bytes).",
     0,
     4},
    {"field in an empty section",
     B4,
     RELOCT_LOW,
     0x0123,
     {},
     {},
     "relocation at offset 0x00000000 lies outside the section's data (0 bytes).",
     0,
     0},
    {"second bank word beyond the data",
     B4,
     RELOCT_BANKSEL,
     0x01A0,
     {0x0000},
     {},
     "the second word of the relocation at offset 0x00000000 lies outside the section's data (2 bytes).",
     0,
     0},
    {"second page word beyond the data",
     B4,
     RELOCT_PAGESEL,
     0x1234,
     {0x0000, 0x0000},
     {},
     "the second word of the relocation at offset 0x00000002 lies outside the section's data (4 bytes).",
     0,
     2},
    {"word at the last offset does not wrap",
     B4,
     RELOCT_PAGESEL,
     0x1234,
     {0x0000},
     {},
     "relocation at offset 0xfffffffe lies outside the section's data (2 bytes).",
     0,
     0xFFFFFFFE},
    {"odd offset, field inside", B4, RELOCT_LOW, 0x12AB, {0x0000, 0x0000}, {0x0000, 0xAB00}, nullptr, 0, 3},
    {"odd offset, field across the end",
     B4,
     RELOCT_CALL,
     0x0123,
     {0x0000, 0x0000},
     {},
     "relocation at offset 0x00000003 lies outside the section's data (4 bytes).",
     0,
     3},
    // Only the words that an entry writes must lie in the data.
    {"one word is enough on 2 banks", B2, RELOCT_BANKSEL, 0x00A0, {0x0000}, {0x1683}},
    {"no word is needed on 1 bank", B1, RELOCT_BANKSEL, 0x00A0, {}, {}},
};

class PatcherCore14Case : public testing::TestWithParam<PatchCase> {};

TEST_P(PatcherCore14Case, Patches) {
    checkPatchCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(PatcherCore14, PatcherCore14Case, testing::ValuesIn(kCases), ByLabel());

TEST(PatcherCore14, AcceptsItsTypesAndRefusesTheRest) {
    expectAcceptedTypes(B4, kCases,
                        {RELOCT_CALL, RELOCT_GOTO, RELOCT_HIGH, RELOCT_LOW, RELOCT_BANKSEL, RELOCT_PAGESEL,
                         RELOCT_ALL, RELOCT_IBANKSEL, RELOCT_F, RELOCT_PAGESEL_WREG, RELOCT_PAGESEL_BITS});
}

} // namespace
