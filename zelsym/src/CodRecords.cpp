// The COD records: construction, packing into and unpacking from their bytes, and the makers that read
// the records of one block.
#include "Cod.h"
#include "CodBytes.h"
#include "CodFields.h"

#include "UtAssert.h"

#include <cstring>

namespace {

// Translates COD records between objects and their byte layout inside 512-byte blocks, so each
// pack and its reader must agree on every offset. Fixed-size records go through one slot loop that
// unpacks each slot and hands the non-empty ones to the caller's hook. Long symbols and debug
// messages vary in length, so their makers step from record to record by the stored length and
// stop where it is not positive. Local groups span several symbol-sized slots, so a reader gathers
// them and passes each on once the next header or the final finish() closes it.
constexpr const char* kUnit = "Cod";

// Copies a name into a fixed area, the rest of the area zero.
template <size_t N> void setName(uint8_t& length, char (&area)[N], std::string_view name) {
    // The area is cleared first because pack writes it out whole, so the bytes behind a short name
    // must be defined.
    std::memset(area, 0, N);
    std::memcpy(area, name.data(), name.size());
    length = static_cast<uint8_t>(name.size());
}

// Slot-by-slot makers of the fixed-size records: every slot that is no empty slot gives a record.
template <class Record> void makeFixed(const Block& block, RecordHook<Record> hook, void* user) {
    // Testing the record's end, not its start, leaves out a tail too short for a record: six-byte
    // records would fit 85 times, and the last 2 bytes are not read.
    for (int at = 0; at + Record::SIZE <= COD_BLOCK_SIZE; at += Record::SIZE) {
        Record record = Record::unpack(block.Bytes + at);
        // An empty slot is skipped rather than taken as the end, so records behind a gap are still
        // found.
        if (!record.isEmptySlot())
            hook(user, record);
    }
}

// A length byte read as a signed number: above 0 it starts a record, else the block's records end.
bool startsRecord(uint8_t lengthByte) {
    // Lengths 1 to 127 start a record; 0x80 reads as -128 and ends the block just as 0 does.
    return static_cast<int8_t>(lengthByte) > 0;
}

} // namespace

// Indexed by the numeric symbol type, so the strings must stand in the order of the SymbolTypes
// enumerators.
const char* const SymbolNames[SYMBOL_TYPE_COUNT] = {
    // clang-format off
    "a_reg", "x_reg", "c_short", "c_long", "c_ushort", "c_ulong", "c_pointer", "c_upointer", "table", "m_byte",
    "m_boolean", "m_index", "byte_array", "u_byte_array", "word_array", "u_word_array",
    "func_void_none", "func_void_byte", "func_void_twobyte", "func_void_long", "func_void_undef",
    "func_int_none", "func_int_byte", "func_int_twobyte", "func_int_long", "func_int_undef", "func_long_none",
    "func_long_byte", "func_long_twobyte", "func_long_long", "func_long_undef",
    "pfun_void_none", "pfun_void_byte", "pfun_void_twobyte", "pfun_void_long", "pfun_void_undef",
    "pfun_int_none", "pfun_int_byte", "pfun_int_twobyte", "pfun_int_long", "pfun_int_undef", "pfun_long_none",
    "pfun_long_byte", "pfun_long_twobyte", "pfun_long_long", "pfun_long_undef",
    "address", "constant", "bad_und", "br_und", "upper_und", "byte_und", "add_und", "m_keyword", "add_mi_und",
    "c_vector", "port_w", "port_r", "port_rw", "port_rmw", "endif", "exundef", "macro_s", "macro_a", "macro_c",
    "c_keyword", "c_void", "c_enum",
    "c_typedef1", "c_utypedef1", "c_typedef2", "c_utypedef2", "cp_typedef1", "cp_utypedef1", "cp_typedef2",
    "cp_utypedef2", "c_struct", "i_struct", "l_const", "s_short", "s_ushort", "s_long", "s_ulong", "sa_short",
    "sa_ushort", "sa_long", "sa_ulong", "sp_short", "sp_ushort", "sp_long", "sp_ulong", "FixedPointer",
    "PointerFunction", "cc_reg",
    "PtrF_void_none", "PtrF_void_byte", "PtrF_void_twobyte", "PtrF_void_long", "PtrF_void_undef",
    "PtrF_int_none", "PtrF_int_byte", "PtrF_int_twobyte", "PtrF_int_long", "PtrF_int_undef", "PtrF_long_none",
    "PtrF_long_byte", "PtrF_long_twobyte", "PtrF_long_long", "PtrF_long_undef",
    "PfAR_void_none", "PfAR_void_byte", "PfAR_void_twobyte", "PfAR_void_long", "PfAR_void_undef",
    "PfAR_int_none", "PfAR_int_byte", "PfAR_int_twobyte", "PfAR_int_long", "PfAR_int_undef", "PfAR_long_none",
    "PfAR_long_byte", "PfAR_long_twobyte", "PfAR_long_long", "PfAR_long_undef",
    "FWDlit", "PFunc", "mgoto", "mcgoto", "mcgoto2", "mcgoto3", "mcgoto4", "mcgoto74", "mcgoto17", "mccall17",
    "mcall", "mc_call", "res_word", "local", "unknown", "varlabel", "c_extern", "global", "segment", "Bankaddr",
    "bit_0", "bit_1", "bit_2", "bit_3", "bit_4", "bit_5", "bit_6", "bit_7",
    // clang-format on
};
// Catches an enumerator added or removed before these two, which would shift every later name
// against its number.
static_assert(static_cast<int>(SymbolTypes::address) == 46 && static_cast<int>(SymbolTypes::constant) == 47);
static_assert(static_cast<int>(SymbolTypes::bit_7) == SYMBOL_TYPE_COUNT - 1);

// The parameter is unsigned, so a negative type converted to it becomes a huge number and gives
// null, as does any type past the table.
const char* symbolTypeName(unsigned type) {
    return type < SYMBOL_TYPE_COUNT ? SymbolNames[type] : nullptr;
}

void Directory::pack(uint8_t* at) const {
    std::memset(at, 0, COD_BLOCK_SIZE);
    for (int i = 0; i < COD_INDEX_ENTRIES; ++i)
        put16(at + 2 * i, static_cast<uint16_t>(Index[i]));
    // The same field visitor serves pack and unpack, which keeps the offsets of both directions
    // identical.
    visitDirectoryFields(*this,
                         [&](int offset, const char*, const auto& field) { packField(at + offset, field); });
}

Directory Directory::unpack(const Block& block) {
    Directory d;
    for (int i = 0; i < COD_INDEX_ENTRIES; ++i)
        d.Index[i] = static_cast<int16_t>(get16(block.Bytes + 2 * i));
    visitDirectoryFields(
        d, [&](int offset, const char*, auto& field) { unpackField(block.Bytes + offset, field); });
    return d;
}

Symbol::Symbol(std::string_view name, SymbolTypes type, uint16_t value) {
    size_t len = name.size();
    // setName copies without a bound of its own, so the length is checked first;
    // createSymbolTables cuts longer names before it comes here.
    ZEL_ASSERT(kUnit, len <= MAX_LENGTH);
    setName(NameLen, Name, name);
    SymbolType = static_cast<uint8_t>(type);
    SymbolValue = value;
}

// Fills a 16-byte slot: length at 0, name from 1, type at 13, value at 14 and 15.
void Symbol::pack(uint8_t* at) const {
    at[0] = NameLen;
    std::memcpy(at + 1, Name, MAX_LENGTH);
    at[13] = SymbolType;
    put16(at + 14, SymbolValue);
}

Symbol Symbol::unpack(const uint8_t* at) {
    Symbol s;
    s.NameLen = at[0];
    std::memcpy(s.Name, at + 1, MAX_LENGTH);
    s.SymbolType = at[13];
    s.SymbolValue = get16(at + 14);
    return s;
}

void Symbol::maker(const Block& block, RecordHook<Symbol> hook, void* user) {
    makeFixed(block, hook, user);
}

SourceName::SourceName(const std::string& name) {
    size_t len = name.size();
    // Strictly less than the maximum, unlike Symbol, so at least one zero byte follows even the
    // longest file name.
    ZEL_ASSERT(kUnit, len < MAX_LENGTH);
    setName(FileNameLen, FileName, name);
}

void SourceName::pack(uint8_t* at) const {
    at[0] = FileNameLen;
    std::memcpy(at + 1, FileName, MAX_LENGTH);
}

SourceName SourceName::unpack(const uint8_t* at) {
    SourceName s;
    s.FileNameLen = at[0];
    std::memcpy(s.FileName, at + 1, MAX_LENGTH);
    return s;
}

void SourceName::maker(const Block& block, RecordHook<SourceName> hook, void* user) {
    makeFixed(block, hook, user);
}

LineInfo LineInfo::unpack(const uint8_t* at) {
    return LineInfo(at[0], at[1], get16(at + 2), get16(at + 4));
}

void LineInfo::maker(const Block& block, RecordHook<LineInfo> hook, void* user) {
    makeFixed(block, hook, user);
}

void MemoryMap::pack(uint8_t* at) const {
    put16(at, Start);
    put16(at + 2, Last);
}

MemoryMap MemoryMap::unpack(const uint8_t* at) {
    return MemoryMap(get16(at), get16(at + 2));
}

void MemoryMap::maker(const Block& block, RecordHook<MemoryMap> hook, void* user) {
    makeFixed(block, hook, user);
}

// The reader finds the type and value through the length byte, so NameLen must equal Name.size().
// A 5-character name puts the type at 6 and the value at 8, 12 bytes in all.
void LongSymbol::pack(uint8_t* at) const {
    at[0] = NameLen;
    std::memcpy(at + 1, Name.data(), Name.size());
    put16(at + 1 + Name.size(), static_cast<uint16_t>(Type));
    put32BigEndian(at + 3 + Name.size(), Value);
}

void LongSymbol::maker(const Block& block, RecordHook<LongSymbol> hook, void* user) {
    ByteView bytes(block.Bytes, COD_BLOCK_SIZE);
    size_t at = 0;
    while (at < COD_BLOCK_SIZE && startsRecord(block.Bytes[at])) {
        size_t n = block.Bytes[at];
        // A record must lie wholly inside the block; a length that runs past it ends the records.
        ByteView record = bytes.sub(at, n + 7);
        // At offset 500 a length of 5 needs 12 bytes and just fits; a length of 6 needs 13 and
        // stops the loop.
        if (record.size() != n + 7)
            break;
        LongSymbol s;
        s.NameLen = static_cast<uint8_t>(n);
        const char* name = reinterpret_cast<const char*>(record.data() + 1);
        // The name ends at its first zero byte if it has one, but the type, the value and the next
        // record are still located by the stored length.
        s.Name.assign(name, strnlen(name, n));
        s.Type = static_cast<int16_t>(get16(record.data() + 1 + n));
        s.Value = get32BigEndian(record.data() + 3 + n);
        hook(user, s);
        at += n + 7;
    }
}

// Shaped as one symbol slot, so headers and symbols can share a block: the two addresses take
// bytes 8 to 15, where a symbol keeps the rest of its name, its type and its value.
void LocalGroup::packHeader(int32_t startAddr, int32_t endAddr, uint8_t* at) {
    at[0] = 7;
    std::memcpy(at + 1, "__LOCAL", 7);
    put32(at + 8, static_cast<uint32_t>(startAddr));
    put32(at + 12, static_cast<uint32_t>(endAddr));
}

// The open group outlives the call, so symbols in a following block join it; the caller must call
// finish() after the last block.
void LocalGroupReader::slots(const Block& block) {
    for (int at = 0; at + Symbol::SIZE <= COD_BLOCK_SIZE; at += Symbol::SIZE) {
        const uint8_t* slot = block.Bytes + at;
        // The first name byte, not the length, marks the end of the used slots.
        if (slot[1] == 0)
            return;
        if (std::memcmp(slot + 1, "__LOCAL", 7) == 0) {
            // The previous group has to reach the hook before the new header overwrites it.
            finish();
            cGroup =
                LocalGroup(static_cast<int32_t>(get32(slot + 8)), static_cast<int32_t>(get32(slot + 12)), {});
            cOpen = true;
        } else {
            cGroup.Symbols.push_back(Symbol::unpack(slot));
            // Symbols ahead of any header still open a group, one with default addresses.
            cOpen = true;
        }
    }
}

void LocalGroupReader::finish() {
    if (cOpen)
        cHook(cUser, cGroup);
    // Resetting makes a second finish() report nothing.
    cGroup = LocalGroup();
    cOpen = false;
}

// Each block is read alone here, so a group continued from an earlier block arrives as a separate
// one.
void LocalGroup::maker(const Block& block, RecordHook<LocalGroup> hook, void* user) {
    LocalGroupReader reader(hook, user);
    reader.slots(block);
    reader.finish();
}

void DebugMsg::pack(uint8_t* at) const {
    put32BigEndian(at, Address);
    at[4] = Type;
    at[5] = MsgLen;
    std::memcpy(at + 6, Msg.data(), Msg.size());
}

void DebugMsg::maker(const Block& block, RecordHook<DebugMsg> hook, void* user) {
    size_t at = 0;
    // The length sits at byte 5, so the six header bytes must fit in the block before it is read.
    while (at + 6 <= COD_BLOCK_SIZE && startsRecord(block.Bytes[at + 5])) {
        size_t n = block.Bytes[at + 5];
        if (at + 6 + n > COD_BLOCK_SIZE)
            break;
        const uint8_t* record = block.Bytes + at;
        // The text keeps all n bytes, zeros included, unlike a long symbol's name.
        DebugMsg m(get32BigEndian(record), record[4], record[5],
                   std::string(reinterpret_cast<const char*>(record + 6), n));
        hook(user, m);
        at += n + 6;
    }
}
