#pragma once
// The rules that turn typed text into times, numbers and hexadecimal digits, shared by every page. Numbers
// are read in 64 bits; a number too large for them reads as the largest one, never as a negative or 0.
// Letter case, blanks and hexadecimal digit values are everyone's (AsciiText.h).
#include "AsciiText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stimforge {

using ::hasLineBreak;
using ::hexDigitValue;
using ::lowerCase;
using ::trimBlanks;
using ::upperCase;

// The value of the decimal digits at the start of `text` (after leading blanks); 0 when there are none.
uint64_t parseDecimal(const std::string& text);
// As parseDecimal for hexadecimal digits (an optional "0x" is not accepted: the pages never write one).
uint64_t parseHex(const std::string& text);
std::string decimalText(uint64_t value);
// True for text that is not empty and holds decimal (hexadecimal) digits alone.
bool isDecimalDigits(std::string_view text);
bool isHexDigits(std::string_view text);
// The decimal digits of a sum that may have outgrown 64 bits.
std::string decimal128Text(unsigned __int128 value);

// Empty text stays empty (false); otherwise true with the text as FormatSecondsAsTime gives it when
// ParseTimeToSeconds accepts it, else false with the text unchanged.
bool NormalizeTimeText(std::string& text);
// "h", "h:m" or "h:m:s" (empty fields skipped; h signed and not negative, m and s at most 59) becomes the
// total of seconds in decimal; false leaves the text as it was.
bool ParseTimeToSeconds(std::string& text);
// Decimal seconds become "h:mm:ss" from an hour on, "m:ss" from a minute on, else "s".
void FormatSecondsAsTime(std::string& text);
// The text becomes the decimal value of its leading digits; true only when it was all digits and already
// read that way (no leading zero, no blanks).
bool NormalizeDecimalText(std::string& text);
// Empty stays empty, "x" or "X" becomes "X"; otherwise `digits` characters, the last ones of the text
// right-aligned and upper-cased, "0" where the text had no hexadecimal digit.
void NormalizeHexText(std::string& text, int digits);

// The fields of `text` between `separator`s, empty ones left out: "a||b|" gives "a" and "b".
std::vector<std::string> nonEmptyFields(const std::string& text, char separator);
// Every double quote doubled, for TSL strings.
std::string doubleQuotes(const std::string& text);

} // namespace stimforge
