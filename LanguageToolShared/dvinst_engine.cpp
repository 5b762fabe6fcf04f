#include "dvinst_engine.h"

#include "UtAssert.h"
#include "UtMisc.h"
#include "dvinst.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kUnit = "LanguageToolShared/dvinst";

// The first row that the word matches in test order, or null; the extended-mode-only rows take part only
// when extendedMode is non-zero.
const InstRow* matchRow(const InstFamily& family, uint16_t word, int extendedMode) {
    for (size_t i = 0; i < family.rowCount; ++i) {
        const InstRow& row = family.rows[i];
        if (row.extendedOnly && extendedMode == 0) {
            continue;
        }
        if ((word & row.mask) == row.value) {
            return &row;
        }
    }
    return nullptr;
}

// The row of a decodable word; the decoder looks at no mode, so extended-mode-only words decode too.
const InstRow& decodeRow(const InstFamily& family, uint16_t word) {
    const InstRow* row = matchRow(family, word, 1);
    if (row == nullptr) {
        ZEL_ASSERT(kUnit, 0);
    }
    return *row;
}

// The row of a type the family has.
const InstRow& typeRow(const InstFamily& family, int instType) {
    for (size_t i = 0; i < family.rowCount; ++i) {
        if (family.rows[i].type == instType) {
            return family.rows[i];
        }
    }
    ZEL_ASSERT(kUnit, 0);
}

const OperandField& operandField(const InstRow& row, int operandIndex) {
    return row.operand[checkedOperandIndex(operandIndex)];
}

uint16_t fieldMask(const OperandField& field) {
    return static_cast<uint16_t>((1u << field.width) - 1u);
}

uint16_t fieldValue(const InstRow& row, uint16_t word, int operandIndex) {
    const OperandField& field = operandField(row, operandIndex);
    return static_cast<uint16_t>((word >> field.lo) & fieldMask(field));
}

int presentOperandCount(const InstRow& row) {
    int count = 0;
    while (count < 3 && row.operand[count].present) {
        ++count;
    }
    return count;
}

// The line is written through a cursor, without formatted printing and without a length check per
// character: a listing disassembles every code word of a program, so this is on its hot path. Pieces are
// stored in fixed sizes, a mnemonic in 16 characters and a number's digits in eight, blanks after what
// belongs to them; the longest line, a 12-character mnemonic and three operands of "0x" and eight digits
// with their commas and brackets, stays inside DISASM_ROOM with the blanks of its last piece.
struct LineCursor {
    char* at;

    void text(const char* piece, size_t length) {
        std::memcpy(at, piece, length);
        at += length;
    }
    template <size_t N> void literal(const char (&piece)[N]) { text(piece, N - 1); }
    // "0x" and the value's lower-case hexadecimal digits, without leading zeros.
    void hex(uint32_t value) {
        const int digits = (std::bit_width(value | 1u) + 3) / 4;
        std::memcpy(at, "0x", 2);
        at += 2;
        if constexpr (std::endian::native == std::endian::little) {
            // Blanks after the digits: shifted in two steps, since eight digits leave no room for any.
            const uint64_t blanks = 0x2020202020202020ull << (4 * digits) << (4 * digits);
            const uint64_t text = hexDigits(value) >> (8 * (8 - digits)) | blanks;
            std::memcpy(at, &text, 8);
        } else {
            for (int k = digits - 1; k >= 0; --k, value >>= 4)
                at[k] = "0123456789abcdef"[value & 0xF];
        }
        at += digits;
    }

private:
    // The eight digits of a value side by side in one number, the most significant in its lowest byte:
    // each 4 bits moved into a byte of their own, and the bytes then made into digits all at once.
    static uint64_t hexDigits(uint32_t value) {
        uint64_t x = value;
        x = (x | x << 16) & 0x0000FFFF0000FFFFull;
        x = (x | x << 8) & 0x00FF00FF00FF00FFull;
        x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
        const uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
        x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
        return byteSwapped(x);
    }
    static uint64_t byteSwapped(uint64_t x) {
#if defined(__GNUC__)
        return __builtin_bswap64(x);
#else
        uint64_t swapped = 0;
        for (int k = 0; k < 8; ++k, x >>= 8)
            swapped = swapped << 8 | (x & 0xFF);
        return swapped;
#endif
    }
};
static_assert(12 + 3 * (2 + 8 + 3) + 8 <= DISASM_ROOM, "the longest line and its last blanks fit the room");

uint16_t operandValue(const InstRow& row, uint16_t word, int operandIndex) {
    const OperandField& field = row.operand[operandIndex];
    return static_cast<uint16_t>((word >> field.lo) & fieldMask(field));
}

// Operands first to last (indexes from 0) of the first word, each with a comma unless it opens the list.
void appendOperands(LineCursor& out, const InstRow& row, uint16_t word, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (i != 0)
            out.literal(",");
        out.hex(operandValue(row, word, i));
    }
}

// A field value read as a two's-complement number of the field's width.
int32_t signExtend(uint16_t value, int width) {
    int32_t signBit = int32_t{1} << (width - 1);
    return (static_cast<int32_t>(value) ^ signBit) - signBit;
}

// The mnemonics left-justified in 10 characters, blanks after them up to 16, so that one copy of 16
// characters puts any of them in place.
struct PaddedMnemonic {
    char text[16];
    size_t length;
};

std::array<PaddedMnemonic, INST_PAGESEL + 1> padMnemonics() {
    std::array<PaddedMnemonic, INST_PAGESEL + 1> padded{};
    for (int type = 1; type <= INST_PAGESEL; ++type) {
        const char* name = getInstName(type);
        const size_t length = std::strlen(name);
        ZEL_ASSERT(kUnit, length <= sizeof padded[type].text);
        std::memset(padded[type].text, ' ', sizeof padded[type].text);
        std::memcpy(padded[type].text, name, length);
        padded[type].length = std::max<size_t>(length, 10);
    }
    return padded;
}

// Made before main from the mnemonic table, which is a constant.
const std::array<PaddedMnemonic, INST_PAGESEL + 1> PADDED_MNEMONICS = padMnemonics();

void appendMnemonic(LineCursor& out, const InstRow& row) {
    const PaddedMnemonic& mnemonic = PADDED_MNEMONICS[static_cast<size_t>(row.type)];
    std::memcpy(out.at, mnemonic.text, sizeof mnemonic.text);
    out.at += mnemonic.length;
}

// The disassembler meets the same few words throughout a program, while a word's row is found by trying
// up to 90 rows in order: the rows it found are kept, per instruction set and mode. An entry is 0 while
// not looked for, NO_ROW for a word that matches no row, else the row's index + 1. Like its line buffers,
// this serves one thread.
constexpr uint8_t NO_ROW = 0xFF;
uint8_t gDisasmRows[INSTSET_CORE16E + 1][2][0x10000];

// The row of a word not looked for before, found and kept.
uint8_t findDisasmRow(const InstFamily& family, uint16_t word, int extendedMode) {
    ZEL_ASSERT(kUnit, family.instSet >= 0 && family.instSet <= INSTSET_CORE16E && family.rowCount < NO_ROW);
    const InstRow* row = matchRow(family, word, extendedMode);
    const uint8_t known = row ? static_cast<uint8_t>(row - family.rows + 1) : NO_ROW;
    gDisasmRows[family.instSet][extendedMode != 0 ? 1 : 0][word] = known;
    return known;
}

inline const InstRow* disasmRow(const InstFamily& family, uint16_t word, int extendedMode) {
    uint8_t known = gDisasmRows[family.instSet][extendedMode != 0 ? 1 : 0][word];
    if (known == 0)
        known = findDisasmRow(family, word, extendedMode);
    return known == NO_ROW ? nullptr : &family.rows[known - 1];
}

// The row of a word to disassemble; the decoder looks at no mode, so extended-mode-only words decode too.
const InstRow& disasmDecodeRow(const InstFamily& family, uint16_t word) {
    const InstRow* row = disasmRow(family, word, 1);
    if (row == nullptr) {
        ZEL_ASSERT(kUnit, 0);
    }
    return *row;
}

// The second program word of a two-word instruction: whether it continues the instruction, and the
// payload bits the disassembler reads from it.
struct SecondWord {
    bool continued = false;
    uint32_t payload = 0;
};

// The following word continues a two-word instruction when it is a valid word of the family that decodes
// as WORD2; any other word, an undecodable one included, is no continuation.
SecondWord secondWordOf(const InstFamily& family, const InstRow& row, uint16_t word2, int extendedMode) {
    SecondWord second;
    if (!row.word2)
        return second;
    second.continued = disasmRow(family, word2, extendedMode) != nullptr &&
                       disasmDecodeRow(family, word2).type == INST_WORD2;
    second.payload = word2 & ((1u << row.word2Bits) - 1u);
    return second;
}

// In extended mode a file register operand of 0x5F or less with the access bit clear is an index: it is
// shown in brackets and the access operand is left out.
void appendIndexable(LineCursor& out, const InstRow& row, uint16_t word, int extendedMode) {
    const int count = presentOperandCount(row);
    const bool indexed =
        extendedMode != 0 && operandValue(row, word, 0) <= 0x5F && operandValue(row, word, count - 1) == 0;
    if (indexed) {
        out.literal("[");
        out.hex(operandValue(row, word, 0));
        out.literal("]");
        appendOperands(out, row, word, 1, count - 2);
    } else {
        appendOperands(out, row, word, 0, count - 1);
    }
}

// A branch shows its target: the offset counts words from the next instruction.
void appendRelativeTarget(LineCursor& out, const InstRow& row, uint16_t word, uint32_t address) {
    const int32_t offset = signExtend(operandValue(row, word, 0), row.operand[0].width);
    out.hex(address + 2u + 2u * static_cast<uint32_t>(offset));
}

// A goto or call shows its byte address, made of both words; without its second word the address is
// unknown.
void appendAbsoluteTarget(LineCursor& out, const InstRow& row, uint16_t word, const SecondWord& second) {
    if (second.continued)
        out.hex(2u * ((second.payload << 8) | operandValue(row, word, 0)));
    else
        out.literal("???");
    if (row.form == DisasmForm::Call)
        appendOperands(out, row, word, 1, 1);
}

void appendLfsr(LineCursor& out, const InstRow& row, uint16_t word, const SecondWord& second) {
    appendOperands(out, row, word, 0, 0);
    if (second.continued) {
        out.literal(",");
        out.hex((uint32_t{operandValue(row, word, 1)} << 8) | second.payload);
    } else {
        out.literal(",???");
    }
}

// The moves name a source in the first word and a destination in the second; the stack-relative forms
// show their offsets in brackets.
void appendMove(LineCursor& out, const InstRow& row, uint16_t word, const SecondWord& second) {
    if (row.form == DisasmForm::Movff) {
        appendOperands(out, row, word, 0, 0);
    } else {
        out.literal("[");
        out.hex(operandValue(row, word, 0));
        out.literal("]");
    }
    if (!second.continued) {
        out.literal(",???");
    } else if (row.form == DisasmForm::Movss) {
        out.literal(",[");
        out.hex(second.payload);
        out.literal("]");
    } else {
        out.literal(",");
        out.hex(second.payload);
    }
}

KeptLine& keptLine(const InstFamily& family, uint16_t word, int extendedMode) {
    auto& lines = gKeptLines[family.instSet][extendedMode != 0 ? 1 : 0][word >> 8];
    if (!lines)
        lines = std::make_unique<KeptLine[]>(0x100);
    return lines[word & 0xFF];
}

bool isTwoWordForm(DisasmForm form) {
    return form != DisasmForm::Plain && form != DisasmForm::Indexable && form != DisasmForm::Relative;
}

KeptPair& keptPair(const InstFamily& family, uint32_t words, int extendedMode) {
    auto& pairs = gKeptPairs[family.instSet][extendedMode != 0 ? 1 : 0];
    if (!pairs)
        pairs = std::make_unique<KeptPair[]>(KEPT_PAIRS);
    return pairs[keptPairPlace(words)];
}

// The line of a word of the row.
size_t formatLine(const InstFamily& family, const InstRow& row, char* line, uint32_t address, uint16_t word,
                  uint16_t word2, uint8_t* wordsUsed, int extendedMode);

} // namespace

std::unique_ptr<KeptLine[]> gKeptLines[INSTSET_CORE16E + 1][2][0x100];
std::unique_ptr<KeptPair[]> gKeptPairs[INSTSET_CORE16E + 1][2];

int checkedOperandIndex(int operandIndex) {
    if (operandIndex < 0 || operandIndex > 2) {
        ZEL_ASSERT(kUnit, 0);
    }
    return operandIndex;
}

int engineGetInstType(const InstFamily& family, uint16_t word) {
    return decodeRow(family, word).type;
}

uint16_t engineGetOperand(const InstFamily& family, uint16_t word, int operandIndex) {
    return fieldValue(decodeRow(family, word), word, operandIndex);
}

void engineSetInstType(const InstFamily& family, uint16_t* word, int instType) {
    const InstRow& row = typeRow(family, instType);
    *word = static_cast<uint16_t>((*word & ~row.mask) | row.value);
}

void engineSetOperand(const InstFamily& family, uint16_t* word, uint16_t value, int operandIndex) {
    const OperandField& field = operandField(decodeRow(family, *word), operandIndex);
    uint16_t mask = static_cast<uint16_t>(fieldMask(field) << field.lo);
    *word = static_cast<uint16_t>((*word & ~mask) | ((value << field.lo) & mask));
}

int engineHasOperand(const InstFamily& family, int instType, int operandIndex) {
    return operandField(typeRow(family, instType), operandIndex).present ? 1 : 0;
}

int engineHasWord2(const InstFamily& family, int instType) {
    return typeRow(family, instType).word2 ? 1 : 0;
}

int engineGetOperandReloct(const InstFamily& family, int instType, int operandIndex) {
    return typeRow(family, instType).reloct[checkedOperandIndex(operandIndex)];
}

int engineGetWord2Reloct(const InstFamily& family, int instType) {
    return typeRow(family, instType).word2Reloct;
}

int engineGetWord2Arg(const InstFamily& family, int instType) {
    return typeRow(family, instType).word2Arg;
}

int engineIsOpcodeValid(const InstFamily& family, uint16_t word, int extendedMode) {
    return matchRow(family, word, extendedMode) != nullptr ? 1 : 0;
}

// disasmInto, the one way here, has looked for a kept line of the words already: the line is made, and
// kept where its words alone decide it.
size_t engineDisasm(const InstFamily& family, char* line, uint32_t address, uint16_t word, uint16_t word2,
                    uint8_t* wordsUsed, int extendedMode) {
    const InstRow& row = disasmDecodeRow(family, word);
    const uint32_t words = pairWords(word, word2);
    KeptPair* pair = isTwoWordForm(row.form) ? &keptPair(family, words, extendedMode) : nullptr;
    const size_t length = formatLine(family, row, line, address, word, word2, wordsUsed, extendedMode);
    KeptLine* keep = pair                               ? &pair->line
                     : row.form != DisasmForm::Relative ? &keptLine(family, word, extendedMode)
                                                        : nullptr;
    if (keep && length <= sizeof keep->text) {
        std::memset(keep->text, ' ', sizeof keep->text);
        std::memcpy(keep->text, line, length);
        keep->length = static_cast<uint8_t>(length);
        if (pair) {
            pair->words = words;
            pair->wordsUsed = *wordsUsed;
        }
    }
    return length;
}

namespace {

size_t formatLine(const InstFamily& family, const InstRow& row, char* line, uint32_t address, uint16_t word,
                  uint16_t word2, uint8_t* wordsUsed, int extendedMode) {
    LineCursor out{line};
    appendMnemonic(out, row);
    const SecondWord second = secondWordOf(family, row, word2, extendedMode);
    *wordsUsed = second.continued ? 2 : 1;
    switch (row.form) {
    case DisasmForm::Plain:
        appendOperands(out, row, word, 0, presentOperandCount(row) - 1);
        break;
    case DisasmForm::Indexable:
        appendIndexable(out, row, word, extendedMode);
        break;
    case DisasmForm::Relative:
        appendRelativeTarget(out, row, word, address);
        break;
    case DisasmForm::Goto:
    case DisasmForm::Call:
        appendAbsoluteTarget(out, row, word, second);
        break;
    case DisasmForm::Lfsr:
        appendLfsr(out, row, word, second);
        break;
    case DisasmForm::Movff:
    case DisasmForm::Movsf:
    case DisasmForm::Movss:
        appendMove(out, row, word, second);
        break;
    default:
        ZEL_ASSERT(kUnit, 0);
    }
    return static_cast<size_t>(out.at - line);
}

} // namespace

int engineMnemonic2type(const InstFamily& family, const char* name, int* instType, int extendedMode) {
    for (size_t i = 0; i < family.rowCount; ++i) {
        const InstRow& row = family.rows[i];
        if (row.extendedOnly && extendedMode == 0) {
            continue;
        }
        if (equalsIgnoreCase(name, getInstName(row.type))) {
            *instType = row.type;
            return 1;
        }
    }
    return 0;
}
