// Reads arbitrary bytes as Burnwell's device table and chooses every device it lists, as the device list
// would. A device that is taken as known has sizes that fit an image set and a write-cycle time that can
// be waited out, and its image boxes can be shown.
#include "AllocationScope.h"
#include "DeviceTable.h"
#include "ImageBoxes.h"
#include "IniFile.h"
#include "RecordingSink.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_device_table: %s\n", what);
    std::abort();
}

void checkKnown(const DeviceParams& p) {
    if (p.prog < 0 || p.prog > static_cast<int32_t>(ImageSet::ProgramWords) || p.data < 0 ||
        p.data > static_cast<int32_t>(ImageSet::DataBytes) || (p.prog == 0 && p.data == 0))
        fail("a known device with sizes that no image set holds");
    if (p.wait < 0 || p.wait > DeviceTable::MaxWriteCycleMs)
        fail("a known device with a write cycle beyond the limit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AllocationScope allocations;
    {
        IniFile ini;
        ini.parse(std::string_view(reinterpret_cast<const char*>(data), size));
        DeviceTable table;
        table.assign(ini);
        const ImageSet blank;
        RecordingSink sink;
        const std::vector<std::string> names = table.deviceNames();
        for (const std::string& name : names) {
            const DeviceParams chosen = table.choose(name, true, sink);
            if (chosen.known) {
                checkKnown(chosen);
                ShowImage(blank, chosen.prog, chosen.data);
            }
        }
        if (!names.empty() && table.nameAt(names, static_cast<int64_t>(names.size())))
            fail("an index past the list names a device");
    }
    // The table, its names, the sink's lines and the boxes of the largest device.
    if (allocations.peak() > 64 * size + (4u << 20)) {
        std::fprintf(stderr, "fuzz_device_table: %zu bytes of input made a peak of %zu allocated bytes\n",
                     size, allocations.peak());
        std::abort();
    }
    return 0;
}
