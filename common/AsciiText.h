#pragma once
// Text rules that hold for every program alike: hexadecimal digits, the letter case and blanks of ASCII
// text, and control characters made visible for messages. None depends on the locale, which a desktop
// program takes from its user: a name compares and prints the same everywhere.
#include <string>
#include <string_view>

// The value of a hexadecimal digit of either case; -1 for any other character.
int hexDigitValue(char c);
// ASCII letters, digits, and the characters of a name (letters, digits and "_").
bool isAsciiLetter(char c);
bool isAsciiDigit(char c);
bool isAsciiWordCharacter(char c);

// The text with its ASCII letters in lower or upper case; every other byte unchanged.
std::string lowerCase(std::string_view text);
std::string upperCase(std::string_view text);
// Whole-text equality with ASCII letters compared without regard to case; a null pointer equals nothing.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool equalsIgnoreCase(const char* a, const char* b);
// Byte-wise order with ASCII letters compared without regard to case.
bool lessIgnoringCase(std::string_view a, std::string_view b);

// The text without the characters at either end for which `trimmed` holds; it points into `text`.
std::string_view trimmedWhere(std::string_view text, bool (*trimmed)(char));
// The text without the blanks and tabs at either end.
std::string trimBlanks(std::string_view text);
bool hasLineBreak(std::string_view text);

// True when the text holds a control character (below 0x20, or 0x7F).
bool hasControlCharacter(std::string_view text);
// The text with every control character written as "\x" and two hexadecimal digits, so that printing it
// cannot move the cursor, end a line or start a terminal command.
std::string printableText(std::string_view text);
// A message for the terminal: its own line ends stay (several messages are two lines long), every other
// control character is escaped as printableText does. Names quoted into a message that may hold line
// ends of their own are passed through printableText first.
std::string printableMessage(std::string_view text);
