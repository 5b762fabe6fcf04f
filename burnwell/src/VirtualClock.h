#pragma once
// A clock whose time moves only when the event loop is pumped: every pump advances it by a fixed quantum.
// Tests and the simulated programmer box run on it, so that seconds of programming pass in milliseconds
// and every run takes the same course.
#include "Clock.h"

#include <cstdint>
#include <functional>
#include <vector>

class VirtualClock : public Clock {
public:
    // Starts at `startMicros` (an hour by default, as a machine that has been running for a while);
    // each pump advances the time by `quantumMicros`.
    explicit VirtualClock(uint64_t startMicros = 3'600'000'000ull, uint32_t quantumMicros = 1);

    uint32_t ticks() override { return static_cast<uint32_t>(cNow / 1000); }
    uint64_t micros() override { return cNow; }
    void pump() override;

    // Moves the time on without pumping.
    void advance(uint64_t micros);
    void setQuantum(uint32_t micros) { cQuantum = micros; }
    uint64_t pumps() const { return cPumps; }

    // Runs on every pump, after the time has moved: the event processing of a program that runs on this
    // clock.
    void setEventPump(std::function<void()> events) { cEvents = std::move(events); }
    // Runs `action` from the pump once every `periodMicros` of time, like a window timer.
    void every(uint64_t periodMicros, std::function<void()> action);

private:
    struct Timer {
        uint64_t period;
        uint64_t due;
        std::function<void()> action;
    };

    uint64_t cNow;
    uint32_t cQuantum;
    uint64_t cPumps = 0;
    std::function<void()> cEvents;
    std::vector<Timer> cTimers;
};
