#pragma once
// The core's clock on the Qt event loop: ticks from a monotonic timer, and a pump that processes the
// pending events once, so that the windows stay responsive while an operation waits.
#include "Clock.h"

#include <QElapsedTimer>

class QtClock : public Clock {
public:
    QtClock();
    uint32_t ticks() override;
    uint64_t micros() override;
    void pump() override;

private:
    QElapsedTimer cTimer;
};
