// Writes starting inputs for the binary readers' fuzz targets: sound objects, an executable without
// symbols, an object in the older layout's spirit (no optional header) and a library; for the COD
// converter an executable with a listing's symbols and line numbers, and its COD file.
#include "Coff2Cod.h"
#include "CoffBuilder.h"
#include "HostileImages.h"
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
    ok = writeWorkbookSeeds((root / "fuzz_workbook_reader").string()) && ok;
    seed("fuzz_coff2cod", "prog.out", imageOf(listedExecutable()));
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
