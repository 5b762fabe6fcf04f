// Writes the small example that `make example` runs the tools on: three object modules of a Core14
// program with their assembler sources, and the linker command file of its device.
#include "CoffBuilder.h"
#include "FileIo.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint16_t EXAMPLE_DEVICE = 0x4E01; // QVF381: Core14, 2K words of program memory, two banks
constexpr uint16_t FUNCTION = 2 << 4;

std::string in(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

bool writeText(const std::string& path, const std::string& text) {
    return putFile(path, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size())).outcome ==
           CommitResult::Done;
}

// The sources the objects' line numbers refer to, one instruction a line.
const char* const MAIN_SOURCE = "; main: calls the library's blink routine for ever\n"
                                "main    call    blink\n"
                                "        goto    main\n"
                                "        idata\n"
                                "period  db      10, 20\n";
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
    return writeText(in(dir, "main.asm"), MAIN_SOURCE) && writeText(in(dir, "blink.asm"), BLINK_SOURCE) &&
           writeText(in(dir, "delay.asm"), DELAY_SOURCE);
}

// Line numbers from line 2 of a source, one a word of the section.
void lineNumbers(CoffBuilder& b, const std::string& section, uint32_t file, int count) {
    for (int k = 0; k < count; ++k)
        b.line(section, file, static_cast<uint16_t>(2 + k), static_cast<uint32_t>(k));
}

// main.o calls the library's blink routine, which calls delay, and keeps two bytes of initialised data
// that the start-up code copies through the .cinit table.
bool writeObjects(const std::string& dir) {
    CoffBuilder mainObj("main.o");
    mainObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    uint32_t mainFile = mainObj.fileSymbol("main.asm");
    int text = mainObj.section(".code_main", STYP_TEXT, 0, words({0x2000, 0x2800}));
    uint32_t main = mainObj.symbol("main", 0, static_cast<int16_t>(text), C_EXT, FUNCTION);
    uint32_t blink = mainObj.symbol("blink", 0, 0, C_EXT, FUNCTION);
    mainObj.relocation(".code_main", 0, blink, 0, RELOCT_CALL);
    mainObj.relocation(".code_main", 2, main, 0, RELOCT_GOTO);
    int data = mainObj.section(".idata_main", STYP_DATA, 0, {0x0A, 0x14});
    mainObj.symbol("period", 0, static_cast<int16_t>(data), C_EXT);
    mainObj.symbol(".eof", 0, -2, C_FILE);
    lineNumbers(mainObj, ".code_main", mainFile, 2);

    CoffBuilder blinkObj("blink.o");
    blinkObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    uint32_t blinkFile = blinkObj.fileSymbol("blink.asm");
    int blinkText = blinkObj.section(".code_blink", STYP_TEXT, 0, words({0x1683, 0x0186, 0x2000, 0x0008}));
    blinkObj.symbol("blink", 0, static_cast<int16_t>(blinkText), C_EXT, FUNCTION);
    uint32_t delay = blinkObj.symbol("delay", 0, 0, C_EXT, FUNCTION);
    blinkObj.relocation(".code_blink", 4, delay, 0, RELOCT_CALL);
    blinkObj.symbol(".eof", 0, -2, C_FILE);
    lineNumbers(blinkObj, ".code_blink", blinkFile, 4);

    CoffBuilder delayObj("delay.o");
    delayObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    uint32_t delayFile = delayObj.fileSymbol("delay.asm");
    int delayText = delayObj.section(".code_delay", STYP_TEXT, 0, words({0x0BA0, 0x2800, 0x0008}));
    uint32_t delaySelf = delayObj.symbol("delay", 0, static_cast<int16_t>(delayText), C_EXT, FUNCTION);
    delayObj.relocation(".code_delay", 2, delaySelf, 0, RELOCT_GOTO);
    delayObj.bssSection(".udata_delay", 0, 0, 1);
    delayObj.symbol(".eof", 0, -2, C_FILE);
    lineNumbers(delayObj, ".code_delay", delayFile, 3);

    return mainObj.writeFile(in(dir, "main.o")) && blinkObj.writeFile(in(dir, "blink.o")) &&
           delayObj.writeFile(in(dir, "delay.o"));
}

// The memory of the QVF381 as the linker sees it: one page of program memory, the general-purpose
// registers of both banks, the registers both banks share, and the stack in the second bank.
const char* const COMMAND_FILE = "// QVF381: 2K words of program memory, two banks of data memory\n"
                                 "CODEPAGE   NAME=page0  START=0x0000 END=0x07FF\n"
                                 "DATABANK   NAME=gpr0   START=0x0020 END=0x006F\n"
                                 "DATABANK   NAME=gpr1   START=0x00A0 END=0x00EF\n"
                                 "SHAREBANK  NAME=shared START=0x0070 END=0x007F\n"
                                 "SHAREBANK  NAME=shared START=0x00F0 END=0x00FF\n"
                                 "STACK      SIZE=0x10 RAM=gpr1\n";

bool writeCommandFile(const std::string& dir) {
    return writeText(in(dir, "qvf381.lkr"), COMMAND_FILE);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example <directory>\n");
        return 1;
    }
    if (!writeSources(argv[1]) || !writeObjects(argv[1]) || !writeCommandFile(argv[1])) {
        std::fprintf(stderr, "make_example: could not write the example files into '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
