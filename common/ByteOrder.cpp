#include "ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little);

// Eight bytes read as one number whose order is theirs: the first byte the most significant. They are
// loaded at once and their order turned; compilers make one instruction of the shifts.
uint64_t bigEndian(const unsigned char* bytes) {
    uint64_t v;
    std::memcpy(&v, bytes, sizeof v);
    v = (v & 0x00000000FFFFFFFFull) << 32 | (v & 0xFFFFFFFF00000000ull) >> 32;
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v & 0xFFFF0000FFFF0000ull) >> 16;
    return (v & 0x00FF00FF00FF00FFull) << 8 | (v & 0xFF00FF00FF00FF00ull) >> 8;
}

} // namespace

// The first 16 bytes are taken at once; a shorter text is padded with zeros, which sort first.
ByteOrderKey byteOrderKey(std::string_view text, uint32_t number) {
    unsigned char head[16] = {};
    if (!text.empty())
        std::memcpy(head, text.data(), std::min<size_t>(text.size(), sizeof head));
    return {bigEndian(head), bigEndian(head + 8), number};
}

void sortInByteOrder(std::vector<ByteOrderKey>& keys, const std::vector<std::string_view>& texts) {
    std::sort(keys.begin(), keys.end(), [&](const ByteOrderKey& a, const ByteOrderKey& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        const std::string_view x = texts[a.number];
        const std::string_view y = texts[b.number];
        return x.size() > 16 && y.size() > 16 ? x.substr(16) < y.substr(16) : x.size() < y.size();
    });
}
