#pragma once
// The builder control: what the IDE creates and shows in a tool window. It holds the builder's core (the
// pages, the catalogue, the workbook and TSL paths), answers the host through IStimforgeDlg and the
// host's three contracts (tool window, close query, persisted state), subscribes to the host's
// notifications, and carries the workbook commands of its buttons: generate, delete row, save, exit,
// help, and the load and OK commands that have no button.
#include "BuilderCore.h"
#include "ControlInterfaces.h"
#include "ControlView.h"
#include "StimulusPage.h"

#include <memory>
#include <optional>
#include <string>

namespace stimforge {

class StimforgeDlg : public IStimforgeDlg,
                     public ToolWindow,
                     public CloseQuery,
                     public PersistStorage,
                     public EventSink {
public:
    // Command ids of the dialog's buttons and keys.
    enum Command : int {
        kOkCommand = 1,
        kExitCommand = 2,
        kHelpCommand = 216,
        kGenerateCommand = 466,
        kSaveCommand = 468,
        kLoadCommand = 469,
        kDeleteRowCommand = 543,
    };
    static constexpr int kNoTabHelpTopic = 1300;
    static constexpr const char* kUntitled = "[Untitled]";
    static constexpr const char* kWindowName = "TSL Workbook";
    static constexpr const char* kHelpKey =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\Help\\Debuggers";
    static constexpr const char* kHelpValue = "Kestrine SIM";
    static constexpr const char* kNoDevice = "TSL Generator - No device";

    // `keyStorePath` is where the help path is read.
    StimforgeDlg(UiServices services, ControlView& view, std::string keyStorePath);
    ~StimforgeDlg() override;

    // --- IStimforgeDlg ---
    HResult Initialize(std::shared_ptr<HostServices> host, std::shared_ptr<StimCtrl> stimCtrl) override;
    HResult Close() override; // also operation 7 of the close query
    HResult SetCloseCallback(std::shared_ptr<Callback> callback) override;
    HResult SetWorkbookMode(unsigned mode) override;
    HResult SetWorkbookModeParam(unsigned mode, PathProvider* param) override;
    ToolWindow& toolWindow() override { return *this; }
    CloseQuery& closeQuery() override { return *this; }
    PersistStorage& persistence() override { return *this; }
    std::string errorDescription() const override { return cErrorDescription; }
    void* window() override { return nullptr; }

    // --- tool window ---
    HResult GetWindowName(std::string& name) override;
    HResult Attach(std::shared_ptr<ToolWindowSite> site) override;
    HResult CheckDevice() override;
    HResult Detach() override;
    HResult operation7() override { return hresult::ok; }

    // --- close query ---
    HResult operation3() override { return hresult::ok; }
    HResult QueryClose() override;
    HResult PassRecord(void* record) override;
    HResult QueryCloseFlag(int* value) override;

    // --- persisted state ---
    HResult InitNew(std::shared_ptr<Storage> storage) override;
    HResult Load(std::shared_ptr<Storage> storage) override;
    HResult Save(Storage* storage, bool sameAsLoad) override;
    HResult SaveCompleted(std::shared_ptr<Storage> storage) override;
    HResult HandsOffStorage() override;
    HResult IsDirty() override;

    // --- the host's notifications ---
    void onHostEvent(int code) override;

    // --- the window ---
    // A button or key of the dialog.
    void command(int id);
    // The tab host is about to leave this tab.
    void tabChanging(int leftTab);
    // Opens the help file named in the key store at a topic; nothing happens when it names none.
    void showHelpTopic(int topic);
    // The window is going: the pages lose their grids, the host is told.
    void windowDestroyed();
    // The host has let go of the control while the control's code still runs: nothing of the host is
    // reached any more (no callback, no notifications, no host services).
    void letGoOfHost();
    // The control as its host holds it, where that is an object around it: the close query the host is
    // handed with the control's window calls and caption, and the sink subscribed at its notification
    // source. Not while attached.
    void presentAs(CloseQuery& query, EventSink& sink);

    // The caption as the tool window shows it: the characters between the first and the last separator
    // become "..." when there are more than 3 of them.
    static std::string shortenCaption(const std::string& text);

    BuilderCore& core() { return cCore; }
    bool askOnClose() const { return cAskOnClose; }
    bool dirty() const { return cDirty; }
    const std::optional<std::string>& pendingPath() const { return cPendingPath; }

private:
    enum class SaveAnswer { Ok, No, Cancel };

    void createPages();
    // Before a request of the host reads the pages: the edit in progress becomes part of them.
    void finishEditing();
    // Asks whether to save the workbook (Yes, No and, with `withCancel`, Cancel). Ok when saved or when
    // nothing is to be saved, Cancel also when the save failed, so that the caller keeps the data.
    SaveAnswer saveQuestion(bool withCancel);
    bool leavingAllowed() { return saveQuestion(true) != SaveAnswer::Cancel; }
    // The question on leaving was answered for the pages as they are now: it is not asked again for them.
    void answeredOnLeaving();
    // Whether leaving asks the save question: until it is answered, and again once the pages differ from
    // what it was answered for (the host may keep the window after the answer).
    bool askOnLeaving();
    // Resets every page, forgets the workbook path and shows "[Untitled]".
    void resetAllPages();
    bool loadWorkbook(const std::string& path);
    void setCaption(const std::string& text);
    // Asks to save and resets the pages; false when they are kept because the save failed.
    bool deviceChanged();
    void releaseNotifications();
    // Calls the host's close callback.
    void callBack();

    void saveCommand();
    void loadCommand();
    void exitCommand();
    void okCommand();
    void deleteRowCommand();
    void helpCommand();
    void generateCommand();

    ControlView& cView;
    std::string cKeyStorePath;
    BuilderCore cCore;
    std::shared_ptr<Callback> cCallback;
    std::shared_ptr<ToolWindowSite> cSite;
    NotificationSource* cSource = nullptr;
    bool cAskOnClose = true;
    std::string cAnsweredPages; // the pages' sections when cAskOnClose was cleared
    std::string cErrorDescription;
    std::shared_ptr<Storage> cStorage;
    bool cDirty = false;
    std::optional<std::string> cPendingPath;
    bool cWindowGone = false;
    CloseQuery* cPresentedQuery = this;
    EventSink* cPresentedSink = this;
};

} // namespace stimforge
