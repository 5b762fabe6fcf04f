// Writes the small example that `make example` runs the tools on: three object modules of a Core14
// program and the linker command file of its device.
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

// main.o calls the library's blink routine, which calls delay, and keeps two bytes of initialised data
// that the start-up code copies through the .cinit table.
bool writeObjects(const std::string& dir) {
    CoffBuilder mainObj("main.o");
    mainObj.processor(EXAMPLE_DEVICE, 14, 8).timestamp(1766102400);
    mainObj.fileSymbol("main.asm");
    int text = mainObj.section(".code_main", STYP_TEXT, 0, words({0x2000, 0x2800}));
    uint32_t main = mainObj.symbol("main", 0, static_cast<int16_t>(text), C_EXT, FUNCTION);
    uint32_t blink = mainObj.symbol("blink", 0, 0, C_EXT, FUNCTION);
    mainObj.relocation(".code_main", 0, blink, 0, RELOCT_CALL);
    mainObj.relocation(".code_main", 2, main, 0, RELOCT_GOTO);
    int data = mainObj.section(".idata_main", STYP_DATA, 0, {0x0A, 0x14});
    mainObj.symbol("period", 0, static_cast<int16_t>(data), C_EXT);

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
    std::string text = COMMAND_FILE;
    return putFile(in(dir, "qvf381.lkr"), ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        .outcome == CommitResult::Done;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example <directory>\n");
        return 1;
    }
    if (!writeObjects(argv[1]) || !writeCommandFile(argv[1])) {
        std::fprintf(stderr, "make_example: could not write the example files into '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
