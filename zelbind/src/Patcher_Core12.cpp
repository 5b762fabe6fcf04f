// Core12: 12-bit words, pages of 512 words selected through the STATUS bits PA0 and PA1, banks of 32
// bytes selected through bits 5 and 6 of FSR.
#include "PatchPlan.h"
#include "Patcher.h"

#include "UtDebug.h"
#include "UtMisc.h"
#include "dvinst.h"
#include "dvproc.h"

#include <iostream>

namespace {

constexpr int kSet = INSTSET_CORE12;
constexpr uint16_t kStatus = 0x03;
constexpr uint16_t kFsr = 0x04;

// Types that only copy bits, as source bit, destination bit and width. The narrow fields drop the
// bits that the select relocations supply: for data address 0x55, RELOCT_F writes 0x15, and
// BANKSEL turns bits 5 and 6 into BCF 4,5 and BSF 4,6.
constexpr FieldRow kFieldRows[] = {
    {RELOCT_CALL, 0, 0, 8}, {RELOCT_GOTO, 0, 0, 9}, {RELOCT_HIGH, 8, 0, 8}, {RELOCT_LOW, 0, 0, 8},
    {RELOCT_ALL, 0, 0, 16}, {RELOCT_F, 0, 0, 5},    {RELOCT_TRIS, 0, 0, 3},
};

} // namespace

bool Patcher::doPatchCore12(Data& d, const reloc& entry, const std::vector<syment>& symbols,
                            std::string& err) const {
    return patchPlanned(&Patcher::planCore12, d, entry, symbols, err);
}

bool Patcher::planCore12(const reloc& entry, uint32_t v, PatchPlan& plan, std::string& err) const {
    if (const FieldRow* row = findFieldRow(kFieldRows, entry.r_type)) {
        plan.field(*row, v);
        return true;
    }
    switch (entry.r_type) {
    // Unlike Core14 the number of banks is not consulted: both bank bits are always written.
    case RELOCT_BANKSEL:
    case RELOCT_IBANKSEL:
        plan.word(0, buildBitInstruction(bitOf(v, 5), kFsr, 5, kSet));
        plan.word(1, buildBitInstruction(bitOf(v, 6), kFsr, 6, kSet));
        return true;
    case RELOCT_PAGESEL:
    case RELOCT_PAGESEL_BITS: {
        const uint16_t pages = getNumberOfPages(static_cast<int>(cContext.procType));
        // Success with an empty plan: on a one-page device both words keep the contents they had.
        if (pages <= 1) {
            if (Debug("Linker::doPatchCore12"))
                std::cout << "Linker::doPatchCore12() - RELOCT_PAGESEL encountered "
                          << "for a device with only one page!\n";
            return true;
        }
        // Pages are 512 words, so bit 9 is the lowest bit of the page number: 0x200 gives BSF 3,5
        // and 0x1FF gives BCF 3,5.
        plan.word(0, buildBitInstruction(bitOf(v, 9), kStatus, 5, kSet)); // pa0
        // With exactly two pages, one bit selects the page, and the word after the entry's is left
        // alone.
        if (pages > 2)
            plan.word(1, buildBitInstruction(bitOf(v, 10), kStatus, 6, kSet)); // pa1
        return true;
    }
    case RELOCT_TRIS_4BIT:
        // One unsigned comparison covers both ends of 5 to 9: 4 - 5 wraps to 0xFFFFFFFF and is
        // rejected like 10, whose difference is 5. The accepted values all fit the four bits
        // written below.
        if (v - 5u > 4u) {
            err = "TRIS argument is out of range (" + hexPrint(v, 4) + " not between " + hexPrint(5, 1) +
                  " and " + hexPrint(9, 1) + ")";
            return false;
        }
        plan.field(v, 0, 0, 4);
        return true;
    }
    err = "unsupported relocation type.";
    return false;
}
