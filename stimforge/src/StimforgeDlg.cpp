#include "StimforgeDlg.h"

#include "ComServer.h"
#include "KeyStore.h"
#include "PageRegistry.h"
#include "StimulusPage.h"
#include "StreamHeader.h"
#include "TslFile.h"
#include "Workbook.h"

#include <cstdint>
#include <cstring>

namespace stimforge {

namespace {

const char* const kNothingToSave = "Nothing to save. Please define something first.";
const char* const kLoadOverwrites = "Loading will overwrite existing workbook. OK to proceed?";
const char* const kSaveQuestion = "Do you want to save the current TSL workbook";
const char* const kDeviceChanged = "Device has changed and TSL Generator will be reset.";
const char* const kDeviceChangedSave =
    "Device has changed and TSL Generator will be reset. Do you want to save the current TSL workbook?";

// The size the host's close-query record is told.
constexpr uint32_t kCloseRecordSize = 44;

// The host's device-info property ids.
constexpr int kDataWidthProperty = 93;
constexpr int kProperty6 = 6;
constexpr int kLowestAddressProperty = 4;
constexpr int kHighestAddressProperty = 5;

} // namespace

StimforgeDlg::StimforgeDlg(UiServices services, ControlView& view, std::string keyStorePath)
    : cView(view), cKeyStorePath(std::move(keyStorePath)), cCore(services) {
    cCore.setCaptionHandler([this](const std::string& text) { setCaption(text); });
    ServerCounts::objectCreated();
}

StimforgeDlg::~StimforgeDlg() {
    releaseNotifications();
    cCore.clearPages();
    ServerCounts::objectDestroyed();
}

// --- IStimforgeDlg ---

HResult StimforgeDlg::Initialize(std::shared_ptr<HostServices> host, std::shared_ptr<StimCtrl> stimCtrl) {
    cCore.setHost(std::move(host));
    cCore.setStimCtrl(std::move(stimCtrl));
    cCore.catalog().RefreshProgramSymbols();
    cCore.catalog().RefreshStimNames();
    // A window gone (the host may have let go of the control inside one of the calls above) takes no
    // pages any more.
    if (cCore.pageCount() == 0 && !cWindowGone)
        createPages();
    if (cPendingPath) {
        std::string path = *cPendingPath;
        resetAllPages();
        if (!path.empty() && loadWorkbook(path))
            setCaption(path);
        cPendingPath.reset();
        cDirty = false;
    }
    if (cCore.pageCount() > 0)
        cView.selectTab(0);
    return hresult::ok;
}

void StimforgeDlg::createPages() {
    std::vector<std::unique_ptr<StimulusPage>> made;
    for (const PageFactory& factory : standardPageFactories()) {
        std::unique_ptr<StimulusPage> page = factory(cCore);
        // A builder short of a page would write workbooks other builders could not read back.
        if (!page)
            return;
        made.push_back(std::move(page));
    }
    for (std::unique_ptr<StimulusPage>& page : made) {
        StimulusPage& added = cCore.addPage(std::move(page));
        if (PageSite* site = cView.addPageWindow(added.dialogId(), added.caption()))
            added.create(*site);
        added.SetStimCtrl(cCore.sharedStimCtrl());
    }
}

HResult StimforgeDlg::Close() {
    HostServices* host = cCore.host();
    WindowService* windows = host ? host->windowService() : nullptr;
    if (!windows)
        return hresult::fail;
    return windows->closeWindow(cPresentedQuery);
}

HResult StimforgeDlg::SetCloseCallback(std::shared_ptr<Callback> callback) {
    cCallback = std::move(callback);
    return hresult::ok;
}

HResult StimforgeDlg::SetWorkbookMode(unsigned) {
    return hresult::notImplemented;
}

HResult StimforgeDlg::SetWorkbookModeParam(unsigned mode, PathProvider* param) {
    finishEditing();
    switch (mode) {
    case 1:
        if (leavingAllowed()) {
            resetAllPages();
            loadCommand();
        }
        break;
    case 2: {
        if (!param)
            return hresult::invalidArgument;
        if (!leavingAllowed())
            break;
        resetAllPages();
        std::optional<std::string> path = param->workbookPath();
        if (path && !path->empty() && loadWorkbook(*path))
            setCaption(*path);
        break;
    }
    case 3:
        exitCommand();
        break;
    case 4:
        saveCommand();
        break;
    default:
        if (leavingAllowed())
            resetAllPages();
        break;
    }
    return hresult::ok;
}

// --- tool window ---

HResult StimforgeDlg::GetWindowName(std::string& name) {
    name = kWindowName;
    return hresult::ok;
}

HResult StimforgeDlg::Attach(std::shared_ptr<ToolWindowSite> site) {
    if (!site)
        return hresult::invalidArgument;
    releaseNotifications();
    cSite = site;
    cSource = site->notificationSource();
    if (cSource)
        cSource->subscribe(*cPresentedSink);
    if (std::shared_ptr<HostServices> project = site->projectInterface())
        cCore.setHost(std::move(project));
    return hresult::ok;
}

HResult StimforgeDlg::CheckDevice() {
    HostServices* host = cCore.host();
    std::unique_ptr<DeviceInfo> info = host ? host->deviceInfo() : nullptr;
    if (!info) {
        cErrorDescription = kNoDevice;
        return hresult::noDevice;
    }
    cErrorDescription.clear();
    DeviceProperties read = cCore.device();
    read.dataWidthClass = info->property(kDataWidthProperty).value_or(0);
    read.property6 = info->property(kProperty6).value_or(0);
    read.lowestAddress = static_cast<uint64_t>(info->property(kLowestAddressProperty).value_or(0));
    read.highestAddress = static_cast<uint64_t>(info->property(kHighestAddressProperty).value_or(0));
    std::optional<std::string> name = info->name();
    const std::string& current = cCore.device().name;
    // Pages kept through a failed save still hold the former device's work: they stay under its name,
    // so that a save labels them with it and the next check asks again.
    if (name && !current.empty() && current != *name && !deviceChanged())
        return hresult::ok;
    if (name)
        read.name = *name;
    cCore.device() = read;
    return hresult::ok;
}

bool StimforgeDlg::deviceChanged() {
    finishEditing();
    if (!cCore.anyPageHasData()) {
        showMessage(cCore.messages(), kDeviceChanged, MessageIcon::Information);
    } else if (showMessage(cCore.messages(), kDeviceChangedSave, MessageIcon::Question,
                           MessageButtons::YesNo) == MessageAnswer::Yes) {
        Workbook workbook(cCore);
        std::optional<std::string> path = workbook.chooseSavePath(cCore.workbookPath());
        // A save that failed keeps the pages, so the user can try again rather than lose them. Pages the
        // host emptied while the dialog was open are no work to write over the chosen file.
        if (path && cCore.anyPageHasData() && !workbook.SaveWorkbook(*path))
            return false;
    }
    // The simulator names the new device's signals now: the pages set up again must offer those, not
    // the former device's.
    cCore.catalog().RefreshStimNames();
    resetAllPages();
    return true;
}

HResult StimforgeDlg::Detach() {
    finishEditing();
    bool keepPages = askOnLeaving() && saveQuestion(false) == SaveAnswer::Cancel;
    if (!keepPages)
        resetAllPages();
    cCore.setHost(nullptr);
    releaseNotifications();
    return hresult::ok;
}

void StimforgeDlg::releaseNotifications() {
    if (cSource)
        cSource->unsubscribe(*cPresentedSink);
    cSource = nullptr;
    cSite.reset();
}

void StimforgeDlg::letGoOfHost() {
    cCallback.reset();
    releaseNotifications();
    cCore.setHost(nullptr);
}

void StimforgeDlg::presentAs(CloseQuery& query, EventSink& sink) {
    cPresentedQuery = &query;
    cPresentedSink = &sink;
}

// --- close query ---

HResult StimforgeDlg::QueryClose() {
    finishEditing();
    if (askOnLeaving()) {
        if (saveQuestion(true) == SaveAnswer::Cancel)
            return hresult::falseResult;
        answeredOnLeaving();
    }
    return hresult::ok;
}

HResult StimforgeDlg::PassRecord(void* record) {
    if (!record)
        return hresult::invalidArgument;
    HostServices* host = cCore.host();
    WindowService* windows = host ? host->windowService() : nullptr;
    if (!windows)
        return hresult::fail;
    std::memcpy(record, &kCloseRecordSize, sizeof kCloseRecordSize);
    return windows->passRecord(cPresentedQuery, record);
}

HResult StimforgeDlg::QueryCloseFlag(int* value) {
    if (!value)
        return hresult::invalidArgument;
    *value = 1;
    return hresult::ok;
}

// --- persisted state ---

HResult StimforgeDlg::InitNew(std::shared_ptr<Storage> storage) {
    if (cStorage)
        return hresult::alreadyInitialized;
    cStorage = std::move(storage);
    cDirty = true;
    return hresult::ok;
}

HResult StimforgeDlg::Load(std::shared_ptr<Storage> storage) {
    if (cStorage)
        return hresult::alreadyInitialized;
    if (!storage)
        return hresult::invalidArgument;
    cStorage = std::move(storage);
    std::optional<std::string> bytes =
        cStorage->readStream(StreamHeader::kStreamName, StreamHeader::kLargest);
    if (!bytes)
        return hresult::ok;
    std::string path = decodeStimfrgStream(*bytes);
    HResult result = hresult::ok;
    if (cCore.pageCount() > 0) {
        // The stream names the workbook the pages show (the host completing a save): reading the file
        // again would drop what was typed since it was saved.
        if (!path.empty() && path == cCore.workbookPath() && cCore.anyPageHasData()) {
            cDirty = false;
            return hresult::ok;
        }
        if (!path.empty() && loadWorkbook(path)) {
            setCaption(path);
        } else {
            setCaption(kUntitled);
            result = hresult::fail;
        }
    } else {
        cPendingPath = path;
    }
    cDirty = false;
    return result;
}

HResult StimforgeDlg::Save(Storage* storage, bool) {
    if (!storage)
        return hresult::invalidArgument;
    finishEditing();
    // With nothing on the pages there is no question to answer: the work typed later is still asked
    // about when the window closes.
    if (cCore.workbookPath().empty() && askOnLeaving() && cCore.anyPageHasData()) {
        if (saveQuestion(false) != SaveAnswer::Cancel)
            answeredOnLeaving();
    }
    // A stream loaded before the pages were made names the workbook that Initialize opens: it is still
    // the control's state.
    const std::string& path = cPendingPath ? *cPendingPath : cCore.workbookPath();
    if (!storage->writeStream(StreamHeader::kStreamName, encodeStimfrgStream(path)))
        return hresult::fail;
    cDirty = false;
    return hresult::ok;
}

HResult StimforgeDlg::SaveCompleted(std::shared_ptr<Storage> storage) {
    if (!storage)
        return hresult::ok;
    cStorage.reset();
    return Load(std::move(storage));
}

HResult StimforgeDlg::HandsOffStorage() {
    cStorage.reset();
    return hresult::ok;
}

HResult StimforgeDlg::IsDirty() {
    cDirty = cCore.anyPageHasData();
    return cDirty ? hresult::ok : hresult::falseResult;
}

// --- notifications ---

void StimforgeDlg::onHostEvent(int code) {
    if (code != 4 && code != 6)
        return;
    cCore.catalog().RefreshProgramSymbols();
    for (size_t tab = 0; tab < cCore.pageCount(); ++tab) {
        StimulusPage& page = cCore.page(tab);
        if (page.pageKind() != kPinRegActionsPageKind)
            page.RefreshSignals();
    }
}

// --- the window ---

void StimforgeDlg::command(int id) {
    if (cWindowGone)
        return;
    switch (id) {
    case kOkCommand:
        okCommand();
        break;
    case kExitCommand:
        exitCommand();
        break;
    case kHelpCommand:
        helpCommand();
        break;
    case kGenerateCommand:
        generateCommand();
        break;
    case kSaveCommand:
        saveCommand();
        break;
    case kLoadCommand:
        loadCommand();
        break;
    case kDeleteRowCommand:
        deleteRowCommand();
        break;
    default:
        break;
    }
}

void StimforgeDlg::tabChanging(int leftTab) {
    if (leftTab >= 0 && static_cast<size_t>(leftTab) < cCore.pageCount())
        cCore.page(static_cast<size_t>(leftTab)).StopTooltip();
}

void StimforgeDlg::windowDestroyed() {
    if (cWindowGone)
        return;
    cWindowGone = true;
    // The pages' grids live in the window.
    cCore.clearPages();
    callBack();
}

void StimforgeDlg::callBack() {
    // The host may let go of the control, and with it of the callback, while the callback runs.
    if (std::shared_ptr<Callback> callback = cCallback)
        callback->DoCallback();
}

std::string StimforgeDlg::shortenCaption(const std::string& text) {
    size_t first = text.find_first_of("/\\");
    size_t last = text.find_last_of("/\\");
    if (first == std::string::npos || last - first <= 4)
        return text;
    return text.substr(0, first + 1) + "..." + text.substr(last);
}

void StimforgeDlg::setCaption(const std::string& text) {
    if (HostServices* host = cCore.host())
        host->setCaption(cPresentedQuery, shortenCaption(text));
}

// --- the steps the commands share ---

void StimforgeDlg::finishEditing() {
    if (!cWindowGone)
        cView.finishEditing();
}

StimforgeDlg::SaveAnswer StimforgeDlg::saveQuestion(bool withCancel) {
    if (!cCore.anyPageHasData())
        return SaveAnswer::Ok;
    const std::string& path = cCore.workbookPath();
    std::string text = std::string(kSaveQuestion) + (path.empty() ? "?" : " " + path + "?");
    MessageAnswer answer = showMessage(cCore.messages(), text, MessageIcon::Question,
                                       withCancel ? MessageButtons::YesNoCancel : MessageButtons::YesNo);
    if (answer == MessageAnswer::No)
        return SaveAnswer::No;
    if (answer != MessageAnswer::Yes)
        return SaveAnswer::Cancel;
    // While the box was open the host may have reset the pages or taken the window with them: an empty
    // workbook saved now would replace the file that holds the work.
    if (!cCore.anyPageHasData())
        return SaveAnswer::Ok;
    Workbook workbook(cCore);
    if (!path.empty())
        return workbook.SaveWorkbook(path) ? SaveAnswer::Ok : SaveAnswer::Cancel;
    std::optional<std::string> chosen = workbook.chooseSavePath(std::string());
    if (!chosen)
        return SaveAnswer::Cancel;
    // The host's event loop runs under the dialog too.
    if (!cCore.anyPageHasData())
        return SaveAnswer::Ok;
    if (!workbook.SaveWorkbook(*chosen))
        return SaveAnswer::Cancel;
    setCaption(*chosen);
    return SaveAnswer::Ok;
}

void StimforgeDlg::answeredOnLeaving() {
    cAskOnClose = false;
    cAnsweredPages = Workbook(cCore).sectionsText();
}

bool StimforgeDlg::askOnLeaving() {
    if (!cAskOnClose && Workbook(cCore).sectionsText() != cAnsweredPages)
        cAskOnClose = true;
    return cAskOnClose;
}

void StimforgeDlg::resetAllPages() {
    cCore.resetPages();
    cCore.clearWorkbookPath();
    setCaption(kUntitled);
}

bool StimforgeDlg::loadWorkbook(const std::string& path) {
    return Workbook(cCore).LoadWorkbook(path);
}

void StimforgeDlg::saveCommand() {
    if (!cCore.anyPageHasData()) {
        showMessage(cCore.messages(), kNothingToSave, MessageIcon::Information);
        return;
    }
    Workbook workbook(cCore);
    if (!cCore.workbookPath().empty()) {
        workbook.SaveWorkbook(cCore.workbookPath());
        return;
    }
    std::optional<std::string> path = workbook.chooseSavePath(std::string());
    if (!path)
        return;
    // A host request may have emptied the pages while the dialog was open: an empty workbook would
    // replace the chosen file.
    if (!cCore.anyPageHasData()) {
        showMessage(cCore.messages(), kNothingToSave, MessageIcon::Information);
        return;
    }
    if (workbook.SaveWorkbook(*path))
        setCaption(*path);
}

void StimforgeDlg::loadCommand() {
    if (cCore.anyPageHasData() && showMessage(cCore.messages(), kLoadOverwrites, MessageIcon::Question,
                                              MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    std::optional<std::string> path = Workbook(cCore).chooseOpenPath(cCore.workbookPath());
    if (path && loadWorkbook(*path))
        setCaption(*path);
}

void StimforgeDlg::exitCommand() {
    if (saveQuestion(true) == SaveAnswer::Cancel)
        return;
    resetAllPages();
    answeredOnLeaving();
    callBack();
    Close();
}

void StimforgeDlg::okCommand() {
    if (saveQuestion(true) == SaveAnswer::Cancel)
        return;
    answeredOnLeaving();
    cView.closeParentWindow();
}

void StimforgeDlg::deleteRowCommand() {
    int tab = cView.currentTab();
    if (tab >= 0 && static_cast<size_t>(tab) < cCore.pageCount())
        cCore.page(static_cast<size_t>(tab)).DeleteRow();
}

void StimforgeDlg::helpCommand() {
    int tab = cView.currentTab();
    showHelpTopic(tab >= 0 && static_cast<size_t>(tab) < cCore.pageCount()
                      ? cCore.page(static_cast<size_t>(tab)).helpTopic()
                      : kNoTabHelpTopic);
}

void StimforgeDlg::showHelpTopic(int topic) {
    KeyStore store(cKeyStorePath);
    if (!store.load())
        return;
    std::optional<std::string> path = store.stringValue(kHelpKey, kHelpValue);
    if (path && !path->empty())
        cView.showHelp(*path, topic);
}

void StimforgeDlg::generateCommand() {
    TslGenerator(cCore).Generate();
}

} // namespace stimforge
