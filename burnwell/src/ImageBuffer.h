#pragma once
// The device images of the main window: set 0 holds the image of the HEX file and the edit boxes, set 1 the
// device's contents read back for a verify.
#include <array>
#include <cstddef>
#include <cstdint>

struct ImageSet {
    static constexpr size_t ProgramWords = 16384;
    static constexpr size_t DataBytes = 1024;
    static constexpr size_t ConfigWords = 8; // word addresses 0x2000 to 0x2007
    static constexpr uint16_t BlankWord = 0x3FFF;
    static constexpr uint8_t BlankByte = 0xFF;
    static constexpr uint32_t ConfigAddress = 0x2000; // word address of configuration word 0
    static constexpr uint32_t DataAddress = 0x2100;   // how reports and boxes show data byte 0
    static constexpr size_t IdWord = 6;               // configuration word 6: the device ID
    static constexpr size_t FuseWord = 7;             // configuration word 7: the configuration word

    ImageSet() { blank(); }

    void blank() {
        program.fill(BlankWord);
        data.fill(BlankByte);
        config.fill(BlankWord);
    }

    bool operator==(const ImageSet&) const = default;

    // 16-bit cells: a word read from a file may hold more than 14 bits.
    std::array<uint16_t, ProgramWords> program;
    std::array<uint8_t, DataBytes> data;
    std::array<uint16_t, ConfigWords> config;
};

struct ImageBuffer {
    static constexpr int FileSet = 0;   // the image of the file and the boxes
    static constexpr int DeviceSet = 1; // the device's contents read for a verify

    ImageSet& operator[](int set) { return sets.at(static_cast<size_t>(set)); }
    const ImageSet& operator[](int set) const { return sets.at(static_cast<size_t>(set)); }

    std::array<ImageSet, 2> sets;
};
