#pragma once
// Doubles of the desktop services that answer from a script and record what was asked, and virtual window
// timers on a clock that only moves when told to.
#include "UiServices.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace stimforge {

struct ShownMessage {
    std::string caption;
    std::string text;
    MessageButtons buttons;
    MessageIcon icon;
};

// Answers each box with the next scripted answer; without one, a box with only OK answers OK and a
// question answers its last button (Cancel or No), the answer that changes nothing.
class ScriptedMessageBox : public MessageBox {
public:
    void answer(MessageAnswer next) { cAnswers.push_back(next); }
    const std::vector<ShownMessage>& shown() const { return cShown; }
    // The texts shown, in order.
    std::vector<std::string> texts() const;
    void clear() { cShown.clear(); }
    size_t unusedAnswers() const { return cAnswers.size(); }

    MessageAnswer show(const std::string& caption, const std::string& text, MessageButtons buttons,
                       MessageIcon icon) override;

private:
    std::deque<MessageAnswer> cAnswers;
    std::vector<ShownMessage> cShown;
};

// Answers each dialog with the next scripted path (an empty optional: the user cancels); without one, the
// dialog is cancelled.
class ScriptedFileDialog : public FileDialog {
public:
    void answer(std::optional<std::string> next) { cAnswers.push_back(std::move(next)); }
    const std::vector<FileDialogRequest>& requests() const { return cRequests; }
    size_t unusedAnswers() const { return cAnswers.size(); }

    std::optional<std::string> run(const FileDialogRequest& request) override;

private:
    std::deque<std::optional<std::string>> cAnswers;
    std::vector<FileDialogRequest> cRequests;
};

// Scripted file dialogs under which the host's event loop runs: the call given runs once, while the next
// dialog is open, before its answer.
class InterruptedFileDialog : public FileDialog {
public:
    explicit InterruptedFileDialog(ScriptedFileDialog& answers) : cAnswers(answers) {}
    void interrupt(std::function<void()> call) { cCall = std::move(call); }
    std::optional<std::string> run(const FileDialogRequest& request) override {
        if (std::function<void()> call = std::exchange(cCall, nullptr))
            call();
        return cAnswers.run(request);
    }

private:
    ScriptedFileDialog& cAnswers;
    std::function<void()> cCall;
};

// Plays the user in the picker dialog with the next scripted action; true from the action is OK. Without
// an action the dialog is cancelled.
class ScriptedSignalPicker : public SignalPickerDialog {
public:
    using Action = std::function<bool(SignalPicker&)>;
    void answer(Action next) { cActions.push_back(std::move(next)); }
    int runs() const { return cRuns; }

    bool run(SignalPicker& picker) override;

private:
    std::deque<Action> cActions;
    int cRuns = 0;
};

class FixedClock : public WallClock {
public:
    LocalTime time;
    LocalTime now() override { return time; }
};

// Timers on a virtual clock: `advance` moves the clock and fires every tick that falls due on the way, in
// time order (timers due at the same moment in the order they were started).
class VirtualTimers : public Timers {
public:
    void start(TimerTarget& target, int id, int milliseconds) override;
    void stop(TimerTarget& target, int id) override;
    void advance(long long milliseconds);
    long long now() const { return cNow; }
    bool running(const TimerTarget& target, int id) const;
    size_t runningCount() const { return cTimers.size(); }

private:
    struct Entry {
        TimerTarget* target;
        int id;
        long long period;
        long long due;
        unsigned long long order;
    };
    std::vector<Entry> cTimers;
    long long cNow = 0;
    unsigned long long cStarted = 0;
};

} // namespace stimforge
