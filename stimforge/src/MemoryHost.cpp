/*
 * Answers host calls from tables that the test fills. Setters store entries by kind or name, and
 * the interface methods look them up, reporting a missing entry as null or nullopt. Requests for
 * names, symbols, captions, closing and record passing are also counted or listed, so that a test
 * can check them afterwards.
 */
#include "MemoryHost.h"

#include "ListEnums.h"
#include "TextRules.h"

namespace stimforge {

namespace {

class MapDeviceInfo : public DeviceInfo {
public:
    MapDeviceInfo(std::map<int, int64_t> properties, std::string name)
        : cProperties(std::move(properties)), cName(std::move(name)) {}
    // An id missing from the map gives nullopt, which stays distinct from a stored value of 0.
    std::optional<int64_t> property(int id) override {
        auto it = cProperties.find(id);
        if (it == cProperties.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<std::string> name() override { return cName; }

private:
    std::map<int, int64_t> cProperties;
    std::string cName;
};

} // namespace

void MemoryStimCtrl::setNames(int idType, std::vector<StimSignal> signals) {
    cNames[idType] = std::move(signals);
}

void MemoryStimCtrl::setNames(int idType, const std::vector<std::string>& names) {
    std::vector<StimSignal> signals;
    for (const std::string& name : names)
        signals.push_back({name, 0});
    // The vector's element type picks the other overload, which replaces any list the kind had.
    setNames(idType, std::move(signals));
}

void MemoryStimCtrl::addReservedWord(const std::string& word) {
    // Lowered here because IsTSLReservedWord lowers its token too; a word kept as "And" would
    // never match.
    cReserved.insert(lowerCase(word));
}

void MemoryStimCtrl::setFieldType(const std::string& name, int type, int width) {
    cFieldTypes[name] = {type, width};
}

int MemoryStimCtrl::namesCalls(int idType) const {
    auto it = cCalls.find(idType);
    return it == cCalls.end() ? 0 : it->second;
}

std::unique_ptr<StimSignalEnum> MemoryStimCtrl::GetStimNames(int idType) {
    // Counted before the lookup, so a request that ends in null still shows in namesCalls.
    ++cCalls[idType];
    auto it = cNames.find(idType);
    if (it == cNames.end())
        return nullptr;
    return std::make_unique<SignalListEnum>(it->second);
}

bool MemoryStimCtrl::IsTSLReservedWord(const std::string& token) {
    return cReserved.count(lowerCase(token)) != 0;
}

std::optional<SfrFieldType> MemoryStimCtrl::GetSFRFieldType(const std::string& name) {
    auto it = cFieldTypes.find(name);
    if (it == cFieldTypes.end())
        return std::nullopt;
    return it->second;
}

std::unique_ptr<DeviceInfo> MemoryHost::deviceInfo() {
    if (!hasDevice)
        return nullptr;
    // Map and name are copied: later changes to the host's fields don't reach an object already
    // handed out.
    return std::make_unique<MapDeviceInfo>(deviceProperties, deviceName);
}

std::unique_ptr<ProgramSymbolEnum> MemoryHost::programSymbols() {
    ++symbolRequests;
    if (!hasSymbols)
        return nullptr;
    return std::make_unique<SymbolListEnum>(symbols);
}

HResult MemoryHost::setCaption(CloseQuery*, const std::string& caption) {
    captions.push_back(caption);
    return hresult::ok;
}

HResult MemoryHost::closeWindow(CloseQuery*) {
    ++closeRequests;
    return closeResult;
}

HResult MemoryHost::passRecord(CloseQuery*, void*) {
    ++passedRecords;
    return hresult::ok;
}

} // namespace stimforge
