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
// Sits just above the eight register bits: ADDWF with f = 0x25 and d = 1 is 0x0E00 + 0x0100 + 0x25
// = 0x0F25.
constexpr OperandField d = bits(8, 8);
// Overlaps d, but no row uses both. Rows with b have the mask 0xF800, which leaves bits 8-10 out
// of the opcode: 0x3B12 masks to 0x3800, so it is BTG with b = 3 and f = 0x12.
constexpr OperandField b = bits(8, 10);
// The same bits as f, read as a value: 0xB07F is MOVLW with 0x7F. LCALL uses it too, so its word
// carries just eight bits of the target.
constexpr OperandField k8 = bits(0, 7);
// CALL and GOTO spend the top three bits on the opcode, which leaves targets from 0 to 0x1FFF.
// 0xE123 is CALL with 0x0123.
constexpr OperandField k13 = bits(0, 12);
// Holds 0 to 31. MOVPF lists p first and MOVFP lists it second, so 0x4A20 has operand one 10 and
// operand two 0x20, while 0x6A20 has them the other way round.
constexpr OperandField p = bits(8, 12);
// Operand one of all four table instructions, although it lies above the register bits: 0xA640 is
// TLWT with t = 1 and f = 0x40.
constexpr OperandField t = bits(9, 9);
// The same bit as d, used by TABLRD and TABLWT as their middle operand: 0xAB40 is TABLRD with t =
// 1, i = 1 and f = 0x40. TLRD and TLWT ignore this bit, so 0xA000 and 0xA100 decode alike.
constexpr OperandField i = bits(8, 8);

// In test order. Bits that are neither opcode nor operand (bit 8 of TLRD and TLWT, bits 0-3 and 8 of
// MOVLR, bits 4-7 of MOVLB) lie outside every field.
// clang-format off
constexpr InstRow kRows[] = {
    {.type = INST_TLWT,   .value = 0xA400, .mask = 0xFC00, .operand = {t, f}},
    {.type = INST_RLNCF,  .value = 0x2200, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_LOG,    .value = 0x0008, .mask = 0xFFFF},
    {.type = INST_ADDWF,  .value = 0x0E00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_MOVLW,  .value = 0xB000, .mask = 0xFF00, .operand = {k8}},
    {.type = INST_MOVPF,  .value = 0x4000, .mask = 0xE000, .operand = {p, f}},
    {.type = INST_MOVWF,  .value = 0x0100, .mask = 0xFF00, .operand = {f}},
    {.type = INST_MULLW,  .value = 0xBC00, .mask = 0xFF00, .operand = {k8}},
    {.type = INST_MULWF,  .value = 0x3400, .mask = 0xFF00, .operand = {f}},
    {.type = INST_NEGW,   .value = 0x2C00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_NOP,    .value = 0x0000, .mask = 0xFFFF},
    {.type = INST_RETFIE, .value = 0x0005, .mask = 0xFFFF},
    {.type = INST_RETLW,  .value = 0xB600, .mask = 0xFF00, .operand = {k8}},
    {.type = INST_TLRD,   .value = 0xA000, .mask = 0xFC00, .operand = {t, f}},
    {.type = INST_RLCF,   .value = 0x1A00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_XORLW,  .value = 0xB400, .mask = 0xFF00, .operand = {k8}},
    {.type = INST_RRCF,   .value = 0x1800, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_RRNCF,  .value = 0x2000, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_SETF,   .value = 0x2A00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_SLEEP,  .value = 0x0003, .mask = 0xFFFF},
    {.type = INST_SUBLW,  .value = 0xB200, .mask = 0xFF00, .operand = {k8}},
    {.type = INST_SUBWF,  .value = 0x0400, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_SUBWFB, .value = 0x0200, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_SWAPF,  .value = 0x1C00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_TABLRD, .value = 0xA800, .mask = 0xFC00, .operand = {t, i, f}},
    {.type = INST_XORWF,  .value = 0x0C00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_TABLWT, .value = 0xAC00, .mask = 0xFC00, .operand = {t, i, f}},
    {.type = INST_RETURN, .value = 0x0002, .mask = 0xFFFF},
    {.type = INST_BTFSC,  .value = 0x9800, .mask = 0xF800, .operand = {f, b}},
    {.type = INST_CPFSLT, .value = 0x3000, .mask = 0xFF00, .operand = {f}},
    {.type = INST_CPFSGT, .value = 0x3200, .mask = 0xFF00, .operand = {f}},
    {.type = INST_CPFSEQ, .value = 0x3100, .mask = 0xFF00, .operand = {f}},
    {.type = INST_COMF,   .value = 0x1200, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_CLRWDT, .value = 0x0004, .mask = 0xFFFF},
    {.type = INST_CALL,   .value = 0xE000, .mask = 0xE000, .operand = {k13}},
    {.type = INST_DAW,    .value = 0x2E00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_BTFSS,  .value = 0x9000, .mask = 0xF800, .operand = {f, b}},
    {.type = INST_ADDLW,  .value = 0xB100, .mask = 0xFF00, .operand = {k8}, .reloct = {RELOCT_F}},
    {.type = INST_BSF,    .value = 0x8000, .mask = 0xF800, .operand = {f, b}},
    {.type = INST_BCF,    .value = 0x8800, .mask = 0xF800, .operand = {f, b}},
    {.type = INST_ANDLW,  .value = 0xB500, .mask = 0xFF00, .operand = {k8}},
    {.type = INST_CLRF,   .value = 0x2800, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_TSTFSZ, .value = 0x3300, .mask = 0xFF00, .operand = {f}},
    {.type = INST_ANDWF,  .value = 0x0A00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_ADDWFC, .value = 0x1000, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_BTG,    .value = 0x3800, .mask = 0xF800, .operand = {f, b}},
    {.type = INST_LCALL,  .value = 0xB700, .mask = 0xFF00, .operand = {k8}},
    {.type = INST_DECF,   .value = 0x0600, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_MOVLR,  .value = 0xBA00, .mask = 0xFE00, .operand = {bits(4, 7)}},
    {.type = INST_STOP,   .value = 0x0001, .mask = 0xFFFF},
    {.type = INST_MOVFP,  .value = 0x6000, .mask = 0xE000, .operand = {f, p}},
    {.type = INST_PAUSE,  .value = 0x000E, .mask = 0xFFFF},
    {.type = INST_IORWF,  .value = 0x0800, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_IORLW,  .value = 0xB300, .mask = 0xFF00, .operand = {k8}},
    {.type = INST_INFSNZ, .value = 0x2400, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_INCFSZ, .value = 0x1E00, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_INCF,   .value = 0x1400, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_GOTO,   .value = 0xC000, .mask = 0xE000, .operand = {k13}},
    {.type = INST_DCFSNZ, .value = 0x2600, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_DECFSZ, .value = 0x1600, .mask = 0xFE00, .operand = {f, d}},
    {.type = INST_MOVLB,  .value = 0xB800, .mask = 0xFF00, .operand = {bits(0, 3)}},
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 61, "Core16 has 61 instruction types");

// Ties the set number to the rows for the shared engine. The row count follows the array by
// itself, but the assertion above must be changed along with any added or removed row.
constexpr InstFamily kCore16{INSTSET_CORE16, kRows, sizeof kRows / sizeof kRows[0]};

} // namespace

// Supplies the `_Core16` functions that the dispatcher reaches by suffix, apart from the three
// written out below.
DVINST_DEFINE_FAMILY(Core16, kCore16)

int isOpcodeValid_Core16(uint16_t word) {
    // A word is valid when some row's value equals the word under that row's mask. 0x0006 matches
    // none, although 0x0005 is RETFIE and 0x0008 is LOG. Core16 has no extended mode, hence the
    // constant 0.
    return engineIsOpcodeValid(kCore16, word, 0);
}

// Returns the length of the line and adds no NUL; `disasm` does that. The address and second word
// are passed on for the sake of the common signature, and with no two-word instructions here
// `*wordsUsed` becomes 1.
size_t disasm_Core16(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed) {
    return engineDisasm(kCore16, line, address, word, word2, wordsUsed, 0);
}

// Finds just the names that have a row above: "CLRF" sets `*instType` to 24, while "CLRW" returns
// 0 and leaves it alone, since that mnemonic belongs to other families.
int mnemonic2type_Core16(const char* name, int* instType) {
    return engineMnemonic2type(kCore16, name, instType, 0);
}
