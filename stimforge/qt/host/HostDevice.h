#pragma once
// The device the host gives the builder, from the device table: its name, the data-width class of its
// data memory, its core family (kept by the builder, unused) and the range of its program addresses.
#include "HostInterfaces.h"

#include <optional>
#include <string>

namespace stimforge {

class HostDevice : public DeviceInfo {
public:
    // The device of a name (any letter case) or of a processor type code; empty when the table has none.
    static std::optional<HostDevice> byName(const std::string& name);
    static std::optional<HostDevice> byProcessorType(uint32_t procType);

    std::optional<int64_t> property(int id) override;
    std::optional<std::string> name() override { return std::string(getName()); }
    std::string getName() const;
    int procIndex() const { return cIndex; }

private:
    explicit HostDevice(int procIndex) : cIndex(procIndex) {}
    int cIndex;
};

} // namespace stimforge
