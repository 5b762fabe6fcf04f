// Declarations from the command line and the command files: once-only rules, duplicate inputs and
// sections, unique and non-overlapping memory regions, and SECTION and STACK naming only regions declared
// before them. A refusal changes nothing.
#include "Linker.h"

namespace {

template <class List> bool hasRegion(const List& list, const std::string& name) {
    for (const Memory& region : list)
        if (region.getName() == name)
            return true;
    return false;
}

} // namespace

bool Linker::verifyUnique(const Memory& region, bool isShareBank, std::string& err) const {
    const std::string name = region.getName();
    if (hasRegion(cCodePage, name) || hasRegion(cDataBanks, name) || hasRegion(cAccessBanks, name) ||
        (!isShareBank && hasRegion(cShareBanks, name))) {
        err = "duplicate definition of memory '" + name + "' ";
        return false;
    }
    return true;
}

bool Linker::verifyCodeNonoverlap(const Memory& region, std::string& err) const {
    for (const Memory& page : cCodePage)
        if (region.overlap(page)) {
            err = "memory '" + region.getName() + "' overlaps memory '" + page.getName() + "' ";
            return false;
        }
    return true;
}

bool Linker::verifyDataNonoverlap(const Memory& region, std::string& err) const {
    for (const auto* list : {&cDataBanks, &cShareBanks, &cAccessBanks})
        for (const Memory& bank : *list)
            if (region.overlap(bank)) {
                err = "memory '" + region.getName() + "' overlaps memory '" + bank.getName() + "' ";
                return false;
            }
    return true;
}

bool Linker::hasDataRegion(const std::string& name) const {
    return hasRegion(cDataBanks, name) || hasRegion(cShareBanks, name) || hasRegion(cAccessBanks, name);
}

bool Linker::AddMinHeapSize(uint32_t size, std::string& err) {
    if (cHeapSizeSet) {
        err = "multiple min heap sizes declared: '" + std::to_string(cMinHeapSize) + "', '" +
              std::to_string(size) + "'";
        return false;
    }
    cMinHeapSize = size;
    cHeapSizeSet = true;
    return true;
}

bool Linker::AddMapFile(const std::string& name, std::string& err) {
    if (!cMapFile.empty()) {
        err = "multiple map files declared: '" + cMapFile + "', '" + name + "'";
        return false;
    }
    cMapFile = name;
    return true;
}

bool Linker::AddOutputFile(const std::string& name, std::string& err) {
    if (!cOutputFile.empty()) {
        err = "multiple output files declared: '" + cOutputFile + "', '" + name + "'";
        return false;
    }
    cOutputFile = name;
    return true;
}

bool Linker::AddObjectFile(const std::string& name, std::string& err) {
    if (!cObjectFileNames.insert(name).second) {
        err = "mutliple inclusion of object file '" + name + "' ";
        return false;
    }
    cObjectFile.push_back(name);
    return true;
}

bool Linker::AddLibraryFile(const std::string& name, std::string& err) {
    if (!cLibraryFileNames.insert(name).second) {
        err = "mutliple inclusion of library file '" + name + "' ";
        return false;
    }
    cLibraryFile.push_back(name);
    return true;
}

bool Linker::AddCodePage(const Memory& region, std::string& err) {
    if (!verifyUnique(region, false, err) || !verifyCodeNonoverlap(region, err))
        return false;
    cCodePage.push_back(region);
    return true;
}

bool Linker::AddDataBank(const Memory& region, std::string& err) {
    if (!verifyUnique(region, false, err) || !verifyDataNonoverlap(region, err))
        return false;
    cDataBanks.push_back(region);
    return true;
}

bool Linker::AddAccessBank(const Memory& region, std::string& err) {
    if (!verifyUnique(region, false, err) || !verifyDataNonoverlap(region, err))
        return false;
    cAccessBanks.push_back(region);
    return true;
}

bool Linker::AddShareBank(const Memory& region, std::string& err) {
    if (!verifyUnique(region, true, err) || !verifyDataNonoverlap(region, err))
        return false;
    for (const Memory& bank : cShareBanks)
        if (bank.getName() == region.getName() && bank.size() != region.size()) {
            err = "inconsistent length definitions of SHAREBANK '" + region.getName() + "' ";
            return false;
        }
    cShareBanks.push_back(region);
    return true;
}

bool Linker::AddSectionDesc(const SectionDesc& section, std::string& err) {
    const std::string name = section.getName();
    if (hasSectionDesc(name)) {
        err = "duplicate definitions of SECTION '" + name + "' ";
        return false;
    }
    const std::string rom = section.getLoadMemory();
    if (!rom.empty() && !hasRegion(cCodePage, rom)) {
        err = "undefined CODEPAGE '" + rom + "' for SECTION '" + name + "' ";
        return false;
    }
    const std::string ram = section.getRunMemory();
    if (!ram.empty() && !hasDataRegion(ram)) {
        err = "undefined DATABANK/SHAREBANK '" + ram + "' for SECTION '" + name + "' ";
        return false;
    }
    cSectionDescs.push_back(section);
    cSectionDescByName.emplace(name, &cSectionDescs.back());
    return true;
}

bool Linker::AddStackDesc(const StackDesc& stack, std::string& err) {
    if (cStackSet) {
        err = "multiple STACK definitions ";
        return false;
    }
    const std::string ram = stack.getRunMemory();
    if (!ram.empty() && !hasDataRegion(ram)) {
        err = "undefined DATABANK/SHAREBANK '" + ram + "' for STACK. ";
        return false;
    }
    cStackDesc = stack;
    cStackSet = true;
    return true;
}

bool Linker::AddLibPath(const std::string& directory, std::string& /*err*/) {
    cLibPath.push_back(directory);
    return true;
}

bool Linker::AddStrip(bool strip, std::string& /*err*/) {
    cStrip = strip;
    return true;
}
