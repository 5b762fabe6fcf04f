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
    // What presented the control to the host goes now.
    presentAs(*this, *this);
    cLetGo = true;
    if (cWindow && !cWindowGoing)
        delete cWindow.data();
}

void QtStimforgeDlg::windowDestroyed() {
    // The window may go under a dialog of the builder, which ends with it, or inside a service of the
    // host that the control's code called (a page's among it): that code goes on once it returned, so
    // the pages and their windows go from the event loop after that.
    const bool codeBelow = running();
    Call call(*this);
    cWindowGoing = true;
    if (codeBelow && cWindow) {
        cRetiredPages = new RetiredPages(core().takePages(), cWindow->takePageWindows());
        cRetiredPages->deleteLater();
    }
    StimforgeDlg::windowDestroyed();
}

HostedStimforgeDlg::HostedStimforgeDlg(std::string keyStorePath)
    : cControl(std::make_unique<QtStimforgeDlg>(std::move(keyStorePath))) {
    cControl->presentAs(*this, *this);
}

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

HResult HostedStimforgeDlg::GetWindowName(std::string& name) {
    return counted(&QtStimforgeDlg::GetWindowName, name);
}

HResult HostedStimforgeDlg::Attach(std::shared_ptr<ToolWindowSite> site) {
    return counted(&QtStimforgeDlg::Attach, std::move(site));
}

HResult HostedStimforgeDlg::CheckDevice() {
    return counted(&QtStimforgeDlg::CheckDevice);
}

HResult HostedStimforgeDlg::Detach() {
    return counted(&QtStimforgeDlg::Detach);
}

HResult HostedStimforgeDlg::operation7() {
    return counted(&QtStimforgeDlg::operation7);
}

HResult HostedStimforgeDlg::operation3() {
    return counted(&QtStimforgeDlg::operation3);
}

HResult HostedStimforgeDlg::QueryClose() {
    return counted(&QtStimforgeDlg::QueryClose);
}

HResult HostedStimforgeDlg::PassRecord(void* record) {
    return counted(&QtStimforgeDlg::PassRecord, record);
}

HResult HostedStimforgeDlg::QueryCloseFlag(int* value) {
    return counted(&QtStimforgeDlg::QueryCloseFlag, value);
}

HResult HostedStimforgeDlg::InitNew(std::shared_ptr<Storage> storage) {
    return counted(&QtStimforgeDlg::InitNew, std::move(storage));
}

HResult HostedStimforgeDlg::Load(std::shared_ptr<Storage> storage) {
    return counted(&QtStimforgeDlg::Load, std::move(storage));
}

HResult HostedStimforgeDlg::Save(Storage* storage, bool sameAsLoad) {
    return counted(&QtStimforgeDlg::Save, storage, sameAsLoad);
}

HResult HostedStimforgeDlg::SaveCompleted(std::shared_ptr<Storage> storage) {
    return counted(&QtStimforgeDlg::SaveCompleted, std::move(storage));
}

HResult HostedStimforgeDlg::HandsOffStorage() {
    return counted(&QtStimforgeDlg::HandsOffStorage);
}

HResult HostedStimforgeDlg::IsDirty() {
    return counted(&QtStimforgeDlg::IsDirty);
}

void HostedStimforgeDlg::onHostEvent(int code) {
    counted(&QtStimforgeDlg::onHostEvent, code);
}

} // namespace stimforge
