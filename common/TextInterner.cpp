#include "TextInterner.h"

#include "ProbeTableSize.h"

#include <algorithm>
#include <cstring>

namespace {

using probeTable::capacityFor;
using probeTable::mostUncrowded;

uint64_t load64(const char* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, 8);
    return value;
}

uint64_t load32(const char* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The bytes that a text shorter than eight bytes ends with, read without a loop: the first and last four
// (overlapping) or the first, middle and last byte. Equal lengths make equal spans.
uint64_t shortTail(const char* bytes, size_t size) {
    if (size >= 4)
        return load32(bytes) << 32 | load32(bytes + size - 4);
    if (size == 0)
        return 0;
    return uint64_t{static_cast<uint8_t>(bytes[0])} << 16 |
           uint64_t{static_cast<uint8_t>(bytes[size / 2])} << 8 | static_cast<uint8_t>(bytes[size - 1]);
}

// Sixteen bytes and a seed as one number whose upper half, the slot and the tag, depends on every bit:
// a product's upper bits depend on all of its factor's, and the final shift and product bring the upper
// bits' sum down and up again.
uint64_t hash16(uint64_t first, uint64_t second, uint64_t seed) {
    uint64_t hash = (first * 0x9E3779B97F4A7C15ull) ^ (second * 0xC2B2AE3D27D4EB4Full) ^ seed;
    hash ^= hash >> 29;
    return hash * 0xff51afd7ed558ccdull;
}

} // namespace

// Names are short: those of at most 16 bytes are read as two (overlapping) numbers and hashed at once;
// longer ones 16 bytes at a time, the last 16 overlapping the ones before. The length is mixed in with
// the bytes, as overlapping reads of texts of different lengths may read the same bytes.
uint64_t TextInterner::hashOf(std::string_view text) {
    const size_t size = text.size();
    const char* bytes = text.data();
    if (size < 8)
        return hash16(shortTail(bytes, size), 0, size);
    if (size <= 16)
        return hash16(load64(bytes), load64(bytes + size - 8), size);
    uint64_t seed = size;
    for (size_t at = 0; at + 16 < size; at += 16)
        seed = hash16(load64(bytes + at), load64(bytes + at + 8), seed);
    return hash16(load64(bytes + size - 16), load64(bytes + size - 8), seed);
}

TextInterner::TextInterner(size_t expected)
    : cSlots(capacityFor(expected), 0), cMostTexts(mostUncrowded(cSlots.size())) {
    cTexts.reserve(expected);
}

// Most lookups end at the text's first slot, free or holding a name of 8 to 16 bytes: that slot is
// looked at without a call, so that the lookup saves no registers for one; any other goes on in
// slotFrom.
size_t TextInterner::slotOf(std::string_view text, uint64_t hash) const {
    const size_t at = homeOf(hash, cSlots.size() - 1);
    const uint64_t slot = cSlots[at];
    if (slot == 0)
        return at;
    const size_t size = text.size();
    if ((slot & TAG_MASK) == (hash & TAG_MASK) && size >= 8 && size <= 16) {
        const std::string_view met = cTexts[static_cast<uint32_t>(slot) - 1];
        if (met.size() == size && load64(met.data()) == load64(text.data()) &&
            load64(met.data() + size - 8) == load64(text.data() + size - 8))
            return at;
    }
    return slotFrom(text, hash, at);
}

size_t TextInterner::slotFrom(std::string_view text, uint64_t hash, size_t at) const {
    const uint64_t tag = hash & TAG_MASK;
    const size_t mask = cSlots.size() - 1;
    for (;; at = (at + 1) & mask) {
        const uint64_t slot = cSlots[at];
        if (slot == 0 || ((slot & TAG_MASK) == tag && cTexts[static_cast<uint32_t>(slot) - 1] == text))
            return at;
    }
}

int64_t TextInterner::find(std::string_view text) const {
    const uint64_t slot = cSlots[slotOf(text, hashOf(text))];
    return slot == 0 ? -1 : static_cast<int64_t>(static_cast<uint32_t>(slot) - 1);
}

// Callers ask for a little more room once per input or folder: the list of texts grows at least twice
// as large each time, or every such call would move all the texts met so far.
void TextInterner::reserve(size_t expected) {
    if (capacityFor(expected) > cSlots.size())
        rehash(capacityFor(expected));
    if (expected > cTexts.capacity())
        cTexts.reserve(std::max(expected, 2 * cTexts.capacity()));
}

void TextInterner::grow() {
    rehash(cSlots.size() * 2);
}

void TextInterner::rehash(size_t capacity) {
    std::vector<uint64_t> old(capacity, 0);
    old.swap(cSlots);
    cMostTexts = mostUncrowded(capacity);
    const size_t mask = cSlots.size() - 1;
    for (uint64_t slot : old) {
        if (slot == 0)
            continue;
        size_t at = homeOf(slot, mask);
        while (cSlots[at] != 0)
            at = (at + 1) & mask;
        cSlots[at] = slot;
    }
}

std::string_view TextPool::keep(std::string_view text) {
    if (text.empty())
        return {};
    if (text.size() > cFree) {
        cBlockBytes = std::max(BLOCK_BYTES, text.size());
        cBlocks.push_back(std::make_unique<char[]>(cBlockBytes));
        cFree = cBlockBytes;
    }
    char* copy = cBlocks.back().get() + (cBlockBytes - cFree);
    std::memcpy(copy, text.data(), text.size());
    cFree -= text.size();
    return std::string_view(copy, text.size());
}
