// The Core12 instruction set: 12-bit words, bits 12-15 ignored.
#include "InstCase.h"
#include "dvinst.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the Core12 tables from both directions: words are decoded into a type and operands, and
// types and operands are written back into words. The table below feeds one full check per type,
// and the later tests take the cases it can't show: overlapping rows, words with no row, ignored
// bits, oversized values and aborts. All calls pass this one constant, so a type or mnemonic of
// another family must be refused.
constexpr int S = INSTSET_CORE12;

// One word of every type, in the decoder's test order. TRIS starts from its own word, since its opcode
// alone (0x000) is NOP.
const std::vector<WordCase> kCases = {
    {0x13F, INST_IORWF, {0x1F, 1, 0}, 2, "IORWF     0x1f,0x1"},
    {0x205, INST_MOVF, {0x5, 0, 0}, 2, "MOVF      0x5,0x0"},
    {0xC12, INST_MOVLW, {0x12, 0, 0}, 1, "MOVLW     0x12"},
    {0x03F, INST_MOVWF, {0x1F, 0, 0}, 1, "MOVWF     0x1f"},
    {0x000, INST_NOP, {0, 0, 0}, 0, "NOP       "},
    {0x002, INST_OPTION, {0, 0, 0}, 0, "OPTION    "},
    {0x1A3, INST_XORWF, {0x3, 1, 0}, 2, "XORWF     0x3,0x1"},
    {0xFAB, INST_XORLW, {0xAB, 0, 0}, 1, "XORLW     0xab"},
    {0x003, INST_SLEEP, {0, 0, 0}, 0, "SLEEP     "},
    {0x004, INST_CLRWDT, {0, 0, 0}, 0, "CLRWDT    "},
    {0x006, INST_TRIS, {0x6, 0, 0}, 1, "TRIS      0x6", 0, 0, 1, 0x006},
    {0x38A, INST_SWAPF, {0xA, 0, 0}, 2, "SWAPF     0xa,0x0"},
    {0x0B1, INST_SUBWF, {0x11, 1, 0}, 2, "SUBWF     0x11,0x1"},
    {0xD00, INST_IORLW, {0x0, 0, 0}, 1, "IORLW     0x0"},
    {0x31C, INST_RRF, {0x1C, 0, 0}, 2, "RRF       0x1c,0x0"},
    {0x040, INST_CLRW, {0, 0, 0}, 0, "CLRW      "},
    {0x365, INST_RLF, {0x5, 1, 0}, 2, "RLF       0x5,0x1"},
    {0x07F, INST_CLRF, {0x1F, 0, 0}, 1, "CLRF      0x1f"},
    {0x1E5, INST_ADDWF, {0x5, 1, 0}, 2, "ADDWF     0x5,0x1"},
    {0xE0F, INST_ANDLW, {0xF, 0, 0}, 1, "ANDLW     0xf"},
    {0x4A3, INST_BCF, {0x3, 5, 0}, 2, "BCF       0x3,0x5"},
    {0x5A4, INST_BSF, {0x4, 5, 0}, 2, "BSF       0x4,0x5"},
    {0x6E7, INST_BTFSC, {0x7, 7, 0}, 2, "BTFSC     0x7,0x7"},
    {0x250, INST_COMF, {0x10, 0, 0}, 2, "COMF      0x10,0x0"},
    {0x9FF, INST_CALL, {0xFF, 0, 0}, 1, "CALL      0xff"},
    {0x3E1, INST_INCFSZ, {0x1, 1, 0}, 2, "INCFSZ    0x1,0x1"},
    {0x148, INST_ANDWF, {0x8, 0, 0}, 2, "ANDWF     0x8,0x0"},
    {0x0E2, INST_DECF, {0x2, 1, 0}, 2, "DECF      0x2,0x1"},
    {0x2C9, INST_DECFSZ, {0x9, 0, 0}, 2, "DECFSZ    0x9,0x0"},
    {0x8FF, INST_RETLW, {0xFF, 0, 0}, 1, "RETLW     0xff"},
    {0xBFF, INST_GOTO, {0x1FF, 0, 0}, 1, "GOTO      0x1ff"},
    {0x28E, INST_INCF, {0xE, 0, 0}, 2, "INCF      0xe,0x0"},
    {0x700, INST_BTFSS, {0x0, 0, 0}, 2, "BTFSS     0x0,0x0"},
};

// Coverage is checked first, so a missing or doubled row in the table fails even when its words
// are right. Each word is then taken apart and rebuilt: BCF goes from 0 to 0x400, register 3 gives
// 0x403, and bit number 5 shifted left by 5 adds 0xA0, giving 0x4A3.
TEST(Core12, EveryTypeDecodesEncodesAndDisassembles) {
    expectEveryTypeOnce(S, kCases);
    for (const WordCase& c : kCases) {
        checkWordCase(S, c);
    }
}

// TRIS holds its register number in bits 0-3 under an opcode of zero, so its sixteen words include
// those of NOP, OPTION, SLEEP and CLRWDT. These four must win, which depends on their rows being
// tested before the TRIS row.
TEST(Core12, TrisLosesTheFourWordsOfEarlierRows) {
    EXPECT_EQ(getInstType(0x000, S), INST_NOP);
    EXPECT_EQ(getInstType(0x002, S), INST_OPTION);
    EXPECT_EQ(getInstType(0x003, S), INST_SLEEP);
    EXPECT_EQ(getInstType(0x004, S), INST_CLRWDT);
    for (uint16_t w : {0x001, 0x005, 0x006, 0x007, 0x008, 0x009, 0x00A, 0x00B, 0x00C, 0x00D, 0x00E, 0x00F}) {
        EXPECT_EQ(getInstType(w, S), INST_TRIS) << w;
        EXPECT_EQ(getOperandOne(w, S), w) << w;
    }
    // SLEEP and CLRWDT have no operand, so the getter gives 0 and not the low bits 3 and 4, which
    // belong to the opcode.
    EXPECT_EQ(getOperandOne(0x003, S), 0);
    EXPECT_EQ(getOperandOne(0x004, S), 0);

    // Writing a register number that makes an earlier row match turns the word into that row's type.
    uint16_t w = 0x006;
    // The value 0x12 is cut to four bits, leaving 2, and 0x002 is the word of OPTION. The setter
    // doesn't guard against this change of type.
    setOperandOne(&w, 0x12, S);
    EXPECT_EQ(w, 0x002);
    EXPECT_EQ(getInstType(w, S), INST_OPTION);
    // The word must be put back to a TRIS word here: it now decodes as OPTION, which has no
    // operand field to write.
    w = 0x006;
    setOperandOne(&w, 3, S);
    EXPECT_EQ(getInstType(w, S), INST_SLEEP);

    // Encoding TRIS over register numbers 0, 2, 3, 4 gives the earlier rows' words.
    const std::pair<uint16_t, int> overTris[] = {
        {0x000, INST_NOP}, {0x002, INST_OPTION}, {0x003, INST_SLEEP}, {0x004, INST_CLRWDT}};
    for (auto [from, decoded] : overTris) {
        uint16_t word = from;
        // TRIS keeps bits 0-3 of the old word, so 0x002 stays 0x002 and still reads as OPTION. A
        // type that was just written is therefore not always the type read back.
        setInstType(&word, INST_TRIS, S);
        EXPECT_EQ(getInstType(word, S), decoded) << from;
    }
}

// MOVWF and CLRF each fill a block of 32 words, one per 5-bit register number, while CLRW matches
// 0x040 alone. The words between these blocks decode as nothing, and the last loop probes both
// ends of the two gaps.
TEST(Core12, RegisterWordsAroundTheGaps) {
    EXPECT_EQ(getInstType(0x040, S), INST_CLRW);
    for (uint16_t w = 0x020; w <= 0x03F; ++w) {
        EXPECT_EQ(getInstType(w, S), INST_MOVWF) << w;
    }
    for (uint16_t w = 0x060; w <= 0x07F; ++w) {
        EXPECT_EQ(getInstType(w, S), INST_CLRF) << w;
    }
    for (uint16_t w : {0x010, 0x01F, 0x041, 0x05F}) {
        EXPECT_EQ(isOpcodeValid(w, S, 0), 0) << w;
        // The extended mode must not make these words valid, so both modes are asked.
        EXPECT_EQ(isOpcodeValid(w, S, 1), 0) << w;
    }
}

TEST(Core12, HighBitsAreIgnoredByTheDecoderAndKeptByTheEncoders) {
    EXPECT_EQ(getInstType(0xFFF, S), INST_XORLW);
    EXPECT_EQ(getInstType(0xFFFF, S), INST_XORLW);
    EXPECT_EQ(getOperandOne(0xFFFF, S), 0xFF);

    // The encoder replaces only the opcode bits of the new type. GOTO on 0xFFFF keeps bits 12-15
    // and its 9-bit target, giving 0xF000 + 0xA00 + 0x1FF = 0xFBFF, while NOP has no operand field
    // and clears all twelve low bits.
    checkEncodes(S, {
                        {0x000, INST_TRIS, 0x000},
                        {0xFFFF, INST_TRIS, 0xF00F},
                        {0xFFFF, INST_GOTO, 0xFBFF},
                        {0xFFFF, INST_NOP, 0xF000},
                        {0xFFFF, INST_CLRW, 0xF040},
                        {0x000, INST_BSF, 0x500},
                        {0x000, INST_RETLW, 0x800},
                    });
    EXPECT_EQ(getInstType(0xF00F, S), INST_TRIS);
    EXPECT_EQ(getOperandOne(0xF00F, S), 0xF);
}

TEST(Core12, SettersCutValuesToTheirFields) {
    // Oversized values lose their high bits and never spill into the neighbouring field. Bit
    // number 9 is cut to three bits, so 1 is stored as 0x20 and 0x400 becomes 0x420; a destination
    // of 2 is cut to one bit and stores 0. Setting an operand the type lacks leaves the word
    // alone, as for SLEEP, CLRWDT and the third operand of ADDWF.
    checkSets(S, {
                     {0x500, 1, 4, 0x504},
                     {0x504, 2, 5, 0x5A4},
                     {0x800, 1, 0x1FF, 0x8FF},
                     {0x400, 2, 9, 0x420},
                     {0x1C0, 2, 2, 0x1C0},
                     {0x1C0, 2, 3, 0x1E0},
                     {0x900, 1, 0x1FF, 0x9FF},
                     {0xA00, 1, 0x3FF, 0xBFF},
                     {0x003, 1, 7, 0x003},
                     {0x004, 1, 7, 0x004},
                     {0xF500, 1, 0xFFFF, 0xF51F},
                     {0x1E5, 3, 0xFFFF, 0x1E5},
                 });
}

TEST(Core12, PropertyQueries) {
    // In CLRF and MOVWF bit 5 is part of the opcode, not a destination operand: it is what
    // separates CLRF (0x060) from CLRW (0x040).
    EXPECT_EQ(hasOperandTwo(INST_CLRF, S), 0);
    EXPECT_EQ(hasOperandTwo(INST_MOVWF, S), 0);
    EXPECT_EQ(hasOperandTwo(INST_BTFSS, S), 1);
}

TEST(Core12, MnemonicLookup) {
    std::vector<MnemonicCase> cases = {{"tris", 0, INST_TRIS}, {"ClrWdt", 1, INST_CLRWDT}};
    // These must all fail: names that belong to other families, and near misses with a space, a
    // missing letter, an extra letter or no text. Type 0 marks a failed lookup, after which the
    // caller's variable must be unchanged.
    for (const char* name : {"ADDLW", "RETURN", "RETFIE", "SUBLW", "BANKSEL", "PAGESEL", "SLEEP ", " SLEEP",
                             "SLEE", "SLEEPX", ""})
        cases.push_back({name, 0, 0});
    checkMnemonics(S, cases);
}

// Each EXPECT_DEATH statement runs in a child process, so the abort doesn't end the test and
// changes to w don't reach the next line.
TEST(Core12DeathTest, UndecodableWordsAndForeignTypesAbort) {
    EXPECT_DEATH(getInstType(0x010, S), kDvinstAbort);
    EXPECT_DEATH(getInstType(0xF05F, S), kDvinstAbort);
    uint8_t used = 0;
    EXPECT_DEATH(disasm(0, 0x041, 0, &used, S, 0), kDvinstAbort);
    uint16_t w = 0x01F;
    // A setter has to decode the word to find the field, so 0x01F aborts for the third operand
    // too, although that operand is ignored on a word that decodes.
    EXPECT_DEATH(setOperandOne(&w, 1, S), kDvinstAbort);
    EXPECT_DEATH(setOperandThree(&w, 1, S), kDvinstAbort);
    EXPECT_DEATH(getOperandTwo(0x05F, S), kDvinstAbort);
    // From here on the failure comes from the type: ADDLW exists in Core14 but has no row in this
    // family.
    EXPECT_DEATH(hasOperandOne(INST_ADDLW, S), kDvinstAbort);
    EXPECT_DEATH(getOperandOneReloct(INST_ADDLW, S), kDvinstAbort);
    EXPECT_DEATH(getWord2Arg(INST_ADDLW, S), kDvinstAbort);
    EXPECT_DEATH(setInstType(&w, INST_ADDLW, S), kDvinstAbort);
}

} // namespace
