#pragma once
// One COD symbolic-debug file in memory: a class per record kind, the directory block, the 512-byte block
// and the container `Cod` that keeps them all. The transformation fills a `Cod` by appending records to its
// public members; `Cod::preWrite` numbers the blocks; `Cod::write` puts the file on disk and `Cod::make`
// reads one back.
//
// The file is unaligned and little-endian (apart from the big-endian values of long symbols and debug
// messages), so every record is packed and unpacked field by field at its offsets, in one place each.
#include "ByteView.h"
#include "CodBytes.h"
#include "FileAccess.h"
#include "ReadOutcome.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class BufferedOutput;

constexpr int COD_BLOCK_SIZE = 512;
// Block numbers are read as signed 16-bit numbers; a file of 32768 blocks or more is refused.
constexpr uint32_t COD_MAX_BLOCKS = 32767;
// Each directory covers 64 KB of program memory in 128 code blocks.
constexpr uint32_t COD_PAGE_BYTES = 0x10000;
constexpr int COD_INDEX_ENTRIES = 128;

// The symbol type numbers and their names; the converter writes only `address` and `constant`.
enum class SymbolTypes : uint8_t {
    // clang-format off
    a_reg, x_reg, c_short, c_long, c_ushort, c_ulong, c_pointer, c_upointer, table, m_byte, m_boolean,
    m_index, byte_array, u_byte_array, word_array, u_word_array,
    func_void_none, func_void_byte, func_void_twobyte, func_void_long, func_void_undef, func_int_none,
    func_int_byte, func_int_twobyte, func_int_long, func_int_undef, func_long_none, func_long_byte,
    func_long_twobyte, func_long_long, func_long_undef,
    pfun_void_none, pfun_void_byte, pfun_void_twobyte, pfun_void_long, pfun_void_undef, pfun_int_none,
    pfun_int_byte, pfun_int_twobyte, pfun_int_long, pfun_int_undef, pfun_long_none, pfun_long_byte,
    pfun_long_twobyte, pfun_long_long, pfun_long_undef,
    address, constant, bad_und, br_und, upper_und, byte_und, add_und, m_keyword, add_mi_und, c_vector,
    port_w, port_r, port_rw, port_rmw, endif, exundef, macro_s, macro_a, macro_c, c_keyword, c_void, c_enum,
    c_typedef1, c_utypedef1, c_typedef2, c_utypedef2, cp_typedef1, cp_utypedef1, cp_typedef2, cp_utypedef2,
    c_struct, i_struct, l_const, s_short, s_ushort, s_long, s_ulong, sa_short, sa_ushort, sa_long, sa_ulong,
    sp_short, sp_ushort, sp_long, sp_ulong, FixedPointer, PointerFunction, cc_reg,
    PtrF_void_none, PtrF_void_byte, PtrF_void_twobyte, PtrF_void_long, PtrF_void_undef, PtrF_int_none,
    PtrF_int_byte, PtrF_int_twobyte, PtrF_int_long, PtrF_int_undef, PtrF_long_none, PtrF_long_byte,
    PtrF_long_twobyte, PtrF_long_long, PtrF_long_undef,
    PfAR_void_none, PfAR_void_byte, PfAR_void_twobyte, PfAR_void_long, PfAR_void_undef, PfAR_int_none,
    PfAR_int_byte, PfAR_int_twobyte, PfAR_int_long, PfAR_int_undef, PfAR_long_none, PfAR_long_byte,
    PfAR_long_twobyte, PfAR_long_long, PfAR_long_undef,
    FWDlit, PFunc, mgoto, mcgoto, mcgoto2, mcgoto3, mcgoto4, mcgoto74, mcgoto17, mccall17, mcall, mc_call,
    res_word, local, unknown, varlabel, c_extern, global, segment, Bankaddr,
    bit_0, bit_1, bit_2, bit_3, bit_4, bit_5, bit_6, bit_7,
    // clang-format on
};
constexpr int SYMBOL_TYPE_COUNT = 152;
extern const char* const SymbolNames[SYMBOL_TYPE_COUNT];
// The name of a type number, or null above 151.
const char* symbolTypeName(unsigned type);

// 512 bytes of the file; a new block is all zero. Blocks lie in an array as their bytes lie in the file.
struct Block {
    uint8_t Bytes[COD_BLOCK_SIZE];

    Block() : Bytes{} {}
    // The 512 bytes at `bytes`, not made zero first.
    explicit Block(const uint8_t* bytes) { std::memcpy(Bytes, bytes, COD_BLOCK_SIZE); }

    void print(std::ostream& out) const;
};
static_assert(sizeof(Block) == COD_BLOCK_SIZE && alignof(Block) == 1 && std::is_trivially_copyable_v<Block>);

// The directory block of one 64 KB page. The first directory also carries the file-wide fields.
struct Directory {
    int16_t Index[COD_INDEX_ENTRIES] = {};
    uint8_t SourceLen = 0;
    char Source[63] = {};
    uint8_t DateLen = 0;
    char Date[7] = {};
    int16_t Time = 0;
    uint8_t VersionLen = 0;
    char Version[19] = {};
    uint8_t CompilerLen = 0;
    char Compiler[11] = {};
    uint8_t NoticeLen = 0;
    char Notice[63] = {};
    int16_t SymTab = 0, SymEnd = 0;
    int16_t NamTab = 0, NamEnd = 0;
    int16_t LineTab = 0, LineEnd = 0;
    uint8_t AddrSize = 0;
    int16_t HighAddr = 0;
    int16_t NextDir = 0;
    int16_t MemMapOfs = 0, MemMapEnd = 0;
    int16_t LocalVars = 0, LocalEnd = 0;
    int16_t CodType = 1;
    uint8_t ProcessorLen = 0;
    char Processor[8] = {};
    int16_t LSymTab = 0, LSymEnd = 0;
    int16_t MessTab = 0, MessEnd = 0;
    uint8_t IsExtended = 0;
    uint8_t Spare[41] = {};

    // The 512 bytes of the block at `at`.
    void pack(uint8_t* at) const;
    void pack(Block& block) const { pack(block.Bytes); }
    static Directory unpack(const Block& block);
    void print(std::ostream& out) const;

    // A counted text field: the length byte and the area filled like strncpy (the text cut to the area).
    template <size_t N> static void setText(uint8_t& length, char (&area)[N], const std::string& text);
    template <size_t N> static std::string text(uint8_t length, const char (&area)[N]);
};

// The hook that a record maker calls once for every record it finds, with the caller's pointer.
template <class Record> using RecordHook = void (*)(void* user, Record& record);

// Short symbol: 16 bytes, 32 a block.
struct Symbol {
    static constexpr int SIZE = 16;
    static constexpr int MAX_LENGTH = 12;

    uint8_t NameLen = 0;
    char Name[MAX_LENGTH] = {};
    uint8_t SymbolType = 0;
    uint16_t SymbolValue = 0;

    Symbol() = default;
    // The name must have at most 12 characters.
    Symbol(std::string_view name, SymbolTypes type, uint16_t value);

    void pack(uint8_t* at) const;
    static Symbol unpack(const uint8_t* at);
    bool isEmptySlot() const { return NameLen == 0; }
    static void maker(const Block& block, RecordHook<Symbol> hook, void* user);
    void print(std::ostream& out) const;
};

// Source file name: 64 bytes, 8 a block.
struct SourceName {
    static constexpr int SIZE = 64;
    static constexpr int MAX_LENGTH = 63;

    uint8_t FileNameLen = 0;
    char FileName[MAX_LENGTH] = {};

    SourceName() = default;
    // The name must have at most 62 characters.
    explicit SourceName(const std::string& name);

    void pack(uint8_t* at) const;
    static SourceName unpack(const uint8_t* at);
    bool isEmptySlot() const { return FileNameLen == 0; }
    static void maker(const Block& block, RecordHook<SourceName> hook, void* user);
    void print(std::ostream& out) const;
};

// Line record: 6 bytes, 85 a block (the last two bytes of a line block stay zero).
struct LineInfo {
    static constexpr int SIZE = 6;
    // The kinds of records the listing writes.
    static constexpr uint8_t HEADING = 0x02;
    static constexpr uint8_t FIRST_WORD = 0x80;
    static constexpr uint8_t FURTHER_WORD = 0x00;
    static constexpr uint8_t NO_CODE = 0x90;

    // Without default values, so that the record is trivial: a line table that grows as the listing goes
    // is then moved by one copy of its bytes rather than record by record. LineInfo{} is all zeros.
    uint8_t FileNum;
    uint8_t Flags;
    uint16_t Line;
    uint16_t CodeAddress;

    LineInfo() = default;
    LineInfo(uint8_t fileNum, uint8_t flags, uint16_t line, uint16_t codeAddress)
        : FileNum(fileNum), Flags(flags), Line(line), CodeAddress(codeAddress) {}

    // The fields lie in memory as pack() writes them, on a host of the file's byte order: a block of
    // records is packed in one copy.
    static constexpr bool STORED_AS_PACKED = true;
    // Inline, as every code word of a listing gives a record.
    void pack(uint8_t* at) const {
        at[0] = FileNum;
        at[1] = Flags;
        put16(at + 2, Line);
        put16(at + 4, CodeAddress);
    }
    static LineInfo unpack(const uint8_t* at);
    bool isEmptySlot() const { return FileNum == 0 && Line == 0 && CodeAddress == 0; }
    static void maker(const Block& block, RecordHook<LineInfo> hook, void* user);
    void print(std::ostream& out) const;
    bool operator==(const LineInfo&) const = default;
};
static_assert(std::is_trivial_v<LineInfo>);
static_assert(sizeof(LineInfo) == LineInfo::SIZE && offsetof(LineInfo, Flags) == 1 &&
              offsetof(LineInfo, Line) == 2 && offsetof(LineInfo, CodeAddress) == 4);

// Memory-map record: 4 bytes, 128 a block; the first and last byte address, within the page, of a range
// that holds code or data.
struct MemoryMap {
    static constexpr int SIZE = 4;

    uint16_t Start = 0;
    uint16_t Last = 0;

    MemoryMap() = default;
    MemoryMap(uint16_t start, uint16_t last) : Start(start), Last(last) {}

    void pack(uint8_t* at) const;
    static MemoryMap unpack(const uint8_t* at);
    bool isEmptySlot() const { return Start == 0 && Last == 0; }
    static void maker(const Block& block, RecordHook<MemoryMap> hook, void* user);
    void print(std::ostream& out) const;
    bool operator==(const MemoryMap&) const = default;
};

// Long symbol: 7 + n bytes, the full name (1 to 127 characters) and the full value.
struct LongSymbol {
    static constexpr int MAX_LENGTH = 127;

    uint8_t NameLen = 0;
    std::string Name;
    int16_t Type = 0;
    uint32_t Value = 0;

    size_t packedSize() const { return Name.size() + 7; }
    void pack(uint8_t* at) const;
    static void maker(const Block& block, RecordHook<LongSymbol> hook, void* user);
    void print(std::ostream& out) const;
    bool operator==(const LongSymbol&) const = default;
};

// A group of local symbols: a 16-byte header record followed by its symbols as short-symbol records.
struct LocalGroup {
    int32_t StartAddr = 0;
    int32_t EndAddr = 0;
    std::vector<Symbol> Symbols;

    LocalGroup() = default;
    LocalGroup(int32_t startAddr, int32_t endAddr, const std::vector<Symbol>& symbols)
        : StartAddr(startAddr), EndAddr(endAddr), Symbols(symbols) {}

    size_t recordCount() const { return 1 + Symbols.size(); }
    static void packHeader(int32_t startAddr, int32_t endAddr, uint8_t* at);
    // The groups of one block; symbols at its head before any header make a group with addresses 0.
    static void maker(const Block& block, RecordHook<LocalGroup> hook, void* user);
    void print(std::ostream& out) const;
};

// Reads local groups from the slots of one or more blocks. The packer lets a group run on into the next
// block without a new header, so a group stays open across blocks until the next header or `finish`.
class LocalGroupReader {
public:
    LocalGroupReader(RecordHook<LocalGroup> hook, void* user) : cHook(hook), cUser(user) {}

    // The slots of a block up to its first slot whose name area starts with a zero byte.
    void slots(const Block& block);
    // Hands over the group still open.
    void finish();

private:
    RecordHook<LocalGroup> cHook;
    void* cUser;
    LocalGroup cGroup;
    bool cOpen = false;
};

// Debug message: 6 + n bytes.
struct DebugMsg {
    uint32_t Address = 0;
    uint8_t Type = 0;
    uint8_t MsgLen = 0;
    std::string Msg;

    DebugMsg() = default;
    DebugMsg(uint32_t address, uint8_t type, uint8_t msgLen, const std::string& msg)
        : Address(address), Type(type), MsgLen(msgLen), Msg(msg) {}

    size_t packedSize() const { return Msg.size() + 6; }
    void pack(uint8_t* at) const;
    static void maker(const Block& block, RecordHook<DebugMsg> hook, void* user);
    void print(std::ostream& out) const;
    bool operator==(const DebugMsg&) const = default;
};

using BlockList = std::vector<Block>;

// The code blocks of one page by their Index entry: the keys in one array in ascending key and the blocks'
// bytes in another, block k at k times 512, with the lookups of an ordered map. A page is filled in
// ascending key, so that every block is appended; its blocks lie one after the other, so that a run of
// them is taken in and written out in one copy (an array of blocks would copy them one by one), and a
// program's blocks take a few allocations instead of one each.
class RawDataMap {
    // Walks the entries as (key, block) pairs, the block by reference.
    template <class BlockType> class Walk {
    public:
        using reference = std::pair<int, BlockType&>;

        Walk(const int* key, BlockType* block) : cKey(key), cBlock(block) {}
        reference operator*() const { return {*cKey, *cBlock}; }
        struct Arrow {
            reference entry;
            const reference* operator->() const { return &entry; }
        };
        Arrow operator->() const { return {**this}; }
        Walk& operator++() {
            ++cKey;
            ++cBlock;
            return *this;
        }
        bool operator==(const Walk& other) const { return cKey == other.cKey; }

    private:
        const int* cKey;
        BlockType* cBlock;
    };

public:
    using iterator = Walk<Block>;
    using const_iterator = Walk<const Block>;
    // The code blocks of a page: the keys of Index slots and their blocks, at the same places.
    struct CodeBlocks {
        std::span<const int> keys;
        std::span<const Block> blocks;
        size_t size() const { return keys.size(); }
    };

    iterator begin() { return {cKeys.data(), blocks()}; }
    iterator end() { return {cKeys.data() + cKeys.size(), blocks() + cKeys.size()}; }
    const_iterator begin() const { return {cKeys.data(), blocks()}; }
    const_iterator end() const { return {cKeys.data() + cKeys.size(), blocks() + cKeys.size()}; }
    size_t size() const { return cKeys.size(); }
    bool empty() const { return cKeys.empty(); }
    // Room for `count` more blocks, the room growing at least twofold.
    void reserveMore(size_t count) {
        if (cKeys.capacity() - cKeys.size() < count) {
            const size_t room = std::max(cKeys.size() + count, 2 * cKeys.capacity());
            cKeys.reserve(room);
            cBytes.reserve(room * COD_BLOCK_SIZE);
        }
    }

    // The code blocks: the entries keyed by an Index slot, which lie together in ascending key. A key
    // outside the Index has no place in the file.
    CodeBlocks codeBlocks() const;

    iterator find(int key);
    const_iterator find(int key) const;
    Block& at(int key);
    const Block& at(int key) const;
    // The block of the key, a new zero block when there was none.
    Block& operator[](int key);
    // The `count` times 512 bytes at `bytes` as the blocks of `count` keys from `firstKey` on; keys after
    // every other, as a page is filled, take them in one copy, without being made zero first.
    void putWhole(int firstKey, const uint8_t* bytes, size_t count = 1);

private:
    size_t position(int key) const {
        return static_cast<size_t>(std::lower_bound(cKeys.begin(), cKeys.end(), key) - cKeys.begin());
    }
    // Blocks are bytes alone, so that the bytes are taken as blocks where they lie.
    Block* blocks() { return reinterpret_cast<Block*>(cBytes.data()); }
    const Block* blocks() const { return reinterpret_cast<const Block*>(cBytes.data()); }

    std::vector<int> cKeys;
    std::vector<uint8_t> cBytes;
};

// How many blocks each table of a model takes.
struct CodBlockCounts {
    uint32_t directories = 0;
    uint32_t rawData = 0;
    uint32_t symbols = 0;
    uint32_t sourceNames = 0;
    std::vector<uint32_t> lineInfo; // per directory
    uint32_t localGroups = 0;
    std::vector<uint32_t> memoryMap; // per directory
    uint32_t longSymbols = 0;
    uint32_t debugMsgs = 0;

    uint64_t total() const;
};

// The whole file. Invariant: cLineInfoTables, cMemoryMapLists and cRawDataMaps have one entry per
// directory, at the directory's index.
class Cod {
public:
    std::vector<Directory> cDirectories;
    std::vector<Symbol> cSymbolList;
    std::vector<SourceName> cSourceNameList;
    std::vector<std::vector<LineInfo>> cLineInfoTables;
    std::vector<std::vector<MemoryMap>> cMemoryMapLists;
    std::vector<LongSymbol> cLongSymbolList;
    std::vector<LocalGroup> cLocalGroupList;
    std::vector<DebugMsg> cDebugMsgList;
    std::vector<RawDataMap> cRawDataMaps;

    Cod() = default;

    // Appends one page: its directory (with HighAddr set) and an empty entry in each per-page container.
    void addPage();

    // Counts and numbers the blocks, links the directories and dates the first one. Run once, after the
    // last record was added.
    void preWrite();
    CodBlockCounts countBlocks() const;

    // Writes the file named by the first directory's Source, or the given file; true when the whole file
    // was written and is in place. The file appears only complete: a failed write leaves any older file
    // as it was.
    bool write() const;
    bool write(const std::string& fileName) const;

    // Reads a COD file into a new model (readCod, below, reported through the reporter); null after the
    // reason has been reported.
    static std::unique_ptr<Cod> make(const char* fileName);
    static std::unique_ptr<Cod> make(const ByteView& file, const std::string& name);

    // The block packers: each empties `blocks` first.
    template <class Records> static void makeBlockList(const Records& records, BlockList& blocks);
    // The fixed-size records from `first` on that fit whole into the 512 bytes at `block`, the slots
    // after them zero. How many, and the records' block count:
    template <class Records> static void packFixedBlock(const Records& records, size_t first, uint8_t* block);
    template <class Record> static constexpr size_t recordsPerBlock() {
        return COD_BLOCK_SIZE / Record::SIZE;
    }
    template <class Record> static uint32_t fixedBlocks(size_t records) {
        return static_cast<uint32_t>((records + recordsPerBlock<Record>() - 1) / recordsPerBlock<Record>());
    }
    static void makeLocalGroupBlockList(const std::vector<LocalGroup>& groups, BlockList& blocks);
    static void makeLongSymbolBlockList(const std::vector<LongSymbol>& symbols, BlockList& blocks);
    static void makeDebugMsgBlockList(const std::vector<DebugMsg>& messages, BlockList& blocks);

    // The hooks of the reader: the user pointer is the model, or for line and memory-map records the list
    // of the page being read.
    static void makeSymbolHook(void* cod, Symbol& record);
    static void makeSourceNameHook(void* cod, SourceName& record);
    static void makeLongSymbolHook(void* cod, LongSymbol& record);
    static void makeLocalGroupHook(void* cod, LocalGroup& record);
    static void makeDebugMsgHook(void* cod, DebugMsg& record);
    static void makeLineInfoHook(void* list, LineInfo& record);
    static void makeMemoryMapHook(void* list, MemoryMap& record);

    void print(std::ostream& out) const;
};

// Reads a COD file held in memory: the model, or none and the message a console program prints for it,
// with `name` quoted in it. Nothing is printed and nothing ends the run.
ReadOutcome<Cod> readCod(ByteView file, std::string_view name);

// Counted text fields.
template <size_t N> void Directory::setText(uint8_t& length, char (&area)[N], const std::string& text) {
    size_t n = text.size() < N ? text.size() : N;
    for (size_t k = 0; k < N; ++k)
        area[k] = k < n ? text[k] : '\0';
    length = static_cast<uint8_t>(n);
}

template <size_t N> std::string Directory::text(uint8_t length, const char (&area)[N]) {
    return std::string(area, length < N ? length : N);
}

// Fixed-size records follow each other in their slots; a block holds as many as fit whole.
template <class Records> void Cod::packFixedBlock(const Records& records, size_t first, uint8_t* block) {
    using Record = typename Records::value_type;
    const size_t count = std::min(recordsPerBlock<Record>(), records.size() - first);
    if constexpr (requires { Record::STORED_AS_PACKED; } && std::endian::native == std::endian::little) {
        static_assert(Record::STORED_AS_PACKED && std::is_trivially_copyable_v<Record>);
        std::memcpy(block, records.data() + first, count * Record::SIZE);
    } else {
        for (size_t k = 0; k < count; ++k)
            records[first + k].pack(block + k * Record::SIZE);
    }
    std::memset(block + count * Record::SIZE, 0, COD_BLOCK_SIZE - count * Record::SIZE);
}

template <class Records> void Cod::makeBlockList(const Records& records, BlockList& blocks) {
    using Record = typename Records::value_type;
    blocks.clear();
    blocks.reserve(fixedBlocks<Record>(records.size()));
    for (size_t first = 0; first < records.size(); first += recordsPerBlock<Record>())
        packFixedBlock(records, first, blocks.emplace_back().Bytes);
}
