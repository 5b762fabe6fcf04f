#pragma once
// The host's services as the builder reaches them: the device, the program's symbols, the caption, the
// tool window's closing, the modified flag, the project folder and the notifications. The host window
// fills in the device and symbols and listens for the caption and the close requests.
#include "EventSinkList.h"
#include "HostDevice.h"
#include "HostInterfaces.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stimforge {

class KestrineHost : public HostServices,
                     public WindowService,
                     public ModifiedFlagService,
                     public ProjectService,
                     public NotificationSource,
                     public ToolWindowSite,
                     public std::enable_shared_from_this<KestrineHost> {
public:
    std::optional<HostDevice> device;
    std::vector<ProgramSymbol> symbols;
    std::string projectFolder;
    std::function<void(const std::string&)> captionShown;
    std::function<void()> closeRequested;
    bool modified = false;

    // Tells every subscribed sink of a host event (4: the program was built again).
    void raise(int code) { cSinks.raise(code); }

    std::unique_ptr<DeviceInfo> deviceInfo() override;
    std::unique_ptr<ProgramSymbolEnum> programSymbols() override;
    HResult setCaption(CloseQuery* query, const std::string& caption) override;
    WindowService* windowService() override { return this; }
    ModifiedFlagService* modifiedFlagService() override { return this; }
    ProjectService* projectService() override { return this; }

    HResult closeWindow(CloseQuery* query) override;
    HResult passRecord(CloseQuery* query, void* record) override;
    void setModified(bool isModified) override { modified = isModified; }
    std::optional<std::string> projectDirectory() override;

    HResult subscribe(EventSink& sink) override { return cSinks.subscribe(sink); }
    HResult unsubscribe(EventSink& sink) override { return cSinks.unsubscribe(sink); }

    NotificationSource* notificationSource() override { return this; }
    std::shared_ptr<HostServices> projectInterface() override { return shared_from_this(); }

private:
    EventSinkList cSinks;
};

} // namespace stimforge
