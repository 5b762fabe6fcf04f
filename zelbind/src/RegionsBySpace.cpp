#include "RegionsBySpace.h"

RegionsBySpace::RegionsBySpace(std::list<Memory>& regions) {
    size_t order = 0;
    for (Memory& region : regions) {
        const Key key{region.largestHole(), order++};
        if (region.isProtected() || key.first == 0)
            continue;
        cBySpace.emplace(key, &region);
        cKeyOf.emplace(&region, key);
    }
}

void RegionsBySpace::update(Memory& region) {
    auto known = cKeyOf.find(&region);
    if (known == cKeyOf.end())
        return;
    cBySpace.erase(known->second);
    known->second.first = region.largestHole();
    if (known->second.first == 0) {
        cKeyOf.erase(known);
        return;
    }
    cBySpace.emplace(known->second, &region);
}
