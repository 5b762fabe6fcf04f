/*
 * Builds the line texts and counting byte runs that tests use as input or expected data, from the
 * arguments alone.
 */
#include "ZelimgTestSupport.h"

std::string hexText(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

std::vector<uint8_t> byteSequence(uint8_t first, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t k = 0; k < count; ++k)
        bytes[k] = static_cast<uint8_t>(first + k);
    return bytes;
}
