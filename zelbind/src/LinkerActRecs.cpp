// Activation records packed into DATABANK blocks: largest first, each at the lowest offset of the block
// at which it overlaps no record of a function it interferes with. Records of functions that can never
// be active together share bytes.
#include "Linker.h"

#include "UtMisc.h"

namespace {

bool intersect(uint64_t start, uint64_t size, uint64_t otherStart, uint64_t otherSize) {
    return start < otherStart + otherSize && otherStart < start + size;
}

} // namespace

bool Linker::ownersInterfere(const std::string& a, const std::string& b) const {
    auto ownerA = cScnActivationRecordMap.find(a);
    auto ownerB = cScnActivationRecordMap.find(b);
    if (ownerA == cScnActivationRecordMap.end() || ownerB == cScnActivationRecordMap.end())
        return false;
    int nodeA = cCallGraph.find(ownerA->second);
    int nodeB = cCallGraph.find(ownerB->second);
    if (nodeA < 0 || nodeB < 0)
        return false;
    return cCallGraph.reaches(nodeA, nodeB) || cCallGraph.reaches(nodeB, nodeA);
}

bool Linker::allocateActUnassigned(ActRecList& records, RegionList& regions, std::string& err) {
    using HoleTable = std::multiset<MemHole, pair_less<MemHole>>;
    HoleTable holes;
    for (Memory& region : regions)
        if (!region.isProtected() && region.largestHole() > 0)
            holes.emplace(&region, region.largestHole());
    auto cannotFit = [&](const std::string& name, uint32_t size) {
        err = "section '" + name + "' can not fit the section. Section '" + name +
              "' length=" + hexPrint(size, 4);
        return false;
    };

    while (!records.empty()) {
        if (holes.empty())
            return cannotFit(records.begin()->first, records.begin()->second);
        auto current = std::prev(holes.end());
        Memory* region = current->first;
        const uint64_t holeSize = current->second;
        ActRecSet block;
        uint64_t length = 0;
        while (!records.empty()) {
            auto largest = std::prev(records.end());
            const std::string name = largest->first;
            const uint32_t size = largest->second;
            uint64_t offset = 0;
            for (auto placed = block.begin(); placed != block.end();) {
                uint64_t placedSize = static_cast<uint32_t>(cScnSize.at(placed->first));
                if (size != 0 && placedSize != 0 && intersect(offset, size, placed->second, placedSize) &&
                    ownersInterfere(name, placed->first)) {
                    offset = placed->second + placedSize;
                    placed = block.begin();
                    continue;
                }
                ++placed;
            }
            if (offset + size > holeSize) {
                if (length == 0)
                    return cannotFit(name, size);
                break;
            }
            block.emplace(name, static_cast<uint32_t>(offset));
            length = std::max(length, offset + size);
            records.erase(largest);
            cScnMem[name] = region;
        }
        region->allocateActRecs(block, static_cast<uint32_t>(length));
        holes.erase(current);
        if (region->largestHole() > 0)
            holes.emplace(region, region->largestHole());
    }
    return true;
}
