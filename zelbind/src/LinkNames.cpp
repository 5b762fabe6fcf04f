#include "LinkNames.h"

#include "UtAssert.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* UNIT = "LinkNames";

} // namespace

void LinkNames::numberNewInputs() {
    ZEL_ASSERT(UNIT, !cReleased);
    size_t entries = 0;
    for (size_t input = numbered(); input < cInputs.size(); ++input)
        entries += cInputs[input]->cStrTbl.size();
    cPool.reserve(cPool.size() + entries);
    // The objects come at once, the library members one by one: the list grows as a list does.
    if (cStringNumbers.capacity() < cStringNumbers.size() + entries)
        cStringNumbers.reserve(std::max(cStringNumbers.size() + entries, 2 * cStringNumbers.capacity()));
    while (numbered() < cInputs.size()) {
        for (const auto& entry : cInputs[numbered()]->cStrTbl)
            cStringNumbers.push_back(cPool.internLasting(entry.second));
        cFirstNumber.push_back(cStringNumbers.size());
    }
}

std::span<const uint32_t> LinkNames::stringNumbers(size_t input) const {
    ZEL_ASSERT(UNIT, !cReleased && input < numbered());
    return std::span<const uint32_t>(cStringNumbers)
        .subspan(cFirstNumber[input], cFirstNumber[input + 1] - cFirstNumber[input]);
}

uint32_t LinkNames::numberOf(size_t input, const syment& symbol) {
    ZEL_ASSERT(UNIT, !cReleased && input < numbered());
    if (!Coff::needsString(symbol))
        return cPool.intern(std::string_view(symbol._n_name, strnlen(symbol._n_name, 8)));
    const Coff& coff = *cInputs[input];
    auto entry = coff.cStrTbl.find(static_cast<int>(symbol._n_offset));
    if (entry == coff.cStrTbl.end())
        Coff::getName(symbol, coff.cStrTbl); // the reader's fatal report
    return cStringNumbers[cFirstNumber[input] + static_cast<size_t>(entry - coff.cStrTbl.begin())];
}

void LinkNames::release() {
    cPool = TextPool();
    cStringNumbers = {};
    cFirstNumber = {0};
    cReleased = true;
}
