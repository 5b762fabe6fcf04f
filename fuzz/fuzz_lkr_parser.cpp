// Reads arbitrary bytes as a linker command file and places a section into every region it declares.
#include "FuzzSupport.h"
#include "Parser.h"

#include <filesystem>
#include <fstream>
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

// A directory of its own, so that INCLUDE of a bare name meets only the input itself.
const std::string& workDirectory() {
    static const std::string dir = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zel_fuzz_lkr_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
        return path.string();
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzing();
    const std::string path = workDirectory() + "/fuzz.lkr";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    runGuarded([&] {
        Parser parser;
        PlacingClient client;
        parser.parseCmdFile("fuzz.lkr", client);
    });
    return 0;
}
