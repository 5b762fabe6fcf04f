#pragma once
// A string table by key: the entries in one array in ascending key, with the lookups of an ordered map.
// A file's table is read, and a link's merged table built, in ascending key, so that every entry is
// appended; a lookup is a search of one array instead of a walk over a tree of separately allocated
// nodes. Entries given out of order are put in their place. Keys must not be changed through an iterator.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class StringTable {
public:
    using key_type = int;
    using mapped_type = std::string;
    using value_type = std::pair<int, std::string>;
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

    iterator begin() { return cEntries.begin(); }
    iterator end() { return cEntries.end(); }
    const_iterator begin() const { return cEntries.begin(); }
    const_iterator end() const { return cEntries.end(); }
    const_iterator cbegin() const { return cEntries.cbegin(); }
    const_iterator cend() const { return cEntries.cend(); }
    reverse_iterator rbegin() { return cEntries.rbegin(); }
    reverse_iterator rend() { return cEntries.rend(); }
    const_reverse_iterator rbegin() const { return cEntries.rbegin(); }
    const_reverse_iterator rend() const { return cEntries.rend(); }

    size_t size() const { return cEntries.size(); }
    bool empty() const { return cEntries.empty(); }
    void clear() { cEntries.clear(); }
    void reserve(size_t count) { cEntries.reserve(count); }

    iterator lower_bound(int key) { return std::lower_bound(begin(), end(), key, keyBelow); }
    const_iterator lower_bound(int key) const { return std::lower_bound(begin(), end(), key, keyBelow); }
    iterator find(int key) {
        iterator it = lower_bound(key);
        return it != end() && it->first == key ? it : end();
    }
    const_iterator find(int key) const {
        const_iterator it = lower_bound(key);
        return it != end() && it->first == key ? it : end();
    }
    size_t count(int key) const { return find(key) != end() ? 1 : 0; }
    bool contains(int key) const { return find(key) != end(); }

    std::string& at(int key) {
        iterator it = find(key);
        if (it == end())
            throw std::out_of_range("StringTable::at");
        return it->second;
    }
    const std::string& at(int key) const {
        const_iterator it = find(key);
        if (it == end())
            throw std::out_of_range("StringTable::at");
        return it->second;
    }
    std::string& operator[](int key) { return emplace(key, std::string()).first->second; }

    // Adds the entry unless the key is present; either way the entry of the key.
    template <class Text> std::pair<iterator, bool> emplace(int key, Text&& text) {
        if (cEntries.empty() || cEntries.back().first < key) {
            cEntries.emplace_back(key, std::forward<Text>(text));
            return {std::prev(cEntries.end()), true};
        }
        iterator it = lower_bound(key);
        if (it != end() && it->first == key)
            return {it, false};
        return {cEntries.emplace(it, key, std::forward<Text>(text)), true};
    }
    template <class Text> iterator emplace_hint(const_iterator /*hint*/, int key, Text&& text) {
        return emplace(key, std::forward<Text>(text)).first;
    }
    std::pair<iterator, bool> insert(value_type entry) {
        return emplace(entry.first, std::move(entry.second));
    }
    // The entries in place of the table's: a list made in ascending key is taken as it is; any other
    // is put in order, the first entry of a key kept.
    void assign(Entries entries) {
        auto keyLess = [](const value_type& a, const value_type& b) { return a.first < b.first; };
        auto sameKey = [](const value_type& a, const value_type& b) { return a.first == b.first; };
        if (!std::is_sorted(entries.begin(), entries.end(), keyLess))
            std::stable_sort(entries.begin(), entries.end(), keyLess);
        entries.erase(std::unique(entries.begin(), entries.end(), sameKey), entries.end());
        cEntries = std::move(entries);
    }

    // Gives the k-th entry the key `newKeyOf(k)` and puts the entries in the order of their new keys;
    // of entries that get one key, one stays. The new order is found on the keys alone, so that each text
    // moves once.
    template <class NewKeyOf> void rekey(NewKeyOf newKeyOf) {
        std::vector<std::pair<int, size_t>> order(cEntries.size());
        for (size_t k = 0; k < cEntries.size(); ++k)
            order[k] = {newKeyOf(k), k};
        std::sort(order.begin(), order.end());
        Entries entries;
        entries.reserve(order.size());
        for (const auto& [key, k] : order)
            if (entries.empty() || entries.back().first != key)
                entries.emplace_back(key, std::move(cEntries[k].second));
        cEntries = std::move(entries);
    }

    iterator erase(const_iterator it) { return cEntries.erase(it); }
    size_t erase(int key) {
        iterator it = find(key);
        if (it == end())
            return 0;
        cEntries.erase(it);
        return 1;
    }

    bool operator==(const StringTable& other) const = default;

private:
    static bool keyBelow(const value_type& entry, int key) { return entry.first < key; }

    Entries cEntries;
};
