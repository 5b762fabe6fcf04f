#include "QtStimforgeDlg.h"

#include "SignalPicker.h"
#include "StimulusPage.h"

namespace stimforge {

namespace {

// Pages kept past their window: they go before their windows, as they let go of their grids.
class RetiredPages : public QObject {
public:
    RetiredPages(std::vector<std::unique_ptr<StimulusPage>> pages, std::unique_ptr<QWidget> windows)
        : cWindows(std::move(windows)), cPages(std::move(pages)) {}
    ~RetiredPages() override { cPages.clear(); }

private:
    std::unique_ptr<QWidget> cWindows;
    std::vector<std::unique_ptr<StimulusPage>> cPages;
};

// A control the host let go of while its code ran, until that code has returned.
class RetiredControl : public QObject {
public:
    explicit RetiredControl(std::unique_ptr<QtStimforgeDlg> control) : cControl(std::move(control)) {}

private:
    std::unique_ptr<QtStimforgeDlg> cControl;
};

} // namespace

QtControlParts::QtControlParts() : cWindow(new BuilderWindow) {
    cMessages.setOwner(cWindow);
    cFiles.setOwner(cWindow);
    cPicker.setOwner(cWindow);
}

QtControlParts::~QtControlParts() {
    // Made without a parent; a host that took it as a child may have destroyed it already.
    delete cWindow.data();
}

QtStimforgeDlg::QtStimforgeDlg(std::string keyStorePath)
    : StimforgeDlg(UiServices{cMessages, cFiles, cPicker, cClock}, *cWindow, std::move(keyStorePath)) {
    cWindow->setHandler(this);
    cPicker.setHelp([this] { showHelpTopic(SignalPicker::kHelpTopic); });
}

QtStimforgeDlg::~QtStimforgeDlg() {
    // The host is letting go of the control: no call back to it, and the pages go while their grids
    // are still there.
    SetCloseCallback(nullptr);
    delete cRetiredPages.data();
    if (cWindow) {
        cWindow->setHandler(nullptr);
        cWindow->disconnectPages();
    }
}

bool QtStimforgeDlg::running() const {
    return cCallDepth > 0 || (cWindow && cWindow->dialogOpen());
}

void QtStimforgeDlg::letGo() {
    letGoOfHost();
    if (cWindow && !cWindowGoing)
        delete cWindow.data();
}

void QtStimforgeDlg::windowDestroyed() {
    Call call(*this);
    cWindowGoing = true;
    // A dialog of the builder ends with its window, and the code that opened it (a page's, under it a
    // grid's) goes on once it returned: the pages and their windows go from the event loop after that.
    if (cWindow && cWindow->dialogOpen()) {
        cRetiredPages = new RetiredPages(core().takePages(), cWindow->takePageWindows());
        cRetiredPages->deleteLater();
    }
    StimforgeDlg::windowDestroyed();
}

HostedStimforgeDlg::HostedStimforgeDlg(std::string keyStorePath)
    : cControl(std::make_unique<QtStimforgeDlg>(std::move(keyStorePath))) {}

HostedStimforgeDlg::~HostedStimforgeDlg() {
    if (!cControl->running())
        return;
    cControl->letGo();
    std::make_unique<RetiredControl>(std::move(cControl)).release()->deleteLater();
}

HResult HostedStimforgeDlg::Initialize(std::shared_ptr<HostServices> host,
                                       std::shared_ptr<StimCtrl> stimCtrl) {
    return counted(&QtStimforgeDlg::Initialize, std::move(host), std::move(stimCtrl));
}

HResult HostedStimforgeDlg::Close() {
    return counted(&QtStimforgeDlg::Close);
}

HResult HostedStimforgeDlg::SetCloseCallback(std::shared_ptr<Callback> callback) {
    return counted(&QtStimforgeDlg::SetCloseCallback, std::move(callback));
}

HResult HostedStimforgeDlg::SetWorkbookMode(unsigned mode) {
    return counted(&QtStimforgeDlg::SetWorkbookMode, mode);
}

HResult HostedStimforgeDlg::SetWorkbookModeParam(unsigned mode, PathProvider* param) {
    return counted(&QtStimforgeDlg::SetWorkbookModeParam, mode, param);
}

} // namespace stimforge
