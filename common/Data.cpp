#include "Data.h"

#include <cstdio>
#include <cstring>

Data::Data(uint32_t size, const void* source) : cSize(size) {
    if (size > 0) {
        cBytes = std::make_unique_for_overwrite<uint8_t[]>(size);
        std::memcpy(cBytes.get(), source, size);
    }
}

Data::Data(uint32_t size) : cSize(size) {
    if (size > 0)
        cBytes = std::make_unique<uint8_t[]>(size);
}

Data::Data(const Data& other) : Data(other.cSize, other.cBytes.get()) {}

Data& Data::operator=(const Data& other) {
    if (this != &other)
        *this = Data(other);
    return *this;
}

void Data::append(const Data& other) {
    if (other.cSize == 0)
        return;
    uint32_t total = cSize + other.cSize;
    auto joined = std::make_unique_for_overwrite<uint8_t[]>(total);
    if (cSize)
        std::memcpy(joined.get(), cBytes.get(), cSize);
    std::memcpy(joined.get() + cSize, other.cBytes.get(), other.cSize);
    cBytes = std::move(joined);
    cSize = total;
}

void Data::print(std::ostream& out) const {
    for (uint32_t i = 0; i < cSize; ++i) {
        if (i > 0 && i % 4 == 0)
            out << ' ';
        if (i > 0 && i % 32 == 0)
            out << '\n';
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", cBytes[i]);
        out << pair;
    }
    out << std::endl;
}
