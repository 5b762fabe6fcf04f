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
    Key& key = known->second;
    const uint32_t hole = region.largestHole();
    // A section placed in a smaller hole leaves the region where it stands.
    if (hole == key.first)
        return;
    // The entry is moved with its node, which saves a free and an allocation for each section placed.
    auto entry = cBySpace.extract(key);
    if (hole == 0) {
        cKeyOf.erase(known);
        return;
    }
    key.first = hole;
    entry.key() = key;
    cBySpace.insert(std::move(entry));
}
