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

// The host's stimulus controller as the control reaches it. The pages ask it from the window's events
// (the signal picker's lists, the type of a signal whose value was typed, the check of a label), not
// from a call of the host, so each call is counted here.
class HostedStimforgeDlg::CountedStimCtrl : public StimCtrl {
public:
    CountedStimCtrl(QtStimforgeDlg& control, std::shared_ptr<StimCtrl> stimCtrl)
        : cControl(control), cStimCtrl(std::move(stimCtrl)) {}

    std::unique_ptr<StimSignalEnum> GetStimNames(int idType) override {
        return counted(cControl, cStimCtrl, &StimCtrl::GetStimNames, idType);
    }
    bool IsTSLReservedWord(const std::string& token) override {
        return counted(cControl, cStimCtrl, &StimCtrl::IsTSLReservedWord, token);
    }
    std::optional<SfrFieldType> GetSFRFieldType(const std::string& name) override {
        return counted(cControl, cStimCtrl, &StimCtrl::GetSFRFieldType, name);
    }

private:
    QtStimforgeDlg& cControl;
    std::shared_ptr<StimCtrl> cStimCtrl;
};

// The host's services as the control reaches them, each call counted: a page asks the project's folder
// from its file button. The project service is this object, which asks the host's own at each request,
// so that the request is counted too.
class HostedStimforgeDlg::CountedHost : public HostServices, public ProjectService {
public:
    CountedHost(QtStimforgeDlg& control, std::shared_ptr<HostServices> host)
        : cControl(control), cHost(std::move(host)) {}

    std::unique_ptr<DeviceInfo> deviceInfo() override {
        return counted(cControl, cHost, &HostServices::deviceInfo);
    }
    std::unique_ptr<ProgramSymbolEnum> programSymbols() override {
        return counted(cControl, cHost, &HostServices::programSymbols);
    }
    HResult setCaption(CloseQuery* query, const std::string& caption) override {
        return counted(cControl, cHost, &HostServices::setCaption, query, caption);
    }
    WindowService* windowService() override { return counted(cControl, cHost, &HostServices::windowService); }
    ModifiedFlagService* modifiedFlagService() override {
        return counted(cControl, cHost, &HostServices::modifiedFlagService);
    }
    ProjectService* projectService() override { return this; }
    std::optional<std::string> projectDirectory() override {
        return counted(cControl, cHost, &CountedHost::projectFolderOf);
    }

private:
    // Whether the host has a project service is asked at each request, as the host answers it.
    static std::optional<std::string> projectFolderOf(HostServices& host) {
        ProjectService* project = host.projectService();
        return project ? project->projectDirectory() : std::nullopt;
    }

    QtStimforgeDlg& cControl;
    std::shared_ptr<HostServices> cHost;
};

// The host's tool-window site, whose project interface the control takes for the host's services.
class HostedStimforgeDlg::CountedSite : public ToolWindowSite {
public:
    CountedSite(QtStimforgeDlg& control, std::shared_ptr<ToolWindowSite> site)
        : cControl(control), cSite(std::move(site)) {}

    NotificationSource* notificationSource() override {
        return counted(cControl, cSite, &ToolWindowSite::notificationSource);
    }
    std::shared_ptr<HostServices> projectInterface() override {
        QtStimforgeDlg& control = cControl;
        return countedHost(control, counted(control, cSite, &ToolWindowSite::projectInterface));
    }

private:
    QtStimforgeDlg& cControl;
    std::shared_ptr<ToolWindowSite> cSite;
};

std::shared_ptr<HostServices> HostedStimforgeDlg::countedHost(QtStimforgeDlg& control,
                                                              std::shared_ptr<HostServices> host) {
    if (!host)
        return nullptr;
    return std::make_shared<CountedHost>(control, std::move(host));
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
    QtStimforgeDlg& control = *cControl;
    std::shared_ptr<StimCtrl> counting =
        stimCtrl ? std::make_shared<CountedStimCtrl>(control, std::move(stimCtrl)) : nullptr;
    return counted(&QtStimforgeDlg::Initialize, countedHost(control, std::move(host)), std::move(counting));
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
    std::shared_ptr<ToolWindowSite> counting =
        site ? std::make_shared<CountedSite>(*cControl, std::move(site)) : nullptr;
    return counted(&QtStimforgeDlg::Attach, std::move(counting));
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
