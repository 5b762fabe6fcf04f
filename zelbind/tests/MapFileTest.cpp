// The map file of executables built in memory: whole lines of every table, the runs of program memory
// and their utilization, symbol scopes and order, and the failures of writing.
#include "MapFile.h"
#include "CaseName.h"
#include "CoffBuilder.h"
#include "ZelbindTestSupport.h"
#include "dvproc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr uint16_t CORE14_DEVICE = 0x4E01; // 14-bit program words: 2 bytes a location

// Walks the processor table, whose indexes run from 1 to DVS_PROC_COUNT inclusive, and takes the
// first device with instruction set 4. It gives 0 when there is none, which the caller must check
// before building with it.
uint16_t core16eDevice() {
    for (int index = 1; index <= DVS_PROC_COUNT; ++index)
        if (getInstSet(index) == 4)
            return getDvsProcType(index);
    return 0;
}

// Binary mode keeps the CR LF pairs as they are on disk, which the line-end checks in mapLines
// depend on. A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "Linker Map File - Created " and a runtime time text such as "Tue Mar 15 10:15:00 2005".
bool isCreationLine(const std::string& line) {
    const std::string prefix = "Linker Map File - Created ";
    // The length check must come before the indexing below: with exactly 24 characters left,
    // date[23], the last digit of the year, is still in range.
    if (line.rfind(prefix, 0) != 0 || line.size() != prefix.size() + 24)
        return false;
    std::string date = line.substr(prefix.size());
    // In the sample text the spaces fall at 3, 7, 10 and 19 and the colons at 13 and 16. The cast
    // is needed because isdigit is undefined for negative char values.
    return date[3] == ' ' && date[7] == ' ' && date[10] == ' ' && date[13] == ':' && date[16] == ':' &&
           date[19] == ' ' && std::isdigit(static_cast<unsigned char>(date[23]));
}

// The lines of the map file of `output`, the creation date masked as <date>.
std::vector<std::string> mapLines(const Coff& output, uint32_t progMemSize) {
    // The bare name out.map resolves inside the scratch directory, so this object has to outlive
    // both the write and the read below.
    ScratchDir dir{true};
    bool written = false;
    CapturedRun run = captureRun([&] { written = MapFile::write("out.map", output, progMemSize); });
    EXPECT_TRUE(written) << run.output;
    std::string text = readFile("out.map");
    // This looks for a temporary name in the text of the map; ReplacesAnEarlierFile is the test
    // that counts the files in the directory.
    EXPECT_EQ(text.find(".tmp"), std::string::npos);
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Splits only at CR LF and leaves start just past the last pair found. For "a\r\nb\r\n" start
    // goes 0, 3, 6, which equals the size; for "a\r\nb" it stops at 3 of 4, so the check after the
    // loop fails.
    for (std::string::size_type end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the file ends with a line end";
    // A bare LF is no separator for the loop above, so it would still be inside one of the lines.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find('\n'), std::string::npos) << "every line ends with CR LF";
    // The date is checked for form and then replaced, so that callers can compare whole files
    // without depending on the clock. A file of fewer than two lines skips this and is left for
    // the caller's comparison to reject.
    if (lines.size() > 1) {
        EXPECT_TRUE(isCreationLine(lines[1])) << lines[1];
        lines[1] = "Linker Map File - Created <date>";
    }
    return lines;
}

// The rows of one table: from the line after the title's rule line up to the first empty line.
std::vector<std::string> tableRows(const std::vector<std::string>& lines, const std::string& title) {
    // Matches the title as a part of the line, so callers need not repeat its padding. The first
    // match wins.
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(title) != std::string::npos; });
    std::vector<std::string> rows;
    // The title, the column heads and the rule line take three lines. Stepping over them with
    // fewer left would move the iterator past the end; with exactly three it lands on the end and
    // the table has no rows. A title that is not found also gives no rows.
    if (it == lines.end() || lines.end() - it < 3)
        return rows;
    for (it += 3; it != lines.end() && !it->empty(); ++it)
        rows.push_back(*it);
    return rows;
}

// The common start of the in-memory files: an executable without sections or symbols. It is
// returned by value, so each test adds its own without affecting another.
CoffBuilder executable(uint16_t device = CORE14_DEVICE) {
    CoffBuilder b("a.out");
    b.flags(F_EXEC).processor(device, 14, 8);
    return b;
}

// Section contents for tests in which only the length matters: the number of bytes given here
// becomes the size shown in the map.
std::vector<uint8_t> zeros(size_t count) {
    return std::vector<uint8_t>(count, 0);
}

} // namespace

// Compares a complete map, including blank lines and trailing spaces, so any change of layout
// shows up here. The later tests look at the rows of single tables.
TEST(MapFile, SmallLink) {
    CoffBuilder b = executable();
    int reset = b.section("reset_vec", STYP_TEXT | STYP_ABS, 0x000, zeros(4));
    // Starts at location 2, right where the 4 bytes of reset_vec end, so the two sections should
    // print as one run. 0x3a bytes are 29 locations, 0x02 to 0x1e.
    int prog = b.section("prog", STYP_TEXT, 0x002, zeros(0x3a));
    b.section(".cinit", STYP_ROMDATA, 0x100, zeros(2));
    int vars = b.bssSection("vars", 0, 0x20, 6);
    // A file symbol opens a scope and the matching .eof closes it; the symbols between them get
    // that file name in the last column. The order of these calls is therefore part of the test.
    b.fileSymbol("start.asm");
    b.symbol("start", 0x000, static_cast<int16_t>(reset), C_STAT);
    b.symbol(".eof", 0, -2, C_FILE);
    b.fileSymbol("main.c");
    b.function("_main", 0x002, static_cast<int16_t>(prog));
    b.symbol("count", 0x020, static_cast<int16_t>(vars), C_EXT);
    b.symbol(".eof", 0, -2, C_FILE);

    // The usage adds up to 2 + 29 + 1 = 32 locations; vars lies in data memory and is not counted.
    // 32 of 2048 is 1.56%, printed as 1% because the fraction is dropped. Both symbol tables list
    // program memory before data memory, which is why count follows start even when sorted by
    // name.
    EXPECT_EQ(mapLines(b.build(), 2048),
              (std::vector<std::string>{
                  "ZELBIND 3.93, Linker",
                  "Linker Map File - Created <date>",
                  "",
                  "                                 Section Info",
                  "                  Section       Type    Address   Location Size(Bytes)",
                  "                ---------  ---------  ---------  ---------  ---------",
                  "                reset_vec       code   0x000000    program   0x000004",
                  "                     prog       code   0x000002    program   0x00003a",
                  "                   .cinit    romdata   0x000100    program   0x000002",
                  "                     vars      udata   0x000020       data   0x000006",
                  "",
                  "",
                  "",
                  "                              Program Memory Usage ",
                  "                               Start         End      ",
                  "                           ---------   ---------      ",
                  "                            0x000000    0x00001e      ",
                  "                            0x000100    0x000100      ",
                  "            32 out of 2048 program addresses used, program memory "
                  "utilization is 1%",
                  "",
                  "",
                  "",
                  "                              Symbols - Sorted by Name",
                  "                     Name    Address   Location    Storage File        "
                  "             ",
                  "                ---------  ---------  ---------  --------- ---------   "
                  "             ",
                  "                    _main   0x000002    program     extern main.c      "
                  "             ",
                  "                    start   0x000000    program     static start.asm   "
                  "             ",
                  "                    count   0x000020       data     extern main.c      "
                  "             ",
                  "",
                  "",
                  "",
                  "                              Symbols - Sorted by Address",
                  "                     Name    Address   Location    Storage File        "
                  "             ",
                  "                ---------  ---------  ---------  --------- ---------   "
                  "             ",
                  "                    start   0x000000    program     static start.asm   "
                  "             ",
                  "                    _main   0x000002    program     extern main.c      "
                  "             ",
                  "                    count   0x000020       data     extern main.c      "
                  "             ",
                  "",
                  "",
              }));
}

namespace {

// The two fields use different units: the address counts program locations, while the size counts
// bytes. On the 14-bit device used here, {2, 2} is the single location 2.
struct UsageSection {
    uint32_t address;
    uint32_t size; // bytes
};

struct UsageCase {
    const char* label;
    std::vector<UsageSection> sections;
    uint32_t progMemSize;
    std::vector<std::string> rows; // runs, then the utilization line
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UsageCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.label;
}

std::vector<UsageCase> usageCases() {
    const std::string used = " program addresses used, program memory utilization is ";
    // Builds a run row with the padding of the table, since rows are compared character by
    // character.
    auto run = [](const char* first, const char* last) {
        return std::string("                            ") + first + "    " + last + "      ";
    };
    // Adjoining: 4, 2 and 6 bytes are 2 + 1 + 3 locations, 0 to 5. Over-full: the sections
    // overlap, yet each keeps its own run and counts in full, 4 + 4 = 8, with the percentage held
    // at 100. A declared size of 0 also gives 100% instead of a division by zero. In the last case
    // 0x80000000 bytes are 0x40000000 locations; the end, 0x3fffffff, shows as 0xffffff, and
    // multiplying the count by 100 needs more than 32 bits.
    return {
        {"only an empty section", {{0x10, 0}}, 2048, {"            0 out of 2048" + used + "0%"}},
        {"no program memory declared",
         {{0, 4}},
         0,
         {run("0x000000", "0x000001"), "            2 out of 0" + used + "100%"}},
        {"all used", {{0, 8}}, 4, {run("0x000000", "0x000003"), "            4 out of 4" + used + "100%"}},
        {"over-full",
         {{0, 8}, {2, 8}},
         4,
         {run("0x000000", "0x000003"), run("0x000002", "0x000005"),
          "            8 out of 4" + used + "100%"}},
        {"adjoining sections make one run",
         {{0, 4}, {2, 2}, {3, 6}},
         100,
         {run("0x000000", "0x000005"), "            6 out of 100" + used + "6%"}},
        {"a gap ends the run",
         {{0, 4}, {3, 2}},
         100,
         {run("0x000000", "0x000001"), run("0x000003", "0x000003"),
          "            3 out of 100" + used + "3%"}},
        {"an empty section changes no run",
         {{0, 2}, {1, 0}, {1, 2}},
         100,
         {run("0x000000", "0x000001"), "            2 out of 100" + used + "2%"}},
        {"three bytes take two locations",
         {{0x10, 3}},
         100,
         {run("0x000010", "0x000011"), "            2 out of 100" + used + "2%"}},
        {"addresses show their low 24 bits",
         {{0x1234567, 2}},
         100,
         {run("0x234567", "0x234567"), "            1 out of 100" + used + "1%"}},
        {"a section of 65536 locations or more counts whole",
         {{0, 0x40000}},
         0x40000,
         {run("0x000000", "0x01ffff"), "            131072 out of 262144" + used + "50%"}},
        {"the percentage does not overflow",
         {{0, 0x80000000u}},
         0xFFFFFFFFu,
         {run("0x000000", "0xffffff"), "            1073741824 out of 4294967295" + used + "25%"}},
    };
}

class ProgramMemoryUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(ProgramMemoryUsage, RunsAndUtilization) {
    const UsageCase& c = GetParam();
    CoffBuilder b = executable();
    // Sections are built without contents and get their sizes in the headers afterwards, so a case
    // of 2 GB needs no such buffer. Both loops must form the same names, or the size would not
    // reach its section.
    for (size_t i = 0; i < c.sections.size(); ++i)
        b.section("s" + std::to_string(i), STYP_TEXT, c.sections[i].address, {});
    Coff coff = b.build();
    for (size_t i = 0; i < c.sections.size(); ++i)
        coff.cScnHdr["s" + std::to_string(i)].s_size = c.sections[i].size;
    std::vector<std::string> lines = mapLines(coff, c.progMemSize);
    EXPECT_EQ(tableRows(lines, "Program Memory Usage"), c.rows);
}

INSTANTIATE_TEST_SUITE_P(MapFile, ProgramMemoryUsage, testing::ValuesIn(usageCases()), ByLabel());

} // namespace

TEST(MapFile, ByteAddressedProgramMemoryCountsBytes) {
    uint16_t device = core16eDevice();
    // Stops the test if the processor table has no such device, since 0 is the value for "not
    // found".
    ASSERT_NE(device, 0);
    CoffBuilder b = executable(device);
    // Here a location is one byte, so 3 bytes fill 0x100 to 0x102 and count as 3. On the 14-bit
    // device the same size would count as 2.
    b.section("code", STYP_TEXT, 0x100, zeros(3));
    std::vector<std::string> rows = tableRows(mapLines(b.build(), 0x1000), "Program Memory Usage");
    // An assertion rather than an expectation, because the lines below index both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "                            0x000100    0x000102      ");
    // The first 24 characters end within the total, 4096, so the percentage is not compared here.
    EXPECT_EQ(rows[1].substr(0, 24), "            3 out of 409");
}

// Sections are added out of address order on purpose, so that the expected rows prove the sorting.
TEST(MapFile, SectionRows) {
    CoffBuilder b = executable();
    b.section("p_high", STYP_TEXT, 0x300, zeros(2));
    // At 30 characters the name is wider than its 25-character column. It is printed whole and
    // pushes the rest of the row to the right.
    b.section("a_very_long_section_name_of_30", STYP_TEXT, 0x200, zeros(2));
    // The path in a code section's name stays whole; only the activation record sections below
    // lose theirs.
    b.section("lib\\dir/prog", STYP_TEXT, 0x100, zeros(2));
    // The address 0x50 does not reach the map: once the header is erased below, the row shows
    // address 0 and size 0.
    b.section("none", 0, 0x50, {});
    // The name is cut after the last backslash if it has one, which leaves "func.c/x" with its
    // slash. Only a name without backslashes is cut after the last slash, as in the next section,
    // and "plain" has nothing to cut.
    b.section("C:\\src/dir\\func.c/x", STYP_ACTREC, 0x40, zeros(4));
    b.section("src/only/slashes", STYP_ACTREC, 0x30, zeros(2));
    b.section("plain", STYP_ACTREC, 0x28, zeros(2));
    b.section("init", STYP_DATA, 0x20, zeros(1));
    Coff coff = b.build();
    coff.cScnHdr.erase("none"); // a number without a header counts as an empty section of no kind
    // Program memory comes first and then data memory, each by rising address. The section of
    // unknown kind is placed in program memory, so it leads with address 0.
    EXPECT_EQ(tableRows(mapLines(coff, 2048), "Section Info"),
              (std::vector<std::string>{
                  "                     none    unknown   0x000000    program   0x000000",
                  "             lib\\dir/prog       code   0x000100    program   0x000002",
                  "a_very_long_section_name_of_30       code   0x000200    program   0x000002",
                  "                   p_high       code   0x000300    program   0x000002",
                  "                     init      idata   0x000020       data   0x000001",
                  "                    plain     actrec   0x000028       data   0x000002",
                  "                  slashes     actrec   0x000030       data   0x000002",
                  "                 func.c/x     actrec   0x000040       data   0x000004",
              }));
}

TEST(MapFile, SymbolScopesKindsAndOrder) {
    CoffBuilder b = executable();
    int code = b.section("code", STYP_TEXT, 0, zeros(0x40));
    int data = b.bssSection("data", 0, 0x20, 0x20);
    // No file is open yet, so the file column stays blank. A label is listed with static storage.
    b.symbol("before", 0x10, static_cast<int16_t>(code), C_LABEL);
    b.symbol(".eof", 0, -2, C_FILE); // nothing open: no effect
    b.fileSymbol("outer.c");
    b.symbol("_under", 0x01, static_cast<int16_t>(code), C_EXT);
    // Opens a second scope inside outer.c. Its .eof must bring outer.c back, which Upper, lower
    // and low then show in their file column.
    b.fileSymbol("inner.h");
    b.function("fn_in_data", 0x22, static_cast<int16_t>(data)); // memory follows the section
    b.symbol(".eof", 0, -2, C_FILE);
    b.symbol("Upper", 0x02, static_cast<int16_t>(code), C_STAT);
    b.symbol("lower", 0x03, static_cast<int16_t>(code), C_EXT);
    b.symbol("low", 0x04, static_cast<int16_t>(code), C_EXT);
    // This symbol and the next two must not appear in either table: one has section number 0, one
    // has -1, and the tag has a real section but a storage class that is not listed.
    b.symbol("undefined", 0, 0, C_EXT);
    b.symbol("absolute", 5, -1, C_EXT);
    b.symbol("tag", 0, static_cast<int16_t>(code), C_STRTAG);
    b.symbol(".eof", 0, -2, C_FILE);
    b.symbol("after", 0x21, static_cast<int16_t>(data), C_STAT);
    std::vector<std::string> lines = mapLines(b.build(), 2048);
    // The file column is 25 characters wide and is padded even when there is no name.
    const std::string blank(25, ' ');
    // Names compare by character code: "U" comes before "_", which comes before the small letters,
    // and "low" comes before the longer "lower". The data symbols still follow all program
    // symbols, so "after" is not first.
    EXPECT_EQ(tableRows(lines, "Symbols - Sorted by Name"),
              (std::vector<std::string>{
                  "                    Upper   0x000002    program     static outer.c                  ",
                  "                   _under   0x000001    program     extern outer.c                  ",
                  "                   before   0x000010    program     static " + blank,
                  "                      low   0x000004    program     extern outer.c                  ",
                  "                    lower   0x000003    program     extern outer.c                  ",
                  "                    after   0x000021       data     static " + blank,
                  "               fn_in_data   0x000022       data     extern inner.h                  ",
              }));
    EXPECT_EQ(tableRows(lines, "Symbols - Sorted by Address"),
              (std::vector<std::string>{
                  "                   _under   0x000001    program     extern outer.c                  ",
                  "                    Upper   0x000002    program     static outer.c                  ",
                  "                    lower   0x000003    program     extern outer.c                  ",
                  "                      low   0x000004    program     extern outer.c                  ",
                  "                   before   0x000010    program     static " + blank,
                  "                    after   0x000021       data     static " + blank,
                  "               fn_in_data   0x000022       data     extern inner.h                  ",
              }));
}

TEST(MapFile, SymbolWalkStaysInsideTheTable) {
    CoffBuilder b = executable();
    int code = b.section("code", STYP_TEXT, 0, zeros(4));
    b.symbol("first", 1, static_cast<int16_t>(code), C_EXT);
    b.symbol(".file", 0, -2, C_FILE); // claims auxiliary entries that are not there
    Coff coff = b.build();
    // The symbol is the last of the table, so a walk that skips 200 auxiliary entries without
    // checking would run far past the end. The count is set after the build, which leaves the
    // table itself short.
    coff.cSymTbl.back().n_numaux = 200;
    EXPECT_EQ(tableRows(mapLines(coff, 2048), "Symbols - Sorted by Name"),
              (std::vector<std::string>{
                  "                    first   0x000001    program     extern                          "}));

    CoffBuilder c = executable();
    // The section number has to be taken again from the second builder, because the symbol below
    // refers to a section of that file.
    code = c.section("code", STYP_TEXT, 0, zeros(4));
    c.symbol(".file", 0, -2, C_FILE); // a .file without its auxiliary entry opens a nameless scope
    c.symbol("inside", 2, static_cast<int16_t>(code), C_EXT);
    EXPECT_EQ(tableRows(mapLines(c.build(), 2048), "Symbols - Sorted by Name"),
              (std::vector<std::string>{
                  "                   inside   0x000002    program     extern                          "}));
}

TEST(MapFile, FileThatCannotBeWritten) {
    ScratchDir dir{true};
    Coff coff = executable().build();
    // Starts as true, so the check below passes only if the call really stored a failure.
    bool written = true;
    CapturedRun run = captureRun([&] { written = MapFile::write("missing/out.map", coff, 2048); });
    EXPECT_FALSE(written);
    EXPECT_FALSE(run.ended);
    EXPECT_EQ(run.output, "Error - Could not open map file 'missing/out.map' for writing.\n");
    // A failed write must not create the directory that was missing from the path.
    EXPECT_FALSE(std::filesystem::exists("missing"));

    // Now the name exists but belongs to a directory, and the failure is reported with the same
    // message as for a missing path.
    dir.makeDir("taken.map");
    run = captureRun([&] { written = MapFile::write("taken.map", coff, 2048); });
    EXPECT_FALSE(written);
    EXPECT_EQ(run.output, "Error - Could not open map file 'taken.map' for writing.\n");
}

TEST(MapFile, ReplacesAnEarlierFile) {
    ScratchDir dir{true};
    dir.write("out.map", "an error map of an earlier step\n");
    Coff coff = executable().build();
    captureRun([&] { EXPECT_TRUE(MapFile::write("out.map", coff, 2048)); });
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix: the new heading must have replaced the old text.
    EXPECT_EQ(readFile("out.map").rfind("ZELBIND 3.93, Linker\r\n", 0), 0u);
    // One directory entry means that the old file was replaced under its own name and that no
    // temporary file stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(MapFile, Texts) {
    EXPECT_EQ(MapFile::strType(Coff::unknown), "unknown");
    EXPECT_EQ(MapFile::strType(Coff::code), "code");
    EXPECT_EQ(MapFile::strType(Coff::idata), "idata");
    EXPECT_EQ(MapFile::strType(Coff::udata), "udata");
    EXPECT_EQ(MapFile::strType(Coff::romdata), "romdata");
    EXPECT_EQ(MapFile::strType(Coff::actrec), "actrec");
    // A value outside the enumeration gives an empty text here, as it does for storage classes and
    // kinds further down.
    EXPECT_EQ(MapFile::strType(static_cast<Coff::ScnType>(9)), "");
    EXPECT_EQ(MapFile::strLocation(SectionInfo::progMem), "program");
    EXPECT_EQ(MapFile::strLocation(SectionInfo::dataMem), "data");
    // Unlike the other texts, an unknown location ends the process. The death test runs the call
    // in a child process and looks for "MapFile" in its error output.
    EXPECT_DEATH(MapFile::strLocation(static_cast<SectionInfo::Location>(2)), "MapFile");
    EXPECT_EQ(MapFile::strStorageClass(SymbolInfo::ext), "extern");
    EXPECT_EQ(MapFile::strStorageClass(SymbolInfo::stat), "static");
    EXPECT_EQ(MapFile::strStorageClass(static_cast<SymbolInfo::StorageClass>(5)), "");
    EXPECT_EQ(MapFile::strKind(SymbolInfo::function), "function");
    EXPECT_EQ(MapFile::strKind(SymbolInfo::variable), "variable");
    EXPECT_EQ(MapFile::strKind(static_cast<SymbolInfo::Kind>(5)), "");
}

TEST(MapFile, RecordOrders) {
    // Names and addresses of the first two records run in opposite directions, so each comparison
    // can succeed only by using its own key. "ab" comes before "abc" as its prefix, though its
    // address is higher.
    SymbolInfo a("ab", 2, SectionInfo::progMem, SymbolInfo::ext, SymbolInfo::function, "");
    SymbolInfo b("abc", 1, SectionInfo::progMem, SymbolInfo::ext, SymbolInfo::function, "");
    SymbolInfo high("\xe9", 0, SectionInfo::progMem, SymbolInfo::ext, SymbolInfo::function, "");
    EXPECT_TRUE(symbolinfo_name_less(a, b));
    EXPECT_TRUE(symbolinfo_name_less(b, high)); // bytes compare unsigned
    EXPECT_TRUE(symbolinfo_address_less(b, a));
    // Addresses also compare unsigned: as a signed 32-bit number 0xFFFFFFFF would be -1 and would
    // sort before 1.
    EXPECT_TRUE(sectioninfo_address_less(
        SectionInfo("x", 1, 0, SectionInfo::progMem, Coff::code, false, false, false),
        SectionInfo("y", 0xFFFFFFFFu, 0, SectionInfo::progMem, Coff::code, false, false, false)));
}
