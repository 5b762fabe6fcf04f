// The reader on sound, truncated, damaged and older-layout images.
#include "Coff.h"
#include "CoffBuilder.h"
#include "HostileImages.h"
#include "ReadBudget.h"
#include "TestSupport.h"

#include <memory>

namespace {

// Offsets of the fields that the damaged fixtures change.
constexpr size_t F_NSCNS = 2, F_SYMPTR = 8, F_NSYMS = 12, F_OPTHDR = 16;
// Section headers follow the 20-byte file header and the 16-byte optional header, and each takes
// 40 bytes: sectionField(1, S_SIZE) is 36 + 40 + 16 = 92. It does not fit an image without the
// optional header.
size_t sectionField(int index, size_t field) {
    return 36 + 40 * index + field;
}
constexpr size_t S_SIZE = 16, S_SCNPTR = 20, S_RELPTR = 24, S_LNNOPTR = 28, S_FLAGS = 36;

// A small sound object with one section, a relocation, a line number and symbols. The damaged
// fixtures start from it, so it must keep at least one record of each kind for them to break.
std::vector<uint8_t> sampleImage() {
    CoffBuilder b("t.o");
    b.processor(0x1111, 14, 8);
    uint32_t file = b.fileSymbol("t.asm");
    int text = b.section(".text", STYP_TEXT, 0, words({1, 2, 3, 4}));
    uint32_t sym = b.symbol("start", 0, static_cast<int16_t>(text), C_EXT);
    b.relocation(".text", 0, sym, 0, RELOCT_CALL);
    b.line(".text", file, 1, 0);
    // With 16 characters the name goes to the string table, so the image ends in string bytes; the
    // fixture that cuts off the last three bytes depends on that.
    b.symbol("long_symbol_name", 2, static_cast<int16_t>(text), C_STAT);
    return b.image();
}

// The model is null when the reader refused the image; the output holds everything printed during
// the read, so a test can also require silence.
struct ReadResult {
    std::unique_ptr<Coff> coff;
    std::string output;
};

ReadResult readImage(const std::vector<uint8_t>& image, const std::string& name = "t.o") {
    ReporterScope reporter(false);
    ReadResult result;
    result.output =
        capturedStdout([&] { result.coff = Coff::make(ByteView(image.data(), image.size()), 0, name); });
    return result;
}

// The damage is a plain function pointer, so the lambdas in the table cannot capture anything and
// each builds its own image.
struct FailureCase {
    const char* label;
    std::vector<uint8_t> (*damage)();
    const char* message;
};

std::vector<uint8_t> truncatedTo(size_t length) {
    std::vector<uint8_t> image = sampleImage();
    image.resize(length);
    return image;
}

// The first case keeps 19 bytes, one less than the file header needs. The later cut at 30 falls
// inside the optional header, which takes bytes 20 to 35.
const FailureCase failures[] = {
    {"short file header", [] { return truncatedTo(19); },
     "Error - Coff file 't.o' could not read file header.\n"},
    {"wrong magic",
     [] {
         auto image = sampleImage();
         set16(image, 0, 0x1235);
         return image;
     },
     "Error - Coff file 't.o' does not appear to be a valid COFF file.\n"},
    {"short optional header", [] { return truncatedTo(30); },
     "Error - Coff file 't.o' could not read optional file header.\n"},
    {"no string table length",
     [] {
         auto image = sampleImage();
         // The string table starts right behind the 18-byte symbol entries with a four-byte
         // length, of which this leaves two bytes.
         return truncatedTo(get32(image, F_SYMPTR) + 18 * get32(image, F_NSYMS) + 2);
     },
     "Error - Coff file 't.o' could not read string table length.\n"},
    // The length behind the symbol table is read first, and it lies past the end.
    {"symbol table cut short",
     [] {
         auto image = sampleImage();
         return truncatedTo(get32(image, F_SYMPTR) + 10);
     },
     "Error - Coff file 't.o' could not read string table length.\n"},
    {"symbol table ending one byte past the file",
     [] {
         auto image = sampleImage();
         // Solved backwards: pointer + 18 * count comes to the file size plus 1, the smallest
         // possible overrun.
         set32(image, F_SYMPTR, static_cast<uint32_t>(image.size() - 18 * get32(image, F_NSYMS) + 1));
         return image;
     },
     "Error - Coff file 't.o' could not read string table length.\n"},
    {"symbol count past the end, its string table whole",
     [] {
         auto image = sampleImage();
         // In 32 bits, 18 * 0xFFFFFFFF wraps to -18 and would place the string table just before
         // the symbols, inside the file. The refusal therefore needs the sum without wrapping.
         set32(image, F_NSYMS, 0xFFFFFFFFu);
         return image;
     },
     "Error - Coff file 't.o' could not read string table length.\n"},
    {"short string block", [] { return truncatedTo(sampleImage().size() - 3); },
     "Error - Coff file 't.o' could not read string table.\n"},
    {"hostile string table length",
     [] {
         auto image = sampleImage();
         // Only the length is changed, so its four bytes can still be read and the failure comes
         // one step later, at the strings themselves.
         set32(image, get32(image, F_SYMPTR) + 18 * get32(image, F_NSYMS), 0xFFFFFFF0u);
         return image;
     },
     "Error - Coff file 't.o' could not read string table.\n"},
    {"missing section header",
     [] {
         CoffBuilder b("t.o");
         // The symbol gives the image a nonzero symbol table pointer, so the string table is
         // found. What follows the two headers is 18 + 4 bytes, too few for the 40-byte section
         // header claimed below.
         b.symbol("x", 0, -1, C_EXT);
         auto image = b.image();
         set16(image, F_NSCNS, 1);
         return image;
     },
     "Error - Coff file 't.o' could not read section header.\n"},
    {"raw data past the end",
     [] {
         auto image = sampleImage();
         // The section has eight bytes of data, but only two remain from this position.
         set32(image, sectionField(0, S_SCNPTR), static_cast<uint32_t>(image.size() - 2));
         return image;
     },
     "Error - Coff file 't.o' could not read raw data.\n"},
    {"hostile zero-filled size",
     [] {
         auto image = sampleImage();
         // A pointer of 0 means that the data is not in the file, so the file's size cannot bound
         // it; only a cap on zero-filled bytes stops the size set next.
         set32(image, sectionField(0, S_SCNPTR), 0);
         set32(image, sectionField(0, S_SIZE), 0xFFFFFFFFu);
         return image;
     },
     "Error - Coff file 't.o' could not read raw data.\n"},
    // Written back, such a section has no bytes in the file, and its next read would be refused.
    {"uninitialised data beyond the zero-fill cap, with its bytes in the file",
     [] {
         CoffBuilder b("t.o");
         b.section(".udata", STYP_DATA, 0, std::vector<uint8_t>(ReadBudget::OBJECT_ZERO_FILL + 2));
         auto image = b.image();
         // The flag is changed after the build, so the section counts as uninitialised although
         // its bytes and pointer are still in the file.
         set32(image, sectionField(0, S_FLAGS), STYP_BSS);
         return image;
     },
     "Error - Coff file 't.o' could not read raw data.\n"},
    {"line numbers past the end",
     [] {
         auto image = sampleImage();
         // A single line number entry is longer than the eight bytes left here.
         set32(image, sectionField(0, S_LNNOPTR), static_cast<uint32_t>(image.size() - 8));
         return image;
     },
     "Error - Coff file 't.o' could not read line numbers.\n"},
    {"relocations past the end",
     [] {
         auto image = sampleImage();
         set32(image, sectionField(0, S_RELPTR), static_cast<uint32_t>(image.size() - 4));
         return image;
     },
     "Error - Coff file 't.o' could not read relocation info.\n"},
};

} // namespace

TEST(CoffReader, EachDamageGivesItsMessageAndNoModel) {
    for (const FailureCase& c : failures) {
        SCOPED_TRACE(c.label);
        // Comparing the whole output also proves that the reader stops at the first failure and
        // adds no second message.
        ReadResult result = readImage(c.damage());
        EXPECT_FALSE(result.coff);
        EXPECT_EQ(result.output, c.message);
    }
}

TEST(CoffReader, UnopenableFileIsReported) {
    ReporterScope reporter(false);
    std::string out = capturedStdout([] { EXPECT_EQ(Coff::make(std::string("/nonexistent/x.o")), nullptr); });
    EXPECT_EQ(out, "Error - Could not open Coff file '/nonexistent/x.o' for reading.\n");
}

// Unlike the damages in the table, which give a null result, a section name that cannot be found
// ends the read with a fatal exit.
TEST(CoffReader, MissingLongSectionNameIsFatal) {
    CoffBuilder b("t.o");
    b.section("a_long_section_name", STYP_TEXT, 0, {1, 2});
    std::vector<uint8_t> image = b.image();
    // A long name leaves the first four bytes of the name field zero and keeps its string table
    // key in the next four. No string starts at 999.
    set32(image, sectionField(0, 4), 999); // the name's key
    ReporterScope reporter(false);
    std::string out = capturedStdout(
        [&] { EXPECT_THROW(Coff::make(ByteView(image.data(), image.size()), 0, "t.o"), FatalExit); });
    // The closing summary carries the error count, which is read after the failure so that no
    // fixed number has to be assumed.
    EXPECT_EQ(out, "Error - Unable to find section name in string table.\nErrors    : " +
                       std::to_string(Error::errors()) + "\n\n");
}

TEST(CoffReader, ImageWithoutSymbolsFindsItsStringTableBehindTheLastArea) {
    CoffBuilder b("stripped.out");
    // The name is too long for the header, so the image needs a string table even though it has no
    // symbols.
    b.section("a_long_code_section", STYP_TEXT, 0x100, words({7, 8}));
    b.relocation("a_long_code_section", 0, 0, 0, RELOCT_CALL);
    std::vector<uint8_t> image = b.image();
    // With a pointer of 0 the reader cannot compute the string table's place from the symbols; it
    // must take the end of the last area, here the relocations.
    ASSERT_EQ(get32(image, F_SYMPTR), 0u);
    ReadResult result = readImage(image);
    ASSERT_TRUE(result.coff) << result.output;
    // Section numbers start at 1, not 0.
    EXPECT_EQ(result.coff->cScnNum.at(1), "a_long_code_section");
    EXPECT_EQ(imageOf(*result.coff), image);
}

TEST(CoffReader, ImageWithoutSymbolsMayEndWithoutAStringTableButNotShort) {
    CoffBuilder b("stripped.out");
    b.section(".code", STYP_TEXT, 0x100, words({7, 8}));
    std::vector<uint8_t> image = b.image();
    // Removes the four-byte length of the empty string table, so the file ends exactly with the
    // raw data.
    image.resize(image.size() - 4);
    ReadResult whole = readImage(image);
    ASSERT_TRUE(whole.coff) << whole.output;
    EXPECT_TRUE(whole.coff->cStrTbl.empty());

    // Cut inside the raw data: the message names the raw data, not the string table sought behind it.
    image.resize(image.size() - 1);
    ReadResult cut = readImage(image);
    EXPECT_FALSE(cut.coff);
    EXPECT_EQ(cut.output, "Error - Coff file 't.o' could not read raw data.\n");
}

TEST(CoffReader, StringTableScanStopsAtTheFirstEmptyString) {
    CoffBuilder b("t.o");
    std::vector<uint8_t> image = b.image();
    // Replace the empty table by "ab\0\0cd\0".
    image.resize(image.size() - 4);
    // The length 11 counts its own four bytes and the seven after them. Keys are offsets from the
    // start of the table, so "ab" has key 4; the empty string at 7 ends the scan before "cd" at 8.
    const uint8_t table[] = {11, 0, 0, 0, 'a', 'b', 0, 0, 'c', 'd', 0};
    image.insert(image.end(), table, table + sizeof table);
    ReadResult result = readImage(image);
    ASSERT_TRUE(result.coff);
    EXPECT_EQ(result.coff->cStrTbl, (Coff::StringTable{{4, "ab"}}));
}

TEST(CoffReader, ShortStringTableLengthsGiveAnEmptyTable) {
    // The length includes its own four bytes: 4 is an empty table, and 0 and 3 are less than the
    // field itself. Subtracting 4 from those unsigned values would wrap to a huge size.
    for (uint32_t length : {0u, 3u, 4u}) {
        std::vector<uint8_t> image = CoffBuilder("t.o").image();
        // Without long names the image ends in the length field, so its last four bytes are the
        // ones to change.
        set32(image, image.size() - 4, length);
        ReadResult result = readImage(image);
        ASSERT_TRUE(result.coff);
        EXPECT_TRUE(result.coff->cStrTbl.empty());
    }
}

TEST(CoffReader, AuxEntriesAreKindedAndOverrunningOnesDropped) {
    CoffBuilder b("t.o");
    int text = b.section(".text", STYP_TEXT, 0, words({0}));
    b.function("f", 0, static_cast<int16_t>(text), {0});
    // The function takes entries 0 to 2 with its two aux entries, so this symbol is entry 3 and
    // its aux entry is 4.
    uint32_t last = b.symbol(".text", 0, static_cast<int16_t>(text), C_STAT);
    b.aux(aux_scn{});
    std::vector<uint8_t> image = b.image();
    ReadResult whole = readImage(image);
    ASSERT_TRUE(whole.coff);
    EXPECT_EQ(whole.coff->cAuxType, (std::vector<int>{AUX_NONE, AUX_FCN, AUX_FCN_CALLS, AUX_NONE, AUX_SCN}));

    // The last symbol claims one aux entry more than the table holds: it is kept alone.
    image.at(get32(image, F_SYMPTR) + 18 * last + 17) = 2;
    ReadResult overrun = readImage(image);
    ASSERT_TRUE(overrun.coff);
    // Entry 3 now claims entries 4 and 5, but the table ends at 4. The real aux entry is dropped
    // along with the missing one, which leaves four of five.
    EXPECT_EQ(overrun.coff->cSymTbl.size(), 4u);
    EXPECT_EQ(overrun.coff->cAuxType.back(), AUX_NONE);
}

TEST(CoffReader, SectionsWithoutSizeGetNothingAndZeroFilledOnesGetZeros) {
    CoffBuilder b("t.o");
    b.section(".empty", STYP_TEXT, 0, {});
    b.bssSection(".bss", 0, 0, 12);
    std::vector<uint8_t> image = b.image();
    // Neither raw data nor relocations may appear for a section of size 0, whatever its header
    // counts.
    set16(image, sectionField(0, 32), 3); // relocations counted but size 0
    ReadResult result = readImage(image);
    ASSERT_TRUE(result.coff);
    EXPECT_FALSE(result.coff->cRawData.count(".empty"));
    EXPECT_FALSE(result.coff->cReloc.count(".empty"));
    const Data& bss = result.coff->cRawData.at(".bss");
    ASSERT_EQ(bss.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(bss.bytes(), bss.bytes() + 12), std::vector<uint8_t>(12, 0));
}

TEST(CoffReader, DuplicateSectionNamesShareOneHeaderAndKeepBothNumbers) {
    CoffBuilder b("t.o");
    b.section(".text", STYP_TEXT, 0, words({1}));
    b.relocation(".text", 0, 0, 0, RELOCT_CALL);
    b.section(".data", STYP_DATA, 0, {1});
    b.relocation(".data", 0, 0, 0, RELOCT_F);
    b.symbol("x", 0, 1, C_EXT);
    std::vector<uint8_t> image = b.image();
    // Byte 0 of the name, the dot, is already right. The change is made in the image so that the
    // builder still sees two distinct names.
    image[sectionField(1, 1)] = 't'; // rename ".data" to ".text"
    image[sectionField(1, 2)] = 'e';
    image[sectionField(1, 3)] = 'x';
    image[sectionField(1, 4)] = 't';
    ReadResult result = readImage(image);
    ASSERT_TRUE(result.coff);
    EXPECT_EQ(result.coff->cScnHdr.size(), 1u);
    EXPECT_EQ(result.coff->cScnNum.size(), 2u);
    // Headers are keyed by name, so one is left, while the numbers 1 and 2 both stay valid for
    // symbols. The relocations of both sections end up in one list.
    EXPECT_EQ(result.coff->cReloc.at(".text").size(), 2u);
}

TEST(CoffReader, SectionsCannotReadOneAreaOverAndOver) {
    // Areas of a sound file never overlap; counting every section's records against the file's size
    // keeps a small hostile file from claiming gigabytes.
    CoffBuilder b("t.o");
    for (int i = 0; i < 3; ++i) {
        std::string name = ".s" + std::to_string(i);
        b.section(name, STYP_TEXT, 0, words({1}));
        for (int j = 0; j < 20; ++j)
            b.relocation(name, 0, 0, 0, RELOCT_CALL);
    }
    b.symbol("x", 0, 1, C_EXT);
    std::vector<uint8_t> image = b.image();
    for (int i = 0; i < 3; ++i) {
        // Every section now points at the first area and claims 60 records, all that the file
        // holds. Each claim fits on its own; only the sum of 180 gives the damage away.
        set32(image, sectionField(i, S_RELPTR), get32(image, sectionField(0, S_RELPTR)));
        set16(image, sectionField(i, 32), 60);
    }
    ReadResult result = readImage(image);
    EXPECT_FALSE(result.coff);
    EXPECT_EQ(result.output, "Error - Coff file 't.o' could not read relocation info.\n");
}

TEST(CoffReader, MemberIsReadAtItsOffsetInsideALargerFile) {
    std::vector<uint8_t> image = sampleImage();
    // The filler differs from zero, so a read that forgets to add the member's offset meets wrong
    // bytes instead of a plausible empty header.
    std::vector<uint8_t> file(288 + image.size(), 0xEE);
    std::copy(image.begin(), image.end(), file.begin() + 288);
    ReporterScope reporter;
    std::unique_ptr<Coff> coff(Coff::make(ByteView(file.data(), file.size()), 288, "member.o"));
    ASSERT_TRUE(coff);
    EXPECT_EQ(coff->cFileName, "member.o");
    // The pointers inside a member count from the member's own start, so the image written back
    // equals the one that was embedded.
    EXPECT_EQ(imageOf(*coff), image);
}

// The older layout: no optional header, 10-byte relocations, 6-byte line numbers, file names inline.
TEST(CoffReader, OlderLayoutIsConverted) {
    // Only the 20-byte file header: with no optional header the section headers start at 20, so
    // sectionField cannot be used in this test.
    std::vector<uint8_t> image(20, 0);
    set16(image, 0, COFF_MAGIC);
    set16(image, F_NSCNS, 1);
    set16(image, F_OPTHDR, 0);
    size_t header = image.size();
    image.resize(header + 40, 0);
    std::memcpy(&image[header], ".text", 5);
    size_t raw = image.size();
    image.insert(image.end(), {0xAA, 0xBB});
    size_t relocs = image.size();
    // The last two bytes are the old type, filled with 0x7777. The checks below expect RELOCT_LOW
    // and offset 0, so the conversion does not carry it over.
    image.insert(image.end(), {0x02, 0, 0, 0, 0x01, 0, 0, 0, 0x77, 0x77}); // vaddr 2, symndx 1
    size_t lines = image.size();
    image.insert(image.end(), {7, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 12, 0}); // (lnno 0: fn 7), (lnno 12 at 0x20)
    size_t symbols = image.size();
    image.resize(symbols + 2 * 18, 0);
    std::memcpy(&image[symbols], ".file", 5);
    image[symbols + 16] = static_cast<uint8_t>(C_FILE);
    image[symbols + 17] = 1;
    // The name lies directly in the 18 bytes of the aux entry; the copied seven bytes include its
    // NUL.
    std::memcpy(&image[symbols + 18], "prog.c", 7);
    image.insert(image.end(), {4, 0, 0, 0});
    // The areas were appended first and their positions noted, so the pointers and counts can be
    // filled in now.
    set32(image, header + S_SIZE, 2);
    set32(image, header + S_SCNPTR, static_cast<uint32_t>(raw));
    set32(image, header + S_RELPTR, static_cast<uint32_t>(relocs));
    set32(image, header + S_LNNOPTR, static_cast<uint32_t>(lines));
    set16(image, header + 32, 1);
    set16(image, header + 34, 2);
    set32(image, F_SYMPTR, static_cast<uint32_t>(symbols));
    set32(image, F_NSYMS, 2);

    ReadResult result = readImage(image);
    ASSERT_TRUE(result.coff);
    // The missing header is reported, yet the read goes on and gives a model.
    EXPECT_EQ(result.output, "Error - Coff file 't.o' missing optional file header.\n");
    const reloc& r = result.coff->cReloc.at(".text").at(0);
    EXPECT_EQ(+r.r_vaddr, 2u);
    EXPECT_EQ(+r.r_symndx, 1u);
    EXPECT_EQ(+r.r_offset, 0);
    EXPECT_EQ(+r.r_type, RELOCT_LOW);
    ASSERT_EQ(result.coff->cLineNum.at(".text").size(), 1u);
    const coff_lineno& l = result.coff->cLineNum.at(".text")[0];
    // Old line numbers carry no source index; 0 is the entry of the .file symbol.
    EXPECT_EQ(+l.l_srcndx, 0u);
    EXPECT_EQ(+l.l_lnno, 12);
    EXPECT_EQ(+l.l_paddr, 0x20u);
    EXPECT_EQ(+l.l_flags, 1);
    EXPECT_EQ(+l.l_fcnndx, 7u);
    aux_file file = auxOf<aux_file>(result.coff->cSymTbl.at(1));
    // The name moved to the string table, which was empty, so it gets the first possible key,
    // right behind the length field.
    EXPECT_EQ(+file.x_offset, 4u);
    EXPECT_EQ(+file.x_incline, 0u);
    EXPECT_EQ(result.coff->cStrTbl.at(4), "prog.c");
}

// A file name of the older layout runs on into the entries after it, but not without end: with no NUL in
// the whole table, every moved name stops after 4096 characters.
TEST(CoffReader, OlderLayoutFileNamesRunOnAtMost4096Characters) {
    // Each file takes a symbol and an aux entry, 36 bytes together, so there is far more than 4096
    // bytes behind the first name.
    const uint32_t files = 400; // 14,400 bytes of table without a NUL
    ReadResult result = readImage(hostile::runOnFileNames(files));
    ASSERT_TRUE(result.coff);
    ASSERT_EQ(result.coff->cStrTbl.size(), files);
    EXPECT_EQ(result.coff->cStrTbl.begin()->second.size(), 4096u);
    // The last names meet the end of the table first.
    EXPECT_EQ(result.coff->cStrTbl.rbegin()->second.size(), 18u);
}

// An empty name cannot live in the string table, which an empty string ends; the names after it must
// survive a write and a second read.
TEST(CoffReader, EmptyOlderLayoutFileNameSurvivesARoundTrip) {
    ReadResult first = readImage(hostile::oldLayoutFileNames({"a.c", "", "b.c"}));
    ASSERT_TRUE(first.coff);
    // The names now take up room in the string table, so the file positions are worked out again
    // before the image is written.
    ASSERT_TRUE(first.coff->layOutAgain());
    ReadResult second = readImage(imageOf(*first.coff));
    ASSERT_TRUE(second.coff) << second.output;
    // Silence shows that the written image has the optional header that the first read had to
    // report as missing.
    EXPECT_EQ(second.output, "");
    EXPECT_EQ(second.coff->cStrTbl, first.coff->cStrTbl);
    EXPECT_EQ(second.coff->cSymTbl.size(), 6u);
    // Each file has two entries, so the aux entries are 1, 3 and 5, and this is the third name.
    EXPECT_EQ(Coff::getName(auxOf<aux_file>(second.coff->cSymTbl[5]), second.coff->cStrTbl), "b.c");
    // Offset 0 stands for the empty name; it cannot clash with a real string, whose key is at
    // least 4.
    EXPECT_EQ(+auxOf<aux_file>(second.coff->cSymTbl[3]).x_offset, 0u);
}
