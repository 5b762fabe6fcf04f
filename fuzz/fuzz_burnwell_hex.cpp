// Reads arbitrary bytes as a Burnwell HEX file, as a simulated device's memory file and as the edited
// configuration and data boxes. What the readers accept must survive being written and read again.
#include "AllocationScope.h"
#include "HexImage.h"
#include "ImageBoxes.h"
#include "SimDeviceFile.h"
#include "SimulatedDevice.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void readHex(std::string_view text, int32_t prog) {
    ImageSet image;
    std::string error;
    if (!readHexImage(text, prog, image, error)) {
        require(!error.empty());
        return;
    }
    // Written and read again, the image keeps the 14 bits of its words below (prog / 8) * 8 (but those in
    // the configuration words' place) and of its configuration words; everything else reads blank.
    ImageSet expected;
    for (int32_t i = 0; i < prog / 8 * 8; ++i)
        if (i < 0x2000 || i >= 0x2008)
            expected.program[static_cast<size_t>(i)] = image.program[static_cast<size_t>(i)] & 0x3FFF;
    for (size_t k = 0; k < ImageSet::ConfigWords; ++k)
        expected.config[k] = image.config[k] & 0x3FFF;
    ImageSet back;
    require(readHexImage(hexImageText(image, prog), prog, back, error));
    require(back == expected);
    ShowImage(image, prog, 1024);
}

void readBoxes(std::string_view text) {
    // The first line is the configuration box, the rest the data box.
    const size_t lineEnd = text.find('\n');
    const std::string config(text.substr(0, lineEnd));
    const std::string data(lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1));
    ImageSet set;
    const ImageSet before = set;
    std::string error;
    if (!TakeEditedImage(config, data, set, error))
        require(set == before && !error.empty());
}

void readDeviceFile(std::string_view text) {
    SimDeviceSpec spec;
    spec.programWords = 256;
    spec.dataBytes = 64;
    SimulatedDevice device(spec);
    std::string error;
    if (readSimDeviceText(text, device, error)) {
        SimulatedDevice back(spec);
        require(readSimDeviceText(simDeviceText(device), back, error));
        require(back.program() == device.program() && back.data() == device.data() &&
                back.config() == device.config());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the program memory size, so that every boundary is met.
    static const int32_t sizes[] = {0, 1, 8, 17, 1000, 1024, 8192, 16384};
    const int32_t prog = sizes[data[0] % 8];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    AllocationScope scope;
    readHex(text, prog);
    readBoxes(text);
    readDeviceFile(text);
    // A few copies of the text and of the written files, the simulated device's memories.
    if (scope.peak() > 16 * size + (1u << 20)) {
        std::fprintf(stderr, "fuzz_burnwell_hex: %zu bytes of input made a peak of %zu allocated bytes\n",
                     size, scope.peak());
        std::abort();
    }
    return 0;
}
