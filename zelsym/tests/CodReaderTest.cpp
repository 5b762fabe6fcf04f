// The COD reader on files that are not what the writer makes: cut short, with block numbers beyond the
// file, with directory chains that come back, with tables that overlap.
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Two pages with one record in every table: blocks 0-1 directories, 2-3 code, 4 symbols, 5 names, 6-7
// line tables, 8 local variables, 9-10 memory maps, 11 long symbols, 12 debug messages.
std::vector<uint8_t> everyTableFile() {
    Cod cod;
    cod.addPage();
    cod.addPage();
    // The second page's byte goes into code block 1, not 0, so its index entry is the second
    // 16-bit word of that page's directory. The "code block beyond the file" row relies on this
    // when it changes DIR1 + 2.
    cod.cRawDataMaps[0][0].Bytes[0] = 1;
    cod.cRawDataMaps[1][1].Bytes[0] = 2;
    cod.cSymbolList.emplace_back("sym", SymbolTypes::address, 1);
    cod.cSourceNameList.emplace_back("a.asm");
    cod.cLineInfoTables[0].emplace_back(0, LineInfo::NO_CODE, 1, 0);
    cod.cLineInfoTables[1].emplace_back(0, LineInfo::FIRST_WORD, 2, 0x8000);
    cod.cLocalGroupList.emplace_back(1, 2, std::vector<Symbol>{Symbol("loc", SymbolTypes::local, 3)});
    cod.cMemoryMapLists[0].emplace_back(0, 1);
    cod.cMemoryMapLists[1].emplace_back(0x200, 0x201);
    LongSymbol& s = cod.cLongSymbolList.emplace_back();
    s.NameLen = 3;
    s.Name = "sym";
    s.Type = 46;
    s.Value = 1;
    cod.cDebugMsgList.emplace_back(5, 'a', 1, "m");
    cod.preWrite();
    ScratchDir dir;
    // EXPECT is used because ASSERT needs a function that returns void. The size check below
    // guards the layout: the offsets and block numbers in damageCases fit only a file of these 13
    // blocks.
    EXPECT_TRUE(cod.write(dir / "every.cod"));
    std::vector<uint8_t> bytes = readBytes(dir / "every.cod");
    EXPECT_EQ(bytes.size(), 13u * COD_BLOCK_SIZE);
    return bytes;
}

// Stores the low byte first, so 0xFFFD becomes FD FF. An offset past the end makes at() throw
// instead of writing outside the buffer.
void poke16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

struct DamageCase {
    const char* label;
    size_t offset; // of a 16-bit field; 0 with `keep` set cuts the file instead
    uint16_t value;
    size_t keep;
    const char* ending;
    size_t offset2 = 0; // a second field, when not 0
    uint16_t value2 = 0;
};

// The second page's directory is block 1, so adding DIR1 to a field's offset reaches the same
// field of the second page.
constexpr size_t DIR1 = COD_BLOCK_SIZE;

// Block 40 lies past the last block, 12, while 0xFFFF and 0xFFFD are -1 and -3 as signed 16-bit
// numbers. Writing 1 at DIR1 + 441 makes the second directory name itself as the next one. The row
// with two fields stretches a line table over blocks 1 to 12, all inside the file, so a check
// against the file size alone would let it pass. The last row keeps blocks 0 to 9: the tables
// before the memory maps stay whole and block 10 is lost.
const DamageCase damageCases[] = {
    {"shorter than a block", 0, 0, 511, "' does not have a properly formed first directory."},
    {"next directory beyond the file", 441, 40, 0, "' does not have a properly formed linked directory."},
    {"directory chain that comes back", DIR1 + 441, 1, 0,
     "' does not have a properly formed linked directory."},
    {"directory chain to a negative block", DIR1 + 441, 0xFFFF, 0,
     "' does not have a properly formed linked directory."},
    {"symbol table beyond the file", 428, 40, 0, "' does not have a proper symbol table."},
    {"symbol table from a negative block", 426, 0xFFFD, 0, "' does not have a proper symbol table."},
    {"name table beyond the file", 432, 40, 0, "' does not have a proper name table."},
    {"second page's line table beyond the file", DIR1 + 436, 40, 0,
     "' does not have a proper line info table."},
    {"line table over the whole file", 434, 1, 0, "' does not have a proper line info table.", 436, 12},
    {"memory map beyond the file", 445, 40, 0, "' does not have a proper memory map table."},
    {"long symbols beyond the file", 464, 40, 0, "' does not have a proper long symbol table."},
    {"local variables beyond the file", 449, 40, 0, "' does not have a proper local vars table."},
    {"debug messages beyond the file", 468, 40, 0, "' does not have a proper debug message table."},
    {"code block beyond the file", DIR1 + 2, 40, 0, "' does not have a proper Index."},
    {"cut inside the memory maps", 0, 0, 10 * COD_BLOCK_SIZE, "' does not have a proper memory map table."},
};

class Damaged : public testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, IsRefusedWithTheTablesMessage) {
    const DamageCase& c = GetParam();
    std::vector<uint8_t> bytes = everyTableFile();
    if (c.keep)
        bytes.resize(c.keep);
    else
        poke16(bytes, c.offset, c.value);
    if (c.offset2)
        poke16(bytes, c.offset2, c.value2);
    std::unique_ptr<Cod> read;
    CapturedRun run = captureRun([&] { read = Cod::make(ByteView(bytes.data(), bytes.size()), "bad.cod"); });
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(run.output, std::string("Error - Cod file 'bad.cod") + c.ending + "\n");
    EXPECT_EQ(run.errors, 1);
    // Given back instead of printed, in the same words.
    ReadOutcome<Cod> outcome;
    CapturedRun quiet =
        captureRun([&] { outcome = readCod(ByteView(bytes.data(), bytes.size()), "bad.cod"); });
    EXPECT_FALSE(outcome);
    // The message comes without the "Error - " prefix and the newline. Comparing with a list of
    // one also requires that the reader reports no second fault for the same file.
    EXPECT_EQ(outcome.messages, std::vector<std::string>{std::string("Cod file 'bad.cod") + c.ending});
    EXPECT_EQ(quiet.output, "");
    EXPECT_EQ(quiet.errors, 0);
}

INSTANTIATE_TEST_SUITE_P(CodReader, Damaged, testing::ValuesIn(damageCases));

// Backs up the damage cases: if the untouched file were refused as well, their refusals would
// prove nothing about the changed fields.
TEST(CodReader, SoundFileReadsWhole) {
    std::vector<uint8_t> bytes = everyTableFile();
    std::unique_ptr<Cod> read = Cod::make(ByteView(bytes.data(), bytes.size()), "every.cod");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->cDirectories.size(), 2u);
    EXPECT_EQ(read->cSymbolList.size(), 1u);
    EXPECT_EQ(read->cLineInfoTables[1],
              (std::vector<LineInfo>{LineInfo(0, LineInfo::FIRST_WORD, 2, 0x8000)}));
    ASSERT_EQ(read->cLocalGroupList.size(), 1u);
    EXPECT_EQ(std::string(read->cLocalGroupList[0].Symbols.at(0).Name), "loc");
    EXPECT_EQ(read->cRawDataMaps[1].at(1).Bytes[0], 2);
}

TEST(CodReader, TableThatEndsBeforeItStartsIsEmpty) {
    std::vector<uint8_t> bytes = everyTableFile();
    // Blocks 5 to 4 make a range with nothing in it. The reader takes that as an absent table and
    // not as damage, so the file is accepted without its one symbol.
    poke16(bytes, 426, 5); // SymTab above SymEnd (4)
    std::unique_ptr<Cod> read = Cod::make(ByteView(bytes.data(), bytes.size()), "every.cod");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->cSymbolList.empty());
}

TEST(CodReader, OneBlockIsOneEmptyPage) {
    Cod cod;
    cod.addPage();
    Block block;
    cod.cDirectories[0].pack(block);
    std::unique_ptr<Cod> read = Cod::make(ByteView(block.Bytes, COD_BLOCK_SIZE), "one.cod");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->cDirectories.size(), 1u);
    // A page has its entry in these lists even when it holds no records. The sizes are asserted
    // first because indexing [0] below is undefined on an empty vector.
    ASSERT_EQ(read->cLineInfoTables.size(), 1u);
    ASSERT_EQ(read->cMemoryMapLists.size(), 1u);
    ASSERT_EQ(read->cRawDataMaps.size(), 1u);
    EXPECT_TRUE(read->cLineInfoTables[0].empty() && read->cMemoryMapLists[0].empty() &&
                read->cRawDataMaps[0].empty());
}

// Slots that equal an empty slot are skipped; a long-symbol length byte with its top bit set, or one
// that runs past the block, ends the block's records.
TEST(CodReader, MakersSkipEmptySlotsAndStopAtBadLengths) {
    // Line records are 6 bytes apart, so slot 0 stays untouched, slot 1 is real and slot 2 is
    // empty. Finding slot 1 shows that an empty slot does not end the block.
    Block lines;
    LineInfo(0, LineInfo::HEADING, 1, 0).pack(lines.Bytes + 6);
    LineInfo(0, 0x55, 0, 0).pack(lines.Bytes + 12); // empty whatever its flags
    std::vector<LineInfo> read;
    LineInfo::maker(lines, Cod::makeLineInfoHook, &read);
    EXPECT_EQ(read, (std::vector<LineInfo>{LineInfo(0, LineInfo::HEADING, 1, 0)}));

    Block longs;
    // A record takes 7 bytes besides its name, so this one fills bytes 0 to 7 and the next length
    // byte is at 8.
    longs.Bytes[0] = 1;
    longs.Bytes[1] = 'a';
    longs.Bytes[8] = 0x80;
    Cod cod;
    LongSymbol::maker(longs, Cod::makeLongSymbolHook, &cod);
    ASSERT_EQ(cod.cLongSymbolList.size(), 1u);
    EXPECT_EQ(cod.cLongSymbolList[0].Name, "a");
    Block tail;
    // 127 is the longest name a length byte can give with its top bit clear, and such a record
    // takes 134 bytes. Three of them end at byte 402, where the fourth begins.
    tail.Bytes[0] = 127;
    tail.Bytes[134] = 127;
    tail.Bytes[268] = 127;
    tail.Bytes[402] = 127; // would end at byte 536
    cod.cLongSymbolList.clear();
    LongSymbol::maker(tail, Cod::makeLongSymbolHook, &cod);
    EXPECT_EQ(cod.cLongSymbolList.size(), 3u);
}

TEST(CodReader, MissingFile) {
    ScratchDir dir;
    std::unique_ptr<Cod> read;
    CapturedRun run = captureRun([&] { read = Cod::make((dir / "none.cod").c_str()); });
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(run.output, "Error - Could not open Cod file '" + (dir / "none.cod") + "' for reading.\n");
}

} // namespace
