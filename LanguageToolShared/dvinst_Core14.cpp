// The Core14 instruction set (instruction set 1): 14-bit words in bits 0-13; bits 14-15 are ignored by the
// decoder and kept by the encoders. No second words, no relocation types.
#include "dvinst_families.h"

#include "dvinst.h"

namespace {

// Operand letters of the disassembly: f register (bits 0-6), d destination (bit 7), b bit number
// (bits 7-9), k literal or program address; TRIS shows its register number as f.
constexpr OperandField f = bits(0, 6);
constexpr OperandField d = bits(7, 7);
constexpr OperandField b = bits(7, 9);
constexpr OperandField k8 = bits(0, 7);
constexpr OperandField k11 = bits(0, 10);

// In test order. TRIS (0x0060-0x0067) is tried after NOP, CLRWDT, SLEEP and OPTION, which take four of its
// words; every other word matches one row at most. Bits that are neither opcode nor operand (bits 8-9 of
// MOVLW and RETLW, bit 8 of ADDLW and SUBLW, bits 5-6 of NOP, bits 0-6 of CLRW) lie outside every field.
// clang-format off
constexpr InstRow kRows[] = {
    simpleRow(INST_COMF, 0x0900, 0x3F00, f, d),
    simpleRow(INST_BTFSS, 0x1C00, 0x3C00, f, b),
    simpleRow(INST_MOVLW, 0x3000, 0x3C00, k8),
    simpleRow(INST_IORWF, 0x0400, 0x3F00, f, d),
    simpleRow(INST_IORLW, 0x3800, 0x3F00, k8),
    simpleRow(INST_INCFSZ, 0x0F00, 0x3F00, f, d),
    simpleRow(INST_INCF, 0x0A00, 0x3F00, f, d),
    simpleRow(INST_GOTO, 0x2800, 0x3800, k11),
    simpleRow(INST_MOVWF, 0x0080, 0x3F80, f),
    simpleRow(INST_DECF, 0x0300, 0x3F00, f, d),
    simpleRow(INST_NOP, 0x0000, 0x3F9F),
    simpleRow(INST_CLRWDT, 0x0064, 0x3FFF),
    simpleRow(INST_CLRW, 0x0100, 0x3F80),
    simpleRow(INST_CLRF, 0x0180, 0x3F80, f),
    simpleRow(INST_CALL, 0x2000, 0x3800, k11),
    simpleRow(INST_BCF, 0x1000, 0x3C00, f, b),
    simpleRow(INST_BSF, 0x1400, 0x3C00, f, b),
    simpleRow(INST_BTFSC, 0x1800, 0x3C00, f, b),
    simpleRow(INST_DECFSZ, 0x0B00, 0x3F00, f, d),
    simpleRow(INST_ADDWF, 0x0700, 0x3F00, f, d),
    simpleRow(INST_ADDLW, 0x3E00, 0x3E00, k8),
    simpleRow(INST_XORWF, 0x0600, 0x3F00, f, d),
    simpleRow(INST_XORLW, 0x3A00, 0x3F00, k8),
    simpleRow(INST_SLEEP, 0x0063, 0x3FFF),
    simpleRow(INST_OPTION, 0x0062, 0x3FFF),
    simpleRow(INST_TRIS, 0x0060, 0x3FF8, bits(0, 2)),
    simpleRow(INST_SWAPF, 0x0E00, 0x3F00, f, d),
    simpleRow(INST_SUBWF, 0x0200, 0x3F00, f, d),
    simpleRow(INST_MOVF, 0x0800, 0x3F00, f, d),
    simpleRow(INST_ANDWF, 0x0500, 0x3F00, f, d),
    simpleRow(INST_ANDLW, 0x3900, 0x3F00, k8),
    simpleRow(INST_RRF, 0x0C00, 0x3F00, f, d),
    simpleRow(INST_RLF, 0x0D00, 0x3F00, f, d),
    simpleRow(INST_RETURN, 0x0008, 0x3FFF),
    simpleRow(INST_RETLW, 0x3400, 0x3C00, k8),
    simpleRow(INST_RETFIE, 0x0009, 0x3FFF),
    simpleRow(INST_SUBLW, 0x3C00, 0x3E00, k8),
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 37, "Core14 has 37 instruction types");

constexpr InstFamily kCore14{INSTSET_CORE14, kRows, sizeof kRows / sizeof kRows[0]};

DisasmBuffers sBuffers;

} // namespace

DVINST_DEFINE_FAMILY(Core14, kCore14)

int isOpcodeValid_Core14(uint16_t word) {
    return engineIsOpcodeValid(kCore14, word, 0);
}

char* disasm_Core14(uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed) {
    return engineDisasm(kCore14, sBuffers, address, word, word2, wordsUsed, 0);
}

int mnemonic2type_Core14(const char* name, int* instType) {
    return engineMnemonic2type(kCore14, name, instType, 0);
}
