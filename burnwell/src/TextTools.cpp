/*
 * Trims text and writes hexadecimal, with one character rule, isTrimmed, behind all three trimming
 * functions.
 */
#include "TextTools.h"

#include <cstdio>

namespace {

// Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
// blanks.
bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string_view trimmedView(std::string_view text) {
    return trimmedWhere(text, isTrimmed);
}

std::string trimmed(std::string_view text) {
    return std::string(trimmedView(text));
}

std::string upperTrimmed(std::string_view text) {
    return upperCase(trimmedView(text));
}

std::string hexText(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

void appendHexByte(std::string& out, uint8_t byte) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}
