/*
 * One pass over the symbol table files the steering entries into position lists by name, and the
 * lookups then search those lists. A miss comes back as the end of the range searched, cLimit or
 * the caller's `to`. fileAux() reads the table again through the held reference, so the Coff must
 * outlive this object.
 */
#include "ListingMarks.h"

#include "SymbolNameCursor.h"

#include <algorithm>

ListingMarks::ListingMarks(const Coff& coff) : cCoff(coff) {
    const size_t entries = std::min(coff.cSymTbl.size(), coff.cAuxType.size());
    // Leaving out the last entry keeps i + 1 in range for the aux checks; an empty table must not
    // wrap around.
    cLimit = entries == 0 ? 0 : entries - 1;
    cKind.assign(cLimit, other);
    SymbolNameCursor names(coff.cStrTbl);
    for (size_t i = 0; i < cLimit; ++i) {
        if (coff.cAuxType[i] != AUX_NONE)
            continue;
        const syment& entry = coff.cSymTbl[i];
        const std::string_view name = names.of(entry);
        if (name == ".file") {
            // A ".file" entry without its aux_file names no file.
            if (coff.cAuxType[i + 1] == AUX_NONE)
                continue;
            cKind[i] = file;
            cFilesAndEofs.push_back(i);
            if (isListedFile(i))
                cListedFiles.push_back(i);
        } else if (name == ".eof") {
            cKind[i] = eof;
            cFilesAndEofs.push_back(i);
            cEofs.push_back(i);
        } else if (name == ".list" || name == ".nolist") {
            cKind[i] = name == ".list" ? list : nolist;
            const uint32_t line = entry.n_value; // a field of a packed record binds to no reference
            cSwitches[line].push_back(i);
        }
    }
}

aux_file ListingMarks::fileAux(size_t index) const {
    return auxOf<aux_file>(cCoff.cSymTbl.at(index + 1));
}

bool ListingMarks::isListedFile(size_t index) const {
    return (fileAux(index).x_flags & 1) == 0;
}

size_t ListingMarks::nextOf(const std::vector<size_t>& positions, size_t from) const {
    // The constructor pushed positions in ascending order, as this search needs: in {3, 9}, from 4
    // gives 9.
    auto it = std::lower_bound(positions.begin(), positions.end(), from);
    return it == positions.end() ? cLimit : *it;
}

size_t ListingMarks::listSwitch(size_t from, size_t to, uint64_t line) const {
    if (line > UINT32_MAX)
        return to;
    auto found = cSwitches.find(static_cast<uint32_t>(line));
    if (found == cSwitches.end())
        return to;
    auto it = std::lower_bound(found->second.begin(), found->second.end(), from);
    return it != found->second.end() && *it < to ? *it : to;
}
