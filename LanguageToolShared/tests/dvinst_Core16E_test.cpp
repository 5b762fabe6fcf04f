// The Core16E instruction set: byte-addressed program memory, two-word instructions, extended mode.
#include "CoffFile.h"
#include "InstCase.h"
#include "dvinst.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Given to the decoder calls and to the shared check helpers alike, so each case runs against this
// one instruction set.
constexpr int S = INSTSET_CORE16E;
// Values of the mode argument. It affects validity, mnemonic lookup and the indexed operand form,
// but getInstType takes no mode.
constexpr int PLAIN = 0;
constexpr int EXTENDED = 1;

// One word of every type, in the decoder's test order, at address 0x1000. The extended-mode-only types
// and the indexed forms are shown in extended mode, everything else in the plain mode.
const std::vector<WordCase> kCases = {
    {0xF0AA, INST_WORD2, {0xAA, 0, 0}, 1, "WORD2     0xaa"},
    {0xEF05, INST_GOTO, {0x05, 0, 0}, 1, "GOTO      0x2460a", 0xF123, PLAIN, 2},
    {0xEE1F, INST_LFSR, {0x1, 0xF, 0}, 2, "LFSR      0x1,0xf45", 0xFF45, PLAIN, 2},
    {0xED05, INST_CALL, {0x05, 1, 0}, 2, "CALL      0x2460a,0x1", 0xF123, PLAIN, 2},
    {0xEB85, INST_MOVSS, {0x05, 0, 0}, 2, "MOVSS     [0x5],[0x23]", 0xF0A3, EXTENDED, 2},
    {0xEB05, INST_MOVSF, {0x05, 0, 0}, 2, "MOVSF     [0x5],0x123", 0xF123, EXTENDED, 2},
    {0xEA12, INST_PUSHL, {0x12, 0, 0}, 1, "PUSHL     0x12", 0, EXTENDED},
    {0xE9C5, INST_SUBULNK, {0x05, 0, 0}, 1, "SUBULNK   0x5", 0, EXTENDED},
    {0xE955, INST_SUBFSR, {0x1, 0x15, 0}, 2, "SUBFSR    0x1,0x15", 0, EXTENDED},
    {0xE8C5, INST_ADDULNK, {0x05, 0, 0}, 1, "ADDULNK   0x5", 0, EXTENDED},
    {0xE855, INST_ADDFSR, {0x1, 0x15, 0}, 2, "ADDFSR    0x1,0x15", 0, EXTENDED},
    {0xE7FF, INST_BNN, {0xFF, 0, 0}, 1, "BNN       0x1000"},
    {0xE601, INST_BN, {0x01, 0, 0}, 1, "BN        0x1004"},
    {0xE57F, INST_BNOV, {0x7F, 0, 0}, 1, "BNOV      0x1100"},
    {0xE480, INST_BOV, {0x80, 0, 0}, 1, "BOV       0xf02"},
    {0xE300, INST_BNC, {0x00, 0, 0}, 1, "BNC       0x1002"},
    {0xE210, INST_BC, {0x10, 0, 0}, 1, "BC        0x1022"},
    {0xE1FE, INST_BNZ, {0xFE, 0, 0}, 1, "BNZ       0xffe"},
    {0xE0FF, INST_BZ, {0xFF, 0, 0}, 1, "BZ        0x1000"},
    {0xD801, INST_RCALL, {0x001, 0, 0}, 1, "RCALL     0x1004"},
    {0xD3FF, INST_BRA, {0x3FF, 0, 0}, 1, "BRA       0x1800"},
    {0xC123, INST_MOVFF, {0x123, 0, 0}, 2, "MOVFF     0x123,0x456", 0xF456, PLAIN, 2},
    {0xB360, INST_BTFSC, {0x60, 1, 1}, 3, "BTFSC     0x60,0x1,0x1"},
    {0xA000, INST_BTFSS, {0x00, 0, 0}, 3, "BTFSS     0x0,0x0,0x0"},
    {0x9E5F, INST_BCF, {0x5F, 7, 0}, 3, "BCF       [0x5f],0x7", 0, EXTENDED},
    {0x8F00, INST_BSF, {0x00, 7, 1}, 3, "BSF       0x0,0x7,0x1", 0, EXTENDED},
    {0x7A80, INST_BTG, {0x80, 5, 0}, 3, "BTG       0x80,0x5,0x0", 0, EXTENDED},
    {0x6E5F, INST_MOVWF, {0x5F, 0, 0}, 2, "MOVWF     [0x5f]", 0, EXTENDED},
    {0x6D12, INST_NEGF, {0x12, 1, 0}, 2, "NEGF      0x12,0x1"},
    {0x6A00, INST_CLRF, {0x00, 0, 0}, 2, "CLRF      [0x0]", 0, EXTENDED},
    {0x68FF, INST_SETF, {0xFF, 0, 0}, 2, "SETF      0xff,0x0"},
    {0x6701, INST_TSTFSZ, {0x01, 1, 0}, 2, "TSTFSZ    0x1,0x1"},
    {0x6402, INST_CPFSGT, {0x02, 0, 0}, 2, "CPFSGT    0x2,0x0"},
    {0x6303, INST_CPFSEQ, {0x03, 1, 0}, 2, "CPFSEQ    0x3,0x1"},
    {0x6004, INST_CPFSLT, {0x04, 0, 0}, 2, "CPFSLT    0x4,0x0"},
    {0x5E05, INST_SUBWF, {0x05, 1, 0}, 3, "SUBWF     0x5,0x1,0x0"},
    {0x5906, INST_SUBWFB, {0x06, 0, 1}, 3, "SUBWFB    0x6,0x0,0x1"},
    {0x5707, INST_SUBFWB, {0x07, 1, 1}, 3, "SUBFWB    0x7,0x1,0x1"},
    {0x5008, INST_MOVF, {0x08, 0, 0}, 3, "MOVF      0x8,0x0,0x0"},
    {0x4E09, INST_DCFSNZ, {0x09, 1, 0}, 3, "DCFSNZ    0x9,0x1,0x0"},
    {0x490A, INST_INFSNZ, {0x0A, 0, 1}, 3, "INFSNZ    0xa,0x0,0x1"},
    {0x470B, INST_RLNCF, {0x0B, 1, 1}, 3, "RLNCF     0xb,0x1,0x1"},
    {0x400C, INST_RRNCF, {0x0C, 0, 0}, 3, "RRNCF     0xc,0x0,0x0"},
    {0x3E0D, INST_INCFSZ, {0x0D, 1, 0}, 3, "INCFSZ    0xd,0x1,0x0"},
    {0x390E, INST_SWAPF, {0x0E, 0, 1}, 3, "SWAPF     0xe,0x0,0x1"},
    {0x370F, INST_RLCF, {0x0F, 1, 1}, 3, "RLCF      0xf,0x1,0x1"},
    {0x3010, INST_RRCF, {0x10, 0, 0}, 3, "RRCF      0x10,0x0,0x0"},
    {0x2E11, INST_DECFSZ, {0x11, 1, 0}, 3, "DECFSZ    0x11,0x1,0x0"},
    {0x2912, INST_INCF, {0x12, 0, 1}, 3, "INCF      0x12,0x0,0x1"},
    {0x245F, INST_ADDWF, {0x5F, 0, 0}, 3, "ADDWF     [0x5f],0x0", 0, EXTENDED},
    {0x2213, INST_ADDWFC, {0x13, 1, 0}, 3, "ADDWFC    0x13,0x1,0x0"},
    {0x1F14, INST_COMF, {0x14, 1, 1}, 3, "COMF      0x14,0x1,0x1"},
    {0x1815, INST_XORWF, {0x15, 0, 0}, 3, "XORWF     0x15,0x0,0x0"},
    {0x1616, INST_ANDWF, {0x16, 1, 0}, 3, "ANDWF     0x16,0x1,0x0"},
    {0x1117, INST_IORWF, {0x17, 0, 1}, 3, "IORWF     0x17,0x0,0x1"},
    {0x0F18, INST_ADDLW, {0x18, 0, 0}, 1, "ADDLW     0x18"},
    {0x0E19, INST_MOVLW, {0x19, 0, 0}, 1, "MOVLW     0x19"},
    {0x0D1A, INST_MULLW, {0x1A, 0, 0}, 1, "MULLW     0x1a"},
    {0x0C1B, INST_RETLW, {0x1B, 0, 0}, 1, "RETLW     0x1b"},
    {0x0B1C, INST_ANDLW, {0x1C, 0, 0}, 1, "ANDLW     0x1c"},
    {0x0A1D, INST_XORLW, {0x1D, 0, 0}, 1, "XORLW     0x1d"},
    {0x091E, INST_IORLW, {0x1E, 0, 0}, 1, "IORLW     0x1e"},
    {0x081F, INST_SUBLW, {0x1F, 0, 0}, 1, "SUBLW     0x1f"},
    {0x0620, INST_DECF, {0x20, 1, 0}, 3, "DECF      0x20,0x1,0x0"},
    {0x0321, INST_MULWF, {0x21, 1, 0}, 2, "MULWF     0x21,0x1"},
    {0x01FF, INST_MOVLB, {0xFF, 0, 0}, 1, "MOVLB     0xff"},
    {0x00FF, INST_RESET, {0, 0, 0}, 0, "RESET     "},
    {0x00E1, INST_TRET, {0, 0, 0}, 0, "TRET      "},
    {0x00E0, INST_TRAP, {0, 0, 0}, 0, "TRAP      "},
    {0x0022, INST_PAUSE, {0, 0, 0}, 0, "PAUSE     "},
    {0x0021, INST_LOG, {0, 0, 0}, 0, "LOG       "},
    {0x0020, INST_STOP, {0, 0, 0}, 0, "STOP      "},
    {0x0014, INST_CALLW, {0, 0, 0}, 0, "CALLW     ", 0, EXTENDED},
    {0x0013, INST_RETURN, {1, 0, 0}, 1, "RETURN    0x1"},
    {0x0010, INST_RETFIE, {0, 0, 0}, 1, "RETFIE    0x0"},
    {0x000F, INST_TBLWTPREINC, {0, 0, 0}, 0, "TBLWTPREINC"},
    {0x000E, INST_TBLWTPOSTDEC, {0, 0, 0}, 0, "TBLWTPOSTDEC"},
    {0x000D, INST_TBLWTPOSTINC, {0, 0, 0}, 0, "TBLWTPOSTINC"},
    {0x000C, INST_TBLWT, {0, 0, 0}, 0, "TBLWT     "},
    {0x000B, INST_TBLRDPREINC, {0, 0, 0}, 0, "TBLRDPREINC"},
    {0x000A, INST_TBLRDPOSTDEC, {0, 0, 0}, 0, "TBLRDPOSTDEC"},
    {0x0009, INST_TBLRDPOSTINC, {0, 0, 0}, 0, "TBLRDPOSTINC"},
    {0x0008, INST_TBLRD, {0, 0, 0}, 0, "TBLRD     "},
    {0x0007, INST_DAW, {0, 0, 0}, 0, "DAW       "},
    {0x0006, INST_POP, {0, 0, 0}, 0, "POP       "},
    {0x0005, INST_PUSH, {0, 0, 0}, 0, "PUSH      "},
    {0x0004, INST_CLRWDT, {0, 0, 0}, 0, "CLRWDT    "},
    {0x0003, INST_SLEEP, {0, 0, 0}, 0, "SLEEP     "},
    {0x0001, INST_HALT, {0, 0, 0}, 0, "HALT      "},
    {0x0000, INST_NOP, {0, 0, 0}, 0, "NOP       "},
};

// Operand values in kCases are the fields of the first word alone. LFSR 0xEE1F lists 0x1 and 0xF,
// and its line shows 0xf45 only because the second word 0xFF45 adds the low byte. MOVFF likewise
// counts two operands but lists 0 for the second. A type added to the instruction set needs a row
// here.
TEST(Core16E, EveryTypeDecodesEncodesAndDisassembles) {
    expectEveryTypeOnce(S, kCases);
    for (const WordCase& c : kCases) {
        checkWordCase(S, c);
    }
}

// The types with anything but -1 and no second word in their relocation and second-word columns.
struct TypeProperties {
    int type;
    // Relocation expected for operand one, or -1 when it has none. The _F relocation of the
    // register set is not repeated in these rows but comes from kRegisterRelocated.
    int reloct1;
    // Of the types listed, only LFSR has one: its operand two starts in the first word, so that
    // part is relocated separately from the part in the second word.
    int reloct2;
    // 1 when the instruction is followed by a second word, 0 otherwise, as hasWord2 returns it.
    int word2;
    // Number of the operand that the second word completes: 1 for GOTO and CALL, 2 for LFSR,
    // MOVFF, MOVSF and MOVSS. Types without a second word give -1 or, for RCALL, TRET and TRAP, 0,
    // so hasWord2 is the call that tells whether there is one.
    int word2Arg;
    // Relocation of the second word. GOTO and CALL share one, as do MOVFF and MOVSF, while MOVSS
    // has a second word but no relocation for it.
    int word2Reloct;
    // Set for types whose mnemonic is found only in extended mode.
    bool extendedOnly;
};
// Stands for "none" in the table below, the value the relocation getters and getWord2Arg return
// when there is nothing to report.
constexpr int N = -1;
// A row here replaces the default expectation as a whole, so it must state each column and not
// just the unusual one. Types in neither this table nor kRegisterRelocated, such as NOP or RETURN,
// are expected to have no relocation and no second word.
const TypeProperties kProperties[] = {
    {INST_GOTO, RELOCT_GOTO, N, 1, 1, RELOCT_CALL2, false},
    {INST_LFSR, N, RELOCT_LFSR1, 1, 2, RELOCT_LFSR2, false},
    {INST_CALL, RELOCT_CALL, N, 1, 1, RELOCT_CALL2, false},
    {INST_MOVSS, N, N, 1, 2, N, true},
    {INST_MOVSF, N, N, 1, 2, RELOCT_FF2, true},
    {INST_PUSHL, RELOCT_LOW, N, 0, N, N, true},
    {INST_SUBULNK, N, N, 0, N, N, true},
    {INST_SUBFSR, N, N, 0, N, N, true},
    {INST_ADDULNK, N, N, 0, N, N, true},
    {INST_ADDFSR, N, N, 0, N, N, true},
    {INST_BNN, RELOCT_CONDBRA, N, 0, N, N, false},
    {INST_BN, RELOCT_CONDBRA, N, 0, N, N, false},
    {INST_BNOV, RELOCT_CONDBRA, N, 0, N, N, false},
    {INST_BOV, RELOCT_CONDBRA, N, 0, N, N, false},
    {INST_BNC, RELOCT_CONDBRA, N, 0, N, N, false},
    {INST_BC, RELOCT_CONDBRA, N, 0, N, N, false},
    {INST_BNZ, RELOCT_CONDBRA, N, 0, N, N, false},
    {INST_BZ, RELOCT_CONDBRA, N, 0, N, N, false},
    {INST_RCALL, RELOCT_BRA, N, 0, 0, N, false},
    {INST_BRA, RELOCT_BRA, N, 0, N, N, false},
    {INST_MOVFF, RELOCT_FF1, N, 1, 2, RELOCT_FF2, false},
    {INST_MOVLB, RELOCT_MOVLB, N, 0, N, N, false},
    {INST_TRET, N, N, 0, 0, N, false},
    {INST_TRAP, N, N, 0, 0, N, false},
    {INST_CALLW, N, N, 0, N, N, true},
};

// The types whose operand one is relocated as a register (the byte, bit and literal instructions).
const std::set<int> kRegisterRelocated = {
    INST_BTFSC, INST_BTFSS,  INST_BCF,    INST_BSF,    INST_BTG,    INST_MOVWF,  INST_NEGF,   INST_CLRF,
    INST_SETF,  INST_TSTFSZ, INST_CPFSGT, INST_CPFSEQ, INST_CPFSLT, INST_SUBWF,  INST_SUBWFB, INST_SUBFWB,
    INST_MOVF,  INST_DCFSNZ, INST_INFSNZ, INST_RLNCF,  INST_RRNCF,  INST_INCFSZ, INST_SWAPF,  INST_RLCF,
    INST_RRCF,  INST_DECFSZ, INST_INCF,   INST_ADDWF,  INST_ADDWFC, INST_COMF,   INST_XORWF,  INST_ANDWF,
    INST_IORWF, INST_ADDLW,  INST_MOVLW,  INST_MULLW,  INST_RETLW,  INST_ANDLW,  INST_XORLW,  INST_IORLW,
    INST_SUBLW, INST_DECF,   INST_MULWF,
};

// Builds the expected properties of each type, from the default or from its kProperties row, and
// compares them with the getters and with the mnemonic lookup in both modes.
TEST(Core16E, RelocationsSecondWordsAndExtendedOnlyTypes) {
    int extendedOnly = 0;
    for (int type : typesOf(S)) {
        // Adds the mnemonic to failure messages, which would otherwise not tell which type of the
        // loop failed.
        SCOPED_TRACE(getInstName(type));
        // Default for a type without its own row: a register relocation if it is in the set,
        // nothing else. The loop below overwrites all of it when a row exists, so a row takes
        // precedence over the set.
        TypeProperties expected{type, kRegisterRelocated.count(type) ? RELOCT_F : N, N, 0, N, N, false};
        for (const TypeProperties& p : kProperties) {
            if (p.type == type) {
                expected = p;
            }
        }
        EXPECT_EQ(getOperandOneReloct(type, S), expected.reloct1);
        EXPECT_EQ(getOperandTwoReloct(type, S), expected.reloct2);
        // No type relocates operand three, not even those that have one, such as BTFSC with its
        // access bit.
        EXPECT_EQ(getOperandThreeReloct(type, S), -1);
        // The last argument counts operands from 0, so 1 asks for operand two and must agree with
        // getOperandTwoReloct.
        EXPECT_EQ(getOperandReloct(static_cast<uint16_t>(type), S, 1), expected.reloct2);
        EXPECT_EQ(hasWord2(type, S), expected.word2);
        EXPECT_EQ(getWord2Arg(type, S), expected.word2Arg);
        // The general getters and their _Core16E counterparts must give the same answer for each
        // type; the same pairing is checked for the relocation of the second word.
        EXPECT_EQ(getWord2Arg_Core16E(type), expected.word2Arg);
        EXPECT_EQ(getWord2Reloct(type, S), expected.word2Reloct);
        EXPECT_EQ(getWord2Reloct_Core16E(type), expected.word2Reloct);
        int found = 0;
        // The lookup returns 1 for success and 0 for failure. An extended-only name must fail in
        // plain mode.
        EXPECT_EQ(mnemonic2type(getInstName(type), &found, S, PLAIN), expected.extendedOnly ? 0 : 1);
        EXPECT_EQ(mnemonic2type(getInstName(type), &found, S, EXTENDED), 1);
        // Checked after the extended lookup, which has to succeed for every type, so the value is
        // meaningful for the extended-only ones too.
        EXPECT_EQ(found, type);
        extendedOnly += expected.extendedOnly;
    }
    // MOVSS, MOVSF, PUSHL, SUBULNK, SUBFSR, ADDULNK, ADDFSR and CALLW. The count also fails if
    // typesOf were to return nothing and the loop above checked nothing.
    EXPECT_EQ(extendedOnly, 8);
}

// SUBULNK and ADDULNK occupy the part of the SUBFSR and ADDFSR ranges where bits 6 and 7 are both
// set. The decoder must try the narrower pattern first, and a setter that fills those two bits
// turns one instruction into the other.
TEST(Core16E, OverlappingRowsAndWhatTheSettersDoToThem) {
    for (uint16_t w = 0xE9C0; w <= 0xE9FF; ++w) {
        ASSERT_EQ(getInstType(w, S), INST_SUBULNK) << w;
    }
    for (uint16_t w = 0xE8C0; w <= 0xE8FF; ++w) {
        ASSERT_EQ(getInstType(w, S), INST_ADDULNK) << w;
    }
    // A 32-bit counter is needed because the range ends at 0xFFFF, where a uint16_t would wrap to
    // 0 and loop forever.
    for (uint32_t w = 0xF000; w <= 0xFFFF; ++w) {
        ASSERT_EQ(getInstType(static_cast<uint16_t>(w), S), INST_WORD2) << w;
    }
    uint16_t w = 0xE805;
    // Operand one of ADDFSR is bits 6-7. Writing 3 there adds 0xC0, so 0xE805 becomes 0xE8C5,
    // which decodes as ADDULNK.
    setOperandOne(&w, 3, S);
    EXPECT_EQ(w, 0xE8C5);
    EXPECT_EQ(getInstType(w, S), INST_ADDULNK);
    // The setters find the operand layout by decoding the word as it is now, not as it was when
    // the caller started. Set operand two before operand one if the latter may be 3.
    setOperandTwo(&w, 0x3F, S); // ADDULNK has no operand two
    EXPECT_EQ(w, 0xE8C5);
    w = 0xE905;
    setOperandOne(&w, 3, S);
    EXPECT_EQ(getInstType(w, S), INST_SUBULNK);
    // Reading back does not return the 3 just written: the word is now SUBULNK, whose operand one
    // is the low six bits, here 5.
    EXPECT_EQ(getOperandOne(w, S), 0x05);
}

// Validity depends on the mode, but decoding does not. A caller that wants to reject extended-only
// words in plain mode must ask isOpcodeValid, because getInstType and disasm accept them.
TEST(Core16E, ExtendedModeOnlyWordsDecodeInBothModesButAreValidInOne) {
    // One word each of ADDFSR, CALLW, MOVSS and PUSHL.
    for (uint16_t word : {0xE800, 0x0014, 0xEBFF, 0xEA00}) {
        EXPECT_EQ(isOpcodeValid(word, S, PLAIN), 0) << word;
        EXPECT_EQ(isOpcodeValid(word, S, EXTENDED), 1) << word;
        EXPECT_EQ(isOpcodeValid(word, S, 7), 1) << word; // any non-zero mode
    }
    EXPECT_EQ(getInstType(0xE800, S), INST_ADDFSR);
    EXPECT_EQ(getInstType(0x0014, S), INST_CALLW);
    uint8_t used = 0;
    // The plain mode still prints the extended-only instruction in full, the same line as in
    // extended mode.
    EXPECT_EQ(std::string(disasm(0, 0xE800, 0, &used, S, PLAIN)), "ADDFSR    0x0,0x0");
    EXPECT_EQ(std::string(disasm(0, 0xE800, 0, &used, S, EXTENDED)), "ADDFSR    0x0,0x0");
    // A second word is a valid opcode by itself in both modes, which lets it decode as WORD2 when
    // it stands alone.
    EXPECT_EQ(isOpcodeValid(0xF000, S, PLAIN), 1);
    EXPECT_EQ(isOpcodeValid(0xF000, S, EXTENDED), 1);
}

TEST(Core16E, IndexedFormInExtendedMode) {
    // The columns are address, word, second word, mode, expected line and words used. The
    // bracketed form needs three things at once: extended mode, a file operand of at most 0x5F,
    // and bit 8 clear. The rows change one of them at a time, starting from 0x245F: 0x2460 raises
    // the operand, 0x255F sets bit 8, and the PLAIN row changes the mode.
    checkLines(S, {
                      {0, 0x245F, 0, EXTENDED, "ADDWF     [0x5f],0x0", 1},
                      {0, 0x2460, 0, EXTENDED, "ADDWF     0x60,0x0,0x0", 1}, // above the offset range
                      {0, 0x255F, 0, EXTENDED, "ADDWF     0x5f,0x0,0x1", 1}, // access bit set
                      {0, 0x265F, 0, EXTENDED, "ADDWF     [0x5f],0x1", 1},   // the destination stays
                      {0, 0x245F, 0, PLAIN, "ADDWF     0x5f,0x0,0x0", 1},
                      {0, 0x6E5F, 0, EXTENDED, "MOVWF     [0x5f]", 1},
                      {0, 0x6E5F, 0, PLAIN, "MOVWF     0x5f,0x0", 1},
                      {0, 0x6F5F, 0, EXTENDED, "MOVWF     0x5f,0x1", 1},
                      {0, 0x9E5F, 0, EXTENDED, "BCF       [0x5f],0x7", 1},
                      {0, 0x9E5F, 0, PLAIN, "BCF       0x5f,0x7,0x0", 1},
                      {0, 0x6A00, 0, EXTENDED, "CLRF      [0x0]", 1},
                      {0, 0x0200, 0, EXTENDED, "MULWF     [0x0]", 1},
                      {0, 0x0400, 0, EXTENDED, "DECF      [0x0],0x0", 1},
                      // MOVSF and MOVSS show brackets in both modes; literal forms never do.
                      {0, 0xEB05, 0xF123, PLAIN, "MOVSF     [0x5],0x123", 2},
                      {0, 0xEB05, 0xF123, EXTENDED, "MOVSF     [0x5],0x123", 2},
                      {0, 0x0E05, 0, EXTENDED, "MOVLW     0x5", 1},
                  });
}

// A target is address + 2 + 2 * offset, with the offset sign-extended from 8 or 11 bits and the
// sum kept to 32 bits. 0xD7FE holds -2, so at address 0 the target is 2 - 4 = 0xfffffffe. At
// 0xFFFFFFFE the following instruction is at 0, so 0xE77F reaches 2 * 0x7F = 0xfe.
TEST(Core16E, RelativeTargetsWrapInThirtyTwoBits) {
    checkLines(S, {
                      {0x1000, 0xE0FF, 0, PLAIN, "BZ        0x1000", 1},
                      {0x1000, 0xE07F, 0, PLAIN, "BZ        0x1100", 1},
                      {0x1000, 0xE080, 0, PLAIN, "BZ        0xf02", 1},
                      {0x1000, 0xD3FF, 0, PLAIN, "BRA       0x1800", 1},
                      {0x1000, 0xD400, 0, PLAIN, "BRA       0x802", 1},
                      {0, 0xD7FF, 0, PLAIN, "BRA       0x0", 1},
                      {0, 0xD7FE, 0, PLAIN, "BRA       0xfffffffe", 1},
                      {0, 0xDC00, 0, PLAIN, "RCALL     0xfffff802", 1},
                      {0, 0xE680, 0, PLAIN, "BN        0xffffff02", 1},
                      {0xFFFFFFFE, 0xD000, 0, PLAIN, "BRA       0x0", 1},
                      {0xFFFFFFFE, 0xE77F, 0, PLAIN, "BNN       0xfe", 1},
                  });
}

TEST(Core16E, TwoWordInstructionsWithAndWithoutAValidSecondWord) {
    // The rejected second words cover an ordinary instruction (0x1234), another two-word
    // instruction (0xEE00), undecodable words (0x0002, 0xEEFF) and an extended-only word (0xE800).
    // None may change the line or abort, in either mode. CALL keeps its last operand in all of
    // them because bit 8 is in the first word.
    checkLines(
        S,
        {
            {0x1000, 0xED05, 0xF123, PLAIN, "CALL      0x2460a,0x1", 2},
            {0x1000, 0xED05, 0x1234, PLAIN, "CALL      ???,0x1", 1},
            {0x1000, 0xED05, 0xEE00, PLAIN, "CALL      ???,0x1", 1},
            {0x1000, 0xED05, 0x0002, PLAIN, "CALL      ???,0x1", 1}, // undecodable: no continuation, no abort
            {0x1000, 0xED05, 0xEEFF, EXTENDED, "CALL      ???,0x1", 1},
            {0x1000, 0xEC05, 0xF123, PLAIN, "CALL      0x2460a,0x0", 2},
            {0, 0xEFFF, 0xFFFF, PLAIN, "GOTO      0x1ffffe", 2},
            {0, 0xEF00, 0x1234, PLAIN, "GOTO      ???", 1},
            {0, 0xEF00, 0xE800, PLAIN, "GOTO      ???", 1}, // extended-only word, invalid in the plain mode
            {0, 0xEF00, 0xE800, EXTENDED, "GOTO      ???", 1},
            {0, 0xEE1F, 0xFF45, PLAIN, "LFSR      0x1,0xf45", 2},
            {0, 0xEE1F, 0x0000, PLAIN, "LFSR      0x1,???", 1},
            {0, 0xEE30, 0xF000, PLAIN, "LFSR      0x3,0x0", 2},
            {0, 0xC123, 0xF456, PLAIN, "MOVFF     0x123,0x456", 2},
            {0, 0xC123, 0x0456, PLAIN, "MOVFF     0x123,???", 1},
            {0, 0xEB05, 0xF123, EXTENDED, "MOVSF     [0x5],0x123", 2},
            {0, 0xEB05, 0x0123, EXTENDED, "MOVSF     [0x5],???", 1},
            {0, 0xEB85, 0xF0A3, EXTENDED, "MOVSS     [0x5],[0x23]", 2},
            {0, 0xEBFF, 0xFFFF, EXTENDED, "MOVSS     [0x7f],[0x7f]", 2},
            {0, 0xEB85, 0x00A3, EXTENDED, "MOVSS     [0x5],???", 1},
            {0, 0xF0AA, 0xF0AA, PLAIN, "WORD2     0xaa", 1}, // a lone second word
            {0, 0xFFFF, 0, PLAIN, "WORD2     0xfff", 1},
        });
}

// A word met again is shown as before, but a branch still shows the target of its own address, a
// two-word instruction that of its own second word, and a byte instruction the form of its own mode.
TEST(Core16E, LinesOfWordsMetBeforeFollowTheirAddressSecondWordAndMode) {
    checkLines(S, {
                      {0x1000, 0xD000, 0, PLAIN, "BRA       0x1002", 1},
                      {0x2000, 0xD000, 0, PLAIN, "BRA       0x2002", 1},
                      {0x1000, 0xD000, 0, PLAIN, "BRA       0x1002", 1},
                      {0, 0xEF05, 0xF123, PLAIN, "GOTO      0x2460a", 2},
                      {0, 0xEF05, 0xF000, PLAIN, "GOTO      0xa", 2},
                      {0, 0xEF05, 0x1234, PLAIN, "GOTO      ???", 1},
                      {0, 0xEF05, 0xF123, PLAIN, "GOTO      0x2460a", 2},
                      {0, 0xEF05, 0x1234, PLAIN, "GOTO      ???", 1},
                      {0, 0xC012, 0xF345, PLAIN, "MOVFF     0x12,0x345", 2},
                      {0, 0xC012, 0xF345, EXTENDED, "MOVFF     0x12,0x345", 2},
                      {0, 0xEB85, 0xF0A3, EXTENDED, "MOVSS     [0x5],[0x23]", 2},
                      {0, 0xEB85, 0xF0A3, PLAIN, "MOVSS     [0x5],[0x23]", 2},
                      {0, 0x2625, 0, PLAIN, "ADDWF     0x25,0x1,0x0", 1},
                      {0, 0x2625, 0, EXTENDED, "ADDWF     [0x25],0x1", 1},
                      {0x40, 0x2625, 0, PLAIN, "ADDWF     0x25,0x1,0x0", 1},
                  });
}

// The mnemonic is padded to ten columns even with no operand after it, so NOP ends in blanks,
// while the 12 characters of TBLRDPOSTDEC are neither cut nor followed by one.
TEST(Core16E, OtherLines) {
    checkLines(S, {
                      {0, 0x0000, 0, PLAIN, "NOP       ", 1},
                      {0, 0x000A, 0, PLAIN, "TBLRDPOSTDEC", 1},
                      {0, 0x01FF, 0, PLAIN, "MOVLB     0xff", 1},
                      {0, 0x0013, 0, PLAIN, "RETURN    0x1", 1},
                      {0, 0xE8C5, 0, EXTENDED, "ADDULNK   0x5", 1},
                      {0, 0xE855, 0, EXTENDED, "ADDFSR    0x1,0x15", 1},
                  });
}

TEST(Core16E, EncodingTwoWordInstructionsWordByWord) {
    // GOTO to word address 0x12345: bits 0-7 in the first word, bits 8-19 as the payload of the second.
    uint16_t first = 0;
    // Starting from 0 this gives 0xEF00, and the operand then fills the low byte with 0x45. The
    // type comes first because setOperandOne decodes the word to find where the operand goes.
    setInstType(&first, INST_GOTO, S);
    setOperandOne(&first, 0x12345 & 0xFF, S);
    uint16_t second = 0x0000;
    setInstType(&second, INST_WORD2, S);
    // The second word is encoded as an instruction of type WORD2 whose single operand is the
    // 12-bit payload, 0x123 here.
    setOperandOne(&second, static_cast<uint16_t>(0x12345 >> 8), S);
    EXPECT_EQ(first, 0xEF45);
    EXPECT_EQ(second, 0xF123);
    uint8_t used = 0;
    // The line shows a byte address, twice the word address that was encoded: 0x12345 * 2 =
    // 0x2468a.
    EXPECT_EQ(std::string(disasm(0, first, second, &used, S, PLAIN)), "GOTO      0x2468a");
    EXPECT_EQ(used, 2);

    uint16_t w = 0x1234;
    // Only the bits that identify the type are replaced. For WORD2 these are the top four, so
    // 0x234 survives from the old word.
    setInstType(&w, INST_WORD2, S);
    EXPECT_EQ(w, 0xF234);
    w = 0x2400;
    // A value too wide for its operand is cut to the operand's width and does not spill into the
    // neighbouring access bit.
    setOperandOne(&w, 0x1FF, S);
    EXPECT_EQ(w, 0x24FF); // bit 8 left alone
    w = 0xEE00;
    // Operand one of LFSR has two bits, 4 and 5, so 7 is cut to 3 and stored as 0x30.
    setOperandOne(&w, 7, S);
    EXPECT_EQ(w, 0xEE30);
    w = 0xC123;
    setOperandTwo(&w, 0xFFFF, S); // MOVFF's operand two lies wholly in the second word
    EXPECT_EQ(w, 0xC123);
    // The getter sees only the first word and so reports 0 for MOVFF, although hasOperandTwo says
    // the operand exists. The real value has to be taken from the second word.
    EXPECT_EQ(getOperandTwo(0xC123, S), 0);
    EXPECT_EQ(hasOperandTwo(INST_MOVFF, S), 1);
    // Operand two of LFSR is split: this relocation covers the upper four bits in the first word,
    // and that of the second word covers the rest. Operand one just selects a register and has
    // none.
    EXPECT_EQ(getOperandTwoReloct(INST_LFSR, S), RELOCT_LFSR1);
    EXPECT_EQ(getOperandOneReloct(INST_LFSR, S), -1);
}

// Each case gives a name, a mode and the type expected, with 0 for a name that must not be found.
// Letter case is ignored, blanks are not trimmed, and extended-only names are found just in
// extended mode.
TEST(Core16E, MnemonicLookup) {
    std::vector<MnemonicCase> cases = {
        {"pushl", PLAIN, 0},
        {"pushl", EXTENDED, INST_PUSHL},
        {"Word2", PLAIN, INST_WORD2},
        {"MOVSF", EXTENDED, INST_MOVSF},
        {"tblrdpostdec", PLAIN, INST_TBLRDPOSTDEC},
        {"BANKSEL", EXTENDED, 0},
        {" MOVSF", EXTENDED, 0},
    };
    // These must all fail in plain mode. MOVSF is a real mnemonic that the first table finds in
    // extended mode, and table reads are known by names such as TBLRDPOSTDEC, not by a spelling
    // with an asterisk.
    for (const char* name : {"BANKSEL", "PAGESEL", "MOVSF", " NOP", "NOP ", "CLRW", "TRIS", "TBLRD*", ""})
        cases.push_back({name, PLAIN, 0});
    checkMnemonics(S, cases);
}

// Undecodable words and types of other instruction sets end the program instead of returning an
// error value, so callers have to check with isOpcodeValid first. The DeathTest suffix makes
// GoogleTest run this suite before the others.
TEST(Core16EDeathTest, UndecodableWordsAndForeignTypesAbort) {
    // Gaps next to valid words: 0x0002 lies between HALT and SLEEP, 0x0015 follows CALLW, 0x00DF
    // and 0x00FE come just before TRAP and RESET, and 0xEE40 is the first word past LFSR.
    // isOpcodeValid answers 0 for them without aborting.
    for (uint16_t w : {0x0002, 0x0015, 0x00DF, 0x00FE, 0xEE40}) {
        EXPECT_EQ(isOpcodeValid(w, S, PLAIN), 0) << w;
        EXPECT_EQ(isOpcodeValid(w, S, EXTENDED), 0) << w;
    }
    // EXPECT_DEATH runs its statement in a child process and matches kDvinstAbort against what
    // that process writes to stderr. Nothing the statement changes reaches the variables here.
    EXPECT_DEATH(getInstType(0x0002, S), kDvinstAbort);
    EXPECT_DEATH(getInstType(0xEE40, S), kDvinstAbort);
    uint8_t used = 0;
    // A second word that would continue an instruction does not help when the first cannot be
    // decoded, and neither does extended mode.
    EXPECT_DEATH(disasm(0, 0x00FE, 0xF000, &used, S, EXTENDED), kDvinstAbort);
    uint16_t w = 0x0015;
    // The operand getters and setters decode the word first, so they abort on an undecodable one
    // just as getInstType does.
    EXPECT_DEATH(setOperandOne(&w, 1, S), kDvinstAbort);
    EXPECT_DEATH(getOperandThree(0x00DF, S), kDvinstAbort);
    // Types that exist in the INST_ numbering but not in Core16E. Property getters abort on them
    // instead of returning -1, so -1 always means that a known type lacks the property.
    for (int type : {INST_CLRW, INST_BANKSEL, INST_PAGESEL}) {
        EXPECT_DEATH(hasOperandOne(type, S), kDvinstAbort) << type;
        EXPECT_DEATH(getWord2Arg(type, S), kDvinstAbort) << type;
        EXPECT_DEATH(getWord2Reloct_Core16E(type), kDvinstAbort) << type;
        EXPECT_DEATH(setInstType(&w, type, S), kDvinstAbort) << type;
    }
}

} // namespace
