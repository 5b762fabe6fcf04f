// Counting and numbering the blocks of a COD model, dating its first directory, and the packers that turn
// the variable-size records into blocks.
#include "Cod.h"
#include "CodFields.h"

#include "UtDebug.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

// Records of varying size are put one after the other; one that would end past the block starts the
// next block.
template <class Records> uint32_t variableBlocks(const Records& records) {
    uint32_t count = 0;
    // Starting from a full block makes the first record open block 1 without a special case, and
    // leaves an empty list at 0 blocks. Records of 300 and 212 bytes share one block (300 + 212 =
    // 512), while 300 and 213 need two.
    size_t fill = COD_BLOCK_SIZE;
    for (const auto& record : records) {
        size_t size = record.packedSize();
        // This test must stay the same as the one in packVariableRecords, or the block numbers
        // given out by preWrite would not match the blocks that get packed.
        if (fill + size > COD_BLOCK_SIZE) {
            ++count;
            fill = 0;
        }
        fill += size;
    }
    return count;
}

// A packer's blocks as a list, each new block zero.
template <class Pack> void packIntoList(BlockList& blocks, Pack pack) {
    // Whatever the list held before is dropped. The packer gets a pointer into the newest block
    // and must not use an earlier one after asking for the next, since growing the list may move
    // its blocks.
    blocks.clear();
    pack([&blocks]() { return blocks.emplace_back().Bytes; });
}

// A table of `count` blocks starting at the next free number; an empty table keeps its fields.
void numberTable(int16_t& first, int16_t& last, uint32_t count, uint32_t& next) {
    // Without this return, `next + count - 1` would name a last block before the first. With next
    // = 7 and count = 3 the table gets first 7 and last 9, both inclusive, and next becomes 10.
    if (count == 0)
        return;
    first = static_cast<int16_t>(next);
    last = static_cast<int16_t>(next + count - 1);
    next += count;
}

// One table a directory, each directory's fields cleared first: a directory whose table is empty names
// none.
void numberPageTables(std::vector<Directory>& directories, int16_t Directory::*first,
                      int16_t Directory::*last, const std::vector<uint32_t>& counts, uint32_t& next) {
    // `counts` needs one entry for each directory, which countBlocks guarantees by pushing one per
    // directory.
    for (size_t k = 0; k < directories.size(); ++k) {
        Directory& d = directories[k];
        // numberTable leaves the fields alone when the count is 0, so numbers from an earlier
        // numbering or from a file that was read would survive without this clearing.
        d.*first = 0;
        d.*last = 0;
        numberTable(d.*first, d.*last, counts[k], next);
    }
}

// The C locale's month abbreviations, whatever locale the process runs in.
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Stamps the local time into the directory: 5 March 2024 at 14:07 becomes the text "05Mar24" and
// the Time 1407.
void dateFirstDirectory(Directory& d) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // std::localtime returns null for a time it cannot convert. The zeroed `local` then stands,
    // giving "00Jan00" and Time 0.
    if (const std::tm* converted = std::localtime(&now))
        local = *converted;
    char date[16];
    std::snprintf(date, sizeof date, "%02d%s%02d", local.tm_mday % 100, MONTHS[local.tm_mon % 12],
                  (local.tm_year + 1900) % 100);
    Directory::setText(d.DateLen, d.Date, date);
    // Hours and minutes are read as decimal digits, so the largest value is 2359, which fits an
    // int16_t.
    d.Time = static_cast<int16_t>(local.tm_hour * 100 + local.tm_min);
}

void traceCounts(const CodBlockCounts& counts) {
    uint32_t lines = 0, maps = 0;
    for (uint32_t n : counts.lineInfo)
        lines += n;
    for (uint32_t n : counts.memoryMap)
        maps += n;
    std::cout << "Cod::preWrite()- dump of block mappings:" << '\n'
              << "  numDirectoryBlock=" << counts.directories << '\n'
              << "  numRawDataBlock=" << counts.rawData << '\n'
              << "  numSymbolBlock=" << counts.symbols << '\n'
              << "  numSourceNameBlock=" << counts.sourceNames << '\n'
              << "  numLineInfoBlock=" << lines << '\n'
              << "  numLocalGroupBlock=" << counts.localGroups << '\n'
              << "  numMemMapBlock=" << maps << '\n'
              << "  numLongBlock=" << counts.longSymbols << '\n'
              << "  numDebugBlock=" << counts.debugMsgs << std::endl;
}

} // namespace

// Views of the keys from 0 up to but not including COD_INDEX_ENTRIES, the ones a directory's Index
// has room for, with their blocks at the same positions. Other keys stay in the map but are
// neither counted nor numbered. The spans are good only until a key is added.
RawDataMap::CodeBlocks RawDataMap::codeBlocks() const {
    const size_t first = position(0);
    const size_t last = position(COD_INDEX_ENTRIES);
    return {std::span<const int>(cKeys).subspan(first, last - first),
            std::span<const Block>(blocks() + first, last - first)};
}

RawDataMap::iterator RawDataMap::find(int key) {
    // position() gives the place where the key is or would go, so a hit needs both tests: the
    // place may lie past the end, or hold a greater key.
    const size_t k = position(key);
    return k < cKeys.size() && cKeys[k] == key ? iterator(cKeys.data() + k, blocks() + k) : end();
}

RawDataMap::const_iterator RawDataMap::find(int key) const {
    const size_t k = position(key);
    return k < cKeys.size() && cKeys[k] == key ? const_iterator(cKeys.data() + k, blocks() + k) : end();
}

// Unlike operator[], a missing key throws here and the map is not changed.
Block& RawDataMap::at(int key) {
    iterator it = find(key);
    if (it == end())
        throw std::out_of_range("RawDataMap::at");
    return it->second;
}

const Block& RawDataMap::at(int key) const {
    const_iterator it = find(key);
    if (it == end())
        throw std::out_of_range("RawDataMap::at");
    return it->second;
}

// Finds the block of `key`, adding a zero one when there is none. Adding a key can move the
// blocks, so a reference from an earlier call must not be kept across it.
Block& RawDataMap::operator[](int key) {
    // The new block is made zero in its place, not copied there.
    if (cKeys.empty() || cKeys.back() < key) {
        cKeys.push_back(key);
        cBytes.resize(cBytes.size() + COD_BLOCK_SIZE);
        return blocks()[cKeys.size() - 1];
    }
    // With keys 2 and 5, asking for 4 gives k = 1: the key goes in at 1 and 512 zero bytes go in
    // at byte offset 512, pushing the block of key 5 back. Key k and block k must always be moved
    // together.
    const size_t k = position(key);
    if (k == cKeys.size() || cKeys[k] != key) {
        cKeys.insert(cKeys.begin() + static_cast<std::ptrdiff_t>(k), key);
        cBytes.insert(cBytes.begin() + static_cast<std::ptrdiff_t>(k * COD_BLOCK_SIZE), COD_BLOCK_SIZE, 0);
    }
    return blocks()[k];
}

// Stores `count` whole blocks under consecutive keys from `firstKey`; `bytes` must hold count *
// COD_BLOCK_SIZE bytes. Blocks already stored under those keys are overwritten.
void RawDataMap::putWhole(int firstKey, const uint8_t* bytes, size_t count) {
    // When every new key is above the last one, the keys stay ascending by plain appending and the
    // bytes go in with one copy.
    if (cKeys.empty() || cKeys.back() < firstKey) {
        reserveMore(count);
        for (size_t n = 0; n < count; ++n)
            cKeys.push_back(firstKey + static_cast<int>(n));
        cBytes.insert(cBytes.end(), bytes, bytes + count * COD_BLOCK_SIZE);
        return;
    }
    // Here the range may meet existing keys or fall between them, so each key finds its own place
    // through operator[].
    for (size_t n = 0; n < count; ++n)
        std::memcpy((*this)[firstKey + static_cast<int>(n)].Bytes, bytes + n * COD_BLOCK_SIZE,
                    COD_BLOCK_SIZE);
}

uint64_t CodBlockCounts::total() const {
    // The first operand is widened to 64 bits, which makes the whole chain of additions 64-bit, so
    // the sum of 32-bit counts does not wrap.
    uint64_t sum =
        uint64_t{directories} + rawData + symbols + sourceNames + localGroups + longSymbols + debugMsgs;
    for (uint32_t n : lineInfo)
        sum += n;
    for (uint32_t n : memoryMap)
        sum += n;
    return sum;
}

// The four lists grow together so that index k means the same page in each. HighAddr is the page's
// number, 0 for the first, and must be taken before the push.
void Cod::addPage() {
    Directory d;
    d.HighAddr = static_cast<int16_t>(cDirectories.size());
    cDirectories.push_back(d);
    cLineInfoTables.emplace_back();
    cMemoryMapLists.emplace_back();
    cRawDataMaps.emplace_back();
}

CodBlockCounts Cod::countBlocks() const {
    CodBlockCounts c;
    c.directories = static_cast<uint32_t>(cDirectories.size());
    for (size_t k = 0; k < cDirectories.size(); ++k)
        c.rawData += static_cast<uint32_t>(pageTable(cRawDataMaps, k).codeBlocks().size());
    c.symbols = fixedBlocks<Symbol>(cSymbolList.size());
    c.sourceNames = fixedBlocks<SourceName>(cSourceNameList.size());
    for (size_t k = 0; k < cDirectories.size(); ++k)
        c.lineInfo.push_back(fixedBlocks<LineInfo>(pageTable(cLineInfoTables, k).size()));
    // Records are summed over all groups before rounding up to blocks, because groups share
    // blocks. With 32 records to a block, three groups of 10 records take one block, not three.
    size_t localRecords = 0;
    for (const LocalGroup& group : cLocalGroupList)
        localRecords += group.recordCount();
    c.localGroups = fixedBlocks<Symbol>(localRecords);
    for (size_t k = 0; k < cDirectories.size(); ++k)
        c.memoryMap.push_back(fixedBlocks<MemoryMap>(pageTable(cMemoryMapLists, k).size()));
    c.longSymbols = variableBlocks(cLongSymbolList);
    c.debugMsgs = variableBlocks(cDebugMsgList);
    return c;
}

// Blocks are numbered in the order the writer writes them: directories, code, short symbols, source
// names, line tables, local variables, memory maps, long symbols, debug messages.
void Cod::preWrite() {
    const CodBlockCounts counts = countBlocks();
    if (Debug("Cod::preWrite"))
        traceCounts(counts);
    // The directories take blocks 0 to n - 1, so with two directories the first code block is
    // number 2.
    uint32_t next = counts.directories;
    for (size_t k = 0; k < cDirectories.size(); ++k)
        for (int key : pageTable(cRawDataMaps, k).codeBlocks().keys)
            cDirectories[k].Index[key] = static_cast<int16_t>(next++);
    // Directory k sits in block k, so its successor is block k + 1. Writing the bound as `k + 1 <`
    // also keeps an empty list from wrapping below zero.
    for (size_t k = 0; k + 1 < cDirectories.size(); ++k)
        cDirectories[k].NextDir = static_cast<int16_t>(k + 1);
    if (cDirectories.empty())
        return;
    // Only the first directory names the tables that belong to the whole model; line tables and
    // memory maps are named by each directory for its own page. CodReader looks for them in the
    // same places.
    Directory& first = cDirectories.front();
    numberTable(first.SymTab, first.SymEnd, counts.symbols, next);
    numberTable(first.NamTab, first.NamEnd, counts.sourceNames, next);
    numberPageTables(cDirectories, &Directory::LineTab, &Directory::LineEnd, counts.lineInfo, next);
    numberTable(first.LocalVars, first.LocalEnd, counts.localGroups, next);
    numberPageTables(cDirectories, &Directory::MemMapOfs, &Directory::MemMapEnd, counts.memoryMap, next);
    numberTable(first.LSymTab, first.LSymEnd, counts.longSymbols, next);
    numberTable(first.MessTab, first.MessEnd, counts.debugMsgs, next);
    dateFirstDirectory(first);
}

void Cod::makeLongSymbolBlockList(const std::vector<LongSymbol>& symbols, BlockList& blocks) {
    packIntoList(blocks, [&](auto nextBlock) { packVariableRecords(symbols, nextBlock); });
}

void Cod::makeDebugMsgBlockList(const std::vector<DebugMsg>& messages, BlockList& blocks) {
    packIntoList(blocks, [&](auto nextBlock) { packVariableRecords(messages, nextBlock); });
}

void Cod::makeLocalGroupBlockList(const std::vector<LocalGroup>& groups, BlockList& blocks) {
    packIntoList(blocks, [&](auto nextBlock) { packLocalGroups(groups, nextBlock); });
}
