#include "LinkNames.h"

#include "UtAssert.h"

#include <cstring>

namespace {

constexpr const char* UNIT = "LinkNames";

} // namespace

void LinkNames::numberNewInputs() {
    ZEL_ASSERT(UNIT, !cReleased);
    size_t entries = 0;
    for (size_t input = cStringNumbers.size(); input < cInputs.size(); ++input)
        entries += cInputs[input]->cStrTbl.size();
    cPool.reserve(cPool.size() + entries);
    while (cStringNumbers.size() < cInputs.size()) {
        const Coff& coff = *cInputs[cStringNumbers.size()];
        std::vector<uint32_t> numbers;
        numbers.reserve(coff.cStrTbl.size());
        for (const auto& entry : coff.cStrTbl)
            numbers.push_back(cPool.intern(entry.second));
        cStringNumbers.push_back(std::move(numbers));
    }
}

const std::vector<uint32_t>& LinkNames::stringNumbers(size_t input) const {
    ZEL_ASSERT(UNIT, !cReleased && input < cStringNumbers.size());
    return cStringNumbers[input];
}

uint32_t LinkNames::numberOf(size_t input, const syment& symbol) {
    ZEL_ASSERT(UNIT, !cReleased && input < cStringNumbers.size());
    if (!Coff::needsString(symbol))
        return cPool.intern(std::string_view(symbol._n_name, strnlen(symbol._n_name, 8)));
    const Coff& coff = *cInputs[input];
    auto entry = coff.cStrTbl.find(static_cast<int>(symbol._n_offset));
    if (entry == coff.cStrTbl.end())
        Coff::getName(symbol, coff.cStrTbl); // the reader's fatal report
    return cStringNumbers[input][static_cast<size_t>(entry - coff.cStrTbl.begin())];
}

void LinkNames::release() {
    cPool = TextPool();
    cStringNumbers = {};
    cReleased = true;
}
