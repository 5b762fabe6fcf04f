// Core12 relocations: address fields, the bank selection pair on every device, page selection by the
// number of pages, the TRIS fields and the range of the 4-bit one, and refused types.
#include "PatcherCase.h"

namespace {

// Devices of our table by their page counts; each has a single bank.
constexpr const char* P1 = "QVT369";
constexpr const char* P2 = "QVT453B";
constexpr const char* P4 = "QVT5539X";

const std::vector<PatchCase> kCases = {
    // Address fields: only the field's bits change, bits of the value above it are dropped.
    {"call keeps the low byte", P4, RELOCT_CALL, 0x02A5, {0x0900}, {0x09A5}},
    {"goto", P4, RELOCT_GOTO, 0x01FF, {0x0A00}, {0x0BFF}},
    {"goto drops bit 9", P4, RELOCT_GOTO, 0x03FF, {0x0A00}, {0x0BFF}},
    {"high byte", P4, RELOCT_HIGH, 0x1234, {0x0C00}, {0x0C12}},
    {"low byte", P4, RELOCT_LOW, 0x1234, {0x0CFF}, {0x0C34}},
    {"whole word", P4, RELOCT_ALL, 0x1234, {0xFFFF}, {0x1234}},
    {"negative addend", P4, RELOCT_ALL, 0x0100, {0x0000}, {0x00FE}, nullptr, -2},
    {"file register", P4, RELOCT_F, 0x003F, {0x0020}, {0x003F}},
    {"file register keeps five bits", P4, RELOCT_F, 0x0000, {0x0FFF}, {0x0FE0}},
    {"tris", P4, RELOCT_TRIS, 6, {0x0000}, {0x0006}},
    {"tris drops bit 3", P4, RELOCT_TRIS, 9, {0x0000}, {0x0001}},
    {"tris_4bit lowest", P4, RELOCT_TRIS_4BIT, 5, {0x0000}, {0x0005}},
    {"tris_4bit highest", P4, RELOCT_TRIS_4BIT, 9, {0x00F0}, {0x00F9}},
    {"tris_4bit below",
     P4,
     RELOCT_TRIS_4BIT,
     4,
     {0x0000},
     {},
     "TRIS argument is out of range (0x00000004 not between 0x05 and 0x09)"},
    {"tris_4bit above",
     P4,
     RELOCT_TRIS_4BIT,
     10,
     {0x0000},
     {},
     "TRIS argument is out of range (0x0000000a not between 0x05 and 0x09)"},
    {"tris_4bit negative",
     P4,
     RELOCT_TRIS_4BIT,
     0,
     {0x0000},
     {},
     "TRIS argument is out of range (0xffffffff not between 0x05 and 0x09)",
     -1},

    // Bank selection: bits 5 and 6 of FSR, always two words, also on a device with a single bank.
    {"banksel bank 3", P1, RELOCT_BANKSEL, 0x60, {0x0000, 0x0000}, {0x05A4, 0x05C4}},
    {"banksel bank 0", P1, RELOCT_BANKSEL, 0x10, {0x0FFF, 0x0FFF}, {0x04A4, 0x04C4}},
    {"banksel bank 1", P4, RELOCT_BANKSEL, 0x30, {0x0000, 0x0000}, {0x05A4, 0x04C4}},
    {"ibanksel as banksel", P1, RELOCT_IBANKSEL, 0x60, {0x0000, 0x0000}, {0x05A4, 0x05C4}},

    // Page selection: PA0 from bit 9, PA1 from bit 10, as many words as the pages need.
    {"pagesel 4 pages, page 3", P4, RELOCT_PAGESEL, 0x0600, {0, 0}, {0x05A3, 0x05C3}},
    {"pagesel 4 pages, page 1", P4, RELOCT_PAGESEL, 0x0200, {0, 0}, {0x05A3, 0x04C3}},
    {"pagesel 2 pages writes one word", P2, RELOCT_PAGESEL, 0x0600, {0, 0x0FFF}, {0x05A3, 0x0FFF}},
    {"pagesel 1 page writes nothing", P1, RELOCT_PAGESEL, 0x0600, {0x1111, 0x2222}, {0x1111, 0x2222}},
    {"pagesel_bits 4 pages, page 2", P4, RELOCT_PAGESEL_BITS, 0x0400, {0, 0}, {0x04A3, 0x05C3}},
    {"pagesel_bits 2 pages", P2, RELOCT_PAGESEL_BITS, 0x0200, {0, 0x0FFF}, {0x05A3, 0x0FFF}},
    {"pagesel_bits 1 page writes nothing", P1, RELOCT_PAGESEL_BITS, 0x0600, {0x1111}, {0x1111}},

    // Words outside the data are refused before anything is written.
    {"second bank word beyond the data on one bank",
     P1,
     RELOCT_BANKSEL,
     0x60,
     {0x0000},
     {},
     "the second word of the relocation at offset 0x00000000 lies outside the section's data (2 bytes)."},
    {"second page word beyond the data",
     P4,
     RELOCT_PAGESEL,
     0x0600,
     {0x0000, 0x0000},
     {},
     "the second word of the relocation at offset 0x00000002 lies outside the section's data (4 bytes).",
     0,
     2},
    {"one page word is enough on 2 pages", P2, RELOCT_PAGESEL, 0x0600, {0x0000}, {0x05A3}},
    {"tris field beyond the data",
     P4,
     RELOCT_TRIS_4BIT,
     6,
     {},
     {},
     "relocation at offset 0x00000000 lies outside the section's data (0 bytes)."},
};

class PatcherCore12Case : public testing::TestWithParam<PatchCase> {};

TEST_P(PatcherCore12Case, Patches) {
    checkPatchCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(PatcherCore12, PatcherCore12Case, testing::ValuesIn(kCases), ByLabel());

TEST(PatcherCore12, AcceptsItsTypesAndRefusesTheRest) {
    expectAcceptedTypes(P4, kCases,
                        {RELOCT_CALL, RELOCT_GOTO, RELOCT_HIGH, RELOCT_LOW, RELOCT_BANKSEL, RELOCT_PAGESEL,
                         RELOCT_ALL, RELOCT_IBANKSEL, RELOCT_F, RELOCT_TRIS, RELOCT_PAGESEL_BITS,
                         RELOCT_TRIS_4BIT});
}

} // namespace
