#pragma once
// The one engine behind the four instruction sets. A family is an ordered table of rows, one per
// instruction type; the engine decodes, encodes, validates, disassembles and looks mnemonics up by
// reading the rows, so every fact about an instruction stands in its row and nowhere else.
// Internal to the unit dvinst: callers use dvinst.h.
#include <cstddef>
#include <cstdint>

// One operand's bit field in the first word. An operand may continue in the second word (the first word
// holds its low or high part) or lie wholly in it (width 0): then the getter sees 0 and the setter changes
// nothing, while the type still counts as having the operand.
struct OperandField {
    uint8_t lo = 0;
    uint8_t width = 0;
    bool present = false;
};

constexpr OperandField NO_OPERAND{};
constexpr OperandField IN_WORD2_ONLY{0, 0, true};

// Bits lo to hi of the first word.
constexpr OperandField bits(int lo, int hi) {
    return OperandField{static_cast<uint8_t>(lo), static_cast<uint8_t>(hi - lo + 1), true};
}
// Bits lo to hi of the first word; the second word holds the rest of the operand.
constexpr OperandField bitsAndWord2(int lo, int hi) {
    return bits(lo, hi);
}

// How the operands follow the mnemonic on a disassembly line.
enum class DisasmForm : uint8_t {
    // The operands present in the first word, in order: "0x1f", then ",0x1" for each further one.
    Plain,
    // Core16E byte and bit instructions whose last operand is the access bit: plain, except in extended
    // mode with operand one at most 0x5F and the access bit 0, where operand one is an offset shown in
    // brackets and the access bit is left out: "[0x5f],0x0".
    Indexable,
    // A branch target, shown as the byte address: address + 2 + 2 * operand one, operand one read as a
    // two's-complement number of its field's width; formed in 32 bits.
    Relative,
    // Core16E two-word instructions; "???" stands for a second word that does not continue them.
    Goto,  // target byte address 2 * (payload * 256 + operand one)
    Call,  // as Goto, then operand two
    Lfsr,  // operand one, then operand two * 256 + payload
    Movff, // operand one, then the payload
    Movsf, // operand one in brackets, then the payload
    Movss, // operand one in brackets, then the payload in brackets
};

struct InstRow {
    int type;       // InstType
    uint16_t value; // a word is of this type when word & mask == value and no earlier row matched
    uint16_t mask;
    OperandField operand[3];
    int reloct[3];     // relocation type per operand, -1 for none
    bool word2;        // the instruction takes a second program word
    int word2Arg;      // the operand (counted from 1) that the second word carries, 0 or -1
    int word2Reloct;   // relocation type of the second word, -1 for none
    uint8_t word2Bits; // width of the second word's payload that the disassembler reads (from bit 0)
    bool extendedOnly; // valid only in the Core16E extended instruction mode
    DisasmForm form;
};

// A one-word row of the families without second words, extended mode or (save one Core16 literal)
// relocation types.
constexpr InstRow simpleRow(int type, uint16_t value, uint16_t mask, OperandField op1 = NO_OPERAND,
                            OperandField op2 = NO_OPERAND, OperandField op3 = NO_OPERAND, int reloct1 = -1) {
    return InstRow{type, value, mask, {op1, op2, op3}, {reloct1, -1, -1}, false,
                   -1,   -1,    0,    false,           DisasmForm::Plain};
}

struct InstFamily {
    int instSet;
    const InstRow* rows; // in test order
    size_t rowCount;
};

// The family's pair of disassembly buffers: the line handed out, and the text of one operand before it is
// appended to the line.
struct DisasmBuffers {
    char line[80];
    char scratch[80];
};

int engineGetInstType(const InstFamily& family, uint16_t word);
uint16_t engineGetOperand(const InstFamily& family, uint16_t word, int operandIndex);
void engineSetInstType(const InstFamily& family, uint16_t* word, int instType);
void engineSetOperand(const InstFamily& family, uint16_t* word, uint16_t value, int operandIndex);
int engineHasOperand(const InstFamily& family, int instType, int operandIndex);
int engineHasWord2(const InstFamily& family, int instType);
int engineGetOperandReloct(const InstFamily& family, int instType, int operandIndex);
int engineGetWord2Reloct(const InstFamily& family, int instType);
int engineGetWord2Arg(const InstFamily& family, int instType);
int engineIsOpcodeValid(const InstFamily& family, uint16_t word, int extendedMode);
char* engineDisasm(const InstFamily& family, DisasmBuffers& buffers, uint32_t address, uint16_t word,
                   uint16_t word2, uint8_t* wordsUsed, int extendedMode);
int engineMnemonic2type(const InstFamily& family, const char* name, int* instType, int extendedMode);
