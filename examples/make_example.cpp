// Writes the small example that `make example` runs the tools on: three object modules of a Core14
// program with their assembler sources, and the executable that linking them gives.
#include "CoffBuilder.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr uint16_t EXAMPLE_DEVICE = 0x4E01; // QVF381: Core14, 2K words of program memory
constexpr uint16_t FUNCTION = 2 << 4;

std::string in(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

// The sources the objects' line numbers refer to, one instruction a line.
const char* const MAIN_SOURCE = "; main: calls the library's blink routine for ever\n"
                                "main    call    blink\n"
                                "        goto    main\n";
const char* const BLINK_SOURCE = "; blink: clears port B, then waits\n"
                                 "blink   bsf     STATUS,RP0\n"
                                 "        clrf    PORTB\n"
                                 "        call    delay\n"
                                 "        return\n";
const char* const DELAY_SOURCE = "; delay: counts a byte down to zero\n"
                                 "delay   decfsz  count,f\n"
                                 "        goto    delay\n"
                                 "        return\n"
                                 "        udata\n"
                                 "count   res     1\n";

bool writeSources(const std::string& dir) {
    for (const auto& [name, text] : {std::pair{"main.asm", MAIN_SOURCE}, std::pair{"blink.asm", BLINK_SOURCE},
                                     std::pair{"delay.asm", DELAY_SOURCE}}) {
        std::FILE* f = std::fopen(in(dir, name).c_str(), "wb");
        if (!f)
            return false;
        bool ok = std::fputs(text, f) >= 0;
        ok = std::fclose(f) == 0 && ok;
        if (!ok)
            return false;
    }
    return true;
}

// Line numbers from line 2 of a source, one a word, at the section's locations from `address`.
void lineNumbers(CoffBuilder& b, const std::string& section, uint32_t file, uint32_t address, int count) {
    for (int k = 0; k < count; ++k)
        b.line(section, file, static_cast<uint16_t>(2 + k), address + static_cast<uint32_t>(k));
}

// main.o calls the library's blink routine, which calls delay.
bool writeObjects(const std::string& dir) {
    CoffBuilder mainObj("main.o");
    mainObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    uint32_t mainFile = mainObj.fileSymbol("main.asm");
    int text = mainObj.section(".code_main", STYP_TEXT, 0, words({0x2000, 0x2800}));
    uint32_t self = mainObj.symbol("main", 0, static_cast<int16_t>(text), C_EXT, FUNCTION);
    uint32_t blink = mainObj.symbol("blink", 0, 0, C_EXT, FUNCTION);
    mainObj.symbol(".eof", 0, -2, C_FILE);
    mainObj.relocation(".code_main", 0, blink, 0, RELOCT_CALL)
        .relocation(".code_main", 2, self, 0, RELOCT_GOTO);
    lineNumbers(mainObj, ".code_main", mainFile, 0, 2);

    CoffBuilder blinkObj("blink.o");
    blinkObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    uint32_t blinkFile = blinkObj.fileSymbol("blink.asm");
    int blinkText = blinkObj.section(".code_blink", STYP_TEXT, 0, words({0x1683, 0x0186, 0x2000, 0x0008}));
    blinkObj.symbol("blink", 0, static_cast<int16_t>(blinkText), C_EXT, FUNCTION);
    uint32_t delay = blinkObj.symbol("delay", 0, 0, C_EXT, FUNCTION);
    blinkObj.symbol(".eof", 0, -2, C_FILE);
    blinkObj.relocation(".code_blink", 4, delay, 0, RELOCT_CALL);
    lineNumbers(blinkObj, ".code_blink", blinkFile, 0, 4);

    CoffBuilder delayObj("delay.o");
    delayObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    uint32_t delayFile = delayObj.fileSymbol("delay.asm");
    int delayText = delayObj.section(".code_delay", STYP_TEXT, 0, words({0x0BA0, 0x2800, 0x0008}));
    uint32_t delaySelf = delayObj.symbol("delay", 0, static_cast<int16_t>(delayText), C_EXT, FUNCTION);
    delayObj.relocation(".code_delay", 2, delaySelf, 0, RELOCT_GOTO);
    int delayData = delayObj.bssSection(".udata_delay", 0, 0, 1);
    delayObj.symbol("count", 0, static_cast<int16_t>(delayData), C_STAT);
    delayObj.symbol(".eof", 0, -2, C_FILE);
    lineNumbers(delayObj, ".code_delay", delayFile, 0, 3);

    return mainObj.writeFile(in(dir, "main.o")) && blinkObj.writeFile(in(dir, "blink.o")) &&
           delayObj.writeFile(in(dir, "delay.o"));
}

// What the linker makes of the three modules on a 2K-word Core14 device.
bool writeExecutable(const std::string& dir) {
    CoffBuilder exe("example.out");
    exe.flags(F_EXEC).processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    int16_t mainText =
        static_cast<int16_t>(exe.section(".code_main", STYP_TEXT, 0x0000, words({0x2004, 0x2800})));
    int16_t blinkText = static_cast<int16_t>(
        exe.section(".code_blink", STYP_TEXT, 0x0004, words({0x1683, 0x0186, 0x2008, 0x0008})));
    int16_t delayText =
        static_cast<int16_t>(exe.section(".code_delay", STYP_TEXT, 0x0008, words({0x0BA0, 0x2808, 0x0008})));
    exe.section(".cinit", STYP_ROMDATA, 0x07F0, words({0x3400, 0x3400}));
    int16_t delayData = static_cast<int16_t>(exe.bssSection(".udata_delay", 0, 0x20, 1));
    // The symbols of the three inputs in load order, each file's between its ".file" and ".eof".
    uint32_t mainFile = exe.fileSymbol("main.asm");
    exe.symbol("main", 0x0000, mainText, C_EXT, FUNCTION);
    exe.symbol("blink", 0, 0, C_EXT, FUNCTION);
    exe.symbol(".eof", 0, -2, C_FILE);
    uint32_t blinkFile = exe.fileSymbol("blink.asm");
    exe.symbol("blink", 0x0004, blinkText, C_EXT, FUNCTION);
    exe.symbol("delay", 0, 0, C_EXT, FUNCTION);
    exe.symbol(".eof", 0, -2, C_FILE);
    uint32_t delayFile = exe.fileSymbol("delay.asm");
    exe.symbol("delay", 0x0008, delayText, C_EXT, FUNCTION);
    exe.symbol("count", 0x0020, delayData, C_STAT);
    exe.symbol(".eof", 0, -2, C_FILE);
    lineNumbers(exe, ".code_main", mainFile, 0x0000, 2);
    lineNumbers(exe, ".code_blink", blinkFile, 0x0004, 4);
    lineNumbers(exe, ".code_delay", delayFile, 0x0008, 3);
    return exe.writeFile(in(dir, "example.out"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example <directory>\n");
        return 1;
    }
    if (!writeSources(argv[1]) || !writeObjects(argv[1]) || !writeExecutable(argv[1])) {
        std::fprintf(stderr, "make_example: could not write the example files into '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
