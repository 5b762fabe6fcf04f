#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A bounds-checked view over bytes held in memory. Every read names an offset and a length; a read that
// does not lie wholly inside the view fails instead of touching memory outside it. Offsets are 64-bit so
// that sums of 32-bit file fields cannot wrap.
class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : cData(data), cSize(size) {}

    size_t size() const { return cSize; }
    const uint8_t* data() const { return cData; }

    bool has(uint64_t offset, uint64_t length) const { return offset <= cSize && length <= cSize - offset; }

    // The part [offset, offset + length); an empty view when it does not lie inside.
    ByteView sub(uint64_t offset, uint64_t length) const {
        return has(offset, length) ? ByteView(cData + offset, static_cast<size_t>(length)) : ByteView();
    }
    // Everything from offset on; empty when offset lies past the end.
    ByteView from(uint64_t offset) const {
        return offset <= cSize ? sub(offset, cSize - offset) : ByteView();
    }

    bool read(uint64_t offset, void* out, uint64_t length) const {
        if (!has(offset, length))
            return false;
        if (length)
            std::memcpy(out, cData + offset, static_cast<size_t>(length));
        return true;
    }

    // A packed little-endian record read as one block of its size.
    template <class Record> bool readRecord(uint64_t offset, Record& out) const {
        static_assert(std::is_trivially_copyable_v<Record>);
        return read(offset, &out, sizeof(Record));
    }

    bool read8(uint64_t offset, uint8_t& out) const { return read(offset, &out, 1); }
    bool read16(uint64_t offset, uint16_t& out) const {
        if (!has(offset, 2))
            return false;
        out = static_cast<uint16_t>(cData[offset] | cData[offset + 1] << 8);
        return true;
    }
    bool read32(uint64_t offset, uint32_t& out) const {
        if (!has(offset, 4))
            return false;
        out = static_cast<uint32_t>(cData[offset]) | static_cast<uint32_t>(cData[offset + 1]) << 8 |
              static_cast<uint32_t>(cData[offset + 2]) << 16 | static_cast<uint32_t>(cData[offset + 3]) << 24;
        return true;
    }

private:
    const uint8_t* cData = nullptr;
    size_t cSize = 0;
};
