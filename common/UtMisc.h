#pragma once
#include "AsciiText.h"

#include <cstdint>
#include <istream>
#include <list>
#include <string>

// Number in text: "0x"/"0X" after the first character means hexadecimal, anything else decimal.
// Conversion stops at the first character that is no digit of the base; nothing is reported.
uint32_t str2ul(const std::string& text);

// A whole text as a number: "0x" or "0X" and hexadecimal digits, or decimal digits; the empty text is 0.
// False, leaving `value` alone, when a character is no digit of its base or the value needs more than 32
// bits. For values that must be numbers, where str2ul would read what it can.
bool parseWholeNumber(const std::string& text, uint32_t& value);

// Fields between `separator`s; empty fields stay, except an empty last one.
std::list<std::string> split(const std::string& text, char separator);

// Next white-space separated token; double quotes group text with blanks and are not copied.
bool extractToken(std::istream& in, std::string& token);

std::string quote(const std::string& text);
std::string unquote(const std::string& text);

int32_t swapBytes(int32_t value);

// "0x" and two lower-case digits a byte of the value cut to `bytes` bytes; "<NaN>" outside 1 to 4.
std::string hexPrint(uint32_t value, int bytes);

// A command-line argument with the letter after a leading '-' or '/' lower-cased, as every program
// compares its options; any other argument unchanged.
std::string optionWord(const std::string& argument);

// The quiet switch that every program looks for before anything else: exactly -q, /q, -Q or /Q.
bool isQuietArgument(const char* argument);
bool hasQuietArgument(int argc, const char* const* argv);

// The runtime's 24-character local time text of a time stamp ("Thu Jan  1 00:00:00 1970"), without a
// line end; false when the time cannot be represented.
bool ctimeText(int64_t secondsSince1970, std::string& text);
