// Where the layout puts every area, and how writing fails.
#include "Coff.h"
#include "CoffBuilder.h"
#include "ScratchDir.h"
#include "TestSupport.h"
#include "UtDebug.h"

#include <cstring>
#include <filesystem>
#include <memory>

TEST(CoffLayout, EmptyModelIsHeadersAndTheLengthWord) {
    Coff empty;
    EXPECT_EQ(empty.size(), 40u);
    EXPECT_TRUE(empty.preWrite());
    EXPECT_EQ(+empty.cFileHdr.f_nscns, 0);
    EXPECT_EQ(+empty.cFileHdr.f_symptr, 0u);
    EXPECT_EQ(+empty.cFileHdr.f_magic, COFF_MAGIC);
    std::vector<uint8_t> image = imageOf(empty);
    ASSERT_EQ(image.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(image.end() - 4, image.end()), (std::vector<uint8_t>{4, 0, 0, 0}));
}

TEST(CoffLayout, AreasFollowEachOtherAndBssTakesNoRoom) {
    CoffBuilder b("l.o");
    b.section(".a", STYP_TEXT, 0, {1, 2, 3});
    b.bssSection(".b", 0, 0, 100);
    b.section(".c", STYP_DATA, 0, {4});
    b.section(".d", STYP_TEXT, 0, {});
    b.relocation(".c", 0, 0, 0, RELOCT_F);
    b.line(".a", 0, 1, 0);
    b.symbol("x", 0, 1, C_EXT);
    Coff coff = b.build();
    const scnhdr &a = coff.cScnHdr[".a"], &bss = coff.cScnHdr[".b"], &c = coff.cScnHdr[".c"],
                 &d = coff.cScnHdr[".d"];
    EXPECT_EQ(+a.s_scnptr, 36u + 4 * 40);
    EXPECT_EQ(+bss.s_size, 100u);
    EXPECT_EQ(+bss.s_scnptr, 0u);
    EXPECT_EQ(+c.s_scnptr, a.s_scnptr + 3);
    EXPECT_EQ(+d.s_size, 0u);
    EXPECT_EQ(+d.s_scnptr, 0u);
    EXPECT_EQ(+c.s_relptr, c.s_scnptr + 1);
    EXPECT_EQ(+a.s_lnnoptr, c.s_relptr + 12);
    EXPECT_EQ(+a.s_relptr, 0u);
    EXPECT_EQ(+coff.cFileHdr.f_symptr, a.s_lnnoptr + 16);
    EXPECT_EQ(coff.size(), coff.cFileHdr.f_symptr + 18 + 4u);
    EXPECT_EQ(imageOf(coff).size(), coff.size());
}

TEST(CoffLayout, GapsInTheNumberingCloseWhenReadBack) {
    Coff coff;
    coff.cFileName = "g.o";
    coff.cFileHdr.f_opthdr = OPTHDR_SIZE;
    for (int number : {1, 2, 5}) {
        std::string name = ".s" + std::to_string(number);
        coff.cScnNum[number] = name;
        Coff::setName(coff.cScnHdr[name], coff.cStrTbl, name);
        coff.cRawData[name] = Data(1, "x");
    }
    coff.preWrite();
    std::vector<uint8_t> image = imageOf(coff);
    ReporterScope reporter;
    std::unique_ptr<Coff> back(Coff::make(ByteView(image.data(), image.size()), 0, "g.o"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cScnNum, (std::map<int, std::string>{{1, ".s1"}, {2, ".s2"}, {3, ".s5"}}));
}

// A model of a few sections and one of many are filled by different walks.
TEST(CoffLayout, SectionsWithOnlyAHeaderGetContentsButNoLists) {
    for (int sections : {2, 12}) {
        SCOPED_TRACE(sections);
        Coff coff;
        coff.cFileName = "h.o";
        for (int number = 1; number <= sections; ++number) {
            std::string name = ".h" + std::to_string(number);
            coff.cScnNum[number] = name;
            Coff::setName(coff.cScnHdr[name], coff.cStrTbl, name);
        }
        coff.cRawData[".h1"] = Data(2, "ab");
        coff.cReloc[".h1"].push_back(reloc{0, 0, 0, RELOCT_F});
        ASSERT_TRUE(coff.preWrite());
        EXPECT_EQ(coff.cRawData.size(), static_cast<size_t>(sections));
        EXPECT_EQ(coff.cReloc.size(), 1u);
        EXPECT_TRUE(coff.cLineNum.empty());
        EXPECT_EQ(+coff.cScnHdr[".h1"].s_nreloc, 1);
        EXPECT_EQ(+coff.cScnHdr[".h2"].s_relptr, 0u);
        std::vector<uint8_t> image = imageOf(coff);
        EXPECT_EQ(image.size(), coff.size());
        ReporterScope reporter;
        std::unique_ptr<Coff> back(Coff::make(ByteView(image.data(), image.size()), 0, "h.o"));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->cScnNum, coff.cScnNum);
        EXPECT_EQ(back->cReloc.at(".h1").size(), 1u);
    }
}

TEST(CoffLayout, FunctionAuxPointsAtTheLastFlaggedLine) {
    CoffBuilder b("f.o");
    uint32_t file = b.fileSymbol("f.c");
    int text = b.section(".text", STYP_TEXT, 0, words({0, 0, 0}));
    uint32_t fn = b.function("f", 0, static_cast<int16_t>(text));
    uint32_t other = b.function("g", 2, static_cast<int16_t>(text));
    uint32_t undefinedFn = b.function("h", 0, 0);
    b.line(".text", file, 1, 0, 1, fn).line(".text", file, 2, 1).line(".text", file, 3, 2, 1, fn);
    Coff coff = b.build();
    uint32_t lines = coff.cScnHdr[".text"].s_lnnoptr;
    EXPECT_EQ(+auxOf<aux_fcn>(coff.cSymTbl[fn + 1]).x_lnnoptr, lines + 32);
    EXPECT_EQ(+auxOf<aux_fcn>(coff.cSymTbl[other + 1]).x_lnnoptr, 0u);
    EXPECT_EQ(+auxOf<aux_fcn>(coff.cSymTbl[undefinedFn + 1]).x_lnnoptr, 0u);
    EXPECT_EQ(coff.cScnNum.size(), 1u);

    // A function whose aux entry would lie past the table is passed over.
    coff.cSymTbl.resize(undefinedFn + 1);
    coff.cAuxType.resize(undefinedFn + 1);
    coff.fixupAuxFcns();
}

// The entries behind a function's first aux entry are its call records, whatever their reserved bytes
// hold: read as symbols, a byte at the place of n_numaux made the walk skip the next functions, and one
// that looked like a function of the section, named by a line, had its "aux entry" (the next symbol)
// overwritten.
TEST(CoffLayout, FunctionAuxAfterCallRecordsPointsAtItsLine) {
    struct Case {
        const char* label;
        uint8_t lastByte;    // where a symbol keeps n_numaux
        uint8_t typeByte;    // where a symbol keeps the low byte of n_type
        uint8_t sectionByte; // where a symbol keeps the low byte of n_scnum
        int calls;
        bool lineNamesCall; // a flagged line names the first call record
    };
    const Case cases[] = {
        {"zero reserved bytes", 0, 0, 0, 2, false},
        {"a count that reaches past the next function", 4, 0, 0, 2, false},
        {"a record that looks like a function of the section", 1, 0x20, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CoffBuilder b("c.o");
        uint32_t file = b.fileSymbol("c.c");
        int text = b.section(".text", STYP_TEXT, 0, words({0, 0, 0, 0}));
        uint32_t f = b.function("f", 0, static_cast<int16_t>(text));
        aux_fcn_calls call{};
        call.x_calleendx = f;
        call._reserved[9] = c.lastByte;
        call._reserved[6] = c.typeByte;
        call._reserved[4] = c.sectionByte;
        for (int k = 0; k < c.calls; ++k)
            b.aux(call);
        uint32_t g = b.function("g", 2, static_cast<int16_t>(text));
        uint32_t h = b.function("h", 3, static_cast<int16_t>(text));
        b.line(".text", file, 1, 0, 1, f).line(".text", file, 5, 2, 1, g).line(".text", file, 7, 3, 1, h);
        if (c.lineNamesCall)
            b.line(".text", file, 9, 3, 1, f + 2);
        Coff coff = b.build();
        const uint32_t lines = coff.cScnHdr[".text"].s_lnnoptr;
        EXPECT_EQ(+auxOf<aux_fcn>(coff.cSymTbl[f + 1]).x_lnnoptr, lines);
        EXPECT_EQ(+auxOf<aux_fcn>(coff.cSymTbl[g + 1]).x_lnnoptr, lines + 16);
        EXPECT_EQ(+auxOf<aux_fcn>(coff.cSymTbl[h + 1]).x_lnnoptr, lines + 32);
        EXPECT_EQ(+coff.cSymTbl[g].n_value, 2u);
        // The call records are carried as they were.
        for (int k = 0; k < c.calls; ++k)
            EXPECT_EQ(std::memcmp(&coff.cSymTbl[f + 2 + k], &call, sizeof call), 0) << k;
    }
}

TEST(CoffLayout, CountsThatDoNotFitTheirFieldsAreRefused) {
    ReporterScope reporter(false);
    Coff coff;
    coff.cFileName = "big.o";
    coff.cScnNum[1] = ".text";
    coff.cScnHdr[".text"] = scnhdr{};
    coff.cReloc[".text"].resize(65536);
    coff.cLineNum[".text"].resize(65535);
    std::string out = capturedStdout([&] { EXPECT_FALSE(coff.preWrite()); });
    EXPECT_EQ(out, "Error - Coff file 'big.o', section '.text' has more than 65535 relocations.\n");
}

TEST(CoffLayout, WritingFailsCleanly) {
    ReporterScope reporter(false);
    Coff coff;
    coff.cFileName = tempPath("no_such_dir/x.o");
    coff.preWrite();
    std::string out = capturedStdout([&] { EXPECT_FALSE(coff.write()); });
    EXPECT_EQ(out, "Error - Could not open Coff file '" + coff.cFileName + "' for writing.\n");

    // A target that exists is replaced only by a complete image, and no temporary file stays behind.
    std::string target = tempPath("replace.o");
    writeBytes(target, {1, 2, 3});
    coff.cFileName = target;
    EXPECT_TRUE(coff.write());
    EXPECT_EQ(readBytes(target).size(), 40u);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(target).parent_path()))
        files += entry.path().filename().string().rfind("replace.o", 0) == 0;
    EXPECT_EQ(files, 1u);
}

TEST(CoffLayout, WriteAtAPositionKeepsTheImageBytes) {
    CoffBuilder b("p.o");
    b.section(".text", STYP_TEXT, 0, words({1, 2}));
    b.symbol("x", 0, 1, C_EXT);
    Coff coff = b.build();
    std::vector<uint8_t> alone = imageOf(coff);
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    std::fwrite("0123456789", 1, 10, f);
    ASSERT_TRUE(coff.write(f, 10));
    std::vector<uint8_t> all(10 + alone.size());
    std::rewind(f);
    ASSERT_EQ(std::fread(all.data(), 1, all.size(), f), all.size());
    std::fclose(f);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 10, all.end()), alone);
}

// Two headers of one name share one header and one buffer but keep two numbers: laying such a model out
// or writing it would write the shared contents once per number.
TEST(CoffLayout, ModelWhoseSectionsDoNotMatchTheirNumbersIsRefused) {
    ScratchDir dir;
    Coff coff;
    coff.cFileName = dir / "twin.o";
    coff.cScnNum = {{1, ".code"}, {2, ".code"}};
    coff.cScnHdr[".code"] = scnhdr{};
    coff.cRawData[".code"] = Data(1000);
    const std::string refusal =
        "Error - Coff file '" + coff.cFileName + "', cScnHdr.size() != cScnNum.size() . \n";
    std::vector<uint8_t> image;
    EXPECT_EQ(captureRun([&] { EXPECT_FALSE(coff.preWrite()); }).output, refusal);
    EXPECT_EQ(captureRun([&] { EXPECT_FALSE(coff.write()); }).output, refusal);
    EXPECT_EQ(captureRun([&] { EXPECT_FALSE(coff.writeImage(image)); }).output, refusal);
    EXPECT_TRUE(image.empty());
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_EQ(+coff.cFileHdr.f_magic, 0) << "the model stays as it was";
    EXPECT_FALSE(coff.cReloc.count(".code"));
    // A numbered section without a header is refused the same way.
    coff.cScnNum = {{1, ".other"}};
    EXPECT_EQ(captureRun([&] { EXPECT_FALSE(coff.preWrite()); }).output, refusal);
    EXPECT_EQ(coff.cScnHdr.size(), 1u);
}

// The trace of each layout step names every area, every section's running positions before its fields are
// set, and each line pointer moved.
TEST(CoffLayout, TracesNameEveryAreaAndPosition) {
    CoffBuilder b("t.o");
    int a = b.section(".a", STYP_TEXT, 0, {1, 2});
    b.bssSection(".b", 0, 0, 4);
    uint32_t f = b.function("f", 0, static_cast<int16_t>(a));
    b.relocation(".a", 0, f, 0, RELOCT_CALL).line(".a", 0, 1, 0, 1, f);
    Coff coff = b.build();
    // Laid out once already; the pointer is cleared so that the trace shows it move.
    coff.cSymTbl[f + 1] = slotOf(aux_fcn{});
    const std::string areas = "secHdrStart=0x00000024, secHdrLength=0x00000050\n"
                              "rawDataStart=0x00000074, rawDataLength=0x00000002\n"
                              "relocStart=0x00000076, relocLength=0x0000000c\n"
                              "lineStart=0x00000082, lineLength=0x00000010\n"
                              "symbolStart=0x00000092, symbolLength=0x00000024\n"
                              "stringStart=0x000000b6, stringLength=0x00000004\n";
    Debug("Coff::preWrite", 1);
    Debug("Coff::fixupAuxFcns", 1);
    Debug("Coff::size", 1);
    std::string layout = capturedStdout([&] { coff.preWrite(); });
    std::string size = capturedStdout([&] { coff.size(); });
    Debug::cleanup();
    EXPECT_EQ(layout,
              "\nCoff::preWrite\n" + areas +
                  "scnNum=1, secName=.a\nraw data: size=2, ptr=0x00000074\n"
                  "reloc: num=1, ptr=0x00000076\nline: num=1, ptr=0x00000082\n"
                  "scnNum=2, secName=.b\nraw data: size=4, ptr=0x00000076\n"
                  "reloc: num=0, ptr=0x00000082\nline: num=0, ptr=0x00000092\n"
                  "Coff::fixupAuxFcns() - symbol 'f' in section '.a'  from 0x00000000 to 0x00000082\n");
    EXPECT_EQ(size, "\nCoff::size\n" + areas + "fileLength=0x000000ba\n");
}

// A stripped object from elsewhere that keeps the bytes of its uninitialised data in the file, its
// string table behind them: laid out again, its string table lies where a reader of the image finds it.
TEST(CoffLayout, UninitialisedBytesInTheFileAreLaidOutAgain) {
    CoffBuilder b("s.o");
    b.bssSection("uninitialised_values", 0, 0x20, 4);
    const std::vector<uint8_t> canonical = b.image();
    const size_t strings = 36 + 40;
    ASSERT_EQ(get32(canonical, 36 + 20), 0u);
    std::vector<uint8_t> foreign = canonical;
    foreign.insert(foreign.begin() + strings, 4, 0xEE);
    set32(foreign, 36 + 20, static_cast<uint32_t>(strings));
    ReporterScope reporter;
    std::unique_ptr<Coff> coff(Coff::make(ByteView(foreign.data(), foreign.size()), 0, "s.o"));
    ASSERT_TRUE(coff);
    ASSERT_TRUE(coff->layOutAgain());
    std::vector<uint8_t> image = imageOf(*coff);
    EXPECT_EQ(image, canonical);
    std::unique_ptr<Coff> back(Coff::make(ByteView(image.data(), image.size()), 0, "s.o"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cScnNum.at(1), "uninitialised_values");
    EXPECT_EQ(reporter.newErrors(), 0);
}
