#pragma once
// The builder control of the component: the Qt-free control on its Qt window, message boxes,
// file dialogs and picker dialog, all owned by the control's window.
#include "BuilderWindow.h"
#include "QtDialogs.h"
#include "SignalPickerWindow.h"
#include "StimforgeDlg.h"

#include <QPointer>

namespace stimforge {

// The parts the control is built on; they are made before the control and go after it.
struct QtControlParts {
    QtControlParts();
    ~QtControlParts();
    QtControlParts(const QtControlParts&) = delete;
    QtControlParts& operator=(const QtControlParts&) = delete;

    // The window lives until the control goes, unless the host destroys it first (as a child of its
    // tool window).
    QPointer<BuilderWindow> cWindow;
    QtMessageBox cMessages;
    QtFileDialog cFiles;
    QtSignalPickerDialog cPicker;
    SystemClock cClock;
};

class QtStimforgeDlg : private QtControlParts, public StimforgeDlg, private BuilderWindowHandler {
public:
    explicit QtStimforgeDlg(std::string keyStorePath);
    ~QtStimforgeDlg() override;

    void* window() override { return cWindow.data(); }
    BuilderWindow* builderWindow() const { return cWindow.data(); }

    void command(int id) override { StimforgeDlg::command(id); }

private:
    void tabChanging(int leftTab) override { StimforgeDlg::tabChanging(leftTab); }
    void windowDestroyed() override;

    // The pages and their windows of a window destroyed under one of the builder's dialogs, until the
    // code that opened the dialog has returned.
    QPointer<QObject> cRetiredPages;
};

} // namespace stimforge
