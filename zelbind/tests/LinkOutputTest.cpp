// The executable the built linker writes, read back with the project's reader, for each core family:
// section order and flags, headers, patched code, ROM images, the .cinit table, the stack, fill sections,
// symbols, line numbers and the map file; with and without /s; and two links of the same inputs alike.
#include "CaseName.h"
#include "ExecutableEntries.h"
#include "LinkBenchInputs.h"
#include "LinkRun.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Family {
    const char* name;
    uint16_t device;
    uint16_t fileFlags;
    std::string commands;
    uint16_t call, movlw, jump, ret; // opcodes of the program's words
    uint32_t callMask, jumpMask;     // the target bits a CALL and a GOTO hold
    bool byteAddressed;              // one byte a program location, word targets in bits 1 and up
    bool retlwImages;                // ROM images and the table as RETLW words
    uint16_t retlw;
    bool longTable;
    bool fillWarning;
};

const Family FAMILIES[] = {
    {"Core14", CORE14, 0,
     "CODEPAGE NAME=page0 START=0x0 END=0x7FF FILL=0x3FFF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\nSTACK "
     "SIZE=0x10\n",
     0x2000, 0x3000, 0x2800, 0x0008, 0x7FF, 0x7FF, false, true, 0x3400, false, false},
    {"Core12", CORE12, 0,
     "CODEPAGE NAME=page0 START=0x0 END=0x1FF FILL=0x0FFF\nDATABANK NAME=gpr0 START=0x10 END=0x1F\n"
     "DATABANK NAME=gpr1 START=0x30 END=0x3F\nSTACK SIZE=0x10\n",
     0x0900, 0x0C00, 0x0A00, 0x0800, 0xFF, 0x1FF, false, true, 0x0800, false, false},
    {"Core16", CORE16, 0,
     "CODEPAGE NAME=page0 START=0x0 END=0xFFF FILL=0xFFFF\nDATABANK NAME=gpr0 START=0x20 END=0xFF\nSTACK "
     "SIZE=0x10\n",
     0xE000, 0xB000, 0xC000, 0x0002, 0x1FFF, 0x1FFF, false, false, 0, false, false},
    {"Core16E", CORE16E, 0,
     "CODEPAGE NAME=page0 START=0x0 END=0x100 FILL=0x1234\nDATABANK NAME=gpr0 START=0x0 END=0x5F\nSTACK "
     "SIZE=0x10\n",
     0xEC00, 0x0E00, 0xEF00, 0x0012, 0x1FE, 0x1FE, true, false, 0, true, true},
    {"Core16E extended", CORE16E, F_EXTENDED,
     "CODEPAGE NAME=page0 START=0x0 END=0xFF FILL=0x1234\nDATABANK NAME=gpr0 START=0x0 END=0x5F\nSTACK "
     "SIZE=0x10\n",
     0xEC00, 0x0E00, 0xEF00, 0x0012, 0x1FE, 0x1FE, true, false, 0, true, false},
};

// main.o: main calls sub, loads the low byte of vals and jumps back to main; vals holds two bytes of
// initialised data, counter four of uninitialised data. sub.o: sub returns.
CoffBuilder mainObject(const Family& f) {
    CoffBuilder b = objectFor("main.o", f.device, f.fileFlags);
    b.fileSymbol("main.c");                                                        // 0, 1
    int code = b.section(".code", STYP_TEXT, 0, words({f.call, f.movlw, f.jump})); // 1
    int vals = b.section(".vals", STYP_DATA, 0, {0x12, 0xFF});                     // 2
    int bss = b.bssSection(".bss", 0, 0, 4);                                       // 3
    uint32_t main = b.function("main", 0, static_cast<int16_t>(code));             // 2, 3
    uint32_t valsSym = b.symbol("vals", 0, static_cast<int16_t>(vals), C_EXT);     // 4
    uint32_t sub = b.symbol("sub", 0, 0, C_EXT, FUNCTION_TYPE);                    // 5
    b.symbol("counter", 0, static_cast<int16_t>(bss), C_EXT);                      // 6
    uint32_t location = f.byteAddressed ? 2 : 1;
    b.relocation(".code", 0, sub, 0, RELOCT_CALL)
        .relocation(".code", 2, valsSym, 0, RELOCT_LOW)
        .relocation(".code", 4, main, 0, RELOCT_GOTO);
    b.line(".code", 0, 10, 0, 1, main).line(".code", 0, 11, location, 1, main);
    return b;
}

CoffBuilder subObject(const Family& f) {
    CoffBuilder b = objectFor("sub.o", f.device, f.fileFlags);
    b.fileSymbol("sub.c"); // 0, 1
    int code = b.section(".code", STYP_TEXT, 0, words({f.ret}));
    uint32_t sub = b.function("sub", 0, static_cast<int16_t>(code)); // 2, 3
    b.line(".code", 0, 3, 0, 1, sub);
    return b;
}

uint16_t wordAt(const std::vector<uint8_t>& bytes, size_t k) {
    return static_cast<uint16_t>(bytes.at(2 * k) | bytes.at(2 * k + 1) << 8);
}

// Bytes as the executable holds them in program memory: RETLW words or the bytes themselves.
std::vector<uint8_t> inProgramMemory(const Family& f, const std::vector<uint8_t>& bytes) {
    if (!f.retlwImages)
        return bytes;
    std::vector<uint8_t> image;
    for (uint8_t b : bytes) {
        uint16_t word = f.retlw | b;
        image.push_back(static_cast<uint8_t>(word));
        image.push_back(static_cast<uint8_t>(word >> 8));
    }
    return image;
}

std::vector<uint8_t> tableEntry(const Family& f, uint32_t image, uint32_t data, uint32_t size) {
    std::vector<uint8_t> bytes;
    for (uint32_t value : {image, data, size})
        for (int k = 0; k < (f.longTable ? 4 : 2); ++k)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    return bytes;
}

class LinkOutput : public testing::TestWithParam<Family> {
protected:
    std::unique_ptr<Coff> link(const Family& f, const std::vector<std::string>& options = {}) {
        dir.write("main.o", mainObject(f));
        dir.write("sub.o", subObject(f));
        dir.write("dev.lkr", f.commands);
        std::vector<std::string> arguments{"/v", "dev.lkr", "main.o", "sub.o"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        last = dir.link(arguments);
        EXPECT_EQ(last.exitCode, 0) << last.output;
        return dir.read();
    }

    LinkDir dir;
    ProgramRun last;
};

} // namespace

TEST_P(LinkOutput, ExecutableOfEachFamily) {
    const Family& f = GetParam();
    std::unique_ptr<Coff> out = link(f, {"/m", "link.map"});
    ASSERT_TRUE(out);
    EXPECT_EQ(sectionOrder(*out),
              (std::vector<std::string>{".code", ".vals", ".vals_i", ".bss", ".cinit", ".stack", ".fill_1"}));
    const std::map<std::string, uint32_t> flags = {
        {".code", STYP_TEXT},     {".vals", STYP_DATA}, {".vals_i", STYP_ROMDATA}, {".bss", STYP_BSS},
        {".cinit", STYP_ROMDATA}, {".stack", STYP_BSS}, {".fill_1", STYP_TEXT}};
    for (const auto& [name, flag] : flags)
        EXPECT_EQ(out->cScnHdr.at(name).s_flags, flag) << name;
    EXPECT_EQ(out->cFileHdr.f_flags, F_EXEC | f.fileFlags);
    EXPECT_EQ(out->cOptHdr.proc_type, f.device);
    EXPECT_EQ(out->cFileHdr.f_opthdr, 16);

    // Symbols carry their final addresses; references the value of their definitions.
    const uint32_t code = out->cScnHdr.at(".code").s_paddr;
    const uint32_t step = f.byteAddressed ? 2 : 1;
    EXPECT_EQ(valueOf(*out, "main"), code);
    EXPECT_EQ(valueOf(*out, "sub"), code + 3 * step);
    const uint32_t vals = out->cScnHdr.at(".vals").s_paddr;
    EXPECT_EQ(valueOf(*out, "vals"), vals);
    EXPECT_EQ(valueOf(*out, "counter"), out->cScnHdr.at(".bss").s_paddr);

    // The patched program.
    std::vector<uint8_t> program = contentsOf(*out, ".code");
    ASSERT_EQ(program.size(), 8u);
    auto field = [&](uint32_t target, uint32_t mask) {
        return f.byteAddressed ? (target & mask) >> 1 : target & mask;
    };
    EXPECT_EQ(wordAt(program, 0), f.call | field(code + 3 * step, f.callMask));
    EXPECT_EQ(wordAt(program, 1), f.movlw | (vals & 0xFF));
    EXPECT_EQ(wordAt(program, 2), f.jump | field(code, f.jumpMask));
    EXPECT_EQ(wordAt(program, 3), f.ret);

    // The ROM image and the table that tells the start-up code to copy it.
    EXPECT_EQ(contentsOf(*out, ".vals_i"), inProgramMemory(f, {0x12, 0xFF}));
    std::vector<uint8_t> table{0x01, 0x00};
    std::vector<uint8_t> entry = tableEntry(f, out->cScnHdr.at(".vals_i").s_paddr, vals, 2);
    table.insert(table.end(), entry.begin(), entry.end());
    EXPECT_EQ(contentsOf(*out, ".cinit"), inProgramMemory(f, table));
    EXPECT_EQ(contentsOf(*out, ".vals"), (std::vector<uint8_t>{0x12, 0xFF}));

    EXPECT_EQ(out->cScnHdr.at(".stack").s_size, 0x10u);
    EXPECT_EQ(out->cScnHdr.at(".stack").s_scnptr, 0u);

    // The fill section covers the rest of the page with the FILL value.
    const scnhdr& fill = out->cScnHdr.at(".fill_1");
    const uint32_t lastImage = out->cScnHdr.at(".vals_i").s_paddr + (f.retlwImages     ? 2
                                                                     : f.byteAddressed ? 2
                                                                                       : 1);
    EXPECT_EQ(fill.s_paddr, lastImage);
    std::vector<uint8_t> filled = contentsOf(*out, ".fill_1");
    ASSERT_FALSE(filled.empty());
    std::string fillValue = f.commands.substr(f.commands.find("FILL=") + 5, 6);
    uint16_t pattern = static_cast<uint16_t>(str2ul(fillValue));
    for (size_t k = 0; k < filled.size(); ++k)
        ASSERT_EQ(filled[k], k % 2 ? pattern >> 8 : pattern & 0xFF) << k;
    bool warned = last.output.find("Warning - Fill pattern for memory 'page0' doesn't divide evenly into\n"
                                   "          unused program locations.  Last value was truncated.\n") !=
                  std::string::npos;
    EXPECT_EQ(warned, f.fillWarning) << last.output;

    // Line numbers at their final addresses, their indexes moved with the file's symbols.
    const std::vector<coff_lineno>& lines = out->cLineNum.at(".code");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(uint32_t{lines[0].l_paddr}, code);
    EXPECT_EQ(uint32_t{lines[1].l_paddr}, code + step);
    EXPECT_EQ(uint32_t{lines[2].l_paddr}, code + 3 * step);
    EXPECT_EQ(uint32_t{lines[2].l_srcndx}, 7u);
    EXPECT_EQ(uint32_t{lines[2].l_fcnndx}, 9u);
    EXPECT_EQ(out->cSymTbl.size(), 11u);

    char row[120];
    std::snprintf(row, sizeof row, "%25s %10s %10s %10s %10s\r\n", ".code", "code", hexPrint(code, 3).c_str(),
                  "program", "0x000008");
    EXPECT_NE(dir.text("link.map").find(row), std::string::npos) << dir.text("link.map");
}

TEST_P(LinkOutput, StrippedExecutable) {
    const Family& f = GetParam();
    std::unique_ptr<Coff> out = link(f, {"/s"});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cFileHdr.f_flags, F_EXEC | F_LNNO | F_LSYMS | f.fileFlags);
    EXPECT_TRUE(out->cSymTbl.empty());
    EXPECT_TRUE(out->cLineNum.empty());
    EXPECT_EQ(out->cFileHdr.f_symptr, 0u);
    // The code is patched as without /s.
    std::vector<uint8_t> program = contentsOf(*out, ".code");
    ASSERT_EQ(program.size(), 8u);
    EXPECT_EQ(wordAt(program, 3), f.ret);
    EXPECT_NE(wordAt(program, 0), f.call);
}

INSTANTIATE_TEST_SUITE_P(Families, LinkOutput, testing::ValuesIn(FAMILIES),
                         [](const testing::TestParamInfo<Family>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// The Core14 program worked out by hand: every address, every patched word and every table byte.
TEST(LinkOutputExact, Core14Program) {
    LinkDir dir;
    dir.write("main.o", mainObject(FAMILIES[0]));
    dir.write("sub.o", subObject(FAMILIES[0]));
    dir.write("dev.lkr", FAMILIES[0].commands);
    ProgramRun run = dir.link({"dev.lkr", "main.o", "sub.o"});
    ASSERT_EQ(run.output, banner() + summary(0));
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    // .stack first in the bank (placed before the queue), .cinit first in the page; then largest first.
    const std::map<std::string, std::pair<uint32_t, uint32_t>> placed = {
        {".stack", {0x20, 0x10}}, {".cinit", {0x00, 16}}, {".code", {0x08, 8}},       {".bss", {0x30, 4}},
        {".vals", {0x34, 2}},     {".vals_i", {0x0C, 4}}, {".fill_1", {0x0E, 0xFE4}},
    };
    for (const auto& [name, where] : placed) {
        EXPECT_EQ(out->cScnHdr.at(name).s_paddr, where.first) << name;
        EXPECT_EQ(out->cScnHdr.at(name).s_size, where.second) << name;
    }
    EXPECT_EQ(contentsOf(*out, ".code"), words({0x200B, 0x3034, 0x2808, 0x0008}));
    EXPECT_EQ(contentsOf(*out, ".cinit"),
              words({0x3401, 0x3400, 0x340C, 0x3400, 0x3434, 0x3400, 0x3402, 0x3400}));
    EXPECT_EQ(contentsOf(*out, ".vals_i"), words({0x3412, 0x34FF}));
}

namespace {

// Twelve modules, each with a section of its own, a part of one shared section, initialised data and a
// function with an overlaid record that calls the next module's function (the last none) and a library
// function; main calls the first. Every name is long enough to stand in the string tables.
void writeRepeatabilityInputs(const LinkDir& dir) {
    const int modules = 12;
    for (int k = 0; k < modules; ++k) {
        const std::string name = "module_" + std::to_string(k);
        CoffBuilder b = objectFor(name + ".o");
        b.fileSymbol(name + ".c");
        int code = b.section(".code_of_" + name, STYP_TEXT, 0, words({0x2000, 0x2000, 0x0008}));
        b.section(".code_shared", STYP_TEXT, 0, words({0x0008}));
        b.section(".idata_of_" + name, STYP_DATA, 0, {static_cast<uint8_t>(k), 0x5A});
        int record = b.section(".record_of_" + name, STYP_ACTREC, 0, {0, 0});
        uint32_t library = b.symbol("library_function_" + std::to_string(k % 3), 0, 0, C_EXT, FUNCTION_TYPE);
        uint32_t callee = k + 1 < modules ? b.symbol("function_of_module_" + std::to_string(k + 1), 0, 0,
                                                     C_EXT, FUNCTION_TYPE)
                                          : library;
        uint32_t own = b.functionWithRecord("function_of_" + name, 0, static_cast<int16_t>(code),
                                            static_cast<int16_t>(record), {callee, library});
        if (k == 0)
            b.functionWithRecord("main", 2, static_cast<int16_t>(code), 0, {own});
        b.relocation(".code_of_" + name, 0, callee, 0, RELOCT_CALL)
            .relocation(".code_of_" + name, 2, library, 0, RELOCT_CALL);
        dir.write(name + ".o", b);
    }
    std::vector<CoffBuilder> members;
    for (int j = 0; j < 3; ++j) {
        CoffBuilder m = objectFor("library_" + std::to_string(j) + ".o");
        int code = m.section(".code_of_library_" + std::to_string(j), STYP_TEXT, 0, words({0x0008}));
        m.function("library_function_" + std::to_string(j), 0, static_cast<int16_t>(code));
        members.push_back(m);
    }
    dir.library("support.lib", members);
    dir.write("dev.lkr", CORE14_LKR);
}

// The executable's bytes but its time stamp, and the map file's lines but its date.
std::vector<uint8_t> withoutStamp(std::vector<uint8_t> bytes) {
    if (bytes.size() >= 8)
        std::fill(bytes.begin() + 4, bytes.begin() + 8, uint8_t{0});
    return bytes;
}

std::string withoutDate(const std::string& map) {
    std::string kept;
    size_t at = 0;
    while (at < map.size()) {
        size_t end = map.find('\n', at);
        end = end == std::string::npos ? map.size() : end + 1;
        std::string line = map.substr(at, end - at);
        if (line.find("Created") == std::string::npos)
            kept += line;
        at = end;
    }
    return kept;
}

} // namespace

// Whatever the linker hashes or sorts, two runs on the same inputs write the same files.
TEST(LinkRepeatability, TwoLinksOfTheSameInputsWriteTheSameFiles) {
    LinkDir dir;
    writeRepeatabilityInputs(dir);
    std::vector<std::string> arguments{"dev.lkr", "/l", ".", "/m", "link.map"};
    for (int k = 0; k < 12; ++k)
        arguments.push_back("module_" + std::to_string(k) + ".o");
    arguments.push_back("support.lib");
    std::vector<std::vector<uint8_t>> executables;
    std::vector<std::string> maps;
    for (int run = 0; run < 2; ++run) {
        ProgramRun linked = dir.link(arguments);
        ASSERT_EQ(linked.exitCode, 0) << linked.output;
        executables.push_back(withoutStamp(readBytes(dir / "a.out")));
        maps.push_back(withoutDate(dir.text("link.map")));
    }
    ASSERT_GT(executables[0].size(), 1000u);
    EXPECT_TRUE(executables[0] == executables[1]);
    EXPECT_EQ(maps[0], maps[1]);
    for (const char* section : {".record_of_module_11", ".code_of_library_2", ".idata_of_module_7_i"})
        EXPECT_NE(maps[0].find(section), std::string::npos) << section;
}

namespace {

uint64_t digestOf(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

} // namespace

// The link benchmark's inputs give the executable and the map they gave when these digests were taken (the
// executable's time stamp and the map's date line left out): work on the linker's speed changes no byte.
TEST(BenchmarkLink, WritesTheExecutableAndMapItWroteBefore) {
    LinkDir dir;
    std::vector<std::string> arguments{"bench.lkr", "/l", ".", "/o", "bench.out", "/m", "bench.map"};
    for (const std::string& name : linkbench::writeCoffLink(dir.path(), 500))
        arguments.push_back(name);
    ProgramRun run = dir.link(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string executable = dir.text("bench.out");
    ASSERT_GT(executable.size(), 8u);
    executable.replace(4, 4, 4, '\0');
    std::string map = dir.text("bench.map");
    const size_t dateLine = map.find('\n') + 1;
    map.erase(dateLine, map.find('\n', dateLine) + 1 - dateLine);
    EXPECT_EQ(executable.size(), 308622u);
    EXPECT_EQ(map.size(), 1223926u);
    EXPECT_EQ(digestOf(executable), 16394010718710833791ull);
    EXPECT_EQ(digestOf(map), 13468608165215748252ull);
}

namespace {

// The second input of a link, whose entries move behind the first input's in the executable: its source
// file entry and a code section (number 1).
struct SecondInput {
    CoffBuilder builder = objectFor("second.o");
    uint32_t file = builder.fileSymbol("second.c");
    int code = builder.section(".code_second", STYP_TEXT, 0, words({0x0008, 0x0008}));
};

// A field of a first aux entry that names another entry, a section or a line of the file: the case adds
// the symbol and returns its index in the second input; `named` tells what the field names in the
// executable.
struct NamingField {
    const char* label;
    std::function<uint32_t(SecondInput&)> add;
    std::function<std::string(const Coff&, const syment& aux)> named;
    std::string expected;
};

uint32_t blockSymbol(SecondInput& in, const char* name, uint32_t value, bool begins) {
    uint32_t index = in.builder.symbol(name, value, static_cast<int16_t>(in.code), C_FCN);
    if (begins) {
        aux_bobf record{};
        record.x_srcndx = in.file;
        record.x_lnno = 7;
        in.builder.aux(record);
    } else {
        aux_eobf record{};
        record.x_srcndx = in.file;
        record.x_lnno = 9;
        in.builder.aux(record);
    }
    return index;
}

// Begin and end records both hold the index of their source file's entry in their first four bytes.
std::string sourceOfBlock(const Coff& out, const syment& aux) {
    return sourceFileAt(out, auxOf<aux_bobf>(aux).x_srcndx);
}

const NamingField NAMING_FIELDS[] = {
    {"FunctionBeginning", [](SecondInput& in) { return blockSymbol(in, ".bf", 0, true); }, sourceOfBlock,
     "second.c"},
    {"FunctionEnd", [](SecondInput& in) { return blockSymbol(in, ".ef", 2, false); }, sourceOfBlock,
     "second.c"},
    {"BlockBeginning", [](SecondInput& in) { return blockSymbol(in, ".bb", 0, true); }, sourceOfBlock,
     "second.c"},
    {"BlockEnd", [](SecondInput& in) { return blockSymbol(in, ".eb", 2, false); }, sourceOfBlock, "second.c"},
    {"ActivationRecord",
     [](SecondInput& in) {
         int record = in.builder.section(".ar_second", STYP_ACTREC, 0, {0, 0});
         return in.builder.functionWithRecord("second_function", 0, static_cast<int16_t>(in.code),
                                              static_cast<int16_t>(record));
     },
     [](const Coff& out, const syment& aux) {
         auto section = out.cScnNum.find(auxOf<aux_fcn>(aux).x_actscnum);
         return section == out.cScnNum.end() ? std::string("no section") : section->second;
     },
     ".ar_second"},
    // Program-memory data described as a function with a line: the executable keeps lines of code alone.
    {"LineOfAFunctionOutsideCode",
     [](SecondInput& in) {
         int table = in.builder.section(".table_second", STYP_ROMDATA, 0, words({0x3401, 0x3402}));
         uint32_t function = in.builder.function("second_table", 0, static_cast<int16_t>(table));
         in.builder.line(".table_second", in.file, 5, 0, 1, function);
         return function;
     },
     lineAt, "no line"},
};

void PrintTo(const NamingField& c, std::ostream* out) {
    *out << c.label;
}

class LinkOutputNamingField : public testing::TestWithParam<NamingField> {};

} // namespace

// A reader of the executable finds at the index, section number or line position of such a field what the
// input named: the first input's entries and its sections, its initialised data with its ROM image, come
// first.
TEST_P(LinkOutputNamingField, NamesInTheExecutableWhatItNamedInItsInput) {
    const NamingField& c = GetParam();
    CoffBuilder first = objectFor("first.o");
    first.fileSymbol("first.c");
    int code = first.section(".code_first", STYP_TEXT, 0, words({0x0008}));
    first.section(".vals", STYP_DATA, 0, {1, 2});
    first.function("main", 0, static_cast<int16_t>(code));
    SecondInput second;
    const uint32_t symbol = c.add(second);

    LinkDir dir;
    ProgramRun run = dir.linkObjects({first, second.builder}, CORE14_LKR);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    const size_t moved = first.build().cSymTbl.size() + symbol;
    ASSERT_LT(moved + 1, out->cSymTbl.size());
    EXPECT_EQ(c.named(*out, out->cSymTbl[moved + 1]), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, LinkOutputNamingField, testing::ValuesIn(NAMING_FIELDS), ByLabel());
