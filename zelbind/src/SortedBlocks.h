#pragma once
// An ordered set kept in short sorted arrays, with the last element of every array in one more array: a
// search reads that array and then one short one, so that among a hundred thousand elements it touches a
// few cache lines where a tree of separately allocated nodes touches one per level. A set of one array
// keeps no such second array.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

template <class T, class Less> class SortedBlocks {
public:
    size_t size() const { return cSize; }
    bool empty() const { return cSize == 0; }

    // Adds the element, which must not be present.
    void insert(const T& element) {
        if (cBlocks.empty()) {
            cBlocks.push_back({element});
            ++cSize;
            return;
        }
        size_t b = std::min(blockAtOrAfter(element), cBlocks.size() - 1);
        std::vector<T>& block = cBlocks[b];
        block.insert(std::lower_bound(block.begin(), block.end(), element, cLess), element);
        noteLast(b);
        ++cSize;
        if (block.size() >= 2 * BLOCK)
            split(b);
    }

    // Removes the element; false when it is not present.
    bool erase(const T& element) {
        const size_t b = blockAtOrAfter(element);
        if (b == cBlocks.size())
            return false;
        std::vector<T>& block = cBlocks[b];
        auto at = std::lower_bound(block.begin(), block.end(), element, cLess);
        if (at == block.end() || cLess(element, *at))
            return false;
        block.erase(at);
        --cSize;
        if (!block.empty()) {
            noteLast(b);
        } else {
            cBlocks.erase(cBlocks.begin() + static_cast<std::ptrdiff_t>(b));
            if (cBlocks.size() <= 1)
                cLasts.clear();
            else
                cLasts.erase(cLasts.begin() + static_cast<std::ptrdiff_t>(b));
        }
        return true;
    }

    // The first element not below `probe`.
    std::optional<T> firstAtLeast(const T& probe) const {
        const size_t b = blockAtOrAfter(probe);
        if (b == cBlocks.size())
            return std::nullopt;
        const std::vector<T>& block = cBlocks[b];
        return *std::lower_bound(block.begin(), block.end(), probe, cLess);
    }

    // The last element not above `probe`.
    std::optional<T> lastAtMost(const T& probe) const {
        const size_t b = firstBlockAfter(probe);
        if (b < cBlocks.size()) {
            const std::vector<T>& block = cBlocks[b];
            auto after = std::upper_bound(block.begin(), block.end(), probe, cLess);
            if (after != block.begin())
                return *std::prev(after);
        }
        if (b == 0)
            return std::nullopt;
        return cBlocks[b - 1].back();
    }

    std::optional<T> first() const {
        if (cBlocks.empty())
            return std::nullopt;
        return cBlocks.front().front();
    }

    std::optional<T> last() const {
        if (cBlocks.empty())
            return std::nullopt;
        return cBlocks.back().back();
    }

    // Every element in order.
    template <class Visit> void forEach(Visit visit) const {
        for (const std::vector<T>& block : cBlocks)
            for (const T& element : block)
                visit(element);
    }

private:
    // Blocks hold BLOCK to twice as many elements (the last one fewer).
    static constexpr size_t BLOCK = 32;

    // The first block whose last element is not below `element`; the count of blocks when there is none.
    size_t blockAtOrAfter(const T& element) const {
        if (cBlocks.size() == 1)
            return cLess(cBlocks[0].back(), element) ? 1 : 0;
        return static_cast<size_t>(std::lower_bound(cLasts.begin(), cLasts.end(), element, cLess) -
                                   cLasts.begin());
    }
    // The first block whose last element is above `probe`; the count of blocks when there is none.
    size_t firstBlockAfter(const T& probe) const {
        if (cBlocks.size() == 1)
            return cLess(probe, cBlocks[0].back()) ? 0 : 1;
        return static_cast<size_t>(std::upper_bound(cLasts.begin(), cLasts.end(), probe, cLess) -
                                   cLasts.begin());
    }
    // Block b's last element changed.
    void noteLast(size_t b) {
        if (cBlocks.size() > 1)
            cLasts[b] = cBlocks[b].back();
    }

    void split(size_t b) {
        std::vector<T>& block = cBlocks[b];
        std::vector<T> upper(block.begin() + static_cast<std::ptrdiff_t>(BLOCK), block.end());
        block.resize(BLOCK);
        if (cBlocks.size() == 1)
            cLasts.assign(1, block.back());
        else
            cLasts[b] = block.back();
        cLasts.insert(cLasts.begin() + static_cast<std::ptrdiff_t>(b + 1), upper.back());
        cBlocks.insert(cBlocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(upper));
    }

    std::vector<std::vector<T>> cBlocks;
    std::vector<T> cLasts; // with two blocks or more

    size_t cSize = 0;
    Less cLess;
};
