/*
 * Simulated time that only pump and advance move; only pump runs timers.
 */
#include "VirtualClock.h"

VirtualClock::VirtualClock(uint64_t startMicros, uint32_t quantumMicros)
    : cNow(startMicros), cQuantum(quantumMicros) {}

// Each timer fires at most once per pump, then counts from now: period 10, jump of 35, one call.
void VirtualClock::pump() {
    cNow += cQuantum;
    ++cPumps;
    for (size_t i = 0; i < cTimers.size(); ++i) {
        if (cTimers[i].due <= cNow) {
            cTimers[i].due = cNow + cTimers[i].period;
            cTimers[i].action();
        }
    }
    if (cEvents)
        cEvents();
}

void VirtualClock::advance(uint64_t micros) {
    cNow += micros;
}

void VirtualClock::every(uint64_t periodMicros, std::function<void()> action) {
    cTimers.push_back(Timer{periodMicros, cNow + periodMicros, std::move(action)});
}
