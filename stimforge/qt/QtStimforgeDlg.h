#pragma once
// The builder control of the component: the Qt-free control on its Qt window, message boxes,
// file dialogs and picker dialog, all owned by the control's window.
#include "BuilderWindow.h"
#include "QtDialogs.h"
#include "SignalPickerWindow.h"
#include "StimforgeDlg.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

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

    // A call of the host or of the window into the control, or of the control into the host (a page's
    // among them), for its length. A control the host let go of meanwhile lets go again of what the code
    // after that took of the host (an attach going on), once the outermost call returns.
    class Call {
    public:
        explicit Call(QtStimforgeDlg& control) : cControl(control) { ++cControl.cCallDepth; }
        ~Call() {
            if (--cControl.cCallDepth == 0 && cControl.cLetGo)
                cControl.letGoOfHost();
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        QtStimforgeDlg& cControl;
    };

    void command(int id) override {
        Call call(*this);
        StimforgeDlg::command(id);
    }

    // Whether the control's code runs: a call of the host or of the window, or one of the builder's
    // dialogs open (the code that opened it, the builder's or a page's, goes on once it ends).
    bool running() const;
    // The host has let go of the control while it runs: the host is not reached any more, and the window
    // goes as with the control (a dialog open in it ends as if cancelled, the pages stay until the code
    // that opened it has returned).
    void letGo();

private:
    void tabChanging(int leftTab) override {
        Call call(*this);
        StimforgeDlg::tabChanging(leftTab);
    }
    void windowDestroyed() override;

    // The pages and their windows of a window destroyed under one of the builder's dialogs, until the
    // code that opened the dialog has returned.
    QPointer<QObject> cRetiredPages;
    int cCallDepth = 0;
    bool cWindowGoing = false;
    bool cLetGo = false;
};

// The builder control as the component hands it to its host, which destroys it when it lets go of it.
// The host may do so while the control's code runs below (under a dialog of the builder or of a page,
// in the close callback, in one of the host's services): the control then goes from the event loop,
// once that code has returned. Every interface the host holds of the control is the holder's, so that
// each of the host's calls is counted: the control presents the holder's close query and event sink to
// the host. The host's services and stimulus controller reach the control through the holder too, so
// that the calls the pages make into them from the window's events (a grid's button, a cell edited)
// are counted as well.
class HostedStimforgeDlg : public IStimforgeDlg,
                           public ToolWindow,
                           public CloseQuery,
                           public PersistStorage,
                           public EventSink {
public:
    explicit HostedStimforgeDlg(std::string keyStorePath);
    ~HostedStimforgeDlg() override;

    QtStimforgeDlg& control() const { return *cControl; }

    HResult Initialize(std::shared_ptr<HostServices> host, std::shared_ptr<StimCtrl> stimCtrl) override;
    HResult Close() override;
    HResult SetCloseCallback(std::shared_ptr<Callback> callback) override;
    HResult SetWorkbookMode(unsigned mode) override;
    HResult SetWorkbookModeParam(unsigned mode, PathProvider* param) override;
    ToolWindow& toolWindow() override { return *this; }
    CloseQuery& closeQuery() override { return *this; }
    PersistStorage& persistence() override { return *this; }
    std::string errorDescription() const override { return cControl->errorDescription(); }
    void* window() override { return cControl->window(); }

    HResult GetWindowName(std::string& name) override;
    HResult Attach(std::shared_ptr<ToolWindowSite> site) override;
    HResult CheckDevice() override;
    HResult Detach() override;
    HResult operation7() override;

    HResult operation3() override;
    HResult QueryClose() override;
    HResult PassRecord(void* record) override;
    HResult QueryCloseFlag(int* value) override;

    HResult InitNew(std::shared_ptr<Storage> storage) override;
    HResult Load(std::shared_ptr<Storage> storage) override;
    HResult Save(Storage* storage, bool sameAsLoad) override;
    HResult SaveCompleted(std::shared_ptr<Storage> storage) override;
    HResult HandsOffStorage() override;
    HResult IsDirty() override;

    void onHostEvent(int code) override;

private:
    class CountedStimCtrl;
    class CountedHost;
    class CountedSite;

    // The host's services as the control holds them (null stays null).
    static std::shared_ptr<HostServices> countedHost(QtStimforgeDlg& control,
                                                     std::shared_ptr<HostServices> host);

    // A call of the host into the control, counted on the control itself: the host may let go of it
    // before the call returns.
    template <class Method, class... Args> decltype(auto) counted(Method method, Args&&... args) {
        QtStimforgeDlg& control = *cControl;
        QtStimforgeDlg::Call call(control);
        return (control.*method)(std::forward<Args>(args)...);
    }
    // A call of the control into one of the host's objects, counted the same way. The object is kept
    // for the call: the host may let go of the control inside it, and with it of what held the object.
    template <class Target, class Method, class... Args>
    static decltype(auto) counted(QtStimforgeDlg& control, std::shared_ptr<Target> target, Method method,
                                  Args&&... args) {
        QtStimforgeDlg::Call call(control);
        return std::invoke(method, *target, std::forward<Args>(args)...);
    }

    std::unique_ptr<QtStimforgeDlg> cControl;
};

} // namespace stimforge
