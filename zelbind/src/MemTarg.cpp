#include "MemTarg.h"

#include "AsciiText.h"
#include "LocationBytes.h"
#include "UtAssert.h"
#include "UtMisc.h"
#include "scnaddr.h"

#include <algorithm>
#include <iomanip>
#include <limits>
#include <tuple>

namespace {

constexpr const char* UNIT = "MemTarg";
constexpr uint64_t LAST_LOCATION = std::numeric_limits<uint32_t>::max();

bool fits32(uint64_t value) {
    return value <= LAST_LOCATION;
}

// The first multiple of `alignment` at or above `start`; an alignment of 0 asks for none.
uint64_t alignedUp(uint32_t start, unsigned short alignment) {
    if (alignment <= 1)
        return start;
    uint64_t skip = (alignment - start % alignment) % alignment;
    return uint64_t{start} + skip;
}

} // namespace

// ---------------------------------------------------------------------------------------------------- Range

Range::Range(uint32_t start, uint32_t size, MemType memType, unsigned short widthBits)
    : cStart(start), cSize(size), pc(start), type(memType), cWidthBits(widthBits) {
    // The location after a run must be addressable, so that its load position never wraps.
    ZEL_ASSERT(UNIT, uint64_t{start} + size <= LAST_LOCATION);
}

uint32_t Range::getEnd() const {
    ZEL_ASSERT(UNIT, cSize > 0);
    return cStart + cSize - 1;
}

uint32_t Range::getStart(const std::string& name) const {
    auto record = actRecs.find(name);
    uint64_t start = uint64_t{cStart} + (record == actRecs.end() ? 0 : record->second);
    ZEL_ASSERT(UNIT, fits32(start));
    return static_cast<uint32_t>(start);
}

uint32_t Range::getStart(const std::string& file, const std::string& name) const {
    const Load* part = loadOf(file);
    ZEL_ASSERT(UNIT, part);
    auto record = actRecs.find(name);
    uint64_t start = uint64_t{part->start} + (record == actRecs.end() ? 0 : record->second);
    ZEL_ASSERT(UNIT, fits32(start));
    return static_cast<uint32_t>(start);
}

unsigned short Range::getWidth() const {
    ZEL_ASSERT(UNIT, cWidthBits);
    return cWidthBits;
}

uint32_t Range::bytesPerLocation() const {
    ZEL_ASSERT(UNIT, cWidthBits);
    return locationBytes(cWidthBits);
}

uint32_t Range::size() const {
    uint64_t bytes = uint64_t{cSize} * bytesPerLocation();
    ZEL_ASSERT(UNIT, fits32(bytes));
    return static_cast<uint32_t>(bytes);
}

uint32_t Range::size(const std::string& file) const {
    const Load* part = loadOf(file);
    ZEL_ASSERT(UNIT, part);
    return part->size;
}

uint32_t Range::locs(uint32_t bytes) const {
    uint64_t perLocation = bytesPerLocation();
    return static_cast<uint32_t>((uint64_t{bytes} + perLocation - 1) / perLocation);
}

bool Range::canFit(uint32_t length, unsigned short alignment) const {
    if (length == 0)
        return true;
    if (cSize == 0)
        return false;
    uint64_t skip = alignedUp(cStart, alignment) - cStart;
    if (skip >= cSize)
        return false;
    return (cSize - skip) * uint64_t{bytesPerLocation()} >= length;
}

bool Range::canFit(uint32_t start, uint32_t length) const {
    if (length == 0)
        return true;
    if (cSize == 0)
        return false;
    return start >= cStart && uint64_t{start} + locs(length) - 1 <= getEnd();
}

Range::Remainders Range::allocate(const std::string& name, uint32_t start, uint32_t length, bool overlay) {
    ZEL_ASSERT(UNIT, !isAllocated());
    ZEL_ASSERT(UNIT, canFit(start, length));
    allocName = name;
    isOverlay = overlay;
    return split(start, length);
}

void Range::allocateActRecs(const ActRecSet& records, uint32_t start, uint32_t length,
                            std::vector<Range>& newHoles) {
    splitForRecords(start, length, newHoles);
    for (const auto& [name, offset] : records)
        actRecs[name] = offset;
}

void Range::splitForRecords(uint32_t start, uint32_t length, std::vector<Range>& newHoles) {
    ZEL_ASSERT(UNIT, !isAllocated());
    ZEL_ASSERT(UNIT, canFit(start, length));
    isOverlay = false;
    split(start, length, newHoles);
}

void Range::split(uint32_t start, uint32_t length, std::vector<Range>& newHoles) {
    addHoles(split(start, length), newHoles);
}

void Range::addHoles(const Remainders& left, std::vector<Range>& newHoles) const {
    for (unsigned k = 0; k < left.count; ++k)
        newHoles.emplace_back(left.pieces[k].start, left.pieces[k].size, type, cWidthBits);
}

Range::Remainders Range::split(uint32_t start, uint32_t length) {
    Remainders left;
    if (length == 0) {
        // A zero-length placement takes no location: the hole survives whole.
        left.pieces[left.count++] = {cStart, cSize};
        cSize = 0;
        cStart = start;
        pc = start;
        return left;
    }
    uint32_t oldStart = cStart;
    uint32_t oldEnd = getEnd();
    uint32_t taken = locs(length);
    uint32_t newEnd = start + taken - 1;
    cStart = start;
    cSize = taken;
    pc = start;
    if (start != oldStart)
        left.pieces[left.count++] = {oldStart, start - oldStart};
    if (newEnd != oldEnd)
        left.pieces[left.count++] = {newEnd + 1, oldEnd - newEnd};
    return left;
}

Range Range::recordCopy(const std::string& name, uint32_t offset) const {
    Range copy(cStart, cSize, type, cWidthBits);
    copy.pc = pc;
    copy.isOverlay = isOverlay;
    copy.actRecs.emplace(name, offset);
    return copy;
}

const Range::Load* Range::loadOf(const std::string& file) const {
    if (cLoadIndex.empty()) {
        for (const Load& part : cLoads)
            if (part.file == file)
                return &part;
        return nullptr;
    }
    auto place = cLoadIndex.find(file);
    return place == cLoadIndex.end() ? nullptr : &cLoads[place->second];
}

void Range::addLoad(const std::string& file, uint32_t start, uint32_t size) {
    cLoads.push_back({file, start, size});
    if (cLoads.size() <= SCANNED_LOADS)
        return;
    if (cLoadIndex.empty()) {
        cLoadIndex.reserve(2 * cLoads.size());
        for (size_t k = 0; k < cLoads.size(); ++k)
            cLoadIndex.emplace(cLoads[k].file, static_cast<uint32_t>(k));
    } else {
        cLoadIndex.emplace(file, static_cast<uint32_t>(cLoads.size() - 1));
    }
}

bool Range::load(const std::string& file, uint32_t length) {
    ZEL_ASSERT(UNIT, isAllocated());
    ZEL_ASSERT(UNIT, !isLoaded(file));
    if (length != 0)
        ZEL_ASSERT(UNIT, !loadComplete());
    addLoad(file, pc, length);
    if (cSize == 0) {
        if (!isOverlay)
            cLoadComplete = true;
        return true;
    }
    uint64_t newPc = uint64_t{pc} + locs(length);
    ZEL_ASSERT(UNIT, newPc <= (uint64_t{getEnd()} + 1));
    if (isOverlay)
        return true;
    pc = static_cast<uint32_t>(newPc);
    if (pc > getEnd())
        cLoadComplete = true;
    return true;
}

bool Range::load(const std::string& file, uint32_t start, uint32_t length) {
    ZEL_ASSERT(UNIT, isAllocated());
    ZEL_ASSERT(UNIT, !isLoaded(file));
    ZEL_ASSERT(UNIT, !loadComplete());
    ZEL_ASSERT(UNIT, start == cStart);
    if (!isOverlay)
        ZEL_ASSERT(UNIT, locs(length) == cSize);
    addLoad(file, cStart, cSize == 0 ? 0 : size());
    if (isOverlay)
        return true;
    cLoadComplete = true;
    if (cSize != 0)
        pc = getEnd() + 1;
    return true;
}

void Range::print(std::ostream& out) const {
    out << "Range: allocName=" << printableText(allocName) << ", cStart=" << hexPrint(cStart, 4)
        << ", cSize=" << cSize << ", pc=" << hexPrint(pc, 4) << ", type=" << (type == rom ? "rom" : "ram")
        << ", cWidthBits=" << cWidthBits << ", isOverlay=" << isOverlay << ", cLoadComplete=" << cLoadComplete
        << '\n';
    for (const auto& [name, offset] : actRecs)
        out << "  actRecs[" << printableText(name) << "]=" << offset << '\n';
    for (const Load& part : cLoads)
        out << "  cLoadStart[" << printableText(part.file) << "]=" << hexPrint(part.start, 4)
            << ", cLoadSize[" << printableText(part.file) << "]=" << part.size << '\n';
}

// ------------------------------------------------------------------------------------------------ HoleIndex

void HoleIndex::add(const Range& hole) {
    if (hole.cSize == 0)
        return;
    cType = hole.type;
    cWidthBits = hole.cWidthBits;
    add(hole.cStart, hole.cSize);
}

void HoleIndex::add(uint32_t start, uint32_t size) {
    if (size == 0)
        return;
    const Key key = nextKey(start, size);
    ++cCount;
    sizeClassOf(key).insert(key);
    cPendingStarts.push_back({key, true});
}

// A region that shrinks one large hole gives that hole a new size at every placement; the class it leaves
// is kept for the next new size, so that no placement allocates one.
HoleIndex::SizeClass& HoleIndex::sizeClassOf(const Key& key) {
    std::map<uint32_t, SizeClass>& classes = cBySize[key.parity];
    auto found = classes.find(key.size);
    if (found != classes.end())
        return found->second;
    if (cSpare.node.empty())
        return classes[key.size];
    cSpare.node.key() = key.size;
    return classes.insert(std::move(cSpare.node)).position->second;
}

// The key of a hole joining the index, after every hole before it.
HoleIndex::Key HoleIndex::nextKey(uint32_t start, uint32_t size) {
    // Four thousand million holes would take far more memory than there is.
    ZEL_ASSERT(UNIT, cNextSeq < UINT32_MAX);
    ++cChanges;
    return Key{start & 1u, size, static_cast<uint32_t>(cNextSeq++), start};
}

Range HoleIndex::take(const Key& key) {
    remove(key);
    return rangeOf(key);
}

// A hole taken before the start index took it in leaves the index nothing to do: a region that shrinks one
// hole keeps one change pending, not two per placement.
void HoleIndex::noteTaken(const Key& key) {
    if (!cPendingStarts.empty() && cPendingStarts.back().added && cPendingStarts.back().key.seq == key.seq)
        cPendingStarts.pop_back();
    else
        cPendingStarts.push_back({key, false});
}

void HoleIndex::remove(const Key& key) {
    ++cChanges;
    auto sizeClass = cBySize[key.parity & 1u].find(key.size);
    const bool erased = sizeClass != cBySize[key.parity & 1u].end() && sizeClass->second.erase(key);
    ZEL_ASSERT(UNIT, erased);
    noteTaken(key);
    if (sizeClass->second.empty())
        cSpare.node = cBySize[key.parity].extract(sizeClass);
    --cCount;
}

// A hole alone in its class whose remainder starts a class of its own hands the class over, so that the
// class's block is kept and not freed and made again at every placement in a region that shrinks one hole.
void HoleIndex::replace(const Key& taken, uint32_t start, uint32_t size) {
    std::map<uint32_t, SizeClass>& from = cBySize[taken.parity & 1u];
    auto sizeClass = from.find(taken.size);
    std::map<uint32_t, SizeClass>& to = cBySize[start & 1u];
    if (size == 0 || sizeClass == from.end() || sizeClass->second.size() != 1 || to.count(size) != 0) {
        remove(taken);
        add(start, size);
        return;
    }
    auto node = from.extract(sizeClass);
    node.key() = size;
    SizeClass& handed = to.insert(std::move(node)).position->second;
    // As remove and add would leave the counts, the sequence and the start index's changes.
    ++cChanges;
    noteTaken(taken);
    const Key key = nextKey(start, size);
    handed.insert(key);
    const bool erased = handed.erase(taken);
    ZEL_ASSERT(UNIT, erased);
    cPendingStarts.push_back({key, true});
}

std::optional<HoleIndex::Key> HoleIndex::firstOfAtLeast(uint32_t parity, uint64_t locations) const {
    if (!fits32(locations))
        return std::nullopt;
    auto sizeClass = cBySize[parity].lower_bound(static_cast<uint32_t>(locations));
    if (sizeClass == cBySize[parity].end())
        return std::nullopt;
    return sizeClass->second.first();
}

std::optional<HoleIndex::Key> HoleIndex::smallest() const {
    return bestFit(0, false);
}

std::optional<HoleIndex::Key> HoleIndex::bestFit(uint64_t locations, bool evenStart) const {
    std::optional<Key> even = firstOfAtLeast(0, locations);
    std::optional<Key> odd = firstOfAtLeast(1, evenStart ? locations + 1 : locations);
    if (!even || !odd)
        return even ? even : odd;
    // Sorted list order: size first, then the order of joining.
    return std::tie(even->size, even->seq) < std::tie(odd->size, odd->seq) ? even : odd;
}

// Relocatable placements come in runs that never ask for a start, so the start index takes their changes
// only when a placement at a fixed address asks; after many changes it is built anew.
void HoleIndex::updateStarts() const {
    if (cPendingStarts.empty())
        return;
    if (cPendingStarts.size() > cByStart.size() + REBUILT_AFTER) {
        std::vector<Key> holes = inSizeOrder();
        std::sort(holes.begin(), holes.end(), [](const Key& a, const Key& b) { return a.start < b.start; });
        cByStart = SortedBlocks<Key, ByStart>();
        for (const Key& hole : holes)
            cByStart.insert(hole);
    } else {
        for (const PendingStart& change : cPendingStarts) {
            if (change.added) {
                cByStart.insert(change.key);
            } else {
                const bool erased = cByStart.erase(change.key);
                ZEL_ASSERT(UNIT, erased);
            }
        }
    }
    cPendingStarts.clear();
}

std::optional<HoleIndex::Key> HoleIndex::nearestAtOrBefore(uint32_t start) const {
    updateStarts();
    return cByStart.lastAtMost(Key{0, 0, 0, start});
}

uint32_t HoleIndex::largest() const {
    uint32_t largest = 0;
    for (const auto& byParity : cBySize)
        if (!byParity.empty())
            largest = std::max(largest, byParity.rbegin()->first);
    return largest;
}

std::vector<HoleIndex::Key> HoleIndex::inSizeOrder() const {
    std::vector<Key> keys;
    keys.reserve(cCount);
    for (const auto& byParity : cBySize)
        for (const auto& [size, sizeClass] : byParity)
            sizeClass.forEach([&keys](const Key& key) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return std::tie(a.size, a.seq) < std::tie(b.size, b.seq); });
    return keys;
}

// The list as the last placement left it: the holes it sorted, by size and then by their earlier list
// order, followed by the remainders appended after the sort, in the order they joined.
std::vector<Range> HoleIndex::inListOrder() const {
    std::vector<Key> keys = inSizeOrder();
    auto appended = std::stable_partition(keys.begin(), keys.end(),
                                          [this](const Key& key) { return key.seq < cSortedBefore; });
    std::sort(appended, keys.end(), [](const Key& a, const Key& b) { return a.seq < b.seq; });
    std::vector<Range> holes;
    holes.reserve(keys.size());
    for (const Key& key : keys)
        holes.push_back(rangeOf(key));
    return holes;
}

// ------------------------------------------------------------------------------------------------- RunIndex

const Range* RunIndex::find(const std::deque<NamedRun>& runs, const std::string& name) {
    if (!cBuilt) {
        cRuns = NamedThings<const Range>(runs.size());
        cBuilt = true;
        for (const auto& [key, run] : runs)
            added(key, run);
    }
    return cRuns.find(name);
}

void RunIndex::added(const std::string& name, const Range& run) {
    if (!cBuilt)
        return;
    const bool isNewName = cRuns.add(name, &run);
    ZEL_ASSERT(UNIT, isNewName);
}

// --------------------------------------------------------------------------------------------------- Memory

Memory::Memory() : Memory("", 0, 0, ram, false, false, "") {}

Memory::Memory(const std::string& name, uint32_t physicalStart, uint32_t physicalEnd, MemType memType,
               bool isProtected, bool hasFill, const std::string& fill)
    : cName(name), cType(memType), cProtected(isProtected), cHasFill(hasFill), cFill(fill),
      cPhysicalStart(physicalStart), cPhysicalEnd(physicalEnd) {
    // The command-file reader refuses both; they would make the region's size wrap.
    ZEL_ASSERT(UNIT, physicalStart <= physicalEnd);
    ZEL_ASSERT(UNIT, physicalEnd < LAST_LOCATION);
    cHoles.add(Range(physicalStart, physicalEnd - physicalStart + 1, memType, 0));
}

bool Memory::overlap(const Memory& other) const {
    return std::max(cPhysicalStart, other.cPhysicalStart) <= std::min(cPhysicalEnd, other.cPhysicalEnd);
}

bool Memory::setRangeWidths(unsigned short widthBits, std::string& err) {
    ZEL_ASSERT(UNIT, widthBits);
    uint64_t bytes = uint64_t{size()} * locationBytes(widthBits);
    if (!fits32(bytes)) {
        err = "region '" + printableText(cName) + "' is larger than 0xffffffff bytes";
        return false;
    }
    cWidthBits = widthBits;
    cHoles.setWidths(widthBits);
    return true;
}

uint32_t Memory::bytesPerLocation() const {
    ZEL_ASSERT(UNIT, cWidthBits);
    return locationBytes(cWidthBits);
}

bool Memory::isAllocated(const std::string& name) const {
    const Range* run = findRun(name);
    return run && run->isAllocated();
}

bool Memory::isLoaded(const std::string& file, const std::string& name) const {
    const Range* run = findRun(name);
    return run && run->isLoaded(file);
}

// Best fit: the smallest hole that can take the section, of equal ones the one that joined the list first.
// A placement is asked for twice, by the caller's fit test and by the placement itself: the answer is
// kept until the holes change.
std::optional<HoleIndex::Key> Memory::bestHole(uint32_t length, unsigned short alignment) const {
    if (cLastFit.changes == cHoles.changes() && cLastFit.length == length && cLastFit.alignment == alignment)
        return cLastFit.found;
    std::optional<HoleIndex::Key> found;
    if (length == 0) {
        found = cHoles.smallest();
    } else if (alignment <= 2) {
        found =
            cHoles.bestFit((uint64_t{length} + bytesPerLocation() - 1) / bytesPerLocation(), alignment == 2);
    } else {
        // No caller asks for more than 2; a walk keeps wider alignments correct.
        found = cHoles.firstThat([&](const Range& hole) { return hole.canFit(length, alignment); });
    }
    cLastFit = {cHoles.changes(), length, alignment, found};
    return found;
}

std::optional<HoleIndex::Key> Memory::holeContaining(uint32_t start, uint32_t length) const {
    std::optional<HoleIndex::Key> hole = cHoles.nearestAtOrBefore(start);
    if (!hole || !cHoles.at(*hole).canFit(start, length))
        return std::nullopt;
    return hole;
}

bool Memory::canFit(uint32_t length, unsigned short alignment) const {
    return length == 0 || bestHole(length, alignment).has_value();
}

bool Memory::canFit(uint32_t start, uint32_t length) const {
    return length == 0 || holeContaining(start, length).has_value();
}

uint32_t Memory::largestHole() const {
    uint32_t largest = cHoles.largest();
    if (largest == 0)
        return 0;
    return static_cast<uint32_t>(uint64_t{largest} * bytesPerLocation());
}

// The hole `taken` becomes the section's run, made where the region keeps it (without one, an empty run at
// `emptyAt`); what is left of the hole on either side takes its place among the free holes.
Range& Memory::place(const std::string& secName, const std::optional<HoleIndex::Key>& taken, uint32_t emptyAt,
                     uint32_t start, uint32_t length, bool isOverlay) {
    NamedRun& placed = cAllocated.emplace_back(
        std::piecewise_construct, std::forward_as_tuple(secName),
        std::forward_as_tuple(taken ? taken->start : emptyAt, taken ? taken->size : 0, cType, cWidthBits));
    const Range::Remainders left = placed.second.allocate(secName, start, length, isOverlay);
    cRunIndex.added(placed.first, placed.second);
    if (taken && left.count == 1) {
        cHoles.replace(*taken, left.pieces[0].start, left.pieces[0].size);
    } else {
        if (taken)
            cHoles.remove(*taken);
        for (unsigned k = 0; k < left.count; ++k)
            cHoles.add(left.pieces[k].start, left.pieces[k].size);
    }
    return placed.second;
}

Range& Memory::allocateSection(const std::string& secName, uint32_t length, bool isOverlay,
                               unsigned short alignment) {
    ZEL_ASSERT(UNIT, canFit(length, alignment));
    cHoles.markSorted();
    std::optional<HoleIndex::Key> found = bestHole(length, alignment);
    ZEL_ASSERT(UNIT, found || length == 0);
    // A zero-length section in a region without free holes takes no location; it is put at the
    // region's start.
    uint64_t start = alignedUp(found ? found->start : cPhysicalStart, alignment);
    ZEL_ASSERT(UNIT, fits32(start));
    return place(secName, found, cPhysicalStart, static_cast<uint32_t>(start), length, isOverlay);
}

Range& Memory::allocateAbsSection(const std::string& secName, uint32_t start, uint32_t length,
                                  bool isOverlay) {
    ZEL_ASSERT(UNIT, canFit(start, length));
    cHoles.markSorted();
    std::optional<HoleIndex::Key> found = length == 0 ? cHoles.smallest() : holeContaining(start, length);
    ZEL_ASSERT(UNIT, found || length == 0);
    return place(secName, found, start, start, length, isOverlay);
}

void Memory::allocateActRecs(const ActRecSet& records, uint32_t length) {
    ZEL_ASSERT(UNIT, canFit(length, static_cast<unsigned short>(1)));
    // Every record keeps the placement it gets here; a name placed before would lose its own.
    for (const auto& record : records)
        ZEL_ASSERT(UNIT, !isPlaced(record.first));
    cHoles.markSorted();
    std::optional<HoleIndex::Key> found = bestHole(length, 1);
    ZEL_ASSERT(UNIT, found || length == 0);
    Range block = found ? cHoles.take(*found) : Range(cPhysicalStart, 0, cType, cWidthBits);
    std::vector<Range> remainders;
    block.splitForRecords(block.cStart, length, remainders);
    // Each record gets its own copy of the block; of a name given twice the later offset counts, as it
    // does in a block that holds its records itself.
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        if (!isPlaced(record->first))
            addRun(record->first, block.recordCopy(record->first, record->second));
    for (const Range& hole : remainders)
        cHoles.add(hole);
}

void Memory::addRun(const std::string& secName, Range run) {
    cAllocated.emplace_back(secName, std::move(run));
    cRunIndex.added(cAllocated.back().first, cAllocated.back().second);
}

std::vector<const NamedRun*> Memory::runsByName() const {
    std::vector<const NamedRun*> runs;
    runs.reserve(cAllocated.size());
    for (const NamedRun& run : cAllocated)
        runs.push_back(&run);
    std::sort(runs.begin(), runs.end(),
              [](const NamedRun* a, const NamedRun* b) { return a->first < b->first; });
    return runs;
}

const Range& Memory::allocated(const std::string& secName) const {
    const Range* run = findRun(secName);
    ZEL_ASSERT(UNIT, run && run->isAllocated());
    return *run;
}

void Memory::loadSection(const std::string& file, const std::string& secName, uint32_t length) {
    loadInto(placedRun(secName), file, length);
}

Range& Memory::placedRun(const std::string& secName) {
    Range* run = findRun(secName);
    ZEL_ASSERT(UNIT, run && run->isAllocated());
    return *run;
}

// The run checks that the file has no part in it yet.
void Memory::loadInto(Range& run, const std::string& file, uint32_t length) {
    run.load(file, length);
}

void Memory::loadAbsSection(const std::string& file, const std::string& secName, uint32_t start,
                            uint32_t length) {
    Range* run = findRun(secName);
    ZEL_ASSERT(UNIT, run && run->isAllocated());
    ZEL_ASSERT(UNIT, !run->isLoaded(file));
    run->load(file, start, length);
}

uint32_t Memory::getAllocatedStart(const std::string& secName) const {
    return allocated(secName).getStart(secName);
}

uint32_t Memory::getAllocatedSize(const std::string& secName) const {
    return allocatedSize(allocated(secName));
}

uint32_t Memory::allocatedSize(const Range& run) {
    return run.cSize == 0 ? 0 : run.size();
}

uint32_t Memory::getLoadedStart(const std::string& file, const std::string& secName) const {
    const Range* run = findRun(secName);
    ZEL_ASSERT(UNIT, run);
    return loadedStart(*run, file, secName);
}

// The run checks that the file has a part in it.
uint32_t Memory::loadedStart(const Range& run, const std::string& file, const std::string& secName) {
    return run.getStart(file, secName);
}

uint32_t Memory::getLoadedSize(const std::string& file, const std::string& secName) const {
    const Range* run = findRun(secName);
    ZEL_ASSERT(UNIT, run && run->isLoaded(file));
    return run->size(file);
}

bool Memory::loadComplete() const {
    return std::all_of(cAllocated.begin(), cAllocated.end(),
                       [](const NamedRun& entry) { return entry.second.loadComplete(); });
}

void Memory::fillHoles(FillCallback callback, void* user) const {
    if (!cHasFill)
        return;
    for (const Range& hole : cHoles.inListOrder())
        callback(user, cName, hole.getStart(), hole.getEnd(), cFill);
}

namespace {

// Section names come from the objects: their control characters are escaped as in messages, so that a
// line end in one cannot break its row or start a line that reads like the error map's own.
void displayLine(std::ostream& out, const std::string& region, const std::string& start,
                 const std::string& end, const std::string& section, const std::string& address,
                 const std::string& size) {
    out << std::right << std::setw(10) << printableText(region) << ' ' << std::setw(10) << start << ' '
        << std::setw(10) << end << ' ' << std::setw(20) << printableText(section) << ' ' << std::setw(10)
        << address << ' ' << std::setw(10) << size << "\r\n";
}

// Four digits as long as a value fits them; above, the six of the map file, and never a digit cut off.
std::string errorMapHex(uint32_t value) {
    if (value <= 0xFFFFu)
        return hexPrint(value, 2);
    return hexPrint(value, value <= 0xFFFFFFu ? 3 : 4);
}

} // namespace

void Memory::display(std::ostream& out, bool header) const {
    std::vector<ScnAddr> placements;
    for (const NamedRun* run : runsByName())
        placements.emplace_back(run->first, run->second.getStart());
    std::stable_sort(placements.begin(), placements.end(), scnaddr_less);
    if (header) {
        displayLine(out, "Memory", "Start", "End", "Section", "Address", "Size(Bytes)");
        displayLine(out, "---------", "---------", "---------", "---------", "---------", "---------");
    }
    std::string start = errorMapHex(cPhysicalStart);
    std::string end = errorMapHex(cPhysicalEnd);
    if (placements.empty())
        displayLine(out, cName, start, end, "", "", "");
    bool first = true;
    for (const ScnAddr& placement : placements) {
        const Range& run = *findRun(placement.cName);
        std::string size = errorMapHex(run.cSize == 0 ? 0 : run.size());
        std::string address = errorMapHex(placement.cAddress);
        if (first)
            displayLine(out, cName, start, end, placement.cName, address, size);
        else
            displayLine(out, "", "", "", placement.cName, address, size);
        first = false;
    }
    out << "\r\n";
    out.flush();
}

void Memory::print(std::ostream& out) const {
    out << "Memory: cName=" << printableText(cName) << ", cType=" << (cType == rom ? "rom" : "ram")
        << ", cProtected=" << cProtected << ", cHasFill=" << cHasFill << ", cFill=" << cFill
        << ", cPhysicalStart=" << hexPrint(cPhysicalStart, 4)
        << ", cPhysicalEnd=" << hexPrint(cPhysicalEnd, 4) << '\n';
    for (const Range& hole : cHoles.inListOrder()) {
        out << " hole ";
        hole.print(out);
    }
    for (const NamedRun* run : runsByName()) {
        out << " cAllocated[" << printableText(run->first) << "] ";
        run->second.print(out);
    }
}
