#include "TextInterner.h"

#include "ProbeTableSize.h"

#include <algorithm>
#include <cstring>

namespace {

using probeTable::capacityFor;
using probeTable::isCrowded;

uint64_t mix(uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ull;
    value ^= value >> 33;
    return value;
}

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

} // namespace

// Names are short: eight bytes at a time, each folded in by a multiplication (the last eight overlapping
// the ones before), and the length, then mixed so that both the low bits (the slot) and the high ones (the
// tag) depend on every byte.
uint64_t TextInterner::hashOf(std::string_view text) {
    const size_t size = text.size();
    const char* bytes = text.data();
    uint64_t hash = size * 0x9E3779B97F4A7C15ull;
    auto fold = [&hash](uint64_t chunk) { hash = (hash ^ chunk) * 0x100000001B3ull + (hash >> 29); };
    if (size < 8) {
        fold(shortTail(bytes, size));
    } else {
        for (size_t at = 0; at + 8 < size; at += 8)
            fold(load64(bytes + at));
        fold(load64(bytes + size - 8));
    }
    return mix(hash);
}

TextInterner::TextInterner(size_t expected) : cSlots(capacityFor(expected), 0) {
    cTexts.reserve(expected);
}

size_t TextInterner::slotOf(std::string_view text, uint64_t hash) const {
    const uint64_t tag = hash & TAG_MASK;
    const size_t mask = cSlots.size() - 1;
    for (size_t at = homeOf(hash, mask);; at = (at + 1) & mask) {
        const uint64_t slot = cSlots[at];
        if (slot == 0 || ((slot & TAG_MASK) == tag && cTexts[static_cast<uint32_t>(slot) - 1] == text))
            return at;
    }
}

bool TextInterner::isCrowdedByOneMore() const {
    return isCrowded(cTexts.size() + 1, cSlots.size());
}

int64_t TextInterner::find(std::string_view text) const {
    const uint64_t slot = cSlots[slotOf(text, hashOf(text))];
    return slot == 0 ? -1 : static_cast<int64_t>(static_cast<uint32_t>(slot) - 1);
}

void TextInterner::reserve(size_t expected) {
    if (capacityFor(expected) > cSlots.size())
        rehash(capacityFor(expected));
    cTexts.reserve(expected);
}

void TextInterner::grow() {
    rehash(cSlots.size() * 2);
}

void TextInterner::rehash(size_t capacity) {
    std::vector<uint64_t> old(capacity, 0);
    old.swap(cSlots);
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
