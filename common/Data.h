#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

// An owned byte buffer with value semantics: section contents, patch target, image buffer. Its size
// always fits the 32-bit fields of the object format.
class Data {
public:
    Data() = default;
    Data(uint32_t size, const void* source);
    explicit Data(uint32_t size);

    // The contents; null when empty. Valid until the buffer is changed or destroyed.
    uint8_t* bytes() { return cBytes.empty() ? nullptr : cBytes.data(); }
    const uint8_t* bytes() const { return cBytes.empty() ? nullptr : cBytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(cBytes.size()); }

    // Appends the other buffer's bytes; the sum of both sizes must fit 32 bits.
    void append(const Data& other);
    void print(std::ostream& out) const;

    bool operator==(const Data& other) const = default;

private:
    std::vector<uint8_t> cBytes;
};
