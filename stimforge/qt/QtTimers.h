#pragma once
// Window timers of a page on QTimer: one per target and id, firing until stopped.
#include "UiServices.h"

#include <QTimer>

#include <map>
#include <memory>
#include <utility>

namespace stimforge {

class QtTimers : public Timers {
public:
    void start(TimerTarget& target, int id, int milliseconds) override;
    void stop(TimerTarget& target, int id) override;
    bool running(const TimerTarget& target, int id) const;
    // Stops every timer (their targets are going).
    void stopAll();

private:
    std::map<std::pair<const TimerTarget*, int>, std::unique_ptr<QTimer>> cTimers;
};

} // namespace stimforge
