#include "SymbolNameCursor.h"

#include <algorithm>
#include <iterator>

std::string_view SymbolNameCursor::of(const syment& s) {
    if (!Coff::needsString(s) || s._n_offset > 0x7FFFFFFFu)
        return Coff::getNameView(s, cTable);
    const int key = static_cast<int>(s._n_offset);
    // Mostly the name is the one after the entry found last.
    if (cFound != cTable.end() && std::next(cFound) != cTable.end() && std::next(cFound)->first == key)
        return (++cFound)->second;
    // The key lies from the entry found last on, or before it.
    auto first = cTable.begin();
    auto last = cTable.end();
    if (cFound != last && cFound->first <= key)
        first = cFound;
    else
        last = cFound;
    auto at = first;
    for (int step = 0; step < 8 && at != last && at->first < key; ++step)
        ++at;
    if (at != last && at->first < key)
        at = std::lower_bound(at, last, key, [](const auto& entry, int k) { return entry.first < k; });
    if (at == cTable.end() || at->first != key)
        return Coff::getNameView(s, cTable);
    cFound = at;
    return at->second;
}
