#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

// A run of packed little-endian records inside a ByteView: the bounds are checked once, when the view is
// made, and each record is then read by its index alone.
template <class Record> class RecordView {
    static_assert(std::is_trivially_copyable_v<Record>);

public:
    RecordView() = default;
    RecordView(const uint8_t* data, size_t count) : cData(data), cCount(count) {}

    size_t size() const { return cCount; }
    bool empty() const { return cCount == 0; }
    // Every record, appended in order to `list`, a vector of records: the bytes are copied in one piece,
    // into room that is not made zero first. Packed records need no alignment, so the bytes can be taken
    // as records where they lie.
    template <class List> void appendTo(List& list) const {
        static_assert(std::is_same_v<typename List::value_type, Record>);
        static_assert(alignof(Record) == 1);
        const Record* records = reinterpret_cast<const Record*>(cData);
        list.insert(list.end(), records, records + cCount);
    }
    // Record `index`, which must be below size().
    Record operator[](size_t index) const {
        Record record;
        std::memcpy(&record, cData + index * sizeof(Record), sizeof(Record));
        return record;
    }

private:
    const uint8_t* cData = nullptr;
    size_t cCount = 0;
};

// A text read from a ByteView: the bytes up to its NUL, and whether that NUL was met.
struct CStringRead {
    std::string_view text;
    bool terminated = false;
};

// A bounds-checked view over bytes held in memory. Every read names an offset and a length; a read that
// does not lie wholly inside the view fails instead of touching memory outside it. Offsets are 64-bit so
// that sums of 32-bit file fields cannot wrap.
class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : cData(data), cSize(size) {}

    size_t size() const { return cSize; }
    const uint8_t* data() const { return cData; }

    [[nodiscard]] bool has(uint64_t offset, uint64_t length) const {
        return offset <= cSize && length <= cSize - offset;
    }

    // The part [offset, offset + length); an empty view when it does not lie inside.
    [[nodiscard]] ByteView sub(uint64_t offset, uint64_t length) const {
        return has(offset, length) ? ByteView(cData + offset, static_cast<size_t>(length)) : ByteView();
    }
    // Everything from offset on; empty when offset lies past the end.
    [[nodiscard]] ByteView from(uint64_t offset) const {
        return offset <= cSize ? ByteView(cData + offset, static_cast<size_t>(cSize - offset)) : ByteView();
    }

    [[nodiscard]] bool read(uint64_t offset, void* out, uint64_t length) const {
        if (!has(offset, length))
            return false;
        if (length)
            std::memcpy(out, cData + offset, static_cast<size_t>(length));
        return true;
    }

    // A packed little-endian record read as one block of its size.
    template <class Record> [[nodiscard]] bool readRecord(uint64_t offset, Record& out) const {
        static_assert(std::is_trivially_copyable_v<Record>);
        return read(offset, &out, sizeof(Record));
    }

    // `count` records from `offset` on; nothing when they do not all lie inside.
    template <class Record>
    [[nodiscard]] std::optional<RecordView<Record>> records(uint64_t offset, uint64_t count) const {
        if (count > cSize / sizeof(Record) || !has(offset, count * sizeof(Record)))
            return std::nullopt;
        return RecordView<Record>(cData + offset, static_cast<size_t>(count));
    }

    // The text at `offset` up to its NUL, taking at most `maxLength` bytes and never going past the end;
    // an offset past the end gives an empty text that is not terminated.
    [[nodiscard]] CStringRead cString(uint64_t offset, size_t maxLength = SIZE_MAX) const {
        if (offset >= cSize)
            return {};
        size_t length = static_cast<size_t>(cSize - offset);
        if (length > maxLength)
            length = maxLength;
        const char* start = reinterpret_cast<const char*>(cData + offset);
        const void* nul = std::memchr(start, 0, length);
        if (!nul)
            return {std::string_view(start, length), false};
        return {std::string_view(start, static_cast<size_t>(static_cast<const char*>(nul) - start)), true};
    }

    [[nodiscard]] bool read8(uint64_t offset, uint8_t& out) const { return read(offset, &out, 1); }
    [[nodiscard]] bool read16(uint64_t offset, uint16_t& out) const {
        if (!has(offset, 2))
            return false;
        out = static_cast<uint16_t>(cData[offset] | cData[offset + 1] << 8);
        return true;
    }
    [[nodiscard]] bool read32(uint64_t offset, uint32_t& out) const {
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
