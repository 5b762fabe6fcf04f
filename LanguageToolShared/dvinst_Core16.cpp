// The Core16 instruction set (instruction set 2): 16-bit words, word-addressed program memory, no second
// words. The 61 patterns are pairwise disjoint, so the test order decides nothing.
#include "dvinst_families.h"

#include "CoffFile.h"
#include "dvinst.h"

namespace {

// Operand letters of the disassembly: f register (bits 0-7), d destination (bit 8), b bit number
// (bits 8-10), k literal or target, p peripheral register (bits 8-12), t table half (bit 9), i increment
// (bit 8).
constexpr OperandField f = bits(0, 7);
constexpr OperandField d = bits(8, 8);
constexpr OperandField b = bits(8, 10);
constexpr OperandField k8 = bits(0, 7);
constexpr OperandField k13 = bits(0, 12);
constexpr OperandField p = bits(8, 12);
constexpr OperandField t = bits(9, 9);
constexpr OperandField i = bits(8, 8);

// In test order. Bits that are neither opcode nor operand (bit 8 of TLRD and TLWT, bits 0-3 and 8 of
// MOVLR, bits 4-7 of MOVLB) lie outside every field.
// clang-format off
constexpr InstRow kRows[] = {
    simpleRow(INST_TLWT, 0xA400, 0xFC00, t, f),
    simpleRow(INST_RLNCF, 0x2200, 0xFE00, f, d),
    simpleRow(INST_LOG, 0x0008, 0xFFFF),
    simpleRow(INST_ADDWF, 0x0E00, 0xFE00, f, d),
    simpleRow(INST_MOVLW, 0xB000, 0xFF00, k8),
    simpleRow(INST_MOVPF, 0x4000, 0xE000, p, f),
    simpleRow(INST_MOVWF, 0x0100, 0xFF00, f),
    simpleRow(INST_MULLW, 0xBC00, 0xFF00, k8),
    simpleRow(INST_MULWF, 0x3400, 0xFF00, f),
    simpleRow(INST_NEGW, 0x2C00, 0xFE00, f, d),
    simpleRow(INST_NOP, 0x0000, 0xFFFF),
    simpleRow(INST_RETFIE, 0x0005, 0xFFFF),
    simpleRow(INST_RETLW, 0xB600, 0xFF00, k8),
    simpleRow(INST_TLRD, 0xA000, 0xFC00, t, f),
    simpleRow(INST_RLCF, 0x1A00, 0xFE00, f, d),
    simpleRow(INST_XORLW, 0xB400, 0xFF00, k8),
    simpleRow(INST_RRCF, 0x1800, 0xFE00, f, d),
    simpleRow(INST_RRNCF, 0x2000, 0xFE00, f, d),
    simpleRow(INST_SETF, 0x2A00, 0xFE00, f, d),
    simpleRow(INST_SLEEP, 0x0003, 0xFFFF),
    simpleRow(INST_SUBLW, 0xB200, 0xFF00, k8),
    simpleRow(INST_SUBWF, 0x0400, 0xFE00, f, d),
    simpleRow(INST_SUBWFB, 0x0200, 0xFE00, f, d),
    simpleRow(INST_SWAPF, 0x1C00, 0xFE00, f, d),
    simpleRow(INST_TABLRD, 0xA800, 0xFC00, t, i, f),
    simpleRow(INST_XORWF, 0x0C00, 0xFE00, f, d),
    simpleRow(INST_TABLWT, 0xAC00, 0xFC00, t, i, f),
    simpleRow(INST_RETURN, 0x0002, 0xFFFF),
    simpleRow(INST_BTFSC, 0x9800, 0xF800, f, b),
    simpleRow(INST_CPFSLT, 0x3000, 0xFF00, f),
    simpleRow(INST_CPFSGT, 0x3200, 0xFF00, f),
    simpleRow(INST_CPFSEQ, 0x3100, 0xFF00, f),
    simpleRow(INST_COMF, 0x1200, 0xFE00, f, d),
    simpleRow(INST_CLRWDT, 0x0004, 0xFFFF),
    simpleRow(INST_CALL, 0xE000, 0xE000, k13),
    simpleRow(INST_DAW, 0x2E00, 0xFE00, f, d),
    simpleRow(INST_BTFSS, 0x9000, 0xF800, f, b),
    simpleRow(INST_ADDLW, 0xB100, 0xFF00, k8, NO_OPERAND, NO_OPERAND, RELOCT_F),
    simpleRow(INST_BSF, 0x8000, 0xF800, f, b),
    simpleRow(INST_BCF, 0x8800, 0xF800, f, b),
    simpleRow(INST_ANDLW, 0xB500, 0xFF00, k8),
    simpleRow(INST_CLRF, 0x2800, 0xFE00, f, d),
    simpleRow(INST_TSTFSZ, 0x3300, 0xFF00, f),
    simpleRow(INST_ANDWF, 0x0A00, 0xFE00, f, d),
    simpleRow(INST_ADDWFC, 0x1000, 0xFE00, f, d),
    simpleRow(INST_BTG, 0x3800, 0xF800, f, b),
    simpleRow(INST_LCALL, 0xB700, 0xFF00, k8),
    simpleRow(INST_DECF, 0x0600, 0xFE00, f, d),
    simpleRow(INST_MOVLR, 0xBA00, 0xFE00, bits(4, 7)),
    simpleRow(INST_STOP, 0x0001, 0xFFFF),
    simpleRow(INST_MOVFP, 0x6000, 0xE000, f, p),
    simpleRow(INST_PAUSE, 0x000E, 0xFFFF),
    simpleRow(INST_IORWF, 0x0800, 0xFE00, f, d),
    simpleRow(INST_IORLW, 0xB300, 0xFF00, k8),
    simpleRow(INST_INFSNZ, 0x2400, 0xFE00, f, d),
    simpleRow(INST_INCFSZ, 0x1E00, 0xFE00, f, d),
    simpleRow(INST_INCF, 0x1400, 0xFE00, f, d),
    simpleRow(INST_GOTO, 0xC000, 0xE000, k13),
    simpleRow(INST_DCFSNZ, 0x2600, 0xFE00, f, d),
    simpleRow(INST_DECFSZ, 0x1600, 0xFE00, f, d),
    simpleRow(INST_MOVLB, 0xB800, 0xFF00, bits(0, 3)),
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 61, "Core16 has 61 instruction types");

constexpr InstFamily kCore16{INSTSET_CORE16, kRows, sizeof kRows / sizeof kRows[0]};

DisasmBuffers sBuffers;

} // namespace

DVINST_DEFINE_FAMILY(Core16, kCore16)

int isOpcodeValid_Core16(uint16_t word) {
    return engineIsOpcodeValid(kCore16, word, 0);
}

char* disasm_Core16(uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed) {
    return engineDisasm(kCore16, sBuffers, address, word, word2, wordsUsed, 0);
}

int mnemonic2type_Core16(const char* name, int* instType) {
    return engineMnemonic2type(kCore16, name, instType, 0);
}
