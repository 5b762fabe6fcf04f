// Reader and writer agree: an object or library that is read, laid out and written, then read and
// written again, gives the same bytes both times. A library is told by its signature.
#include "ArFile.h"
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void disagree(const char* what) {
    std::fprintf(stderr, "fuzz_round_trip: %s\n", what);
    std::abort();
}

ByteView viewOf(const std::vector<uint8_t>& bytes) {
    return ByteView(bytes.data(), bytes.size());
}

// The bytes of one write, or false when the writer refuses the model (a refusal is no finding).
bool objectImage(Coff& coff, std::vector<uint8_t>& image) {
    return coff.layOutAgain() && coff.writeImage(image);
}

void objectRoundTrip(const uint8_t* data, size_t size) {
    std::unique_ptr<Coff> first = Coff::make(ByteView(data, size), 0, "fuzz.o");
    std::vector<uint8_t> written;
    if (!first || !objectImage(*first, written))
        return;
    std::unique_ptr<Coff> second = Coff::make(viewOf(written), 0, "fuzz.o");
    if (!second)
        disagree("the reader refuses what the writer wrote");
    std::vector<uint8_t> again;
    if (!objectImage(*second, again))
        disagree("the writer refuses what it wrote itself");
    if (again != written)
        disagree("a second write differs from the first");
}

void libraryRoundTrip(const uint8_t* data, size_t size) {
    std::unique_ptr<Archive> first = Archive::make(ByteView(data, size), "fuzz.lib");
    std::vector<uint8_t> written;
    if (!first || !first->writeImage(written))
        return;
    std::unique_ptr<Archive> second = Archive::make(viewOf(written), "fuzz.lib");
    if (!second)
        disagree("the library reader refuses what the writer wrote");
    std::vector<uint8_t> again;
    if (!second->writeImage(again))
        disagree("the library writer refuses what it wrote itself");
    if (again != written)
        disagree("a second library write differs from the first");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    AllocationScope allocations;
    runGuarded([&] {
        if (size >= SARMAG && std::memcmp(data, ARMAG, SARMAG) == 0)
            libraryRoundTrip(data, size);
        else
            objectRoundTrip(data, size);
    });
    checkAllocationCost(allocations, size, 6, "fuzz_round_trip");
    return 0;
}
