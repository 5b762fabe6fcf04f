// Reads arbitrary bytes as a library file: members, symbol index and copies of members.
#include "ArFile.h"
#include "FuzzSupport.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    static const std::string path = "/tmp/zel_fuzz_library_" + std::to_string(getpid()) + ".lib";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    runGuarded([&] {
        std::unique_ptr<Archive> library(Archive::make(path));
        if (!library)
            return;
        for (const auto& entry : library->cSymbols) {
            std::unique_ptr<Coff> copy(library->getCoff(entry.first));
            (void)copy->size();
        }
    });
    return 0;
}
