/*
 * Keeps a set as a sorted list until it outgrows a bitset, then switches for good. A non-empty
 * cBits marks the dense form, and every operation branches on it.
 */
#include "TargetSet.h"

#include "UtAssert.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* UNIT = "TargetSet";

} // namespace

bool TargetSet::contains(uint32_t value) const {
    // The bound test comes first because a larger value could index past cBits.
    if (isDense())
        return value < cBound && (cBits[value / 64] >> (value % 64) & 1) != 0;
    return std::binary_search(cList.begin(), cList.end(), value);
}

void TargetSet::makeDense() {
    cBits.assign((cBound + 63) / 64, 0);
    for (uint32_t value : cList)
        set(value);
    cList.clear();
    cList.shrink_to_fit();
}

void TargetSet::insert(uint32_t value) {
    ZEL_ASSERT(UNIT, value < cBound);
    if (isDense()) {
        set(value);
        return;
    }
    auto at = std::lower_bound(cList.begin(), cList.end(), value);
    if (at == cList.end() || *at != value)
        cList.insert(at, value);
    // List entries take 32 bits each: with a bound of 6400 both forms need 800 bytes at 200
    // members, and the 201st converts.
    if (cList.size() > cBound / 32)
        makeDense();
}

void TargetSet::unite(const TargetSet& other) {
    if (other.empty())
        return;
    ZEL_ASSERT(UNIT, other.cBound == cBound);
    // Converting first leaves only two cases below: a dense target, or two sorted lists to merge.
    if (other.isDense() && !isDense())
        makeDense();
    if (isDense()) {
        if (other.isDense())
            for (size_t k = 0; k < cBits.size(); ++k)
                cBits[k] |= other.cBits[k];
        else
            for (uint32_t value : other.cList)
                set(value);
        return;
    }
    std::vector<uint32_t> joined;
    joined.reserve(cList.size() + other.cList.size());
    std::set_union(cList.begin(), cList.end(), other.cList.begin(), other.cList.end(),
                   std::back_inserter(joined));
    cList = std::move(joined);
    if (cList.size() > cBound / 32)
        makeDense();
}
