#include "SimDeviceFile.h"

#include "HexRecord.h"
#include "SimulatedDevice.h"
#include "TextFile.h"

#include <algorithm>

namespace {

constexpr uint32_t ConfigByteAddress = 0x4000;
constexpr uint32_t DataByteAddress = 0x4200;

void appendWords(std::string& out, uint32_t byteAddress, const uint16_t* words, size_t count) {
    uint8_t bytes[16];
    for (size_t w = 0; w < count; ++w) {
        bytes[2 * w] = static_cast<uint8_t>(words[w]);
        bytes[2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
    }
    out += formatHexRecord(static_cast<uint16_t>(byteAddress), HexRecord::Data, bytes, 2 * count) + "\r\n";
}

void storeByte(uint16_t& word, uint32_t address, uint8_t byte) {
    word = address % 2 == 0 ? static_cast<uint16_t>((word & 0xFF00) | byte)
                            : static_cast<uint16_t>((word & 0x00FF) | (byte << 8));
}

} // namespace

std::string simDeviceText(const SimulatedDevice& device) {
    std::string out;
    const std::vector<uint16_t>& program = device.program();
    for (size_t start = 0; start < program.size(); start += 8) {
        const size_t count = std::min<size_t>(8, program.size() - start);
        const uint16_t* words = &program[start];
        if (std::any_of(words, words + count, [](uint16_t w) { return w != 0x3FFF; }))
            appendWords(out, static_cast<uint32_t>(2 * start), words, count);
    }
    appendWords(out, ConfigByteAddress, device.config().data(), device.config().size());
    const std::vector<uint8_t>& data = device.data();
    for (size_t start = 0; start < data.size(); start += 8) {
        const size_t count = std::min<size_t>(8, data.size() - start);
        uint16_t words[8];
        for (size_t k = 0; k < count; ++k)
            words[k] = data[start + k];
        if (std::any_of(words, words + count, [](uint16_t w) { return w != 0xFF; }))
            appendWords(out, static_cast<uint32_t>(DataByteAddress + 2 * start), words, count);
    }
    out += ":00000001FF\r\n";
    return out;
}

bool readSimDeviceText(std::string_view text, SimulatedDevice& device, std::string& error) {
    SimulatedDevice scratch(device.spec());
    std::vector<uint16_t>& program = scratch.program();
    std::vector<uint16_t> data(scratch.data().begin(), scratch.data().end());
    std::array<uint16_t, 8>& config = scratch.config();
    size_t lineNumber = 0;
    bool ok = true;
    HexRecord record;
    forEachLine(text, [&](std::string_view line) {
        ++lineNumber;
        std::string reason;
        if (!parseHexRecord(line, record, reason)) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return ok = false;
        }
        if (record.type != HexRecord::Data)
            return true;
        for (size_t k = 0; k < record.bytes.size(); ++k) {
            const uint32_t address = record.address + static_cast<uint32_t>(k);
            const uint32_t word = address / 2;
            if (word < program.size()) {
                storeByte(program[word], address, record.bytes[k]);
            } else if (address >= ConfigByteAddress && word < ConfigByteAddress / 2 + config.size()) {
                storeByte(config[word - ConfigByteAddress / 2], address, record.bytes[k]);
            } else if (address >= DataByteAddress && word < DataByteAddress / 2 + data.size()) {
                storeByte(data[word - DataByteAddress / 2], address, record.bytes[k]);
            } else {
                error = "line " + std::to_string(lineNumber) + ": a byte lies outside the device's memories";
                return ok = false;
            }
        }
        return true;
    });
    if (!ok)
        return false;
    for (size_t i = 0; i < program.size(); ++i)
        device.program()[i] = program[i] & 0x3FFF;
    for (size_t k = 0; k < config.size(); ++k)
        device.config()[k] = config[k] & 0x3FFF;
    for (size_t j = 0; j < data.size(); ++j)
        device.data()[j] = static_cast<uint8_t>(data[j]);
    return true;
}
