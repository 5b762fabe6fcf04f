// Reads arbitrary bytes as an object file and walks every part of the model a program would use.
#include "Coff.h"
#include "FuzzSupport.h"

#include <memory>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    AllocationScope allocations;
    runGuarded([&] {
        std::unique_ptr<Coff> coff = modelOf(readCoff(ByteView(data, size), "fuzz.o"), "fuzz_coff_reader");
        if (!coff)
            return;
        coff->verify();
        (void)coff->size();
        for (size_t i = 0; i < coff->cSymTbl.size(); ++i)
            if (coff->cAuxType[i] == AUX_NONE)
                (void)Coff::getName(coff->cSymTbl[i], coff->cStrTbl);
        // Dumping megabytes of zero-filled contents as text would only slow the search down.
        uint64_t contents = 0;
        for (const auto& entry : coff->cRawData)
            contents += entry.second.size();
        if (contents < 65536) {
            std::ostringstream dump;
            coff->print(dump);
        }
        Coff copy(*coff);
        if (copy.preWrite())
            copy.verify();
    });
    checkAllocationCost(allocations, size, 3, "fuzz_coff_reader");
    return 0;
}
