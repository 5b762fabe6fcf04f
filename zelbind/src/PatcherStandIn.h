/*
 * Declares a patcher that rewrites one relocation entry's bit field in a section's data, using the
 * instruction set in PatchContext to choose the field. PatchContext and Patcher are also defined
 * in Patcher.h, so a single source file cannot include both headers.
 */
#pragma once
// Temporary: the address-field relocations of the four families, until the family patchers arrive.
#include "Coff.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct PatchContext {
    unsigned procType = 0;
    int instSet = 0;
    const std::map<std::string, int32_t>* scnSize = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> accessBanks;
};

class Patcher {
public:
    explicit Patcher(PatchContext context) : cContext(std::move(context)) {}

    bool doPatch(uint32_t loadStart, Data& d, const reloc& entry, const std::vector<syment>& symbols,
                 const Coff::StringTable& strings, std::string& err) const;
    static void patch(Data& d, uint32_t rawOffset, uint32_t value, unsigned srcBegin, unsigned dstBegin,
                      unsigned width);
    static void bitToggle(Data& d, uint32_t bitPos, bool on);

private:
    PatchContext cContext;
};
