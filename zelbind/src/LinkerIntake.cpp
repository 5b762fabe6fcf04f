// Declarations from the command line and the command files: once-only rules, duplicate inputs and
// sections, unique and non-overlapping memory regions, and SECTION and STACK naming only regions declared
// before them. A refusal changes nothing.
#include "Linker.h"

#include "FileInfo.h"
#include "UtMisc.h"

#include <iterator>

namespace {

// The accepted span that overlaps [start, end] and comes first in the order of the lists and of the
// declarations, or null. Accepted spans never overlap each other, so the ones overlapping a new span lie
// next to each other in start order.
template <class Span>
const Span* firstOverlap(const std::map<uint32_t, Span>& spans, uint32_t start, uint32_t end) {
    const Span* first = nullptr;
    for (auto it = spans.upper_bound(end); it != spans.begin();) {
        --it;
        if (it->second.end < start)
            break;
        const Span& span = it->second;
        if (!first || std::pair(span.kind, span.order) < std::pair(first->kind, first->order))
            first = &span;
    }
    return first;
}

} // namespace

bool Linker::verifyUnique(const Memory& region, bool isShareBank, std::string& err) const {
    const std::string name = region.getName();
    auto known = cRegionKinds.find(name);
    if (known != cRegionKinds.end() && (!isShareBank || known->second.kind != RegionKind::shareBank)) {
        err = "duplicate definition of memory '" + printableText(name) + "' ";
        return false;
    }
    return true;
}

bool Linker::verifyCodeNonoverlap(const Memory& region, std::string& err) const {
    if (const RegionSpan* page =
            firstOverlap(cCodeSpans, region.getPhysicalStart(), region.getPhysicalEnd())) {
        err = "memory '" + printableText(region.getName()) + "' overlaps memory '" +
              printableText(page->name) + "' ";
        return false;
    }
    return true;
}

bool Linker::verifyDataNonoverlap(const Memory& region, std::string& err) const {
    if (const RegionSpan* bank =
            firstOverlap(cDataSpans, region.getPhysicalStart(), region.getPhysicalEnd())) {
        err = "memory '" + printableText(region.getName()) + "' overlaps memory '" +
              printableText(bank->name) + "' ";
        return false;
    }
    return true;
}

bool Linker::hasDataRegion(const std::string& name) const {
    auto known = cRegionKinds.find(name);
    return known != cRegionKinds.end() && known->second.kind != RegionKind::codePage;
}

Linker::RegionList& Linker::regionListOf(RegionKind kind) {
    return kind == RegionKind::codePage    ? cCodePage
           : kind == RegionKind::dataBank  ? cDataBanks
           : kind == RegionKind::shareBank ? cShareBanks
                                           : cAccessBanks;
}

// The region joins its list and the indexes by name (the first of a name) and by address.
void Linker::keepRegion(RegionList& regions, const Memory& region, RegionKind kind) {
    Memory& kept = regions.emplace_back(region);
    auto& spans = kind == RegionKind::codePage ? cCodeSpans : cDataSpans;
    spans.emplace(kept.getPhysicalStart(),
                  RegionSpan{kept.getPhysicalEnd(), kind, regions.size() - 1, kept.getName(), &kept});
    cRegionKinds.emplace(kept.getName(), NamedRegion{kind, &kept});
}

// The first region of that name in `regions`, or null when the name is not one of theirs.
Memory* Linker::regionNamed(RegionList& regions, const std::string& name) {
    auto found = cRegionKinds.find(name);
    return found != cRegionKinds.end() && &regionListOf(found->second.kind) == &regions ? found->second.first
                                                                                        : nullptr;
}

// The region of `regions` whose range holds `address`, or null. The regions of code, and those of data,
// never overlap, so at most one of them holds it.
Memory* Linker::regionHolding(RegionList& regions, uint32_t address) {
    const auto& spans = &regions == &cCodePage ? cCodeSpans : cDataSpans;
    auto after = spans.upper_bound(address);
    if (after == spans.begin())
        return nullptr;
    const RegionSpan& span = std::prev(after)->second;
    return address <= span.end && &regionListOf(span.kind) == &regions ? span.region : nullptr;
}

// Checked once the inputs are found, before anything is written (the error map of a failed link
// included): a link that wrote over one of its inputs could not be run again, and one whose map file
// replaced its executable would end as a success without one.
bool Linker::verifyOutputsReplaceNoInput(std::string& err) const {
    if (!cMapFile.empty() && isSameFile(cMapFile, cOutputFile)) {
        err = "map file '" + printableText(cMapFile) + "' would replace the output file '" +
              printableText(cOutputFile) + "'.";
        return false;
    }
    const std::vector<FileIdentity> commandFilesRead; // the parser reads them by name
    const struct {
        const char* kind;
        const std::vector<std::string>& names;
        const std::vector<FileIdentity>& read;
    } inputs[] = {{"object file", cObjectFile, cObjectRead},
                  {"library file", cLibraryFile, cLibraryRead},
                  {"linker command file", cCommandFiles, commandFilesRead}};
    const std::pair<const char*, const std::string*> outputs[] = {{"output file", &cOutputFile},
                                                                  {"map file", &cMapFile}};
    const OutputPlace places[] = {OutputPlace(cOutputFile), OutputPlace(cMapFile)};
    for (const auto& input : inputs)
        for (size_t n = 0; n < input.names.size(); ++n) {
            const FileIdentity read = n < input.read.size() ? input.read[n] : FileIdentity();
            for (size_t k = 0; k < std::size(outputs); ++k)
                if (places[k].replaces(input.names[n], read)) {
                    const auto& [outputKind, output] = outputs[k];
                    err = std::string(outputKind) + " '" + printableText(*output) + "' would replace the " +
                          input.kind + " '" + printableText(input.names[n]) + "'.";
                    return false;
                }
        }
    return true;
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
        err = "multiple map files declared: '" + printableText(cMapFile) + "', '" + printableText(name) + "'";
        return false;
    }
    cMapFile = name;
    return true;
}

bool Linker::AddOutputFile(const std::string& name, std::string& err) {
    if (!cOutputFile.empty()) {
        err = "multiple output files declared: '" + printableText(cOutputFile) + "', '" +
              printableText(name) + "'";
        return false;
    }
    cOutputFile = name;
    return true;
}

bool Linker::AddObjectFile(const std::string& name, std::string& err) {
    if (!cObjectFileNames.insert(name).second) {
        err = "mutliple inclusion of object file '" + printableText(name) + "' ";
        return false;
    }
    cObjectFile.push_back(name);
    return true;
}

bool Linker::AddLibraryFile(const std::string& name, std::string& err) {
    if (!cLibraryFileNames.insert(name).second) {
        err = "mutliple inclusion of library file '" + printableText(name) + "' ";
        return false;
    }
    cLibraryFile.push_back(name);
    return true;
}

bool Linker::AddCodePage(const Memory& region, std::string& err) {
    if (!verifyUnique(region, false, err) || !verifyCodeNonoverlap(region, err))
        return false;
    keepRegion(cCodePage, region, RegionKind::codePage);
    return true;
}

bool Linker::AddDataBank(const Memory& region, std::string& err) {
    if (!verifyUnique(region, false, err) || !verifyDataNonoverlap(region, err))
        return false;
    keepRegion(cDataBanks, region, RegionKind::dataBank);
    return true;
}

bool Linker::AddAccessBank(const Memory& region, std::string& err) {
    if (!verifyUnique(region, false, err) || !verifyDataNonoverlap(region, err))
        return false;
    keepRegion(cAccessBanks, region, RegionKind::accessBank);
    return true;
}

bool Linker::AddShareBank(const Memory& region, std::string& err) {
    if (!verifyUnique(region, true, err) || !verifyDataNonoverlap(region, err))
        return false;
    // Every entry of one name has the size of the first.
    auto [first, added] = cShareBankSizes.try_emplace(region.getName(), region.size());
    if (!added && first->second != region.size()) {
        err = "inconsistent length definitions of SHAREBANK '" + printableText(region.getName()) + "' ";
        return false;
    }
    keepRegion(cShareBanks, region, RegionKind::shareBank);
    return true;
}

bool Linker::AddSectionDesc(const SectionDesc& section, std::string& err) {
    const std::string name = section.getName();
    if (hasSectionDesc(name)) {
        err = "duplicate definitions of SECTION '" + printableText(name) + "' ";
        return false;
    }
    const std::string rom = section.getLoadMemory();
    auto page = cRegionKinds.find(rom);
    if (!rom.empty() && (page == cRegionKinds.end() || page->second.kind != RegionKind::codePage)) {
        err = "undefined CODEPAGE '" + printableText(rom) + "' for SECTION '" + printableText(name) + "' ";
        return false;
    }
    const std::string ram = section.getRunMemory();
    if (!ram.empty() && !hasDataRegion(ram)) {
        err = "undefined DATABANK/SHAREBANK '" + printableText(ram) + "' for SECTION '" +
              printableText(name) + "' ";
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
        err = "undefined DATABANK/SHAREBANK '" + printableText(ram) + "' for STACK. ";
        return false;
    }
    cStackDesc = stack;
    cStackSet = true;
    return true;
}

// A directory named again is searched where it was named first, so the path keeps it once.
bool Linker::AddLibPath(const std::string& directory, std::string& /*err*/) {
    if (cLibPathNames.insert(directory).second)
        cLibPath.push_back(directory);
    return true;
}

bool Linker::AddStrip(bool strip, std::string& /*err*/) {
    cStrip = strip;
    return true;
}
