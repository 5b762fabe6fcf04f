// Files assembled byte by byte, not by our writer, so that a fault shared by the reader and the writer
// cannot cancel out: the reader must find in them what they hold, and the writer must give the same bytes.
#include "ArFile.h"
#include "CoffBuilder.h"
#include "TestSupport.h"
#include "UtMisc.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace {

class Bytes {
public:
    Bytes& u8(uint8_t v) {
        cBytes.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    // `text` and NULs up to `width` bytes.
    Bytes& text(const char* text, size_t width) {
        size_t length = std::strlen(text);
        for (size_t k = 0; k < width; ++k)
            u8(k < length ? static_cast<uint8_t>(text[k]) : 0);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& bytes) {
        cBytes.insert(cBytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    size_t size() const { return cBytes.size(); }
    const std::vector<uint8_t>& bytes() const { return cBytes; }

private:
    std::vector<uint8_t> cBytes;
};

// An object of two sections (code with a relocation and a line entry, uninitialised data), four symbol
// entries (a file with its aux entry, a function with a long name, an external reference) and two strings.
std::vector<uint8_t> handMadeObject() {
    Bytes b;
    // File header: magic, 2 sections, time stamp, symbols at 148, 4 entries, 16-byte optional header.
    b.u16(0x1234).u16(2).u32(0x5F5E1000).u32(148).u32(4).u16(16).u16(0x0000);
    // Optional header: magic, version stamp, processor, ROM and RAM widths.
    b.u16(0x5678).u16(1).u32(0x4E01).u32(14).u32(8);
    // ".text": 4 bytes at 116, its relocation at 120, its line entry at 132, code.
    b.text(".text", 8).u32(0x10).u32(0x10).u32(4).u32(116).u32(120).u32(132).u16(1).u16(1).u32(0x20);
    // ".bss": 2 bytes that the file does not hold, uninitialised data.
    b.text(".bss", 8).u32(0x20).u32(0x20).u32(2).u32(0).u32(0).u32(0).u16(0).u16(0).u32(0x80);
    EXPECT_EQ(b.size(), 116u);
    b.u8(0x01).u8(0x30).u8(0x08).u8(0x00);
    // Relocation: byte 0, symbol 3, offset -1, type 1.
    b.u32(0).u32(3).u16(0xFFFF).u16(1);
    // Line entry: file symbol 0, line 7, address 0x10 (at the record's unaligned byte 6), flagged,
    // function 2.
    b.u32(0).u16(7).u32(0x10).u16(1).u32(2);
    EXPECT_EQ(b.size(), 148u);
    // Symbols: ".file" with one aux entry naming the string at 4; a function whose name is the string at 13;
    // an external reference "ext".
    b.text(".file", 8).u32(0).u16(0xFFFE).u16(0).u8(103).u8(1);
    b.u32(4).u32(0).u8(0).text("", 9);
    b.u32(0).u32(13).u32(0x10).u16(1).u16(0x20).u8(2).u8(0);
    b.text("ext", 8).u32(0).u16(0).u16(0).u8(2).u8(0);
    EXPECT_EQ(b.size(), 220u);
    b.u32(25).text("main.asm", 9).text("a_long_name", 12);
    return b.bytes();
}

} // namespace

TEST(HandMadeFiles, ObjectIsReadAsItsBytesSayAndWrittenBackByteForByte) {
    const std::vector<uint8_t> bytes = handMadeObject();
    ReporterScope reporter;
    std::unique_ptr<Coff> coff = Coff::make(ByteView(bytes.data(), bytes.size()), 0, "hand.o");
    ASSERT_TRUE(coff);
    EXPECT_EQ(reporter.newErrors(), 0);
    EXPECT_TRUE(coff->verify());
    EXPECT_EQ(+coff->cFileHdr.f_timdat, 0x5F5E1000u);
    EXPECT_EQ(+coff->cOptHdr.proc_type, 0x4E01u);
    EXPECT_EQ(coff->cScnNum, (std::map<int, std::string>{{1, ".text"}, {2, ".bss"}}));
    EXPECT_EQ(coff->cRawData.at(".text"), Data(4, "\x01\x30\x08\x00"));
    EXPECT_EQ(coff->cRawData.at(".bss"), Data(2));
    const reloc& r = coff->cReloc.at(".text").at(0);
    EXPECT_EQ(+r.r_symndx, 3u);
    EXPECT_EQ(+r.r_offset, -1);
    EXPECT_EQ(+r.r_type, 1);
    const coff_lineno& l = coff->cLineNum.at(".text").at(0);
    EXPECT_EQ(+l.l_lnno, 7);
    EXPECT_EQ(+l.l_paddr, 0x10u);
    EXPECT_EQ(+l.l_fcnndx, 2u);
    EXPECT_EQ(coff->cAuxType, (std::vector<int>{AUX_NONE, AUX_FILE, AUX_NONE, AUX_NONE}));
    EXPECT_EQ(Coff::getName(auxOf<aux_file>(coff->cSymTbl[1]), coff->cStrTbl), "main.asm");
    EXPECT_EQ(Coff::getName(coff->cSymTbl[2], coff->cStrTbl), "a_long_name");
    EXPECT_EQ(Coff::getName(coff->cSymTbl[3], coff->cStrTbl), "ext");
    EXPECT_EQ(coff->cStrTbl, (Coff::StringTable{{4, "main.asm"}, {13, "a_long_name"}}));

    EXPECT_EQ(coff->size(), bytes.size());
    EXPECT_EQ(imageOf(*coff), bytes);
    // The file is in the writer's layout, so laying it out again changes nothing.
    ASSERT_TRUE(coff->layOutAgain());
    EXPECT_EQ(imageOf(*coff), bytes);
}

// The header fields other than the name are never read: garbage in them changes nothing.
TEST(HandMadeFiles, LibraryHeadersWithGarbageOutsideTheNameAreRead) {
    const std::vector<uint8_t> member = handMadeObject();
    Bytes b;
    b.text("!<arch>\n", 8);
    auto header = [&](const char* name) {
        Bytes field;
        field.text(name, 256);
        std::vector<uint8_t> nameField = field.bytes();
        for (size_t k = std::strlen(name); k < 256; ++k)
            nameField[k] = static_cast<uint8_t>(0xA5 ^ k); // garbage behind the '/'
        b.raw(nameField);
        b.raw({'9', '9', 0xFF, 'x', 'y', 0, 0, '-', '-', 0xFE, 'q', 'q'}); // ar_date
        b.raw({'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'});         // ar_size: no number at all
        b.raw({'X', 'Y'});                                                 // ar_fmag
    };
    header("first.o/");
    b.raw(member);
    header("second.o/");
    b.raw(member);
    ReporterScope reporter(false);
    std::unique_ptr<Archive> library;
    std::string out =
        capturedStdout([&] { library = Archive::make(ByteView(b.bytes().data(), b.size()), "hand.lib"); });
    ASSERT_TRUE(library) << out;
    EXPECT_EQ(out, "Error - Symbol 'a_long_name' has multiple external definitions.\n");
    ASSERT_EQ(library->cObjects.size(), 2u);
    EXPECT_EQ(library->cObjects.front()->cFileName, "first.o");
    EXPECT_EQ(library->cObjects.back()->cFileName, "second.o");
    EXPECT_EQ(imageOf(*library->cObjects.back()), member);
}

namespace {

std::string handMadeDump() {
    std::string time;
    EXPECT_TRUE(ctimeText(1600000000, time));
    return "CoffFile: \n"
           "\n"
           "File Header: \n"
           "f_magic=4660\n"
           "f_nscns=2\n"
           "f_timdat=1600000000 (" +
           time +
           ") \n"
           "f_symptr=0x00000094\n"
           "f_nsyms=4\n"
           "f_opthdr=16\n"
           "f_flags=0x0000\n"
           "\n"
           "Optional Header: \n"
           "magic=22136\n"
           "vstamp=1\n"
           "proc_type=0x00004e01\n"
           "rom_width_bits=14\n"
           "ram_width_bits=8\n"
           "\n"
           "Section Header: \n"
           "_s_name=.text\n"
           "s_paddr=0x00000010\n"
           "s_vaddr=0x00000010\n"
           "s_size=0x00000004\n"
           "s_scnptr=0x00000074\n"
           "s_relptr=0x00000078\n"
           "s_lnnoptr=0x00000084\n"
           "s_nreloc=1\n"
           "s_nlnno=1\n"
           "s_flags=0x00000020\n"
           "\n"
           "Line Number: l_srcndx=0, l_lnno=7, l_paddr=0x00000010, l_flags=0x0001, l_fcnndx=2\n"
           "\n"
           "Relocation: r_vaddr=0x00000000, r_symndx=3, r_offset=-1, r_type=1\n"
           "\n"
           "Raw Data: \n"
           "01300800\n"
           "\n"
           "\n"
           "Section Header: \n"
           "_s_name=.bss\n"
           "s_paddr=0x00000020\n"
           "s_vaddr=0x00000020\n"
           "s_size=0x00000002\n"
           "s_scnptr=0x00000000\n"
           "s_relptr=0x00000000\n"
           "s_lnnoptr=0x00000000\n"
           "s_nreloc=0\n"
           "s_nlnno=0\n"
           "s_flags=0x00000080\n"
           "\n"
           "Raw Data: \n"
           "0000\n"
           "\n"
           "\n"
           "Symbol Table: \n"
           "Index[0]= Symbol: _n_name=.file, n_value=0x00000000, n_scnum=-2, n_type=0x0000, n_sclass=103, "
           "n_numaux=1\n"
           "Index[1]= Aux File: x_offset=4, x_incline=0, x_flags=0x00\n"
           "Index[2]= Symbol: _n_offset=13, n_value=0x00000010, n_scnum=1, n_type=0x0020, n_sclass=2, "
           "n_numaux=0\n"
           "Index[3]= Symbol: _n_name=ext, n_value=0x00000000, n_scnum=0, n_type=0x0000, n_sclass=2, "
           "n_numaux=0\n"
           "\n"
           "String Table: \n"
           "Offset[4]= main.asm\n"
           "Offset[13]= a_long_name\n"
           "\n";
}

} // namespace

TEST(HandMadeFiles, DumpsOfTheObjectAndOfALibraryAreWhole) {
    const std::vector<uint8_t> bytes = handMadeObject();
    ReporterScope reporter;
    std::unique_ptr<Coff> coff = Coff::make(ByteView(bytes.data(), bytes.size()), 0, "hand.o");
    ASSERT_TRUE(coff);
    std::ostringstream dump;
    coff->print(dump);
    EXPECT_EQ(dump.str(), handMadeDump());

    Archive library;
    library.cObjects.push_back(std::make_unique<Coff>(*coff));
    library.cObjects.back()->cFileName = "first.o";
    library.cObjects.push_back(std::make_unique<Coff>(*coff));
    library.makeSymbols();
    std::ostringstream libraryDump;
    library.print(libraryDump);
    EXPECT_EQ(libraryDump.str(), "Archive: \n  Symbols: \n    'a_long_name' -> first.o\n\n  Members: \n"
                                 "    Member[0] = \n" +
                                     handMadeDump() + "\n    Member[1] = \n" + handMadeDump() + "\n");
}
