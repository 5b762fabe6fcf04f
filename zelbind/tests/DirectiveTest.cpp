// SECTION and STACK directives as values: identity by name or size, ordering, dump and name lookup.
#include "CoffBuilder.h"
#include "Linker.h"
#include "MemTarg.h"
#include "ReporterCapture.h"
#include "ScratchDir.h"
#include "SecDesc.h"
#include "SecInfo.h"
#include "StkDesc.h"
#include "SymInfo.h"
#include "UtDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <sstream>

// Only the first argument takes part in equality and ordering. The memory names differ in the
// first check and the two still count as equal. Line by line the rest pin case sensitivity, a
// prefix sorting before the longer name, and 'B' (0x42) sorting before 'a' (0x61) because bytes
// are compared without folding case.
TEST(SectionDesc, ComparesByNameAlone) {
    EXPECT_TRUE(SectionDesc(".code", "page0", "") == SectionDesc(".code", "", "gpr0"));
    EXPECT_FALSE(SectionDesc(".code", "", "") == SectionDesc(".CODE", "", ""));
    EXPECT_TRUE(SectionDesc(".code", "", "") < SectionDesc(".code1", "", ""));
    EXPECT_TRUE(SectionDesc("B", "", "") < SectionDesc("a", "", ""));
    // Differing load memories must not order two directives of one name: if they did, == and <
    // would contradict each other.
    EXPECT_FALSE(SectionDesc(".code", "x", "") < SectionDesc(".code", "y", ""));
    EXPECT_TRUE(SectionDesc("\x7f", "", "") < SectionDesc("\x80", "", "")); // bytes compare unsigned
}

TEST(SectionDesc, Print) {
    std::ostringstream out;
    SectionDesc(".code", "page0", "gpr0").print(out);
    EXPECT_EQ(out.str(), "SectionDesc:  cName=.code, cLoadMemory=page0, cRunMemory=gpr0\n");
}

TEST(SectionDesc, HasNameStopsAtTheFirstMatch) {
    std::list<SectionDesc> sections;
    std::list<SectionDesc>::const_iterator it;
    // The lookup goes through a const reference, so the iterator it sets and the end() it is
    // compared with are both const_iterators of the same list.
    const std::list<SectionDesc>& view = sections;
    EXPECT_FALSE(hasName(view, it, ".code"));
    EXPECT_TRUE(it == view.end());
    sections.emplace_back(".data", "", "gpr0");
    sections.emplace_back(".code", "page0", "");
    sections.emplace_back(".code", "page1", "");
    // An ASSERT, because the next statement dereferences the iterator, which is end() after a
    // failed lookup. The value page0 then shows that the earlier of the two .code entries was
    // taken.
    ASSERT_TRUE(hasName(view, it, ".code"));
    EXPECT_EQ(it->getLoadMemory(), "page0");
    // The iterator still points at a match from the lookup before; a miss has to move it back to
    // end() and not leave the old entry in place.
    EXPECT_FALSE(hasName(view, it, ".Code"));
    EXPECT_TRUE(it == view.end());
}

TEST(StackDesc, ComparesBySizeAndPrints) {
    EXPECT_TRUE(StackDesc(16, "a") == StackDesc(16, "b"));
    EXPECT_TRUE(StackDesc(15, "z") < StackDesc(16, "a"));
    // The largest 32-bit size must sort last. Were sizes compared as signed numbers, 0xFFFFFFFF
    // would be -1 and come before 16.
    EXPECT_TRUE(StackDesc(16, "") < StackDesc(0xFFFFFFFFu, ""));
    std::ostringstream out;
    StackDesc(16, "gpr0").print(out);
    EXPECT_EQ(out.str(), "StackDesc:  cSize=0x00000010, cRunMemory=gpr0\n");
}

// The linker's trace dumps quote names from objects and command files; a control character of theirs is
// shown as \x and two hexadecimal digits, so that a name cannot end a line of the dump or make one up.
TEST(LinkerDumps, NamesShowControlCharactersEscaped) {
    // Each row dumps one kind of object, and its expected text is a fragment to be found in the
    // dump, not the whole of it. The inputs hold real control characters, while the doubled
    // backslash in the expected text stands for a printed backslash: byte 0x0a goes in, the four
    // characters \x0a come out.
    struct Case {
        const char* what;
        std::function<void(std::ostream&)> dump;
        const char* shown;
    } cases[] = {
        {"section directive",
         [](std::ostream& out) { SectionDesc(".c\nError - forged", "pa\rge", "g\x1bpr").print(out); },
         "SectionDesc:  cName=.c\\x0aError - forged, cLoadMemory=pa\\x0dge, cRunMemory=g\\x1bpr\n"},
        {"stack directive", [](std::ostream& out) { StackDesc(16, "g\tpr").print(out); },
         "StackDesc:  cSize=0x00000010, cRunMemory=g\\x09pr\n"},
        {"placed section",
         [](std::ostream& out) {
             SectionInfo(".c\nError - forged", 0, 2, SectionInfo::progMem, Coff::code, false, false, false)
                 .print(out);
         },
         "SectionInfo: cName=.c\\x0aError - forged, "},
        {"placed symbol",
         [](std::ostream& out) {
             // The file name also holds a line feed, though the fragment covers the symbol's name
             // alone. The loop's scan for raw control characters covers the whole dump, and the
             // next row checks how the file name is shown.
             SymbolInfo("s\x1b[2J", 0, SectionInfo::progMem, SymbolInfo::ext, SymbolInfo::function, "a\n.asm")
                 .print(out);
         },
         "SymbolInfo: cName=s\\x1b[2J, "},
        {"source file of a placed symbol",
         [](std::ostream& out) {
             SymbolInfo("s", 0, SectionInfo::progMem, SymbolInfo::ext, SymbolInfo::function, "a\n.asm")
                 .print(out);
         },
         ", cFile=a\\x0a.asm\n"},
        {"memory region and its sections",
         [](std::ostream& out) {
             Memory region("pa\rge", 0, 0x7FF, rom, false, false, "");
             std::string err;
             region.setRangeWidths(14, err);
             region.allocateAbsSection(".c\nError - forged", 0, 4, false);
             region.print(out);
         },
         "Memory: cName=pa\\x0dge, "},
        {"section placed in a memory region",
         [](std::ostream& out) {
             // The region's name is plain here, so the section's name is the only source of a
             // control character in this dump.
             Memory region("page", 0, 0x7FF, rom, false, false, "");
             std::string err;
             region.setRangeWidths(14, err);
             region.allocateAbsSection(".c\nError - forged", 0, 4, false);
             region.print(out);
         },
         "allocName=.c\\x0aError - forged, "},
        {"linker's inputs and outputs",
         [](std::ostream& out) {
             Linker linker;
             std::string err;
             linker.AddObjectFile("a\nError - forged.o", err);
             linker.AddLibraryFile("l\x1b.lib", err);
             linker.AddMapFile("m\r.map", err);
             linker.AddOutputFile("o\t.out", err);
             // The directory holds a raw 0x07 that the expected fragment leaves out; only the
             // loop's scan for control characters would notice it printed unescaped.
             linker.AddLibPath("d\a", err);
             linker.print(out);
         },
         "  cMapFile=m\\x0d.map\n  cOutputFile=o\\x09.out\n  cObjectFile[0]=a\\x0aError - forged.o\n"
         "  cLibraryFile[0]=l\\x1b.lib\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        c.dump(out);
        const std::string text = out.str();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        // A raw line feed in a name would put "Error - forged" at the start of a line, where it
        // reads like a message of the linker. Escaped, the same words follow the characters \x0a
        // and this search finds nothing.
        EXPECT_EQ(text.find("\nError - forged"), std::string::npos) << text;
        // Line feeds are let through because the dumps end their own lines with them. The cast
        // keeps bytes from 0x80 up out of the range below 0x20, where a signed char would put them
        // as negative numbers.
        EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](char ch) {
            return ch != '\n' && (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F);
        })) << text;
    }
}

// The linker's trace of the members it takes from libraries names the symbol and the member as the
// library holds them; their control characters are shown escaped too.
TEST(LinkerDumps, ImportTraceShowsNamesEscaped) {
    ScratchDir dir;
    CoffBuilder main("main.o");
    main.processor(0x4E01, 14, 8);
    int code = main.section(".code", STYP_TEXT, 0, words({0x2000}));
    main.symbol("main", 0, static_cast<int16_t>(code), C_EXT);
    // Section number 0 marks the symbol as undefined in this object, and the call relocation
    // refers to it, so the linker has to look for a definition in the library.
    uint32_t wanted = main.symbol("h\x1b[2J", 0, 0, C_EXT);
    main.relocation(".code", 0, wanted, 0, RELOCT_CALL);
    ASSERT_TRUE(main.writeFile(dir / "main.o"));
    CoffBuilder helper("m\nError - forged.o");
    helper.processor(0x4E01, 14, 8);
    int helperCode = helper.section(".hcode", STYP_TEXT, 0, words({0x0008}));
    // The same name, escape character included, is defined here in a real section; the two
    // spellings must match byte for byte for the member to be imported.
    helper.symbol("h\x1b[2J", 0, static_cast<int16_t>(helperCode), C_EXT);
    ASSERT_TRUE(writeLibrary(dir / "u.lib", {helper.build()}));

    Linker linker;
    std::string err;
    ASSERT_TRUE(linker.AddObjectFile(dir / "main.o", err));
    ASSERT_TRUE(linker.AddLibraryFile(dir / "u.lib", err));
    ASSERT_TRUE(linker.AddOutputFile(dir / "a.out", err));
    ASSERT_TRUE(linker.AddCodePage(Memory("page", 0, 0x7FF, rom, false, false, ""), err));
    ASSERT_TRUE(linker.AddDataBank(Memory("gpr", 0x20, 0x7F, ram, false, false, ""), err));
    ReporterScope reporter;
    // The trace is switched on just for the run and off again straight after the capture, so that
    // it does not spill into tests that run later in the same process.
    Debug("Linker::importLibraryMembers", 1);
    const std::string out = capturedStdout([&] { linker.run(err); });
    Debug("Linker::importLibraryMembers", 0);
    EXPECT_NE(out.find("Linker::importLibraryMembers() - 'h\\x1b[2J' from member 'm\\x0aError - forged.o'\n"),
              std::string::npos)
        << out << err;
}
