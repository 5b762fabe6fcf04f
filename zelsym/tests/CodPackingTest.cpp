// How records fill blocks, how blocks are numbered, and that every kind of record comes back from the
// file as it went in.
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using Span = std::pair<int16_t, int16_t>;

// Derives name, type and value from k, so a table of these shows any record that moved or got
// lost. The value is cut to 16 bits and repeats from k = 65536 on, as it does in the largest model
// below, but the name keeps the full number.
Symbol symbolNumber(size_t k) {
    return Symbol("s" + std::to_string(k), SymbolTypes::address, static_cast<uint16_t>(k));
}

// The length field has to be set by hand to match the name, and it is one byte, so names must stay
// within 255 characters. A packed record takes 7 bytes more than its name: one for the length, two
// for the type and four for the value.
LongSymbol longSymbol(const std::string& name, uint32_t value) {
    LongSymbol s;
    s.NameLen = static_cast<uint8_t>(name.size());
    s.Name = name;
    s.Type = 47;
    s.Value = value;
    return s;
}

// A one-page model filled by `fill`.
Cod modelWith(const std::function<void(Cod&)>& fill) {
    // The page has to exist before the fill runs, because fills index the per-page tables at 0.
    // Block numbers are not assigned here; a test that writes the model calls preWrite itself.
    Cod cod;
    cod.addPage();
    fill(cod);
    return cod;
}

// One row of the block count table. The member pointer lets a single test body check whichever
// count the row is about.
struct PackingCase {
    const char* label;
    std::function<void(Cod&)> fill;
    // The count of the table that the case fills.
    uint32_t CodBlockCounts::*count;
    uint32_t expectedBlocks;
};

void addSymbols(Cod& cod, size_t n) {
    for (size_t k = 0; k < n; ++k)
        cod.cSymbolList.push_back(symbolNumber(k));
}
void addNames(Cod& cod, size_t n) {
    for (size_t k = 0; k < n; ++k)
        cod.cSourceNameList.emplace_back("file" + std::to_string(k) + ".asm");
}
// Long symbols of 7 + 93 = 100 bytes, and one more whose size brings the total to `lastSize` more.
void addLongSymbols(Cod& cod, size_t hundreds, size_t lastSize) {
    // Each name is 93 copies of one letter, a different letter for each symbol, so two records
    // that changed places would not compare equal.
    for (size_t k = 0; k < hundreds; ++k)
        cod.cLongSymbolList.push_back(
            longSymbol(std::string(93, static_cast<char>('a' + k)), static_cast<uint32_t>(k)));
    // A lastSize of 0 adds nothing. Any other value must be at least 7, since the subtraction is
    // unsigned and would wrap to a huge length. For example 12 gives a name of 5 characters, and
    // five hundreds plus 12 make 512 bytes.
    if (lastSize)
        cod.cLongSymbolList.push_back(longSymbol(std::string(lastSize - 7, 'z'), 0x01020304));
}
void addGroup(Cod& cod, size_t symbols) {
    std::vector<Symbol> list;
    for (size_t k = 0; k < symbols; ++k)
        list.push_back(symbolNumber(k));
    // A group takes one header record besides its symbols, so 31 symbols fill the 32 records of a
    // block and a 32nd symbol spills over. With 0 symbols the header alone remains.
    cod.cLocalGroupList.emplace_back(0x100, 0x1FF, list);
}
// A message record is 6 bytes plus its text: four for the address, one for the type and one for
// the length. A length of 122 gives 128 bytes, so four messages fill a block exactly. From the
// second message on the addresses need more than 16 bits.
void addMessages(Cod& cod, size_t n, size_t length) {
    for (size_t k = 0; k < n; ++k)
        cod.cDebugMsgList.emplace_back(static_cast<uint32_t>(0x10000 * k + 1), 'a',
                                       static_cast<uint8_t>(length), std::string(length, 'm'));
}

// The rows come mostly in pairs, one that just fills a block and one that goes a single record or
// byte beyond it, so a limit that is off by one fails on one side or the other.
const PackingCase packingCases[] = {
    {"32 symbols fill one block", [](Cod& c) { addSymbols(c, 32); }, &CodBlockCounts::symbols, 1},
    {"a 33rd symbol starts a second", [](Cod& c) { addSymbols(c, 33); }, &CodBlockCounts::symbols, 2},
    {"8 source names fill one block", [](Cod& c) { addNames(c, 8); }, &CodBlockCounts::sourceNames, 1},
    {"a 9th name starts a second", [](Cod& c) { addNames(c, 9); }, &CodBlockCounts::sourceNames, 2},
    {"long symbols of exactly 512 bytes share a block", [](Cod& c) { addLongSymbols(c, 5, 12); },
     &CodBlockCounts::longSymbols, 1},
    {"one byte more moves the last to the next block", [](Cod& c) { addLongSymbols(c, 5, 13); },
     &CodBlockCounts::longSymbols, 2},
    {"a group of 31 symbols is 32 records", [](Cod& c) { addGroup(c, 31); }, &CodBlockCounts::localGroups, 1},
    {"a 32nd symbol runs on into a second block", [](Cod& c) { addGroup(c, 32); },
     &CodBlockCounts::localGroups, 2},
    {"debug messages of exactly 512 bytes share a block", [](Cod& c) { addMessages(c, 4, 122); },
     &CodBlockCounts::debugMsgs, 1},
    {"one byte more is a second block",
     [](Cod& c) {
         addMessages(c, 4, 122);
         // Text and length must grow together to keep the record consistent. The total becomes 3 *
         // 128 + 129 = 513 bytes, so the fourth message no longer fits in the first block.
         c.cDebugMsgList.back().Msg += 'x';
         ++c.cDebugMsgList.back().MsgLen;
     },
     &CodBlockCounts::debugMsgs, 2},
    {"no records, no blocks", [](Cod&) {}, &CodBlockCounts::longSymbols, 0},
};

class Packing : public testing::TestWithParam<PackingCase> {};

TEST_P(Packing, CountsTheBlocksThePackerFills) {
    // The counts are worked out apart from the packing, so both are compared for five tables,
    // including those the row leaves empty, which must give 0 blocks.
    Cod cod = modelWith(GetParam().fill);
    EXPECT_EQ(cod.countBlocks().*GetParam().count, GetParam().expectedBlocks);
    BlockList blocks;
    Cod::makeBlockList(cod.cSymbolList, blocks);
    EXPECT_EQ(blocks.size(), cod.countBlocks().symbols);
    // The same list is handed to one packer after another. The sizes only agree because each
    // packer replaces the former contents instead of appending to them.
    Cod::makeBlockList(cod.cSourceNameList, blocks);
    EXPECT_EQ(blocks.size(), cod.countBlocks().sourceNames);
    Cod::makeLongSymbolBlockList(cod.cLongSymbolList, blocks);
    EXPECT_EQ(blocks.size(), cod.countBlocks().longSymbols);
    Cod::makeLocalGroupBlockList(cod.cLocalGroupList, blocks);
    EXPECT_EQ(blocks.size(), cod.countBlocks().localGroups);
    Cod::makeDebugMsgBlockList(cod.cDebugMsgList, blocks);
    EXPECT_EQ(blocks.size(), cod.countBlocks().debugMsgs);
}

INSTANTIATE_TEST_SUITE_P(Cod, Packing, testing::ValuesIn(packingCases));

TEST(Packing, PerPageTablesCountPerPage) {
    Cod cod;
    cod.addPage();
    cod.addPage();
    // A line record takes 6 bytes and is not split between blocks: 85 records use 510 bytes, and
    // an 86th would need 516, so it opens a second block.
    cod.cLineInfoTables[0].assign(85, LineInfo(1, LineInfo::NO_CODE, 3, 0));
    cod.cLineInfoTables[1].assign(86, LineInfo(1, LineInfo::FIRST_WORD, 4, 2));
    // Memory map records take 4 bytes, so 128 of them fill the 512 bytes with nothing left over
    // and the 129th starts a new block.
    cod.cMemoryMapLists[0].assign(128, MemoryMap(0, 1));
    cod.cMemoryMapLists[1].assign(129, MemoryMap(2, 3));
    CodBlockCounts counts = cod.countBlocks();
    EXPECT_EQ(counts.lineInfo, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(counts.memoryMap, (std::vector<uint32_t>{1, 2}));
    BlockList blocks;
    Cod::makeBlockList(cod.cLineInfoTables[0], blocks);
    ASSERT_EQ(blocks.size(), 1u);
    // 85 records end at byte 510; the last two bytes of a line block stay zero.
    EXPECT_EQ(blocks[0].Bytes[84 * 6 + 1], LineInfo::NO_CODE);
    EXPECT_EQ(blocks[0].Bytes[510], 0);
    EXPECT_EQ(blocks[0].Bytes[511], 0);
}

// Line records only in the second page: the first page's line table stays 0, the second gets the blocks
// after the source names; the directories chain 0 -> 1.
// The code blocks of a page by key: blocks added in any order are walked in ascending key, and a key
// asked for again gives the block it has.
TEST(Packing, CodeBlocksOfAPageAreKeptInAscendingKey) {
    RawDataMap page;
    // Key 1 comes twice. Its second use must find the block already there, which is why its first
    // byte ends at 2 while that of 127 ends at 1. This also relies on new blocks starting out
    // zeroed.
    for (int key : {5, 1, 127, 3, 1})
        ++page[key].Bytes[0];
    std::vector<int> keys;
    for (const auto& [key, block] : page)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int>{1, 3, 5, 127}));
    EXPECT_EQ(page.at(1).Bytes[0], 2);
    EXPECT_EQ(page.at(127).Bytes[0], 1);
    // Looking up with find or at does not add a block, whereas the square brackets used above do.
    // Key 4 therefore has to be tested this way.
    EXPECT_EQ(page.find(4), page.end());
    EXPECT_THROW(page.at(4), std::out_of_range);
}

TEST(Packing, NumbersTablesInFileOrder) {
    Cod cod;
    cod.addPage();
    cod.addPage();
    // The keys leave gaps on purpose: blocks are numbered one after another in key order, page by
    // page, and only existing ones get a number.
    cod.cRawDataMaps[0][5] = Block();
    cod.cRawDataMaps[1][0] = Block();
    cod.cRawDataMaps[1][127] = Block();
    // 40 symbols need two blocks, 32 and 8, which makes the first and last numbers of that table
    // differ.
    addSymbols(cod, 40);
    addNames(cod, 1);
    // 90 line records need two blocks, 85 and 5.
    cod.cLineInfoTables[1].assign(90, LineInfo(0, LineInfo::FIRST_WORD, 1, 1));
    addGroup(cod, 2);
    cod.cMemoryMapLists[0].emplace_back(0, 0x1FF);
    cod.cMemoryMapLists[1].emplace_back(0, 0x1FF);
    cod.cLongSymbolList.push_back(longSymbol("x", 1));
    addMessages(cod, 1, 3);
    // Assigns the block numbers and stores them in the directories, so it must run after the last
    // record is added and before the directories are read or written.
    cod.preWrite();
    const Directory& d0 = cod.cDirectories[0];
    const Directory& d1 = cod.cDirectories[1];
    // The two directories take blocks 0 and 1, so the first code block is number 2.
    EXPECT_EQ(d0.Index[5], 2);
    EXPECT_EQ(d1.Index[0], 3);
    EXPECT_EQ(d1.Index[127], 4);
    EXPECT_EQ(d0.NextDir, 1);
    EXPECT_EQ(d1.NextDir, 0);
    // A span holds the first and the last block of a table, both inclusive, so a table of one
    // block has the same number twice.
    EXPECT_EQ(Span(d0.SymTab, d0.SymEnd), Span(5, 6));
    EXPECT_EQ(Span(d0.NamTab, d0.NamEnd), Span(7, 7));
    // 0 can stand for an empty table because block 0 is the first directory and never belongs to a
    // table.
    EXPECT_EQ(Span(d0.LineTab, d0.LineEnd), Span(0, 0));
    EXPECT_EQ(Span(d1.LineTab, d1.LineEnd), Span(8, 9));
    EXPECT_EQ(Span(d0.LocalVars, d0.LocalEnd), Span(10, 10));
    EXPECT_EQ(Span(d0.MemMapOfs, d0.MemMapEnd), Span(11, 11));
    EXPECT_EQ(Span(d1.MemMapOfs, d1.MemMapEnd), Span(12, 12));
    EXPECT_EQ(Span(d0.LSymTab, d0.LSymEnd), Span(13, 13));
    EXPECT_EQ(Span(d0.MessTab, d0.MessEnd), Span(14, 14));
    // The page-wide fields of the second directory only.
    EXPECT_EQ(d1.SymTab, 0);
    EXPECT_EQ(d1.LSymTab, 0);
    EXPECT_EQ(d1.DateLen, 0);
    EXPECT_EQ(cod.countBlocks().total(), 15u);

    // Every block lands where its number says, and the model reads back whole.
    ScratchDir dir;
    ASSERT_TRUE(cod.write(dir / "all.cod"));
    std::vector<uint8_t> bytes = readBytes(dir / "all.cod");
    ASSERT_EQ(bytes.size(), 15u * COD_BLOCK_SIZE);
    // Start takes the first two bytes of the record and Last the next two, low byte first, so
    // offset 2 holds 0xFF of 0x1FF.
    EXPECT_EQ(bytes[11 * COD_BLOCK_SIZE + 2], 0xFF); // the first memory map's Last, 0x1FF
    EXPECT_EQ(bytes[13 * COD_BLOCK_SIZE], 1);        // the long symbol's NameLen
    std::unique_ptr<Cod> read = Cod::make((dir / "all.cod").c_str());
    ASSERT_NE(read, nullptr);
    expectSameModel(*read, cod);
}

TEST(Packing, LongSymbolValuesAreBigEndian) {
    BlockList blocks;
    Cod::makeLongSymbolBlockList({longSymbol("abc", 0x12345678)}, blocks);
    ASSERT_EQ(blocks.size(), 1u);
    // The type is stored low byte first (47, 0) although the value after it is stored high byte
    // first. The final 0 is the byte behind the 10-byte record, which must be unused.
    const uint8_t expected[] = {3, 'a', 'b', 'c', 47, 0, 0x12, 0x34, 0x56, 0x78, 0};
    EXPECT_EQ(0, std::memcmp(blocks[0].Bytes, expected, sizeof expected));
    // The list still holds the long symbol block here. The message takes 8 bytes, and the ninth
    // was 0x56 before, so the 0 expected there shows that the packer starts from a cleared block.
    Cod::makeDebugMsgBlockList({DebugMsg(0xA1B2C3D4, 'e', 2, "hi")}, blocks);
    const uint8_t message[] = {0xA1, 0xB2, 0xC3, 0xD4, 'e', 2, 'h', 'i', 0};
    EXPECT_EQ(0, std::memcmp(blocks[0].Bytes, message, sizeof message));
}

// Local groups run on across blocks without a new header; the reader gives each group back whole.
TEST(Packing, EveryRecordKindReadsBack) {
    // The amounts make the tables cross block limits: 70 symbols, 17 names, 201 line records and
    // 10 messages of 106 bytes take three blocks each, the ten long symbols two.
    Cod cod = modelWith([](Cod& c) {
        addSymbols(c, 70);
        addNames(c, 17);
        c.cLineInfoTables[0].assign(200, LineInfo(3, LineInfo::FURTHER_WORD, 7, 0x1234));
        c.cLineInfoTables[0].emplace_back(0, LineInfo::HEADING, 1, 0);
        c.cMemoryMapLists[0].emplace_back(0x0010, 0xFFFF);
        addLongSymbols(c, 9, 40);
        // With its header this group has 41 records, so 9 of them lie in the second block,
        // followed there by the next two groups.
        addGroup(c, 40);
        addGroup(c, 3);
        // A group without symbols is a lone header, and it must come back as a group of its own.
        addGroup(c, 0);
        addMessages(c, 10, 100);
        // The first byte of the lowest code block and the last byte of the highest one mark both
        // ends of the range.
        c.cRawDataMaps[0][0].Bytes[0] = 0x5A;
        c.cRawDataMaps[0][127].Bytes[511] = 0xA5;
    });
    cod.preWrite();
    ScratchDir dir;
    ASSERT_TRUE(cod.write(dir / "kinds.cod"));
    std::unique_ptr<Cod> read = Cod::make((dir / "kinds.cod").c_str());
    ASSERT_NE(read, nullptr);
    expectSameModel(*read, cod);
    ASSERT_EQ(read->cLocalGroupList.size(), 3u);
    EXPECT_EQ(read->cLocalGroupList[0].Symbols.size(), 40u);
}

TEST(Packing, ModelWithoutRecordsIsItsDirectories) {
    Cod cod;
    cod.addPage();
    cod.addPage();
    cod.preWrite();
    ScratchDir dir;
    ASSERT_TRUE(cod.write(dir / "empty.cod"));
    EXPECT_EQ(readBytes(dir / "empty.cod").size(), 2u * COD_BLOCK_SIZE);
}

// Block numbers are signed 16-bit numbers: 32767 blocks are written, one more is refused and no file
// appears.
TEST(Packing, RefusesFilesOf32768Blocks) {
    ScratchDir dir;
    // 32766 full symbol blocks and one directory make 32767 blocks.
    Cod cod = modelWith([](Cod& c) { addSymbols(c, 32 * 32766); });
    cod.preWrite();
    ASSERT_EQ(cod.countBlocks().total(), 32767u);
    ASSERT_TRUE(cod.write(dir / "most.cod"));
    EXPECT_EQ(readBytes(dir / "most.cod").size(), 32767u * COD_BLOCK_SIZE);
    // The last symbol block is full, so a single symbol more needs block 32768. The numbering is
    // not renewed; the refusal rests on write counting the current tables itself.
    cod.cSymbolList.push_back(symbolNumber(1));
    CapturedRun run = captureRun([&] { EXPECT_FALSE(cod.write(dir / "more.cod")); });
    EXPECT_EQ(run.output, "Error - Cod file '" + (dir / "more.cod") +
                              "' would need 32768 blocks, more than the file format maximum of 32767.\n");
    EXPECT_FALSE(fileExists(dir / "more.cod"));
}

TEST(Packing, WriteFailures) {
    ScratchDir dir;
    Cod cod = modelWith([](Cod& c) { addSymbols(c, 3); });
    cod.preWrite();
    // A directory that already has the name makes opening the file for writing fail.
    std::filesystem::create_directory(dir / "taken.cod");
    CapturedRun run = captureRun([&] { EXPECT_FALSE(cod.write(dir / "taken.cod")); });
    EXPECT_EQ(run.output, "Error - Could not open Cod file '" + (dir / "taken.cod") + "' for writing.\n");
    // The Source of the first directory names the file; an empty one names nothing.
    run = captureRun([&] { EXPECT_FALSE(cod.write()); });
    EXPECT_EQ(run.output, "Error - Could not open Cod file '' for writing.\n");
    Directory::setText(cod.cDirectories[0].SourceLen, cod.cDirectories[0].Source, dir / "named.cod");
    EXPECT_TRUE(cod.write());
    EXPECT_TRUE(fileExists(dir / "named.cod"));
}

TEST(Packing, DiagnosticDump) {
    Cod cod = modelWith([](Cod& c) {
        c.cSymbolList.emplace_back("start", SymbolTypes::address, 5);
        // The constructor's type is overwritten with a value that has no name, so that the dump
        // has to fall back to its text for a bad type.
        c.cSymbolList.back().SymbolType = 200;
        c.cLineInfoTables[0].emplace_back(2, LineInfo::FIRST_WORD, 12, 0x34);
        c.cMemoryMapLists[0].emplace_back(0x10, 0x23);
        c.cLongSymbolList.push_back(longSymbol("counter", 0x20));
    });
    std::ostringstream out;
    // Printing does not need preWrite to have run first.
    cod.print(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("Directory[0]=\nDirectory: \n   SourceLen=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   CodType=1\n"), std::string::npos);
    EXPECT_NE(text.find("Symbol:    NameLen=  5,  Name=        start,  SymbolType=200,  SymbolValue=   5, "
                        "<bad type>\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find(
            "LineInfoTable[0]=\nLineInfo:    FileNum=  2,  Flags=0x80,  Line=   12,  CodeAddress=0x0034\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("MemoryMap:    Start=0x0010,  Last=0x0023\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("LongSymbol:    NameLen=  7,  Type= 47,  Value=0x00000020,  Name= counter, <constant>\n\n"),
        std::string::npos)
        << text;
}

// The dump shows what a model holds of the executable's names (symbols, sources, the executable's own
// name) with control characters as \x and two hexadecimal digits, so that no name ends a line of it.
TEST(Packing, DiagnosticDumpShowsNamesEscaped) {
    struct Case {
        const char* what;
        std::function<void(Cod&)> fill;
        // The expected text contains a real backslash, x and two digits, together with enough of
        // the surrounding line to show which field it belongs to.
        const char* shown;
    } cases[] = {
        {"symbol", [](Cod& c) { c.cSymbolList.emplace_back("s\nError - x", SymbolTypes::address, 5); },
         "Name=s\\x0aError - x,  "},
        {"source file", [](Cod& c) { c.cSourceNameList.emplace_back("a\x1b[2J.asm"); },
         ",  FileName=a\\x1b[2J.asm\n"},
        {"long symbol", [](Cod& c) { c.cLongSymbolList.push_back(longSymbol("long\rname", 1)); },
         ",  Name= long\\x0dname, "},
        {"debug message and its type", [](Cod& c) { c.cDebugMsgList.emplace_back(0, '\n', 3, "m\ts"); },
         ",  Type=\\x0a,  MsgLen=  3,  Msg= m\\x09s\n"},
        {"executable's name in the directory",
         [](Cod& c) { Directory::setText(c.cDirectories[0].SourceLen, c.cDirectories[0].Source, "p\n.cod"); },
         "   Source=p\\x0a.cod\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        modelWith(c.fill).print(out);
        const std::string text = out.str();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        // Newlines are exempt because the dump ends its own lines with them; a raw one inside a
        // name is caught by the search above. The cast matters where char is signed, since bytes
        // from 0x80 up would be negative there and count as control characters.
        EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](char ch) {
            return ch != '\n' && (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F);
        })) << text;
    }
}

} // namespace
