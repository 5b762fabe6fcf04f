// Reads arbitrary bytes as a linker command file, from memory, and places a section into every region it
// declares.
#include "FuzzSupport.h"
#include "Parser.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Accepts every declaration; each region is given a width and a placement, as the linker would.
class PlacingClient : public ParserClient {
public:
    bool AddMinHeapSize(uint32_t, std::string&) override { return true; }
    bool AddMapFile(const std::string&, std::string&) override { return true; }
    bool AddOutputFile(const std::string&, std::string&) override { return true; }
    bool AddObjectFile(const std::string&, std::string&) override { return true; }
    bool AddLibraryFile(const std::string&, std::string&) override { return true; }
    bool AddCodePage(const Memory& region, std::string&) override { return place(region, 14); }
    bool AddDataBank(const Memory& region, std::string&) override { return place(region, 8); }
    bool AddShareBank(const Memory& region, std::string&) override { return place(region, 8); }
    bool AddAccessBank(const Memory& region, std::string&) override { return place(region, 8); }
    bool AddSectionDesc(const SectionDesc&, std::string&) override { return true; }
    bool AddStackDesc(const StackDesc&, std::string&) override { return true; }
    bool AddLibPath(const std::string&, std::string&) override { return true; }
    bool AddStrip(bool, std::string&) override { return true; }

private:
    static bool place(Memory region, unsigned short width) {
        std::string err;
        if (!region.setRangeWidths(width, err))
            return true;
        uint32_t length = region.largestHole() / 2 + 1;
        if (region.canFit(length, static_cast<unsigned short>(2)))
            region.allocateSection("s", length, false, 2);
        if (region.canFit(region.getPhysicalEnd(), uint32_t{1}))
            region.allocateAbsSection("a", region.getPhysicalEnd(), 1, false);
        std::ostringstream rows;
        region.display(rows, true);
        return true;
    }
};

// The run works in an empty folder of its own, removed at the end, so that an INCLUDE of a bare name
// finds nothing and the target leaves nothing behind.
void enterEmptyFolder() {
    static std::filesystem::path folder;
    if (!folder.empty())
        return;
    folder = std::filesystem::temp_directory_path() / ("zel_fuzz_lkr_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    enterEmptyFolder();
    AllocationScope allocations;
    runGuarded([&] {
        std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
        Parser parser;
        PlacingClient client;
        parser.parseCmdStream(text, "fuzz.lkr", client);
    });
    checkAllocationCost(allocations, size, 4, "fuzz_lkr_parser");
    return 0;
}
