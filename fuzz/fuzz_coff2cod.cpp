// Reads arbitrary bytes as an executable and converts it to a COD model with its listing, in a scratch
// directory of its own that holds two small source files for the listing to find.
#include "Coff.h"
#include "Coff2Cod.h"
#include "FileIo.h"
#include "FuzzSupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

void enterScratchDirectory() {
    static bool entered = false;
    if (entered)
        return;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "fuzz_coff2cod";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    const std::string source = "start movlw 0x12\n    movwf 0x20\n    #include \"b.inc\"\nloop goto loop\n";
    const std::string include = "x\r\ny\n";
    putFile("a.asm", ByteView(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
    putFile("b.inc", ByteView(reinterpret_cast<const uint8_t*>(include.data()), include.size()));
    entered = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    AllocationScope allocations;
    enterScratchDirectory();
    runGuarded([&] {
        std::unique_ptr<Coff> coff(Coff::make(ByteView(data, size), 0, "fuzz.cof"));
        if (!coff)
            return;
        Coff2Cod converter;
        Cod* cod = converter.transform(*coff, 7, false);
        if (!cod)
            return;
        cod->preWrite();
        (void)cod->countBlocks();
    });
    checkAllocationCost(allocations, size, 4, "fuzz_coff2cod");
    return 0;
}
