#pragma once
// The names of one link, each hashed once: the texts of every input's string table are numbered once the
// inputs are in, and an external name that stands inline in its symbol is numbered where a phase first
// asks for it. The library import and the string merge then work on the numbers. The texts of the string
// tables are referred to where they stand, which they do while the inputs live; only inline names and
// names that are no input's are copied.
#include "Coff.h"
#include "TextInterner.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class LinkNames {
public:
    // The link's inputs, which the names follow.
    explicit LinkNames(const std::vector<std::unique_ptr<Coff>>& inputs) : cInputs(inputs) {}
    LinkNames(const LinkNames&) = delete;
    LinkNames& operator=(const LinkNames&) = delete;

    // Numbers the texts of the string tables of the inputs that joined since the last call, all at once
    // so that the table is sized for them.
    void numberNewInputs();
    const Coff& input(size_t input) const { return *cInputs[input]; }

    // The number of the name of a primary symbol of an input: that of its string-table entry, or of its
    // inline name. A key the input's table lacks gets the reader's fatal report.
    uint32_t numberOf(size_t input, const syment& symbol);
    // The numbers of the input's string-table entries, in the table's order.
    std::span<const uint32_t> stringNumbers(size_t input) const;
    // Those of all numbered inputs, one input after the other.
    std::span<const uint32_t> allStringNumbers() const { return cStringNumbers; }

    std::string_view text(uint32_t number) const { return cPool.text(number); }
    const std::vector<std::string_view>& texts() const { return cPool.texts(); }
    size_t size() const { return cPool.size(); }
    // The pool itself, for names that are no input's, such as those of a library's index.
    TextPool& pool() { return cPool; }
    // The names have served: once the string tables are merged, the inputs name their symbols by the
    // keys of the merged table, and the memory goes to the phases that follow.
    void release();

private:
    // The texts of one input's string table, numbered in its order.
    void numberStrings(const Coff::StringTable& table);
    // How many inputs have their entries numbered.
    size_t numbered() const { return cFirstNumber.size() - 1; }

    const std::vector<std::unique_ptr<Coff>>& cInputs;
    TextPool cPool;
    // The numbers of all inputs' entries, one input after the other; input k's begin at cFirstNumber[k]
    // and end where input k + 1's begin.
    std::vector<uint32_t> cStringNumbers;
    std::vector<size_t> cFirstNumber{0};
    // The entry after the one that numberOf last found, and its input's number.
    size_t cNextEntryInput = 0;
    size_t cNextEntry = 0;
    bool cReleased = false;
};
