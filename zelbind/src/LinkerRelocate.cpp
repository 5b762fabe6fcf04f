// Relocation entries: the Core12 call-target check, then every entry of every input patched by the patcher
// of the device's family into that input's own copy of the section.
#include "Linker.h"

#include "PatcherStandIn.h"
#include "UtMisc.h"
#include "dvinst.h"
#include "dvproc.h"

namespace {

std::string prefixOf(const Coff& coff, const std::string& section) {
    return "file '" + coff.cFileName + "', section '" + section + "', ";
}

uint32_t valueOf(const syment& symbol, const reloc& entry) {
    return symbol.n_value + static_cast<uint32_t>(static_cast<int32_t>(entry.r_offset));
}

// How many instruction words from r_vaddr on the family's patcher writes for an entry; 0 where it writes
// nothing (a selection the device does not need, or a type the family refuses with its own message).
unsigned patchedWords(int instSet, int procType, uint16_t type) {
    unsigned banks = getNumberOfBanks(procType);
    unsigned pages = getNumberOfPages(procType);
    auto upToTwo = [](unsigned count) { return count <= 1 ? 0u : count == 2 ? 1u : 2u; };
    switch (instSet) {
    case INSTSET_CORE14:
        switch (type) {
        case RELOCT_CALL:
        case RELOCT_GOTO:
        case RELOCT_HIGH:
        case RELOCT_LOW:
        case RELOCT_ALL:
        case RELOCT_F:
            return 1;
        case RELOCT_BANKSEL:
            return upToTwo(banks);
        case RELOCT_IBANKSEL:
            return banks > 2 ? 1 : 0;
        case RELOCT_PAGESEL:
        case RELOCT_PAGESEL_WREG:
            return 2;
        case RELOCT_PAGESEL_BITS:
            return upToTwo(pages);
        default:
            return 0;
        }
    case INSTSET_CORE16:
        switch (type) {
        case RELOCT_CALL:
        case RELOCT_GOTO:
        case RELOCT_HIGH:
        case RELOCT_LOW:
        case RELOCT_P:
        case RELOCT_ALL:
        case RELOCT_F:
        case RELOCT_MOVLR:
        case RELOCT_MOVLB:
        case RELOCT_BANKSEL:
        case RELOCT_IBANKSEL:
            return 1;
        case RELOCT_PAGESEL:
        case RELOCT_PAGESEL_WREG:
            return 2;
        default:
            return 0;
        }
    case INSTSET_CORE12:
        switch (type) {
        case RELOCT_CALL:
        case RELOCT_GOTO:
        case RELOCT_HIGH:
        case RELOCT_LOW:
        case RELOCT_ALL:
        case RELOCT_F:
        case RELOCT_TRIS:
        case RELOCT_TRIS_4BIT:
            return 1;
        case RELOCT_BANKSEL:
        case RELOCT_IBANKSEL:
            return 2;
        case RELOCT_PAGESEL:
        case RELOCT_PAGESEL_BITS:
            return upToTwo(pages);
        default:
            return 0;
        }
    case INSTSET_CORE16E:
        switch (type) {
        case RELOCT_PAGESEL:
        case RELOCT_TRIS:
        case RELOCT_MOVLR:
        case RELOCT_PAGESEL_WREG:
        case RELOCT_PAGESEL_BITS:
        case RELOCT_TRIS_4BIT:
        case RELOCT_P:
            return 0;
        default:
            return type >= RELOCT_CALL && type <= RELOCT_SCNEND_LFSR2 ? 1 : 0;
        }
    default:
        return 0;
    }
}

} // namespace

bool Linker::verifyRelocations(std::string& err) {
    if (cInstSet != INSTSET_CORE12)
        return true;
    const uint32_t page = getLocationsPerPage(cProcType);
    const uint32_t half = page / 2;
    for (const auto& coff : cCoff) {
        for (const auto& [number, name] : coff->cScnNum) {
            auto entries = coff->cReloc.find(name);
            if (entries == coff->cReloc.end())
                continue;
            for (const reloc& entry : entries->second) {
                if (entry.r_type != RELOCT_CALL)
                    continue;
                const syment& symbol = coff->cSymTbl[entry.r_symndx];
                if (valueOf(symbol, entry) % page >= half) {
                    err = prefixOf(*coff, name) + "performs a call to \n symbol '" + nameOf(*coff, symbol) +
                          "' which is not in the lower half of a page.";
                    return false;
                }
            }
        }
    }
    return true;
}

bool Linker::patchSections(std::string& err) {
    PatchContext context;
    context.procType = static_cast<unsigned>(cProcType);
    context.instSet = cInstSet;
    context.scnSize = &cScnSize;
    for (const Memory& bank : cAccessBanks)
        context.accessBanks.emplace_back(bank.getPhysicalStart(), bank.getPhysicalEnd());
    const Patcher patcher(std::move(context));

    for (size_t input = 0; input < cCoff.size(); ++input) {
        Coff& coff = *cCoff[input];
        for (const auto& [number, name] : coff.cScnNum) {
            auto entries = coff.cReloc.find(name);
            if (entries == coff.cReloc.end() || entries->second.empty())
                continue;
            const uint32_t loadStart = regionOf(name).getLoadedStart(cLoadKey[input], name);
            Data& contents = coff.cRawData[name];
            for (const reloc& entry : entries->second) {
                // Checked before the patcher writes any bit of the entry.
                uint64_t end = uint64_t{entry.r_vaddr} + 2 * patchedWords(cInstSet, cProcType, entry.r_type);
                if (end > contents.size()) {
                    err = prefixOf(coff, name) + "relocation at offset " + hexPrint(entry.r_vaddr, 4) +
                          " patches a word outside the section's contents.";
                    return false;
                }
                std::string message;
                if (!patcher.doPatch(loadStart, contents, entry, coff.cSymTbl, stringsOf(coff), message)) {
                    err = prefixOf(coff, name) + message;
                    return false;
                }
            }
        }
    }
    return true;
}
