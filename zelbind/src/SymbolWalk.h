#pragma once
// Walking a symbol table: every primary entry is followed inline by its n_numaux auxiliary entries. The
// walk never trusts a count: an auxiliary entry that the table does not hold is absent.
#include "CoffFile.h"

#include <cstddef>
#include <vector>

// The index of the primary entry after the one at `index`; at or past the end when there is none.
inline size_t nextSymbol(const std::vector<syment>& table, size_t index) {
    return index + 1 + size_t{table[index].n_numaux};
}

// The `k`-th auxiliary entry (from 1) of the primary entry at `index`, or null when the entry has fewer
// or the table ends before it.
inline const syment* auxEntry(const std::vector<syment>& table, size_t index, size_t k) {
    if (k == 0 || k > table[index].n_numaux || index + k >= table.size())
        return nullptr;
    return &table[index + k];
}

inline syment* auxEntry(std::vector<syment>& table, size_t index, size_t k) {
    if (k == 0 || k > table[index].n_numaux || index + k >= table.size())
        return nullptr;
    return &table[index + k];
}
