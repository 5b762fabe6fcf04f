// The Core16 instruction set: 16-bit words, pairwise disjoint patterns.
#include "CoffFile.h"
#include "InstCase.h"
#include "dvinst.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the Core16 decoder, encoder, disassembler and mnemonic lookup on chosen words. A table
// row holds a word, its type, three operand values, the operand count and the exact line, and the
// first test hands the rows to shared checkers. The later tests take what a row cannot show:
// ignored bits, values too wide for their field, relocations, refused names and calls that abort.
// The setters change a local word in place, so no state passes between tests.
constexpr int S = INSTSET_CORE16;

// One word of every type, in the decoder's test order; ignored bits are 0.
const std::vector<WordCase> kCases = {
    {0xA600, INST_TLWT, {1, 0x00, 0}, 2, "TLWT      0x1,0x0"},
    {0x2312, INST_RLNCF, {0x12, 1, 0}, 2, "RLNCF     0x12,0x1"},
    {0x0008, INST_LOG, {0, 0, 0}, 0, "LOG       "},
    {0x0E25, INST_ADDWF, {0x25, 0, 0}, 2, "ADDWF     0x25,0x0"},
    {0xB0FF, INST_MOVLW, {0xFF, 0, 0}, 1, "MOVLW     0xff"},
    {0x5F01, INST_MOVPF, {0x1F, 0x01, 0}, 2, "MOVPF     0x1f,0x1"},
    {0x0180, INST_MOVWF, {0x80, 0, 0}, 1, "MOVWF     0x80"},
    {0xBC03, INST_MULLW, {0x03, 0, 0}, 1, "MULLW     0x3"},
    {0x3404, INST_MULWF, {0x04, 0, 0}, 1, "MULWF     0x4"},
    {0x2D05, INST_NEGW, {0x05, 1, 0}, 2, "NEGW      0x5,0x1"},
    {0x0000, INST_NOP, {0, 0, 0}, 0, "NOP       "},
    {0x0005, INST_RETFIE, {0, 0, 0}, 0, "RETFIE    "},
    {0xB6AA, INST_RETLW, {0xAA, 0, 0}, 1, "RETLW     0xaa"},
    {0xA0C0, INST_TLRD, {0, 0xC0, 0}, 2, "TLRD      0x0,0xc0"},
    {0x1A01, INST_RLCF, {0x01, 0, 0}, 2, "RLCF      0x1,0x0"},
    {0xB455, INST_XORLW, {0x55, 0, 0}, 1, "XORLW     0x55"},
    {0x1902, INST_RRCF, {0x02, 1, 0}, 2, "RRCF      0x2,0x1"},
    {0x2003, INST_RRNCF, {0x03, 0, 0}, 2, "RRNCF     0x3,0x0"},
    {0x2BFF, INST_SETF, {0xFF, 1, 0}, 2, "SETF      0xff,0x1"},
    {0x0003, INST_SLEEP, {0, 0, 0}, 0, "SLEEP     "},
    {0xB201, INST_SUBLW, {0x01, 0, 0}, 1, "SUBLW     0x1"},
    {0x0410, INST_SUBWF, {0x10, 0, 0}, 2, "SUBWF     0x10,0x0"},
    {0x0311, INST_SUBWFB, {0x11, 1, 0}, 2, "SUBWFB    0x11,0x1"},
    {0x1C12, INST_SWAPF, {0x12, 0, 0}, 2, "SWAPF     0x12,0x0"},
    {0xA9F0, INST_TABLRD, {0, 1, 0xF0}, 3, "TABLRD    0x0,0x1,0xf0"},
    {0x0D13, INST_XORWF, {0x13, 1, 0}, 2, "XORWF     0x13,0x1"},
    {0xAE14, INST_TABLWT, {1, 0, 0x14}, 3, "TABLWT    0x1,0x0,0x14"},
    {0x0002, INST_RETURN, {0, 0, 0}, 0, "RETURN    "},
    {0x9D0F, INST_BTFSC, {0x0F, 5, 0}, 2, "BTFSC     0xf,0x5"},
    {0x3015, INST_CPFSLT, {0x15, 0, 0}, 1, "CPFSLT    0x15"},
    {0x3216, INST_CPFSGT, {0x16, 0, 0}, 1, "CPFSGT    0x16"},
    {0x3117, INST_CPFSEQ, {0x17, 0, 0}, 1, "CPFSEQ    0x17"},
    {0x1318, INST_COMF, {0x18, 1, 0}, 2, "COMF      0x18,0x1"},
    {0x0004, INST_CLRWDT, {0, 0, 0}, 0, "CLRWDT    "},
    {0xE123, INST_CALL, {0x123, 0, 0}, 1, "CALL      0x123"},
    {0x2E19, INST_DAW, {0x19, 0, 0}, 2, "DAW       0x19,0x0"},
    {0x971A, INST_BTFSS, {0x1A, 7, 0}, 2, "BTFSS     0x1a,0x7"},
    {0xB11B, INST_ADDLW, {0x1B, 0, 0}, 1, "ADDLW     0x1b"},
    {0x801C, INST_BSF, {0x1C, 0, 0}, 2, "BSF       0x1c,0x0"},
    {0x8A1D, INST_BCF, {0x1D, 2, 0}, 2, "BCF       0x1d,0x2"},
    {0xB51E, INST_ANDLW, {0x1E, 0, 0}, 1, "ANDLW     0x1e"},
    {0x291F, INST_CLRF, {0x1F, 1, 0}, 2, "CLRF      0x1f,0x1"},
    {0x3320, INST_TSTFSZ, {0x20, 0, 0}, 1, "TSTFSZ    0x20"},
    {0x0A21, INST_ANDWF, {0x21, 0, 0}, 2, "ANDWF     0x21,0x0"},
    {0x1122, INST_ADDWFC, {0x22, 1, 0}, 2, "ADDWFC    0x22,0x1"},
    {0x3C23, INST_BTG, {0x23, 4, 0}, 2, "BTG       0x23,0x4"},
    {0xB724, INST_LCALL, {0x24, 0, 0}, 1, "LCALL     0x24"},
    {0x0725, INST_DECF, {0x25, 1, 0}, 2, "DECF      0x25,0x1"},
    {0xBA50, INST_MOVLR, {0x5, 0, 0}, 1, "MOVLR     0x5"},
    {0x0001, INST_STOP, {0, 0, 0}, 0, "STOP      "},
    {0x7AC4, INST_MOVFP, {0xC4, 0x1A, 0}, 2, "MOVFP     0xc4,0x1a"},
    {0x000E, INST_PAUSE, {0, 0, 0}, 0, "PAUSE     "},
    {0x0826, INST_IORWF, {0x26, 0, 0}, 2, "IORWF     0x26,0x0"},
    {0xB327, INST_IORLW, {0x27, 0, 0}, 1, "IORLW     0x27"},
    {0x2528, INST_INFSNZ, {0x28, 1, 0}, 2, "INFSNZ    0x28,0x1"},
    {0x1E29, INST_INCFSZ, {0x29, 0, 0}, 2, "INCFSZ    0x29,0x0"},
    {0x152A, INST_INCF, {0x2A, 1, 0}, 2, "INCF      0x2a,0x1"},
    {0xDFFF, INST_GOTO, {0x1FFF, 0, 0}, 1, "GOTO      0x1fff"},
    {0x262B, INST_DCFSNZ, {0x2B, 0, 0}, 2, "DCFSNZ    0x2b,0x0"},
    {0x172C, INST_DECFSZ, {0x2C, 1, 0}, 2, "DECFSZ    0x2c,0x1"},
    {0xB805, INST_MOVLB, {0x5, 0, 0}, 1, "MOVLB     0x5"},
};

// Operands stand in printing order: 0x5F01 is MOVPF with 0x1F from bits 8 to 12, then 0x01 from
// the low byte. An operand the type lacks is 0 in the row and left out of the count and the line.
TEST(Core16, EveryTypeDecodesEncodesAndDisassembles) {
    expectEveryTypeOnce(S, kCases);
    for (const WordCase& c : kCases) {
        checkWordCase(S, c);
    }
}

// MOVLR takes its value from bits 4 to 7 and MOVLB from bits 0 to 3; the bits beside them may hold
// anything and must neither change the type nor reach the operand.
TEST(Core16, IgnoredBitsOfMovlrMovlbTlrdTlwt) {
    for (uint32_t w = 0xBA00; w <= 0xBBFF; ++w) {
        ASSERT_EQ(getInstType(static_cast<uint16_t>(w), S), INST_MOVLR) << w;
    }
    for (uint32_t w = 0xB800; w <= 0xB8FF; ++w) {
        ASSERT_EQ(getInstType(static_cast<uint16_t>(w), S), INST_MOVLB) << w;
    }
    // Bit 8 and the low 5 are ignored; only the 3 in bits 4 to 7 is read.
    EXPECT_EQ(getOperandOne(0xBB35, S), 3);
    EXPECT_EQ(getOperandOne(0xB8F5, S), 5);
    uint8_t used = 0;
    EXPECT_EQ(std::string(disasm(0, 0xBB3F, 0, &used, S, 0)), "MOVLR     0x3");
    EXPECT_EQ(std::string(disasm(0, 0xB8F5, 0, &used, S, 0)), "MOVLB     0x5");
    // Bit 8 is set but ignored; bit 9 gives the first operand and the low byte the second.
    EXPECT_EQ(std::string(disasm(0, 0xA7FF, 0, &used, S, 0)), "TLWT      0x1,0xff");

    uint16_t w = 0xB8A0;
    setOperandOne(&w, 0x1F, S);
    EXPECT_EQ(w, 0xB8AF); // bits 4-7 kept, the value cut to 4 bits
    w = 0xBB0F;
    setOperandOne(&w, 0xA, S);
    EXPECT_EQ(w, 0xBBAF);
    w = 0xBBAF;
    // Setting the type a word already has changes nothing, because its free bits lie outside the
    // opcode mask.
    setInstType(&w, INST_MOVLR, S);
    EXPECT_EQ(w, 0xBBAF);
}

TEST(Core16, SettersAndEncoder) {
    uint16_t w = 0x0F25; // ADDWF with d = 1
    // Only the lowest bit of 2 fits the one-bit field, and it is 0, so d is cleared.
    setOperandTwo(&w, 2, S);
    EXPECT_EQ(w, 0x0E25);
    w = 0xB012;
    setOperandTwo(&w, 1, S); // MOVLW has no operand two
    EXPECT_EQ(w, 0xB012);
    w = 0x0000;
    setOperandOne(&w, 0xFF, S); // NOP has no operands
    setOperandTwo(&w, 0xFF, S);
    setOperandThree(&w, 0xFF, S);
    EXPECT_EQ(w, 0x0000);
    // Each case gives a start word, a type and the result. CALL fixes only the top three bits, so
    // 0x1234 keeps its low 13 bits and becomes 0xF234; NOP fixes all 16 and wipes the word.
    checkEncodes(S, {
                        {0x1234, INST_CALL, 0xF234},
                        {0x0000, INST_NOP, 0x0000},
                        {0x1234, INST_NOP, 0x0000},
                        {0xFFFF, INST_NOP, 0x0000},
                    });
    w = 0xE000;
    setOperandOne(&w, 0xFFFF, S);
    EXPECT_EQ(w, 0xFFFF); // 13-bit field
    EXPECT_EQ(getInstType(0xFFFF, S), INST_CALL);
    EXPECT_EQ(getOperandOne(0xFFFF, S), 0x1FFF);
}

// The mnemonic is padded to ten columns even when nothing follows, so these lines end in spaces,
// four of them for CLRWDT.
TEST(Core16, NoOperandLinesAreExactlyTenCharacters) {
    uint8_t used = 0;
    for (uint16_t w : {0x0008, 0x0000, 0x0005, 0x0003, 0x0002, 0x0004, 0x0001, 0x000E}) {
        EXPECT_EQ(std::string(disasm(0, w, 0, &used, S, 0)).size(), 10u) << w;
    }
}

TEST(Core16, RelocationTypes) {
    EXPECT_EQ(getOperandOneReloct(INST_ADDLW, S), RELOCT_F);
    // The indexed query counts operands from 0, and ADDLW has none at index 1, hence the -1 below.
    EXPECT_EQ(getOperandReloct(INST_ADDLW, S, 0), RELOCT_F);
    EXPECT_EQ(getOperandReloct(INST_ADDLW, S, 1), -1);
    // Having a literal or an address operand does not imply a relocation: these types answer -1.
    for (int type : {INST_ANDLW, INST_CALL, INST_GOTO, INST_LCALL}) {
        EXPECT_EQ(getOperandOneReloct(type, S), -1) << getInstName(type);
    }
}

TEST(Core16, MnemonicLookup) {
    // The last value of a case is the expected type, 0 for a name that must not be found. Letter
    // case is ignored, but a trailing space is not trimmed, and mnemonics of other sets such as
    // CLRW are refused.
    std::vector<MnemonicCase> cases = {{"movlw", 0, INST_MOVLW}, {"TaBlRd", 0, INST_TABLRD}};
    for (const char* name : {"BANKSEL", "ADDFSR", "MOVLW ", "CLRW", "MOVF", ""})
        cases.push_back({name, 0, 0});
    checkMnemonics(S, cases);
}

TEST(Core16DeathTest, UndecodableWordsAndForeignTypesAbort) {
    // These words fall in gaps between patterns: 0xB900 lies between MOVLB at 0xB8xx and MOVLR at
    // 0xBAxx. isOpcodeValid answers 0 without aborting, so it is the call to make before decoding
    // an unknown word.
    for (uint16_t w : {0x0006, 0x000F, 0x00FF, 0x3500, 0xB900, 0xBD00}) {
        EXPECT_EQ(isOpcodeValid(w, S, 0), 0) << w;
    }
    EXPECT_DEATH(getInstType(0x0006, S), kDvinstAbort);
    EXPECT_DEATH(getInstType(0xBD00, S), kDvinstAbort);
    uint8_t used = 0;
    EXPECT_DEATH(disasm(0, 0x3500, 0, &used, S, 0), kDvinstAbort);
    uint16_t w = 0xB900;
    EXPECT_DEATH(setOperandOne(&w, 1, S), kDvinstAbort);
    EXPECT_DEATH(getOperandOne(0x00FF, S), kDvinstAbort);
    // A type id from another set aborts too, even in a plain property query, so type and set must
    // match.
    EXPECT_DEATH(hasOperandOne(INST_ADDFSR, S), kDvinstAbort);
    EXPECT_DEATH(getOperandThreeReloct(INST_MOVF, S), kDvinstAbort);
    EXPECT_DEATH(setInstType(&w, INST_CLRW, S), kDvinstAbort);
}

} // namespace
