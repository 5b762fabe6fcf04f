/*
 * Folds, compares, trims and escapes text with plain byte tests on ASCII ranges, and keeps no
 * state between calls. The comparisons fold through the same letter converter as lowerCase, so
 * equality and order agree on case. printableText and printableMessage both run through
 * escapeControls and differ only in whether '\n' survives.
 */
#include "AsciiText.h"

#include <algorithm>
#include <cstdio>

namespace {

char lowerLetter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upperLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

bool isControl(char c) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast, fall below
    // 0x20 and be taken for controls.
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

std::string escapeControls(std::string_view text, bool keepLineEnds) {
    // Text without controls is returned as it is. A backslash is not escaped, so text that already
    // holds the four characters \x1b looks the same as an escaped ESC.
    if (!hasControlCharacter(text))
        return std::string(text);
    std::string shown;
    for (char c : text) {
        if (!isControl(c) || (keepLineEnds && c == '\n')) {
            shown += c;
            continue;
        }
        // Room for the backslash, the x, two digits and the NUL that snprintf adds: a tab (0x09)
        // becomes \x09.
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
        shown += escape;
    }
    return shown;
}

} // namespace

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiWordCharacter(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_';
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string lowerCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerLetter);
    return result;
}

std::string upperCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upperLetter);
    return result;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, as std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerLetter(x) == lowerLetter(y);
           });
}

// In place, without copies: the mnemonic and device lookups call this for every row they try.
bool equalsIgnoreCase(const char* a, const char* b) {
    // Two null pointers are unequal as well.
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (lowerLetter(*a) != lowerLetter(*b))
            return false;
    // At least one text has ended here: "ab" against "ABC" compares NUL with 'C' and gives false.
    return *a == *b;
}

bool lessIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // As unsigned values, bytes from 0x80 up sort after ASCII. Folding to lower case puts '_'
        // (0x5F) before the letters.
        return static_cast<unsigned char>(lowerLetter(x)) < static_cast<unsigned char>(lowerLetter(y));
    });
}

std::string_view trimmedWhere(std::string_view text, bool (*trimmed)(char)) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && trimmed(text[first]))
        ++first;
    // When every character is trimmed, last already equals first and the result is empty.
    while (last > first && trimmed(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string trimBlanks(std::string_view text) {
    return std::string(trimmedWhere(text, isBlankOrTab));
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

std::string printableText(std::string_view text) {
    return escapeControls(text, false);
}

std::string printableMessage(std::string_view text) {
    return escapeControls(text, true);
}
