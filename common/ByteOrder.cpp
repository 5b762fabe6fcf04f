#include "ByteOrder.h"

#include <algorithm>

namespace {

uint64_t prefix(std::string_view text, size_t from) {
    uint64_t value = 0;
    for (size_t k = 0; k < 8; ++k)
        value = value << 8 | (from + k < text.size() ? static_cast<uint8_t>(text[from + k]) : 0u);
    return value;
}

} // namespace

ByteOrderKey byteOrderKey(std::string_view text, uint32_t number) {
    return {prefix(text, 0), prefix(text, 8), number};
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
