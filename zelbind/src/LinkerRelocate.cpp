// Relocation entries: the Core12 call-target check, then every entry of every input patched by the patcher
// of the device's family into that input's own copy of the section.
#include "Linker.h"

#include "Patcher.h"
#include "UtMisc.h"
#include "dvinst.h"
#include "dvproc.h"

namespace {

std::string prefixOf(const Coff& coff, const std::string& section) {
    return "file '" + printableText(coff.cFileName) + "', section '" + printableText(section) + "', ";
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
                if (Patcher::relocationValue(symbol, entry) % page >= half) {
                    err = prefixOf(*coff, name) + "performs a call to \n symbol '" +
                          printableText(nameOf(*coff, symbol)) +
                          "' which is not in the lower half of a page.";
                    return false;
                }
            }
        }
    }
    return true;
}

// The patcher checks every word an entry writes against the file's contents of the section before it
// writes any bit of it.
bool Linker::patchSections(std::string& err) {
    PatchContext context;
    context.procType = static_cast<unsigned>(cProcType);
    context.instSet = cInstSet;
    context.sectionSize = [this](const std::string& name) -> std::optional<int32_t> {
        const Section* section = findSection(name);
        if (!section || !section->input)
            return std::nullopt;
        return section->size;
    };
    for (const Memory& bank : cAccessBanks)
        context.accessBanks.emplace_back(bank.getPhysicalStart(), bank.getPhysicalEnd());
    const Patcher patcher(std::move(context));

    for (size_t input = 0; input < cCoff.size(); ++input) {
        Coff& coff = *cCoff[input];
        for (const Part& part : cParts[input]) {
            if (!part.name)
                continue;
            const std::string& name = *part.name;
            auto entries = coff.cReloc.find(name);
            if (entries == coff.cReloc.end() || entries->second.empty())
                continue;
            const uint32_t loadStart = part.loadStart;
            Data& contents = coff.cRawData[name];
            // A patcher writes its message only when it fails, which ends the link.
            std::string message;
            for (const reloc& entry : entries->second) {
                if (!patcher.doPatch(loadStart, contents, entry, coff.cSymTbl, coff.cStrTbl, message)) {
                    err = prefixOf(coff, name) + message;
                    return false;
                }
            }
        }
    }
    return true;
}
