#pragma once
#include <cstdint>
#include <list>
#include <ostream>

// One inclusive range of program-memory word addresses from the command line.
class AddrRange {
public:
    AddrRange() = default;
    AddrRange(uint32_t start, uint32_t end) : cStart(start), cEnd(end) {}

    bool contains(uint32_t wordAddress) const { return cStart <= wordAddress && wordAddress <= cEnd; }
    void print(std::ostream& out) const;

    uint32_t cStart = 0;
    uint32_t cEnd = 0;
};

// The ranges in command-line order; a word is selected when any of them holds it.
using AddrRangeList = std::list<AddrRange>;
