#pragma once
// Distinct texts, each numbered once in the order first met: an open-addressing table of numbers into a
// list of the texts, so that the hundred thousand names of a large link are told apart by one hashed probe
// each, without a copy of any name. The texts must outlive the interner.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class TextInterner {
public:
    // Room for `expected` distinct texts without growing.
    explicit TextInterner(size_t expected = 0);

    // The number of `text`, new when it was not met before.
    uint32_t intern(std::string_view text);
    // The number of `text`, or -1 when it was not met.
    int64_t find(std::string_view text) const;
    // The texts by their numbers.
    const std::vector<std::string_view>& texts() const { return cTexts; }
    size_t size() const { return cTexts.size(); }

private:
    void grow();
    // The slot that holds `text`, or the free slot where it would go.
    size_t slotOf(std::string_view text, uint64_t hash) const;

    // Per slot: the upper half of the text's hash and its number plus one; 0 marks a free slot.
    std::vector<uint64_t> cSlots;
    std::vector<std::string_view> cTexts;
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
