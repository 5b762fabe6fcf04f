// Core16 relocations: address fields, the bank selection word chosen by the register kind, the page
// selection pair, the bank fields of MOVLR and MOVLB, and refused types.
#include "PatcherCase.h"

namespace {

constexpr const char* DEV = "QVS2501"; // 1 page, 4 banks, general-purpose registers from offset 0x20
constexpr const char* P2 = "QVS401";   // 2 pages

const std::vector<PatchCase> kCases = {
    // Address fields: only the field's bits change, bits of the value above it are dropped.
    {"call drops bits 13 and up", DEV, RELOCT_CALL, 0x2345, {0xE000}, {0xE345}},
    {"call clears the field only", DEV, RELOCT_CALL, 0x0000, {0xFFFF}, {0xE000}},
    {"goto", DEV, RELOCT_GOTO, 0x1FFF, {0xC000}, {0xDFFF}},
    {"high byte", DEV, RELOCT_HIGH, 0x1234, {0xB000}, {0xB012}},
    {"low byte", DEV, RELOCT_LOW, 0x1234, {0xB0FF}, {0xB034}},
    {"program memory page", DEV, RELOCT_P, 0x13, {0x0000}, {0x1300}},
    {"program memory page drops bit 5", DEV, RELOCT_P, 0x33, {0x0000}, {0x1300}},
    {"program memory page keeps the other bits", DEV, RELOCT_P, 0x00, {0xFFFF}, {0xE0FF}},
    {"whole word", DEV, RELOCT_ALL, 0x1234, {0xFFFF}, {0x1234}},
    {"negative addend", DEV, RELOCT_ALL, 0x0100, {0x0000}, {0x00FE}, nullptr, -2},
    {"file register", DEV, RELOCT_F, 0x01A5, {0x0100}, {0x01A5}},
    {"movlr bank field", DEV, RELOCT_MOVLR, 0x05A0, {0xBA0F}, {0xBA5F}},
    {"movlb bank field", DEV, RELOCT_MOVLB, 0x05A0, {0xB8F0}, {0xB8F5}},
    {"movlb keeps four bank bits", DEV, RELOCT_MOVLB, 0x1F00, {0xB800}, {0xB80F}},

    // Bank selection: one word, MOVLR for a general-purpose register, MOVLB below that offset.
    {"banksel general-purpose register", DEV, RELOCT_BANKSEL, 0x0320, {0x1111, 0x2222}, {0xBA30, 0x2222}},
    {"banksel special function register", DEV, RELOCT_BANKSEL, 0x0310, {0x1111}, {0xB803}},
    {"ibanksel general-purpose register", DEV, RELOCT_IBANKSEL, 0x0320, {0x1111}, {0xBA30}},
    {"ibanksel special function register", DEV, RELOCT_IBANKSEL, 0x0310, {0x1111}, {0xB803}},

    // Page selection: MOVLW of the high byte and MOVWF PCLATH, whatever the number of pages.
    {"pagesel", DEV, RELOCT_PAGESEL, 0x1F00, {0xFFFF, 0xFFFF}, {0xB01F, 0x0103}},
    {"pagesel on 2 pages", P2, RELOCT_PAGESEL, 0x2345, {0x0000, 0x0000}, {0xB023, 0x0103}},
    {"pagesel_wreg", DEV, RELOCT_PAGESEL_WREG, 0x1F00, {0x0000, 0x0000}, {0xB01F, 0x0103}},

    // Words outside the data are refused before anything is written.
    {"second page word beyond the data",
     DEV,
     RELOCT_PAGESEL,
     0x1F00,
     {0x0000},
     {},
     "the second word of the relocation at offset 0x00000000 lies outside the section's data (2 bytes)."},
    {"bank word beyond the data",
     DEV,
     RELOCT_BANKSEL,
     0x0320,
     {0x0000},
     {},
     "relocation at offset 0x00000002 lies outside the section's data (2 bytes).",
     0,
     2},
};

class PatcherCore16Case : public testing::TestWithParam<PatchCase> {};

TEST_P(PatcherCore16Case, Patches) {
    checkPatchCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(PatcherCore16, PatcherCore16Case, testing::ValuesIn(kCases), ByLabel());

TEST(PatcherCore16, AcceptsItsTypesAndRefusesTheRest) {
    expectAcceptedTypes(DEV, kCases,
                        {RELOCT_CALL, RELOCT_GOTO, RELOCT_HIGH, RELOCT_LOW, RELOCT_P, RELOCT_BANKSEL,
                         RELOCT_PAGESEL, RELOCT_ALL, RELOCT_IBANKSEL, RELOCT_F, RELOCT_MOVLR, RELOCT_MOVLB,
                         RELOCT_PAGESEL_WREG});
}

} // namespace
