// Linker command files: every directive and attribute form, comments, search paths, INCLUDE, and each
// error with the place it names.
#include "Parser.h"
#include "ZelbindTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The whole text a refused parse prints: the message, an error count of one and a blank line. The
// tests compare complete output with it, so a second message or a stray warning fails them too.
std::string usageError(const std::string& message) {
    return "Error - " + message + "\nErrors    : 1\n\n";
}

// One command file and what its parse must give. With an error set, `calls` still lists the
// declarations handed over before the refusal: "FILES main.o LIBPATH a" gives
// AddObjectFile(main.o) and then the error.
struct Case {
    std::string text;
    std::vector<std::string> calls;
    std::string error = ""; // empty: the file is accepted
};

// Parses `text` as the command file t.lkr of a fresh scratch directory.
CapturedRun parseText(const std::string& text, RecordingClient& client, Parser& parser) {
    // The bare name t.lkr resolves only with the scratch directory as the current one, which is
    // why the messages call the file './t.lkr'. The directory object goes at the return, while the
    // parser and client belong to the caller and can still be inspected.
    ScratchDir dir{true};
    dir.write("t.lkr", text);
    return captureRun([&] { parser.parseCmdFile("t.lkr", client); });
}

// Each case gets its own parser and client, since a parser remembers the files it has read and its
// search paths: t.lkr read twice by one parser would be refused as included twice. The calls are
// compared for refused files as well, so an error may neither swallow earlier declarations nor let
// later ones through.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Parser parser;
        RecordingClient client;
        CapturedRun result = parseText(c.text, client, parser);
        EXPECT_EQ(client.calls, c.calls) << c.text;
        if (c.error.empty()) {
            EXPECT_FALSE(result.ended) << c.text << "\n" << result.output;
            EXPECT_EQ(result.output, "") << c.text;
        } else {
            EXPECT_TRUE(result.ended) << c.text;
            EXPECT_EQ(result.status, 1) << c.text;
            EXPECT_EQ(result.output, usageError(c.error)) << c.text;
        }
    }
}

// Far longer than the 256 bytes at which a refused token is cut in a message; an accepted file
// name must still arrive whole.
const std::string LONG_NAME(5000, 'n');

} // namespace

// Attributes may come in any order, and only the first '=' parts a name from its value, so
// NAME=n=x names the region n=x. START=12 is decimal and arrives as 0x0000000c; a bare 0x and a
// word such as abc read as zero. Quotes around a NAME stay part of it. START equal to END is a
// region of one location, and 0xFFFFFFFE is the highest end accepted.
TEST(CommandFile, MemoryDirectives) {
    expectCases({
        {"CODEPAGE NAME=page0 START=0x0 END=0x7FF // program memory",
         {"AddCodePage(page0, 0x00000000, 0x000007ff, rom)"}},
        {"DATABANK START=0x20 END=0x7F NAME=gpr0 PROTECTED",
         {"AddDataBank(gpr0, 0x00000020, 0x0000007f, ram, PROTECTED)"}},
        {"SHAREBANK NAME=sh START=0x70 END=0x7F\nACCESSBANK NAME=acc PROTECTED START=0 END=0X5f",
         {"AddShareBank(sh, 0x00000070, 0x0000007f, ram)",
          "AddAccessBank(acc, 0x00000000, 0x0000005f, ram, PROTECTED)"}},
        {"DATABANK NAME=one START=0x20 END=0x20", {"AddDataBank(one, 0x00000020, 0x00000020, ram)"}},
        {"DATABANK NAME=z START=0x END=abc", {"AddDataBank(z, 0x00000000, 0x00000000, ram)"}},
        {"DATABANK NAME=n=x START=12 END=0x10", {"AddDataBank(n=x, 0x0000000c, 0x00000010, ram)"}},
        {"CODEPAGE\tNAME=\"p\"\tSTART=0\tEND=1", {"AddCodePage(\"p\", 0x00000000, 0x00000001, rom)"}},
        {"CODEPAGE NAME=big START=0 END=0xFFFFFFFE", {"AddCodePage(big, 0x00000000, 0xfffffffe, rom)"}},
    });
}

// A hexadecimal pattern is padded with zeros to four digits or, when longer, to eight: 0x3F
// becomes 0x003F and 0x12345 becomes 0x00012345. Padding also writes the prefix anew, so 0X123
// becomes 0x0123, while 0XABCD already fills a word and keeps its capital X. Decimal patterns and
// a bare 0x pass as written.
TEST(CommandFile, FillPatternsWidenToWholeWords) {
    const std::pair<const char*, const char*> patterns[] = {
        {"0x3F", "0x003F"},        {"0xFFFF", "0xFFFF"}, {"0X123", "0x0123"}, {"0XABCD", "0XABCD"},
        {"0x12345", "0x00012345"}, {"255", "255"},       {"0x", "0x"},        {"7", "7"},
    };
    for (auto [written, stored] : patterns)
        expectCases({{std::string("CODEPAGE NAME=p START=0 END=0xFF FILL=") + written,
                      {std::string("AddCodePage(p, 0x00000000, 0x000000ff, rom, FILL=") + stored + ")"}}});
}

// A repeated, unknown, empty or missing attribute refuses the whole directive, and attribute names
// are case-sensitive. FILL belongs to CODEPAGE alone among the regions tried here. The range
// errors name the region instead of the file and line. 99999999999 must be refused as too high:
// cut to 32 bits it would be 1215752191, which lies above START=5 and would pass.
TEST(CommandFile, MemoryDirectiveErrors) {
    const std::string bad = "Invalid attributes for DATABANK in './t.lkr:1'";
    expectCases({
        {"DATABANK NAME=g START=0 END=1 PROTECTED PROTECTED", {}, bad},
        {"DATABANK NAME=g NAME=h START=0 END=1", {}, bad},
        {"DATABANK name=gpr0 START=0 END=1", {}, bad},
        {"DATABANK NAME START=0 END=1", {}, bad},
        {"DATABANK NAME= START=0 END=1", {}, bad},
        {"DATABANK NAME=g START=0 END=1 FILL=0", {}, bad},
        {"DATABANK NAME=g START=0", {}, bad},
        {"DATABANK NAME=g START=0 END=1 SIZE=4", {}, bad},
        {"DATABANK =x NAME=g START=0 END=1", {}, bad},
        {"CODEPAGE NAME=p START=0 END=1 FILL=1 FILL=2", {}, "Invalid attributes for CODEPAGE in './t.lkr:1'"},
        {"SHAREBANK PROTECTED", {}, "Invalid attributes for SHAREBANK in './t.lkr:1'"},
        {"ACCESSBANK", {}, "Invalid attributes for ACCESSBANK in './t.lkr:1'"},
        {"\n\nCODEPAGE NAME=p START=0x20 END=0x1F", {}, "region 'p' starting location > ending location"},
        {"DATABANK NAME=big START=0 END=0xFFFFFFFF",
         {},
         "region 'big' ending location must be below 0xffffffff"},
        {"DATABANK NAME=big START=5 END=99999999999",
         {},
         "region 'big' ending location must be below 0xffffffff"},
    });
}

// A section needs a NAME and at least one of ROM and RAM; the one left out is handed over empty. A
// stack needs SIZE but not RAM, and a heap needs MINSIZE. The sizes may be decimal or hexadecimal,
// so MINSIZE=0x40 arrives as 64.
TEST(CommandFile, SectionStackAndHeap) {
    expectCases({
        {"SECTION NAME=.code ROM=page0 RAM=gpr0", {"AddSectionDesc(.code, ROM=page0, RAM=gpr0)"}},
        {"SECTION ROM=page0 NAME=.code", {"AddSectionDesc(.code, ROM=page0, RAM=)"}},
        {"SECTION NAME=.udata RAM=gpr0", {"AddSectionDesc(.udata, ROM=, RAM=gpr0)"}},
        {"STACK SIZE=0x10 RAM=gpr0", {"AddStackDesc(0x00000010, RAM=gpr0)"}},
        {"STACK SIZE=16", {"AddStackDesc(0x00000010, RAM=)"}},
        {"HEAP MINSIZE=32", {"AddMinHeapSize(32)"}},
        {"HEAP MINSIZE=0x40", {"AddMinHeapSize(64)"}},
    });
    const std::string section = "Invalid attributes for SECTION in './t.lkr:1'";
    const std::string stack = "Invalid attributes for STACK in './t.lkr:1'";
    const std::string heap = "Invalid attributes for HEAP in './t.lkr:1'";
    // Attributes that are valid elsewhere are refused here: START and PROTECTED belong to regions
    // and not to a section, and a heap takes MINSIZE, not SIZE.
    expectCases({
        {"SECTION NAME=.code", {}, section},
        {"SECTION ROM=page0", {}, section},
        {"SECTION NAME=a ROM=p ROM=q", {}, section},
        {"SECTION NAME=a PROTECTED ROM=p", {}, section},
        {"SECTION NAME=a START=0", {}, section},
        {"STACK RAM=gpr0", {}, stack},
        {"STACK SIZE=1 SIZE=2", {}, stack},
        {"STACK SIZE=", {}, stack},
        {"HEAP", {}, heap},
        {"HEAP SIZE=1", {}, heap},
    });
}

// LIBPATH takes one token, so another directive may follow it on the line, whereas FILES takes
// names up to the line's end. Here quotes are removed and may hold spaces, unlike the quotes of a
// region's NAME. "//" starts a comment even inside a token, so a//b gives only the directory a.
// LKRPATH is kept by the parser and makes no call to the client.
TEST(CommandFile, PathsAndFiles) {
    expectCases({
        {"LIBPATH a;b FILES main.o", {"AddLibPath(a)", "AddLibPath(b)", "AddObjectFile(main.o)"}},
        {"LIBPATH \"C:\\my dir\"", {"AddLibPath(C:\\my dir)"}},
        {"LIBPATH a;", {"AddLibPath(a)"}},
        {"LIBPATH a//b", {"AddLibPath(a)"}},
        {"LIBPATH l LKRPATH k LIBPATH m", {"AddLibPath(l)", "AddLibPath(m)"}},
        {"FILES x.lib y.O \"z w.o\" dir\\v.o",
         {"AddLibraryFile(x.lib)", "AddObjectFile(y.O)", "AddObjectFile(z w.o)", "AddObjectFile(dir\\v.o)"}},
        {"FILES a.o \t", {"AddObjectFile(a.o)"}},
        {"FILES " + LONG_NAME + ".o", {"AddObjectFile(" + LONG_NAME + ".o)"}},
    });
    // After FILES the word LIBPATH is just another name, refused for its missing extension. A path
    // list is handed over field by field: a;;b with LIBPATH gives AddLibPath(a) before the empty
    // field is refused. Without quotes, C:\my dir ends at the space, and dir is then read as a
    // directive.
    expectCases({
        {"FILES main.o LIBPATH a", {"AddObjectFile(main.o)"}, "Illegal <filename> for FILES in './t.lkr:1'"},
        {"FILES", {}, "Illegal <filename> for FILES in './t.lkr:1'"},
        {"FILES a.txt", {}, "Illegal <filename> for FILES in './t.lkr:1'"},
        {"FILES \"a.o", {}, "Illegal <filename> for FILES in './t.lkr:1'"},
        // A name that is none (an open quote, an empty pair of quotes) is refused wherever it stands in
        // the list: what follows it was dropped unsaid, the names and a whole directive alike.
        {"FILES a.o \"b.o c.o", {"AddObjectFile(a.o)"}, "Illegal <filename> for FILES in './t.lkr:1'"},
        {"FILES a.o \"\" CODEPAGE NAME=p START=0 END=1",
         {"AddObjectFile(a.o)"},
         "Illegal <filename> for FILES in './t.lkr:1'"},
        {"FILES a.o \"b//c.o\"", {"AddObjectFile(a.o)"}, "Illegal <filename> for FILES in './t.lkr:1'"},
        {"INCLUDE \"\" x.lkr", {}, "Illegal <filename> for INCLUDE in './t.lkr:1'"},
        {"INCLUDE \"x.lkr", {}, "Illegal <filename> for INCLUDE in './t.lkr:1'"},
        {"LIBPATH C:\\my dir", {"AddLibPath(C:\\my)"}, "Unrecognized input in './t.lkr:1': dir"},
        {"LIBPATH", {}, "Illegal <libpath> for LIBPATH in './t.lkr:1'"},
        {"LIBPATH a;;b", {"AddLibPath(a)"}, "Illegal <libpath> for LIBPATH in './t.lkr:1'"},
        {"LIBPATH ;", {}, "Illegal <libpath> for LIBPATH in './t.lkr:1'"},
        {"LIBPATH \"\"", {}, "Illegal <libpath> for LIBPATH in './t.lkr:1'"},
        {"LIBPATH \"a//b\"",
         {},
         "Illegal <libpath> for LIBPATH in './t.lkr:1'"}, // the comment cuts the quote
        {"LKRPATH", {}, "Illegal <lkrpath> for LKRPATH in './t.lkr:1'"},
        {"LKRPATH a;;b", {}, "Illegal <lkrpath> for LKRPATH in './t.lkr:1'"},
        {"INCLUDE", {}, "Illegal <filename> for INCLUDE in './t.lkr:1'"},
        {"INCLUDE x.txt", {}, "Illegal <filename> for INCLUDE in './t.lkr:1'"},
    });
}

// An empty file, or one with nothing but comments and blank lines, is accepted and declares
// nothing.
TEST(CommandFile, LinesCommentsAndKeywords) {
    expectCases({
        {"// only a comment\n\n   \n\t// another\n", {}},
        {"", {}},
        {"CODEPAGE NAME=p START=0 END=1\r\nFILES a.o\r\n",
         {"AddCodePage(p, 0x00000000, 0x00000001, rom)", "AddObjectFile(a.o)"}},
        {"FILES a.o\nFILES b.o", {"AddObjectFile(a.o)", "AddObjectFile(b.o)"}},
    });
    expectCases({
        {"codepage NAME=p START=0 END=1", {}, "Unrecognized input in './t.lkr:1': codepage"},
        {"NAME=p CODEPAGE", {}, "Unrecognized input in './t.lkr:1': NAME=p"},
        {"// c\n\nFILES a.o\n  BOGUS more",
         {"AddObjectFile(a.o)"},
         "Unrecognized input in './t.lkr:4': BOGUS"},
        {"\r\n\r\nSTACK", {}, "Invalid attributes for STACK in './t.lkr:3'"},
    });
    // A carriage return alone ends a line, as some editors write it: a comment ended the whole file.
    expectCases({
        {"// regions\rCODEPAGE NAME=p START=0 END=1\rFILES a.o\r",
         {"AddCodePage(p, 0x00000000, 0x00000001, rom)", "AddObjectFile(a.o)"}},
        {"FILES a.o // first\nFILES b.o\r// then\rFILES c.o",
         {"AddObjectFile(a.o)", "AddObjectFile(b.o)", "AddObjectFile(c.o)"}},
        {"FILES a.o\r\r\nFILES b.o\r\n", {"AddObjectFile(a.o)", "AddObjectFile(b.o)"}},
    });
    expectCases({
        {"FILES a.o\rb.o", {"AddObjectFile(a.o)"}, "Unrecognized input in './t.lkr:2': b.o"},
        {"\r\r\nFILES a.o\r\rBAD", {"AddObjectFile(a.o)"}, "Unrecognized input in './t.lkr:4': BAD"},
    });
}

// The limit is 256 bytes. A token of exactly 256 is shown whole without dots; BOGUS and 251 x make
// 256, so the bytes after them give way to "...". In the last case the two-byte character would
// take bytes 256 and 257, so the cut falls back to 255.
TEST(CommandFile, ALongBadTokenIsQuotedOnlyInPart) {
    const std::string whole(256, 'w');
    const std::string start = "BOGUS" + std::string(251, 'x');
    expectCases({
        {whole, {}, "Unrecognized input in './t.lkr:1': " + whole},
        {start + std::string(1 << 20, 'y'), {}, "Unrecognized input in './t.lkr:1': " + start + "..."},
        // "\xc3\xa9" is one character across the cut: it is left out whole.
        {std::string(255, 'a') + "\xc3\xa9z",
         {},
         "Unrecognized input in './t.lkr:1': " + std::string(255, 'a') + "..."},
    });
}

// The client's text becomes the error message unchanged, without a file or line. The refused call
// is itself recorded, so a count of one shows that FILES x.o on the next line was never handed
// over.
TEST(CommandFile, ClientRefusalEndsTheProgram) {
    Parser parser;
    RecordingClient client;
    client.refusals = {{"AddDataBank", "memory 'b' overlaps memory 'a' "}};
    CapturedRun result = parseText("DATABANK NAME=b START=0 END=1\nFILES x.o", client, parser);
    EXPECT_EQ(result.output, usageError("memory 'b' overlaps memory 'a' "));
    EXPECT_EQ(client.calls.size(), 1u);
    // The command file below makes each of these calls once, so refusing them in turn shows that
    // the parser checks the answer of each; AddDataBank was covered above. The refusing client and
    // the parser are new for each operation, because the run before ended part way through the
    // file.
    for (const char* operation :
         {"AddCodePage", "AddShareBank", "AddAccessBank", "AddSectionDesc", "AddStackDesc", "AddMinHeapSize",
          "AddLibPath", "AddObjectFile", "AddLibraryFile"}) {
        Parser fresh;
        RecordingClient refusing;
        refusing.refusals = {{operation, "refused"}};
        CapturedRun refused =
            parseText("CODEPAGE NAME=p START=0 END=1\nSHAREBANK NAME=s START=0 END=1\n"
                      "ACCESSBANK NAME=a START=2 END=3\nSECTION NAME=x ROM=p\nSTACK SIZE=1\n"
                      "HEAP MINSIZE=1\nLIBPATH l\nFILES o.o l.lib",
                      refusing, fresh);
        EXPECT_EQ(refused.output, usageError("refused")) << operation;
    }
}

// ---------------------------------------------------------------------------------------- file system

class CommandFiles : public testing::Test {
protected:
    // Runs on the fixture's own parser and client, which keep what earlier runs left in them. A
    // test that parses a second time therefore makes fresh ones, or the files already read would
    // be refused as included twice.
    CapturedRun parse(const std::vector<std::string>& arguments) {
        return parseArguments(parser, client, arguments);
    }

    // Declared first, so that the directory is set up before the parser and client and outlives
    // them both.
    ScratchDir dir{true};
    Parser parser;
    RecordingClient client;
};

// An INCLUDE is read through to its end before the next name or line, so i.o and t.o fall between
// a.o and b.o. The order matters to the client, which sees one run of declarations and not the
// files they came from. cmdFiles lists the files in the order they were opened.
TEST_F(CommandFiles, IncludedDeclarationsComeAtTheirPlace) {
    dir.write("main.lkr", "FILES a.o\nINCLUDE inc.lkr two.lkr\nFILES b.o");
    dir.write("inc.lkr", "FILES i.o");
    dir.write("two.lkr", "FILES t.o");
    parse({"main.lkr"});
    EXPECT_EQ(client.calls, (std::vector<std::string>{"AddObjectFile(a.o)", "AddObjectFile(i.o)",
                                                      "AddObjectFile(t.o)", "AddObjectFile(b.o)"}));
    EXPECT_EQ(parser.cmdFiles(), (std::list<std::string>{"./main.lkr", "./inc.lkr", "./two.lkr"}));
}

// two.lkr exists, so the refusal comes from the open quote and not from a missing file. By then
// inc.lkr has already been read, which is why i.o is among the calls.
TEST_F(CommandFiles, ANameThatIsNoneAfterAnIncludeIsRefused) {
    dir.write("main.lkr", "INCLUDE inc.lkr \"two.lkr\nFILES b.o");
    dir.write("inc.lkr", "FILES i.o");
    dir.write("two.lkr", "FILES t.o");
    EXPECT_EQ(parse({"main.lkr"}).output, usageError("Illegal <filename> for INCLUDE in './main.lkr:1'"));
    EXPECT_EQ(client.calls, (std::vector<std::string>{"AddObjectFile(i.o)"}));
}

// Both d1 and d2 hold inc.lkr and the first listed must win; only2.lkr is missing from d1, so the
// search goes on to d2. The slash at the end of d2/ is not doubled in the name found. BAD in
// d1/inc.lkr shows that errors name the file as it was found, with that file's own line number.
TEST_F(CommandFiles, IncludeSearchesTheCurrentDirectoryThenLkrPathsInOrder) {
    dir.write("d1/inc.lkr", "FILES d1.o\nBAD");
    dir.write("d2/inc.lkr", "FILES d2.o");
    dir.write("d2/only2.lkr", "FILES only2.o");
    dir.write("main.lkr", "LKRPATH d1;d2/\nINCLUDE only2.lkr\nINCLUDE inc.lkr");
    CapturedRun result = parse({"main.lkr"});
    EXPECT_EQ(client.calls, (std::vector<std::string>{"AddObjectFile(only2.o)", "AddObjectFile(d1.o)"}));
    EXPECT_EQ(result.output, usageError("Unrecognized input in 'd1/inc.lkr:2': BAD"));
    EXPECT_EQ(parser.cmdFiles(), (std::list<std::string>{"./main.lkr", "d2/only2.lkr", "d1/inc.lkr"}));

    // Now the current directory has an inc.lkr too, and it wins over d1 although d1 is given both
    // by /k and by LKRPATH.
    dir.write("inc.lkr", "FILES here.o");
    Parser again;
    RecordingClient other;
    parseArguments(again, other, {"/k", "d1", "main.lkr"});
    EXPECT_EQ(other.calls, (std::vector<std::string>{"AddObjectFile(only2.o)", "AddObjectFile(here.o)"}));
}

// sub/inc.lkr lies beside the including file, yet it is not found: the name is looked up from the
// current directory and the LKRPATH directories.
TEST_F(CommandFiles, IncludeDoesNotSearchTheIncludingFilesDirectory) {
    dir.write("sub/main.lkr", "INCLUDE inc.lkr");
    dir.write("sub/inc.lkr", "FILES i.o");
    CapturedRun result = parse({"sub/main.lkr"});
    EXPECT_EQ(result.output, usageError("Could not find linker command file 'inc.lkr'."));
}

// The search list belongs to the parser and not to the file that adds to it, so a directory added
// by paths.lkr still serves main.lkr after the include has ended.
TEST_F(CommandFiles, LkrPathOfAnIncludedFileServesLaterIncludes) {
    dir.write("main.lkr", "INCLUDE paths.lkr\nINCLUDE deep.lkr");
    dir.write("paths.lkr", "LKRPATH far");
    dir.write("far/deep.lkr", "FILES deep.o");
    parse({"main.lkr"});
    EXPECT_EQ(client.calls, (std::vector<std::string>{"AddObjectFile(deep.o)"}));
    EXPECT_EQ(parser.lkrPaths(), (std::list<std::string>{"far"}));
}

// A backslash works as a separator on each platform the tests run on, yet messages keep the
// spelling as written. In the second half the LKRPATH entry ends in a backslash, which must count
// as a separator, so that no slash is put between it and inc.lkr.
TEST_F(CommandFiles, BothSeparatorsNameDirectories) {
    dir.write("sub/deeper/inc.lkr", "FILES i.o\nBAD");
    dir.write("main.lkr", "INCLUDE sub\\deeper\\inc.lkr");
    EXPECT_EQ(parse({"main.lkr"}).output, usageError("Unrecognized input in 'sub\\deeper\\inc.lkr:2': BAD"));

    dir.write("viaPath.lkr", "LKRPATH sub\\deeper\\\nINCLUDE inc.lkr");
    Parser other;
    RecordingClient recorder;
    EXPECT_EQ(parseArguments(other, recorder, {"viaPath.lkr"}).output,
              usageError("Unrecognized input in 'sub\\deeper\\inc.lkr:2': BAD"));
}

// Identity goes by the file and not by its spelling, while the message shows the spelling under
// which the file was met again.
TEST_F(CommandFiles, AFileIsParsedOnceWhateverItsSpelling) {
    dir.write("self.lkr", "FILES s.o\nINCLUDE self.lkr");
    EXPECT_EQ(parse({"self.lkr"}).output,
              usageError("Multliple inclusion of linker command file './self.lkr' "));

    // Written only so that the directory sub exists and sub/../top.lkr can be resolved.
    dir.write("sub/x.lkr", "");
    const std::pair<const char*, const char*> spellings[] = {
        {"INCLUDE sub/../top.lkr", "sub/../top.lkr"},
        {"INCLUDE sub\\..\\top.lkr", "sub\\..\\top.lkr"},
        {"INCLUDE ./top.lkr", "./top.lkr"},
    };
    for (auto [directive, known] : spellings) {
        dir.write("top.lkr", directive);
        Parser fresh;
        RecordingClient recorder;
        EXPECT_EQ(parseArguments(fresh, recorder, {"top.lkr"}).output,
                  usageError(std::string("Multliple inclusion of linker command file '") + known + "' "));
    }

    // The rule covers files that were read to their end, not just those still open: a.lkr is
    // finished before b.lkr includes it. The current directory is searched before the LKRPATH
    // entry, hence the name './a.lkr'.
    dir.write("a.lkr", "FILES a.o");
    dir.write("b.lkr", "LKRPATH .\nINCLUDE a.lkr");
    Parser fresh;
    RecordingClient recorder;
    EXPECT_EQ(parseArguments(fresh, recorder, {"a.lkr", "b.lkr"}).output,
              usageError("Multliple inclusion of linker command file './a.lkr' "));
}

// f0.lkr is the first level, so f31.lkr is the 32nd and may be read, but its own INCLUDE would
// open a 33rd. The chain ends in an empty f40.lkr, so nothing except the cap can refuse it.
TEST_F(CommandFiles, IncludeNestingIsCapped) {
    for (int i = 0; i < 40; ++i)
        dir.write("f" + std::to_string(i) + ".lkr", "INCLUDE f" + std::to_string(i + 1) + ".lkr");
    dir.write("f40.lkr", "");
    CapturedRun result = parse({"f0.lkr"});
    EXPECT_EQ(result.output, usageError("INCLUDE nested more than 32 levels deep in './f31.lkr:1'"));

    // The same chain, now ending at exactly 32 files, must be accepted.
    dir.write("f31.lkr", "FILES last.o");
    Parser fresh;
    RecordingClient recorder;
    result = parseArguments(fresh, recorder, {"f0.lkr"});
    EXPECT_FALSE(result.ended) << result.output;
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"AddObjectFile(last.o)"}));
}

TEST_F(CommandFiles, ADirectoryIsNoCommandFile) {
    dir.makeDir("dir.lkr");
    EXPECT_EQ(parse({"dir.lkr"}).output, usageError("Could not find linker command file 'dir.lkr'."));

    // In a search, a directory with the wanted name must be passed over and not end the search:
    // inc.lkr in the current directory is one, so the file in k is taken.
    dir.makeDir("inc.lkr");
    dir.write("k/inc.lkr", "FILES k.o");
    dir.write("main.lkr", "INCLUDE inc.lkr");
    Parser fresh;
    RecordingClient recorder;
    parseArguments(fresh, recorder, {"/k", "k", "main.lkr"});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"AddObjectFile(k.o)"}));
}

TEST_F(CommandFiles, ANamedPathMustExist) {
    EXPECT_EQ(parse({"none/x.lkr"}).output, usageError("Could not find linker command file 'none/x.lkr'."));
}
