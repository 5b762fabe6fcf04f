#pragma once
// A programmer wired to the simulated box and device on a virtual clock: the link, the image sets and the
// device operations as the main window holds them, with a small device so that whole writes run quickly.
#include "DeviceOperations.h"
#include "Link.h"
#include "RecordingSink.h"
#include "SimulatedBox.h"
#include "VirtualClock.h"

#include <memory>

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

    VirtualClock clock;
    SimulatedBox box;
    RecordingSink sink;
    Link link;
    ImageBuffer images;
    DeviceParams device;
    DeviceOperations ops;
};
