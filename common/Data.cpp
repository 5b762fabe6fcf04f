/*
 * Fills and joins byte buffers and dumps them as hex.
 */
#include "Data.h"

#include "UtAssert.h"

#include <cstdio>

Data::Data(uint32_t size, const void* source) {
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    // The source may be null when size is 0.
    if (size > 0)
        cBytes.assign(bytes, bytes + size);
}

Data::Data(uint32_t size) : cBytes(size) {}

void Data::append(const Data& other) {
    // Widened first, as a 32-bit sum would wrap and pass.
    ZEL_ASSERT("Data", uint64_t{size()} + other.size() <= UINT32_MAX);
    cBytes.insert(cBytes.end(), other.cBytes.begin(), other.cBytes.end());
}

void Data::print(std::ostream& out) const {
    for (size_t i = 0; i < cBytes.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out << ' ';
        // At byte 32 both tests hold, so a space precedes the line break.
        if (i > 0 && i % 32 == 0)
            out << '\n';
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", cBytes[i]);
        out << pair;
    }
    out << std::endl;
}
