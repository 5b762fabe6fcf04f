#pragma once
// What one relocation entry writes, gathered before anything is written: the field writes into its word
// and the word after it, checked together against the section's data. Internal to the patchers.
#include "Data.h"
#include "UtAssert.h"

#include <cstdint>
#include <span>
#include <string>

// A relocation type that copies one bit field of its value into the entry's word.
struct FieldRow {
    uint16_t type;
    uint8_t srcBegin;
    uint8_t dstBegin;
    uint8_t width;
};

// The row of `type`, or null.
const FieldRow* findFieldRow(std::span<const FieldRow> rows, uint16_t type);

// The instruction word built from 0 with the encoder: type, operand one and, when given, operand two.
uint16_t buildInstruction(int instType, uint16_t operandOne, int instSet);
uint16_t buildInstruction(int instType, uint16_t operandOne, uint16_t operandTwo, int instSet);
// BSF file,bit when `set`, else BCF file,bit.
uint16_t buildBitInstruction(bool set, uint16_t file, uint16_t bit, int instSet);

// Bits srcBegin .. srcBegin + width - 1 of value onto the `width` bits from bit `firstBit` of `bytes`, which
// holds them all; a field of at most 16 bits spans at most four bytes, merged at once.
inline void mergeBits(uint8_t* bytes, uint64_t firstBit, uint32_t value, unsigned srcBegin, unsigned width) {
    const uint64_t fieldMask = ((uint64_t{1} << width) - 1) << (firstBit % 8);
    const uint64_t fieldBits = (uint64_t{value >> srcBegin} & ((uint64_t{1} << width) - 1)) << (firstBit % 8);
    uint8_t* first = bytes + firstBit / 8;
    for (uint64_t k = 0; k * 8 < firstBit % 8 + width; ++k) {
        const uint8_t mask = static_cast<uint8_t>(fieldMask >> (8 * k));
        first[k] =
            static_cast<uint8_t>((first[k] & ~mask) | (static_cast<uint8_t>(fieldBits >> (8 * k)) & mask));
    }
}

// True when bit `bit` of `value` is 1.
constexpr bool bitOf(uint32_t value, unsigned bit) {
    return (value >> bit) & 1u;
}

class PatchPlan {
public:
    // For the entry whose word begins at byte `entryOffset`.
    explicit PatchPlan(uint32_t entryOffset) : cEntryOffset(entryOffset) {}

    // Byte offset of the entry's word (0) or of the word after it (1), in 64 bits so that nothing wraps.
    uint64_t wordOffset(unsigned index) const { return uint64_t{cEntryOffset} + 2u * index; }

    // Bits srcBegin .. of value onto bits dstBegin .. of the entry's word.
    void field(uint32_t value, unsigned srcBegin, unsigned dstBegin, unsigned width) {
        add({wordOffset(0), value, srcBegin, dstBegin, width});
    }
    void field(const FieldRow& row, uint32_t value) { field(value, row.srcBegin, row.dstBegin, row.width); }
    // A whole instruction word replaces the entry's word (index 0) or the word after it (index 1).
    void word(unsigned index, uint16_t word) { add({wordOffset(index), word, 0, 0, 16}); }

    // Makes every planned write, or none and false with a message when one lies outside d.
    bool apply(Data& d, std::string& err) const;

private:
    static constexpr const char* UNIT = "zelbind/src/PatchPlan";

    struct FieldWrite {
        uint64_t rawOffset;
        uint32_t value;
        unsigned srcBegin;
        unsigned dstBegin;
        unsigned width;
    };
    // What Patcher::patch checks of a field, checked as it is planned, where the planner's constants
    // answer most of it; apply checks its place in the data.
    void add(const FieldWrite& write) {
        ZEL_ASSERT(UNIT, cCount < sizeof cWrites / sizeof cWrites[0]);
        ZEL_ASSERT(UNIT, write.width <= 16);
        ZEL_ASSERT(UNIT, write.dstBegin < 16);
        ZEL_ASSERT(UNIT, write.srcBegin + write.width < 32);
        cWrites[cCount++] = write;
    }

    uint32_t cEntryOffset;
    FieldWrite cWrites[2] = {};
    unsigned cCount = 0;
};
