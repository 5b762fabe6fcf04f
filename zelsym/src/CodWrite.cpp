// Writing a numbered COD model: the directories, then every table's blocks in the order preWrite
// numbered them, so that each block lands at the offset its number gives.
#include "Cod.h"

#include "FileInfo.h"
#include "FileIo.h"
#include "UtError.h"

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
    text << "Cod file '" << name << "' would need " << blocks
         << " blocks, more than the file format maximum of " << COD_MAX_BLOCKS << ".";
    return fail(text.str());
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
    AtomicFile out;
    if (!out.open(name))
        return fail("Could not open Cod file '" + name + "' for writing.");
    std::FILE* file = out.file();
    for (const Directory& directory : cDirectories) {
        Block block;
        directory.pack(block);
        if (std::fwrite(block.Bytes, COD_BLOCK_SIZE, 1, file) != 1)
            return fail("Could not write directory in Cod file '" + name + "'.");
    }
    BlockList blocks;
    for (const RawDataMap& page : cRawDataMaps) {
        makeRawDataBlockList(page, blocks);
        if (!writeBlockList(file, name, blocks, "code"))
            return false;
    }
    makeBlockList(cSymbolList, blocks);
    if (!writeBlockList(file, name, blocks, "symbol"))
        return false;
    makeBlockList(cSourceNameList, blocks);
    if (!writeBlockList(file, name, blocks, "source name"))
        return false;
    for (const auto& lines : cLineInfoTables) {
        makeBlockList(lines, blocks);
        if (!writeBlockList(file, name, blocks, "line info"))
            return false;
    }
    makeLocalGroupBlockList(cLocalGroupList, blocks);
    if (!writeBlockList(file, name, blocks, "local group"))
        return false;
    for (const auto& maps : cMemoryMapLists) {
        makeBlockList(maps, blocks);
        if (!writeBlockList(file, name, blocks, "memory map"))
            return false;
    }
    makeLongSymbolBlockList(cLongSymbolList, blocks);
    if (!writeBlockList(file, name, blocks, "long symbol"))
        return false;
    makeDebugMsgBlockList(cDebugMsgList, blocks);
    if (!writeBlockList(file, name, blocks, "debug msg"))
        return false;
    if (!out.commit())
        return fail("Could not write Cod file '" + name + "'.");
    return true;
}

// The caller's output file is discarded after a failure, so nothing half-written takes the file's name.
bool Cod::writeBlockList(std::FILE* file, const std::string& name, const BlockList& blocks,
                         const char* kind) {
    static_assert(sizeof(Block) == COD_BLOCK_SIZE);
    if (blocks.empty() || std::fwrite(blocks.data(), COD_BLOCK_SIZE, blocks.size(), file) == blocks.size())
        return true;
    Error::report(Error::error, "Cod::writeBlockList()",
                  std::string("Could not write ") + kind + " block in Cod file '" + name + "'.");
    return false;
}
