#pragma once
// The simulated device's memories as a HEX file of its own: program words from byte address 0, the eight
// configuration words at 0x4000 and the data bytes at 0x4200, one byte a word (high byte 0). A line of its
// own, "cycles write=MS erase=MS", gives the device's write-cycle and bulk-erase times in milliseconds
// (up to three decimals, 0 to 1000); a time it leaves out keeps the device's own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class SimulatedDevice;

constexpr size_t SimDeviceFileSizeLimit = 8u << 20;
constexpr uint32_t SimCycleLimitMicros = 1'000'000;

std::string simDeviceText(const SimulatedDevice& device);
// Replaces the device's memories and cycle times with those of `text`, or changes nothing and says why.
bool readSimDeviceText(std::string_view text, SimulatedDevice& device, std::string& error);
