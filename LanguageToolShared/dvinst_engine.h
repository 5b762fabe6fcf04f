#pragma once
// The one engine behind the four instruction sets. A family is an ordered table of rows, one per
// instruction type; the engine decodes, encodes, validates, disassembles and looks mnemonics up by
// reading the rows, so every fact about an instruction stands in its row and nowhere else.
// Internal to the unit dvinst: callers use dvinst.h.
#include "dvinst.h"

#include <cstddef>
#include <cstdint>
#include <memory>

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

// No relocation type, no operand carried by the second word.
constexpr int NONE = -1;

// The relocation types of operands one to three; NONE for an operand that takes none.
struct OperandRelocs {
    int one = NONE;
    int two = NONE;
    int three = NONE;

    // `operandIndex` counts from 0 and is checked by the caller.
    constexpr int operator[](int operandIndex) const {
        return operandIndex == 0 ? one : operandIndex == 1 ? two : three;
    }
};

// One instruction type. Rows are written with designated initializers; what a row leaves out has the
// value of a one-word instruction of any mode without operands or relocations.
struct InstRow {
    int type = 0;       // InstType
    uint16_t value = 0; // a word is of this type when word & mask == value and no earlier row matched
    uint16_t mask = 0;
    OperandField operand[3] = {};
    OperandRelocs reloct = {};
    bool word2 = false;        // the instruction takes a second program word
    int word2Arg = NONE;       // the operand (counted from 1) that the second word carries, 0 or NONE
    int word2Reloct = NONE;    // relocation type of the second word
    uint8_t word2Bits = 0;     // width of the second word's payload that the disassembler reads (from bit 0)
    bool extendedOnly = false; // valid only in the Core16E extended instruction mode
    DisasmForm form = DisasmForm::Plain;
};

struct InstFamily {
    int instSet;
    const InstRow* rows; // in test order
    size_t rowCount;
};

// A program repeats its words, and the line of a word whose operands are all in the word itself depends
// on nothing but the word and the mode: such lines are kept as they are made, per instruction set and
// mode, and a word met again is a copy. A kept line has blanks after its text, so that it is copied in one
// piece; length 0 marks a line not made yet. The lines of the words with the same high byte are taken
// from the system when the first of them is met, so that a program pays for the kinds of words it has.
// Like the rows the engine finds, they serve one thread.
struct KeptLine {
    uint8_t length;
    char text[31];
};
static_assert(sizeof(KeptLine) <= DISASM_ROOM);
extern std::unique_ptr<KeptLine[]> gKeptLines[INSTSET_CORE16E + 1][2][0x100];

// The kept line of a word of a set (INSTSET_CORE14 to INSTSET_CORE16E), or null when none is kept.
inline const KeptLine* findKeptLine(int instSet, uint16_t word, int extendedMode) {
    const auto& lines = gKeptLines[instSet][extendedMode != 0 ? 1 : 0][word >> 8];
    const KeptLine* kept = lines ? &lines[word & 0xFF] : nullptr;
    return kept && kept->length != 0 ? kept : nullptr;
}

// A program repeats its two-word instructions too (calls of one routine, moves between the same
// registers), and their lines depend on nothing but both words and the mode. They are kept in a table per
// instruction set and mode, at a place given by both words; an entry holds the words it was made of, so
// that another pair met at its place is made anew and takes it. An entry is kept only for a two-word
// instruction, so that whatever pair is found kept is one.
struct KeptPair {
    uint32_t words;
    uint8_t wordsUsed;
    KeptLine line;
};
constexpr int KEPT_PAIR_BITS = 10;
constexpr size_t KEPT_PAIRS = size_t{1} << KEPT_PAIR_BITS;
extern std::unique_ptr<KeptPair[]> gKeptPairs[INSTSET_CORE16E + 1][2];

inline uint32_t pairWords(uint16_t word, uint16_t word2) {
    return uint32_t{word} | uint32_t{word2} << 16;
}

// The top bits of a product with a large odd number depend on every bit of both words.
inline size_t keptPairPlace(uint32_t words) {
    return (words * 0x9E3779B1u) >> (32 - KEPT_PAIR_BITS);
}

// The kept line of a word and the word after it, of a set (INSTSET_CORE14 to INSTSET_CORE16E), or null.
inline const KeptPair* findKeptPair(int instSet, uint16_t word, uint16_t word2, int extendedMode) {
    const auto& pairs = gKeptPairs[instSet][extendedMode != 0 ? 1 : 0];
    if (!pairs)
        return nullptr;
    const uint32_t words = pairWords(word, word2);
    const KeptPair& pair = pairs[keptPairPlace(words)];
    return pair.line.length != 0 && pair.words == words ? &pair : nullptr;
}

// An operand index of the public operations, which count operands from 0; any other value is an internal
// fault.
int checkedOperandIndex(int operandIndex);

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
size_t engineDisasm(const InstFamily& family, char* line, uint32_t address, uint16_t word, uint16_t word2,
                    uint8_t* wordsUsed, int extendedMode);
int engineMnemonic2type(const InstFamily& family, const char* name, int* instType, int extendedMode);
