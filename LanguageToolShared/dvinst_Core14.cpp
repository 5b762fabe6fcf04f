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
    {.type = INST_COMF,   .value = 0x0900, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_BTFSS,  .value = 0x1C00, .mask = 0x3C00, .operand = {f, b}},
    {.type = INST_MOVLW,  .value = 0x3000, .mask = 0x3C00, .operand = {k8}},
    {.type = INST_IORWF,  .value = 0x0400, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_IORLW,  .value = 0x3800, .mask = 0x3F00, .operand = {k8}},
    {.type = INST_INCFSZ, .value = 0x0F00, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_INCF,   .value = 0x0A00, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_GOTO,   .value = 0x2800, .mask = 0x3800, .operand = {k11}},
    {.type = INST_MOVWF,  .value = 0x0080, .mask = 0x3F80, .operand = {f}},
    {.type = INST_DECF,   .value = 0x0300, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_NOP,    .value = 0x0000, .mask = 0x3F9F},
    {.type = INST_CLRWDT, .value = 0x0064, .mask = 0x3FFF},
    {.type = INST_CLRW,   .value = 0x0100, .mask = 0x3F80},
    {.type = INST_CLRF,   .value = 0x0180, .mask = 0x3F80, .operand = {f}},
    {.type = INST_CALL,   .value = 0x2000, .mask = 0x3800, .operand = {k11}},
    {.type = INST_BCF,    .value = 0x1000, .mask = 0x3C00, .operand = {f, b}},
    {.type = INST_BSF,    .value = 0x1400, .mask = 0x3C00, .operand = {f, b}},
    {.type = INST_BTFSC,  .value = 0x1800, .mask = 0x3C00, .operand = {f, b}},
    {.type = INST_DECFSZ, .value = 0x0B00, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_ADDWF,  .value = 0x0700, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_ADDLW,  .value = 0x3E00, .mask = 0x3E00, .operand = {k8}},
    {.type = INST_XORWF,  .value = 0x0600, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_XORLW,  .value = 0x3A00, .mask = 0x3F00, .operand = {k8}},
    {.type = INST_SLEEP,  .value = 0x0063, .mask = 0x3FFF},
    {.type = INST_OPTION, .value = 0x0062, .mask = 0x3FFF},
    {.type = INST_TRIS,   .value = 0x0060, .mask = 0x3FF8, .operand = {bits(0, 2)}},
    {.type = INST_SWAPF,  .value = 0x0E00, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_SUBWF,  .value = 0x0200, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_MOVF,   .value = 0x0800, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_ANDWF,  .value = 0x0500, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_ANDLW,  .value = 0x3900, .mask = 0x3F00, .operand = {k8}},
    {.type = INST_RRF,    .value = 0x0C00, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_RLF,    .value = 0x0D00, .mask = 0x3F00, .operand = {f, d}},
    {.type = INST_RETURN, .value = 0x0008, .mask = 0x3FFF},
    {.type = INST_RETLW,  .value = 0x3400, .mask = 0x3C00, .operand = {k8}},
    {.type = INST_RETFIE, .value = 0x0009, .mask = 0x3FFF},
    {.type = INST_SUBLW,  .value = 0x3C00, .mask = 0x3E00, .operand = {k8}},
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 37, "Core14 has 37 instruction types");

constexpr InstFamily kCore14{INSTSET_CORE14, kRows, sizeof kRows / sizeof kRows[0]};

} // namespace

DVINST_DEFINE_FAMILY(Core14, kCore14)

int isOpcodeValid_Core14(uint16_t word) {
    return engineIsOpcodeValid(kCore14, word, 0);
}

size_t disasm_Core14(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed) {
    return engineDisasm(kCore14, line, address, word, word2, wordsUsed, 0);
}

int mnemonic2type_Core14(const char* name, int* instType) {
    return engineMnemonic2type(kCore14, name, instType, 0);
}
