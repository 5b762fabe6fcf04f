#pragma once
// The regions of one list by their first address. The regions of a list never overlap, so at most one
// holds a given address: an absolute section finds it by halving instead of asking every region, which
// cost a link with thousands of regions and absolute sections seconds.
#include "MemTarg.h"

#include <cstdint>
#include <list>
#include <vector>

class RegionsByAddress {
public:
    explicit RegionsByAddress(std::list<Memory>& regions);

    // The region whose range holds `address`, or null.
    Memory* holding(uint32_t address) const;

private:
    std::vector<Memory*> cByStart;
};
