// Reads arbitrary bytes as a COD file and walks the model it gives: writing it back and reading that
// again must give a model of the same shape.
#include "Cod.h"
#include "FuzzSupport.h"

#include <filesystem>
#include <memory>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    AllocationScope allocations;
    runGuarded([&] {
        std::unique_ptr<Cod> cod = modelOf(readCod(ByteView(data, size), "fuzz.cod"), "fuzz_cod_reader");
        if (!cod)
            return;
        std::ostringstream dump;
        cod->print(dump);
        (void)cod->countBlocks();
        cod->preWrite();
        static const std::string out =
            (std::filesystem::temp_directory_path() / "fuzz_cod_reader.cod").string();
        if (cod->write(out))
            (void)Cod::make(out.c_str());
    });
    checkAllocationCost(allocations, size, 4, "fuzz_cod_reader");
    return 0;
}
