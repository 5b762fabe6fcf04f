// Writing a numbered COD model: the directories, then every table's blocks in the order preWrite
// numbered them, so that each block lands at the offset its number gives. The blocks go to the file
// through a buffer as they are made, and the file is put in place in one step when all are there.
#include "Cod.h"
#include "CodFields.h"

#include "BufferedOutput.h"
#include "FileInfo.h"
#include "FileIo.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <type_traits>

namespace {

bool fail(const std::string& text) {
    Error::report(Error::error, "Cod::write()", text);
    return false;
}

// Block numbers are signed 16-bit numbers, so a file of more blocks could not refer to its last ones.
bool fitsBlockNumbers(const Cod& cod, const std::string& name) {
    uint64_t blocks = cod.countBlocks().total();
    if (blocks <= COD_MAX_BLOCKS)
        return true;
    std::ostringstream text;
    text << "Cod file '" << printableText(name) << "' would need " << blocks
         << " blocks, more than the file format maximum of " << COD_MAX_BLOCKS << ".";
    return fail(text.str());
}

// The kind of the blocks from each offset on, to name the block that could not be stored.
struct KindStart {
    uint64_t offset;
    const char* kind;
};

std::string writeFailureText(const std::vector<KindStart>& kinds, uint64_t offset, const std::string& name) {
    const char* kind = "directory";
    for (const KindStart& k : kinds)
        if (k.offset <= offset)
            kind = k.kind;
    if (std::string(kind) == "directory")
        return "Could not write directory in Cod file '" + printableText(name) + "'.";
    return std::string("Could not write ") + kind + " block in Cod file '" + printableText(name) + "'.";
}

// One block at the end of the output: `pack(at)` fills its 512 bytes.
template <class Pack> void writeBlock(BufferedOutput& file, Pack pack) {
    static_assert(COD_BLOCK_SIZE <= BufferedOutput::MAX_SPACE);
    uint8_t* block = reinterpret_cast<uint8_t*>(file.space(COD_BLOCK_SIZE));
    pack(block);
    file.filled(reinterpret_cast<char*>(block + COD_BLOCK_SIZE));
}

// Fixed-size records packed straight into the output, block after block, as makeBlockList packs them.
template <class Records> using Record = typename Records::value_type;

template <class Records> void writeFixedRecords(BufferedOutput& file, const Records& records) {
    for (size_t first = 0; first < records.size(); first += Cod::recordsPerBlock<Record<Records>>())
        writeBlock(file, [&](uint8_t* block) { Cod::packFixedBlock(records, first, block); });
}

// A packer of CodFields.h run straight into the output, each block zeroed where it is stored instead of in
// a list of its own that is then copied; the count of its blocks.
template <class Pack> uint64_t writePacked(BufferedOutput& file, Pack pack) {
    uint8_t* open = nullptr;
    uint64_t blocks = 0;
    // A block is counted filled when the next one is asked for, as space() may move what follows it.
    auto close = [&]() {
        if (open)
            file.filled(reinterpret_cast<char*>(open + COD_BLOCK_SIZE));
    };
    pack([&]() {
        close();
        open = reinterpret_cast<uint8_t*>(file.space(COD_BLOCK_SIZE));
        std::memset(open, 0, COD_BLOCK_SIZE);
        ++blocks;
        return open;
    });
    close();
    return blocks;
}

} // namespace

bool Cod::write() const {
    std::string name;
    if (!cDirectories.empty())
        name = Directory::text(cDirectories.front().SourceLen, cDirectories.front().Source);
    return write(name);
}

bool Cod::write(const std::string& name) const {
    if (!fitsBlockNumbers(*this, name))
        return false;
    std::vector<KindStart> kinds;
    const CommitMessages messages{"Cod::write()",
                                  "Could not open Cod file '" + printableText(name) + "' for writing.",
                                  [&](uint64_t offset) { return writeFailureText(kinds, offset, name); }};
    BufferedOutput file;
    if (!reportCommitResult(messages, file.open(FileInfo::nativeName(name))))
        return false;
    uint64_t offset = 0;
    auto startKind = [&](const char* kind) {
        if (kinds.empty() || kinds.back().kind != kind)
            kinds.push_back({offset, kind});
    };
    auto appendFixed = [&](const auto& records, const char* kind) {
        using Records = std::remove_cvref_t<decltype(records)>;
        if (!records.empty())
            startKind(kind);
        writeFixedRecords(file, records);
        offset += uint64_t{Cod::fixedBlocks<Record<Records>>(records.size())} * COD_BLOCK_SIZE;
    };
    // Every table below that has records takes a block at least.
    auto appendPacked = [&](bool empty, const char* kind, auto pack) {
        if (!empty)
            startKind(kind);
        offset += writePacked(file, pack) * COD_BLOCK_SIZE;
    };
    if (!cDirectories.empty())
        startKind("directory");
    for (const Directory& directory : cDirectories) {
        writeBlock(file, [&](uint8_t* block) { directory.pack(block); });
        offset += COD_BLOCK_SIZE;
    }
    // The code blocks go out from the model as they lie, a page's in one piece.
    for (size_t k = 0; k < cDirectories.size(); ++k) {
        const std::span<const Block> code = pageTable(cRawDataMaps, k).codeBlocks().blocks;
        if (code.empty())
            continue;
        startKind("code");
        file.append(ByteView(reinterpret_cast<const uint8_t*>(code.data()), code.size_bytes()));
        offset += code.size_bytes();
    }
    appendFixed(cSymbolList, "symbol");
    appendFixed(cSourceNameList, "source name");
    for (size_t k = 0; k < cDirectories.size(); ++k)
        appendFixed(pageTable(cLineInfoTables, k), "line info");
    appendPacked(cLocalGroupList.empty(), "local group",
                 [&](auto nextBlock) { packLocalGroups(cLocalGroupList, nextBlock); });
    for (size_t k = 0; k < cDirectories.size(); ++k)
        appendFixed(pageTable(cMemoryMapLists, k), "memory map");
    appendPacked(cLongSymbolList.empty(), "long symbol",
                 [&](auto nextBlock) { packVariableRecords(cLongSymbolList, nextBlock); });
    appendPacked(cDebugMsgList.empty(), "debug msg",
                 [&](auto nextBlock) { packVariableRecords(cDebugMsgList, nextBlock); });
    return reportCommitResult(messages, file.commit());
}
