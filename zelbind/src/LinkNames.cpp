#include "LinkNames.h"

#include "UtAssert.h"

#include <cstring>

void LinkNames::addInput() {
    ZEL_ASSERT("LinkNames", cStringNumbers.size() + 1 == cInputs.size());
    const Coff& coff = *cInputs.back();
    std::vector<uint32_t> numbers;
    numbers.reserve(coff.cStrTbl.size());
    for (const auto& entry : coff.cStrTbl)
        numbers.push_back(cPool.intern(entry.second));
    cStringNumbers.push_back(std::move(numbers));
}

uint32_t LinkNames::numberOf(size_t input, const syment& symbol) {
    if (!Coff::needsString(symbol))
        return cPool.intern(std::string_view(symbol._n_name, strnlen(symbol._n_name, 8)));
    const Coff& coff = *cInputs[input];
    auto entry = coff.cStrTbl.find(static_cast<int>(symbol._n_offset));
    if (entry == coff.cStrTbl.end())
        Coff::getName(symbol, coff.cStrTbl); // the reader's fatal report
    return cStringNumbers[input][static_cast<size_t>(entry - coff.cStrTbl.begin())];
}
