#pragma once
// A clock for the application's tests: every pump moves the time on by a fixed step and runs the events
// the test has hooked to it.
#include "Clock.h"

#include <cstdint>
#include <functional>

class StepClock : public Clock {
public:
    explicit StepClock(uint64_t stepMicros = 1000) : cStep(stepMicros) {}

    uint32_t ticks() override { return static_cast<uint32_t>(cNow / 1000); }
    uint64_t micros() override { return cNow; }
    void pump() override {
        cNow += cStep;
        ++pumps;
        if (events)
            events();
    }

    uint64_t pumps = 0;
    std::function<void()> events;

private:
    uint64_t cNow = 3'600'000'000ull;
    uint64_t cStep;
};
