// Links arbitrary bytes as an object file, or, when they begin with a library's signature, as a library
// that serves a fixed object, with a fixed command file; everything stays in memory, so that the target
// reads and writes no file. The object is linked with a fixed library, and the fixed objects are built
// for the device the fuzzed input names, so that a link gets past the processor check. A link that
// succeeds is made twice and must give the same executable and map, apart from their times; what the
// links allocate is held to a budget like the readers'.
#include "ArFile.h"
#include "CoffBuilder.h"
#include "FuzzSupport.h"
#include "Linker.h"
#include "MapFile.h"
#include "Parser.h"
#include "dvproc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every directive that shapes a link: two code pages, one with a fill, data, share and access banks,
// SECTION directives for the linker's table, for an input section and for a ROM image, and a stack.
const char* const COMMAND_FILE = "CODEPAGE NAME=page0 START=0x0 END=0x3FF FILL=0x3FFF\n"
                                 "CODEPAGE NAME=page1 START=0x400 END=0x7FF\n"
                                 "CODEPAGE NAME=.config START=0x2007 END=0x2007 PROTECTED\n"
                                 "ACCESSBANK NAME=acc START=0x0 END=0x1F\n"
                                 "DATABANK NAME=gpr0 START=0x20 END=0x6F\n"
                                 "SHAREBANK NAME=shr START=0x70 END=0x7F\n"
                                 "DATABANK NAME=gpr1 START=0xA0 END=0xEF\n"
                                 "SHAREBANK NAME=shr START=0xF0 END=0xFF\n"
                                 "SECTION NAME=.cinit ROM=page1\n"
                                 "SECTION NAME=.vectors ROM=page0\n"
                                 "SECTION NAME=.udata RAM=gpr1\n"
                                 "SECTION NAME=.idata_i ROM=page1\n"
                                 "STACK SIZE=0x10 RAM=gpr0\n";

// The device named by an input's optional header, or a Core14 device when it names none the table has.
uint16_t deviceOf(const Coff* coff) {
    uint16_t code = coff ? static_cast<uint16_t>(coff->cOptHdr.proc_type & 0xFFFF) : 0;
    return isDvsProcTypeSupported(code) ? code : 0x4E01;
}

CoffBuilder objectFor(const std::string& name, uint16_t device) {
    CoffBuilder b(name);
    int index = convertDvsProcType(device);
    b.processor(device, getRomWidth(index), getRamWidth(index));
    return b;
}

// main calls helper and reads table, both from the fixed library.
std::unique_ptr<Coff> mainObject(uint16_t device) {
    CoffBuilder b = objectFor("main.o", device);
    int code = b.section(".code_main", STYP_TEXT, 0, words({0x2000, 0x3000, 0x2800}));
    b.function("main", 0, static_cast<int16_t>(code));
    uint32_t helper = b.symbol("helper", 0, 0, C_EXT, 2 << 4);
    uint32_t table = b.symbol("table", 0, 0, C_EXT);
    b.relocation(".code_main", 0, helper, 0, RELOCT_CALL);
    b.relocation(".code_main", 2, table, 0, RELOCT_LOW);
    return std::make_unique<Coff>(b.build());
}

std::unique_ptr<Archive> fixedLibrary(uint16_t device) {
    auto library = std::make_unique<Archive>();
    library->cFileName = "fixed.lib";
    CoffBuilder util = objectFor("util.o", device);
    int code = util.section(".code_util", STYP_TEXT, 0, words({0x0008, 0x0008}));
    util.function("helper", 0, static_cast<int16_t>(code));
    util.function("delay", 2, static_cast<int16_t>(code));
    library->cObjects.push_back(std::make_unique<Coff>(util.build()));
    CoffBuilder data = objectFor("data.o", device);
    int idata = data.section(".idata", STYP_DATA, 0, {1, 2, 3});
    data.bssSection(".udata", 0, 0, 4);
    data.symbol("table", 0, static_cast<int16_t>(idata), C_EXT);
    library->cObjects.push_back(std::make_unique<Coff>(data.build()));
    library->makeSymbols();
    return library;
}

// What one link of the input gives: the executable's bytes and the map's text, or nothing when the link
// fails.
struct Outcome {
    bool linked = false;
    std::vector<uint8_t> image;
    std::string map;
};

Outcome link(const uint8_t* data, size_t size) {
    Outcome outcome;
    std::vector<std::unique_ptr<Coff>> objects;
    std::vector<std::unique_ptr<Archive>> libraries;
    const ByteView input(data, size);
    if (size >= SARMAG && std::memcmp(data, ARMAG, SARMAG) == 0) {
        std::unique_ptr<Archive> library = Archive::make(input, "fuzz.lib");
        if (!library)
            return outcome;
        uint16_t device = deviceOf(library->cObjects.empty() ? nullptr : library->cObjects.front().get());
        objects.push_back(mainObject(device));
        libraries.push_back(std::move(library));
    } else {
        std::unique_ptr<Coff> object = Coff::make(input, 0, "fuzz.o");
        if (!object)
            return outcome;
        uint16_t device = deviceOf(object.get());
        objects.push_back(std::move(object));
        libraries.push_back(fixedLibrary(device));
    }

    Linker linker;
    Parser parser;
    std::istringstream commands(COMMAND_FILE);
    parser.parseCmdStream(commands, "fuzz.lkr", linker);
    std::string err;
    if (!linker.linkInMemory(std::move(objects), std::move(libraries), err))
        return outcome;
    outcome.linked = linker.output().writeImage(outcome.image);
    outcome.map = MapFile::text(linker.output(), linker.calcProgMemSize());
    return outcome;
}

// The executable without its time stamp, the map without its creation line: what two links of the same
// inputs must agree on.
void dropTimes(Outcome& outcome) {
    if (outcome.image.size() >= 8)
        std::memset(outcome.image.data() + 4, 0, 4);
    std::string::size_type created = outcome.map.find("Created ");
    if (created != std::string::npos)
        outcome.map.erase(created, outcome.map.find('\n', created) - created);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    AllocationScope allocations;
    runGuarded([&] {
        Outcome first = link(data, size);
        if (!first.linked)
            return;
        Outcome second = link(data, size);
        dropTimes(first);
        dropTimes(second);
        if (first.image != second.image || first.map != second.map) {
            std::fprintf(stderr, "fuzz_link: two links of one input differ\n");
            std::abort();
        }
    });
    checkAllocationCost(allocations, size, 8, "fuzz_link");
    return 0;
}
