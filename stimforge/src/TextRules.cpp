/*
 * Parses typed times and numbers and rewrites them in one normal form. The number readers share
 * digitsValue, which stops at the first character that is no digit of its base and saturates
 * instead of wrapping. Time texts go through a total in seconds and back, so oversized leading
 * fields carry over. The normalizers change their argument in place.
 */
#include "TextRules.h"

#include <algorithm>

#include <cctype>
#include <cstdio>
#include <limits>
#include <vector>

namespace stimforge {

namespace {

constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t skipBlanks(const std::string& text, size_t pos = 0) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

// The value of the digits from `pos` in `base` (10 or 16), held at the largest value when it would overflow.
uint64_t digitsValue(const std::string& text, size_t pos, unsigned base) {
    uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        // hexDigitValue also knows the letters, so the base check is what ends a decimal number at
        // "a": "12a" reads as 12.
        int digit = hexDigitValue(text[pos]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            break;
        // Tested before multiplying, since the product itself could wrap. In base 10,
        // 1844674407370955161 may still take a 5, giving the largest value, but a 6 saturates.
        if (value > (kLargest - static_cast<unsigned>(digit)) / base)
            return kLargest;
        value = value * base + static_cast<unsigned>(digit);
    }
    return value;
}

bool allDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

uint64_t parseDecimal(const std::string& text) {
    return digitsValue(text, skipBlanks(text), 10);
}

uint64_t parseHex(const std::string& text) {
    return digitsValue(text, skipBlanks(text), 16);
}

std::string decimalText(uint64_t value) {
    return std::to_string(value);
}

// Digits come out lowest first, so each goes in front. Zero needs its own case because the loop
// would leave the text empty.
std::string decimal128Text(unsigned __int128 value) {
    if (value == 0)
        return "0";
    std::string digits;
    for (; value != 0; value /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    return digits;
}

bool ParseTimeToSeconds(std::string& text) {
    std::vector<std::string> fields = nonEmptyFields(text, ':');
    if (fields.empty())
        return false;
    // Hours are signed: a negative count is refused rather than read as a huge one.
    size_t pos = skipBlanks(fields[0]);
    bool negative = false;
    // Only the first field may carry a sign; "-0" passes as 0.
    if (pos < fields[0].size() && (fields[0][pos] == '-' || fields[0][pos] == '+')) {
        negative = fields[0][pos] == '-';
        ++pos;
    }
    uint64_t hours = digitsValue(fields[0], pos, 10);
    if (negative && hours != 0)
        return false;
    // 128 bits hold even a saturated first field times 3600, so one range check at the end is
    // enough.
    unsigned __int128 total = hours;
    // Each further field multiplies what came before by 60: "1:02:03" gives 1, 62, 3723. A single
    // field therefore counts as seconds, and "1:30" gives 90. Fields after the third are ignored.
    for (size_t i = 1; i < fields.size() && i < 3; ++i) {
        uint64_t part = parseDecimal(fields[i]);
        if (part > 59)
            return false;
        total = total * 60 + part;
    }
    if (total > kLargest)
        return false;
    text = decimalText(static_cast<uint64_t>(total));
    return true;
}

void FormatSecondsAsTime(std::string& text) {
    uint64_t seconds = parseDecimal(text);
    char buffer[64];
    if (seconds >= 3600)
        std::snprintf(buffer, sizeof buffer, "%llu:%02u:%02u",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    else if (seconds >= 60)
        std::snprintf(buffer, sizeof buffer, "%u:%02u", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(seconds));
    text = buffer;
}

bool NormalizeTimeText(std::string& text) {
    if (text.empty())
        return false;
    std::string seconds = text;
    if (!ParseTimeToSeconds(seconds))
        return false;
    // The first field has no upper limit, so the round trip carries it: "90" becomes "1:30" and
    // "90:00" becomes "1:30:00".
    FormatSecondsAsTime(seconds);
    text = seconds;
    return true;
}

bool NormalizeDecimalText(std::string& text) {
    const std::string typed = text;
    text = decimalText(parseDecimal(typed));
    // The comparison catches what allDigits lets through: "007" becomes "7" and a number beyond 64
    // bits becomes the largest one, both answering false. Empty text becomes "0", also false.
    return allDigits(typed) && text == typed;
}

void NormalizeHexText(std::string& text, int digits) {
    if (text.empty())
        return;
    if (text == "x" || text == "X") {
        text = "X";
        return;
    }
    // A negative `digits` counts as 0; converted directly to size_t it would ask for a huge
    // string.
    const size_t count = digits > 0 ? static_cast<size_t>(digits) : 0;
    std::string result(count, '0');
    const size_t take = text.size() < count ? text.size() : count;
    // Both indexes count from the right end. With four digits, "12345" gives "2345" and "1g3"
    // gives "0103", the "g" leaving the prefilled zero.
    for (size_t i = 0; i < take; ++i) {
        char c = text[text.size() - take + i];
        if (hexDigitValue(c) >= 0)
            result[count - take + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    text = result;
}

std::vector<std::string> nonEmptyFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            fields.push_back(text.substr(start, end - start));
        // After the last field `end` is text.size(), so `start` moves past it and the loop ends.
        start = end + 1;
    }
    return fields;
}

std::string doubleQuotes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out;
}

bool isDecimalDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char d) { return d >= '0' && d <= '9'; });
}

bool isHexDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char d) { return hexDigitValue(d) >= 0; });
}

} // namespace stimforge
