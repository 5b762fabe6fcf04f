// Core16: 16-bit words in word-addressed program memory, banks of 256 bytes; the bank of a
// general-purpose register is selected with MOVLR, that of any other register with MOVLB.
#include "PatchPlan.h"
#include "Patcher.h"

#include "UtDebug.h"
#include "dvinst.h"
#include "dvproc.h"

#include <iostream>

namespace {

constexpr int kSet = INSTSET_CORE16;
constexpr uint16_t kPclath = 0x03;

// Each row holds a type, the right shift of the value, the lowest bit of the field and its width.
// For v = 0x1234, RELOCT_HIGH puts 0x12 in bits 0 to 7 and RELOCT_P puts 0x14 in bits 8 to 12.
constexpr FieldRow kFieldRows[] = {
    {RELOCT_CALL, 0, 0, 13}, {RELOCT_GOTO, 0, 0, 13}, {RELOCT_HIGH, 8, 0, 8}, {RELOCT_LOW, 0, 0, 8},
    {RELOCT_P, 0, 8, 5},     {RELOCT_ALL, 0, 0, 16},  {RELOCT_F, 0, 0, 8},
};

} // namespace

bool Patcher::doPatchCore16(Data& d, const reloc& entry, const std::vector<syment>& symbols,
                            std::string& err) const {
    return patchPlanned(&Patcher::planCore16, d, entry, symbols, err);
}

// Types in the table need only v and return early; the switch handles those that need the device's
// banks or a built instruction. An unknown type sets err and adds nothing to the plan.
bool Patcher::planCore16(const reloc& entry, uint32_t v, PatchPlan& plan, std::string& err) const {
    if (const FieldRow* row = findFieldRow(kFieldRows, entry.r_type)) {
        plan.field(*row, v);
        return true;
    }
    const int device = static_cast<int>(cContext.procType);
    switch (entry.r_type) {
    case RELOCT_BANKSEL:
    case RELOCT_IBANKSEL: {
        const uint16_t bank = getDataBankNumber(device, v);
        const bool isgpr = isGpr(device, v) != 0;
        if (Debug("Linker::doPatchCore16"))
            std::cout << "Linker::doPatchCore16() -  RELOCT_BANKSEL, isgpr=" << isgpr << "\n";
        // The opcode depends on where v lies, so the whole word is built here.
        plan.word(0, buildInstruction(isgpr ? INST_MOVLR : INST_MOVLB, bank, kSet));
        return true;
    }
    case RELOCT_PAGESEL:
    case RELOCT_PAGESEL_WREG:
        // W carries the high byte to the register, so this word must come first: v = 0x1234 loads
        // 0x12.
        plan.word(0, buildInstruction(INST_MOVLW, static_cast<uint16_t>((v >> 8) & 0xFF), kSet));
        plan.word(1, buildInstruction(INST_MOVWF, kPclath, kSet));
        return true;
    case RELOCT_MOVLR:
        // MOVLR takes its bank in bits 4 to 7, MOVLB in bits 0 to 3.
        plan.field(getDataBankNumber(device, v), 0, 4, 4);
        return true;
    case RELOCT_MOVLB:
        plan.field(getDataBankNumber(device, v), 0, 0, 4);
        return true;
    }
    err = "unsupported relocation type.";
    return false;
}
