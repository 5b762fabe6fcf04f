#pragma once
// The few things of the desktop the builder's core asks for: modal message boxes, file dialogs, window
// timers, the local time and the signal picker dialog. The Qt front end implements them on widgets; the
// doubles of ScriptedUi.h answer from a script.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stimforge {

// Every message of the builder is a modal box with this caption.
inline const char* const kMessageCaption = "TSL Generator";

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual MessageAnswer show(const std::string& caption, const std::string& text, MessageButtons buttons,
                               MessageIcon icon) = 0;
};

// A message captioned "TSL Generator".
inline MessageAnswer showMessage(MessageBox& box, const std::string& text, MessageIcon icon,
                                 MessageButtons buttons = MessageButtons::Ok) {
    return box.show(kMessageCaption, text, buttons, icon);
}

struct FileFilter {
    std::string description; // "TSL Files (*.tsl)"
    std::string pattern;     // "*.tsl"
};

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::vector<FileFilter> filters;
    std::string defaultExtension; // without the point
    std::string proposedName;     // may be empty
    std::string startDirectory;   // empty: the dialog's own choice
    bool fileMustExist = false;
    bool askBeforeOverwrite = false;
    bool hideReadOnly = true;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // The chosen path, or empty when the user cancelled.
    virtual std::optional<std::string> run(const FileDialogRequest& request) = 0;
};

// Window timers: a started timer fires again and again, every `milliseconds`, until it is stopped;
// starting an id that runs restarts it. Each timer belongs to a target that receives its ticks.
class TimerTarget {
public:
    virtual ~TimerTarget() = default;
    virtual void onTimer(int id) = 0;
};

class Timers {
public:
    virtual ~Timers() = default;
    virtual void start(TimerTarget& target, int id, int milliseconds) = 0;
    virtual void stop(TimerTarget& target, int id) = 0;
};

struct LocalTime {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual LocalTime now() = 0;
};

// The local time of the machine.
class SystemClock : public WallClock {
public:
    LocalTime now() override;
};

class SignalPicker;

// Shows the "Add/Remove Pin/Registers" dialog on a picker model; true when the user left it with OK.
class SignalPickerDialog {
public:
    virtual ~SignalPickerDialog() = default;
    virtual bool run(SignalPicker& picker) = 0;
};

// The services a builder gets from its platform.
struct UiServices {
    MessageBox& messages;
    FileDialog& files;
    SignalPickerDialog& picker;
    WallClock& clock;
};

} // namespace stimforge
