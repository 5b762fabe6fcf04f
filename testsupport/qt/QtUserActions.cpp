/*
 * Plays the user's part in Qt tests. Because a command that opens a modal window blocks until it
 * closes, the answer is arranged beforehand: onNextModalWindow starts a polling timer, which runs
 * inside the window's own event loop and applies the action. The file dialog and message box
 * helpers build on it, and the flag it returns is read after the command. The remaining helpers
 * act at once on widgets that are already there.
 */
#include "QtUserActions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// A QPointer turns null when its object is destroyed, and timerContext then falls back to the
// application.
QPointer<QObject> gContext;

QObject* timerContext() {
    return gContext ? gContext.data() : QCoreApplication::instance();
}

// Closes the modal windows left open, innermost first, so that the commands waiting on them return.
void closeOpenModals() {
    // Bounded, because a window may refuse to close and would otherwise be tried for ever.
    for (int k = 0; k < 10; ++k) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

void fail(const char* what, const QString& detail) {
    // qFail records the failure but does not leave the calling function, so each helper returns
    // false itself.
    QTest::qFail(qPrintable(QString("%1: %2").arg(what, detail)), __FILE__, __LINE__);
}

} // namespace

HelperScope::HelperScope() : cContext(std::make_unique<QObject>()), cPrevious(gContext.data()) {
    gContext = cContext.get();
}

// The outer context is put back first; then cContext is destroyed as a member and takes the timers
// parented to it along.
HelperScope::~HelperScope() {
    gContext = cPrevious;
}

std::shared_ptr<bool> onNextModalWindow(std::function<bool(QWidget*)> act, int timeoutMs) {
    auto done = std::make_shared<bool>(false);
    auto* timer = new QTimer(timerContext());
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    // The timer and the caller share the flag, so either may go first. Time is counted in ticks of
    // 10 ms: a timeout of 30000 is given up at tick 3000.
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), done, waited, timeoutMs] {
        *waited += 10;
        QWidget* modal = QApplication::activeModalWidget();
        // Shown is not yet active: until the window system makes it so, keys go to the window before it.
        if (modal && modal->isVisible() && modal->isActiveWindow()) {
            // currentTestFailed speaks for the whole test, so only a change from false to true
            // during the action leaves the flag false; an earlier failure is not held against it.
            const bool failedBefore = QTest::currentTestFailed();
            if (act(modal)) {
                timer->stop();
                timer->deleteLater();
                *done = failedBefore || !QTest::currentTestFailed();
                if (!*done)
                    closeOpenModals();
                return;
            }
        }
        if (*waited < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        qWarning("the window the test waits for never came");
        closeOpenModals();
    });
    timer->start();
    return done;
}

bool chooseInFileDialog(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!name) {
        fail("the file dialog has no name box", path);
        return false;
    }
    name->setText(path);
    // Armed before accept, which does not return while the dialog asks a question in a nested
    // event loop. With the dialog as context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(5000, dialog, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            qWarning("the file dialog asked: %s", qPrintable(box->text()));
            box->reject();
        }
    });
    // QFileDialog makes accept protected; through the base class it is public, and the virtual
    // call still reaches the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();
    // A dialog that took the name has hidden itself. One still visible is rejected, so that the
    // command waiting on it returns.
    if (dialog->isVisible()) {
        dialog->reject();
        fail("the file dialog did not take", path);
        return false;
    }
    return true;
}

std::shared_ptr<bool> answerFileDialog(const QString& path) {
    return onNextModal<QFileDialog>(
        [path](QFileDialog* dialog) { QVERIFY(chooseInFileDialog(dialog, path)); });
}

// The box is answered later, so `seen` must outlive the wait. The text is added before the button
// is looked up and is thus there even when the button is missing.
std::shared_ptr<bool> answerBox(QMessageBox::StandardButton button, QStringList* seen) {
    return onNextModal<QMessageBox>([button, seen](QMessageBox* box) {
        if (seen)
            *seen << box->windowTitle() + ": " + box->text();
        QAbstractButton* answer = box->button(button);
        QVERIFY2(answer, qPrintable("the box has no such button: " + box->text()));
        answer->click();
    });
}

bool clickChild(QWidget* root, const char* name) {
    auto* button = root->findChild<QAbstractButton*>(name);
    if (!button) {
        fail("no button", name);
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

QString boxText(QWidget* root, const char* name) {
    if (auto* plain = root->findChild<QPlainTextEdit*>(name))
        return plain->toPlainText();
    if (auto* line = root->findChild<QLineEdit*>(name))
        return line->text();
    return QString("<no box %1>").arg(name);
}

bool activate(QWidget* window) {
    if (QApplication::activeWindow() == window)
        return true;
    window->activateWindow();
    if (QTest::qWaitForWindowActive(window))
        return true;
    fail("the window did not become active", window->windowTitle());
    return false;
}

// The timer fires only while `action` runs an event loop, and `watch` must tolerate being called
// many times. No call comes after the return.
void whileWatching(const std::function<void()>& watch, const std::function<void()>& action) {
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, watch);
    timer.start();
    action();
    timer.stop();
}
