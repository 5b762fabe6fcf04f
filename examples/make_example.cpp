// Writes the small example that `make example` runs the tools on: three object modules of a Core14
// program and the executable that linking them gives.
#include "CoffBuilder.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint16_t EXAMPLE_DEVICE = 0x4E01; // QVF381: Core14, 2K words of program memory
constexpr uint16_t FUNCTION = 2 << 4;

std::string in(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

// main.o calls the library's blink routine, which calls delay.
bool writeObjects(const std::string& dir) {
    CoffBuilder mainObj("main.o");
    mainObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    mainObj.fileSymbol("main.asm");
    int text = mainObj.section(".code_main", STYP_TEXT, 0, words({0x2000, 0x2800}));
    mainObj.symbol("main", 0, static_cast<int16_t>(text), C_EXT, FUNCTION);
    uint32_t blink = mainObj.symbol("blink", 0, 0, C_EXT, FUNCTION);
    mainObj.relocation(".code_main", 0, blink, 0, RELOCT_CALL);

    CoffBuilder blinkObj("blink.o");
    blinkObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    blinkObj.fileSymbol("blink.asm");
    int blinkText = blinkObj.section(".code_blink", STYP_TEXT, 0, words({0x1683, 0x0186, 0x2000, 0x0008}));
    blinkObj.symbol("blink", 0, static_cast<int16_t>(blinkText), C_EXT, FUNCTION);
    uint32_t delay = blinkObj.symbol("delay", 0, 0, C_EXT, FUNCTION);
    blinkObj.relocation(".code_blink", 4, delay, 0, RELOCT_CALL);

    CoffBuilder delayObj("delay.o");
    delayObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    delayObj.fileSymbol("delay.asm");
    int delayText = delayObj.section(".code_delay", STYP_TEXT, 0, words({0x0BA0, 0x2800, 0x0008}));
    delayObj.symbol("delay", 0, static_cast<int16_t>(delayText), C_EXT, FUNCTION);
    delayObj.bssSection(".udata_delay", 0, 0, 1);

    return mainObj.writeFile(in(dir, "main.o")) && blinkObj.writeFile(in(dir, "blink.o")) &&
           delayObj.writeFile(in(dir, "delay.o"));
}

// What the linker makes of the three modules on a 2K-word Core14 device.
bool writeExecutable(const std::string& dir) {
    CoffBuilder exe("example.out");
    exe.flags(F_EXEC).processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    exe.section(".code_main", STYP_TEXT, 0x0000, words({0x2004, 0x2800}));
    exe.section(".code_blink", STYP_TEXT, 0x0004, words({0x1683, 0x0186, 0x2008, 0x0008}));
    exe.section(".code_delay", STYP_TEXT, 0x0008, words({0x0BA0, 0x2808, 0x0008}));
    exe.section(".cinit", STYP_ROMDATA, 0x07F0, words({0x3400, 0x3400}));
    exe.bssSection(".udata_delay", 0, 0x20, 1);
    return exe.writeFile(in(dir, "example.out"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example <directory>\n");
        return 1;
    }
    if (!writeObjects(argv[1]) || !writeExecutable(argv[1])) {
        std::fprintf(stderr, "make_example: could not write the example files into '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
