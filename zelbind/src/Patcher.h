#pragma once
// Relocation patching: one relocation entry at a time, the address fields of an input file's own copy of
// a section rewritten for the device's core family. Pure functions of the entry, the file's symbols and
// the link facts in PatchContext; the walk over the inputs belongs to the linker.
//
// Every write of an entry is planned first and checked against the section's data as a whole, so an entry
// either writes all its fields or, with a message, none.
#include "Coff.h"
#include "Data.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PatchPlan;

struct PatchContext {
    unsigned procType = 0; // device index (convertDvsProcType), for bank and page counts
    int instSet = 0;       // 1 Core14, 2 Core16, 3 Core12, 4 Core16E
    // The merged size in bytes of a section of the inputs, for section references; none for a name that
    // names no such section.
    std::function<std::optional<int32_t>(const std::string&)> sectionSize;
    std::vector<std::pair<uint32_t, uint32_t>>
        accessBanks; // physical start and end of each ACCESSBANK, in order
};

class Patcher {
public:
    explicit Patcher(PatchContext context);

    // One relocation entry: true when done, false with the family's message in err (no file/section
    // prefix, the caller adds "file '...', section '...', ").
    bool doPatch(uint32_t loadStart, Data& d, const reloc& entry, const std::vector<syment>& symbols,
                 const Coff::StringTable& strings, std::string& err) const;

    // Bits srcBegin .. srcBegin + width - 1 of value onto bits dstBegin .. dstBegin + width - 1 of the
    // little-endian word at byte rawOffset of d. The field must lie inside d (internal check).
    static void patch(Data& d, uint32_t rawOffset, uint32_t value, unsigned srcBegin, unsigned dstBegin,
                      unsigned width);
    // Sets or clears bit bitPos % 8 of byte bitPos / 8; the bit must lie inside d (internal check).
    static void bitToggle(Data& d, uint32_t bitPos, bool on);

    bool doPatchCore14(Data& d, const reloc& entry, const std::vector<syment>& symbols,
                       std::string& err) const;
    bool doPatchCore16(Data& d, const reloc& entry, const std::vector<syment>& symbols,
                       std::string& err) const;
    bool doPatchCore12(Data& d, const reloc& entry, const std::vector<syment>& symbols,
                       std::string& err) const;
    bool doPatchCore16E(uint32_t loadStart, Data& d, const reloc& entry, const std::vector<syment>& symbols,
                        const Coff::StringTable& strings, std::string& err) const;

    // The relocation value: the symbol's n_value plus the sign-extended addend, in 32-bit unsigned
    // arithmetic.
    static uint32_t relocationValue(const syment& symbol, const reloc& entry);

private:
    // The entry's symbol, or null with a message when r_symndx lies outside the table.
    static const syment* findSymbol(const reloc& entry, const std::vector<syment>& symbols, std::string& err);
    // The entry planned by a family's planner from its relocation value, then written as a whole.
    using Planner = bool (Patcher::*)(const reloc& entry, uint32_t v, PatchPlan& plan,
                                      std::string& err) const;
    bool patchPlanned(Planner planner, Data& d, const reloc& entry, const std::vector<syment>& symbols,
                      std::string& err) const;

    bool planCore14(const reloc& entry, uint32_t v, PatchPlan& plan, std::string& err) const;
    bool planCore16(const reloc& entry, uint32_t v, PatchPlan& plan, std::string& err) const;
    bool planCore12(const reloc& entry, uint32_t v, PatchPlan& plan, std::string& err) const;
    bool planCore16E(uint32_t loadStart, const reloc& entry, const syment& symbol, std::string_view name,
                     PatchPlan& plan, std::string& err) const;
    bool isInAccessBank(uint32_t address) const;

    PatchContext cContext;
};
