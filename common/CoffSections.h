#pragma once
// The records that a model keeps per section name (header, contents, relocations, line numbers), found for
// every numbered section by one walk over each map. The layout, the writer and the checks visit every
// section several times; a lookup per visit and map would cost a string search each in a model of
// thousands of sections.
#include "Coff.h"
#include "TextInterner.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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

// The numbered sections of a model in number order, each with its records. Every name of the numbering
// gets a number (one for a name that several sections share), and each map is walked once, its records
// found by hashing their names.
template <class Model> class SectionTable {
public:
    using Entry = SectionRecords<Model>;

    explicit SectionTable(Model& coff) : cCoff(coff), cSmall(coff.cScnNum.size() <= SMALL) {
        entries.reserve(coff.cScnNum.size());
        if (cSmall) {
            joinFew();
            return;
        }
        cNames.emplace(coff.cScnNum.size());
        cNameOf.reserve(coff.cScnNum.size());
        for (auto& [number, name] : coff.cScnNum) {
            Entry entry;
            entry.number = number;
            entry.name = &name;
            entries.push_back(entry);
            cNameOf.push_back(cNames->intern(name));
        }
        std::vector<Entry> byName(cNames->size());
        join(coff.cScnHdr, byName, &Entry::header);
        join(coff.cRawData, byName, &Entry::raw);
        join(coff.cReloc, byName, &Entry::relocs);
        join(coff.cLineNum, byName, &Entry::lines);
        for (size_t k = 0; k < entries.size(); ++k) {
            const Entry& records = byName[cNameOf[k]];
            entries[k].header = records.header;
            entries[k].raw = records.raw;
            entries[k].relocs = records.relocs;
            entries[k].lines = records.lines;
        }
    }

    // Every numbered section that has a header gets contents, empty where the model had none. Lists of
    // relocations and line numbers are not made up: a section without one has none, as a file read back
    // shows it, and a link's output would get two empty lists for each of its thousands of sections. The
    // headers are walked in name order, so that each new record goes in beside its neighbour without a
    // search of its map.
    void addMissingContents() {
        if (cSmall) {
            fillFew();
            return;
        }
        // The first entry of each name, in the headers' name order.
        std::vector<Entry*> firstOfName(cNames->size(), nullptr);
        for (size_t k = entries.size(); k-- > 0;)
            firstOfName[cNameOf[k]] = &entries[k];
        std::vector<std::pair<const std::string*, Entry*>> byName;
        byName.reserve(cCoff.cScnHdr.size());
        for (const auto& [name, header] : cCoff.cScnHdr)
            if (int64_t number = cNames->find(name); number >= 0)
                byName.emplace_back(&name, firstOfName[static_cast<size_t>(number)]);
        fill(cCoff.cRawData, byName, &Entry::raw);
        for (size_t k = 0; k < entries.size(); ++k)
            entries[k].raw = firstOfName[cNameOf[k]]->raw;
    }

    std::vector<Entry> entries;

private:
    // A model of a few sections, such as an object file or a library member, finds each record in its
    // map: a search among a few names costs less than an index of them.
    static constexpr size_t SMALL = 8;

    template <class Map> static auto* recordIn(Map& map, const std::string& name) {
        auto it = map.find(name);
        return it == map.end() ? nullptr : &it->second;
    }
    void joinFew() {
        for (auto& [number, name] : cCoff.cScnNum) {
            Entry entry;
            entry.number = number;
            entry.name = &name;
            entry.header = recordIn(cCoff.cScnHdr, name);
            entry.raw = recordIn(cCoff.cRawData, name);
            entry.relocs = recordIn(cCoff.cReloc, name);
            entry.lines = recordIn(cCoff.cLineNum, name);
            entries.push_back(entry);
        }
    }
    // Entries of one name share their records, as the map entries they find are one.
    void fillFew() {
        for (Entry& entry : entries) {
            if (!entry.header)
                continue;
            entry.raw = &cCoff.cRawData.try_emplace(*entry.name).first->second;
        }
    }

    template <class Map, class Field> void join(Map& map, std::vector<Entry>& byName, Field Entry::*field) {
        for (auto& [name, record] : map)
            if (int64_t number = cNames->find(name); number >= 0)
                byName[static_cast<size_t>(number)].*field = &record;
    }
    template <class Map, class Field>
    void fill(Map& map, const std::vector<std::pair<const std::string*, Entry*>>& byName,
              Field Entry::*field) {
        auto it = map.begin();
        for (const auto& [name, entry] : byName) {
            while (it != map.end() && it->first < *name)
                ++it;
            if (!(entry->*field)) {
                it = map.emplace_hint(it, *name, typename Map::mapped_type{});
                entry->*field = &it->second;
            }
        }
    }

    Model& cCoff;
    bool cSmall;
    std::optional<TextInterner> cNames; // of a model of many sections

    std::vector<uint32_t> cNameOf;
};

template <class Model> std::vector<SectionRecords<Model>> numberedSections(Model& coff) {
    return SectionTable<Model>(coff).entries;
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
