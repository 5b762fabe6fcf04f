#pragma once
// A memory region of a command file as the placement models keep it: its free holes in list order, and
// the linker's best fit over them, so that a model knows where each section lands.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class List { code, data, share, access };

inline const char* keywordOf(List list) {
    switch (list) {
    case List::code:
        return "CODEPAGE";
    case List::data:
        return "DATABANK";
    case List::share:
        return "SHAREBANK";
    default:
        return "ACCESSBANK";
    }
}

struct Hole {
    uint32_t start;
    uint32_t size; // locations
};

struct RegionHoles {
    std::string name;
    List list;
    uint32_t start;
    uint32_t end;
    bool isProtected;
    uint32_t perLocation;
    std::vector<Hole> holes; // in list order

    uint32_t largestHole() const {
        uint32_t largest = 0;
        for (const Hole& hole : holes)
            largest = std::max(largest, hole.size);
        return largest * perLocation;
    }
    // With an alignment of 2 a hole at an odd start gives up its first location.
    static uint32_t skipOf(const Hole& hole, uint32_t alignment) {
        return alignment == 2 ? hole.start % 2 : 0;
    }
    bool fitsHole(const Hole& hole, uint32_t length, uint32_t alignment) const {
        uint32_t skip = skipOf(hole, alignment);
        return skip < hole.size && uint64_t{hole.size - skip} * perLocation >= length;
    }
    bool fits(uint32_t length, uint32_t alignment) const {
        return length == 0 || std::any_of(holes.begin(), holes.end(), [&](const Hole& hole) {
                   return fitsHole(hole, length, alignment);
               });
    }
    uint32_t locations(uint32_t length) const { return (length + perLocation - 1) / perLocation; }
    // Best fit looks at the holes sorted by size, equal ones kept in order.
    void sortHoles() {
        std::stable_sort(holes.begin(), holes.end(),
                         [](const Hole& a, const Hole& b) { return a.size < b.size; });
    }
    // Takes `taken` locations at `at` out of hole k; the remainders join the end of the list, the leading
    // one first. A section of no bytes takes no location, and its hole goes whole to the end of the list.
    void split(size_t k, uint32_t at, uint32_t taken) {
        Hole hole = holes[k];
        holes.erase(holes.begin() + static_cast<long>(k));
        if (taken == 0) {
            holes.push_back(hole);
            return;
        }
        if (at != hole.start)
            holes.push_back({hole.start, at - hole.start});
        if (at + taken != hole.start + hole.size)
            holes.push_back({at + taken, hole.start + hole.size - at - taken});
    }
    // The start given by best fit: the first of the sorted holes that holds the section; nothing when it
    // fits nowhere, or when an empty section meets a region without holes.
    std::optional<uint32_t> place(uint32_t length, uint32_t alignment) {
        sortHoles();
        for (size_t k = 0; k < holes.size(); ++k) {
            if (length != 0 && !fitsHole(holes[k], length, alignment))
                continue;
            uint32_t at = holes[k].start + skipOf(holes[k], alignment);
            split(k, at, locations(length));
            return at;
        }
        return std::nullopt;
    }
    bool holds(uint32_t at, uint32_t length) const {
        if (length == 0)
            return true;
        uint64_t last = uint64_t{at} + locations(length) - 1;
        return std::any_of(holes.begin(), holes.end(), [&](const Hole& hole) {
            return at >= hole.start && last < uint64_t{hole.start} + hole.size;
        });
    }
    // At a fixed start: the hole that holds it is split.
    void placeAt(uint32_t at, uint32_t length) {
        sortHoles();
        for (size_t k = 0; k < holes.size(); ++k) {
            const Hole& hole = holes[k];
            if (length != 0 &&
                (at < hole.start || uint64_t{at} + locations(length) > uint64_t{hole.start} + hole.size))
                continue;
            split(k, at, locations(length));
            return;
        }
    }
};
