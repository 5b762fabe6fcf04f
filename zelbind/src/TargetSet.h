#pragma once
// A set of numbers below a fixed bound, for the closure of a call graph: a sorted list while it is
// sparse, as most are (a function reaches a few others), a bitset once the list would take more room
// than the bits. Unions cost the size of the smaller representation, so a sparse graph closes in time
// close to its size and a dense one in time of its size times the bound over 64.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class TargetSet {
public:
    TargetSet() = default;
    explicit TargetSet(uint32_t bound) : cBound(bound) {}

    bool empty() const { return cList.empty() && cBits.empty(); }
    bool contains(uint32_t value) const;
    void insert(uint32_t value);
    void unite(const TargetSet& other);

    // Every member, in ascending order.
    template <class F> void forEach(F f) const {
        if (cBits.empty()) {
            for (uint32_t value : cList)
                f(value);
            return;
        }
        for (std::size_t k = 0; k < cBits.size(); ++k)
            for (uint64_t bits = cBits[k]; bits; bits &= bits - 1)
                f(static_cast<uint32_t>(64 * k + static_cast<unsigned>(std::countr_zero(bits))));
    }

private:
    bool isDense() const { return !cBits.empty(); }
    void makeDense();
    void set(uint32_t value) { cBits[value / 64] |= uint64_t{1} << (value % 64); }

    uint32_t cBound = 0;
    std::vector<uint32_t> cList; // sorted, without repeats, while sparse
    std::vector<uint64_t> cBits; // the members once dense
};
