#pragma once
// The program flow on the simulated box and the small device of SimFixture, with its files in a scratch
// folder: the executable's folder holds the device table, the settings file and the result file.
#include "HexImage.h"
#include "MainFlow.h"
#include "RecordingView.h"
#include "ScratchDir.h"
#include "SimFixture.h"
#include "SimulatedBox.h"
#include "VirtualClock.h"

#include <memory>
#include <string>
#include <vector>

struct FlowFixture {
    static constexpr const char* DeviceTableText = "[KM14T128]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=128\r\n"
                                                   "data=16\r\nprot=2\r\nwait=3\r\n"
                                                   "[KM14A64]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=64\r\n"
                                                   "data=16\r\nprot=1\r\nwait=3\r\n";

    // The image that the tests write: a little code and the configuration word.
    static ImageSet programImage() {
        ImageSet set;
        const uint16_t code[] = {0x2804, 0x0000, 0x1683, 0x3001, 0x0086, 0x2805};
        for (size_t i = 0; i < std::size(code); ++i)
            set.program[i] = code[i];
        set.config[7] = 0x3FF4;
        return set;
    }

    FlowFixture() : box(clock, SimFixture::smallDevice()) {
        dir.write("KmcDefs.ini", DeviceTableText);
        paths = AppPaths{dir.path() + "/", "burnwell"};
        clock.every(100'000, [this] { box.poll(); });
    }

    std::string hexFile(const std::string& name = "image.hex") {
        dir.write(name, hexImageText(programImage(), 128));
        return dir / name;
    }

    MainFlow& start(std::vector<std::string> arguments = {}) {
        flow = std::make_unique<MainFlow>(box, clock, view, paths, std::move(arguments));
        view.flow = flow.get();
        flow->create();
        return *flow;
    }
    MainFlow& activate(std::vector<std::string> arguments = {}) {
        start(std::move(arguments));
        flow->FormActivate();
        return *flow;
    }

    std::string resultFile() const { return paths.resultFile(); }
    bool deviceHoldsImage() {
        ImageSet image = programImage();
        for (size_t i = 0; i < 128; ++i)
            if (box.device().program()[i] != image.program[i])
                return false;
        return box.device().config()[7] == image.config[7];
    }

    ScratchDir dir;
    AppPaths paths;
    VirtualClock clock;
    SimulatedBox box;
    RecordingView view;
    std::unique_ptr<MainFlow> flow;
};
