#pragma once
// How large an open-addressing table of hashed slots grows: at most seven slots in ten taken. With the
// tags or keys held in the slots, a probe rarely looks further than the next slot, and the table stays
// small enough to be cached.
#include <cstddef>

namespace probeTable {

// Without a division, as a table asks it at every entry it takes.
inline bool isCrowded(size_t entries, size_t capacity) {
    return 10 * entries > 7 * capacity;
}

// The most entries that a table of `capacity` slots holds uncrowded, for a table that asks once per size.
inline size_t mostUncrowded(size_t capacity) {
    return 7 * capacity / 10;
}

// The capacity, a power of two, that holds `expected` entries uncrowded.
inline size_t capacityFor(size_t expected) {
    size_t capacity = 16;
    while (isCrowded(expected, capacity))
        capacity *= 2;
    return capacity;
}

} // namespace probeTable
