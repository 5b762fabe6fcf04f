// The Core12 instruction set (instruction set 3): 12-bit words in bits 0-11; bits 12-15 are ignored by the
// decoder and kept by the encoders. No second words, no relocation types.
#include "dvinst_families.h"

#include "dvinst.h"

namespace {

// Operand letters of the disassembly: f register (bits 0-4), d destination (bit 5), b bit number
// (bits 5-7), k literal or program address; TRIS shows its register number as f.
constexpr OperandField f = bits(0, 4);
constexpr OperandField d = bits(5, 5);
constexpr OperandField b = bits(5, 7);
constexpr OperandField k8 = bits(0, 7);

// In test order. TRIS (0x000-0x00F) is tried after NOP, OPTION, SLEEP and CLRWDT, which take four of its
// words; every other word matches one row at most.
// clang-format off
constexpr InstRow kRows[] = {
    simpleRow(INST_IORWF, 0x100, 0xFC0, f, d),
    simpleRow(INST_MOVF, 0x200, 0xFC0, f, d),
    simpleRow(INST_MOVLW, 0xC00, 0xF00, k8),
    simpleRow(INST_MOVWF, 0x020, 0xFE0, f),
    simpleRow(INST_NOP, 0x000, 0xFFF),
    simpleRow(INST_OPTION, 0x002, 0xFFF),
    simpleRow(INST_XORWF, 0x180, 0xFC0, f, d),
    simpleRow(INST_XORLW, 0xF00, 0xF00, k8),
    simpleRow(INST_SLEEP, 0x003, 0xFFF),
    simpleRow(INST_CLRWDT, 0x004, 0xFFF),
    simpleRow(INST_TRIS, 0x000, 0xFF0, bits(0, 3)),
    simpleRow(INST_SWAPF, 0x380, 0xFC0, f, d),
    simpleRow(INST_SUBWF, 0x080, 0xFC0, f, d),
    simpleRow(INST_IORLW, 0xD00, 0xF00, k8),
    simpleRow(INST_RRF, 0x300, 0xFC0, f, d),
    simpleRow(INST_CLRW, 0x040, 0xFFF),
    simpleRow(INST_RLF, 0x340, 0xFC0, f, d),
    simpleRow(INST_CLRF, 0x060, 0xFE0, f),
    simpleRow(INST_ADDWF, 0x1C0, 0xFC0, f, d),
    simpleRow(INST_ANDLW, 0xE00, 0xF00, k8),
    simpleRow(INST_BCF, 0x400, 0xF00, f, b),
    simpleRow(INST_BSF, 0x500, 0xF00, f, b),
    simpleRow(INST_BTFSC, 0x600, 0xF00, f, b),
    simpleRow(INST_COMF, 0x240, 0xFC0, f, d),
    simpleRow(INST_CALL, 0x900, 0xF00, k8),
    simpleRow(INST_INCFSZ, 0x3C0, 0xFC0, f, d),
    simpleRow(INST_ANDWF, 0x140, 0xFC0, f, d),
    simpleRow(INST_DECF, 0x0C0, 0xFC0, f, d),
    simpleRow(INST_DECFSZ, 0x2C0, 0xFC0, f, d),
    simpleRow(INST_RETLW, 0x800, 0xF00, k8),
    simpleRow(INST_GOTO, 0xA00, 0xE00, bits(0, 8)),
    simpleRow(INST_INCF, 0x280, 0xFC0, f, d),
    simpleRow(INST_BTFSS, 0x700, 0xF00, f, b),
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 33, "Core12 has 33 instruction types");

constexpr InstFamily kCore12{INSTSET_CORE12, kRows, sizeof kRows / sizeof kRows[0]};

DisasmBuffers sBuffers;

} // namespace

DVINST_DEFINE_FAMILY(Core12, kCore12)

int isOpcodeValid_Core12(uint16_t word) {
    return engineIsOpcodeValid(kCore12, word, 0);
}

char* disasm_Core12(uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed) {
    return engineDisasm(kCore12, sBuffers, address, word, word2, wordsUsed, 0);
}

int mnemonic2type_Core12(const char* name, int* instType) {
    return engineMnemonic2type(kCore12, name, instType, 0);
}
