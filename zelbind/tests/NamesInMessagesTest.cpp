// Names from objects, command files and the command line are quoted into the linker's messages with
// their control characters escaped: a crafted name must not start a line of its own that reads like
// one of the linker's, while the linker's own two-line messages keep their line end. The rows of the map
// file and of the error map show such names escaped the same way.
#include "CaseName.h"
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using Arguments = std::vector<std::string>;

// The test body writes a default dev.lkr before it calls `setUp`, so a case adds only its own
// files and may write dev.lkr anew.
struct NameCase {
    const char* label;
    std::function<void(LinkDir&, Arguments&)> setUp;
    std::string message; // the whole message, with the escapes the linker must print
};

// The missing symbol has section number 0, which in COFF marks an undefined external. The call
// relocation on the only code word refers to it, so the link must look for a definition and fail.
CoffBuilder callingMissing(const std::string& file, const std::string& missing) {
    CoffBuilder b = objectFor(file);
    int code = b.section(".code", STYP_TEXT, 0, words({0x2000}));
    b.symbol("main", 0, static_cast<int16_t>(code), C_EXT);
    uint32_t ref = b.symbol(missing, 0, 0, C_EXT);
    b.relocation(".code", 0, ref, 0, RELOCT_CALL);
    return b;
}

const std::vector<NameCase> NAME_CASES = {
    {"a symbol and a file name of an object",
     [](LinkDir& dir, Arguments& arguments) {
         // The name on disk differs from the "a.o" handed to the builder, and the message must
         // quote the one on disk.
         dir.write("a\x1b[2J.o", callingMissing("a.o", "x\nError - forged"));
         arguments = {"a\x1b[2J.o", "dev.lkr"};
     },
     "could not find definition of symbol 'x\\x0aError - forged' in file './a\\x1b[2J.o'."},
    {"a section name of an object",
     [](LinkDir& dir, Arguments& arguments) {
         CoffBuilder b = objectFor("a.o");
         b.section(".ok", STYP_TEXT, 0, words({0}));
         // Neither type flag is set here, and that makes the section type unknown. The carriage
         // return comes last, so an escape at the very end of a name is covered too.
         b.section(".bad\nError - forged\r", 0, 0, words({0}));
         dir.write("a.o", b);
         arguments = {"a.o", "dev.lkr"};
     },
     "unknown section type for '.bad\\x0aError - forged\\x0d' in file './a.o'."},
    {"a file name on the command line",
     [](LinkDir&, Arguments& arguments) {
         // No such file is written, so the name reaches the message straight from the arguments.
         arguments = {"gone\nError - forged.o", "dev.lkr"};
     },
     "could not find file 'gone\\x0aError - forged.o'."},
    {"the name of a command file in the place of its line",
     [](LinkDir& dir, Arguments& arguments) {
         dir.write("c\nError - forged.lkr", std::string("FILES a.txt\n"));
         arguments = {"c\nError - forged.lkr"};
     },
     "Illegal <filename> for FILES in './c\\x0aError - forged.lkr:1'"},
    // The message's own line end stays; the names around it are escaped.
    {"names in a two-line message",
     [](LinkDir& dir, Arguments& arguments) {
         CoffBuilder b = objectFor("a.o", CORE12);
         b.section(".code\n", STYP_TEXT, 0, words({0x0900}));
         // The page below spans 0x0 to 0x1FF, so its lower half ends at 0xFF and 0x100 is the
         // first address a call may not reach.
         b.section(".far", STYP_TEXT | STYP_ABS, 0x100, words({0x0800}));
         uint32_t far = b.symbol("far\n", 0x100, 2, C_EXT);
         b.relocation(".code\n", 0, far, 0, RELOCT_CALL);
         dir.write("a.o", b);
         dir.write("dev.lkr", std::string("CODEPAGE NAME=page0 START=0x0 END=0x1FF\n"
                                          "DATABANK NAME=gpr0 START=0x10 END=0x1F\n"));
         arguments = {"a.o", "dev.lkr"};
     },
     "file './a.o', section '.code\\x0a', performs a call to \n symbol 'far\\x0a' which is not in the lower "
     "half of a page."},
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// type. Failures then show the label.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class NamesInMessages : public testing::TestWithParam<NameCase> {};

TEST_P(NamesInMessages, ControlCharactersOfNamesAreEscaped) {
    const NameCase& c = GetParam();
    LinkDir dir;
    dir.write("dev.lkr", std::string(CORE14_LKR));
    Arguments arguments;
    c.setUp(dir, arguments);
    ProgramRun run = dir.link(arguments);
    EXPECT_EQ(run.exitCode, 1);
    // The whole output is compared, so an extra line or a raw control character fails the case.
    EXPECT_EQ(run.output, failure(c.message));
}

INSTANTIATE_TEST_SUITE_P(zelbind, NamesInMessages, testing::ValuesIn(NAME_CASES), ByLabel());

struct MapNameCase {
    const char* label;
    std::function<CoffBuilder()> object;
    int exitCode;
    std::string row; // the whole row of the map or error map that names it
};

const std::vector<MapNameCase> MAP_NAME_CASES = {
    {"a section name in the section table",
     [] {
         CoffBuilder b = objectFor("a.o");
         // One word gives the size 0x000002 in the row. The name is padded by its escaped length:
         // 4 spaces and 21 characters fill 25 columns.
         b.section(".co\nError - forged", STYP_TEXT | STYP_ABS, 0x10, words({0}));
         return b;
     },
     0, "    .co\\x0aError - forged       code   0x000010    program   0x000002"},
    {"a symbol name and its source file in the symbol tables",
     [] {
         CoffBuilder b = objectFor("a.o");
         b.section(".code", STYP_TEXT | STYP_ABS, 0x10, words({0}));
         b.fileSymbol("main.c\r\nError - forged.c");
         b.symbol("x\nError - forged", 0x10, 1, C_EXT);
         return b;
     },
     0, "      x\\x0aError - forged   0x000010    program     extern main.c\\x0d\\x0aError - forged.c"},
    // The record is shortened to what follows its last backslash before that is escaped.
    {"an activation record in the section table",
     [] {
         CoffBuilder b = objectFor("a.o");
         int code = b.section(".code", STYP_TEXT, 0, words({0x0008}));
         // Escaping first would add a backslash in front of x1b, and shortening would then leave
         // x1b[2J instead of _f\x1b[2J.
         int record = b.section("src\\f.c\\_f\x1b[2J", STYP_ACTREC, 0, {0});
         b.functionWithRecord("main", 0, static_cast<int16_t>(code), static_cast<int16_t>(record));
         return b;
     },
     0, "                _f\\x1b[2J     actrec   0x000020       data   0x000001"},
    {"a section placed before a failure in the error map",
     [] {
         CoffBuilder b = objectFor("a.o");
         b.section(".ab\r\nError - forged", STYP_TEXT | STYP_ABS, 0x10, words({0}));
         // These 0x2000 bytes make the link fail after the absolute section has its address, so
         // that section still appears in the error map.
         b.section(".huge", STYP_TEXT, 0, std::vector<uint8_t>(0x2000, 0));
         return b;
     },
     1, "                                 .ab\\x0d\\x0aError - forged     0x0010     0x0002"},
};

void PrintTo(const MapNameCase& c, std::ostream* out) {
    *out << c.label;
}

class NamesInMapFiles : public testing::TestWithParam<MapNameCase> {};

TEST_P(NamesInMapFiles, ControlCharactersOfNamesAreEscaped) {
    const MapNameCase& c = GetParam();
    LinkDir dir;
    // The same /m file holds the map after a successful link and the error map after a failed one.
    ProgramRun run = dir.linkObjects({c.object()}, CORE14_LKR, {"/m", "a.map"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    std::string text = dir.text("a.map");
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // `start` stands just past the last line end, so this holds only if no unterminated text
    // follows, which the loop below would miss.
    EXPECT_EQ(start, text.size());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
        // A raw "\r\n" inside a name would be taken for a row end and leave no control character
        // to find, but the next line would then begin with the forged text. Searching backwards
        // from position 0 can match only at the start of the line.
        EXPECT_NE(line.rfind("Error - forged", 0), 0u) << line;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.row), lines.end()) << text;
}

INSTANTIATE_TEST_SUITE_P(zelbind, NamesInMapFiles, testing::ValuesIn(MAP_NAME_CASES), ByLabel());

} // namespace
