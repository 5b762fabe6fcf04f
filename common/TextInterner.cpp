#include "TextInterner.h"

#include "ProbeTableSize.h"

#include <functional>

namespace {

constexpr uint64_t TAG_MASK = 0xFFFFFFFF00000000ull;

using probeTable::capacityFor;
using probeTable::isCrowded;

uint64_t hashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

} // namespace

TextInterner::TextInterner(size_t expected) : cSlots(capacityFor(expected), 0) {
    cTexts.reserve(expected);
}

size_t TextInterner::slotOf(std::string_view text, uint64_t hash) const {
    const uint64_t tag = hash & TAG_MASK;
    const size_t mask = cSlots.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const uint64_t slot = cSlots[at];
        if (slot == 0 || ((slot & TAG_MASK) == tag && cTexts[static_cast<uint32_t>(slot) - 1] == text))
            return at;
    }
}

uint32_t TextInterner::intern(std::string_view text) {
    if (isCrowded(cTexts.size() + 1, cSlots.size()))
        grow();
    const uint64_t hash = hashOf(text);
    uint64_t& slot = cSlots[slotOf(text, hash)];
    if (slot == 0) {
        cTexts.push_back(text);
        slot = (hash & TAG_MASK) | cTexts.size();
    }
    return static_cast<uint32_t>(slot) - 1;
}

int64_t TextInterner::find(std::string_view text) const {
    const uint64_t slot = cSlots[slotOf(text, hashOf(text))];
    return slot == 0 ? -1 : static_cast<int64_t>(static_cast<uint32_t>(slot) - 1);
}

void TextInterner::grow() {
    std::vector<uint64_t> old(cSlots.size() * 2, 0);
    old.swap(cSlots);
    const size_t mask = cSlots.size() - 1;
    for (uint64_t slot : old) {
        if (slot == 0)
            continue;
        size_t at = static_cast<size_t>(hashOf(cTexts[static_cast<uint32_t>(slot) - 1])) & mask;
        while (cSlots[at] != 0)
            at = (at + 1) & mask;
        cSlots[at] = slot;
    }
}
