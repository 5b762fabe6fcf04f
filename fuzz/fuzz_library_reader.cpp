// Reads arbitrary bytes as a library file: members, symbol index and copies of members.
#include "ArFile.h"
#include "FuzzSupport.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    AllocationScope allocations;
    runGuarded([&] {
        std::unique_ptr<Archive> library =
            modelOf(readArchive(ByteView(data, size), "fuzz.lib"), "fuzz_library_reader");
        if (!library)
            return;
        for (const auto& entry : library->cSymbols) {
            std::unique_ptr<Coff> copy = library->getCoff(entry.first);
            (void)copy->size();
        }
    });
    checkAllocationCost(allocations, size, 3, "fuzz_library_reader");
    return 0;
}
