#pragma once
// The regions of one list in the order in which a section without a directive tries them: by their
// largest hole, smallest first, and in declaration order among equal holes. Kept up to date by the caller
// after each placement, so that a link with thousands of regions does not sort them all again for every
// section.
#include "MemTarg.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>

class RegionsBySpace {
public:
    // The regions that can take a section: not protected, with a hole left.
    explicit RegionsBySpace(std::list<Memory>& regions);

    // The first region in that order of which `fits` holds, or null. No region whose largest hole is
    // shorter than `length` bytes can take the section, so those are not tried.
    template <class Fits> Memory* first(uint32_t length, Fits fits) const {
        for (auto it = cBySpace.lower_bound({length, 0}); it != cBySpace.end(); ++it)
            if (fits(*it->second))
                return it->second;
        return nullptr;
    }

    // To be called once a section has gone into `region`.
    void update(Memory& region);

private:
    using Key = std::pair<uint32_t, size_t>; // largest hole in bytes, declaration order
    std::map<Key, Memory*> cBySpace;
    std::unordered_map<const Memory*, Key> cKeyOf;
};
