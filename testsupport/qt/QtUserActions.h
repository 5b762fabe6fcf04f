#pragma once
// What the Qt tests of both desktop programs do as a user does: answer the next modal window (a message
// box, a file dialog, a program's own dialog) once it is up, type a name into a file dialog, click a
// button found by its name, bring a window to the front, and act at a chosen moment while a command runs.
//
// A helper that cannot do its part records the failure with QtTest and says so in its result, so that
// the calling test stops there: QVERIFY(clickChild(...)) where it runs in the test function, and
// QVERIFY(*answered) after the command that opened the window, for an action on a modal window. An
// action whose check failed, or that never found its window, closes whatever modal window is left open,
// so that the command returns instead of waiting for ever.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>

class QFileDialog;

// The timers of the helpers that act later belong to the innermost live scope (else to the
// application): one that a test left waiting for a window goes with the test.
class HelperScope {
public:
    HelperScope();
    ~HelperScope();
    HelperScope(const HelperScope&) = delete;
    HelperScope& operator=(const HelperScope&) = delete;

private:
    std::unique_ptr<QObject> cContext;
    QObject* cPrevious;
};

// Runs `act` on the next modal window once it is up and visible; `act` answers false when the window is
// not the one it waits for (it is then tried again on the next one). After `timeoutMs` of real time the
// wait is given up. The flag is true once `act` ran and no check failed in it.
std::shared_ptr<bool> onNextModalWindow(std::function<bool(QWidget*)> act, int timeoutMs);

// The same for the next modal window of type T.
template <class T = QWidget>
std::shared_ptr<bool> onNextModal(std::function<void(std::type_identity_t<T>*)> action,
                                  int timeoutMs = 30000) {
    return onNextModalWindow(
        [action = std::move(action)](QWidget* window) {
            T* wanted = qobject_cast<T*>(window);
            if (!wanted)
                return false;
            action(wanted);
            return true;
        },
        timeoutMs);
}

// Types `path` into the dialog's file name box, as a user would, and takes it (selectFile is no answer:
// once the dialog is active its focused name box ignores it). False, after the failure is recorded, when
// the dialog has no name box or does not take the name; a question the dialog asks of its own (a file
// to replace, a file not found) is refused.
[[nodiscard]] bool chooseInFileDialog(QFileDialog* dialog, const QString& path);
// Answers the next file dialog with `path`.
std::shared_ptr<bool> answerFileDialog(const QString& path);
// Answers the next message box with `button`, adding "caption: text" of the box to `seen`.
std::shared_ptr<bool> answerBox(QMessageBox::StandardButton button, QStringList* seen = nullptr);

// Clicks a child widget (button, check box, radio button) found by object name below `root`; false,
// after the failure is recorded, when there is none.
[[nodiscard]] bool clickChild(QWidget* root, const char* name);
// The text of a plain or line edit box found by object name below `root`; "<no box NAME>" without one.
QString boxText(QWidget* root, const char* name);
// Makes `window` the active window, as the desktop does after a modal window closed; false, after the
// failure is recorded, when it does not become active.
[[nodiscard]] bool activate(QWidget* window);
// Runs `action` (a command that keeps the events turning) with `watch` called every millisecond of real
// time meanwhile, so that a test can act at a chosen moment of the command.
void whileWatching(const std::function<void()>& watch, const std::function<void()>& action);
