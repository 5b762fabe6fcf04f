#pragma once
// A field of an object image, little-endian, for tests that spoil images one field at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageField {
    size_t at;
    int width; // bytes: 1, 2 or 4
    // The length of the area the field points at or counts, where the values that end that area at the
    // end of the file or one byte past it are wanted; 0 for none.
    uint64_t extent = 0;
};

inline uint32_t fieldValue(const std::vector<uint8_t>& image, const ImageField& f) {
    uint32_t value = 0;
    for (int b = 0; b < f.width; ++b)
        value |= uint32_t{image[f.at + b]} << 8 * b;
    return value;
}

inline void setField(std::vector<uint8_t>& image, const ImageField& f, uint32_t value) {
    for (int b = 0; b < f.width; ++b)
        image[f.at + b] = static_cast<uint8_t>(value >> 8 * b);
}
