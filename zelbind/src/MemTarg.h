#pragma once
// Memory regions of a link and the runs of locations inside them. A run is either a free hole or the
// locations given to one section (or to one block of activation records); starts, ends and run sizes
// count locations, lengths handed in and sizes handed out count bytes.
#include "SecDesc.h"
#include "SortedBlocks.h"
#include "TextInterner.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

enum MemType { rom, ram };

// Orders pairs by their second member alone. A std::multiset inserts a key equal to keys already present
// after all of them, so ascending iteration gives equal keys in insertion order.
template <class Pair> struct pair_less {
    bool operator()(const Pair& a, const Pair& b) const { return a.second < b.second; }
};

// Activation records of one block: (record name, offset in locations from the block start).
using ActRecSet =
    std::multiset<std::pair<std::string, uint32_t>, pair_less<std::pair<std::string, uint32_t>>>;

class Range {
public:
    Range() = default;
    Range(uint32_t start, uint32_t size, MemType type, unsigned short widthBits);

    uint32_t getStart() const { return cStart; }
    uint32_t getEnd() const;
    // Start of a record of an activation-record block; any other name gives the run's start.
    uint32_t getStart(const std::string& name) const;
    uint32_t getStart(const std::string& file, const std::string& name) const;
    unsigned short getWidth() const;
    uint32_t bytesPerLocation() const;
    uint32_t size() const;
    uint32_t size(const std::string& file) const;
    uint32_t locs(uint32_t bytes) const;

    bool isAllocated() const { return !allocName.empty() || !actRecs.empty(); }
    bool isLoaded(const std::string& file) const { return loadOf(file) != nullptr; }
    bool loadComplete() const { return cLoadComplete; }

    bool canFit(uint32_t length, unsigned short alignment) const;
    bool canFit(uint32_t start, uint32_t length) const;

    // A stretch of free locations that a placement leaves of its hole: its start and size.
    struct Piece {
        uint32_t start;
        uint32_t size;
    };
    // The pieces a placement leaves, the leading one first.
    struct Remainders {
        Piece pieces[2];
        unsigned count = 0;
    };

    void setWidth(unsigned short widthBits) { cWidthBits = widthBits; }
    // The run becomes the section's from `start`; what is left of it on either side is handed back.
    Remainders allocate(const std::string& name, uint32_t start, uint32_t length, bool overlay);
    void allocateActRecs(const ActRecSet& records, uint32_t start, uint32_t length,
                         std::vector<Range>& newHoles);
    bool load(const std::string& file, uint32_t length);
    bool load(const std::string& file, uint32_t start, uint32_t length);

    void print(std::ostream& out) const;

private:
    friend class Memory;
    friend class HoleIndex;

    // One file's part of the run.
    struct Load {
        std::string file;
        uint32_t start;
        uint32_t size;
    };
    // Runs with up to this many parts find a file's part by a walk; larger ones keep an index.
    static constexpr size_t SCANNED_LOADS = 8;

    void split(uint32_t start, uint32_t length, std::vector<Range>& newHoles);
    Remainders split(uint32_t start, uint32_t length);
    // The remainders as holes of this run's type and width, after those in `newHoles`.
    void addHoles(const Remainders& left, std::vector<Range>& newHoles) const;
    // The split of a block of activation records, which are then recorded apart.
    void splitForRecords(uint32_t start, uint32_t length, std::vector<Range>& newHoles);
    // This block as seen by one of its records: the region stores one such copy per record name.
    Range recordCopy(const std::string& name, uint32_t offset) const;
    const Load* loadOf(const std::string& file) const;
    void addLoad(const std::string& file, uint32_t start, uint32_t size);

    std::string allocName;
    std::map<std::string, uint32_t> actRecs;
    uint32_t cStart = 0;
    uint32_t cSize = 0;
    uint32_t pc = 0;
    MemType type = ram;
    unsigned short cWidthBits = 8;
    bool isOverlay = false;
    bool cLoadComplete = false;
    // The parts in load order, and their places by file once there are more than SCANNED_LOADS.
    std::vector<Load> cLoads;
    std::unordered_map<std::string, uint32_t> cLoadIndex;
};

// The free holes of one region. A placement takes the hole that the region's list, sorted by size with
// equal sizes kept in list order, puts first among those that can take the section; the holes are kept
// in two indexes so that this is a search and not a walk over the list: by start parity and size (an
// alignment of 2 costs a hole at an odd start its first location), the holes of one size in the order
// they joined the list, and by start for placements at a fixed address. A hole is its start and size; it
// becomes a run only when it is taken. Sections come in few sizes, so a best fit mostly finds the first
// hole of a size that has been searched for before, still in the cache.
class HoleIndex {
public:
    // A hole: its parity, size, sequence number and start. Sixteen bytes, so that a search touches few
    // cache lines.
    struct Key {
        uint32_t parity;
        uint32_t size;
        uint32_t seq;
        uint32_t start = 0;
    };

    bool empty() const { return cCount == 0; }
    size_t size() const { return cCount; }

    // Joins the list at its end; an empty hole is not kept.
    void add(const Range& hole);
    // add, for a hole of the locations' type and width that the index already holds.
    void add(uint32_t start, uint32_t size);
    // Leaves the list.
    Range take(const Key& key);
    // take, for a caller that needs only the key's start and size.
    void remove(const Key& key);
    // remove, then add: of a hole that a placement shrinks, what is left of it.
    void replace(const Key& taken, uint32_t start, uint32_t size);
    Range at(const Key& key) const { return rangeOf(key); }

    // The smallest hole, of equal ones the first in the list.
    std::optional<Key> smallest() const;
    // The smallest hole that holds `locations`, of equal ones the first in the list; with `evenStart` a
    // hole at an odd start needs one location more.
    std::optional<Key> bestFit(uint64_t locations, bool evenStart) const;
    // The first in sorted list order among the holes that `fits` accepts: for alignments above 2, which
    // the size index does not answer.
    template <class Fits> std::optional<Key> firstThat(Fits fits) const {
        for (const Key& key : inSizeOrder())
            if (fits(rangeOf(key)))
                return key;
        return std::nullopt;
    }
    // The hole that starts at or before `start` nearest to it: the only one that can hold `start`.
    std::optional<Key> nearestAtOrBefore(uint32_t start) const;
    // The size of the largest hole in locations; 0 without holes.
    uint32_t largest() const;

    // A placement sorts the list by size; the holes added later follow the sorted ones.
    void markSorted() { cSortedBefore = cNextSeq; }
    std::vector<Range> inListOrder() const;
    void setWidths(unsigned short widthBits) {
        ++cChanges;
        cWidthBits = widthBits;
    }
    // Counts every change of the holes.
    uint64_t changes() const { return cChanges; }

private:
    Range rangeOf(const Key& key) const { return Range(key.start, key.size, cType, cWidthBits); }
    // All holes by size, then by the order of joining.
    std::vector<Key> inSizeOrder() const;
    std::optional<Key> firstOfAtLeast(uint32_t parity, uint64_t locations) const;

    struct BySeq {
        bool operator()(const Key& a, const Key& b) const { return a.seq < b.seq; }
    };
    struct ByStart {
        bool operator()(const Key& a, const Key& b) const { return a.start < b.start; }
    };
    // The holes of one parity and size, in the order they joined.
    using SizeClass = SortedBlocks<Key, BySeq>;

    SizeClass& sizeClassOf(const Key& key);

    // By parity, then size.
    std::map<uint32_t, SizeClass> cBySize[2];
    // A class left empty, kept for the next new size; a copy of the index starts without one.
    struct Spare {
        std::map<uint32_t, SizeClass>::node_type node;
        Spare() = default;
        Spare(const Spare&) {}
        Spare(Spare&&) = default;
        Spare& operator=(const Spare&) {
            node = {};
            return *this;
        }
        Spare& operator=(Spare&&) = default;
    };
    Spare cSpare;
    // The holes by start, and the changes it has yet to take.
    struct PendingStart {
        Key key;
        bool added;
    };
    static constexpr size_t REBUILT_AFTER = 64;
    void updateStarts() const;
    void noteTaken(const Key& key);
    Key nextKey(uint32_t start, uint32_t size);
    mutable SortedBlocks<Key, ByStart> cByStart;
    mutable std::vector<PendingStart> cPendingStarts;
    size_t cCount = 0;
    MemType cType = ram;
    unsigned short cWidthBits = 0;
    uint64_t cNextSeq = 0;
    uint64_t cSortedBefore = 0;
    uint64_t cChanges = 0;
};

// A run given to a section, under the section's name.
using NamedRun = std::pair<std::string, Range>;

// The runs of a region by name, found by hashing. A copy of a region starts without one and builds its
// own when it is first asked.
class RunIndex {
public:
    RunIndex() = default;
    RunIndex(const RunIndex&) {}
    RunIndex(RunIndex&&) = default;
    RunIndex& operator=(const RunIndex&) {
        *this = RunIndex();
        return *this;
    }
    RunIndex& operator=(RunIndex&&) = default;

    // The run of that name in `runs`, which the index describes, or null.
    const Range* find(const std::deque<NamedRun>& runs, const std::string& name);
    // A run that joined `runs` under `name`, one of its keys, which no other run may have.
    void added(const std::string& name, const Range& run);

private:
    bool cBuilt = false;
    NamedThings<const Range> cRuns;
};

class Memory {
public:
    using FillCallback = void (*)(void* user, const std::string& region, uint32_t start, uint32_t end,
                                  const std::string& fill);

    Memory();
    Memory(const std::string& name, uint32_t physicalStart, uint32_t physicalEnd, MemType type,
           bool isProtected, bool hasFill, const std::string& fill);

    std::string getName() const { return cName; }
    uint32_t getPhysicalStart() const { return cPhysicalStart; }
    uint32_t getPhysicalEnd() const { return cPhysicalEnd; }
    uint32_t size() const { return cPhysicalEnd - cPhysicalStart + 1; }
    MemType type() const { return cType; }
    bool isProtected() const { return cProtected; }
    bool hasFill() const { return cHasFill; }
    std::string getFill() const { return cFill; }
    bool overlap(const Memory& other) const;

    // Gives every free hole its location width. False, with the reason in `err` and the region unchanged,
    // when the region's size in bytes would not fit in 32 bits.
    bool setRangeWidths(unsigned short widthBits, std::string& err);

    bool isAllocated(const std::string& name) const;
    bool isLoaded(const std::string& file, const std::string& name) const;
    bool canFit(uint32_t length, unsigned short alignment) const;
    bool canFit(uint32_t start, uint32_t length) const;
    uint32_t largestHole() const;

    // Both give back the section's run, which stays where it is while the region lives.
    Range& allocateSection(const std::string& secName, uint32_t length, bool isOverlay,
                           unsigned short alignment);
    Range& allocateAbsSection(const std::string& secName, uint32_t start, uint32_t length, bool isOverlay);
    void allocateActRecs(const ActRecSet& records, uint32_t length);
    void loadSection(const std::string& file, const std::string& secName, uint32_t length);
    void loadAbsSection(const std::string& file, const std::string& secName, uint32_t start, uint32_t length);

    uint32_t getAllocatedStart(const std::string& secName) const;
    uint32_t getAllocatedSize(const std::string& secName) const;
    uint32_t getLoadedStart(const std::string& file, const std::string& secName) const;
    // The run placed for a section, and the questions above asked of it, for a caller that asks several
    // of one section: the run is found by its name once.
    Range& placedRun(const std::string& secName);
    static uint32_t allocatedSize(const Range& run);
    static void loadInto(Range& run, const std::string& file, uint32_t length);
    static uint32_t loadedStart(const Range& run, const std::string& file, const std::string& secName);
    uint32_t getLoadedSize(const std::string& file, const std::string& secName) const;
    bool loadComplete() const;

    void fillHoles(FillCallback callback, void* user) const;
    // The region's rows of the error map, each line ended by CR LF.
    void display(std::ostream& out, bool header) const;
    void print(std::ostream& out) const;

private:
    uint32_t bytesPerLocation() const;
    bool isPlaced(const std::string& name) const { return findRun(name) != nullptr; }
    const Range* findRun(const std::string& name) const { return cRunIndex.find(cAllocated, name); }
    Range* findRun(const std::string& name) { return const_cast<Range*>(std::as_const(*this).findRun(name)); }
    std::optional<HoleIndex::Key> bestHole(uint32_t length, unsigned short alignment) const;
    std::optional<HoleIndex::Key> holeContaining(uint32_t start, uint32_t length) const;
    Range& place(const std::string& secName, const std::optional<HoleIndex::Key>& taken, uint32_t emptyAt,
                 uint32_t start, uint32_t length, bool isOverlay);
    const Range& allocated(const std::string& secName) const;
    void addRun(const std::string& secName, Range run);
    // The runs in the order of their names, for the listings.
    std::vector<const NamedRun*> runsByName() const;

    std::string cName;
    MemType cType = ram;
    bool cProtected = false;
    bool cHasFill = false;
    std::string cFill;
    uint32_t cPhysicalStart = 0;
    uint32_t cPhysicalEnd = 0;
    HoleIndex cHoles;
    // The runs in the order they were given; a deque keeps each where it is.
    std::deque<NamedRun> cAllocated;
    mutable RunIndex cRunIndex;
    // The last best-fit search and the state of the holes it saw.
    struct LastFit {
        uint64_t changes = UINT64_MAX;
        uint32_t length = 0;
        unsigned short alignment = 0;
        std::optional<HoleIndex::Key> found;
    };
    mutable LastFit cLastFit;
    unsigned short cWidthBits = 0;
};

using MemHole = std::pair<Memory*, uint32_t>;
inline bool memsize_less(const MemHole& a, const MemHole& b) {
    return a.second < b.second;
}
