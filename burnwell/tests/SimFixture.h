#pragma once
// A programmer wired to the simulated box and device on a virtual clock: the link, the image sets and the
// device operations as the main window holds them, with a small device so that whole writes run quickly.
#include "DeviceOperations.h"
#include "ImageBoxes.h"
#include "Link.h"
#include "RecordingSink.h"
#include "SimulatedBox.h"
#include "VirtualClock.h"

#include <algorithm>
#include <vector>

// The device's memories as an image set, and an image set stored on the device as a write would.
inline ImageSet imageOfDevice(SimulatedDevice& d) {
    ImageSet set;
    std::copy(d.program().begin(), d.program().end(), set.program.begin());
    std::copy(d.data().begin(), d.data().end(), set.data.begin());
    std::copy(d.config().begin(), d.config().end(), set.config.begin());
    set.config[4] = set.config[5] = 0x3FFF;
    return set;
}

inline void putImageOnDevice(const ImageSet& image, SimulatedDevice& d) {
    std::copy(image.program.begin(), image.program.begin() + d.program().size(), d.program().begin());
    std::copy(image.data.begin(), image.data.begin() + d.data().size(), d.data().begin());
    d.config() = image.config;
}

struct SimFixture {
    static SimDeviceSpec smallDevice() {
        SimDeviceSpec spec;
        spec.programWords = 128;
        spec.dataBytes = 16;
        spec.idWord = 0x0562;
        spec.writeCycleMicros = 1500;
        spec.eraseCycleMicros = 1800;
        return spec;
    }
    static DeviceParams smallParams() {
        DeviceParams p;
        p.name = "KM14T128";
        p.ID = 0x0560;
        p.IDmask = 0x3FE0;
        p.prog = 128;
        p.data = 16;
        p.prot = 2;
        p.wait = 2;
        p.known = true;
        return p;
    }
    // Code in words 0 to 59, blank above; every data byte set; ID locations, the device's ID word and a
    // configuration word without code protection.
    static ImageSet testImage() {
        ImageSet image;
        for (uint32_t i = 0; i < 60; ++i)
            image.program[i] = static_cast<uint16_t>((i * 0x123 + 0x55) & 0x1FFF);
        for (uint32_t j = 0; j < 16; ++j)
            image.data[j] = static_cast<uint8_t>(j * 17 + 3);
        image.config = {1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x0562, 0x3FF1};
        return image;
    }

    explicit SimFixture(SimDeviceSpec spec = smallDevice(), SimBoxOptions options = {})
        : box(clock, spec, options), link(box, clock, sink), ops(link, sink, images, device) {
        device = smallParams();
        link.setPortNumber(2);
        box.device().setLogging(true);
        link.CalibrateDelay();
    }

    // Wires the PC's line roles and the box alike.
    void setRoles(bool dtrData, bool dtrCts) {
        link.setLineRoles(dtrData, dtrCts);
        box.options().dtrIsData = dtrData;
        box.options().dtrOnCts = dtrCts;
    }
    // Set 0 and the boxes that show it, as after opening a file.
    void showImage(const ImageSet& image) {
        images[ImageBuffer::FileSet] = image;
        sink.showImageBoxes(ShowImage(image, device.prog, device.data));
    }
    // The device's memories as an image set.
    ImageSet deviceImage() { return imageOfDevice(box.device()); }
    void putOnDevice(const ImageSet& image) { putImageOnDevice(image, box.device()); }
    // How many commands `code` the device took, optionally only below an address.
    size_t commands(DeviceCommand code, uint32_t below = UINT32_MAX) const {
        const std::vector<SimCommandRecord>& log = box.device().commandLog();
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const SimCommandRecord& r) {
            return r.code == static_cast<uint8_t>(code) && r.address < below;
        }));
    }

    VirtualClock clock;
    SimulatedBox box;
    RecordingSink sink;
    Link link;
    ImageBuffer images;
    DeviceParams device;
    DeviceOperations ops;
};

// Two image sets agree on the memories of the small device.
inline bool sameOnDevice(const ImageSet& a, const ImageSet& b, uint32_t prog = 128, uint32_t data = 16) {
    return std::equal(a.program.begin(), a.program.begin() + prog, b.program.begin()) &&
           std::equal(a.data.begin(), a.data.begin() + data, b.data.begin()) && a.config == b.config;
}
