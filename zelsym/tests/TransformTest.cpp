// What the transformation makes of an executable, without a listing: the output names, the identification,
// the code blocks and memory maps per 64 KB page, the source names and the symbols.
#include "Coff2Cod.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* coffFile;
    const char* codFile;
};

// The cases fix two rules: an ending counts as one only in the last part of the path, so
// "a.b/prog" keeps its directory and gains ".cod", and both the slash and the backslash separate
// directories on whatever platform the test runs.
const NameCase nameCases[] = {
    {"prog.cof", "prog.cod"},     {"prog", "prog.cod"},           {"dir\\prog.cof", "dir\\prog.cod"},
    {"a.b/prog", "a.b/prog.cod"}, {"a.b\\prog", "a.b\\prog.cod"}, {"sub/x.y.cof", "sub/x.y.cod"},
    {"/abs/p.out", "/abs/p.cod"}, {"c:\\w\\p.o", "c:\\w\\p.cod"},
};

TEST(Transform, OutputFilesBesideTheExecutable) {
    for (const NameCase& c : nameCases) {
        EXPECT_EQ(Coff2Cod::outputFileName(c.coffFile, ".cod"), c.codFile) << c.coffFile;
        // The expected listing name is the COD name with its last four characters exchanged, so
        // the table needs no third column.
        std::string listing = c.codFile;
        EXPECT_EQ(Coff2Cod::outputFileName(c.coffFile, ".lst"),
                  listing.replace(listing.size() - 4, 4, ".lst"));
    }
}

// The address counts locations of the device, as in a section header, not bytes.
struct Section {
    const char* name;
    uint32_t flags;
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// What one 64 KB page should hold: byte ranges within the page, with both ends included, and the
// numbers of its 512-byte blocks in ascending order.
struct PageExpectation {
    std::vector<MemoryMap> memoryMap;
    std::vector<int> blocks;
};

// The position in pages is the page number, so pages below the first code are listed too, with
// nothing in them.
struct LayoutCase {
    const char* label;
    uint16_t device;
    std::vector<Section> sections;
    std::vector<PageExpectation> pages;
};

// Neighbouring bytes differ, so a byte that lands in the wrong place can be seen.
std::vector<uint8_t> counting(size_t n, uint8_t first = 1) {
    std::vector<uint8_t> bytes(n);
    for (size_t k = 0; k < n; ++k)
        bytes[k] = static_cast<uint8_t>(first + k);
    return bytes;
}

// Expected ranges are in bytes. Location 0x100 with two bytes a word is byte 0x200, so four bytes
// end at 0x203, in block 0x200 >> 9 = 1. Three bytes at location 0x10 cover 0x20 to 0x22 and are
// rounded up to the end of their word, 0x23; with one byte a word they end at 0x12. A section at
// 0xFFF0 of 0x20 bytes is split into 0xFFF0 to 0xFFFF, block 127 of page 0, and 0x0000 to 0x000F,
// block 0 of page 1.
const LayoutCase layoutCases[] = {
    {"code in page 0 only",
     CORE14_DEVICE,
     {{".code", STYP_TEXT, 0x100, counting(4)}},
     {{{{0x200, 0x203}}, {1}}}},
    {"code only in page 2",
     CORE16E_DEVICE,
     {{".code", STYP_TEXT, 0x20000, counting(2)}},
     {{{}, {}}, {{}, {}}, {{{0x0000, 0x0001}}, {0}}}},
    {"a section across a page boundary",
     CORE16E_DEVICE,
     {{".code", STYP_TEXT, 0xFFF0, counting(0x20)}},
     {{{{0xFFF0, 0xFFFF}}, {127}}, {{{0x0000, 0x000F}}, {0}}}},
    {"two bytes a word: a range ends on the last byte of its word",
     CORE14_DEVICE,
     {{".romtab", STYP_ROMDATA, 0x10, counting(3)}},
     {{{{0x0020, 0x0023}}, {0}}}},
    {"one byte a word: a range ends on its last byte",
     CORE16E_DEVICE,
     {{".romtab", STYP_ROMDATA, 0x10, counting(3)}},
     {{{{0x0010, 0x0012}}, {0}}}},
    {"sections in address order, data memory and empty sections left out",
     CORE12_DEVICE,
     {{".late", STYP_TEXT, 0x300, counting(2)},
      {".early", STYP_TEXT, 0x010, counting(2)},
      {".idata", STYP_DATA, 0x000, counting(2)},
      {".actrec", STYP_ACTREC, 0x000, counting(2)},
      {".empty", STYP_TEXT, 0x000, {}}},
     {{{{0x0020, 0x0021}, {0x0600, 0x0601}}, {0, 3}}}},
};

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PagesMemoryMapsAndBlocks) {
    const LayoutCase& c = GetParam();
    CoffBuilder b("p.cof");
    // The ROM width is 14 in every case, even for CORE16E_DEVICE, whose expected ranges count one
    // byte a word. The layout therefore has to follow the device type and not this width.
    b.flags(F_EXEC).processor(c.device, 14, 8);
    for (const Section& s : c.sections)
        b.section(s.name, s.flags, s.address, s.bytes);
    Coff coff = b.build();
    Coff2Cod converter;
    Cod* cod = converter.transform(coff, 0, true);
    ASSERT_NE(cod, nullptr);
    // The three sizes are asserted before the loop, which indexes the lists by page number.
    ASSERT_EQ(cod->cDirectories.size(), c.pages.size());
    ASSERT_EQ(cod->cMemoryMapLists.size(), c.pages.size());
    ASSERT_EQ(cod->cLineInfoTables.size(), c.pages.size());
    for (size_t k = 0; k < c.pages.size(); ++k) {
        // HighAddr carries the page number, the part of a byte address above its low 16 bits.
        EXPECT_EQ(cod->cDirectories[k].HighAddr, static_cast<int16_t>(k));
        EXPECT_EQ(cod->cMemoryMapLists[k], c.pages[k].memoryMap) << "page " << k;
        std::vector<int> keys;
        for (const auto& entry : cod->cRawDataMaps[k])
            keys.push_back(entry.first);
        EXPECT_EQ(keys, c.pages[k].blocks) << "page " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Transform, Layout, testing::ValuesIn(layoutCases));

TEST(Transform, SectionBytesInTheirBlocks) {
    CoffBuilder b("p.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    b.section(".a", STYP_TEXT, 0x0FF, counting(6, 0x10));    // bytes 0x1FE to 0x203, across two blocks
    b.section(".b", STYP_ROMDATA, 0x101, counting(3, 0xA0)); // over part of .a, and later in address order
    Coff coff = b.build();
    Coff2Cod converter;
    Cod* cod = converter.transform(coff, 0, true);
    ASSERT_NE(cod, nullptr);
    // .a puts 0x10 and 0x11 at the end of block 0 and 0x12 to 0x15 at the start of block 1. .b
    // begins at byte 0x101 * 2 = 0x202, offset 2 of block 1, so its A0 and A1 replace 0x14 and
    // 0x15. The last expected byte, 0x00, completes the word of .b's odd third byte.
    const Block& first = cod->cRawDataMaps[0].at(0);
    const Block& second = cod->cRawDataMaps[0].at(1);
    EXPECT_EQ(first.Bytes[0x1FE], 0x10);
    EXPECT_EQ(first.Bytes[0x1FF], 0x11);
    EXPECT_EQ(std::vector<uint8_t>(second.Bytes, second.Bytes + 6),
              (std::vector<uint8_t>{0x12, 0x13, 0xA0, 0xA1, 0xA2, 0x00}));
}

TEST(Transform, Identification) {
    CoffBuilder b("dir/prog.cof");
    b.flags(F_EXEC | F_EXTENDED).processor(CORE16E_DEVICE, 8, 8);
    b.section(".code", STYP_TEXT, 0, counting(2));
    Coff coff = b.build();
    Coff2Cod converter;
    Cod* cod = converter.transform(coff, 0, true);
    ASSERT_NE(cod, nullptr);
    // The texts of a directory are read with their stored lengths. The Source field holds the name
    // of the COD file with its path, not that of the executable.
    const Directory& d = cod->cDirectories[0];
    EXPECT_EQ(Directory::text(d.SourceLen, d.Source), "dir/prog.cod");
    EXPECT_EQ(Directory::text(d.VersionLen, d.Version), "ZELSYM 3.93");
    EXPECT_EQ(Directory::text(d.ProcessorLen, d.Processor), "QVE333");
    EXPECT_EQ(d.IsExtended, 1);
    EXPECT_EQ(d.CodType, 1);
    EXPECT_EQ(d.CompilerLen, 0);
    EXPECT_EQ(converter.codFileName(), "dir/prog.cod");
}

// The Source field holds 63 characters; a longer path is cut there, and the file still goes where the
// whole path says.
TEST(Transform, LongCodPathIsCutInTheDirectoryOnly) {
    // With 70 characters the directory alone is longer than the field, so the expected text is 63
    // times 'd', without the slash or the file name.
    const std::string directory(70, 'd');
    CoffBuilder b(directory + "/prog.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    b.section(".code", STYP_TEXT, 0, counting(2));
    Coff coff = b.build();
    Coff2Cod converter;
    Cod* cod = converter.transform(coff, 0, true);
    ASSERT_NE(cod, nullptr);
    EXPECT_EQ(Directory::text(cod->cDirectories[0].SourceLen, cod->cDirectories[0].Source),
              directory.substr(0, 63));
    EXPECT_EQ(converter.codFileName(), directory + "/prog.cod");
}

// build works on a builder that already has the file name, the F_EXEC flag and CORE14_DEVICE, so a
// case adds or overrides just what leads to its refusal.
struct RefusalCase {
    const char* label;
    std::function<void(CoffBuilder&)> build;
    std::string message;
};

// The limits are tried one step beyond what is allowed: 63 characters against 62, and 257 files
// against 256. The processor case has no section at all, yet expects the processor message alone,
// so that check has to come before the one for sections.
const RefusalCase refusalCases[] = {
    {"unsupported processor", [](CoffBuilder& b) { b.processor(0x1234, 14, 8); },
     "Error - Unsupported processor type 0x1234 in file 'p.cof'.\n"},
    {"no code or romdata with bytes",
     [](CoffBuilder& b) {
         // Neither section counts: the first is code without bytes, the second has a byte but is
         // data memory.
         b.section(".empty", STYP_TEXT, 0, {});
         b.section(".idata", STYP_DATA, 0, {1});
     },
     "Error - Coff file 'p.cof' must contain at least one 'code' or 'romdata' section.\n"},
    {"code beyond what a COD file addresses",
     [](CoffBuilder& b) {
         // With two bytes a word this is byte 0xFFFFFFFE, in page 0xFFFF, while page numbers are
         // compared as int16_t, which ends at 0x7FFF.
         b.section(".far", STYP_TEXT, 0x7FFFFFFF, {1, 2});
     },
     "Error - Section '.far' lies beyond the program memory that a Cod file can address.\n"},
    {"a source name of 63 characters",
     [](CoffBuilder& b) {
         b.section(".code", STYP_TEXT, 0, {1, 2});
         sourceFile(b, std::string(63, 's'));
     },
     "Error - Source file '" + std::string(63, 's') +
         "' name exceeds file format maximum of 62 characters.\n"},
    {"more than 256 source files",
     [](CoffBuilder& b) {
         b.section(".code", STYP_TEXT, 0, {1, 2});
         for (int k = 0; k < 257; ++k)
             sourceFile(b, "f" + std::to_string(k) + ".asm");
     },
     "Error - Coff file 'p.cof' names more than the file format maximum of 256 source files.\n"},
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, IsReportedAndGivesNoModel) {
    CoffBuilder b("p.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    GetParam().build(b);
    Coff coff = b.build();
    Coff2Cod converter;
    // The output must equal the message exactly and the error count must be 1, so a refusal may
    // not set off a second report.
    CapturedRun run = captureRun([&] { EXPECT_EQ(converter.transform(coff, 0, false), nullptr); });
    EXPECT_EQ(run.output, GetParam().message);
    EXPECT_EQ(run.errors, 1);
}

INSTANTIATE_TEST_SUITE_P(Transform, Refusal, testing::ValuesIn(refusalCases));

TEST(Transform, SourceNames) {
    CoffBuilder b("p.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    b.section(".code", STYP_TEXT, 0, {1, 2});
    sourceFile(b, std::string(62, 'n'));
    // It comes second so that f0.asm at index 1 below proves that it takes up no place.
    sourceFile(b, "hidden.asm", 0, 1); // bit 0 of x_flags: no name, not listed
    // Together with the 62-character name this makes 256 listed files, exactly the maximum.
    // Counting the hidden entry or the last one would bring on the refusal for too many files.
    for (int k = 0; k < 255; ++k)
        sourceFile(b, "f" + std::to_string(k) + ".asm");
    // Nothing follows this entry, so reading a name behind it would go past the end of the symbol
    // table.
    b.symbol(".file", 0, -2, C_FILE); // the table's last entry, without its aux_file
    Coff coff = b.build();
    Coff2Cod converter;
    Cod* cod = converter.transform(coff, 0, true);
    ASSERT_NE(cod, nullptr);
    ASSERT_EQ(cod->cSourceNameList.size(), 256u);
    EXPECT_EQ(std::string(cod->cSourceNameList[0].FileName), std::string(62, 'n'));
    EXPECT_EQ(std::string(cod->cSourceNameList[1].FileName), "f0.asm");
    EXPECT_EQ(std::string(cod->cSourceNameList[255].FileName), "f254.asm");
}

TEST(Transform, Symbols) {
    CoffBuilder b("p.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    int16_t code = static_cast<int16_t>(b.section(".code", STYP_TEXT, 0, {1, 2}));
    int16_t rom = static_cast<int16_t>(b.section(".rom", STYP_ROMDATA, 0x10, {1, 2}));
    int16_t idata = static_cast<int16_t>(b.section(".idata", STYP_DATA, 0x20, {1}));
    int16_t udata = static_cast<int16_t>(b.bssSection(".udata", 0, 0x30, 1));
    int16_t actrec = static_cast<int16_t>(b.section(".actrec", STYP_ACTREC, 0x40, {1}));
    // The name is one character too long for a short record and the value too large for 16 bits,
    // so the short record is expected to hold "thirteen_cha" and 0x2345.
    b.symbol("thirteen_char", 0x12345, code, C_EXT);
    b.symbol("table", 0x10, rom, C_STAT);
    b.symbol("init", 0x20, idata, C_LABEL);
    b.symbol("buffer", 0x30, udata, C_EXT);
    b.symbol("frame", 0x40, actrec, C_EXT);
    // The file has five sections, so number 9 refers to none. The symbol is still expected, with
    // the type of the data symbols.
    b.symbol("nosection", 5, 9, C_EXT);
    // The next three symbols must not appear: one undefined, one absolute with section number -1,
    // and one of class C_FCN.
    b.symbol("undefined", 0, 0, C_EXT);
    b.symbol("absolute", 7, -1, C_EXT);
    b.symbol("function", 0, code, C_FCN);
    // An aux entry whose bytes read like a symbol of the code section is never taken for one.
    b.function("f", 0, code);
    syment fake{};
    std::memcpy(fake._n_name, "fake", 4);
    fake.n_scnum = code;
    fake.n_sclass = C_EXT;
    b.aux(fake);
    b.symbol(std::string(130, 'L'), 0xCAFE, code, C_EXT);
    Coff coff = b.build();
    Coff2Cod converter;
    Cod* cod = nullptr;
    CapturedRun run = captureVerboseRun([&] { cod = converter.transform(coff, 0, true); });
    ASSERT_NE(cod, nullptr);
    EXPECT_EQ(run.output, "Warning - Symbol '" + std::string(130, 'L') +
                              "' name exceeds file format maximum of 127 characters; it is cut to 127.\n");

    // Type 46 is expected for symbols in code and ROM data sections, 47 for the other listed ones.
    struct Expected {
        std::string name;
        int type;
        uint32_t value;
    };
    const std::vector<Expected> expected = {
        {"thirteen_char", 46, 0x12345},
        {"table", 46, 0x10},
        {"init", 47, 0x20},
        {"buffer", 47, 0x30},
        {"frame", 47, 0x40},
        {"nosection", 47, 5},
        {"f", 46, 0},
        {std::string(127, 'L'), 46, 0xCAFE},
    };
    // Both lists must keep the order of the symbol table, as they are compared by index. The sizes
    // are asserted first so that the loop stays inside them.
    ASSERT_EQ(cod->cSymbolList.size(), expected.size());
    ASSERT_EQ(cod->cLongSymbolList.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const Symbol& s = cod->cSymbolList[k];
        EXPECT_EQ(std::string(s.Name, s.NameLen), expected[k].name.substr(0, 12)) << k;
        EXPECT_EQ(s.SymbolType, expected[k].type) << k;
        EXPECT_EQ(s.SymbolValue, static_cast<uint16_t>(expected[k].value)) << k;
        const LongSymbol& l = cod->cLongSymbolList[k];
        EXPECT_EQ(l.Name, expected[k].name) << k;
        EXPECT_EQ(l.NameLen, expected[k].name.size()) << k;
        EXPECT_EQ(l.Type, expected[k].type) << k;
        EXPECT_EQ(l.Value, expected[k].value) << k;
    }
}

// Many symbols may share one long name of the string table: each gets its cut record, the name one
// warning, which quotes it whole.
TEST(Transform, LongNameSharedBySymbolsIsWarnedOnce) {
    CoffBuilder b("p.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    int16_t code = static_cast<int16_t>(b.section(".code", STYP_TEXT, 0, {1, 2}));
    // One warning quotes 10000 characters, so repeating it for each of the 1000 symbols would give
    // about 10 million.
    const std::string name(10000, 'L');
    const uint32_t symbols = 1000;
    // The value k tells the symbols apart, as their names are all the same after the cut.
    for (uint32_t k = 0; k < symbols; ++k)
        b.tableSymbol(name, k, code, C_STAT);
    Coff coff = b.build();
    Coff2Cod converter;
    Cod* cod = nullptr;
    CapturedRun run = captureVerboseRun([&] { cod = converter.transform(coff, 0, true); });
    ASSERT_NE(cod, nullptr);
    // Comparing the whole output rules out a second warning as well as a shortened name.
    EXPECT_EQ(run.output, "Warning - Symbol '" + name +
                              "' name exceeds file format maximum of 127 characters; it is cut to 127.\n");
    ASSERT_EQ(cod->cLongSymbolList.size(), symbols);
    for (uint32_t k = 0; k < symbols; ++k) {
        EXPECT_EQ(cod->cLongSymbolList[k].Name, std::string(127, 'L')) << k;
        EXPECT_EQ(cod->cLongSymbolList[k].Value, k) << k;
    }
}

} // namespace
