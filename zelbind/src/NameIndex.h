#pragma once
// External definitions by the key of their name: an open-addressing table of (key, symbol) pairs in one
// array, so that a lookup among a hundred thousand names touches one or two cache lines.
#include "CoffFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class NameIndex {
public:
    // Room for `expected` names without growing.
    void reserve(size_t expected);
    // Adds the pair; false, changing nothing, when the key is present.
    bool insert(uint64_t key, const syment* symbol);
    // The symbol of the key, or null.
    const syment* find(uint64_t key) const;
    size_t size() const { return cCount; }

private:
    struct Slot {
        uint64_t key = 0;
        const syment* symbol = nullptr; // null: the slot is free
    };
    static size_t hashOf(uint64_t key);
    void grow();

    std::vector<Slot> cSlots;
    size_t cCount = 0;
};
