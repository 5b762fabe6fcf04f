// Activation records packed into DATABANK blocks: largest first, each at the lowest offset of the block
// at which it overlaps no record of a function it interferes with. Records of functions that can never
// be active together share bytes.
#include "Linker.h"

#include "UtMisc.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

bool intersect(uint64_t start, uint64_t size, uint64_t otherStart, uint64_t otherSize) {
    return start < otherStart + otherSize && otherStart < start + size;
}

// A record of the block being filled, with the group of the block's records at its offset.
struct Placed {
    uint64_t offset;
    uint64_t size;
    size_t group;
};

// The block's records grouped by offset. A record moves past a group exactly when it overlaps the group's
// largest conflicting member, and then to that member's end, whatever the order within the group: so
// one entry per offset, sorted, gives the offset that sorting every conflicting record gave, at the cost
// of the offsets met instead of the records. Records of a block share few offsets, while a function
// interferes with thousands when interrupt handlers call many.
class OffsetGroups {
public:
    size_t groupAt(uint64_t offset) {
        auto [it, added] = cGroupOf.try_emplace(offset, cOffsets.size());
        if (added) {
            cOffsets.push_back(offset);
            cLargest.push_back(0);
            cMet.push_back(false);
        }
        return it->second;
    }
    // A conflicting record of `size` bytes in `group`.
    void meet(size_t group, uint64_t size) {
        if (!cMet[group]) {
            cMet[group] = true;
            cLargest[group] = size;
            cMetGroups.push_back(group);
        } else {
            cLargest[group] = std::max(cLargest[group], size);
        }
    }
    // The lowest offset at which `size` bytes overlap no conflicting record met; forgets them.
    uint64_t offsetPastConflicts(uint64_t size) {
        std::sort(cMetGroups.begin(), cMetGroups.end(),
                  [&](size_t a, size_t b) { return cOffsets[a] < cOffsets[b]; });
        uint64_t offset = 0;
        for (size_t group : cMetGroups) {
            if (intersect(offset, size, cOffsets[group], cLargest[group]))
                offset = cOffsets[group] + cLargest[group];
            cMet[group] = false;
        }
        cMetGroups.clear();
        return offset;
    }
    void clear() {
        cGroupOf.clear();
        cOffsets.clear();
        cLargest.clear();
        cMet.clear();
        cMetGroups.clear();
    }

private:
    std::unordered_map<uint64_t, size_t> cGroupOf;
    std::vector<uint64_t> cOffsets;
    std::vector<uint64_t> cLargest;
    std::vector<bool> cMet;
    std::vector<size_t> cMetGroups;
};

// The place of each owner's record in the block being filled, by the owner's bit: the bits number the
// functions with records from 0, and a record looks up every function it interferes with.
class OwnerSlots {
public:
    static constexpr size_t NONE = SIZE_MAX;

    size_t find(int bit) const { return static_cast<size_t>(bit) < cSlots.size() ? cSlots[bit] : NONE; }
    void set(int bit, size_t slot) {
        if (static_cast<size_t>(bit) >= cSlots.size())
            cSlots.resize(static_cast<size_t>(bit) + 1, NONE);
        if (cSlots[bit] == NONE)
            cSet.push_back(bit);
        cSlots[bit] = slot;
    }
    // Only the bits set are put back.
    void clear() {
        for (int bit : cSet)
            cSlots[bit] = NONE;
        cSet.clear();
    }

private:
    std::vector<size_t> cSlots;
    std::vector<int> cSet;
};

} // namespace

// The block's records are scanned in ascending offset; at every conflict the record moves behind the one
// it overlaps. A record earlier in that order that did not conflict before ends at or below the offset
// reached, so it cannot conflict after a move: one pass over the offsets of records of interfering
// functions finds the offset. Only those records are looked at.
bool Linker::allocateActUnassigned(ActRecList& records, RegionList& regions, std::string& err) {
    using HoleTable = std::multiset<MemHole, pair_less<MemHole>>;
    HoleTable holes;
    for (Memory& region : regions)
        if (!region.isProtected() && region.largestHole() > 0)
            holes.emplace(&region, region.largestHole());
    auto cannotFit = [&](const std::string& name, uint32_t size) {
        err = "section '" + printableText(name) + "' can not fit the section. Section '" +
              printableText(name) + "' length=" + hexPrint(size, 4);
        return false;
    };
    // Owner bit -> its record's place in `placed`, for the bits of the block being filled.
    OwnerSlots slotOfOwner;
    std::vector<Placed> placed;
    OffsetGroups groups;
    while (!records.empty()) {
        if (holes.empty())
            return cannotFit(*records.front().name, records.front().size);
        auto current = std::prev(holes.end());
        Memory* region = current->first;
        const uint64_t holeSize = current->second;
        ActRecSet block;
        uint64_t length = 0;
        slotOfOwner.clear();
        placed.clear();
        groups.clear();
        while (!records.empty()) {
            const ActRec largest = records.back();
            const std::string& name = *largest.name;
            const uint32_t size = largest.size;
            // The position of the record's owner among the functions with records, or -1.
            const int bit = largest.node < 0 ? -1 : cCallGraph.targetBit(largest.node);
            uint64_t offset = 0;
            if (size != 0 && bit >= 0) {
                cCallGraph.forEachRelatedTarget(largest.node, [&](int related) {
                    const size_t slot = slotOfOwner.find(related);
                    if (slot != OwnerSlots::NONE && placed[slot].size != 0)
                        groups.meet(placed[slot].group, placed[slot].size);
                });
                offset = groups.offsetPastConflicts(size);
            }
            if (offset + size > holeSize) {
                if (length == 0)
                    return cannotFit(name, size);
                break;
            }
            block.emplace(name, static_cast<uint32_t>(offset));
            if (bit >= 0)
                slotOfOwner.set(bit, placed.size());
            placed.push_back({offset, size, groups.groupAt(offset)});
            length = std::max(length, offset + size);
            largest.section->mem = region;
            records.pop_back();
        }
        region->allocateActRecs(block, static_cast<uint32_t>(length));
        holes.erase(current);
        if (region->largestHole() > 0)
            holes.emplace(region, region->largestHole());
    }
    return true;
}
