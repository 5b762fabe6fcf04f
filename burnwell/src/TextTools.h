#pragma once
// The programmer's own text rules: trimming, and hexadecimal digits written as its boxes and files show
// them. Letter case and hexadecimal digit values are everyone's (AsciiText.h).
#include "AsciiText.h"

#include <cstdint>
#include <string>
#include <string_view>

// The text without the characters up to the blank at either end: a tab, a stray carriage return or any
// other control character around a name or a value is no part of it. trimmedView points into `text`.
std::string_view trimmedView(std::string_view text);
std::string trimmed(std::string_view text);
std::string upperTrimmed(std::string_view text);

// `value` in upper-case hexadecimal, zero-filled to at least `digits` digits.
std::string hexText(uint32_t value, int digits);
// Two upper-case hexadecimal digits of `byte` appended to `out`.
void appendHexByte(std::string& out, uint8_t byte);
