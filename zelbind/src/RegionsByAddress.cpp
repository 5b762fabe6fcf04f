/*
 * Sorts pointers to the caller's regions by start address once, then answers each lookup by binary
 * search. The pointers refer to the list's own elements, so the list must outlive the index.
 */
#include "RegionsByAddress.h"

#include <algorithm>

RegionsByAddress::RegionsByAddress(std::list<Memory>& regions) {
    cByStart.reserve(regions.size());
    for (Memory& region : regions)
        cByStart.push_back(&region);
    std::sort(cByStart.begin(), cByStart.end(),
              [](const Memory* a, const Memory* b) { return a->getPhysicalStart() < b->getPhysicalStart(); });
}

Memory* RegionsByAddress::holding(uint32_t address) const {
    auto after =
        std::upper_bound(cByStart.begin(), cByStart.end(), address,
                         [](uint32_t at, const Memory* region) { return at < region->getPhysicalStart(); });
    if (after == cByStart.begin())
        return nullptr;
    // The last region starting at or below the address; the address may still lie past its end.
    Memory* const region = *(after - 1);
    return address <= region->getPhysicalEnd() ? region : nullptr;
}
