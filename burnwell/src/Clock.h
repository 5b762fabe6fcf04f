#pragma once
// Time as the programmer sees it, and the event loop it keeps turning while it waits. Every wait of the
// core is a loop around pump(), so the windows stay responsive and a closed progress window can cancel the
// running operation. The Qt program implements it on its event loop; tests run a virtual clock.
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since some start; wraps at 2^32, so only differences (modulo 2^32) mean anything.
    virtual uint32_t ticks() = 0;
    // Microseconds since some start, never wrapping; for short measurements.
    virtual uint64_t micros() = 0;
    // Processes the pending events once and returns.
    virtual void pump() = 0;
};
