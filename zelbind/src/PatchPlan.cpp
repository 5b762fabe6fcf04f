/*
 * Looks up a relocation type's bit field, builds instruction words through the encoder, and
 * carries out a finished plan. A planner uses the lookup and the builders to fill a PatchPlan;
 * apply then writes into the section's data in the order the writes were planned.
 */
#include "PatchPlan.h"

#include "UtMisc.h"
#include "dvinst.h"

const FieldRow* findFieldRow(std::span<const FieldRow> rows, uint16_t type) {
    for (const FieldRow& row : rows)
        if (row.type == type)
            return &row;
    // Null is an ordinary answer: the planners then go on to the types that need whole instruction
    // words.
    return nullptr;
}

uint16_t buildInstruction(int instType, uint16_t operandOne, int instSet) {
    uint16_t word = 0;
    setInstType(&word, instType, instSet);
    setOperandOne(&word, operandOne, instSet);
    return word;
}

uint16_t buildInstruction(int instType, uint16_t operandOne, uint16_t operandTwo, int instSet) {
    uint16_t word = buildInstruction(instType, operandOne, instSet);
    setOperandTwo(&word, operandTwo, instSet);
    return word;
}

uint16_t buildBitInstruction(bool set, uint16_t file, uint16_t bit, int instSet) {
    return buildInstruction(set ? INST_BSF : INST_BCF, file, bit, instSet);
}

bool PatchPlan::apply(Data& d, std::string& err) const {
    const uint64_t dataBits = 8ull * d.size();
    // Both words are checked before either is written. With 8 bytes of data and an entry at offset
    // 6, word 0 ends at bit 64 and passes, but word 1 ends at bit 80 and fails, so word 0 stays as
    // it was.
    for (unsigned i = 0; i < cCount; ++i) {
        const FieldWrite& w = cWrites[i];
        if (8 * w.rawOffset + w.dstBegin + w.width > dataBits) {
            std::string what = "relocation at offset " + hexPrint(cEntryOffset, 4);
            if (w.rawOffset != cEntryOffset)
                what = "the second word of the " + what;
            err = what + " lies outside the section's data (" + std::to_string(d.size()) + " bytes).";
            return false;
        }
    }
    for (unsigned i = 0; i < cCount; ++i) {
        const FieldWrite& w = cWrites[i];
        if (w.width != 0)
            mergeBits(d.bytes(), 8 * w.rawOffset + w.dstBegin, w.value, w.srcBegin, w.width);
    }
    return true;
}
