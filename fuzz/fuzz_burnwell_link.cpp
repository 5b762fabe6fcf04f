// Runs Burnwell's device operations through a simulated programmer box whose modem inputs the input
// bytes disturb, as a box with a loose wire or a device that answers nonsense would: what the link reads
// back is arbitrary. The first two bytes choose the line roles, the device's sizes and the operation;
// after them come pairs (how many reads of the inputs pass untouched, which of the two inputs to invert,
// once or for a stretch). The box may also be wired otherwise than the settings say, or unplugged.
// Every operation must end, in virtual time, without a crash.
#include "AllocationScope.h"
#include "DeviceOperations.h"
#include "ForwardingPort.h"
#include "ImageBuffer.h"
#include "Link.h"
#include "RecordingSink.h"
#include "SimFixture.h"
#include "SimulatedBox.h"
#include "VirtualClock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The box's port, with the inputs inverted where the input bytes say.
class DisturbedPort : public ForwardingPort {
public:
    DisturbedPort(SimulatedBox& box, const uint8_t* data, size_t size)
        : ForwardingPort(box), cData(data), cSize(size) {
        nextDisturbance();
    }

    unsigned lineStatus() override {
        unsigned status = ForwardingPort::lineStatus();
        if (cSkip > 0) {
            --cSkip;
            return cStretch ? status ^ cMask : status;
        }
        status ^= cMask;
        nextDisturbance();
        return status;
    }

private:
    // Once the input is used up the box is left alone.
    void nextDisturbance() {
        if (cSize < 2) {
            cSkip = SIZE_MAX;
            cMask = 0;
            return;
        }
        cSkip = cData[0];
        cMask = (cData[1] & 3u) | (cData[1] & 0x80 ? LineCTS | LineDSR : 0u);
        // A stretch holds the inputs inverted for the whole count; else a single read after it is.
        cStretch = (cData[1] & 0x40) != 0;
        if (cStretch)
            cSkip *= 64;
        cData += 2;
        cSize -= 2;
    }

    const uint8_t* cData;
    size_t cSize;
    size_t cSkip = 0;
    unsigned cMask = 0;
    bool cStretch = false;
};

DeviceParams deviceOf(uint8_t choice) {
    static const int32_t programs[] = {64, 128, 256, 0};
    static const int32_t datas[] = {16, 64, 0, 256};
    DeviceParams p = SimFixture::smallParams();
    p.prog = programs[choice & 3];
    p.data = datas[(choice >> 2) & 3];
    p.prot = 1 + ((choice >> 4) & 1);
    p.known = (choice & 0x20) == 0;
    return p;
}

SimDeviceSpec specOf(const DeviceParams& p) {
    SimDeviceSpec spec = SimFixture::smallDevice();
    if (p.prog == 64 || p.prog == 256)
        spec.programWords = static_cast<uint32_t>(p.prog);
    return spec;
}

void run(uint8_t roles, uint8_t choice, const uint8_t* data, size_t size) {
    const DeviceParams params = deviceOf(choice);
    VirtualClock clock(3'600'000'000ull, 100);
    SimulatedBox box(clock, specOf(params));
    box.options().keepsRecords = false;
    box.options().dtrIsData = roles & 1;
    // A box wired otherwise than the settings say, or unplugged, leaves the link waiting for echoes.
    box.options().dtrOnCts = ((roles & 2) != 0) != ((choice & 0x80) != 0);
    box.options().plugged = (choice & 0x40) == 0;
    box.options().inverting = roles & 4;
    DisturbedPort port(box, data, size);
    RecordingSink sink;
    sink.answer = [roles](const std::string&) { return roles & 8 ? Answer::Yes : Answer::No; };
    Link link(port, clock, sink);
    link.setPortNumber(2);
    link.setLineRoles(roles & 1, roles & 2);
    if (roles & 4)
        link.setInvertLines();
    link.CalibrateDelay();
    ImageBuffer images;
    for (size_t i = 0; i < 60; ++i)
        images[ImageBuffer::FileSet].program[i] = static_cast<uint16_t>((i * 0x123 + 0x55) & 0x3FFF);
    images[ImageBuffer::FileSet].config[7] = 0x3FF1;
    DeviceOperations ops(link, sink, images, params);
    switch ((roles >> 4) & 7) {
    case 0:
        ops.ReadDevice1Click();
        break;
    case 1:
        ops.ReadID1Click();
        break;
    case 2:
        ops.VerifyDevice1Click();
        break;
    case 3:
        ops.EraseDevice1Click();
        break;
    case 4:
        ops.WriteDevice1Click(WriteOptions{true, true, true, 2, true, true});
        break;
    case 5:
        ops.WriteDevice1Click(WriteOptions{false, false, false, 1, false, true});
        break;
    default:
        ops.ReadAllMemories(1);
        ops.ReadDeviceId();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096)
        return 0;
    AllocationScope allocations;
    run(data[0], data[1], data + 2, size - 2);
    // The image sets, the device's memories and what the sink records of one operation.
    if (allocations.peak() > (8u << 20)) {
        std::fprintf(stderr, "fuzz_burnwell_link: a peak of %zu allocated bytes\n", allocations.peak());
        std::abort();
    }
    return 0;
}
