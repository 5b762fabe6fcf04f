// Core14: 14-bit words, pages of 2048 words selected through PCLATH, banks of 128 bytes selected through
// the STATUS bits RP0, RP1 and IRP.
#include "PatchPlan.h"
#include "Patcher.h"

#include "UtDebug.h"
#include "dvinst.h"
#include "dvproc.h"

#include <iostream>

namespace {

constexpr int kSet = INSTSET_CORE14;
constexpr uint16_t kStatus = 0x03;
constexpr uint16_t kPclath = 0x0A;

// CALL and GOTO keep 11 bits, the offset within a 2048-word page; the higher address bits reach
// PCLATH through the page-select types below. For 0x0812 the field gets 0x012, and bit 11 is the
// page.
constexpr FieldRow kFieldRows[] = {
    {RELOCT_CALL, 0, 0, 11}, {RELOCT_GOTO, 0, 0, 11}, {RELOCT_HIGH, 8, 0, 8},
    {RELOCT_LOW, 0, 0, 8},   {RELOCT_ALL, 0, 0, 16},  {RELOCT_F, 0, 0, 7},
};

void trace(const char* text) {
    if (Debug("Linker::doPatchCore14"))
        std::cout << "Linker::doPatchCore14() - " << text << "\n";
}

} // namespace

bool Patcher::doPatchCore14(Data& d, const reloc& entry, const std::vector<syment>& symbols,
                            std::string& err) const {
    return patchPlanned(&Patcher::planCore14, d, entry, symbols, err);
}

bool Patcher::planCore14(const reloc& entry, uint32_t v, PatchPlan& plan, std::string& err) const {
    if (const FieldRow* row = findFieldRow(kFieldRows, entry.r_type)) {
        plan.field(*row, v);
        return true;
    }
    switch (entry.r_type) {
    case RELOCT_BANKSEL: {
        const uint16_t banks = getNumberOfBanks(static_cast<int>(cContext.procType));
        // Nothing is planned for a one-bank device, yet the entry counts as done, so its words
        // stay as they are.
        if (banks <= 1) {
            trace("RELOCT_BANKSEL encountered for a device with only one bank!");
            return true;
        }
        // Bits 7 and 8 of the address are the bank number. Address 0x1A0 lies in bank 3, so both
        // are set and the words become BSF 3,5 and BSF 3,6. With two banks only the first word is
        // replaced.
        plan.word(0, buildBitInstruction(bitOf(v, 7), kStatus, 5, kSet)); // rp0
        if (banks > 2)
            plan.word(1, buildBitInstruction(bitOf(v, 8), kStatus, 6, kSet)); // rp1
        return true;
    }
    case RELOCT_IBANKSEL:
        // Indirect selection works on pairs of banks, so bit 8 alone decides and one word is
        // enough. With one or two banks there is only one pair and nothing to select.
        if (getNumberOfBanks(static_cast<int>(cContext.procType)) <= 2) {
            trace("RELOCT_IBANKSEL encountered for a device with one or two banks!");
            return true;
        }
        plan.word(0, buildBitInstruction(bitOf(v, 8), kStatus, 7, kSet)); // irp
        return true;
    case RELOCT_PAGESEL:
    case RELOCT_PAGESEL_WREG:
        // This form loads the whole high byte of the address through W, whatever the page count:
        // 0x1234 gives MOVLW 0x12, then MOVWF 0x0A. It overwrites W, and it always replaces both
        // words.
        plan.word(0, buildInstruction(INST_MOVLW, static_cast<uint16_t>((v >> 8) & 0xFF), kSet));
        plan.word(1, buildInstruction(INST_MOVWF, kPclath, kSet));
        return true;
    case RELOCT_PAGESEL_BITS: {
        const uint16_t pages = getNumberOfPages(static_cast<int>(cContext.procType));
        if (pages <= 1) {
            trace("RELOCT_PAGESEL_BITS encountered for a device with only one page!");
            return true;
        }
        // Here the page bits are set one by one and W is left alone. Address 0x1800 has bits 11
        // and 12 set, giving BSF 0x0A,3 and BSF 0x0A,4; a two-page device gets just the first.
        plan.word(0, buildBitInstruction(bitOf(v, 11), kPclath, 3, kSet)); // pclath3
        if (pages > 2)
            plan.word(1, buildBitInstruction(bitOf(v, 12), kPclath, 4, kSet)); // pclath4
        return true;
    }
    }
    err = "unsupported relocation type.";
    return false;
}
