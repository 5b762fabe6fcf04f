// Whole COD files of converted executables, checked byte by byte at the format's offsets (the date and
// time of the run masked) and read back into the model that was written.
#include "Coff2Cod.h"
#include "ZelsymTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Converts, numbers and writes; the file's bytes, and the model read back equals the one written.
std::vector<uint8_t> convertAndReadBack(const Coff& coff, bool noListing) {
    Coff2Cod converter;
    Cod* cod = converter.transform(coff, 0, noListing);
    EXPECT_NE(cod, nullptr);
    if (!cod)
        return {};
    cod->preWrite();
    EXPECT_TRUE(cod->write(converter.codFileName()));
    std::unique_ptr<Cod> read = Cod::make(converter.codFileName().c_str());
    EXPECT_NE(read, nullptr);
    if (read)
        expectSameModel(*read, *cod);
    return readBytes(converter.codFileName());
}

// A Core14 program in one page: code at 0, a ROM table at word 0x10, data memory, four symbols, one source
// file with a line record for each code word.
Coff onePageProgram() {
    CoffBuilder b("p.cof");
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    uint32_t file = sourceFile(b, "p.asm");
    int16_t code = static_cast<int16_t>(b.section(".code", STYP_TEXT, 0, words({0x3012, 0x00A0, 0x2802})));
    int16_t table = static_cast<int16_t>(b.section(".romtab", STYP_ROMDATA, 0x10, {1, 2, 3}));
    int16_t data = static_cast<int16_t>(b.bssSection(".udata", 0, 0x20, 2));
    b.symbol("start", 0, code, C_EXT);
    b.symbol("loop", 2, code, C_LABEL);
    b.symbol("counter", 0x20, data, C_STAT);
    b.symbol("a_very_long_name_here", 0x10, table, C_EXT);
    endOfFile(b);
    b.line(".code", file, 2, 0).line(".code", file, 3, 1).line(".code", file, 4, 2);
    return b.build();
}

TEST(CodFile, OnePageByteByByte) {
    ScratchDir dir(true);
    dir.write("p.asm", "; demo\r\nstart movlw 0x12\nmovwf 0x20\nloop goto loop\n");
    std::vector<uint8_t> bytes;
    {
        ReporterScope quiet;
        bytes = convertAndReadBack(onePageProgram(), false);
    }

    // Blocks: directory, code, short symbols, source names, line records, memory map, long symbols.
    ExpectedImage e(7);
    e.firstDirectory("p.cod", "QVF381");
    e.le16(0, 0, 1);                   // Index[0]
    e.le16(0, 426, 2).le16(0, 428, 2); // SymTab, SymEnd
    e.le16(0, 430, 3).le16(0, 432, 3); // NamTab, NamEnd
    e.le16(0, 434, 4).le16(0, 436, 4); // LineTab, LineEnd
    e.le16(0, 443, 5).le16(0, 445, 5); // MemMapOfs, MemMapEnd
    e.le16(0, 462, 6).le16(0, 464, 6); // LSymTab, LSymEnd
    e.bytes(1, 0x00, {0x12, 0x30, 0xA0, 0x00, 0x02, 0x28});
    e.bytes(1, 0x20, {1, 2, 3});
    struct Short {
        const char* name;
        uint8_t type;
        uint16_t value;
    };
    const Short shorts[] = {
        {"start", 46, 0}, {"loop", 46, 2}, {"counter", 47, 0x20}, {"a_very_long_", 46, 0x10}};
    for (size_t k = 0; k < 4; ++k)
        e.counted(2, 16 * k, shorts[k].name)
            .byte(2, 16 * k + 13, shorts[k].type)
            .le16(2, 16 * k + 14, shorts[k].value);
    e.counted(3, 0, "p.asm");
    for (size_t k = 0; k < 8; ++k)
        e.byte(4, 6 * k + 1, 0x02).le16(4, 6 * k + 2, 1);
    e.byte(4, 49, 0x90).le16(4, 50, 1);
    e.byte(4, 55, 0x80).le16(4, 56, 2).le16(4, 58, 0);
    e.byte(4, 61, 0x80).le16(4, 62, 3).le16(4, 64, 1);
    e.byte(4, 67, 0x80).le16(4, 68, 4).le16(4, 70, 2);
    e.le16(5, 0, 0x0000).le16(5, 2, 0x0005).le16(5, 4, 0x0020).le16(5, 6, 0x0023);
    size_t at = 0;
    for (const Short& s : {Short{"start", 46, 0}, Short{"loop", 46, 2}, Short{"counter", 47, 0x20},
                           Short{"a_very_long_name_here", 46, 0x10}}) {
        std::string name = s.name;
        e.counted(6, at, name).le16(6, at + 1 + name.size(), s.type).be32(6, at + 3 + name.size(), s.value);
        at += name.size() + 7;
    }
    EXPECT_EQ(maskDateTime(bytes), e.image());
}

// Core16E code in pages 0 and 2, one section across the end of page 1, no symbols (a stripped
// executable): three directories, page 1 without code of its own below its last block.
TEST(CodFile, SeveralPagesByteByByte) {
    ScratchDir dir(true);
    CoffBuilder b("s.cof");
    b.flags(F_EXEC | F_LNNO | F_LSYMS | F_EXTENDED).processor(CORE16E_DEVICE, 8, 8);
    b.section(".c0", STYP_TEXT, 0, {0x12, 0x0E, 0x00, 0x00});
    std::vector<uint8_t> span(0x20);
    for (size_t k = 0; k < span.size(); ++k)
        span[k] = static_cast<uint8_t>(k);
    b.section(".span", STYP_TEXT, 0x1FFF0, span);
    b.section(".c2", STYP_ROMDATA, 0x20400, {0xAA, 0xBB, 0xCC});
    std::vector<uint8_t> bytes;
    {
        ReporterScope quiet;
        bytes = convertAndReadBack(b.build(), true);
    }

    // Blocks: three directories, code blocks 3 to 6, one memory-map block per page.
    ExpectedImage e(10);
    e.firstDirectory("s.cod", "QVE333").byte(0, 470, 1);
    e.le16(0, 0, 3).le16(0, 441, 1).le16(0, 443, 7).le16(0, 445, 7);
    e.le16(1, 2 * 127, 4).le16(1, 439, 1).le16(1, 441, 2).le16(1, 443, 8).le16(1, 445, 8).le16(1, 451, 1);
    e.le16(2, 0, 5).le16(2, 4, 6).le16(2, 439, 2).le16(2, 443, 9).le16(2, 445, 9).le16(2, 451, 1);
    e.bytes(3, 0, {0x12, 0x0E, 0x00, 0x00});
    e.bytes(4, 0x1F0, std::vector<uint8_t>(span.begin(), span.begin() + 16));
    e.bytes(5, 0, std::vector<uint8_t>(span.begin() + 16, span.end()));
    e.bytes(6, 0, {0xAA, 0xBB, 0xCC});
    e.le16(7, 0, 0x0000).le16(7, 2, 0x0003);
    e.le16(8, 0, 0xFFF0).le16(8, 2, 0xFFFF);
    e.le16(9, 0, 0x0000).le16(9, 2, 0x000F).le16(9, 4, 0x0400).le16(9, 6, 0x0402);
    EXPECT_EQ(maskDateTime(bytes), e.image());
}

TEST(CodFile, DateAndTimeOfTheRun) {
    Cod cod;
    cod.addPage();
    cod.preWrite();
    const Directory& d = cod.cDirectories.front();
    ASSERT_EQ(d.DateLen, 7);
    std::string date(d.Date, 7);
    EXPECT_TRUE(std::isdigit(date[0]) && std::isdigit(date[1]) && std::isdigit(date[5]) &&
                std::isdigit(date[6]))
        << date;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    EXPECT_EQ(months.find(date.substr(2, 3)) % 3, 0u) << date;
    EXPECT_GE(d.Time, 0);
    EXPECT_LT(d.Time, 2400);
    EXPECT_LT(d.Time % 100, 60);
    // Nothing else of an empty model gets a block number.
    Directory expected;
    Directory::setText(expected.DateLen, expected.Date, date);
    expected.Time = d.Time;
    Block a, b;
    d.pack(a);
    expected.pack(b);
    EXPECT_EQ(0, std::memcmp(a.Bytes, b.Bytes, COD_BLOCK_SIZE));
}

} // namespace
