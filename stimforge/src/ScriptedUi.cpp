/*
 * Plays the user and the passing of time without any window, while SystemClock reads the real
 * local time. Message boxes, file dialogs and picker runs are first recorded or counted, then
 * served from the front of a queue, so answers must be queued in the order the calls will come. An
 * empty queue acts like a user who declines, or presses OK where that is the only button. Timers
 * share one virtual time, which advance() moves forward, calling the handlers on the way.
 */
#include "ScriptedUi.h"

#include <algorithm>
#include <ctime>

namespace stimforge {

LocalTime SystemClock::now() {
    std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 become 2024 and 3.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::vector<std::string> ScriptedMessageBox::texts() const {
    std::vector<std::string> out;
    for (const ShownMessage& m : cShown)
        out.push_back(m.text);
    return out;
}

MessageAnswer ScriptedMessageBox::show(const std::string& caption, const std::string& text,
                                       MessageButtons buttons, MessageIcon icon) {
    cShown.push_back({caption, text, buttons, icon});
    if (!cAnswers.empty()) {
        MessageAnswer next = cAnswers.front();
        cAnswers.pop_front();
        return next;
    }
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        break;
    }
    return MessageAnswer::Cancel;
}

std::optional<std::string> ScriptedFileDialog::run(const FileDialogRequest& request) {
    cRequests.push_back(request);
    if (cAnswers.empty())
        return std::nullopt;
    std::optional<std::string> next = cAnswers.front();
    cAnswers.pop_front();
    return next;
}

bool ScriptedSignalPicker::run(SignalPicker& picker) {
    ++cRuns;
    if (cActions.empty())
        return false;
    // Taken off the queue before it runs, so an action that queues or triggers another leaves this
    // one intact.
    Action next = std::move(cActions.front());
    cActions.pop_front();
    return next(picker);
}

void VirtualTimers::start(TimerTarget& target, int id, int milliseconds) {
    stop(target, id);
    // A period of 0 would keep a timer due at the same moment and advance() would never end.
    long long period = std::max(milliseconds, 1);
    cTimers.push_back({&target, id, period, cNow + period, cStarted++});
}

void VirtualTimers::stop(TimerTarget& target, int id) {
    std::erase_if(cTimers, [&](const Entry& e) { return e.target == &target && e.id == id; });
}

bool VirtualTimers::running(const TimerTarget& target, int id) const {
    return std::any_of(cTimers.begin(), cTimers.end(),
                       [&](const Entry& e) { return e.target == &target && e.id == id; });
}

void VirtualTimers::advance(long long milliseconds) {
    const long long end = cNow + std::max(milliseconds, 0LL);
    for (;;) {
        // The next tick due: a target may start and stop timers from its handler, so look again each time.
        auto next = std::min_element(cTimers.begin(), cTimers.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == cTimers.end() || next->due > end)
            break;
        cNow = next->due;
        // Rescheduled and copied before the call, because a handler that starts or stops timers
        // can invalidate the iterator. With a period of 30, advance(100) from 0 ticks at 30, 60
        // and 90, leaving 120 due.
        next->due += next->period;
        TimerTarget* target = next->target;
        int id = next->id;
        target->onTimer(id);
    }
    cNow = end;
}

} // namespace stimforge
