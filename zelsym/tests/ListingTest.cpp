// The listing file, whole and exact (only the time of its banners masked), and the line records it adds
// to the COD model.
#include "Coff2Cod.h"
#include "ZelsymTestSupport.h"

#include "AsciiText.h"
#include "dvinst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

struct Listed {
    std::unique_ptr<Coff2Cod> converter = std::make_unique<Coff2Cod>(); // owns cod
    Cod* cod = nullptr;
    std::string listing; // time masked
    std::string raw;
    CapturedRun run;
};

// Converts in the current directory (a scratch directory), with warnings printed.
Listed convert(const Coff& coff, int pageLength) {
    Listed result;
    result.run =
        captureVerboseRun([&] { result.cod = result.converter->transform(coff, pageLength, false); });
    result.raw = readText(Coff2Cod::outputFileName(coff.cFileName, ".lst"));
    result.listing = maskListingTime(result.raw);
    return result;
}

// An executable for the Core14 device, the family most cases list.
CoffBuilder core14Executable(const std::string& fileName) {
    CoffBuilder b(fileName);
    b.flags(F_EXEC).processor(CORE14_DEVICE, 14, 8);
    return b;
}

CoffBuilder core16EExtendedExecutable(const std::string& fileName) {
    CoffBuilder b(fileName);
    b.flags(F_EXEC | F_EXTENDED).processor(CORE16E_DEVICE, 8, 8);
    return b;
}

// A Core14 executable of one source file and a word of code that no line produced: the listing shows
// the file's lines alone.
Coff sourceOnlyProgram(const std::string& fileName, const std::string& source) {
    CoffBuilder b = core14Executable(fileName);
    b.section(".code", STYP_TEXT, 0, words({0}));
    sourceFile(b, source);
    endOfFile(b);
    return b.build();
}

// A Core14 executable of one source file whose one instruction, movlw 0x12 at address 0, stands at
// `codeLine`.
Coff oneInstructionProgram(const std::string& fileName, const std::string& source, uint16_t codeLine) {
    CoffBuilder b = core14Executable(fileName);
    uint32_t file = sourceFile(b, source);
    b.section(".code", STYP_TEXT, 0, words({0x3012}));
    endOfFile(b);
    b.symbol("end", 0, 1, C_LABEL);
    b.line(".code", file, codeLine, 0);
    return b.build();
}

const std::string MISSING_GONE =
    "Warning - Could not open source file 'gone.asm'.\nThis file will not be present in the list file.\n";

// main.asm includes defs.inc at its line 3, hides lines 6 and 7, lists again from line 8; gone.asm does
// not exist; last.asm follows.
Coff smallProgram() {
    CoffBuilder b = core14Executable("prog.cof");
    uint32_t main = sourceFile(b, "main.asm");
    uint32_t defs = sourceFile(b, "defs.inc", 3);
    endOfFile(b);
    listSwitch(b, ".nolist", 6);
    listSwitch(b, ".list", 8);
    int16_t code = static_cast<int16_t>(b.section(
        ".code", STYP_TEXT, 0, words({0x3012, 0x00A0, 0x0000, 0x2803, 0x0001, 0x0008, 0x3400, 0x0064})));
    b.symbol("start", 0, code, C_EXT);
    endOfFile(b);
    uint32_t gone = sourceFile(b, "gone.asm");
    endOfFile(b);
    uint32_t last = sourceFile(b, "last.asm");
    endOfFile(b);
    b.symbol("end", 7, code, C_LABEL);
    b.line(".code", main, 4, 0).line(".code", main, 5, 1).line(".code", main, 7, 2);
    b.line(".code", main, 9, 3).line(".code", main, 9, 4).line(".code", main, 9, 5);
    b.line(".code", last, 1, 6).line(".code", gone, 1, 7).line(".code", defs, 1, 99);
    return b.build();
}

void writeSmallProgramSources(const ScratchDir& dir) {
    dir.write("main.asm",
              "; main program\n    list\n    #include \"defs.inc\"\nstart movlw 0x12\n    movwf 0x20\n"
              "    nolist\nhidden line\n    list\nloop goto loop\n");
    dir.write("defs.inc", "; definitions\r\nvalue equ 1\r\n");
    dir.write("last.asm", "    retlw 0");
}

TEST(Listing, IncludeListSwitchesMissingFileAndDisassembly) {
    ScratchDir dir(true);
    writeSmallProgramSources(dir);
    Coff coff = smallProgram();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.run.output, MISSING_GONE);
    const std::string expected =
        listingBanner(true) + bodyLine("", "", "", "; main program", "main.asm") +
        bodyLine("", "", "", "    list", "main.asm") +
        bodyLine("", "", "", "    #include \"defs.inc\"", "main.asm") +
        bodyLine("", "", "", "; definitions", "defs.inc") + bodyLine("", "", "", "value equ 1", "defs.inc") +
        bodyLine("000000", "3012", "MOVLW     0x12", "start movlw 0x12", "main.asm") +
        bodyLine("000001", "00a0", "MOVWF     0x20", "    movwf 0x20", "main.asm") +
        bodyLine("", "", "", "    list", "main.asm") +
        bodyLine("000003", "2803", "GOTO      0x3", "loop goto loop", "main.asm") +
        bodyLine("000004", "0001", "??? Illegal Opcode", "", "") +
        bodyLine("000005", "0008", "RETURN    ", "", "") +
        bodyLine("000006", "3400", "RETLW     0x0", "    retlw 0", "last.asm");
    EXPECT_EQ(l.listing, expected);

    // Source numbers: main.asm 0, defs.inc 1, gone.asm 2, last.asm 3. A defs.inc record whose address lies
    // outside its section shows no code.
    std::vector<LineInfo> records = bannerRecords(1);
    for (uint16_t line : {1, 2, 3})
        records.emplace_back(0, LineInfo::NO_CODE, line, 0);
    records.emplace_back(1, LineInfo::NO_CODE, 1, 0);
    records.emplace_back(1, LineInfo::NO_CODE, 2, 0);
    records.emplace_back(0, LineInfo::FIRST_WORD, 4, 0);
    records.emplace_back(0, LineInfo::FIRST_WORD, 5, 1);
    records.emplace_back(0, LineInfo::NO_CODE, 8, 0);
    records.emplace_back(0, LineInfo::FIRST_WORD, 9, 3);
    records.emplace_back(0, LineInfo::FURTHER_WORD, 9, 4);
    records.emplace_back(0, LineInfo::FURTHER_WORD, 9, 5);
    records.emplace_back(3, LineInfo::FIRST_WORD, 1, 6);
    ASSERT_EQ(l.cod->cLineInfoTables.size(), 1u);
    EXPECT_EQ(l.cod->cLineInfoTables[0], records);
    EXPECT_EQ(l.cod->cSourceNameList.size(), 4u);
}

// The columns of the body lines, written out: address, value and disassembly padded to 6, 6 and 24
// characters with three, three and one blank after them, the source text padded to 80 with one blank,
// then the file name; a longer text shifts the rest of its line. The other tests build their lines
// with bodyLine, which puts each text under its title in the column header.
TEST(Listing, BodyLinesInTheirColumns) {
    ScratchDir dir(true);
    const std::string longLine = "long" + std::string(86, '-');
    dir.write("c.asm", "; no code\nstart movlw 0x12\n" + longLine + "\n");
    CoffBuilder b = core14Executable("c.cof");
    uint32_t file = sourceFile(b, "c.asm");
    b.section(".code", STYP_TEXT, 0, words({0x3012, 0x2800, 0x0001}));
    endOfFile(b);
    b.line(".code", file, 2, 0).line(".code", file, 3, 1).line(".code", file, 3, 2);
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    // clang-format off
    const std::string body =
        "                                           ; no code                                                                        c.asm\r\n"
        "000000   3012     MOVLW     0x12           start movlw 0x12                                                                 c.asm\r\n"
        "000001   2800     GOTO      0x0            long-------------------------------------------------------------------------------------- c.asm\r\n"
        "000002   0001     ??? Illegal Opcode                                                                                        \r\n";
    // clang-format on
    EXPECT_EQ(l.listing, listingBanner(true) + body);
}

// Source texts of every length around the pieces in which the column is filled, and up to its width: each
// padded with blanks to 80 characters, whatever lay behind it in the file.
TEST(Listing, SourceTextsAreBlankedPastTheirEndAtEveryLength) {
    ScratchDir dir(true);
    const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 79, 80};
    std::string source;
    std::string expected = listingBanner(true);
    for (size_t n : lengths) {
        std::string text;
        for (size_t k = 0; k < n; ++k)
            text += static_cast<char>('a' + (n + k) % 26);
        source += text + "\n";
        expected += bodyLine("", "", "", text, "t.asm");
    }
    dir.write("t.asm", source);
    Coff coff = sourceOnlyProgram("t.cof", "t.asm");
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.listing, expected);
}

TEST(Listing, PagesOfThreeLines) {
    ScratchDir dir(true);
    dir.write("a.asm", "1\n2\n3\n4\n5\n6\n");
    CoffBuilder b = core14Executable("a.cof");
    b.section(".code", STYP_TEXT, 0, words({0}));
    sourceFile(b, "a.asm");
    endOfFile(b);
    b.symbol("end", 0, 1, C_LABEL);
    Coff coff = b.build();
    Listed l = convert(coff, 3);
    ASSERT_NE(l.cod, nullptr);
    std::string expected = listingBanner(true);
    std::vector<LineInfo> records = bannerRecords(1);
    for (int line = 1; line <= 6; ++line) {
        expected += bodyLine("", "", "", std::to_string(line), "a.asm");
        records.emplace_back(0, LineInfo::NO_CODE, line, 0);
        if (line % 3 == 0) {
            expected += listingBanner(false);
            std::vector<LineInfo> banner = bannerRecords(1);
            records.insert(records.end(), banner.begin(), banner.end());
        }
    }
    EXPECT_EQ(l.listing, expected);
    EXPECT_EQ(l.cod->cLineInfoTables[0], records);
    // Every page shows the time of the first.
    const std::string marker = "Listing File Generated: ";
    size_t first = l.raw.find(marker);
    ASSERT_NE(first, std::string::npos);
    std::string time = l.raw.substr(first, l.raw.find('\r', first) - first);
    size_t count = 0;
    for (size_t at = first; at != std::string::npos; at = l.raw.find(marker, at + 1), ++count)
        EXPECT_EQ(l.raw.substr(at, time.size()), time);
    EXPECT_EQ(count, 3u);
}

struct PagingCase {
    int pageLength;
    int lines;
    std::vector<int> bannersAfter; // body lines after which a banner follows
};

TEST(Listing, PageLengths) {
    const PagingCase cases[] = {{0, 5, {}}, {-2, 5, {2, 4}}, {1, 2, {1, 2}}, {10, 5, {}}};
    for (const PagingCase& c : cases) {
        ScratchDir dir(true);
        std::string text;
        for (int k = 1; k <= c.lines; ++k)
            text += "l" + std::to_string(k) + "\n";
        dir.write("a.asm", text);
        Coff coff = sourceOnlyProgram("a.cof", "a.asm");
        Listed l = convert(coff, c.pageLength);
        ASSERT_NE(l.cod, nullptr);
        std::string expected = listingBanner(true);
        for (int k = 1; k <= c.lines; ++k) {
            expected += bodyLine("", "", "", "l" + std::to_string(k), "a.asm");
            if (std::find(c.bannersAfter.begin(), c.bannersAfter.end(), k) != c.bannersAfter.end())
                expected += listingBanner(false);
        }
        EXPECT_EQ(l.listing, expected) << "page length " << c.pageLength;
    }
}

// A file that cannot be read lists no lines of its own, but the file it includes appears in its place,
// and its own end closes it, so the including file and the files after it stay right.
TEST(Listing, IncludesOfAMissingFileStayInTheirPlace) {
    ScratchDir dir(true);
    dir.write("top.asm", "top 1\ntop 2\ntop 3\n");
    dir.write("inner.inc", "inner 1\n");
    dir.write("after.asm", "after 1\n");
    CoffBuilder b = core14Executable("t.cof");
    b.section(".code", STYP_TEXT, 0, words({0}));
    sourceFile(b, "top.asm");
    sourceFile(b, "missing.inc", 2);
    sourceFile(b, "inner.inc", 3); // included at line 3 of missing.inc
    endOfFile(b);
    endOfFile(b);
    endOfFile(b);
    sourceFile(b, "after.asm");
    endOfFile(b);
    b.symbol("end", 0, 1, C_LABEL);
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.run.output, "Warning - Could not open source file 'missing.inc'.\n"
                            "This file will not be present in the list file.\n");
    EXPECT_EQ(l.listing,
              listingBanner(true) + bodyLine("", "", "", "top 1", "top.asm") +
                  bodyLine("", "", "", "top 2", "top.asm") + bodyLine("", "", "", "inner 1", "inner.inc") +
                  bodyLine("", "", "", "top 3", "top.asm") + bodyLine("", "", "", "after 1", "after.asm"));
}

// Core16E in the extended mode: a two-word instruction lists its second word without disassembly; code
// from byte 0x10000 on gets its line records in the second page's table.
TEST(Listing, TwoWordInstructionsAndASecondPage) {
    ScratchDir dir(true);
    dir.write("e.asm", "    goto far\n    movlw 0x12\n    pushl 0x12\nfar nop\n");
    CoffBuilder b = core16EExtendedExecutable("e.cof");
    uint32_t file = sourceFile(b, "e.asm");
    b.section(".code", STYP_TEXT, 0x100, {0x05, 0xEF, 0x23, 0xF1, 0x12, 0x0E, 0x12, 0xEA});
    b.section(".far", STYP_TEXT, 0x10000, {0x00, 0x00});
    endOfFile(b);
    b.symbol("end", 0, 1, C_LABEL);
    b.line(".code", file, 1, 0x100).line(".code", file, 1, 0x102).line(".code", file, 2, 0x104);
    b.line(".code", file, 3, 0x106).line(".far", file, 4, 0x10000);
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.listing, listingBanner(true) +
                             bodyLine("000100", "ef05", "GOTO      0x2460a", "    goto far", "e.asm") +
                             bodyLine("000102", "f123", "", "", "") +
                             bodyLine("000104", "0e12", "MOVLW     0x12", "    movlw 0x12", "e.asm") +
                             bodyLine("000106", "ea12", "PUSHL     0x12", "    pushl 0x12", "e.asm") +
                             bodyLine("010000", "0000", "NOP       ", "far nop", "e.asm"));
    ASSERT_EQ(l.cod->cLineInfoTables.size(), 2u);
    std::vector<LineInfo> first = bannerRecords(1);
    first.emplace_back(0, LineInfo::FIRST_WORD, 1, 0x100);
    first.emplace_back(0, LineInfo::FURTHER_WORD, 1, 0x102);
    first.emplace_back(0, LineInfo::FIRST_WORD, 2, 0x104);
    first.emplace_back(0, LineInfo::FIRST_WORD, 3, 0x106);
    EXPECT_EQ(l.cod->cLineInfoTables[0], first);
    EXPECT_EQ(l.cod->cLineInfoTables[1],
              (std::vector<LineInfo>{LineInfo(0, LineInfo::FIRST_WORD, 4, 0x0000)}));
}

// Each file keeps its own count of words still pending: an include file whose table ends with a word
// that begins a two-word instruction (0xC001 before 0xF000 decodes as MOVFF) does not hide the
// disassembly of the including file's next instruction.
TEST(Listing, IncludedFileKeepsItsPendingWordsToItself) {
    ScratchDir dir(true);
    dir.write("main.asm", "    movlw 0x12\n#include table.inc\n    nop\n");
    dir.write("table.inc", "    dw 0xC001\n");
    CoffBuilder b = core16EExtendedExecutable("m.cof");
    uint32_t main = sourceFile(b, "main.asm");
    uint32_t table = sourceFile(b, "table.inc", 2);
    endOfFile(b);
    endOfFile(b);
    b.section(".code", STYP_TEXT, 0x100, {0x12, 0x0E, 0x01, 0xC0, 0x00, 0xF0});
    b.symbol("end", 0, 1, C_LABEL);
    b.line(".code", main, 1, 0x100).line(".code", table, 1, 0x102).line(".code", main, 3, 0x104);
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.listing, listingBanner(true) +
                             bodyLine("000100", "0e12", "MOVLW     0x12", "    movlw 0x12", "main.asm") +
                             bodyLine("", "", "", "#include table.inc", "main.asm") +
                             bodyLine("000102", "c001", "MOVFF     0x1,0x0", "    dw 0xC001", "table.inc") +
                             bodyLine("000104", "f000", "WORD2     0x0", "    nop", "main.asm"));
}

// Where a line's code lies: its source line and its address.
struct LineAt {
    uint16_t line;
    uint32_t address;
};

// A Core16E program in the extended mode whose w.asm has the lines "1" to `lines` and whose code at 0x100
// is `code`, with a line record for each of `records`, converted in a scratch directory.
Listed numberedLinesProgram(uint16_t lines, const std::vector<uint8_t>& code,
                            const std::vector<LineAt>& records) {
    ScratchDir dir(true);
    std::string source;
    for (uint16_t line = 1; line <= lines; ++line)
        source += std::to_string(line) + "\n";
    dir.write("w.asm", source);
    CoffBuilder b = core16EExtendedExecutable("w.cof");
    uint32_t file = sourceFile(b, "w.asm");
    b.section(".code", STYP_TEXT, 0x100, code);
    endOfFile(b);
    b.symbol("end", 0, 1, C_LABEL);
    for (const LineAt& record : records)
        b.line(".code", file, record.line, record.address);
    Coff coff = b.build();
    return convert(coff, 0);
}

// Words met again: a word whose line depends on the word alone shows the same line, a branch shows its
// target from each address, a two-word instruction its second word of each place, and a word that is no
// instruction leaves none pending each time.
TEST(Listing, WordsMetAgain) {
    Listed l = numberedLinesProgram(9, {0x12, 0x0E, 0x01, 0xD0, 0x12, 0x0E, 0x01, 0xD0, 0x02, 0x00,
                                        0x05, 0xEF, 0x23, 0xF1, 0x05, 0xEF, 0x12, 0x0E, 0x02, 0x00},
                                    {{1, 0x100},
                                     {2, 0x102},
                                     {3, 0x104},
                                     {4, 0x106},
                                     {5, 0x108},
                                     {6, 0x10A},
                                     {7, 0x10E},
                                     {8, 0x110},
                                     {9, 0x112},
                                     {6, 0x10C}});
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.listing, listingBanner(true) + bodyLine("000100", "0e12", "MOVLW     0x12", "1", "w.asm") +
                             bodyLine("000102", "d001", "BRA       0x106", "2", "w.asm") +
                             bodyLine("000104", "0e12", "MOVLW     0x12", "3", "w.asm") +
                             bodyLine("000106", "d001", "BRA       0x10a", "4", "w.asm") +
                             bodyLine("000108", "0002", "??? Illegal Opcode", "5", "w.asm") +
                             bodyLine("00010a", "ef05", "GOTO      0x2460a", "6", "w.asm") +
                             bodyLine("00010c", "f123", "", "", "") +
                             bodyLine("00010e", "ef05", "GOTO      ???", "7", "w.asm") +
                             bodyLine("000110", "0e12", "MOVLW     0x12", "8", "w.asm") +
                             bodyLine("000112", "0002", "??? Illegal Opcode", "9", "w.asm"));
}

// A two-word instruction met before one second word, another, the first again and a word that does not
// continue it: each line shows its own pair.
TEST(Listing, TwoWordInstructionsMetAgainBeforeOtherWords) {
    Listed l = numberedLinesProgram(
        5, {0x05, 0xEF, 0x23, 0xF1, 0x05, 0xEF, 0x01, 0xF0, 0x05, 0xEF, 0x23, 0xF1, 0x05, 0xEF, 0x12, 0x0E},
        {{1, 0x100}, {1, 0x102}, {2, 0x104}, {2, 0x106}, {3, 0x108}, {3, 0x10A}, {4, 0x10C}, {5, 0x10E}});
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.listing, listingBanner(true) + bodyLine("000100", "ef05", "GOTO      0x2460a", "1", "w.asm") +
                             bodyLine("000102", "f123", "", "", "") +
                             bodyLine("000104", "ef05", "GOTO      0x20a", "2", "w.asm") +
                             bodyLine("000106", "f001", "", "", "") +
                             bodyLine("000108", "ef05", "GOTO      0x2460a", "3", "w.asm") +
                             bodyLine("00010a", "f123", "", "", "") +
                             bodyLine("00010c", "ef05", "GOTO      ???", "4", "w.asm") +
                             bodyLine("00010e", "0e12", "MOVLW     0x12", "5", "w.asm"));
}

// Lines whose code lies in the second page, then the first, then the second again: each record goes to
// the table of its own page, however the pages follow each other.
TEST(Listing, LineRecordsGoToTheirPageInAnyOrder) {
    ScratchDir dir(true);
    dir.write("p.asm", "far nop\nnear nop\nfar2 nop\n");
    CoffBuilder b = core16EExtendedExecutable("p.cof");
    uint32_t file = sourceFile(b, "p.asm");
    b.section(".far", STYP_TEXT, 0x10000, {0x00, 0x00});
    b.section(".near", STYP_TEXT, 0x100, {0x00, 0x00});
    b.section(".far2", STYP_TEXT, 0x10002, {0x00, 0x00});
    endOfFile(b);
    b.symbol("end", 0, 1, C_LABEL);
    b.line(".far", file, 1, 0x10000).line(".near", file, 2, 0x100).line(".far2", file, 3, 0x10002);
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    ASSERT_EQ(l.cod->cLineInfoTables.size(), 2u);
    std::vector<LineInfo> first = bannerRecords(1);
    first.emplace_back(0, LineInfo::FIRST_WORD, 2, 0x100);
    EXPECT_EQ(l.cod->cLineInfoTables[0], first);
    EXPECT_EQ(l.cod->cLineInfoTables[1],
              (std::vector<LineInfo>{LineInfo(0, LineInfo::FIRST_WORD, 1, 0x0000),
                                     LineInfo(0, LineInfo::FIRST_WORD, 3, 0x0002)}));
}

// Line records that do not fit their section read nothing outside it: before its start or past its data
// they show no code; a last word cut short and a second word past the end count their missing bytes as 0.
TEST(Listing, RecordsAtTheEdgesOfTheirSection) {
    ScratchDir dir(true);
    dir.write("r.asm", "before\ngoto\nlast\nbeyond\n");
    CoffBuilder b("r.cof");
    b.flags(F_EXEC).processor(CORE16E_DEVICE, 8, 8);
    uint32_t file = sourceFile(b, "r.asm");
    b.section(".code", STYP_TEXT, 0x10, {0x05, 0xEF, 0x00});
    endOfFile(b);
    b.symbol("end", 0, 1, C_LABEL);
    b.line(".code", file, 1, 0x0F).line(".code", file, 2, 0x10).line(".code", file, 3, 0x12);
    b.line(".code", file, 4, 0x13).line(".code", file, 4, 0xFFFFFFFF);
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.listing, listingBanner(true) + bodyLine("", "", "", "before", "r.asm") +
                             bodyLine("000010", "ef05", "GOTO      ???", "goto", "r.asm") +
                             bodyLine("000012", "0000", "NOP       ", "last", "r.asm") +
                             bodyLine("", "", "", "beyond", "r.asm"));
}

TEST(Listing, SourceLinesOfAnyLength) {
    ScratchDir dir(true);
    const std::string longLine(3000, 'x');
    dir.write("w.asm", longLine + "\r\nnext\r\n\r\nlast without line end");
    Coff coff = oneInstructionProgram("w.cof", "w.asm", 2);
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    std::string expectedLong = std::string(6, ' ') + "   " + std::string(6, ' ') + "   " +
                               std::string(24, ' ') + " " + longLine + " w.asm\r\n";
    EXPECT_EQ(l.listing, listingBanner(true) + expectedLong +
                             bodyLine("000000", "3012", "MOVLW     0x12", "next", "w.asm") +
                             bodyLine("", "", "", "", "w.asm") +
                             bodyLine("", "", "", "last without line end", "w.asm"));
}

// A file without listing switches, includes or pages is listed by a lane of its own; a listing switch
// anywhere sends every file the general way. Both give the same listing and line records for lines of
// every kind: without code, of one word, of several, of a two-word instruction, of a word that is no
// instruction or whose disassembly depends on its address, with a record outside its section, in a second
// page and above 24 bits, of every length up to more than the reader's buffer, ending in CR LF or not at
// all, across the reader's refills and the output's chunks.
TEST(Listing, PlainLaneAndGeneralPathAgree) {
    const auto list = [](bool withSwitch) {
        ScratchDir dir(true);
        std::string source;
        for (int line = 1; line <= 9000; ++line) {
            std::string text = "l" + std::to_string(line);
            text.resize(static_cast<size_t>(line * 7 % 101), line % 5 == 0 ? ';' : 'x');
            source += text + (line % 11 == 0 ? "\r\n" : "\n");
        }
        source += std::string(70000, 'y') + "\n";
        source += "last line without line end";
        dir.write("lane.asm", source);
        CoffBuilder b = core16EExtendedExecutable("lane.cof");
        uint32_t file = sourceFile(b, "lane.asm");
        if (withSwitch)
            listSwitch(b, ".list", 1);
        std::vector<uint8_t> code;
        std::vector<LineAt> records;
        const auto put = [&](uint16_t line, std::initializer_list<uint16_t> words) {
            for (uint16_t word : words) {
                records.push_back({line, static_cast<uint32_t>(0x100 + code.size())});
                code.push_back(static_cast<uint8_t>(word));
                code.push_back(static_cast<uint8_t>(word >> 8));
            }
        };
        for (uint16_t line = 1; line <= 8990; ++line) {
            switch (line % 7) {
            case 1:
                put(line, {0xEF05, 0xF123});
                break;
            case 2:
                put(line, {0x0E12});
                break;
            case 3:
                put(line, {0x0002});
                break;
            case 4:
                put(line, {0xD001});
                break;
            case 5:
                records.push_back({line, 0x80});
                put(line, {0x0000});
                break;
            case 6:
                put(line, {0x0E01, 0x0E02, 0x0E03});
                break;
            default:
                break;
            }
        }
        b.section(".code", STYP_TEXT, 0x100, code);
        b.section(".far", STYP_TEXT, 0x10000, {0x12, 0x0E, 0x05, 0xEF});
        b.section(".high", STYP_TEXT, 0x1000000, {0x12, 0x0E});
        endOfFile(b);
        b.symbol("end", 0, 1, C_LABEL);
        for (const LineAt& record : records)
            b.line(".code", file, record.line, record.address);
        b.line(".far", file, 8995, 0x10000).line(".far", file, 8996, 0x10002);
        b.line(".high", file, 9001, 0x1000000);
        Coff coff = b.build();
        return convert(coff, 0);
    };
    Listed plain = list(false);
    Listed general = list(true);
    ASSERT_NE(plain.cod, nullptr);
    ASSERT_NE(general.cod, nullptr);
    EXPECT_EQ(plain.run.output, general.run.output);
    EXPECT_EQ(plain.listing, general.listing);
    EXPECT_EQ(plain.cod->cLineInfoTables, general.cod->cLineInfoTables);
    EXPECT_GT(plain.listing.size(), BufferedOutput::CHUNK_BYTES);
    EXPECT_NE(plain.listing.find(bodyLine("000100", "ef05", "GOTO      0x2460a", "l1xxxxx", "lane.asm")),
              std::string::npos);
    EXPECT_NE(plain.listing.find("1000000   0e12     MOVLW     0x12"), std::string::npos);
    EXPECT_TRUE(plain.listing.ends_with(bodyLine("", "", "", "last line without line end", "lane.asm")));
}

// Line numbers of the line map are 16-bit: line 65537 is not line 1 again, and shows no code; its line
// record keeps the low 16 bits of its number.
TEST(Listing, LinesPast65535ShowNoCode) {
    ScratchDir dir(true);
    std::string text = "first\n";
    for (int k = 2; k <= 65537; ++k)
        text += "x\n";
    dir.write("big.asm", text);
    Coff coff = oneInstructionProgram("big.cof", "big.asm", 1);
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    const std::vector<LineInfo>& records = l.cod->cLineInfoTables[0];
    ASSERT_EQ(records.size(), 8u + 65537u);
    EXPECT_EQ(records[8], LineInfo(0, LineInfo::FIRST_WORD, 1, 0));
    EXPECT_EQ(records.back(), LineInfo(0, LineInfo::NO_CODE, 1, 0));
    EXPECT_EQ(std::count(l.listing.begin(), l.listing.end(), '\n'), 7 + 65537);
    EXPECT_TRUE(l.listing.ends_with(bodyLine("", "", "", "x", "big.asm")));
}

// A file whose aux_file has bit 0 of x_flags set is never listed; while it is the next file entry, no
// include is found.
TEST(Listing, FlaggedFilesAreNotListed) {
    ScratchDir dir(true);
    dir.write("a.asm", "a 1\na 2\n");
    dir.write("b.inc", "b 1\n");
    dir.write("c.asm", "c 1\n");
    CoffBuilder b = core14Executable("f.cof");
    b.section(".code", STYP_TEXT, 0, words({0}));
    sourceFile(b, "a.asm");
    sourceFile(b, "b.inc", 1, 1);
    endOfFile(b);
    endOfFile(b);
    sourceFile(b, "c.asm");
    endOfFile(b);
    b.symbol("end", 0, 1, C_LABEL);
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.listing, listingBanner(true) + bodyLine("", "", "", "a 1", "a.asm") +
                             bodyLine("", "", "", "a 2", "a.asm") + bodyLine("", "", "", "c 1", "c.asm"));
    EXPECT_EQ(l.cod->cSourceNameList.size(), 2u);
}

// Modules whose source file entries have no end entry (objects whose writer gives none): a file without
// one ends where the next source file begins, and every file after it is still listed, with its line
// records.
struct EndlessFileCase {
    const char* name;
    std::vector<bool> ends; // whether an end entry closes a.asm, b.asm and c.asm
};

TEST(Listing, FilesWithoutAnEndAreListedWithTheirLineRecords) {
    const EndlessFileCase cases[] = {
        {"no file has an end", {false, false, false}},
        {"the files after the first have no end", {true, false, false}},
    };
    const std::string names[] = {"a", "b", "c"};
    for (const EndlessFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir(true);
        CoffBuilder b = core14Executable("e.cof");
        const int16_t code =
            static_cast<int16_t>(b.section(".code", STYP_TEXT, 0, words({0x3000, 0x3001, 0x3002})));
        std::string listing = listingBanner(true);
        std::vector<LineInfo> records = bannerRecords(1);
        for (uint8_t k = 0; k < 3; ++k) {
            const std::string& name = names[k];
            const uint32_t file = sourceFile(b, name + ".asm");
            // A symbol of the module between its file entry and the next one.
            b.symbol(name + "_start", k, code, C_LABEL);
            if (c.ends[k])
                endOfFile(b);
            b.line(".code", file, 2, k);
            dir.write(name + ".asm", name + " 1\n" + name + " 2\n");
            listing += bodyLine("", "", "", name + " 1", name + ".asm") +
                       bodyLine("00000" + std::to_string(k), "300" + std::to_string(k),
                                "MOVLW     0x" + std::to_string(k), name + " 2", name + ".asm");
            records.emplace_back(k, LineInfo::NO_CODE, 1, 0);
            records.emplace_back(k, LineInfo::FIRST_WORD, 2, k);
        }
        b.symbol("end", 0, code, C_LABEL);
        Coff coff = b.build();
        Listed l = convert(coff, 0);
        ASSERT_NE(l.cod, nullptr);
        EXPECT_EQ(l.listing, listing);
        ASSERT_EQ(l.cod->cLineInfoTables.size(), 1u);
        EXPECT_EQ(l.cod->cLineInfoTables[0], records);
    }
}

// Without symbols (a stripped executable) there is no file to list: the listing is its banner.
TEST(Listing, StrippedExecutableListsTheBannerOnly) {
    ScratchDir dir(true);
    CoffBuilder b("s.cof");
    b.flags(F_EXEC | F_LNNO | F_LSYMS).processor(CORE12_DEVICE, 12, 8);
    b.section(".code", STYP_TEXT, 0, words({0x0C12}));
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.listing, listingBanner(true));
    EXPECT_EQ(l.cod->cLineInfoTables[0], bannerRecords(1));
    EXPECT_TRUE(l.cod->cSymbolList.empty());
}

// A device or a directory named as a source file is no source file: it is passed over like a missing one.
TEST(Listing, OnlyRegularFilesAreSources) {
    ScratchDir dir(true);
    dir.makeDir("dir.asm");
    dir.write("real.asm", "real 1\n");
    CoffBuilder b = core14Executable("d.cof");
    b.section(".code", STYP_TEXT, 0, words({0}));
    sourceFile(b, "/dev/zero");
    endOfFile(b);
    sourceFile(b, "dir.asm");
    endOfFile(b);
    sourceFile(b, "real.asm");
    endOfFile(b);
    Coff coff = b.build();
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.run.warnings, 2);
    EXPECT_EQ(l.listing, listingBanner(true) + bodyLine("", "", "", "real 1", "real.asm"));
}

// A name from the executable reaches the terminal with its control characters escaped; the warning's
// own line end stays.
TEST(Listing, NamesInMessagesAreEscaped) {
    ScratchDir dir(true);
    Coff coff = sourceOnlyProgram("m.cof", "two\nlines.asm");
    Listed l = convert(coff, 0);
    ASSERT_NE(l.cod, nullptr);
    EXPECT_EQ(l.run.output, "Warning - Could not open source file 'two\\x0alines.asm'.\n"
                            "This file will not be present in the list file.\n");
}

// A source file's name stands in the file column of every line it lists: a line end or an escape byte in
// it would split the line, so that a reader of the listing met a made-up line after it and the listing's
// lines no longer matched the COD file's line records. The column shows the name as messages do; the
// file is still read by its own name, which the COD file keeps. Both the run of plain lines and the
// general path (which paging takes) write the column.
TEST(Listing, ControlCharactersOfSourceNamesAreEscaped) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"plain.asm", "plain.asm"},
        {"two\nlines.asm", "two\\x0alines.asm"},
        {"cr\r\nError - forged.asm", "cr\\x0d\\x0aError - forged.asm"},
        {"esc\x1b[2J.asm", "esc\\x1b[2J.asm"},
        {"tab\tand del\x7f.asm", "tab\\x09and del\\x7f.asm"},
        {std::string(57, 'n') + "\n.asm", std::string(57, 'n') + "\\x0a.asm"},
    };
    for (const Case& c : cases) {
        for (int pageLength : {0, 1000}) {
            SCOPED_TRACE(printableText(c.name) + ", page length " + std::to_string(pageLength));
            ScratchDir dir(true);
            dir.write(c.name, "; first\nstart movlw 0x12\n");
            Coff coff = oneInstructionProgram("n.cof", c.name, 2);
            Listed l = convert(coff, pageLength);
            ASSERT_NE(l.cod, nullptr);
            EXPECT_EQ(l.run.warnings, 0);
            EXPECT_EQ(l.listing,
                      listingBanner(true) + bodyLine("", "", "", "; first", c.shown) +
                          bodyLine("000000", "3012", "MOVLW     0x12", "start movlw 0x12", c.shown));
            ASSERT_EQ(l.cod->cSourceNameList.size(), 1u);
            const SourceName& kept = l.cod->cSourceNameList[0];
            EXPECT_EQ(std::string(kept.FileName, kept.FileNameLen), c.name);
        }
    }
}

TEST(Listing, NoListingNoLineRecords) {
    ScratchDir dir(true);
    writeSmallProgramSources(dir);
    Coff coff = smallProgram();
    Coff2Cod converter;
    Cod* cod = converter.transform(coff, 5, true);
    ASSERT_NE(cod, nullptr);
    EXPECT_TRUE(cod->cLineInfoTables[0].empty());
    EXPECT_FALSE(fileExists("prog.lst"));
}

TEST(Listing, ListFileThatCannotBeOpened) {
    ScratchDir dir(true);
    writeSmallProgramSources(dir);
    std::filesystem::create_directory("prog.lst");
    Coff coff = smallProgram();
    Coff2Cod converter;
    CapturedRun run = captureRun([&] { EXPECT_EQ(converter.transform(coff, 0, false), nullptr); });
    EXPECT_EQ(run.output, "Error - Could not open list file 'prog.lst' for writing.\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"defs.inc", "last.asm", "main.asm", "prog.lst"}));
}

// Entries named ".file" that are no source files of the COD file still steer the listing; their nesting
// is bounded.
TEST(Listing, IncludesNestedTooDeeply) {
    ScratchDir dir(true);
    CoffBuilder b = core14Executable("n.cof");
    b.section(".code", STYP_TEXT, 0, words({0}));
    for (int k = 0; k <= Coff2Cod::MAX_INCLUDE_DEPTH; ++k)
        sourceFile(b, "n" + std::to_string(k) + ".inc", k == 0 ? 0 : 1);
    b.symbol("end", 0, 1, C_LABEL);
    Coff coff = b.build();
    for (syment& entry : coff.cSymTbl)
        if (entry.n_sclass == C_FILE)
            entry.n_sclass = C_STAT;
    Coff2Cod converter;
    CapturedRun run = captureRun([&] { EXPECT_EQ(converter.transform(coff, 0, false), nullptr); });
    EXPECT_EQ(run.output, "Error - Source file 'n256.inc' is included more than 256 levels deep.\n");
    EXPECT_FALSE(fileExists("n.lst"));
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Every word value in the code of a one-word family's device, twice over so that each is met again, on one
// source line: each listing line shows the word and the disassembler's line for it, or the illegal-opcode
// text, however the lines of the words met before were kept.
TEST(Listing, EveryWordOfTheOneWordFamilies) {
    struct Family {
        uint16_t procType;
        uint32_t romWidth;
        int instSet;
    };
    const Family families[] = {{CORE12_DEVICE, 12, INSTSET_CORE12},
                               {CORE14_DEVICE, 14, INSTSET_CORE14},
                               {0x6A01, 16, INSTSET_CORE16}};
    for (const Family& family : families) {
        SCOPED_TRACE(family.instSet);
        ScratchDir dir(true);
        dir.write("w.asm", "    code\n");
        CoffBuilder b("every.cof");
        b.flags(F_EXEC).processor(family.procType, family.romWidth, 8);
        const uint32_t file = sourceFile(b, "w.asm");
        endOfFile(b);
        // A section holds at most 65,535 line records: four of 32,768 words, the word values twice.
        const std::string names[] = {".a", ".b", ".c", ".d"};
        for (uint32_t part = 0; part < 4; ++part) {
            std::vector<uint8_t> bytes;
            for (uint32_t i = 0; i < 0x8000; ++i) {
                const uint32_t word = (part % 2) * 0x8000 + i;
                bytes.push_back(static_cast<uint8_t>(word));
                bytes.push_back(static_cast<uint8_t>(word >> 8));
            }
            b.section(names[part], STYP_TEXT, part * 0x8000, bytes);
            for (uint32_t i = 0; i < 0x8000; ++i)
                b.line(names[part], file, 1, part * 0x8000 + i);
        }
        Listed l = convert(b.build(), 0);
        ASSERT_NE(l.cod, nullptr);

        std::string expected = listingBanner(true);
        for (uint32_t address = 0; address < 0x20000; ++address) {
            const uint16_t word = static_cast<uint16_t>(address & 0xFFFF);
            std::string text = "??? Illegal Opcode";
            uint8_t used = 0;
            if (isOpcodeValid(word, family.instSet, 0))
                text = disasm(address, word, 0, &used, family.instSet, 0);
            char addressText[16];
            char valueText[16];
            std::snprintf(addressText, sizeof addressText, "%06x", static_cast<unsigned>(address));
            std::snprintf(valueText, sizeof valueText, "%04x", static_cast<unsigned>(word));
            expected += bodyLine(addressText, valueText, text, address == 0 ? "    code" : "",
                                 address == 0 ? "w.asm" : "");
        }
        const std::vector<std::string> lines = linesOf(l.listing), expectedLines = linesOf(expected);
        for (size_t i = 0; i < std::min(lines.size(), expectedLines.size()); ++i)
            ASSERT_EQ(lines[i], expectedLines[i]) << "line " << i;
        EXPECT_EQ(lines.size(), expectedLines.size());
    }
}

} // namespace
