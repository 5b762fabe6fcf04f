#include "LinkNames.h"

#include "UtAssert.h"

#include <algorithm>
#include <array>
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
        numberStrings(cInputs[numbered()]->cStrTbl);
        cFirstNumber.push_back(cStringNumbers.size());
    }
}

// Each text's lookup is prepared some texts ahead: its slot first, then the text it would be compared
// with.
void LinkNames::numberStrings(const Coff::StringTable& table) {
    constexpr size_t SLOT_AHEAD = 16, TEXT_AHEAD = 8;
    std::array<uint64_t, SLOT_AHEAD> hashes{};
    const size_t count = table.size();
    auto textAt = [&table](size_t k) { return (table.begin() + static_cast<std::ptrdiff_t>(k))->second; };
    auto prepare = [&](size_t k) {
        hashes[k % SLOT_AHEAD] = TextPool::hashOf(textAt(k));
        cPool.prefetchSlotOf(hashes[k % SLOT_AHEAD]);
    };
    for (size_t k = 0; k < std::min(count, SLOT_AHEAD); ++k)
        prepare(k);
    for (size_t k = 0; k < count; ++k) {
        if (k + TEXT_AHEAD < count)
            cPool.prefetchTextOf(hashes[(k + TEXT_AHEAD) % SLOT_AHEAD]);
        const uint64_t hash = hashes[k % SLOT_AHEAD];
        if (k + SLOT_AHEAD < count)
            prepare(k + SLOT_AHEAD);
        cStringNumbers.push_back(cPool.internLasting(textAt(k), hash));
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
    const Coff::StringTable& table = cInputs[input]->cStrTbl;
    const int key = static_cast<int>(symbol._n_offset);
    // A file's symbols mostly name their strings in the table's order: the entry after the last one
    // asked for is tried before the table is searched.
    size_t entry = input == cNextEntryInput ? cNextEntry : table.size();
    if (entry >= table.size() || (table.begin() + static_cast<std::ptrdiff_t>(entry))->first != key) {
        auto found = table.find(key);
        if (found == table.end())
            Coff::getName(symbol, table); // the reader's fatal report
        entry = static_cast<size_t>(found - table.begin());
    }
    cNextEntryInput = input;
    cNextEntry = entry + 1;
    return cStringNumbers[cFirstNumber[input] + entry];
}

void LinkNames::release() {
    cPool = TextPool();
    cStringNumbers = {};
    cFirstNumber = {0};
    cReleased = true;
}
