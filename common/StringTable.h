#pragma once
// A string table by key: the entries in one array in ascending key, with the lookups of an ordered map.
// A file's table is read, and a link's merged table built, in ascending key, so that every entry is
// appended; a lookup is a search of one array instead of a walk over a tree of separately allocated
// nodes. Entries given out of order are put in their place. Keys must not be changed through an iterator.
//
// The texts live in blocks that the table owns, each text followed by a NUL, and the entries view them: a
// table read from a file is one block the size of the file's table, not one allocation per name. A text
// stays where it is while the table lives, whatever is added, removed or given a new key, and when the
// table is moved; a copy copies the texts into blocks of its own.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

class StringTable {
public:
    using key_type = int;
    using mapped_type = std::string_view;
    using value_type = std::pair<int, std::string_view>;
    using Entries = std::vector<value_type>;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;
    using reverse_iterator = Entries::reverse_iterator;
    using const_reverse_iterator = Entries::const_reverse_iterator;
    using size_type = size_t;

    StringTable() = default;
    StringTable(std::initializer_list<value_type> entries) {
        for (const value_type& entry : entries)
            emplace(entry.first, entry.second);
    }
    StringTable(const StringTable& other) { copyFrom(other); }
    StringTable& operator=(const StringTable& other) {
        if (this != &other) {
            StringTable copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    StringTable(StringTable&& other) noexcept { take(other); }
    StringTable& operator=(StringTable&& other) noexcept {
        if (this != &other)
            take(other);
        return *this;
    }

    // Lookups. Iterators refer to the entries, which move as entries are added or removed; the texts the
    // entries view do not.
    const_iterator begin() const { return cEntries.begin(); }
    const_iterator end() const { return cEntries.end(); }
    const_iterator cbegin() const { return cEntries.cbegin(); }
    const_iterator cend() const { return cEntries.cend(); }
    const_reverse_iterator rbegin() const { return cEntries.rbegin(); }
    const_reverse_iterator rend() const { return cEntries.rend(); }

    size_t size() const { return cEntries.size(); }
    bool empty() const { return cEntries.empty(); }
    void clear() {
        cEntries.clear();
        cFirstBlock.reset();
        cBlocks.clear();
        cFree = nullptr;
        cFreeBytes = 0;
        cTextBytes = 0;
    }
    // Room for `count` entries.
    void reserve(size_t count) { cEntries.reserve(count); }
    // Reading a file's table, whose texts lie one after the other each followed by its NUL: the bytes are
    // copied into the table's blocks at once, and the view of the copy is given back, for entries made by
    // emplaceCopied.
    std::string_view copyTexts(std::string_view texts) {
        if (texts.empty())
            return {};
        reserveText(texts.size());
        char* copy = cFree;
        std::memcpy(copy, texts.data(), texts.size());
        cFree += texts.size();
        cFreeBytes -= texts.size();
        cTextBytes += texts.size();
        return std::string_view(copy, texts.size());
    }
    // emplace for a text that lies in a copy that copyTexts gave back, followed by its NUL: the text is
    // not copied again.
    std::pair<const_iterator, bool> emplaceCopied(int key, std::string_view text) {
        if (cEntries.empty() || cEntries.back().first < key) {
            cEntries.emplace_back(key, text);
            return {std::prev(cEntries.cend()), true};
        }
        const_iterator it = lower_bound(key);
        if (it != end() && it->first == key)
            return {it, false};
        return {cEntries.emplace(it, key, text), true};
    }
    // Room for texts of `bytes` bytes in all, NULs included, in one block.
    void reserveText(size_t bytes) {
        if (bytes > cFreeBytes)
            addBlock(bytes);
    }

    const_iterator lower_bound(int key) const { return std::lower_bound(begin(), end(), key, keyBelow); }
    const_iterator find(int key) const {
        const_iterator it = lower_bound(key);
        return it != end() && it->first == key ? it : end();
    }
    size_t count(int key) const { return find(key) != end() ? 1 : 0; }
    bool contains(int key) const { return find(key) != end(); }

    std::string_view at(int key) const {
        const_iterator it = find(key);
        if (it == end())
            throw std::out_of_range("StringTable::at");
        return it->second;
    }

    // Adds the entry unless the key is present; either way the entry of the key.
    std::pair<const_iterator, bool> emplace(int key, std::string_view text) {
        if (cEntries.empty() || cEntries.back().first < key) {
            cEntries.emplace_back(key, keep(text));
            return {std::prev(cEntries.cend()), true};
        }
        const_iterator it = lower_bound(key);
        if (it != end() && it->first == key)
            return {it, false};
        return {cEntries.emplace(it, key, keep(text)), true};
    }
    const_iterator emplace_hint(const_iterator /*hint*/, int key, std::string_view text) {
        return emplace(key, text).first;
    }
    std::pair<const_iterator, bool> insert(const value_type& entry) {
        return emplace(entry.first, entry.second);
    }
    // The entry of the key, with this text whether or not the key was present.
    void insert_or_assign(int key, std::string_view text) {
        auto [it, added] = emplace(key, text);
        if (!added)
            cEntries[static_cast<size_t>(it - cEntries.cbegin())].second = keep(text);
    }
    // The entries in place of the table's, their texts copied: a list made in ascending key is taken as
    // it is; any other is put in order, the first entry of a key kept.
    void assign(Entries entries) {
        auto keyLess = [](const value_type& a, const value_type& b) { return a.first < b.first; };
        auto sameKey = [](const value_type& a, const value_type& b) { return a.first == b.first; };
        if (!std::is_sorted(entries.begin(), entries.end(), keyLess))
            std::stable_sort(entries.begin(), entries.end(), keyLess);
        entries.erase(std::unique(entries.begin(), entries.end(), sameKey), entries.end());
        StringTable table;
        table.reserveText(textBytesOf(entries));
        // Entries in key order mostly view texts far apart, such as a merge's: each text is asked for
        // some entries before its copy, so that their misses overlap.
        constexpr size_t TEXTS_AHEAD = 8;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (k + TEXTS_AHEAD < entries.size())
                __builtin_prefetch(entries[k + TEXTS_AHEAD].second.data());
            entries[k].second = table.keep(entries[k].second);
        }
        table.cEntries = std::move(entries);
        *this = std::move(table);
    }

    // Gives the k-th entry the key `newKeyOf(k)` and puts the entries in the order of their new keys;
    // of entries that get one key, one stays, so a key must be given to one text only. The entries are
    // sorted where they are; no text moves.
    template <class NewKeyOf> void rekey(NewKeyOf newKeyOf) {
        bool ascending = true;
        for (size_t k = 0; k < cEntries.size(); ++k) {
            cEntries[k].first = newKeyOf(k);
            ascending = ascending && (k == 0 || cEntries[k - 1].first < cEntries[k].first);
        }
        if (ascending)
            return;
        auto keyLess = [](const value_type& a, const value_type& b) { return a.first < b.first; };
        auto sameKey = [](const value_type& a, const value_type& b) { return a.first == b.first; };
        std::sort(cEntries.begin(), cEntries.end(), keyLess);
        cEntries.erase(std::unique(cEntries.begin(), cEntries.end(), sameKey), cEntries.end());
    }

    const_iterator erase(const_iterator it) { return cEntries.erase(it); }
    size_t erase(int key) {
        const_iterator it = find(key);
        if (it == end())
            return 0;
        cEntries.erase(it);
        return 1;
    }

    // Equal keys with equal texts, wherever the texts are kept.
    bool operator==(const StringTable& other) const { return cEntries == other.cEntries; }

private:
    static constexpr size_t MIN_BLOCK_BYTES = 256;

    static bool keyBelow(const value_type& entry, int key) { return entry.first < key; }
    static size_t textBytesOf(const Entries& entries) {
        size_t bytes = 0;
        for (const value_type& entry : entries)
            bytes += entry.second.size() + 1;
        return bytes;
    }

    // Most tables need one block: it is held apart, so that it takes no list of blocks.
    void addBlock(size_t bytes) {
        std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(bytes);
        cFree = block.get();
        cFreeBytes = bytes;
        if (!cFirstBlock)
            cFirstBlock = std::move(block);
        else
            cBlocks.push_back(std::move(block));
    }
    // A copy of the text in the table's blocks, followed by a NUL. A new block grows with the texts kept
    // so far, so that a table that grows text by text allocates rarely, and a large table given a few
    // more texts does not double.
    std::string_view keep(std::string_view text) {
        const size_t bytes = text.size() + 1;
        if (bytes > cFreeBytes)
            addBlock(std::max({bytes, MIN_BLOCK_BYTES, cTextBytes / 4}));
        char* copy = cFree;
        copyText(copy, text);
        copy[text.size()] = '\0';
        cFree += bytes;
        cFreeBytes -= bytes;
        cTextBytes += bytes;
        return std::string_view(copy, text.size());
    }
    // Most names are 8 to 16 bytes: they are copied as two (overlapping) numbers, without a call.
    static void copyText(char* copy, std::string_view text) {
        const size_t size = text.size();
        if (size >= 8 && size <= 16) {
            char head[8], tail[8];
            std::memcpy(head, text.data(), 8);
            std::memcpy(tail, text.data() + size - 8, 8);
            std::memcpy(copy, head, 8);
            std::memcpy(copy + size - 8, tail, 8);
        } else if (size != 0) {
            std::memcpy(copy, text.data(), size);
        }
    }
    void copyFrom(const StringTable& other) {
        cEntries = other.cEntries;
        reserveText(textBytesOf(cEntries));
        for (value_type& entry : cEntries)
            entry.second = keep(entry.second);
    }
    void take(StringTable& other) noexcept {
        cEntries = std::move(other.cEntries);
        cFirstBlock = std::move(other.cFirstBlock);
        cBlocks = std::move(other.cBlocks);
        cFree = std::exchange(other.cFree, nullptr);
        cFreeBytes = std::exchange(other.cFreeBytes, 0);
        cTextBytes = std::exchange(other.cTextBytes, 0);
        other.cEntries.clear();
        other.cBlocks.clear();
    }

    Entries cEntries;
    std::unique_ptr<char[]> cFirstBlock;
    std::vector<std::unique_ptr<char[]>> cBlocks;
    char* cFree = nullptr;
    size_t cFreeBytes = 0;
    size_t cTextBytes = 0; // of the texts kept, NULs included
};
