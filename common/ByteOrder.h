#pragma once
// Texts sorted in byte order, as string tables and section names are kept. The first 16 bytes of each
// text ride along as two numbers that compare as the bytes do, so that a sort of many names compares
// numbers and touches a text only where two agree in those bytes.
#include <cstdint>
#include <string_view>
#include <vector>

struct ByteOrderKey {
    uint64_t high = 0;
    uint64_t low = 0;
    uint32_t number = 0; // the text's position in the list sorted
};

// The key of `text`, the `number`-th of its list.
ByteOrderKey byteOrderKey(std::string_view text, uint32_t number);

// Sorts the keys of `texts` in the texts' byte order; equal texts keep no particular order.
void sortInByteOrder(std::vector<ByteOrderKey>& keys, const std::vector<std::string_view>& texts);
