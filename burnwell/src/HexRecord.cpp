/*
 * Converts one HEX record line to a HexRecord and back. Parsing takes the fields from left to
 * right through a shared position that readHex moves on, adding up their bytes for the checksum
 * test at the end. Formatting builds the same sum while it appends the fields, so that its lines
 * pass that test.
 */
#include "HexRecord.h"

#include "TextTools.h"

namespace {

// Reads `digits` hexadecimal digits at `pos`, advancing it.
bool readHex(std::string_view line, size_t& pos, size_t digits, const char* field, uint32_t& value,
             std::string& reason) {
    // The position must not lie past the end of the line, or this unsigned subtraction would wrap
    // to a huge length; the caller's test for an empty line ensures that for the start at 1.
    if (line.size() - pos < digits) {
        reason = std::string("the line ends before its ") + field;
        return false;
    }
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = hexDigitValue(line[pos + i]);
        if (d < 0) {
            reason = std::string("the ") + field + " '" + std::string(line.substr(pos, digits)) +
                     "' is not hexadecimal";
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(d);
    }
    pos += digits;
    return true;
}

} // namespace

bool parseHexRecord(std::string_view line, HexRecord& record, std::string& reason) {
    if (line.empty()) {
        reason = "the line is empty";
        return false;
    }
    size_t pos = 1;
    uint32_t count, address, type, checksum;
    if (!readHex(line, pos, 2, "byte count", count, reason) ||
        !readHex(line, pos, 4, "address", address, reason) ||
        !readHex(line, pos, 2, "record type", type, reason))
        return false;
    record.type = static_cast<uint8_t>(type);
    record.address = static_cast<uint16_t>(address);
    // The record is filled as the fields are read, so after a failure it may hold part of the
    // faulty line.
    record.bytes.assign(count, 0);
    uint32_t sum = count + (address >> 8) + (address & 0xFF) + type;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t byte;
        if (!readHex(line, pos, 2, "data byte", byte, reason))
            return false;
        record.bytes[k] = static_cast<uint8_t>(byte);
        sum += byte;
    }
    if (!readHex(line, pos, 2, "checksum", checksum, reason))
        return false;
    // All bytes and the checksum must add up to a multiple of 256: for ":00000001FF" that is 1 +
    // 0xFF = 0x100.
    if (((sum + checksum) & 0xFF) != 0) {
        reason = "the checksum is wrong";
        return false;
    }
    return true;
}

std::string formatHexRecord(uint16_t address, uint8_t type, const uint8_t* bytes, size_t count) {
    std::string out = ":";
    uint32_t sum = static_cast<uint32_t>(count) + (address >> 8) + (address & 0xFFu) + type;
    appendHexByte(out, static_cast<uint8_t>(count));
    appendHexByte(out, static_cast<uint8_t>(address >> 8));
    appendHexByte(out, static_cast<uint8_t>(address));
    appendHexByte(out, type);
    for (size_t k = 0; k < count; ++k) {
        appendHexByte(out, bytes[k]);
        sum += bytes[k];
    }
    // When the low byte of the sum is 0, the difference is 0x100 and the cast makes it 00.
    appendHexByte(out, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    return out;
}
