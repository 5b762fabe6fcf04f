// Reading a COD file back into a model, following only the block numbers in its directories.
#include "Cod.h"

#include "FileIo.h"
#include "ReadReport.h"
#include "ReadingNote.h"
#include "UtError.h"
#include "UtMisc.h"

#include <unordered_set>

namespace {

// Reads one file into one model. The directories come first, since all other block numbers are
// found in them, then the tables, then the code blocks. The reader keeps only a view of the file,
// so the caller's bytes must outlive it, and read() moves the result out, so a reader serves a
// single call.
class CodReader {
public:
    CodReader(ByteView file, std::string_view name) : cFile(file), cName(name) {}

    ReadOutcome<Cod> read();

private:
    bool fail(const char* ending);
    bool readBlock(int16_t number, Block& block);
    bool readDirectories();
    // Every block of the table from `first` to `last` through `take`; a table is read only when `first`
    // is not 0 and not above `last`.
    template <class Take> bool readTable(int16_t first, int16_t last, const char* failure, Take take);
    bool readTables();
    bool readRawData();

    ByteView cFile;
    std::string cName;
    std::unique_ptr<Cod> cCod;
    ReadOutcome<Cod> cOutcome;
    // Blocks of a sound file belong to one table each, so no more blocks are read than the file holds;
    // a hostile file whose tables all span the whole file is refused instead of read over and over.
    uint64_t cBlocksRead = 0;
};

// Returns false so that a caller can record the failure and leave in one statement. `ending`
// starts with the closing quote of the name: for a.cod it gives "Cod file 'a.cod' does not have a
// proper name table."
bool CodReader::fail(const char* ending) {
    cOutcome.fail("Cod file '" + printableText(cName) + ending);
    return false;
}

bool CodReader::readBlock(int16_t number, Block& block) {
    // A negative number is refused before it counts as a read. A file of 1300 bytes holds two
    // whole blocks, so a third read fails whatever its number.
    if (number < 0 || ++cBlocksRead > cFile.size() / COD_BLOCK_SIZE)
        return false;
    // The number is widened to 64 bits before the multiplication, so the offset cannot overflow.
    return cFile.read(uint64_t{static_cast<uint16_t>(number)} * COD_BLOCK_SIZE, block.Bytes, COD_BLOCK_SIZE);
}

ReadOutcome<Cod> CodReader::read() {
    cCod = std::make_unique<Cod>();
    // The order matters: the later steps walk the directories that the first one reads. After a
    // failure the outcome gets no model, and the half-filled one goes away with the reader.
    if (readDirectories() && readTables() && readRawData())
        cOutcome.model = std::move(cCod);
    return std::move(cOutcome);
}

// The chain of directories from block 0; a chain that comes back to a directory already read is no
// chain the writer makes.
bool CodReader::readDirectories() {
    Block block;
    if (!readBlock(0, block))
        return fail("' does not have a properly formed first directory.");
    cCod->cDirectories.push_back(Directory::unpack(block));
    std::unordered_set<int16_t> seen = {0};
    // A NextDir of 0 ends the chain, as block 0 is the first directory and cannot be a successor.
    for (int16_t next = cCod->cDirectories.back().NextDir; next != 0;
         next = cCod->cDirectories.back().NextDir) {
        // The number is noted before its block is read, so a chain 0, 3, 5, 3 fails at the second
        // 3 without reading it again.
        if (!seen.insert(next).second || !readBlock(next, block))
            return fail("' does not have a properly formed linked directory.");
        cCod->cDirectories.push_back(Directory::unpack(block));
    }
    return true;
}

template <class Take> bool CodReader::readTable(int16_t first, int16_t last, const char* failure, Take take) {
    // Such a table counts as empty, not as an error. A negative `first` that is not above `last`
    // goes on to readBlock, which refuses it.
    if (first == 0 || first > last)
        return true;
    Block block;
    // The counter is wider than the block numbers so that it can pass a `last` of 32767 and end
    // the loop.
    for (int32_t number = first; number <= last; ++number) {
        if (!readBlock(static_cast<int16_t>(number), block))
            return fail(failure);
        take(block);
    }
    return true;
}

// `head` refers into cDirectories, so no directory may be added while the tables are read.
bool CodReader::readTables() {
    Cod& cod = *cCod;
    const Directory& head = cod.cDirectories.front();
    if (!readTable(head.SymTab, head.SymEnd, "' does not have a proper symbol table.",
                   [&](const Block& b) { Symbol::maker(b, Cod::makeSymbolHook, &cod); }) ||
        !readTable(head.NamTab, head.NamEnd, "' does not have a proper name table.",
                   [&](const Block& b) { SourceName::maker(b, Cod::makeSourceNameHook, &cod); }))
        return false;
    for (const Directory& d : cod.cDirectories) {
        // The list is added even when the directory names no table, which keeps list k with
        // directory k. The reference lasts for this pass only, as the next emplace_back may move
        // the lists.
        std::vector<LineInfo>& lines = cod.cLineInfoTables.emplace_back();
        if (!readTable(d.LineTab, d.LineEnd, "' does not have a proper line info table.",
                       [&](const Block& b) { LineInfo::maker(b, Cod::makeLineInfoHook, &lines); }))
            return false;
    }
    for (const Directory& d : cod.cDirectories) {
        std::vector<MemoryMap>& maps = cod.cMemoryMapLists.emplace_back();
        if (!readTable(d.MemMapOfs, d.MemMapEnd, "' does not have a proper memory map table.",
                       [&](const Block& b) { MemoryMap::maker(b, Cod::makeMemoryMapHook, &maps); }))
            return false;
    }
    if (!readTable(head.LSymTab, head.LSymEnd, "' does not have a proper long symbol table.",
                   [&](const Block& b) { LongSymbol::maker(b, Cod::makeLongSymbolHook, &cod); }))
        return false;
    // One reader serves all blocks of the table, because a group may run on from one block into
    // the next. finish() must wait until the last block has gone through.
    LocalGroupReader groups(Cod::makeLocalGroupHook, &cod);
    if (!readTable(head.LocalVars, head.LocalEnd, "' does not have a proper local vars table.",
                   [&](const Block& b) { groups.slots(b); }))
        return false;
    groups.finish();
    return readTable(head.MessTab, head.MessEnd, "' does not have a proper debug message table.",
                     [&](const Block& b) { DebugMsg::maker(b, Cod::makeDebugMsgHook, &cod); });
}

bool CodReader::readRawData() {
    for (const Directory& d : cCod->cDirectories) {
        RawDataMap& page = cCod->cRawDataMaps.emplace_back();
        for (int i = 0; i < COD_INDEX_ENTRIES; ++i) {
            // Entries of 0 or below mean no code block and are passed over; here a negative number
            // is not a failure.
            if (d.Index[i] < 1)
                continue;
            // operator[] makes the block and the file is read straight into it. As `i` rises, each
            // key is appended behind the last, so no stored block has to make room.
            if (!readBlock(d.Index[i], page[i]))
                return fail("' does not have a proper Index.");
        }
    }
    return true;
}

} // namespace

// Reports nothing itself: a failure travels in the outcome, and Cod::make passes it to reported().
ReadOutcome<Cod> readCod(ByteView file, std::string_view name) {
    return CodReader(file, name).read();
}

std::unique_ptr<Cod> Cod::make(const char* fileName) {
    // A null name becomes an empty one, since building a std::string from a null pointer is
    // undefined.
    const std::string name = fileName ? fileName : "";
    ReadingNote note(name);
    FileBytes bytes;
    if (!readWholeFile(name, bytes)) {
        Error::report(Error::error, "Cod::make()",
                      "Could not open Cod file '" + printableText(name) + "' for reading.");
        return nullptr;
    }
    // The view points into `bytes`, which lives until this call has returned.
    return make(ByteView(bytes.data(), bytes.size()), name);
}

std::unique_ptr<Cod> Cod::make(const ByteView& file, const std::string& name) {
    return reported(readCod(file, name), "Cod::make()");
}

// The hooks get their target as a bare pointer, so the pointer passed along with a hook must be of
// the type it casts back to. This one and the four after it need the Cod itself; each appends a
// copy of the record.
void Cod::makeSymbolHook(void* cod, Symbol& record) {
    static_cast<Cod*>(cod)->cSymbolList.push_back(record);
}

void Cod::makeSourceNameHook(void* cod, SourceName& record) {
    static_cast<Cod*>(cod)->cSourceNameList.push_back(record);
}

void Cod::makeLongSymbolHook(void* cod, LongSymbol& record) {
    static_cast<Cod*>(cod)->cLongSymbolList.push_back(record);
}

void Cod::makeLocalGroupHook(void* cod, LocalGroup& record) {
    static_cast<Cod*>(cod)->cLocalGroupList.push_back(record);
}

void Cod::makeDebugMsgHook(void* cod, DebugMsg& record) {
    static_cast<Cod*>(cod)->cDebugMsgList.push_back(record);
}

// The target here is one page's list and not the model, which is how the records land with the
// directory being read.
void Cod::makeLineInfoHook(void* list, LineInfo& record) {
    static_cast<std::vector<LineInfo>*>(list)->push_back(record);
}

void Cod::makeMemoryMapHook(void* list, MemoryMap& record) {
    static_cast<std::vector<MemoryMap>*>(list)->push_back(record);
}
