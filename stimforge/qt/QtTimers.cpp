/*
 * Keeps one repeating QTimer per pair of target address and id, made at the first start and kept
 * through stop until stopAll destroys it.
 */
#include "QtTimers.h"

namespace stimforge {

void QtTimers::start(TimerTarget& target, int id, int milliseconds) {
    std::unique_ptr<QTimer>& timer = cTimers[{&target, id}];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // The lambda holds a bare reference: the target must outlive its running timers.
        QObject::connect(timer.get(), &QTimer::timeout, [&target, id] { target.onTimer(id); });
    }
    // Starting a running timer begins its interval anew.
    timer->start(milliseconds);
}

void QtTimers::stop(TimerTarget& target, int id) {
    auto it = cTimers.find({&target, id});
    if (it != cTimers.end())
        it->second->stop();
}

void QtTimers::stopAll() {
    cTimers.clear();
}

bool QtTimers::running(const TimerTarget& target, int id) const {
    auto it = cTimers.find({&target, id});
    return it != cTimers.end() && it->second->isActive();
}

} // namespace stimforge
