#pragma once
// What the IDE hands the builder: the simulator's stimulus controller with its name lists, and the host's
// services (device, program symbols, caption, closing the tool window, the modified flag, the project
// folder, notifications). Texts are UTF-8 std::string on this side; whatever a host converts from stays on
// its side. Objects handed over are shared: the builder keeps a reference as long as it uses them.
// MemoryHost.h has in-memory doubles of every interface here.
#include "HResult.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace stimforge {

// --- the simulator's stimulus controller ---

struct StimSignal {
    std::string name;
    int bitLen = 0;
};

// The names of one kind. The builder calls reset, then next until it answers false.
class StimSignalEnum {
public:
    virtual ~StimSignalEnum() = default;
    virtual void reset() = 0;
    virtual bool next(StimSignal& signal) = 0;
};

// Type and width of a known signal name: types 6 and 100 are one bit, 101 a multi-bit field, any other a
// register; width counts bits.
struct SfrFieldType {
    int type = 0;
    int width = 0;
};

class StimCtrl {
public:
    virtual ~StimCtrl() = default;
    // The names of kind `idType` (the builder uses 0 to 5, 6 single bits, 7 pins, 8, 10 bit fields, 12,
    // 14 registers and 16); null when the call fails.
    virtual std::unique_ptr<StimSignalEnum> GetStimNames(int idType) = 0;
    virtual bool IsTSLReservedWord(const std::string& token) = 0;
    // Empty when the name is not known.
    virtual std::optional<SfrFieldType> GetSFRFieldType(const std::string& name) = 0;
};

// --- the host's services ---

// Properties of the current device: ids 93 (data-width class), 6, 4 and 5 (lowest and highest program
// address) are asked; empty when the host has none.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    virtual std::optional<int64_t> property(int id) = 0;
    virtual std::optional<std::string> name() = 0;
};

struct ProgramSymbol {
    std::string name;
    int kind = 0;
};

// The program's symbols, one at a time until next answers false.
class ProgramSymbolEnum {
public:
    virtual ~ProgramSymbolEnum() = default;
    virtual bool next(ProgramSymbol& symbol) = 0;
};

// The builder's event sink, subscribed at a notification source: the host calls it with an event code
// (4 and 6 make the builder re-read the program symbols and signal lists).
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void onHostEvent(int code) = 0;
};

class NotificationSource {
public:
    virtual ~NotificationSource() = default;
    virtual HResult subscribe(EventSink& sink) = 0;
    virtual HResult unsubscribe(EventSink& sink) = 0;
};

// The control's close-query interface; the builder control defines it and passes it with the window calls.
class CloseQuery;

// The tool-window service of the host.
class WindowService {
public:
    virtual ~WindowService() = default;
    // Closes the tool window; the host asks the close query first.
    virtual HResult closeWindow(CloseQuery* query) = 0;
    // Passes on a record from the close query (its first 32-bit field is the record's size).
    virtual HResult passRecord(CloseQuery* query, void* record) = 0;
};

class ModifiedFlagService {
public:
    virtual ~ModifiedFlagService() = default;
    // Called with false after a workbook was saved or a TSL file generated.
    virtual void setModified(bool modified) = 0;
};

class ProjectService {
public:
    virtual ~ProjectService() = default;
    // The project's folder; empty when there is no project.
    virtual std::optional<std::string> projectDirectory() = 0;
};

// The host object of Initialize (and the project interface found at tool-window attach). Services a host
// does not offer answer null.
class HostServices {
public:
    virtual ~HostServices() = default;
    virtual std::unique_ptr<DeviceInfo> deviceInfo() = 0;
    virtual std::unique_ptr<ProgramSymbolEnum> programSymbols() = 0;
    virtual HResult setCaption(CloseQuery* query, const std::string& caption) = 0;
    virtual WindowService* windowService() = 0;
    virtual ModifiedFlagService* modifiedFlagService() = 0;
    virtual ProjectService* projectService() = 0;
};

// The argument of the tool-window attach.
class ToolWindowSite {
public:
    virtual ~ToolWindowSite() = default;
    virtual NotificationSource* notificationSource() = 0;
    virtual std::shared_ptr<HostServices> projectInterface() = 0;
};

// Told when the control's window is destroyed and when the user exits the builder.
class Callback {
public:
    virtual ~Callback() = default;
    virtual void DoCallback() = 0;
};

// The argument of SetWorkbookModeParam mode 2.
class PathProvider {
public:
    virtual ~PathProvider() = default;
    virtual std::optional<std::string> workbookPath() = 0;
};

} // namespace stimforge
