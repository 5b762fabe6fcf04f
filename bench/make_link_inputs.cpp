// Writes the inputs of the peer comparisons (bench/link_peers.sh) to a folder:
//   make_link_inputs coff FOLDER OBJECTS   the link benchmark's objects, library and command file
//   make_link_inputs elf FOLDER OBJECTS    the same link as x86-64 assembly sources
//   make_link_inputs image FOLDER          a 2 MB program image, as an executable and as flat bytes
#include "CoffBuilder.h"
#include "LinkBenchInputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t IMAGE_BYTES = 2u << 20;
constexpr uint32_t SECTION_BYTES = 128u << 10;

// Bytes that do not repeat in short cycles, as 16 code sections of 128 KB one after the other (Core16E).
bool writeImage(const fs::path& dir) {
    std::vector<uint8_t> bytes(IMAGE_BYTES);
    uint32_t state = 0x2545F491;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    CoffBuilder b("prog.cof");
    b.flags(F_EXEC).processor(0x8E20, 16, 8);
    for (uint32_t offset = 0; offset < IMAGE_BYTES; offset += SECTION_BYTES)
        b.section(".code_" + std::to_string(offset / SECTION_BYTES), STYP_TEXT, offset / 2,
                  std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + SECTION_BYTES));
    return b.writeFile((dir / "prog.cof").string()) && writeBytes((dir / "prog.bin").string(), bytes);
}

int usage() {
    std::fprintf(stderr, "usage: make_link_inputs coff|elf FOLDER OBJECTS | image FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string kind = argv[1];
    const fs::path dir = argv[2];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (kind == "image")
        return writeImage(dir) ? 0 : 1;
    if (argc < 4)
        return usage();
    const int objects = std::atoi(argv[3]);
    if (objects < 2)
        return usage();
    if (kind == "coff")
        linkbench::writeCoffLink(dir, objects);
    else if (kind == "elf")
        linkbench::writeElfTwinSources(dir, objects);
    else
        return usage();
    return 0;
}
