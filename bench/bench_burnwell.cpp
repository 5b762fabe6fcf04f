// Burnwell's core: reading and writing a full HEX image, and a device read through the simulated box (the
// cost of the link's loops and the simulator per bit, with the virtual clock's time standing still).
#include "DeviceOperations.h"
#include "HexImage.h"
#include "Link.h"
#include "RecordingSink.h"
#include "SimulatedBox.h"
#include "VirtualClock.h"

#include <benchmark/benchmark.h>

namespace {

ImageSet fullImage() {
    ImageSet image;
    for (size_t i = 0; i < ImageSet::ProgramWords; ++i)
        image.program[i] = static_cast<uint16_t>((i * 0x2F1) & 0x3FFF);
    return image;
}

void BM_HexImageRead(benchmark::State& state) {
    const std::string text = hexImageText(fullImage(), 16384);
    for (auto _ : state) {
        ImageSet image;
        std::string error;
        benchmark::DoNotOptimize(readHexImage(text, 16384, image, error));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HexImageRead);

void BM_HexImageWrite(benchmark::State& state) {
    const ImageSet image = fullImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(hexImageText(image, 16384));
}
BENCHMARK(BM_HexImageWrite);

// One read of all memories of a device of `range(0)` program words.
void BM_SimulatedDeviceRead(benchmark::State& state) {
    SimDeviceSpec spec;
    spec.programWords = static_cast<uint32_t>(state.range(0));
    VirtualClock clock;
    SimulatedBox box(clock, spec);
    RecordingSink sink;
    Link link(box, clock, sink);
    ImageBuffer images;
    DeviceParams device;
    device.prog = static_cast<int32_t>(spec.programWords);
    DeviceOperations ops(link, sink, images, device);
    link.CalibrateDelay();
    for (auto _ : state) {
        link.beginCommand();
        benchmark::DoNotOptimize(ops.ReadAllMemories(ImageBuffer::DeviceSet));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (spec.programWords + spec.dataBytes)));
}
BENCHMARK(BM_SimulatedDeviceRead)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
