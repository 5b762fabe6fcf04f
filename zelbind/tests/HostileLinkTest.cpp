// Small hostile inputs cost the built linker small memory, time and output: objects, libraries and command
// files made by hand, each link run under a memory and time limit, checked for its end, its message and
// what it wrote.
#include "CaseName.h"
#include "HostileImages.h"
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using Arguments = std::vector<std::string>;

CoffBuilder withMain(const std::string& name) {
    CoffBuilder b = objectFor(name);
    int code = b.section(".code", STYP_TEXT, 0, words({0, 0}));
    b.symbol("main", 0, static_cast<int16_t>(code), C_EXT);
    return b;
}

// An aux entry that the reader checks as a file name, taken by the linker for a symbol of section 500.
void auxEntryTakenAsSymbol(LinkDir& dir, Arguments& arguments) {
    ASSERT_TRUE(writeBytes(dir / "a.o", hostile::auxEntryTakenAsSymbol()));
    arguments = {"a.o", "dev.lkr"};
}

// The library's index has definitions that the linker's walk does not see, and the member refers to them.
void definitionsHiddenFromTheImport(LinkDir& dir, Arguments& arguments) {
    ASSERT_TRUE(writeBytes(dir / "l.lib", hostile::definitionsHiddenFromTheImport()));
    CoffBuilder a = withMain("a.o");
    a.symbol("X", 0, 0, C_EXT);
    dir.write("a.o", a);
    arguments = {"a.o", "/l", ".", "l.lib", "dev.lkr"};
}

// A section whose name is empty: its first byte is 0, a later one is not.
void sectionWithoutAName(LinkDir& dir, Arguments& arguments) {
    CoffBuilder b = withMain("a.o");
    b.section("x", STYP_TEXT, 0, words({0}));
    std::vector<uint8_t> image = b.image();
    const size_t secondHeader = 20 + OPTHDR_SIZE + SCNHDR_SIZE;
    image[secondHeader] = 0;
    image[secondHeader + 1] = 'x';
    ASSERT_TRUE(writeBytes(dir / "a.o", image));
    arguments = {"a.o", "dev.lkr"};
}

// Objects of a hundred bytes whose uninitialised sections ask for 16 MB of zeros each.
void manyZeroFilledObjects(LinkDir& dir, Arguments& arguments) {
    for (int k = 0; k < 12; ++k) {
        std::string name = "b" + std::to_string(k) + ".o";
        CoffBuilder b = k == 0 ? withMain(name) : objectFor(name);
        b.bssSection(".bss" + std::to_string(k), 0, 0, 16u << 20);
        dir.write(name, b);
        arguments.push_back(name);
    }
    arguments.push_back("dev.lkr");
}

// The same through libraries of one such member each, every member defining a name that main needs.
void manyZeroFilledLibraries(LinkDir& dir, Arguments& arguments) {
    CoffBuilder a = withMain("a.o");
    arguments = {"a.o", "/l", "."};
    for (int k = 0; k < 12; ++k) {
        CoffBuilder m = objectFor("m" + std::to_string(k) + ".o");
        int bss = m.bssSection(".bss" + std::to_string(k), 0, 0, 16u << 20);
        m.symbol("v" + std::to_string(k), 0, static_cast<int16_t>(bss), C_EXT);
        std::string library = "l" + std::to_string(k) + ".lib";
        dir.library(library, {m});
        arguments.push_back(library);
        a.symbol("v" + std::to_string(k), 0, 0, C_EXT);
    }
    dir.write("a.o", a);
    arguments.push_back("dev.lkr");
}

// A 4 GB stack, in a data bank of 4 G locations.
void hugeStack(LinkDir& dir, Arguments& arguments) {
    dir.write("a.o", withMain("a.o"));
    dir.write("big.lkr", "CODEPAGE NAME=page0 START=0x0 END=0x7FF\n"
                         "DATABANK NAME=big START=0 END=0xFFFFFFFE\n"
                         "STACK SIZE=0xFFFFFFF0\n");
    arguments = {"a.o", "big.lkr"};
}

// Two objects of 10 MB of uninitialised data each: more than a reader of the executable takes.
void uninitialisedDataBeyondTheReaders(LinkDir& dir, Arguments& arguments) {
    CoffBuilder a = withMain("a.o");
    a.bssSection(".bss", 0, 0, 10u << 20);
    dir.write("a.o", a);
    CoffBuilder b = objectFor("b.o");
    b.bssSection(".bss", 0, 0, 10u << 20);
    dir.write("b.o", b);
    dir.write("big.lkr", "CODEPAGE NAME=page0 START=0x0 END=0x7FF\n"
                         "DATABANK NAME=big START=0 END=0xFFFFFFFE\n");
    arguments = {"a.o", "b.o", "big.lkr"};
}

// A code page of 2 G locations to fill.
void hugeFill(LinkDir& dir, Arguments& arguments) {
    dir.write("a.o", withMain("a.o"));
    dir.write("big.lkr", "CODEPAGE NAME=page0 START=0x0 END=0x7FFFFFFE FILL=0x3FFF\n"
                         "DATABANK NAME=gpr0 START=0x20 END=0x6F\n");
    arguments = {"a.o", "big.lkr"};
}

// Each interrupt handler counts as called by everything main reaches: 6,000 handlers and a chain of
// 6,000 functions from main, one of them with an overlaid record.
void manyHandlers(LinkDir& dir, Arguments& arguments) {
    const int count = 6000;
    CoffBuilder b = objectFor("a.o");
    int code = b.section(".code", STYP_TEXT, 0, words({0, 0}));
    int record = b.section(".rec", STYP_ACTREC | STYP_OVERLAY, 0, {1});
    for (int k = 0; k <= count; ++k) {
        uint32_t at = b.symbol(k == 0 ? std::string("main") : "g" + std::to_string(k), 0,
                               static_cast<int16_t>(code), C_EXT, FUNCTION_TYPE);
        aux_fcn fcn{};
        fcn.x_actscnum = static_cast<int16_t>(k == 0 ? record : 0);
        b.aux(fcn);
        if (k < count) {
            aux_fcn_calls call{};
            call.x_calleendx = at + 3;
            b.aux(call);
        }
    }
    for (int k = 0; k < count; ++k) {
        b.symbol("h" + std::to_string(k), 0, static_cast<int16_t>(code), C_EXT, FUNCTION_TYPE);
        b.aux(aux_fcn{});
        aux_fcn_calls mark{};
        mark.x_is_interrupt = 1 + k % 2;
        b.aux(mark);
    }
    dir.write("a.o", b);
    arguments = {"a.o", "dev.lkr"};
}

// A command file of 20,000 code pages, 20,000 entries of one share bank and 20,000 SECTION directives.
void manyDeclarations(LinkDir& dir, Arguments& arguments) {
    dir.write("a.o", withMain("a.o"));
    std::string text;
    const int count = 20000;
    for (int k = 0; k < count; ++k)
        text += "CODEPAGE NAME=p" + std::to_string(k) + " START=" + std::to_string(2 * k) +
                " END=" + std::to_string(2 * k + 1) + "\n";
    for (int k = 0; k < count; ++k)
        text +=
            "SHAREBANK NAME=s START=" + std::to_string(2 * k) + " END=" + std::to_string(2 * k + 1) + "\n";
    for (int k = 0; k < count; ++k)
        text += "SECTION NAME=s" + std::to_string(k) + " ROM=p" + std::to_string(count - 1) + " RAM=s\n";
    dir.write("many.lkr", text);
    arguments = {"a.o", "many.lkr"};
}

// 1,000 objects found only in the last of 10,001 library directories.
void filesBehindManyDirectories(LinkDir& dir, Arguments& arguments) {
    std::string directories;
    for (int k = 0; k < 10000; ++k)
        directories += "d" + std::to_string(k) + ";";
    std::string text = std::string(CORE14_LKR) + "LIBPATH " + directories + "z\nFILES";
    CoffBuilder b = objectFor("x.o");
    b.section(".code", STYP_TEXT, 0, words({0}));
    const std::vector<uint8_t> image = b.image();
    std::filesystem::create_directory(dir / "z");
    for (int k = 0; k < 1000; ++k) {
        std::string name = "o" + std::to_string(k) + ".o";
        ASSERT_TRUE(writeBytes(dir / ("z/" + name), image));
        text += " " + name;
    }
    dir.write("search.lkr", text + "\n");
    arguments = {"search.lkr"};
}

// 1,000 command files found only in the last of 10,001 command-file directories.
void commandFilesBehindManyDirectories(LinkDir& dir, Arguments& arguments) {
    std::string directories;
    for (int k = 0; k < 10000; ++k)
        directories += "d" + std::to_string(k) + ";";
    std::string text = std::string(CORE14_LKR) + "LKRPATH " + directories + "z\n";
    for (int k = 0; k < 1000; ++k) {
        std::string name = "i" + std::to_string(k) + ".lkr";
        dir.write("z/" + name, "// nothing to declare\n");
        text += "INCLUDE " + name + "\n";
    }
    dir.write("search.lkr", text);
    dir.write("a.o", withMain("a.o"));
    arguments = {"a.o", "search.lkr"};
}

// One library directory of 10,000 names, named 3,000 times under four spellings of its path.
void oneDirectoryNamedOftenOver(LinkDir& dir, Arguments& arguments) {
    std::filesystem::create_directory(dir / "lib");
    for (int k = 0; k < 10000; ++k)
        ASSERT_TRUE(writeBytes(dir / ("lib/n" + std::to_string(k) + ".o"), {}));
    const char* const spellings[] = {"lib;", "lib/;", "./lib;", "./lib/;"};
    std::string directories;
    for (int k = 0; k < 3000; ++k)
        directories += spellings[k % 4];
    dir.write("search.lkr", std::string(CORE14_LKR) + "LIBPATH " + directories + "\n");
    dir.write("a.o", withMain("a.o"));
    arguments = {"a.o", "search.lkr"};
}

// A library path of 5 MB that names the current directory again and again.
void libraryPathOfRepeats(LinkDir& dir, Arguments& arguments) {
    std::string directories;
    directories.reserve(5u << 20);
    while (directories.size() < (5u << 20))
        directories += ".;";
    dir.write("search.lkr", std::string(CORE14_LKR) + "LIBPATH " + directories + "\n");
    dir.write("a.o", withMain("a.o"));
    arguments = {"a.o", "search.lkr"};
}

// 3,000 .file entries that share one name of 100,000 characters, and a map that names no symbol of them.
void fileEntriesSharingALongName(LinkDir& dir, Arguments& arguments) {
    CoffBuilder b = withMain("a.o");
    const std::string name(100000, 'f');
    for (int k = 0; k < 3000; ++k)
        b.fileSymbol(name);
    dir.write("a.o", b);
    arguments = {"a.o", "dev.lkr", "/m", "a.map"};
}

struct HostileLink {
    const char* label;
    void (*make)(LinkDir& dir, Arguments& arguments);
    int exitCode;
    const char* message; // a line the run prints
    uintmax_t maxOutputBytes;
    int megabytes;
    int seconds;
};

const HostileLink hostileLinks[] = {
    {"an aux entry taken as a symbol", auxEntryTakenAsSymbol, 1,
     "Error - Coff file './a.o' symbol[3] has an invalid n_scnum.\n", 0, 128, 5},
    {"definitions hidden from the import", definitionsHiddenFromTheImport, 1,
     "Error - could not find definition of symbol 'X' in file './a.o'.\n", 0, 128, 5},
    {"a section without a name", sectionWithoutAName, 1, "Error - section 2 in file './a.o' has no name.\n",
     0, 128, 5},
    {"objects of zero-filled contents", manyZeroFilledObjects, 1,
     "Error - Coff file './b4.o' could not read raw data.\n", 0, 128, 10},
    {"libraries of zero-filled members", manyZeroFilledLibraries, 1,
     "Error - Could not build member 'm4.o' in library file './l4.lib'. \n", 0, 128, 10},
    {"a stack of 4 GB", hugeStack, 1,
     "Error - the executable would hold more than 0x01000000 bytes of uninitialized data.\n", 0, 256, 10},
    {"20 MB of uninitialised data", uninitialisedDataBeyondTheReaders, 1,
     "Error - the executable would hold more than 0x01000000 bytes of uninitialized data.\n", 0, 256, 10},
    {"a fill of 4 GB", hugeFill, 1,
     "Error - fill sections for memory 'page0' would hold more than 0x01000000 bytes.\n", 0, 256, 10},
    {"6,000 interrupt handlers", manyHandlers, 0, "Errors    : 0\n", 2u << 20, 96, 10},
    {"60,000 declarations", manyDeclarations, 0, "Errors    : 0\n", 1u << 10, 256, 4},
    {"1,000 command files behind 10,000 directories", commandFilesBehindManyDirectories, 0, "Errors    : 0\n",
     1u << 10, 128, 3},
    {"1,000 files behind 10,000 directories", filesBehindManyDirectories, 0, "Errors    : 0\n", 64u << 10,
     128, 3},
    {"one directory of 10,000 names given 3,000 times", oneDirectoryNamedOftenOver, 0, "Errors    : 0\n",
     1u << 10, 128, 10},
    {"a library path of 5 MB of repeats", libraryPathOfRepeats, 0, "Errors    : 0\n", 1u << 10, 128, 10},
    {"3,000 .file entries sharing a name of 100,000 characters", fileEntriesSharingALongName, 0,
     "Errors    : 0\n", 1u << 20, 128, 10},
};

void PrintTo(const HostileLink& c, std::ostream* out) {
    *out << c.label;
}

class HostileLinks : public testing::TestWithParam<HostileLink> {};

TEST_P(HostileLinks, CostLittleAndEndAsTheySay) {
    const HostileLink& c = GetParam();
    LinkDir dir;
    dir.write("dev.lkr", CORE14_LKR);
    Arguments arguments;
    c.make(dir, arguments);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // A failing link leaves the executable of an earlier one as it was.
    const std::string earlier = "an earlier executable";
    if (c.exitCode != 0)
        dir.write("a.out", earlier);
    std::vector<std::string> inputs = dir.files();
    ProgramRun run = runProgram(ZELBIND_PATH, arguments, dir.path(), resourceLimits(c.megabytes, c.seconds));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errorText;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.errorText, "");
    EXPECT_LE(bytesWrittenBelow(dir.path(), inputs), c.maxOutputBytes);
    if (c.exitCode != 0) {
        std::sort(inputs.begin(), inputs.end());
        EXPECT_EQ(dir.files(), inputs); // and no temporary file
        EXPECT_EQ(dir.text("a.out"), earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(zelbind, HostileLinks, testing::ValuesIn(hostileLinks), ByLabel());

// 1,000 statics that share one name of 100,000 characters: the map names each of them twice, 200 MB of
// text from an object of 120 KB, more than the memory the run is given.
TEST(HostileMapFile, TooLargeForMemoryIsNoMapCutShort) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    LinkDir dir;
    dir.write("dev.lkr", CORE14_LKR);
    CoffBuilder b = withMain("a.o");
    const std::string name(100000, 'n');
    for (int k = 0; k < 1000; ++k)
        b.tableSymbol(name, 0, 1, C_STAT);
    dir.write("a.o", b);
    ProgramRun run =
        runProgram(ZELBIND_PATH, {"a.o", "dev.lkr", "/m", "a.map"}, dir.path(), resourceLimits(256, 20));
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errorText;
    EXPECT_NE(run.output.find("Error - Not enough memory.\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.errorText, "");
    // What stays under the map's name is the error map of the placement, which says it is partial.
    EXPECT_EQ(dir.text("a.map").find("Linker Map File"), std::string::npos);
    EXPECT_NE(dir.text("a.map").find("Linker Error Map File"), std::string::npos);
}

} // namespace
