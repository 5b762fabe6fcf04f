#pragma once
// Symbol names for a walk over a symbol table in order. A name in the string table is sought from where
// the one before it was found, since a table is mostly written in the order of its symbols: a walk then
// costs a step or two a name instead of a search of the whole table, whose probes miss the caches.
#include "Coff.h"

#include <string_view>

class SymbolNameCursor {
public:
    explicit SymbolNameCursor(const Coff::StringTable& table) : cTable(table), cFound(table.begin()) {}

    // Coff::getNameView, a missing key reported as it reports it.
    std::string_view of(const syment& s);

private:
    const Coff::StringTable& cTable;
    Coff::StringTable::const_iterator cFound;
};
