// The Core14 instruction set: 14-bit words, bits 14-15 ignored.
#include "InstCase.h"
#include "dvinst.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the same kind of checks as for Core12 on the 14-bit layout, where registers take 7 bits and
// the bit number or destination starts at bit 7. What differs most is that several rows here
// ignore bits inside the instruction, so many words can share one type and one line of text. The
// later tests pin down which bits are ignored on reading, and that the encoders leave them as they
// were.
constexpr int S = INSTSET_CORE14;

// One word of every type, in the decoder's test order. TRIS starts from its own word, since its opcode
// alone (0x0060) is NOP.
const std::vector<WordCase> kCases = {
    {0x09A5, INST_COMF, {0x25, 1, 0}, 2, "COMF      0x25,0x1"},
    {0x1F7F, INST_BTFSS, {0x7F, 6, 0}, 2, "BTFSS     0x7f,0x6"},
    {0x3012, INST_MOVLW, {0x12, 0, 0}, 1, "MOVLW     0x12"},
    {0x0410, INST_IORWF, {0x10, 0, 0}, 2, "IORWF     0x10,0x0"},
    {0x38FF, INST_IORLW, {0xFF, 0, 0}, 1, "IORLW     0xff"},
    {0x0F81, INST_INCFSZ, {0x1, 1, 0}, 2, "INCFSZ    0x1,0x1"},
    {0x0A22, INST_INCF, {0x22, 0, 0}, 2, "INCF      0x22,0x0"},
    {0x2FFF, INST_GOTO, {0x7FF, 0, 0}, 1, "GOTO      0x7ff"},
    {0x00A0, INST_MOVWF, {0x20, 0, 0}, 1, "MOVWF     0x20"},
    {0x03FF, INST_DECF, {0x7F, 1, 0}, 2, "DECF      0x7f,0x1"},
    {0x0000, INST_NOP, {0, 0, 0}, 0, "NOP       "},
    {0x0064, INST_CLRWDT, {0, 0, 0}, 0, "CLRWDT    "},
    {0x0100, INST_CLRW, {0, 0, 0}, 0, "CLRW      "},
    {0x01A1, INST_CLRF, {0x21, 0, 0}, 1, "CLRF      0x21"},
    {0x2123, INST_CALL, {0x123, 0, 0}, 1, "CALL      0x123"},
    {0x1283, INST_BCF, {0x3, 5, 0}, 2, "BCF       0x3,0x5"},
    {0x1683, INST_BSF, {0x3, 5, 0}, 2, "BSF       0x3,0x5"},
    {0x1803, INST_BTFSC, {0x3, 0, 0}, 2, "BTFSC     0x3,0x0"},
    {0x0B8C, INST_DECFSZ, {0xC, 1, 0}, 2, "DECFSZ    0xc,0x1"},
    {0x07A5, INST_ADDWF, {0x25, 1, 0}, 2, "ADDWF     0x25,0x1"},
    {0x3E0A, INST_ADDLW, {0xA, 0, 0}, 1, "ADDLW     0xa"},
    {0x0655, INST_XORWF, {0x55, 0, 0}, 2, "XORWF     0x55,0x0"},
    {0x3A5A, INST_XORLW, {0x5A, 0, 0}, 1, "XORLW     0x5a"},
    {0x0063, INST_SLEEP, {0, 0, 0}, 0, "SLEEP     "},
    {0x0062, INST_OPTION, {0, 0, 0}, 0, "OPTION    "},
    {0x0065, INST_TRIS, {0x5, 0, 0}, 1, "TRIS      0x5", 0, 0, 1, 0x0005},
    {0x0EF0, INST_SWAPF, {0x70, 1, 0}, 2, "SWAPF     0x70,0x1"},
    {0x0201, INST_SUBWF, {0x1, 0, 0}, 2, "SUBWF     0x1,0x0"},
    {0x0880, INST_MOVF, {0x0, 1, 0}, 2, "MOVF      0x0,0x1"},
    {0x0533, INST_ANDWF, {0x33, 0, 0}, 2, "ANDWF     0x33,0x0"},
    {0x39F0, INST_ANDLW, {0xF0, 0, 0}, 1, "ANDLW     0xf0"},
    {0x0C8F, INST_RRF, {0xF, 1, 0}, 2, "RRF       0xf,0x1"},
    {0x0D0F, INST_RLF, {0xF, 0, 0}, 2, "RLF       0xf,0x0"},
    {0x0008, INST_RETURN, {0, 0, 0}, 0, "RETURN    "},
    {0x34FF, INST_RETLW, {0xFF, 0, 0}, 1, "RETLW     0xff"},
    {0x0009, INST_RETFIE, {0, 0, 0}, 0, "RETFIE    "},
    {0x3C80, INST_SUBLW, {0x80, 0, 0}, 1, "SUBLW     0x80"},
};

// Each row is decoded, printed and rebuilt from its parts. For BCF the opcode gives 0x1000,
// register 3 gives 0x1003, and bit number 5 shifted left by 7 adds 0x280, which makes 0x1283. The
// coverage check comes first so that a type without a row can't go unnoticed.
TEST(Core14, EveryTypeDecodesEncodesAndDisassembles) {
    expectEveryTypeOnce(S, kCases);
    for (const WordCase& c : kCases) {
        checkWordCase(S, c);
    }
}

// TRIS covers 0x0060 to 0x0067 with the register number in bits 0-2. It loses 0x0062 to 0x0064 to
// exact words, and 0x0060 to NOP, which ignores bits 5-6 and so also matches 0x0020 and 0x0040.
TEST(Core14, TrisLosesTheFourWordsOfEarlierRows) {
    for (uint16_t w : {0x0000, 0x0020, 0x0040, 0x0060}) {
        EXPECT_EQ(getInstType(w, S), INST_NOP) << w;
    }
    EXPECT_EQ(getInstType(0x0062, S), INST_OPTION);
    EXPECT_EQ(getInstType(0x0063, S), INST_SLEEP);
    EXPECT_EQ(getInstType(0x0064, S), INST_CLRWDT);
    for (uint16_t w : {0x0061, 0x0065, 0x0066, 0x0067}) {
        EXPECT_EQ(getInstType(w, S), INST_TRIS) << w;
        // The mask drops the opcode bits 0x60, leaving the 3-bit register number: 0x0065 gives 5.
        EXPECT_EQ(getOperandOne(w, S), w & 7) << w;
    }
    EXPECT_EQ(getOperandOne(0x0062, S), 0);
    EXPECT_EQ(getOperandOne(0x0063, S), 0);

    uint16_t w = 0x0065;
    // Register 2 turns the word into 0x0062, which is OPTION, so the setter changes the type as a
    // side effect.
    setOperandOne(&w, 2, S);
    EXPECT_EQ(w, 0x0062);
    EXPECT_EQ(getInstType(w, S), INST_OPTION);
    w = 0x0060; // TRIS with register 0 is NOP, which has no operand to set
    setOperandOne(&w, 5, S);
    EXPECT_EQ(w, 0x0060);

    const std::pair<uint16_t, int> overTris[] = {
        {0x0000, INST_NOP}, {0x0002, INST_OPTION}, {0x0003, INST_SLEEP}, {0x0004, INST_CLRWDT}};
    for (auto [from, decoded] : overTris) {
        uint16_t word = from;
        // The encoder adds 0x60 and keeps bits 0-2, so 0x0003 becomes 0x0063 and reads as SLEEP.
        // This is why the TRIS row of the table starts from 0x0005, whose register number belongs
        // to no earlier row.
        setInstType(&word, INST_TRIS, S);
        EXPECT_EQ(getInstType(word, S), decoded) << from;
    }
}

TEST(Core14, IgnoredBitsAreNeitherReadNorPrintedAndAreKept) {
    // CLRW ignores bits 0-6, NOP bits 5-6, MOVLW and RETLW bits 8-9, ADDLW and SUBLW bit 8.
    for (uint16_t w = 0x0100; w <= 0x017F; ++w) {
        uint8_t used = 0;
        // All 128 words must print the same text, with no trace of the ignored bits.
        EXPECT_EQ(std::string(disasm(0, w, 0, &used, S, 0)), "CLRW      ") << w;
    }
    // Bits 8-9 are set in this MOVLW word, but the literal is only the low 8 bits, so it reads as
    // 0.
    EXPECT_EQ(getOperandOne(0x3300, S), 0x00);
    uint8_t used = 0;
    // ADDLW starts at 0x3E00 and ignores bit 8, so 0x3FFF prints the literal 0xff and not 0x1ff.
    EXPECT_EQ(std::string(disasm(0, 0x3FFF, 0, &used, S, 0)), "ADDLW     0xff");
    EXPECT_EQ(std::string(disasm(0, 0x37AB, 0, &used, S, 0)), "RETLW     0xab");
    for (uint16_t w = 0x3E00; w <= 0x3FFF; ++w) {
        // ASSERT_EQ ends the test at the first wrong word, so a broken row gives one message and
        // not up to 512.
        ASSERT_EQ(getInstType(w, S), INST_ADDLW) << w;
    }
    for (uint16_t w = 0x3C00; w <= 0x3DFF; ++w) {
        ASSERT_EQ(getInstType(w, S), INST_SUBLW) << w;
    }
    EXPECT_EQ(getInstType(0xFFFF, S), INST_ADDLW);
    EXPECT_EQ(getOperandOne(0xFFFF, S), 0xFF);

    uint16_t w = 0x3300;
    setOperandOne(&w, 0x1FF, S);
    EXPECT_EQ(w, 0x33FF); // bits 8-9 of MOVLW kept, the value cut to 8 bits
}

TEST(Core14, EncodersKeepEveryBitOutsideTheirField) {
    // Bits a row ignores count as outside its opcode and survive encoding. NOP on 0xFFFF keeps
    // bits 14-15 and 5-6, giving 0xC060, and MOVLW keeps bits 8-9 as well as its literal, giving
    // 0xF3FF. CALL on 0x1234 keeps the low 11 bits, 0x234, and gives 0x2234.
    checkEncodes(S, {
                        {0xFFFF, INST_NOP, 0xC060},
                        {0x3FFF, INST_NOP, 0x0060},
                        {0x0000, INST_TRIS, 0x0060},
                        {0x1234, INST_CALL, 0x2234},
                        {0xFFFF, INST_MOVLW, 0xF3FF},
                        {0x0000, INST_BSF, 0x1400},
                        {0x0000, INST_RETLW, 0x3400},
                    });
    // NOP written over 0x3FFF leaves 0x0060, which still reads back as NOP because its row comes
    // before TRIS.
    EXPECT_EQ(getInstType(0x0060, S), INST_NOP);
    // Values are cut to the field before they are shifted: bit number 9 becomes 1 and adds 0x80,
    // so 0x1000 turns into 0x1080. RETURN, OPTION and SLEEP have no operand and stay unchanged,
    // and a register of 0xFFFF fills just 7 bits, leaving bits 14-15 of 0xC700 as they were.
    checkSets(S, {
                     {0x1400, 1, 3, 0x1403},
                     {0x1403, 2, 5, 0x1683},
                     {0x3400, 1, 0x1FF, 0x34FF},
                     {0x3000, 1, 0x1FF, 0x30FF},
                     {0x1000, 2, 9, 0x1080},
                     {0x0700, 2, 2, 0x0700},
                     {0x0700, 2, 3, 0x0780},
                     {0x0008, 1, 5, 0x0008},
                     {0x0062, 1, 5, 0x0062},
                     {0x0063, 1, 5, 0x0063},
                     {0xC700, 1, 0xFFFF, 0xC77F},
                 });
}

TEST(Core14, PropertyQueries) {
    EXPECT_EQ(getOperandOneReloct(INST_CALL, S), -1);
    // GOTO carries its whole 11-bit operand in one word here, so no second word is expected.
    EXPECT_EQ(hasWord2(INST_GOTO, S), 0);
    // Bit 7 belongs to the opcode in CLRF and MOVWF, where other register instructions keep the
    // destination; it separates CLRF (0x0180) from CLRW (0x0100).
    EXPECT_EQ(hasOperandTwo(INST_CLRF, S), 0);
    EXPECT_EQ(hasOperandTwo(INST_MOVWF, S), 0);
    EXPECT_EQ(hasOperandTwo(INST_BTFSC, S), 1);
}

TEST(Core14, MnemonicLookup) {
    std::vector<MnemonicCase> cases = {
        {"tris", 0, INST_TRIS}, {"oPtIoN", 0, INST_OPTION}, {"movlw", 0, INST_MOVLW}};
    // MOVLB is an instruction of another family, and the misspelt names show that only a whole
    // name matches: neither spaces nor a shortened form are accepted.
    for (const char* name : {"MOVLB", "BANKSEL", "PAGESEL", "CLRWDT ", " MOVLW", "MOVL", ""})
        cases.push_back({name, 0, 0});
    checkMnemonics(S, cases);
}

TEST(Core14DeathTest, UndecodableWordsAndForeignTypesAbort) {
    // The validity query answers 0 for words on which the decoder aborts, so it can be asked
    // first. 0x0068 lies just past the last TRIS word, and 0x3B00 differs from XORLW in bit 8,
    // which that row doesn't ignore.
    for (uint16_t w : {0x0001, 0x0068, 0x3B00}) {
        EXPECT_EQ(isOpcodeValid(w, S, 0), 0) << w;
    }
    EXPECT_DEATH(getInstType(0x0001, S), kDvinstAbort);
    // This is 0x3B00 with bits 14-15 set; they are ignored, so the word is just as undecodable.
    EXPECT_DEATH(getInstType(0xFB00, S), kDvinstAbort);
    uint8_t used = 0;
    EXPECT_DEATH(disasm(0, 0x0068, 0, &used, S, 0), kDvinstAbort);
    uint16_t w = 0x3B00;
    EXPECT_DEATH(setOperandOne(&w, 1, S), kDvinstAbort);
    EXPECT_DEATH(setOperandThree(&w, 1, S), kDvinstAbort);
    // The word plays no part in these queries: they abort because MOVLB has no row in Core14.
    EXPECT_DEATH(hasOperandOne(INST_MOVLB, S), kDvinstAbort);
    EXPECT_DEATH(hasWord2(INST_MOVLB, S), kDvinstAbort);
    EXPECT_DEATH(getWord2Reloct(INST_MOVLB, S), kDvinstAbort);
    EXPECT_DEATH(setInstType(&w, INST_MOVLB, S), kDvinstAbort);
}

} // namespace
