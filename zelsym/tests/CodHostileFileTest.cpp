// The COD reader against readers of its own, written from the file's layout alone, on a file whose every
// table takes more than one block and whose records are then damaged at random from fixed seeds; and on
// files whose directories name blocks at random: a chain that loops, tables past the end or over the
// directories, an Index past the end. Whatever the bytes, the reader gives back the records the layout
// says, or refuses the file with one of its messages, and never reads outside the file.
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr size_t BLOCK = 512;

uint16_t le16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
uint32_t le32(const uint8_t* at) {
    return le16(at) | static_cast<uint32_t>(le16(at + 2)) << 16;
}
uint32_t be32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// ---- Records as the layout gives them ----

using Fixed = std::vector<uint8_t>; // the bytes of one fixed-size slot
struct Long {
    std::string name;
    uint16_t type;
    uint32_t value;
    bool operator==(const Long&) const = default;
};
struct Message {
    uint32_t address;
    uint8_t type;
    std::string text;
    bool operator==(const Message&) const = default;
};
struct Group {
    uint32_t start = 0, end = 0;
    std::vector<Fixed> symbols;
    bool operator==(const Group&) const = default;
};

struct Records {
    std::vector<Fixed> symbols, names;
    std::vector<std::vector<Fixed>> lines, maps;
    std::vector<Long> longs;
    std::vector<Group> groups;
    std::vector<Message> messages;
    std::vector<std::vector<std::pair<int, std::vector<uint8_t>>>> code;
};

// Slots of `size` bytes; `empty` says which slot gives no record.
template <class Empty>
void fixedSlots(const uint8_t* block, size_t size, Empty empty, std::vector<Fixed>& out) {
    for (size_t at = 0; at + size <= BLOCK; at += size)
        if (!empty(block + at))
            out.emplace_back(block + at, block + at + size);
}

void longSlots(const uint8_t* block, std::vector<Long>& out) {
    for (size_t at = 0; at<BLOCK&& static_cast<int8_t>(block[at])> 0;) {
        size_t n = block[at];
        if (at + 7 + n > BLOCK) // a record that would run past the block is none
            break;
        const char* name = reinterpret_cast<const char*>(block + at + 1);
        out.push_back(
            {std::string(name, strnlen(name, n)), le16(block + at + 1 + n), be32(block + at + 3 + n)});
        at += 7 + n;
    }
}

void messageSlots(const uint8_t* block, std::vector<Message>& out) {
    for (size_t at = 0; at + 6 <= BLOCK && static_cast<int8_t>(block[at + 5]) > 0;) {
        size_t n = block[at + 5];
        if (at + 6 + n > BLOCK)
            break;
        out.push_back(
            {be32(block + at), block[at + 4], std::string(reinterpret_cast<const char*>(block + at + 6), n)});
        at += 6 + n;
    }
}

// A group runs on across blocks until the next header; symbols before any header make a group of their
// own with addresses 0.
struct GroupWalk {
    std::vector<Group> groups;
    bool open = false;
    void slots(const uint8_t* block) {
        for (size_t at = 0; at + 16 <= BLOCK; at += 16) {
            const uint8_t* slot = block + at;
            if (slot[1] == 0)
                return;
            if (std::memcmp(slot + 1, "__LOCAL", 7) == 0) {
                groups.push_back({le32(slot + 8), le32(slot + 12), {}});
            } else {
                if (!open)
                    groups.push_back({});
                groups.back().symbols.emplace_back(slot, slot + 16);
            }
            open = true;
        }
    }
};

// ---- The file as the layout gives it ----

// What a reader of the layout makes of a file: its records, or the ending of the message that refuses it
// (the first table, in the reading order, that names a block outside the file; a chain of directories
// that comes back or leaves the file), and how many blocks it read.
struct LayoutRead {
    Records records;
    std::string ending;
    size_t blocksRead = 0;
};

class Layout {
public:
    explicit Layout(const std::vector<uint8_t>& bytes) : cBytes(bytes) {}
    size_t blocks() const { return cBytes.size() / BLOCK; }
    static int number(const uint8_t* at) { return static_cast<int16_t>(le16(at)); }

    LayoutRead read() const {
        LayoutRead out;
        Records& r = out.records;
        auto block = [&](int n) -> const uint8_t* {
            if (n < 0 || static_cast<size_t>(n) >= blocks())
                return nullptr;
            ++out.blocksRead;
            return cBytes.data() + BLOCK * static_cast<size_t>(n);
        };
        auto refuse = [&](const char* ending) {
            out.ending = ending;
            return out;
        };
        std::vector<const uint8_t*> dirs;
        const uint8_t* first = block(0);
        if (!first)
            return refuse("' does not have a properly formed first directory.");
        dirs.push_back(first);
        std::set<int> chain{0};
        for (int next = number(dirs.back() + 441); next != 0; next = number(dirs.back() + 441)) {
            const uint8_t* linked = chain.insert(next).second ? block(next) : nullptr;
            if (!linked)
                return refuse("' does not have a properly formed linked directory.");
            dirs.push_back(linked);
        }
        const uint8_t* d0 = dirs.front();
        // Every block of the table whose fields lie at `field`, or false when one lies outside the file.
        auto each = [&](const uint8_t* field, auto visit) {
            int first = number(field), last = number(field + 2);
            if (first == 0 || first > last)
                return true;
            for (int n = first; n <= last; ++n) {
                const uint8_t* b = block(n);
                if (!b)
                    return false;
                visit(b);
            }
            return true;
        };
        auto noName = [](const uint8_t* s) { return !s[0]; };
        if (!each(d0 + 426, [&](const uint8_t* b) { fixedSlots(b, 16, noName, r.symbols); }))
            return refuse("' does not have a proper symbol table.");
        if (!each(d0 + 430, [&](const uint8_t* b) { fixedSlots(b, 64, noName, r.names); }))
            return refuse("' does not have a proper name table.");
        for (const uint8_t* d : dirs) {
            std::vector<Fixed>& page = r.lines.emplace_back();
            if (!each(d + 434, [&](const uint8_t* b) {
                    fixedSlots(
                        b, 6, [](const uint8_t* s) { return !s[0] && !le16(s + 2) && !le16(s + 4); }, page);
                }))
                return refuse("' does not have a proper line info table.");
        }
        for (const uint8_t* d : dirs) {
            std::vector<Fixed>& page = r.maps.emplace_back();
            if (!each(d + 443, [&](const uint8_t* b) {
                    fixedSlots(
                        b, 4, [](const uint8_t* s) { return !le16(s) && !le16(s + 2); }, page);
                }))
                return refuse("' does not have a proper memory map table.");
        }
        if (!each(d0 + 462, [&](const uint8_t* b) { longSlots(b, r.longs); }))
            return refuse("' does not have a proper long symbol table.");
        GroupWalk walk;
        if (!each(d0 + 447, [&](const uint8_t* b) { walk.slots(b); }))
            return refuse("' does not have a proper local vars table.");
        r.groups = walk.groups;
        if (!each(d0 + 466, [&](const uint8_t* b) { messageSlots(b, r.messages); }))
            return refuse("' does not have a proper debug message table.");
        for (const uint8_t* d : dirs) {
            auto& page = r.code.emplace_back();
            for (int i = 0; i < 128; ++i) {
                int n = number(d + 2 * i);
                if (n < 1)
                    continue;
                const uint8_t* b = block(n);
                if (!b)
                    return refuse("' does not have a proper Index.");
                page.emplace_back(i, std::vector<uint8_t>(b, b + BLOCK));
            }
        }
        return out;
    }

private:
    const std::vector<uint8_t>& cBytes;
};

// ---- The reader's model, seen the same way ----

template <class Record> Fixed bytesOf(const Record& record, size_t size) {
    Fixed bytes(BLOCK);
    record.pack(bytes.data());
    bytes.resize(size);
    return bytes;
}

Records seen(const Cod& cod) {
    Records r;
    for (const Symbol& s : cod.cSymbolList)
        r.symbols.push_back(bytesOf(s, 16));
    for (const SourceName& s : cod.cSourceNameList)
        r.names.push_back(bytesOf(s, 64));
    for (const auto& page : cod.cLineInfoTables) {
        auto& out = r.lines.emplace_back();
        for (const LineInfo& l : page)
            out.push_back(bytesOf(l, 6));
    }
    for (const auto& page : cod.cMemoryMapLists) {
        auto& out = r.maps.emplace_back();
        for (const MemoryMap& m : page)
            out.push_back(bytesOf(m, 4));
    }
    for (const LongSymbol& s : cod.cLongSymbolList)
        r.longs.push_back({s.Name, static_cast<uint16_t>(s.Type), s.Value});
    for (const LocalGroup& g : cod.cLocalGroupList) {
        Group& out = r.groups.emplace_back();
        out.start = static_cast<uint32_t>(g.StartAddr);
        out.end = static_cast<uint32_t>(g.EndAddr);
        for (const Symbol& s : g.Symbols)
            out.symbols.push_back(bytesOf(s, 16));
    }
    for (const DebugMsg& m : cod.cDebugMsgList)
        r.messages.push_back({m.Address, m.Type, m.Msg});
    for (const RawDataMap& page : cod.cRawDataMaps) {
        auto& out = r.code.emplace_back();
        for (const auto& [key, block] : page)
            out.emplace_back(key, std::vector<uint8_t>(block.Bytes, block.Bytes + BLOCK));
    }
    return r;
}

void expectSameRecords(const Records& actual, const Records& expected) {
    EXPECT_EQ(actual.symbols, expected.symbols) << "short symbols";
    EXPECT_EQ(actual.names, expected.names) << "source names";
    EXPECT_EQ(actual.lines, expected.lines) << "line tables";
    EXPECT_EQ(actual.maps, expected.maps) << "memory maps";
    EXPECT_EQ(actual.longs, expected.longs) << "long symbols";
    EXPECT_EQ(actual.groups, expected.groups) << "local groups";
    EXPECT_EQ(actual.messages, expected.messages) << "debug messages";
    EXPECT_EQ(actual.code, expected.code) << "code blocks";
}

// ---- A file with every table over more than one block ----

std::string text(size_t n, char first) {
    std::string s(n, first);
    for (size_t k = 0; k < n; ++k)
        s[k] = static_cast<char>('a' + (first + k) % 26);
    return s;
}

// Three pages (the middle one without code), 40 symbols, 10 source names, 100 and 90 line records,
// 130 and 3 memory-map records, local groups of 20, 0 and 30 symbols, long symbols and debug messages
// over several blocks.
std::vector<uint8_t> manyBlockFile() {
    Cod cod;
    for (int k = 0; k < 3; ++k)
        cod.addPage();
    for (int i : {0, 1, 127})
        cod.cRawDataMaps[0][i].Bytes[i % BLOCK] = static_cast<uint8_t>(i + 1);
    cod.cRawDataMaps[2][5].Bytes[511] = 0x55;
    for (int k = 0; k < 40; ++k)
        cod.cSymbolList.emplace_back(text(1 + k % 12, static_cast<char>(k)), SymbolTypes::address,
                                     static_cast<uint16_t>(k * 977));
    for (int k = 0; k < 10; ++k)
        cod.cSourceNameList.emplace_back(text(5 + 5 * k % 58, static_cast<char>(k)) + ".asm");
    for (int k = 0; k < 100; ++k)
        cod.cLineInfoTables[0].emplace_back(static_cast<uint8_t>(k % 10), LineInfo::FIRST_WORD,
                                            static_cast<uint16_t>(k + 1), static_cast<uint16_t>(2 * k));
    for (int k = 0; k < 90; ++k)
        cod.cLineInfoTables[2].emplace_back(static_cast<uint8_t>(k % 10), LineInfo::FURTHER_WORD,
                                            static_cast<uint16_t>(k + 1), static_cast<uint16_t>(0x8000 + k));
    for (int k = 0; k < 130; ++k)
        cod.cMemoryMapLists[0].emplace_back(static_cast<uint16_t>(4 * k), static_cast<uint16_t>(4 * k + 1));
    for (int k = 0; k < 3; ++k)
        cod.cMemoryMapLists[2].emplace_back(static_cast<uint16_t>(0x100 * k), 0xFFFF);
    for (int symbols : {20, 0, 30}) {
        std::vector<Symbol> list;
        for (int k = 0; k < symbols; ++k)
            list.emplace_back(text(3 + k % 9, static_cast<char>(k)), SymbolTypes::local,
                              static_cast<uint16_t>(k));
        cod.cLocalGroupList.emplace_back(symbols * 0x10001, symbols * 0x10001 + 7, list);
    }
    for (int k = 0; k < 20; ++k) {
        LongSymbol& s = cod.cLongSymbolList.emplace_back();
        s.Name = text(1 + 37 * k % 127, static_cast<char>(k));
        s.NameLen = static_cast<uint8_t>(s.Name.size());
        s.Type = 46;
        s.Value = 0x01020304u * static_cast<uint32_t>(k);
    }
    for (int k = 0; k < 12; ++k) {
        std::string msg = text(1 + 53 * k % 127, static_cast<char>(k));
        cod.cDebugMsgList.emplace_back(0xA0B0C0D0u + static_cast<uint32_t>(k), static_cast<uint8_t>('a' + k),
                                       static_cast<uint8_t>(msg.size()), msg);
    }
    cod.preWrite();
    ScratchDir dir;
    EXPECT_TRUE(cod.write(dir / "many.cod"));
    return readBytes(dir / "many.cod");
}

const std::vector<uint8_t>& soundFile() {
    static const std::vector<uint8_t> bytes = manyBlockFile();
    return bytes;
}

// The tables of the sound file really do take more than one block each.
TEST(CodHostileFile, EveryTableOfTheFixtureTakesSeveralBlocks) {
    const std::vector<uint8_t>& bytes = soundFile();
    const uint8_t* d0 = bytes.data();
    const uint8_t* d2 = bytes.data() + 2 * BLOCK;
    for (size_t at : {426u, 430u, 434u, 443u, 447u, 462u, 466u})
        EXPECT_GT(Layout::number(d0 + at + 2), Layout::number(d0 + at)) << at;
    EXPECT_GT(Layout::number(d2 + 436), Layout::number(d2 + 434));
    LayoutRead layout = Layout(bytes).read();
    ASSERT_EQ(layout.ending, "");
    EXPECT_EQ(layout.blocksRead, bytes.size() / BLOCK);
    const Records& expected = layout.records;
    EXPECT_EQ(expected.groups.size(), 3u);
    EXPECT_EQ(expected.groups[2].symbols.size(), 30u);
    EXPECT_EQ(expected.code[1].size(), 0u);
}

TEST(CodHostileFile, SoundFileReadsAsTheLayoutSays) {
    const std::vector<uint8_t>& bytes = soundFile();
    ReadOutcome<Cod> read = readCod(ByteView(bytes.data(), bytes.size()), "many.cod");
    ASSERT_TRUE(read.model) << read.failure();
    expectSameRecords(seen(*read.model), Layout(bytes).read().records);
}

// ---- Damaged records: the directories stay sound ----

class Damage {
public:
    explicit Damage(uint32_t seed) : cEngine(seed) {}
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(cEngine); }

    // A few bytes of the table blocks after the directories set at random, with a bias to the bytes
    // that steer the readers: lengths, the marker of a local header, zeros.
    void records(std::vector<uint8_t>& bytes, size_t directories) {
        const uint32_t tableBlocks = static_cast<uint32_t>(bytes.size() / BLOCK - directories);
        const uint32_t changes = 1 + below(12);
        for (uint32_t k = 0; k < changes; ++k) {
            const size_t block = directories + below(tableBlocks);
            const size_t offset = below(BLOCK);
            uint8_t& at = bytes[block * BLOCK + offset];
            switch (below(6)) {
            case 0:
                at = 0;
                break;
            case 1:
                at = 0x7F;
                break;
            case 2:
                at = 0x80;
                break;
            case 3:
                at = static_cast<uint8_t>(below(128));
                break;
            case 4:
                if (offset + 8 <= BLOCK)
                    std::memcpy(&at + 1 - (offset % 16 == 0 ? 0 : 1), "__LOCAL", 7);
                break;
            default:
                at = static_cast<uint8_t>(below(256));
            }
        }
    }

private:
    std::mt19937 cEngine;
};

constexpr uint32_t RECORD_SEEDS = 1200;
constexpr uint32_t RECORD_SHARDS = 4;

class DamagedRecords : public testing::TestWithParam<uint32_t> {};

TEST_P(DamagedRecords, ReadAsTheLayoutSays) {
    const uint32_t per = RECORD_SEEDS / RECORD_SHARDS;
    for (uint32_t seed = 1 + GetParam() * per; seed <= (GetParam() + 1) * per; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<uint8_t> bytes = soundFile();
        Damage(seed).records(bytes, 3);
        ReadOutcome<Cod> read = readCod(ByteView(bytes.data(), bytes.size()), "many.cod");
        ASSERT_TRUE(read.model) << read.failure();
        expectSameRecords(seen(*read.model), Layout(bytes).read().records);
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(CodHostileFile, DamagedRecords, testing::Range(0u, RECORD_SHARDS));

// ---- Damaged directories ----

const char* const ENDINGS[] = {
    "' does not have a properly formed first directory.",
    "' does not have a properly formed linked directory.",
    "' does not have a proper symbol table.",
    "' does not have a proper name table.",
    "' does not have a proper line info table.",
    "' does not have a proper memory map table.",
    "' does not have a proper long symbol table.",
    "' does not have a proper local vars table.",
    "' does not have a proper debug message table.",
    "' does not have a proper Index.",
};

// A block number near the file, far past it, negative, or one of the directories.
uint16_t randomNumber(Damage& r, size_t blocks) {
    switch (r.below(5)) {
    case 0:
        return static_cast<uint16_t>(r.below(3));
    case 1:
        return static_cast<uint16_t>(r.below(static_cast<uint32_t>(blocks + 4)));
    case 2:
        return static_cast<uint16_t>(0x7FFF - r.below(4));
    case 3:
        return static_cast<uint16_t>(0x8000 + r.below(0x8000));
    default:
        return static_cast<uint16_t>(r.below(0x10000));
    }
}

void damageDirectories(std::vector<uint8_t>& bytes, uint32_t seed) {
    Damage r(seed);
    const size_t blocks = bytes.size() / BLOCK;
    const size_t numberFields[] = {426, 428, 430, 432, 434, 436, 441, 443, 445, 447, 449, 462, 464, 466, 468};
    const uint32_t changes = 1 + r.below(6);
    for (uint32_t k = 0; k < changes; ++k) {
        const size_t directory = r.below(3);
        const size_t field = r.below(2) ? 2 * r.below(128) : numberFields[r.below(std::size(numberFields))];
        const uint16_t value = randomNumber(r, blocks);
        bytes[directory * BLOCK + field] = static_cast<uint8_t>(value);
        bytes[directory * BLOCK + field + 1] = static_cast<uint8_t>(value >> 8);
    }
    if (r.below(4) == 0)
        bytes.resize(BLOCK * (1 + r.below(static_cast<uint32_t>(blocks))) + r.below(BLOCK));
}

constexpr uint32_t DIRECTORY_SEEDS = 2000;
constexpr uint32_t DIRECTORY_SHARDS = 4;

class DamagedDirectories : public testing::TestWithParam<uint32_t> {};

// A file that names a block outside itself, or whose chain of directories comes back, is refused with the
// message of the first table, in reading order, that does so; one that reads no more blocks than it holds
// is read as the layout says. One whose tables read its blocks more than once may be refused by any
// message, as long as it is one of the reader's.
TEST_P(DamagedDirectories, AreRefusedOrReadAsTheLayoutSays) {
    const uint32_t per = DIRECTORY_SEEDS / DIRECTORY_SHARDS;
    for (uint32_t seed = 1 + GetParam() * per; seed <= (GetParam() + 1) * per; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<uint8_t> bytes = soundFile();
        damageDirectories(bytes, seed);
        ReadOutcome<Cod> read = readCod(ByteView(bytes.data(), bytes.size()), "bad.cod");
        LayoutRead layout = Layout(bytes).read();
        const bool withinBudget = layout.blocksRead <= bytes.size() / BLOCK;
        if (read.model) {
            EXPECT_EQ(layout.ending, "");
            expectSameRecords(seen(*read.model), layout.records);
        } else {
            ASSERT_EQ(read.messages.size(), 1u);
            const std::string& message = read.messages[0];
            if (!layout.ending.empty() && withinBudget)
                EXPECT_EQ(message, "Cod file 'bad.cod" + layout.ending);
            else
                EXPECT_TRUE(std::any_of(std::begin(ENDINGS), std::end(ENDINGS), [&](const char* ending) {
                    return message == std::string("Cod file 'bad.cod") + ending;
                })) << message;
            EXPECT_TRUE(!layout.ending.empty() || !withinBudget) << "a readable file refused: " << message;
        }
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(CodHostileFile, DamagedDirectories, testing::Range(0u, DIRECTORY_SHARDS));

// The seeds give files that read whole, files that read their blocks more than once, and files refused
// for every reason but a first directory that cannot be read.
TEST(CodHostileFile, DirectorySeedsReachEveryEnding) {
    std::map<std::string, int> endings;
    int overBudget = 0;
    for (uint32_t seed = 1; seed <= DIRECTORY_SEEDS; ++seed) {
        std::vector<uint8_t> bytes = soundFile();
        damageDirectories(bytes, seed);
        LayoutRead layout = Layout(bytes).read();
        ++endings[layout.ending];
        overBudget += layout.blocksRead > bytes.size() / BLOCK;
    }
    for (const char* ending : ENDINGS) {
        if (std::string(ending) != ENDINGS[0]) {
            EXPECT_GT(endings[ending], 0) << ending;
        }
    }
    EXPECT_GT(endings[""], 0);
    EXPECT_GT(overBudget, 0);
}

} // namespace
