/*
 * Converts between a workbook path and its binary stream. Both directions handle each number byte
 * by byte through shifts, so the layout does not depend on the machine's byte order.
 */
#include "StreamHeader.h"

namespace stimforge {

namespace {

void put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Precondition: four bytes exist from `offset`; nothing here checks it.
uint32_t get32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended into the
    // higher bits.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

} // namespace

std::string encodeStimfrgStream(const std::string& workbookPath) {
    std::string out;
    StreamHeader header;
    header.length = static_cast<uint32_t>(workbookPath.size());
    put32(out, header.reserved);
    put32(out, header.marker);
    put32(out, header.length);
    return out + workbookPath;
}

std::string decodeStimfrgStream(const std::string& bytes) {
    if (bytes.size() < StreamHeader::kSize)
        return std::string();
    StreamHeader header;
    header.marker = get32(bytes, 4);
    header.length = get32(bytes, 8);
    if (header.marker < StreamHeader::kLowestMarker || header.marker > StreamHeader::kHighestMarker)
        return std::string();
    // Cannot wrap, as the size check came first. Bytes after the path are ignored.
    const size_t left = bytes.size() - StreamHeader::kSize;
    if (header.length > left || header.length > StreamHeader::kLongestPath)
        return std::string();
    return bytes.substr(StreamHeader::kSize, header.length);
}

} // namespace stimforge
