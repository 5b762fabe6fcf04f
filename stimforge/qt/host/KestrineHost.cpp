/*
 * Answers the builder from the public fields that the host window fills, and turns its caption and
 * close requests into calls of two callbacks, either of which may be unset.
 */
#include "KestrineHost.h"

#include "ListEnums.h"

namespace stimforge {

std::unique_ptr<DeviceInfo> KestrineHost::deviceInfo() {
    if (!device)
        return nullptr;
    // A copy, so what the builder holds stays unchanged when the host later sets another device.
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

} // namespace stimforge
