/*
 * Answers the builder's questions about a device from the device table. Both factories turn their
 * input into a table index, the only state an object holds, and the other methods look up their
 * values by it.
 */
#include "HostDevice.h"

#include "dvproc.h"

namespace stimforge {

namespace {

constexpr int kDataWidthProperty = 93;
constexpr int kFamilyProperty = 6;
constexpr int kLowestAddressProperty = 4;
constexpr int kHighestAddressProperty = 5;

} // namespace

std::optional<HostDevice> HostDevice::byName(const std::string& name) {
    int index = 0;
    if (!convertDvsProcName(name.c_str(), &index))
        return std::nullopt;
    return HostDevice(index);
}

std::optional<HostDevice> HostDevice::byProcessorType(uint32_t procType) {
    // The range is checked before the cast: 0x10051 would otherwise be cut to 0x0051 and could
    // pass for another type.
    if (procType > 0xFFFF || !isDvsProcTypeSupported(static_cast<unsigned short>(procType)))
        return std::nullopt;
    return HostDevice(convertDvsProcType(static_cast<unsigned short>(procType)));
}

std::string HostDevice::getName() const {
    return getDvsProcName(cIndex);
}

std::optional<int64_t> HostDevice::property(int id) {
    switch (id) {
    case kDataWidthProperty:
        // The class counts bytes of a data location: 1 for the 8-bit data memory of every family.
        return getRamWidth(cIndex) / 8;
    case kFamilyProperty:
        return getInstSet(cIndex);
    case kLowestAddressProperty:
        return 0;
    case kHighestAddressProperty:
        // The last address, not the count: 8192 locations give 8191.
        return static_cast<int64_t>(getProgramLocations(cIndex)) - 1;
    default:
        // An id not listed here has no value, which differs from a value of 0.
        return std::nullopt;
    }
}

} // namespace stimforge
