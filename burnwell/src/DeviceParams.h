#pragma once
// The device chosen in the main window's device list, with its values from the device table file.
#include <cstdint>
#include <string>

struct DeviceParams {
    // The defaults in use for a key that is missing or not an integer.
    static constexpr int32_t DefaultID = 0;
    static constexpr int32_t DefaultIDmask = 0x3FFF;
    static constexpr int32_t DefaultProg = 1024;
    static constexpr int32_t DefaultData = 64;
    static constexpr int32_t DefaultProt = 1;
    static constexpr int32_t DefaultWait = 10;

    std::string name;               // the device list's text
    int32_t ID = DefaultID;         // expected value of (configuration word 6 AND IDmask)
    int32_t IDmask = DefaultIDmask; // mask applied to the device's word 6
    int32_t prog = DefaultProg;     // program memory size in words
    int32_t data = DefaultData;     // data memory size in bytes
    int32_t prot = DefaultProt;     // protocol number; 2 makes the bulk erase also erase data memory
    int32_t wait = DefaultWait;     // write-cycle time in milliseconds
    // A device of the list is selected and its entry is valid. Without one the values above are the
    // defaults in use, reads and verifies still run on them, and the write and the erase refuse.
    bool known = false;

    // Whether the device's word 6 identifies it.
    bool matchesId(uint32_t word6) const {
        return (word6 & static_cast<uint32_t>(IDmask)) == static_cast<uint32_t>(ID);
    }
};
