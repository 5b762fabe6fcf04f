// Writes starting inputs for the binary readers' fuzz targets: sound objects, an executable without
// symbols, an object in the older layout's spirit (no optional header) and a library; for the COD
// converter an executable with a listing's symbols and line numbers, and its COD file; the builder's
// workbooks and persisted streams; the HEX converter's executables and the librarian's library, each
// after the byte that chooses the command line.
#include "Coff2Cod.h"
#include "CoffBuilder.h"
#include "HostileImages.h"
#include "StreamHeader.h"
#include "UtError.h"
#include "workbook_seeds.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

Coff richObject(const std::string& name) {
    CoffBuilder b(name);
    b.processor(0x4E10, 14, 8).timestamp(1766102400);
    uint32_t file = b.fileSymbol("source_file_name.asm");
    int text = b.section(".text_with_long_name", STYP_TEXT, 0, words({0x2000, 0x2800, 0x0008}));
    b.section(".idata", STYP_DATA, 0, {1, 2});
    b.bssSection(".udata", 0, 0x20, 4);
    uint32_t fn = b.function(name + "_function", 0, static_cast<int16_t>(text), {0xFFFFFFFFu});
    uint32_t ext = b.symbol("external", 0, 0, C_EXT);
    b.symbol(".text", 0, static_cast<int16_t>(text), C_STAT);
    b.aux(aux_scn{});
    b.relocation(".text_with_long_name", 0, ext, 0, RELOCT_CALL);
    b.relocation(".idata", 1, fn, 2, RELOCT_LOW);
    b.line(".text_with_long_name", file, 3, 0, 1, fn).line(".text_with_long_name", file, 4, 1);
    return b.build();
}

// An executable as the COD converter's fuzz target finds it: its sources a.asm and b.inc (included at
// line 3) lie in the target's directory.
Coff listedExecutable() {
    CoffBuilder b("prog.out");
    b.flags(F_EXEC).processor(0x4E01, 14, 8).timestamp(1766102400);
    uint32_t a = b.fileSymbol("a.asm");
    uint32_t inc = b.symbol(".file", 0, -2, C_FILE);
    aux_file include{};
    include.x_offset = b.string("b.inc");
    include.x_incline = 3;
    b.aux(include);
    b.symbol(".eof", 0, -2, C_FILE);
    b.symbol(".nolist", 2, -2, C_STAT);
    b.symbol(".list", 4, -2, C_STAT);
    int code = b.section(".code", STYP_TEXT, 0, words({0x3012, 0x00A0, 0x2802}));
    b.section(".romtab", STYP_ROMDATA, 0x10, {1, 2, 3});
    b.symbol("start", 0, static_cast<int16_t>(code), C_EXT);
    b.symbol("a_symbol_name_longer_than_twelve", 2, static_cast<int16_t>(code), C_LABEL);
    b.symbol(".eof", 0, -2, C_FILE);
    b.line(".code", a, 1, 0).line(".code", a, 2, 1).line(".code", a, 4, 2).line(".code", a, 4, 3);
    b.line(".code", inc, 1, 1);
    return b.build();
}

// A command file with every directive.
std::vector<uint8_t> commandFile() {
    const std::string text = "// memory of a Core14 device\r\n"
                             "LIBPATH .;lib\r\n"
                             "LKRPATH .\r\n"
                             "FILES main.o util.lib\r\n"
                             "CODEPAGE NAME=page0 START=0x0 END=0x7FF FILL=0x3FFF\r\n"
                             "CODEPAGE NAME=.config START=0x2007 END=0x2007 PROTECTED\r\n"
                             "DATABANK NAME=gpr0 START=0x20 END=0x6F\r\n"
                             "SHAREBANK NAME=shr START=0x70 END=0x7F\r\n"
                             "SHAREBANK NAME=shr START=0xF0 END=0xFF\r\n"
                             "ACCESSBANK NAME=acc START=0x0 END=0x1F PROTECTED\r\n"
                             "SECTION NAME=STARTUP ROM=page0\r\n"
                             "SECTION NAME=.udata RAM=gpr0\r\n"
                             "STACK SIZE=0x10 RAM=gpr0\r\n"
                             "HEAP MINSIZE=0x20\r\n"
                             "INCLUDE device.lkr\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A program for the link target's fixed command file and library on one device: an absolute vector,
// functions with overlaid records (one an interrupt handler), initialised, uninitialised, shared and
// access-bank data, references to the library, to the linker's symbols and to a section, relocations of
// the kinds every family takes, and line numbers.
Coff linkProgram(uint16_t device, uint32_t romWidth) {
    CoffBuilder b("program.o");
    b.processor(device, romWidth, 8).timestamp(1766102400);
    constexpr uint16_t FUNCTION = 2 << 4;
    uint32_t file = b.fileSymbol("program.c");
    int vectors = b.section(".vectors", STYP_TEXT | STYP_ABS, 0, words({0x2800, 0x0000}));
    int code = b.section(".code", STYP_TEXT, 0, words({0x2000, 0x2000, 0x3000, 0x1683, 0x0008, 0x0009}));
    int arMain = b.section(".ar_main", STYP_ACTREC, 0, {0, 0});
    int arF = b.section(".ar_f", STYP_ACTREC, 0, {0, 0, 0});
    int arIsr = b.section(".ar_isr", STYP_ACTREC, 0, {0});
    int idata = b.section(".idata", STYP_DATA, 0, {0x12, 0x34});
    int udata = b.bssSection(".udata", 0, 0, 4);
    b.bssSection(".shared", STYP_SHARED, 0, 2);
    b.bssSection(".access", STYP_ACCESS, 0, 2);
    auto function = [&](const std::string& name, uint32_t value, int record, std::vector<uint32_t> calls,
                        uint32_t interrupt) {
        return b.functionWithRecord(name, value, static_cast<int16_t>(code), static_cast<int16_t>(record),
                                    calls, interrupt);
    };
    uint32_t helper = b.symbol("helper", 0, 0, C_EXT, FUNCTION);
    uint32_t f = function("f", 4, arF, {helper}, 0);
    uint32_t main = function("main", 0, arMain, {f, helper}, 0);
    function("isr", 5, arIsr, {}, 1);
    uint32_t vals = b.symbol("vals", 0, static_cast<int16_t>(idata), C_EXT);
    uint32_t cinit = b.symbol("_cinit", 0, 0, C_EXT);
    uint32_t stack = b.symbol("_stack", 0, 0, C_EXT);
    uint32_t section = b.symbol("..udata", 0, 0, C_EXT);
    b.symbol("counter", 0, static_cast<int16_t>(udata), C_STAT);
    b.symbol("reset", 0, static_cast<int16_t>(vectors), C_LABEL);
    b.relocation(".vectors", 0, main, 0, RELOCT_GOTO);
    b.relocation(".code", 0, f, 0, RELOCT_CALL);
    b.relocation(".code", 2, helper, 0, RELOCT_CALL);
    b.relocation(".code", 4, vals, 1, RELOCT_LOW);
    b.relocation(".code", 6, section, 0, RELOCT_BANKSEL);
    b.relocation(".code", 8, cinit, 0, RELOCT_HIGH);
    b.relocation(".code", 10, stack, 0, RELOCT_F);
    b.relocation(".idata", 0, main, 0, RELOCT_ALL);
    b.line(".code", file, 10, 0, 1, main).line(".code", file, 11, 2).line(".code", file, 20, 4, 1, f);
    return b.build();
}

// The library form: members that define what the target's fixed object refers to.
std::vector<uint8_t> linkLibrary(uint16_t device, uint32_t romWidth) {
    Archive library;
    library.cFileName = "serves_main.lib";
    CoffBuilder util("util.o");
    util.processor(device, romWidth, 8);
    int code = util.section(".code_util", STYP_TEXT, 0, words({0x0008}));
    util.function("helper", 0, static_cast<int16_t>(code));
    library.cObjects.push_back(std::make_unique<Coff>(util.build()));
    CoffBuilder data("data.o");
    data.processor(device, romWidth, 8);
    int idata = data.section(".table", STYP_DATA, 0, {1, 2, 3, 4});
    data.symbol("table", 0, static_cast<int16_t>(idata), C_EXT);
    library.cObjects.push_back(std::make_unique<Coff>(data.build()));
    std::vector<uint8_t> bytes;
    library.writeImage(bytes);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <directory>\n");
        return 1;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    bool ok = true;
    auto seed = [&](const char* target, const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::create_directories(root / target);
        ok = writeBytes((root / target / name).string(), bytes) && ok;
    };

    CoffBuilder stripped("stripped.out");
    stripped.flags(F_EXEC | F_LNNO | F_LSYMS).processor(0x4E10, 14, 8);
    stripped.section("a_long_code_section", STYP_TEXT, 0x10, words({1, 2}));

    std::vector<uint8_t> old = CoffBuilder("old.o").image();
    old[16] = 0; // f_opthdr 0: the older layout

    Archive library;
    library.cFileName = "two.lib";
    library.cObjects.push_back(std::make_unique<Coff>(richObject("a.o")));
    library.cObjects.push_back(std::make_unique<Coff>(richObject("b_member.o")));
    std::vector<uint8_t> two;
    ok = library.writeImage(two) && ok;

    // Small forms of the hostile files, whose costs grow with their size.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> objects = {
        {"rich.o", imageOf(richObject("rich.o"))},
        {"stripped.out", stripped.image()},
        {"old.o", old},
        {"run_on_names.o", hostile::runOnFileNames(40)},
        {"empty_name.o", hostile::oldLayoutFileNames({"a.c", "", "b.c"})},
        {"twin.o", hostile::twinSections(64)},
        {"functions.o", hostile::manyFunctions(20, 40)},
    };
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> libraries = {
        {"two.lib", two},
        {"shared_bss.lib", hostile::libraryOfSharedBss(3)},
    };
    for (const auto& [name, bytes] : objects) {
        seed("fuzz_coff_reader", name, bytes);
        seed("fuzz_round_trip", name, bytes);
    }
    for (const auto& [name, bytes] : libraries) {
        seed("fuzz_library_reader", name, bytes);
        seed("fuzz_round_trip", name, bytes);
    }
    seed("fuzz_lkr_parser", "device.lkr", commandFile());
    // One device of each family: Core14, Core16, Core12, Core16E.
    const std::pair<uint16_t, uint32_t> devices[] = {{0x4E01, 14}, {0x6A01, 16}, {0x3C01, 12}, {0x8D01, 8}};
    for (const auto& [device, width] : devices) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%04x", device);
        seed("fuzz_link", std::string("program_") + suffix + ".o", imageOf(linkProgram(device, width)));
        seed("fuzz_link", std::string("library_") + suffix + ".lib", linkLibrary(device, width));
    }
    seed("fuzz_link", "aux_taken_as_symbol.o", hostile::auxEntryTakenAsSymbol());
    seed("fuzz_link", "hidden_definitions.lib", hostile::definitionsHiddenFromTheImport());
    ok = writeWorkbookSeeds((root / "fuzz_workbook_reader").string()) && ok;
    // The builder's persisted streams: an untitled workbook, a named one, one deep in folders and the
    // longest path a stream holds.
    const std::pair<const char*, std::string> streams[] = {
        {"untitled.stream", ""},
        {"named.stream", "C:\\Projects\\blink\\blink.swk"},
        {"deep.stream", "/home/user/" + std::string(300, 'd') + "/work.swk"},
        {"longest.stream", std::string(stimforge::StreamHeader::kLongestPath, 'p')},
    };
    for (const auto& [name, path] : streams) {
        const std::string bytes = stimforge::encodeStimfrgStream(path);
        seed("fuzz_stimfrg_stream", name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    seed("fuzz_coff2cod", "prog.out", imageOf(listedExecutable()));
    // The whole programs' targets take a first byte that chooses their command line: the HEX converter's
    // format and ranges, the librarian's command.
    auto chosen = [](uint8_t choice, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), choice);
        return bytes;
    };
    const std::pair<const char*, uint8_t> conversions[] = {
        {"inhx32.out", 0}, {"inhx8m.out", 1}, {"inhx8s.out", 2}, {"ranges.out", 8}};
    for (const auto& [name, choice] : conversions)
        seed("fuzz_zelimg", name, chosen(choice, imageOf(listedExecutable())));
    seed("fuzz_zelimg", "stripped.out", chosen(0, stripped.image()));
    const char* const commands[] = {"list", "extract", "extract_one", "delete", "add", "replace"};
    for (uint8_t choice = 0; choice < 6; ++choice)
        seed("fuzz_zelarc", std::string(commands[choice]) + ".lib", chosen(choice, two));
    fs::create_directories(root / "fuzz_cod_reader");
    Coff executable = listedExecutable();
    executable.cFileName = (root / "fuzz_cod_reader" / "prog.out").string();
    Error::quiet(true);
    Coff2Cod converter;
    Cod* cod = converter.transform(executable, 0, true);
    if (cod)
        cod->preWrite();
    ok = cod && cod->write(converter.codFileName()) && ok;
    return ok ? 0 : 1;
}
