/*
 * Gives tests public fields to set before a run and counters or lists to read after it, with the
 * interface methods in between. MemoryHost implements the window, modified-flag and project
 * services itself and hands out its own address for them. MemoryToolWindowSite joins one
 * notification source and one host, the two objects a tool window asks its site for. The has...
 * flags turn a single service or object into null.
 */
#pragma once
// In-memory doubles of the host interfaces: a stimulus controller answering from tables, a host that
// records what the builder asks of it, a notification source that raises events on request.
#include "EventSinkList.h"
#include "HostInterfaces.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace stimforge {

// Keeps its answers in maps that stay until set again. Kinds and field names must match exactly,
// letter case included; only reserved words are lowered first.
class MemoryStimCtrl : public StimCtrl {
public:
    // The names of one kind; a kind never set makes GetStimNames fail.
    void setNames(int idType, std::vector<StimSignal> signals);
    void setNames(int idType, const std::vector<std::string>& names);
    void addReservedWord(const std::string& word);
    void setFieldType(const std::string& name, int type, int width);
    // Includes requests that found no names; a kind never asked for gives 0.
    int namesCalls(int idType) const;

    std::unique_ptr<StimSignalEnum> GetStimNames(int idType) override;
    // Reserved words are compared without regard to letter case.
    bool IsTSLReservedWord(const std::string& token) override;
    std::optional<SfrFieldType> GetSFRFieldType(const std::string& name) override;

private:
    std::map<int, std::vector<StimSignal>> cNames;
    std::map<int, int> cCalls;
    std::set<std::string> cReserved;
    std::map<std::string, SfrFieldType> cFieldTypes;
};

class MemoryNotificationSource : public NotificationSource {
public:
    HResult subscribe(EventSink& sink) override { return cSinks.subscribe(sink); }
    HResult unsubscribe(EventSink& sink) override { return cSinks.unsubscribe(sink); }
    size_t subscribers() const { return cSinks.size(); }
    // Calls every subscribed sink with the code.
    void raise(int code) { cSinks.raise(code); }

private:
    EventSinkList cSinks;
};

class MemoryHost : public HostServices,
                   public WindowService,
                   public ModifiedFlagService,
                   public ProjectService {
public:
    // --- what the host offers ---
    bool hasDevice = true;
    std::string deviceName = "QVF381";
    // Property ids with their values. deviceInfo() copies the map at each request, so a change
    // counts from the next request on. Erasing an id makes property() answer nullopt, while an
    // entry of 0 is a real answer.
    std::map<int, int64_t> deviceProperties{{93, 1}, {6, 0}, {4, 0}, {5, 0x7FF}};
    bool hasSymbols = true;
    std::vector<ProgramSymbol> symbols;
    bool hasWindowService = true;
    // What closeWindow returns; closeRequests rises whatever the value is.
    HResult closeResult = hresult::ok;
    bool hasModifiedFlagService = true;
    bool hasProjectService = true;
    // Without a value, the project service is there but knows no folder; with hasProjectService
    // false there is no service to ask.
    std::optional<std::string> projectFolder;

    // --- what the builder asked ---
    std::vector<std::string> captions;
    // One entry for each setModified call, in order, so repeated equal values can be seen.
    std::vector<bool> modifiedCalls;
    int closeRequests = 0;
    int passedRecords = 0;
    int symbolRequests = 0;

    std::unique_ptr<DeviceInfo> deviceInfo() override;
    std::unique_ptr<ProgramSymbolEnum> programSymbols() override;
    HResult setCaption(CloseQuery* query, const std::string& caption) override;
    // The pointer is the host itself and is valid only while the host lives. The flag is read at
    // each call, so a test may change it during a run.
    WindowService* windowService() override { return hasWindowService ? this : nullptr; }
    ModifiedFlagService* modifiedFlagService() override { return hasModifiedFlagService ? this : nullptr; }
    ProjectService* projectService() override { return hasProjectService ? this : nullptr; }

    HResult closeWindow(CloseQuery* query) override;
    HResult passRecord(CloseQuery* query, void* record) override;
    void setModified(bool modified) override { modifiedCalls.push_back(modified); }
    std::optional<std::string> projectDirectory() override { return projectFolder; }
};

class MemoryToolWindowSite : public ToolWindowSite {
public:
    std::shared_ptr<MemoryNotificationSource> source = std::make_shared<MemoryNotificationSource>();
    std::shared_ptr<MemoryHost> project = std::make_shared<MemoryHost>();
    bool hasSource = true;
    bool hasProject = true;

    // Hands out a plain pointer: the caller gets no share in the source, which must be kept alive
    // by this site or another owner.
    NotificationSource* notificationSource() override { return hasSource ? source.get() : nullptr; }
    std::shared_ptr<HostServices> projectInterface() override {
        // Returns a shared pointer, so the host stays alive while a caller holds it, even after
        // the site is gone. The empty pointer is typed to the base so that both branches have a
        // common type.
        return hasProject ? project : std::shared_ptr<HostServices>();
    }
};

class MemoryCallback : public Callback {
public:
    int calls = 0;
    void DoCallback() override { ++calls; }
};

class MemoryPathProvider : public PathProvider {
public:
    std::optional<std::string> path;
    std::optional<std::string> workbookPath() override { return path; }
};

} // namespace stimforge
