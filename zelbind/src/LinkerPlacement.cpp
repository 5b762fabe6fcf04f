// Placement: every section of the inputs, the ROM image of every initialised-data section, the stack and
// the .cinit table go into the memory regions in a fixed order, since each placement shrinks the holes
// left for the next: absolute sections, the sections that SECTION directives bind to a region, then the
// rest largest first, activation records last. Afterwards every input's part of every section gets its
// place inside the section.
#include "Linker.h"

#include "UtAssert.h"
#include "UtMisc.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

namespace {

// Program kinds go to the code pages and take the load memory of a directive; data kinds go to the
// RAM banks and take its run memory. An activation record is neither, so one that reaches the
// general placement ends in badKind.
bool isProgramKind(Coff::ScnType kind) {
    return kind == Coff::code || kind == Coff::romdata;
}

bool isDataKind(Coff::ScnType kind) {
    return kind == Coff::idata || kind == Coff::udata;
}

// Returns false in every case, so a caller can set the message and report failure in one
// expression.
bool badKind(const std::string& name, std::string& err) {
    err = "unknown section type for section '" + printableText(name) + "'.";
    return false;
}

// For relocatable sections, which have no start to report when they fail to fit; spanText serves
// the absolute ones.
std::string lengthText(const std::string& section, uint32_t length) {
    return "Section '" + printableText(section) + "' length=" + hexPrint(length, 4);
}

std::string spanText(const std::string& section, uint32_t start, uint32_t length) {
    return "Section '" + printableText(section) + "' start=" + hexPrint(start, 4) +
           ", length=" + hexPrint(length, 4);
}

} // namespace

uint32_t Linker::getInitImageSize(uint32_t n) const {
    // A program word that is not a whole number of bytes stores each data byte as the literal of
    // one RETLW word, which takes two bytes. With 14-bit words, 14 & 7 is 6, so 10 bytes of data
    // need 20 bytes of image; with 16-bit words the image stays at 10. initImageOf compares its
    // input with this size to choose the same form, so the two must agree.
    return (cRomWidthBits & 7u) != 0 ? 2 * n : n;
}

std::string Linker::getInitRamName(const std::string& name) const {
    // The length test keeps at least one character of the name: "a_i" gives "a", while a section
    // called just "_i" is returned unchanged.
    if (name.size() >= 3 && name.compare(name.size() - 2, 2, "_i") == 0)
        return name.substr(0, name.size() - 2);
    return name;
}

bool Linker::hasSectionDesc(const std::string& name) const {
    return cSectionDescByName.count(name) != 0;
}

// Null means that no directive names the section, which the callers take as leave to choose the
// region themselves.
const SectionDesc* Linker::findSectionDesc(const std::string& name) const {
    auto it = cSectionDescByName.find(name);
    return it == cSectionDescByName.end() ? nullptr : it->second;
}

Linker::Section& Linker::sectionNamed(const std::string& name) {
    if (Section* sec = findSection(name))
        return *sec;
    auto entry = cSections.try_emplace(name).first;
    // A new entry goes into cSections and cSectionIndex together. The index is handed the address
    // of the entry, so the entry must stay where it is for as long as the index is used.
    cSectionIndex.add(entry->first, &entry->second);
    return entry->second;
}

bool Linker::isInputSection(const std::string& name) const {
    // Having an entry is not enough: allocateInitSection makes entries for ROM images through
    // sectionNamed, so the input flag has to decide.
    const Section* sec = findSection(name);
    return sec && sec->input;
}

// Share is tested before access, so a section with both flags goes to the shared banks. A name
// without an entry gets the ordinary data banks.
Linker::RegionList& Linker::bankListFor(const std::string& section) {
    const Section* sec = findSection(section);
    if (sec && sec->share)
        return cShareBanks;
    if (sec && sec->access)
        return cAccessBanks;
    return cDataBanks;
}

// Code on byte-addressed program memory starts at an even address, on a whole instruction word.
unsigned short Linker::alignmentOf(const std::string& section) const {
    return sectionAlignment(findSection(section));
}

// Gives 2 for code when the program memory is 8 bits wide and 1 in every other case, a null
// section included. Data and ROM images can therefore start at odd addresses.
unsigned short Linker::sectionAlignment(const Section* sec) const {
    return cRomWidthBits == 8 && sec && sec->type == Coff::code ? 2 : 1;
}

// Places a section in the one region its directive names. There is no fallback: an unknown region
// or one without a large enough hole is an error, even if another region has room. A caller that
// already holds the section passes it as known and saves the lookup by name.
bool Linker::allocateRelAssigned(RegionList& regions, const std::string& regionName,
                                 const std::string& section, uint32_t length, bool overlay, std::string& err,
                                 Section* known) {
    Memory* const region = regionNamed(regions, regionName);
    if (!region) {
        err = "section '" + printableText(section) + "' has a memory '" + printableText(regionName) +
              "' which is not defined in the linker command file.";
        return false;
    }
    Section* const sec = known ? known : findSection(section);
    unsigned short alignment = sectionAlignment(sec);
    // The test comes before the allocation, so a refused section leaves the region as it was and
    // the message can name both.
    if (!region->canFit(length, alignment)) {
        err = "section '" + printableText(section) + "' has a memory '" + printableText(regionName) +
              "' which can not fit the section. " + lengthText(section, length) + ".";
        return false;
    }
    placeSection(sec, section, *region, region->allocateSection(section, length, overlay, alignment));
    return true;
}

// The region with the smallest largest hole that can take the section; regions with equal largest holes
// in declaration order.
bool Linker::allocateRelUnassigned(RegionList& regions, const std::string& section, uint32_t length,
                                   bool overlay, std::string& err, Section* known) {
    Section* const sec = known ? known : findSection(section);
    unsigned short alignment = sectionAlignment(sec);
    auto fits = [&](const Memory& region) { return region.canFit(length, alignment); };
    std::optional<RegionsBySpace> once;
    // While the queue is being placed, the order of the regions by free space is kept from one
    // call to the next. Otherwise it is built for this call alone, since other kinds of placement
    // may have changed the regions in between. It lives in once, which must outlast the reference
    // space.
    RegionsBySpace& space = cPlacingQueued ? queuedSpaceOf(regions) : once.emplace(regions);
    Memory* const region = space.first(length, fits);
    if (!region) {
        err = "section '" + printableText(section) + "' can not fit the section. " +
              lengthText(section, length);
        return false;
    }
    placeSection(sec, section, *region, region->allocateSection(section, length, overlay, alignment));
    // The placement has shrunk the region's holes. Without this step a kept order would go on
    // ranking the region by its former space, and the next queued section could go to the wrong
    // one.
    space.update(*region);
    return true;
}

RegionsBySpace& Linker::queuedSpaceOf(RegionList& regions) {
    // Keyed by the address of the list, so code pages and each kind of bank keep separate orders.
    // The order is built on the first request for a list and reused after that.
    return cQueuedSpace.try_emplace(&regions, regions).first->second;
}

bool Linker::allocateAbsAssigned(RegionList& regions, const std::string& regionName,
                                 const std::string& section, uint32_t start, uint32_t length, bool overlay,
                                 std::string& err) {
    // An alignment of 2 arises only for code on 8-bit-wide program memory. There a start of 0x101
    // is refused, while 0x102 goes on to the region tests. The address is fixed by the input, so
    // it can't be rounded up as a relocatable one could.
    if (alignmentOf(section) == 2 && start % 2 != 0) {
        err = "Absolute code section '" + printableText(section) + "' must start at a word-aligned address.";
        return false;
    }
    Memory* const region = regionNamed(regions, regionName);
    if (!region) {
        err = "section '" + printableText(section) + "' has a memory '" + printableText(regionName) +
              "' which is not defined in the linker command file.";
        return false;
    }
    if (!region->canFit(start, length)) {
        err = "section '" + printableText(section) + "' has a memory '" + printableText(regionName) +
              "' which can not fit the absolute section. " + spanText(section, start, length) + ".";
        return false;
    }
    placeIn(section, *region, region->allocateAbsSection(section, start, length, overlay));
    return true;
}

bool Linker::allocateAbsUnassigned(RegionList& regions, const std::string& section, uint32_t start,
                                   uint32_t length, bool overlay, std::string& err) {
    if (alignmentOf(section) == 2 && start % 2 != 0) {
        err = "Absolute code section '" + printableText(section) + "' must start at a word-aligned address.";
        return false;
    }
    // An empty section fits any region, and goes to the first; another only to the one that holds its
    // start.
    Memory* const region =
        length == 0 ? (regions.empty() ? nullptr : &regions.front()) : regionHolding(regions, start);
    // regionHolding looks at the start alone; canFit then checks the whole span, so a section that
    // begins inside a region but runs past its end is refused and not split.
    if (region && region->canFit(start, length)) {
        placeIn(section, *region, region->allocateAbsSection(section, start, length, overlay));
        return true;
    }
    err = "section '" + printableText(section) + "' can not fit the absolute section. " +
          spanText(section, start, length);
    return false;
}

// Places the ROM image of an initialised-data section. The name is reduced to that of the data
// section, whose size gives the image's length, and the image name is formed again from it. The
// data section needs no place of its own yet, because only its size is used. If no input has such
// a section, the length is 0.
bool Linker::allocateInitSection(const std::string& name, std::string& err) {
    const std::string section = getInitRamName(name);
    const Section* data = findSection(section);
    uint32_t length = getInitImageSize(data && data->input ? static_cast<uint32_t>(data->size) : 0);
    const std::string image = getInitImageName(section);
    bool placed;
    if (const SectionDesc* directive = findSectionDesc(image)) {
        // An image lives in program memory, so its directive may give a load memory only; a run
        // memory is reported as an error, not ignored.
        if (!directive->getRunMemory().empty()) {
            err = "section '" + printableText(image) +
                  "' can not have a 'RAM' memory attribute specified in the linker command file.";
            return false;
        }
        placed = allocateRelAssigned(cCodePage, directive->getLoadMemory(), image, length, false, err);
    } else {
        placed = allocateRelUnassigned(cCodePage, image, length, false, err);
    }
    if (!placed)
        return false;
    sectionNamed(name).type = Coff::romdata;
    return true;
}

// Absolute sections have no choice of address, so they are placed while the regions are still
// empty; a relocatable section placed earlier could occupy the very span they need.
bool Linker::allocateAbsSections(std::string& err) {
    for (const auto* entry : cInputSections) {
        const auto& [name, sec] = *entry;
        if (!sec.abs)
            continue;
        const uint32_t start = sec.absStart;
        const uint32_t size = sec.absSize;
        const bool overlay = sec.overlay;
        const Coff::ScnType kind = sec.type;
        const SectionDesc* directive = findSectionDesc(name);
        bool placed;
        if (isProgramKind(kind))
            placed = directive ? allocateAbsAssigned(cCodePage, directive->getLoadMemory(), name, start, size,
                                                     overlay, err)
                               : allocateAbsUnassigned(cCodePage, name, start, size, overlay, err);
        else if (isDataKind(kind)) {
            // A directive's region name is looked up in this one list, so a shared section can't
            // be sent to an ordinary data bank by name.
            RegionList& banks = bankListFor(name);
            placed = directive ? allocateAbsAssigned(banks, directive->getRunMemory(), name, start, size,
                                                     overlay, err)
                               : allocateAbsUnassigned(banks, name, start, size, overlay, err);
        } else
            placed = badKind(name, err);
        if (!placed)
            return false;
    }
    return true;
}

// A relocatable section of the inputs, into the region its directive names or the best of its kind.
bool Linker::allocateByKind(const std::string& name, Section& sec, uint32_t size,
                            const SectionDesc* directive, std::string& err) {
    const bool overlay = sec.overlay;
    const Coff::ScnType kind = sec.type;
    if (isProgramKind(kind))
        return directive ? allocateRelAssigned(cCodePage, directive->getLoadMemory(), name, size, overlay,
                                               err, &sec)
                         : allocateRelUnassigned(cCodePage, name, size, overlay, err, &sec);
    if (isDataKind(kind))
        return directive ? allocateRelAssigned(bankListFor(name), directive->getRunMemory(), name, size,
                                               overlay, err, &sec)
                         : allocateRelUnassigned(bankListFor(name), name, size, overlay, err, &sec);
    return badKind(name, err);
}

bool Linker::allocateDirectedSections(std::string& err) {
    // A directive may name a ROM image, which is not an input section. The set of possible image
    // names tells such a directive from one that names nothing in this link.
    std::set<std::string> images;
    for (const auto* entry : cInputSections)
        if (entry->second.type == Coff::idata)
            images.insert(getInitImageName(entry->first));
    // Directives are followed in the order of cSectionDescs, so an earlier one has first claim on
    // a region that several share. One whose name matches neither a relocatable input section nor
    // an image is passed over without an error.
    for (const SectionDesc& directive : cSectionDescs) {
        const std::string name = directive.getName();
        Section* sec = findSection(name);
        bool placed = true;
        if (sec && sec->input && !sec->abs)
            placed = allocateByKind(name, *sec, static_cast<uint32_t>(sec->size), &directive, err);
        else if (images.count(name))
            placed = allocateInitSection(name, err);
        if (!placed)
            return false;
    }
    return true;
}

// Largest first; among equal sizes the entry queued last comes first. A ROM image enters with size 0, so
// it comes after every section of nonzero size, whatever its own size.
bool Linker::allocateQueuedSections(std::string& err) {
    struct Queued {
        const std::string* name;
        Section* sec; // null for a ROM image
        uint32_t size;
    };
    std::vector<Queued> queue;
    // The ROM images' names, which no input section bears; a deque keeps them where they are.
    std::deque<std::string> images;
    for (auto* entry : cInputSections) {
        auto& [name, sec] = *entry;
        const Coff::ScnType kind = sec.type;
        if (!sec.abs && !hasSectionDesc(name) && kind != Coff::actrec)
            queue.push_back({&name, &sec, static_cast<uint32_t>(sec.size)});
        // This test stands apart from the one above on purpose: a data section that is absolute or
        // has a directive is already placed, but its image may still need a place.
        if (kind == Coff::idata) {
            std::string image = getInitImageName(name);
            if (!hasSectionDesc(image)) {
                images.push_back(std::move(image));
                queue.push_back({&images.back(), nullptr, 0});
            }
        }
    }
    // Sorted upwards and then walked from the back. If A of 4, B of 10, C of 4 and an image are
    // queued in that order, the sort gives image, A, C, B, and they are placed as B, C, A, image.
    // The sort must be stable to keep the order of equal sizes fixed.
    std::stable_sort(queue.begin(), queue.end(),
                     [](const Queued& a, const Queued& b) { return a.size < b.size; });
    // Every placement below goes to the best region of its list without a directive.
    cPlacingQueued = true;
    bool placed = true;
    for (auto entry = queue.rbegin(); placed && entry != queue.rend(); ++entry)
        placed = entry->sec ? allocateByKind(*entry->name, *entry->sec, entry->size, nullptr, err)
                            : allocateInitSection(*entry->name, err);
    cPlacingQueued = false;
    // The kept orders are right only while each placement is followed by an update, so they are
    // dropped before the activation records are placed.
    cQueuedSpace.clear();
    return placed;
}

// Runs the placement passes and stops at the first that fails, leaving its message in err. The
// stack and the .cinit table each have two possible turns: before the directed sections if they
// are bound to a region, after them if not. The two conditions are opposites, so each is placed
// once.
bool Linker::mapSections(std::string& err) {
    if (!allocateAbsSections(err))
        return false;
    if (isStackAssigned() && !allocateStack(err))
        return false;
    if (isInitTableAssigned() && !allocateInitTable(err))
        return false;
    if (!allocateDirectedSections(err))
        return false;
    if (!isStackAssigned() && !allocateStack(err))
        return false;
    if (!isInitTableAssigned() && !allocateInitTable(err))
        return false;
    if (!allocateQueuedSections(err))
        return false;

    ActRecList records;
    records.reserve(cScnActivationRecordMap.size());
    for (const auto& [name, owner] : cScnActivationRecordMap) {
        // A directive for a relocatable record of the inputs has already failed in
        // allocateDirectedSections, because allocateByKind accepts only program and data kinds.
        ZEL_ASSERT("Linker", !hasSectionDesc(name));
        Section* sec = findSection(name);
        ZEL_ASSERT("Linker", sec && sec->type == Coff::actrec);
        records.push_back({&name, sec, static_cast<uint32_t>(sec->size), cCallGraph.find(owner)});
    }
    // Largest first, taken from the end; of equal sizes the name last in byte order first.
    std::stable_sort(records.begin(), records.end(),
                     [](const ActRec& a, const ActRec& b) { return a.size < b.size; });
    return allocateActUnassigned(records, cDataBanks, err);
}

bool Linker::isStackAssigned() const {
    return cStackSet && !cStackDesc.getRunMemory().empty();
}

bool Linker::allocateStack(std::string& err) {
    if (!cStackSet)
        return true;
    uint32_t size = cStackDesc.getSize();
    const std::string name = cStackDesc.getRunMemory();
    if (name.empty())
        return allocateRelUnassigned(cDataBanks, cStackScnName, size, false, err);
    // The name is sought in the data banks, then the shared, then the access banks, and the first
    // list that has it is final: if the stack does not fit there, the other lists are not tried.
    for (RegionList* list : {&cDataBanks, &cShareBanks, &cAccessBanks})
        if (regionNamed(*list, name))
            return allocateRelAssigned(*list, name, cStackScnName, size, false, err);
    err = "undefined DATABANK/SHAREBANK '" + printableText(name) + "' for STACK. ";
    return false;
}

// Parts follow each other from the section's start in input order; an overlay section's parts all start
// at its start. A part that would run past the section is refused before the region records it.
bool Linker::loadSections(std::string& err) {
    for (size_t input = 0; input < cCoff.size(); ++input) {
        const std::string& key = cLoadKey[input];
        for (Part& part : cParts[input]) {
            if (!part.name)
                continue;
            const std::string& name = *part.name;
            Section& sec = *part.section;
            // Needs mapSections to have succeeded: a section without a region here was passed over
            // by placement.
            if (!sec.mem) {
                std::printf("%s not allocated???\n", name.c_str());
                zelAssertFailed("cScnMem.find (scnName) != cScnMem.end ()", "Linker", __LINE__);
            }
            Memory& region = *sec.mem;
            // The parts of an absolute section keep the addresses their inputs gave them, so the
            // running total below does not apply to them.
            if (sec.abs)
                region.loadAbsSection(key, name, part.base, part.size);
            // The part's questions are asked of its section's run, which placement kept.
            Range& run = sec.run ? *sec.run : region.placedRun(name);
            if (!sec.abs) {
                const bool overlay = sec.overlay;
                uint64_t perLocation = bytesPerLocation(region.type());
                uint64_t capacity =
                    part.kind == Coff::actrec ? static_cast<uint32_t>(sec.size) : Memory::allocatedSize(run);
                // Parts are counted in whole locations, rounded up, so that each starts on a
                // location of its own. With 2 bytes a location, a part of 3 bytes takes 2
                // locations and the next part starts at location 2, not at byte 3.
                uint64_t locations = (uint64_t{part.size} + perLocation - 1) / perLocation;
                uint64_t& before = sec.loaded;
                uint64_t end = (overlay ? 0 : before) + locations;
                // The capacity is rounded up to whole locations as well. With 2 bytes a location
                // and a capacity of 5, the limit is 6 bytes: parts of 3 and 1 bytes end at
                // location 3, which is 6 bytes and fits, and one more byte would end at 8 and is
                // refused. The sums are 64-bit, so large parts do not wrap round and pass.
                if (end * perLocation > ((capacity + perLocation - 1) / perLocation) * perLocation) {
                    err = "file '" + printableText(cCoff[input]->cFileName) + "', section '" +
                          printableText(name) + "': its part of " + hexPrint(part.size, 4) +
                          " bytes does not fit the section.";
                    return false;
                }
                // An overlay section keeps its total at 0, so each of its parts is measured
                // against the full capacity.
                if (!overlay)
                    before = end;
                Memory::loadInto(run, key, part.size);
            }
            part.region = &region;
            part.loadStart = Memory::loadedStart(run, key, name);
            sec.start = run.getStart(name);
            // Counted in locations, not bytes. A part loaded at 0x24 in a section that starts at
            // 0x20 has offset 4; buildOutputRawData multiplies by the bytes per location, so with
            // 2 of them its contents are copied to byte 8 of the section.
            part.offset = part.loadStart - sec.start;
        }
    }
    return true;
}
