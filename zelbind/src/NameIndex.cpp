/*
 * Maps 64-bit keys to symbol pointers by linear probing. insert and find walk from the same hashed
 * slot, and entries are not removed, so the first free slot proves a key absent.
 */
#include "NameIndex.h"

#include "ProbeTableSize.h"
#include "UtAssert.h"

using probeTable::capacityFor;
using probeTable::isCrowded;

// A multiplicative hash: the keys hold offsets and short name bytes, which differ in few bits.
size_t NameIndex::hashOf(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return static_cast<size_t>(key);
}

void NameIndex::reserve(size_t expected) {
    if (capacityFor(expected) <= cSlots.size())
        return;
    std::vector<Slot> old = std::move(cSlots);
    cSlots.assign(capacityFor(expected), Slot{});
    // insert counts every entry again as it places it under the new mask.
    cCount = 0;
    for (const Slot& slot : old)
        if (slot.symbol)
            insert(slot.key, slot.symbol);
}

void NameIndex::grow() {
    // Enlarges the table only if capacityFor returns more than it is given; otherwise reserve
    // returns early.
    reserve(cSlots.empty() ? 8 : cSlots.size());
}

bool NameIndex::insert(uint64_t key, const syment* symbol) {
    ZEL_ASSERT("NameIndex", symbol);
    // Runs before the duplicate check, so a key already present can also trigger growth.
    if (isCrowded(cCount + 1, cSlots.size()))
        grow();
    const size_t mask = cSlots.size() - 1;
    for (size_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
        Slot& slot = cSlots[at];
        if (!slot.symbol) {
            slot = {key, symbol};
            ++cCount;
            return true;
        }
        if (slot.key == key)
            return false;
    }
}

const syment* NameIndex::find(uint64_t key) const {
    if (cSlots.empty())
        return nullptr;
    // Needs a power-of-two size: with 8 slots the mask is 7, and a probe from 6 visits 7, then 0.
    const size_t mask = cSlots.size() - 1;
    for (size_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
        const Slot& slot = cSlots[at];
        if (!slot.symbol)
            return nullptr;
        if (slot.key == key)
            return slot.symbol;
    }
}
