#include "KestrineHost.h"

#include "ListEnums.h"

#include <algorithm>

namespace stimforge {

void KestrineHost::raise(int code) {
    std::vector<EventSink*> sinks = cSinks;
    for (EventSink* sink : sinks)
        sink->onHostEvent(code);
}

std::unique_ptr<DeviceInfo> KestrineHost::deviceInfo() {
    if (!device)
        return nullptr;
    return std::make_unique<HostDevice>(*device);
}

std::unique_ptr<ProgramSymbolEnum> KestrineHost::programSymbols() {
    return std::make_unique<SymbolListEnum>(symbols);
}

HResult KestrineHost::setCaption(CloseQuery*, const std::string& caption) {
    if (captionShown)
        captionShown(caption);
    return hresult::ok;
}

HResult KestrineHost::closeWindow(CloseQuery*) {
    if (closeRequested)
        closeRequested();
    return hresult::ok;
}

HResult KestrineHost::passRecord(CloseQuery*, void* record) {
    return record ? hresult::ok : hresult::invalidArgument;
}

std::optional<std::string> KestrineHost::projectDirectory() {
    if (projectFolder.empty())
        return std::nullopt;
    return projectFolder;
}

HResult KestrineHost::subscribe(EventSink& sink) {
    if (std::find(cSinks.begin(), cSinks.end(), &sink) == cSinks.end())
        cSinks.push_back(&sink);
    return hresult::ok;
}

HResult KestrineHost::unsubscribe(EventSink& sink) {
    auto it = std::find(cSinks.begin(), cSinks.end(), &sink);
    if (it == cSinks.end())
        return hresult::invalidArgument;
    cSinks.erase(it);
    return hresult::ok;
}

} // namespace stimforge
