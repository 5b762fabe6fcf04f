// The dispatcher and the bit-field writer that every family's patcher writes through.
#include "Patcher.h"

#include "PatchPlan.h"
#include "UtAssert.h"
#include "UtMisc.h"
#include "dvinst.h"

#include <utility>

namespace {

constexpr const char* kUnit = "zelbind/src/Patcher";

// The internal checks name the expression as the callers know it.
void check(bool holds, const char* expression, int line) {
    // The line number comes from the caller, because __LINE__ written here would report this
    // helper for each failed check.
    if (!holds)
        zelAssertFailed(expression, kUnit, line);
}

void toggleBit(Data& d, uint64_t bitPos, bool on) {
    check(bitPos < 8ull * d.size(), "bitPos < 8 * d.size ()", __LINE__);
    // Bits count upward from bit 0 of byte 0: bitPos 19 is bit 3 of byte 2, with mask 0x08.
    const uint8_t mask = static_cast<uint8_t>(1u << (bitPos % 8));
    uint8_t& byte = d.bytes()[bitPos / 8];
    byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

} // namespace

Patcher::Patcher(PatchContext context) : cContext(std::move(context)) {}

bool Patcher::doPatch(uint32_t loadStart, Data& d, const reloc& entry, const std::vector<syment>& symbols,
                      const Coff::StringTable& strings, std::string& err) const {
    // The load address and the string table go to Core16E alone. An instSet outside the four
    // families, such as PatchContext's default 0, falls through to the internal check below.
    switch (cContext.instSet) {
    case INSTSET_CORE14:
        return doPatchCore14(d, entry, symbols, err);
    case INSTSET_CORE16:
        return doPatchCore16(d, entry, symbols, err);
    case INSTSET_CORE12:
        return doPatchCore12(d, entry, symbols, err);
    case INSTSET_CORE16E:
        return doPatchCore16E(loadStart, d, entry, symbols, strings, err);
    }
    // The device table knows only the four families.
    check(false, "cInstSet >= 1 && cInstSet <= 4", __LINE__);
    return false;
}

void Patcher::patch(Data& d, uint32_t rawOffset, uint32_t value, unsigned srcBegin, unsigned dstBegin,
                    unsigned width) {
    const uint32_t dsize = d.size();
    check(width <= 16, "width <= 16", __LINE__);
    check(srcBegin < 32, "srcBegin < 32", __LINE__);
    check(dstBegin < 16, "dstBegin < 16", __LINE__);
    // The sum itself must stay below 32, so a 16-bit field may start at source bit 15 but not at
    // 16.
    check((srcBegin + width) < 32, "(srcBegin + width) < 32", __LINE__);
    check(rawOffset <= dsize, "rawOffset <= dsize", __LINE__);
    // A zero-width field has to leave here: at offset 0 and bit 0, firstBit + width - 1 would wrap
    // to the largest 64-bit value and fail the check below.
    if (width == 0)
        return;
    // All of the field's bits lie inside the contents, as each one's check would find.
    const uint64_t firstBit = 8ull * rawOffset + dstBegin;
    // The last bit is enough to test, since the field is contiguous. The 64-bit product keeps a
    // large rawOffset from wrapping to a small position that would pass.
    check(firstBit + width - 1 < 8ull * dsize, "bitPos < 8 * d.size ()", __LINE__);
    mergeBits(d.bytes(), firstBit, value, srcBegin, width);
}

void Patcher::bitToggle(Data& d, uint32_t bitPos, bool on) {
    toggleBit(d, bitPos, on);
}

uint32_t Patcher::relocationValue(const syment& symbol, const reloc& entry) {
    // The signed step keeps a negative addend negative: n_value 0x20 with r_offset -2 gives 0x1E.
    return symbol.n_value + static_cast<uint32_t>(static_cast<int32_t>(entry.r_offset));
}

const syment* Patcher::findSymbol(const reloc& entry, const std::vector<syment>& symbols, std::string& err) {
    // An empty table fails for any index. The pointer returned leads into the caller's vector, so
    // it holds only while that vector is unchanged.
    if (entry.r_symndx < symbols.size())
        return &symbols[entry.r_symndx];
    err = "relocation at offset " + hexPrint(entry.r_vaddr, 4) + " refers to symbol index " +
          std::to_string(entry.r_symndx) + ", beyond the end of the symbol table.";
    return nullptr;
}

bool Patcher::patchPlanned(Planner planner, Data& d, const reloc& entry, const std::vector<syment>& symbols,
                           std::string& err) const {
    const syment* symbol = findSymbol(entry, symbols, err);
    if (!symbol)
        return false;
    PatchPlan plan(entry.r_vaddr);
    // The && fixes the order: apply runs only after the planner has accepted the entry, so a
    // rejected type or value leaves d untouched. A planner that accepts but plans nothing also
    // succeeds, and d stays as it was.
    return (this->*planner)(entry, relocationValue(*symbol, entry), plan, err) && plan.apply(d, err);
}
