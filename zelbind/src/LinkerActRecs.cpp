// Activation records packed into DATABANK blocks: largest first, each at the lowest offset of the block
// at which it overlaps no record of a function it interferes with. Records of functions that can never
// be active together share bytes.
#include "Linker.h"

#include "UtMisc.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool intersect(uint64_t start, uint64_t size, uint64_t otherStart, uint64_t otherSize) {
    return start < otherStart + otherSize && otherStart < start + size;
}

// A record of the block being filled.
struct Placed {
    uint64_t offset;
    uint64_t size;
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

// The block's records are scanned in ascending offset, equal offsets in the order they joined; at every
// conflict the record moves behind the one it overlaps. A record earlier in that order that did not
// conflict before ends at or below the offset reached, so it cannot conflict after a move: one pass over
// the records of interfering functions finds the offset. Only those records are looked at.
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
    std::vector<size_t> conflicting;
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
        while (!records.empty()) {
            const ActRec largest = records.back();
            const std::string& name = *largest.name;
            const uint32_t size = largest.size;
            // The position of the record's owner among the functions with records, or -1.
            const int bit = largest.node < 0 ? -1 : cCallGraph.targetBit(largest.node);
            uint64_t offset = 0;
            if (size != 0 && bit >= 0) {
                conflicting.clear();
                cCallGraph.forEachRelatedTarget(largest.node, [&](int related) {
                    const size_t slot = slotOfOwner.find(related);
                    if (slot != OwnerSlots::NONE && placed[slot].size != 0)
                        conflicting.push_back(slot);
                });
                std::sort(conflicting.begin(), conflicting.end(), [&](size_t a, size_t b) {
                    return placed[a].offset != placed[b].offset ? placed[a].offset < placed[b].offset : a < b;
                });
                for (size_t slot : conflicting)
                    if (intersect(offset, size, placed[slot].offset, placed[slot].size))
                        offset = placed[slot].offset + placed[slot].size;
            }
            if (offset + size > holeSize) {
                if (length == 0)
                    return cannotFit(name, size);
                break;
            }
            block.emplace(name, static_cast<uint32_t>(offset));
            if (bit >= 0)
                slotOfOwner.set(bit, placed.size());
            placed.push_back({offset, size});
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
