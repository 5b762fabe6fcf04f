#pragma once
// Distinct texts, each numbered once in the order first met: an open-addressing table of numbers into a
// list of the texts, so that the hundred thousand names of a large link are told apart by one hashed probe
// each, without a copy of any name. The texts must outlive the interner.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TextInterner {
public:
    // Room for `expected` distinct texts without growing.
    explicit TextInterner(size_t expected = 0);
    // Room for `expected` distinct texts in all, from now on without growing.
    void reserve(size_t expected);

    // The number of `text`, new when it was not met before.
    uint32_t intern(std::string_view text) {
        return intern(text, [](std::string_view same) { return same; });
    }
    // The same; a text not met before is first handed to `keep`, and the interner refers to the view
    // `keep` gives back, which must hold the same bytes.
    template <class Keep> uint32_t intern(std::string_view text, Keep keep);
    // The same with the text's hash taken before (hashOf). A run of lookups in a table larger than the
    // caches waits on a miss or more each; preparing each lookup some texts ahead lets those misses
    // overlap: first the text's slot, then, once that is at hand, the text it would be compared with.
    template <class Keep> uint32_t intern(std::string_view text, uint64_t hash, Keep keep);
    static uint64_t hashOf(std::string_view text);
    void prefetchSlotOf(uint64_t hash) const { __builtin_prefetch(&cSlots[homeOf(hash, cSlots.size() - 1)]); }
    void prefetchTextOf(uint64_t hash) const {
        const uint64_t slot = cSlots[homeOf(hash, cSlots.size() - 1)];
        if (slot != 0 && (slot & TAG_MASK) == (hash & TAG_MASK))
            __builtin_prefetch(cTexts[static_cast<uint32_t>(slot) - 1].data());
    }
    // The number of `text`, or -1 when it was not met.
    int64_t find(std::string_view text) const;
    // The texts by their numbers.
    const std::vector<std::string_view>& texts() const { return cTexts; }
    size_t size() const { return cTexts.size(); }

private:
    // A text's first slot is taken from the upper half of its hash, which the slot keeps as its tag, so
    // that growing the table places each slot again without hashing its text again.
    static size_t homeOf(uint64_t hashOrSlot, size_t mask) {
        return static_cast<size_t>(hashOrSlot >> 32) & mask;
    }
    void grow();
    // Places every slot again in a table of `capacity` slots.
    void rehash(size_t capacity);
    // The slot that holds `text`, or the free slot where it would go.
    size_t slotOf(std::string_view text, uint64_t hash) const;
    // The same, looking from slot `at` on.
    size_t slotFrom(std::string_view text, uint64_t hash, size_t at) const;
    static constexpr uint64_t TAG_MASK = 0xFFFFFFFF00000000ull;

    // Per slot: the upper half of the text's hash and its number plus one; 0 marks a free slot.
    std::vector<uint64_t> cSlots;
    std::vector<std::string_view> cTexts;
    // The texts that the table holds before it grows, told once per size rather than per text.
    size_t cMostTexts = 0;
};

template <class Keep> uint32_t TextInterner::intern(std::string_view text, Keep keep) {
    return intern(text, hashOf(text), keep);
}

template <class Keep> uint32_t TextInterner::intern(std::string_view text, uint64_t hash, Keep keep) {
    if (cTexts.size() >= cMostTexts)
        grow();
    uint64_t& slot = cSlots[slotOf(text, hash)];
    if (slot == 0) {
        cTexts.push_back(keep(text));
        slot = (hash & TAG_MASK) | cTexts.size();
    }
    return static_cast<uint32_t>(slot) - 1;
}

// Distinct texts numbered as a TextInterner numbers them, each copied once into the pool's own blocks,
// so that the texts given need not outlive it: the names of a link, met in inputs whose tables change.
class TextPool {
public:
    explicit TextPool(size_t expected = 0) : cIndex(expected) {}

    uint32_t intern(std::string_view text) {
        return cIndex.intern(text, [this](std::string_view given) { return keep(given); });
    }
    // The same for a text that outlives the pool where it stands, such as a string-table entry of an
    // input or a key of an ordered map: the pool refers to it and copies nothing.
    uint32_t internLasting(std::string_view text) { return cIndex.intern(text); }
    // The same with the text's hash taken before, its lookup prepared as the interner's.
    uint32_t internLasting(std::string_view text, uint64_t hash) {
        return cIndex.intern(text, hash, [](std::string_view same) { return same; });
    }
    static uint64_t hashOf(std::string_view text) { return TextInterner::hashOf(text); }
    void prefetchSlotOf(uint64_t hash) const { cIndex.prefetchSlotOf(hash); }
    void prefetchTextOf(uint64_t hash) const { cIndex.prefetchTextOf(hash); }
    int64_t find(std::string_view text) const { return cIndex.find(text); }
    void reserve(size_t expected) { cIndex.reserve(expected); }
    std::string_view text(uint32_t number) const { return cIndex.texts()[number]; }
    const std::vector<std::string_view>& texts() const { return cIndex.texts(); }
    size_t size() const { return cIndex.size(); }

private:
    static constexpr size_t BLOCK_BYTES = 64 * 1024;

    std::string_view keep(std::string_view text);

    TextInterner cIndex;
    std::vector<std::unique_ptr<char[]>> cBlocks;
    size_t cBlockBytes = 0; // of the last block
    size_t cFree = 0;       // bytes left in it
};

// Things by name, found by hashing. The names are views of texts that outlive the index, such as the keys
// of an ordered map, whose nodes never move.
template <class Thing> class NamedThings {
public:
    explicit NamedThings(size_t expected = 0) : cNames(expected) { cThings.reserve(expected); }

    // Adds the thing unless the name has one; false when it had.
    bool add(std::string_view name, Thing* thing) {
        if (cNames.intern(name) != cThings.size())
            return false;
        cThings.push_back(thing);
        return true;
    }
    // The thing of that name, or null.
    Thing* find(std::string_view name) const {
        int64_t number = cNames.find(name);
        return number < 0 ? nullptr : cThings[static_cast<size_t>(number)];
    }

private:
    TextInterner cNames;
    std::vector<Thing*> cThings;
};
