// Writing a numbered COD model: the directories, then every table's blocks in the order preWrite
// numbered them, so that each block lands at the offset its number gives. The file is made whole in
// memory and then put in place in one step.
#include "Cod.h"
#include "CodFields.h"

#include "FileIo.h"
#include "UtError.h"
#include "UtMisc.h"

#include <sstream>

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
    std::vector<uint8_t> image;
    image.reserve(static_cast<size_t>(countBlocks().total()) * COD_BLOCK_SIZE);
    std::vector<KindStart> kinds;
    auto append = [&](const BlockList& blocks, const char* kind) {
        if (!blocks.empty() && (kinds.empty() || kinds.back().kind != kind))
            kinds.push_back({image.size(), kind});
        writeBlockList(image, blocks);
    };
    BlockList blocks;
    for (const Directory& directory : cDirectories) {
        directory.pack(blocks.emplace_back());
    }
    append(blocks, "directory");
    for (size_t k = 0; k < cDirectories.size(); ++k) {
        makeRawDataBlockList(pageTable(cRawDataMaps, k), blocks);
        append(blocks, "code");
    }
    makeBlockList(cSymbolList, blocks);
    append(blocks, "symbol");
    makeBlockList(cSourceNameList, blocks);
    append(blocks, "source name");
    for (size_t k = 0; k < cDirectories.size(); ++k) {
        makeBlockList(pageTable(cLineInfoTables, k), blocks);
        append(blocks, "line info");
    }
    makeLocalGroupBlockList(cLocalGroupList, blocks);
    append(blocks, "local group");
    for (size_t k = 0; k < cDirectories.size(); ++k) {
        makeBlockList(pageTable(cMemoryMapLists, k), blocks);
        append(blocks, "memory map");
    }
    makeLongSymbolBlockList(cLongSymbolList, blocks);
    append(blocks, "long symbol");
    makeDebugMsgBlockList(cDebugMsgList, blocks);
    append(blocks, "debug msg");
    return commitFile(name, ByteView(image.data(), image.size()),
                      {"Cod::write()", "Could not open Cod file '" + printableText(name) + "' for writing.",
                       [&](uint64_t offset) { return writeFailureText(kinds, offset, name); }});
}

void Cod::writeBlockList(std::vector<uint8_t>& image, const BlockList& blocks) {
    static_assert(sizeof(Block) == COD_BLOCK_SIZE);
    for (const Block& block : blocks)
        image.insert(image.end(), block.Bytes, block.Bytes + COD_BLOCK_SIZE);
}
