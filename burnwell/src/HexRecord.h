#pragma once
// One Intel HEX record line: ":", count, 16-bit address, type, data bytes, checksum, as two hexadecimal
// digits a byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HexRecord {
    static constexpr uint8_t Data = 0x00;
    static constexpr uint8_t End = 0x01;

    uint8_t type = 0;
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};

// Reads a record from `line` (without its line end). The first character, the record mark, is not
// examined. False with a reason when a field is missing or not hexadecimal or the checksum is wrong;
// characters after the checksum are ignored.
bool parseHexRecord(std::string_view line, HexRecord& record, std::string& reason);

// The record line in upper case, without a line end.
std::string formatHexRecord(uint16_t address, uint8_t type, const uint8_t* bytes, size_t count);
