/*
 * Measures time from the clock's creation with one timer; ticks() wraps to 0 after about 49.7
 * days.
 */
#include "QtClock.h"

#include <QCoreApplication>

QtClock::QtClock() {
    cTimer.start();
}

uint32_t QtClock::ticks() {
    return static_cast<uint32_t>(micros() / 1000);
}

uint64_t QtClock::micros() {
    return static_cast<uint64_t>(cTimer.nsecsElapsed() / 1000);
}

void QtClock::pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
