#pragma once
// The records that a model keeps per section name (header, contents, relocations, line numbers), found for
// every numbered section by one walk over each map. The layout, the writer and the checks visit every
// section several times; a lookup per visit and map would cost a string search each in a model of
// thousands of sections.
#include "Coff.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// One numbered section; a null record is one the model does not hold. `Model` is Coff or const Coff.
template <class Model> struct SectionRecords {
    template <class T> using Ref = std::conditional_t<std::is_const_v<Model>, const T*, T*>;

    int number = 0;
    const std::string* name = nullptr;
    Ref<scnhdr> header = nullptr;
    Ref<Data> raw = nullptr;
    Ref<std::vector<reloc>> relocs = nullptr;
    Ref<std::vector<coff_lineno>> lines = nullptr;

    uint32_t rawSize() const { return raw ? raw->size() : 0; }
    size_t relocCount() const { return relocs ? relocs->size() : 0; }
    size_t lineCount() const { return lines ? lines->size() : 0; }
    bool isBss() const { return header && isBssScn(*header); }
};

namespace coff_sections {

// Points `field` of every entry at the record of its name in `map`; `byName` lists the entries in the
// map's order of names, so that one walk over the map serves them all.
template <class Map, class Entry, class Field>
void join(Map& map, std::vector<Entry>& entries, const std::vector<uint32_t>& byName, Field Entry::*field) {
    auto it = map.begin();
    for (uint32_t k : byName) {
        Entry& entry = entries[k];
        while (it != map.end() && it->first < *entry.name)
            ++it;
        if (it == map.end())
            return;
        if (it->first == *entry.name)
            entry.*field = &it->second;
    }
}

// Gives every entry a record in `map`, an empty one where the map had none. Each is inserted beside the
// neighbour that the walk in name order has reached, so that no insertion searches the map.
template <class Map, class Entry, class Field>
void fill(Map& map, std::vector<Entry>& entries, const std::vector<uint32_t>& byName, Field Entry::*field) {
    auto it = map.begin();
    for (uint32_t k : byName) {
        Entry& entry = entries[k];
        while (it != map.end() && it->first < *entry.name)
            ++it;
        if (!(entry.*field)) {
            it = map.emplace_hint(it, *entry.name, typename Map::mapped_type{});
            entry.*field = &it->second;
        }
    }
}

} // namespace coff_sections

// The numbered sections in number order, each with its records; `byName`, when given, receives their
// places in the order of their names.
template <class Model>
std::vector<SectionRecords<Model>> numberedSections(Model& coff, std::vector<uint32_t>* byNameOut = nullptr) {
    using Entry = SectionRecords<Model>;
    std::vector<Entry> entries;
    entries.reserve(coff.cScnNum.size());
    for (auto& [number, name] : coff.cScnNum) {
        Entry entry;
        entry.number = number;
        entry.name = &name;
        entries.push_back(entry);
    }
    std::vector<uint32_t> byName(entries.size());
    std::iota(byName.begin(), byName.end(), 0u);
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return *entries[a].name < *entries[b].name; });
    coff_sections::join(coff.cScnHdr, entries, byName, &Entry::header);
    coff_sections::join(coff.cRawData, entries, byName, &Entry::raw);
    coff_sections::join(coff.cReloc, entries, byName, &Entry::relocs);
    coff_sections::join(coff.cLineNum, entries, byName, &Entry::lines);
    if (byNameOut)
        *byNameOut = std::move(byName);
    return entries;
}

// Every numbered section gets contents and lists of relocations and line numbers, empty where the model
// had none.
inline void addMissingRecords(Coff& coff, std::vector<SectionRecords<Coff>>& entries,
                              const std::vector<uint32_t>& byName) {
    using Entry = SectionRecords<Coff>;
    coff_sections::fill(coff.cRawData, entries, byName, &Entry::raw);
    coff_sections::fill(coff.cReloc, entries, byName, &Entry::relocs);
    coff_sections::fill(coff.cLineNum, entries, byName, &Entry::lines);
}

// The entry of section number `number`, or null.
template <class Entry> Entry* sectionNumbered(std::vector<Entry>& entries, int number) {
    auto it = std::lower_bound(entries.begin(), entries.end(), number,
                               [](const Entry& entry, int n) { return entry.number < n; });
    return it != entries.end() && it->number == number ? &*it : nullptr;
}

// Coff::checkSectionCounts's report, for a model whose headers and numbering name different sections.
void reportSectionCountMismatch(const Coff& coff, const std::string& where);

// Coff::checkSectionCounts over the sections found: the headers are as many as the numbered sections,
// and every numbered section has one.
template <class Entry>
bool sectionCountsMatch(const Coff& coff, const std::string& where, const std::vector<Entry>& entries) {
    bool matching =
        coff.cScnHdr.size() == entries.size() &&
        std::all_of(entries.begin(), entries.end(), [](const Entry& entry) { return entry.header; });
    if (!matching)
        reportSectionCountMismatch(coff, where);
    return matching;
}
