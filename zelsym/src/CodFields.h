#pragma once
// The fields of a directory block after its Index, each at its byte offset: one table for packing,
// unpacking and the diagnostic dump. And the per-page tables of a model as counting and writing see them,
// and the packers of the tables whose records do not sit in fixed slots, for the block lists and the
// writer alike.
#include "Cod.h"
#include "CodBytes.h"

#include <cstring>

template <class Dir, class Visit> void visitDirectoryFields(Dir& d, Visit visit) {
    visit(256, "SourceLen", d.SourceLen);
    visit(257, "Source", d.Source);
    visit(320, "DateLen", d.DateLen);
    visit(321, "Date", d.Date);
    visit(328, "Time", d.Time);
    visit(330, "VersionLen", d.VersionLen);
    visit(331, "Version", d.Version);
    visit(350, "CompilerLen", d.CompilerLen);
    visit(351, "Compiler", d.Compiler);
    visit(362, "NoticeLen", d.NoticeLen);
    visit(363, "Notice", d.Notice);
    visit(426, "SymTab", d.SymTab);
    visit(428, "SymEnd", d.SymEnd);
    visit(430, "NamTab", d.NamTab);
    visit(432, "NamEnd", d.NamEnd);
    visit(434, "LineTab", d.LineTab);
    visit(436, "LineEnd", d.LineEnd);
    visit(438, "AddrSize", d.AddrSize);
    visit(439, "HighAddr", d.HighAddr);
    visit(441, "NextDir", d.NextDir);
    visit(443, "MemMapOfs", d.MemMapOfs);
    visit(445, "MemMapEnd", d.MemMapEnd);
    visit(447, "LocalVars", d.LocalVars);
    visit(449, "LocalEnd", d.LocalEnd);
    visit(451, "CodType", d.CodType);
    visit(453, "ProcessorLen", d.ProcessorLen);
    visit(454, "Processor", d.Processor);
    visit(462, "LSymTab", d.LSymTab);
    visit(464, "LSymEnd", d.LSymEnd);
    visit(466, "MessTab", d.MessTab);
    visit(468, "MessEnd", d.MessEnd);
    visit(470, "IsExtended", d.IsExtended);
    visit(471, "Spare", d.Spare);
}

inline void packField(uint8_t* at, uint8_t value) {
    at[0] = value;
}
inline void packField(uint8_t* at, int16_t value) {
    put16(at, static_cast<uint16_t>(value));
}
template <class Byte, size_t N> void packField(uint8_t* at, const Byte (&area)[N]) {
    static_assert(sizeof(Byte) == 1);
    std::memcpy(at, area, N);
}

inline void unpackField(const uint8_t* at, uint8_t& value) {
    value = at[0];
}
inline void unpackField(const uint8_t* at, int16_t& value) {
    value = static_cast<int16_t>(get16(at));
}
template <class Byte, size_t N> void unpackField(const uint8_t* at, Byte (&area)[N]) {
    static_assert(sizeof(Byte) == 1);
    std::memcpy(area, at, N);
}

// The table of page k: one per directory, whatever a model's creator appended beyond them, so that what is
// numbered is what is written.
template <class Table> const Table& pageTable(const std::vector<Table>& tables, size_t k) {
    static const Table none;
    return k < tables.size() ? tables[k] : none;
}

// The packers below ask `nextBlock()` for the 512 zero bytes of each block they start, so that a block
// list and the file being written get the same blocks, the file's packed where they are stored.

// Records of varying size are put one after the other; one that would end past the block starts the
// next block.
template <class Records, class NextBlock>
void packVariableRecords(const Records& records, NextBlock nextBlock) {
    uint8_t* block = nullptr;
    size_t fill = COD_BLOCK_SIZE;
    for (const auto& record : records) {
        const size_t size = record.packedSize();
        if (fill + size > COD_BLOCK_SIZE) {
            block = nextBlock();
            fill = 0;
        }
        record.pack(block + fill);
        fill += size;
    }
}

// Each group is its header and its symbols, 16 bytes each, packed without regard to groups: a group runs
// on into the next block without a new header.
template <class NextBlock> void packLocalGroups(const std::vector<LocalGroup>& groups, NextBlock nextBlock) {
    constexpr int perBlock = COD_BLOCK_SIZE / Symbol::SIZE;
    uint8_t* block = nullptr;
    int slot = perBlock;
    auto nextSlot = [&]() {
        if (slot == perBlock) {
            block = nextBlock();
            slot = 0;
        }
        return block + Symbol::SIZE * slot++;
    };
    for (const LocalGroup& group : groups) {
        LocalGroup::packHeader(group.StartAddr, group.EndAddr, nextSlot());
        for (const Symbol& symbol : group.Symbols)
            symbol.pack(nextSlot());
    }
}
