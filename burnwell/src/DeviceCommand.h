#pragma once
// The device's serial programming commands: 6-bit codes, sent alone or in a 22-bit frame of command,
// start bit (0), 14-bit data word and stop bit (0), least significant bit first.
#include <cstdint>

enum class DeviceCommand : uint8_t {
    LoadConfiguration = 0, // 22 bits; moves the address to the configuration area (word address 0x2000)
    EraseStep1 = 1,        // 6 bits; first and fourth command of the bulk-erase sequence
    LoadProgramWord = 2,   // 22 bits with the word, before BeginProgramming
    LoadDataByte = 3,      // 22 bits with the byte in data bits 0 to 7, before BeginProgramming
    ReadProgramWord = 4,   // 22 bits; the device drives the word at the address
    ReadDataByte = 5,      // 22 bits; the device drives the data byte at the address
    IncrementAddress = 6,  // 6 bits; advances the one address counter of all memories
    EraseStep2 = 7,        // 6 bits; second and fifth command of the bulk-erase sequence
    BeginProgramming = 8,  // 6 bits; writes the loaded word, then the device's write-cycle time is waited
};

constexpr uint32_t CommandBits = 6;
constexpr uint32_t FrameBits = 22;

inline bool carriesData(uint8_t code) {
    return code == 0 || code == 2 || code == 3 || code == 4 || code == 5;
}

// The 22-bit frame that loads `word`: the word in bits 7 to 20 after the command, start and stop bit 0.
inline uint32_t loadFrame(DeviceCommand command, uint32_t word) {
    return ((word << 7) & 0x1FFF80u) | static_cast<uint32_t>(command);
}

// The 22-bit frame of a read: bits 6 to 21 all ones, so that the data output stays high and the device
// can drive the data line.
inline uint32_t readFrame(DeviceCommand command) {
    return 0x3FFFC0u | static_cast<uint32_t>(command);
}
