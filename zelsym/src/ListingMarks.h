#pragma once
// The entries of an executable's symbol table that steer the listing, found once so that every question
// the listing asks at each source line is a lookup rather than a walk over the table: the source file
// entries (".file" with their aux_file), the ends of files (".eof") and the listing switches (".list",
// ".nolist", whose values are source line numbers).
//
// Like the listing's own walks, only primary entries before the table's last entry are looked at.
#include "Coff.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class ListingMarks {
public:
    enum Kind : uint8_t { other, file, eof, list, nolist };

    explicit ListingMarks(const Coff& coff);

    // Entries at this index and beyond are never looked at.
    size_t limit() const { return cLimit; }
    Kind kind(size_t index) const { return index < cLimit ? static_cast<Kind>(cKind[index]) : other; }
    // The aux_file of a file entry.
    aux_file fileAux(size_t index) const;
    // Whether a file entry is listed (bit 0 of its aux_file's x_flags clear).
    bool isListedFile(size_t index) const;

    // The first entry at or after `from` of the kind, or limit().
    size_t nextFileOrEof(size_t from) const { return nextOf(cFilesAndEofs, from); }
    size_t nextEof(size_t from) const { return nextOf(cEofs, from); }
    size_t nextListedFile(size_t from) const { return nextOf(cListedFiles, from); }
    bool hasListSwitches() const { return !cSwitches.empty(); }
    // The first ".list" or ".nolist" entry in [from, to) whose value is `line`, or `to`.
    size_t listSwitch(size_t from, size_t to, uint64_t line) const;

private:
    size_t nextOf(const std::vector<size_t>& positions, size_t from) const;

    const Coff& cCoff;
    size_t cLimit = 0;
    std::vector<uint8_t> cKind;
    std::vector<size_t> cFilesAndEofs;
    std::vector<size_t> cEofs;
    std::vector<size_t> cListedFiles;
    std::unordered_map<uint32_t, std::vector<size_t>> cSwitches; // by value, ascending positions
};
