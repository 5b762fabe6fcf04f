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
    {.type = INST_IORWF,  .value = 0x100, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_MOVF,   .value = 0x200, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_MOVLW,  .value = 0xC00, .mask = 0xF00, .operand = {k8}},
    {.type = INST_MOVWF,  .value = 0x020, .mask = 0xFE0, .operand = {f}},
    {.type = INST_NOP,    .value = 0x000, .mask = 0xFFF},
    {.type = INST_OPTION, .value = 0x002, .mask = 0xFFF},
    {.type = INST_XORWF,  .value = 0x180, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_XORLW,  .value = 0xF00, .mask = 0xF00, .operand = {k8}},
    {.type = INST_SLEEP,  .value = 0x003, .mask = 0xFFF},
    {.type = INST_CLRWDT, .value = 0x004, .mask = 0xFFF},
    {.type = INST_TRIS,   .value = 0x000, .mask = 0xFF0, .operand = {bits(0, 3)}},
    {.type = INST_SWAPF,  .value = 0x380, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_SUBWF,  .value = 0x080, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_IORLW,  .value = 0xD00, .mask = 0xF00, .operand = {k8}},
    {.type = INST_RRF,    .value = 0x300, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_CLRW,   .value = 0x040, .mask = 0xFFF},
    {.type = INST_RLF,    .value = 0x340, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_CLRF,   .value = 0x060, .mask = 0xFE0, .operand = {f}},
    {.type = INST_ADDWF,  .value = 0x1C0, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_ANDLW,  .value = 0xE00, .mask = 0xF00, .operand = {k8}},
    {.type = INST_BCF,    .value = 0x400, .mask = 0xF00, .operand = {f, b}},
    {.type = INST_BSF,    .value = 0x500, .mask = 0xF00, .operand = {f, b}},
    {.type = INST_BTFSC,  .value = 0x600, .mask = 0xF00, .operand = {f, b}},
    {.type = INST_COMF,   .value = 0x240, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_CALL,   .value = 0x900, .mask = 0xF00, .operand = {k8}},
    {.type = INST_INCFSZ, .value = 0x3C0, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_ANDWF,  .value = 0x140, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_DECF,   .value = 0x0C0, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_DECFSZ, .value = 0x2C0, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_RETLW,  .value = 0x800, .mask = 0xF00, .operand = {k8}},
    {.type = INST_GOTO,   .value = 0xA00, .mask = 0xE00, .operand = {bits(0, 8)}},
    {.type = INST_INCF,   .value = 0x280, .mask = 0xFC0, .operand = {f, d}},
    {.type = INST_BTFSS,  .value = 0x700, .mask = 0xF00, .operand = {f, b}},
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 33, "Core12 has 33 instruction types");

constexpr InstFamily kCore12{INSTSET_CORE12, kRows, sizeof kRows / sizeof kRows[0]};

} // namespace

DVINST_DEFINE_FAMILY(Core12, kCore12)

int isOpcodeValid_Core12(uint16_t word) {
    return engineIsOpcodeValid(kCore12, word, 0);
}

size_t disasm_Core12(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed) {
    return engineDisasm(kCore12, line, address, word, word2, wordsUsed, 0);
}

int mnemonic2type_Core12(const char* name, int* instType) {
    return engineMnemonic2type(kCore12, name, instType, 0);
}
