#pragma once
// Memory regions of a link and the runs of locations inside them. A run is either a free hole or the
// locations given to one section (or to one block of activation records); starts, ends and run sizes
// count locations, lengths handed in and sizes handed out count bytes.
#include "SecDesc.h"

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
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
    bool isLoaded(const std::string& file) const { return cLoadStart.count(file) != 0; }
    bool loadComplete() const { return cLoadComplete; }

    bool canFit(uint32_t length, unsigned short alignment) const;
    bool canFit(uint32_t start, uint32_t length) const;

    void setWidth(unsigned short widthBits) { cWidthBits = widthBits; }
    void allocate(const std::string& name, uint32_t start, uint32_t length, std::vector<Range>& newHoles,
                  bool overlay);
    void allocateActRecs(const ActRecSet& records, uint32_t start, uint32_t length,
                         std::vector<Range>& newHoles);
    bool load(const std::string& file, uint32_t length);
    bool load(const std::string& file, uint32_t start, uint32_t length);

    void print(std::ostream& out) const;

private:
    friend class Memory;

    void split(uint32_t start, uint32_t length, std::vector<Range>& newHoles);
    // This block as seen by one of its records: the region stores one such copy per record name.
    Range recordCopy(const std::string& name) const;

    std::string allocName;
    std::map<std::string, uint32_t> actRecs;
    uint32_t cStart = 0;
    uint32_t cSize = 0;
    uint32_t pc = 0;
    MemType type = ram;
    unsigned short cWidthBits = 8;
    bool isOverlay = false;
    bool cLoadComplete = false;
    std::list<std::string> cLoadedFiles;
    std::map<std::string, uint32_t> cLoadStart;
    std::map<std::string, uint32_t> cLoadSize;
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

    void allocateSection(const std::string& secName, uint32_t length, bool isOverlay,
                         unsigned short alignment);
    void allocateAbsSection(const std::string& secName, uint32_t start, uint32_t length, bool isOverlay);
    void allocateActRecs(const ActRecSet& records, uint32_t length);
    void loadSection(const std::string& file, const std::string& secName, uint32_t length);
    void loadAbsSection(const std::string& file, const std::string& secName, uint32_t start, uint32_t length);

    uint32_t getAllocatedStart(const std::string& secName) const;
    uint32_t getAllocatedSize(const std::string& secName) const;
    uint32_t getLoadedStart(const std::string& file, const std::string& secName) const;
    uint32_t getLoadedSize(const std::string& file, const std::string& secName) const;
    bool loadComplete() const;

    void fillHoles(FillCallback callback, void* user) const;
    // The region's rows of the error map, each line ended by CR LF.
    void display(std::ostream& out, bool header) const;
    void print(std::ostream& out) const;

private:
    // The best-fit index: holes by start parity (which decides an alignment of 2), then size, then the
    // order in which they joined the list.
    struct HoleKey {
        uint32_t parity;
        uint32_t size;
        uint64_t seq;
        auto operator<=>(const HoleKey&) const = default;
    };

    static HoleKey keyOf(const Range& hole, uint64_t seq) {
        return HoleKey{hole.cStart & 1u, hole.cSize, seq};
    }
    static bool before(const std::optional<HoleKey>& a, const std::optional<HoleKey>& b);

    uint32_t bytesPerLocation() const;
    bool isPlaced(const std::string& name) const { return cAllocated.count(name) != 0; }
    std::optional<HoleKey> firstOfAtLeast(uint32_t parity, uint64_t locations) const;
    std::optional<HoleKey> smallestHole() const;
    std::optional<HoleKey> bestHole(uint32_t length, unsigned short alignment) const;
    std::optional<HoleKey> holeContaining(uint32_t start, uint32_t length) const;
    void markHolesSorted() { cSortedBefore = cNextSeq; }
    void addHole(const Range& hole);
    void addHoles(const std::vector<Range>& holes);
    Range takeHole(const HoleKey& key);
    std::vector<const Range*> holesInListOrder() const;
    const Range& allocated(const std::string& secName) const;

    std::string cName;
    MemType cType = ram;
    bool cProtected = false;
    bool cHasFill = false;
    std::string cFill;
    uint32_t cPhysicalStart = 0;
    uint32_t cPhysicalEnd = 0;
    // Free holes by the sequence number they got when they joined the list.
    std::map<uint64_t, Range> cHoles;
    std::map<std::string, Range> cAllocated;

    std::set<HoleKey> cHolesBySize;
    std::map<uint32_t, uint64_t> cHolesByStart;
    uint64_t cNextSeq = 0;
    // Every placement sorts the list by size; holes with a smaller sequence number took part in the last
    // sort, the others were appended after it.
    uint64_t cSortedBefore = 0;
    unsigned short cWidthBits = 0;
};

using MemHole = std::pair<Memory*, uint32_t>;
inline bool memsize_less(const MemHole& a, const MemHole& b) {
    return a.second < b.second;
}
