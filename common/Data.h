#pragma once
#include <cstdint>
#include <memory>
#include <ostream>

// An owned byte buffer with deep copy: section contents, patch target, image buffer.
class Data {
public:
    Data() = default;
    Data(uint32_t size, const void* source);
    explicit Data(uint32_t size);
    Data(const Data& other);
    Data& operator=(const Data& other);
    Data(Data&& other) noexcept = default;
    Data& operator=(Data&& other) noexcept = default;
    ~Data() = default;

    uint8_t* bytes() const { return cBytes.get(); }
    uint32_t size() const { return cSize; }

    void append(const Data& other);
    void print(std::ostream& out) const;

private:
    uint32_t cSize = 0;
    std::unique_ptr<uint8_t[]> cBytes;
};
