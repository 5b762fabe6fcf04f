#pragma once
// Texts and small rules the Advanced Pin / Register page's grids, workbook section and TSL share.
#include "TextRules.h"

#include <string>

namespace stimforge::advanced {

// Drop-down lists: trigger types, signal types of a condition, comparisons.
inline const char* const kTypeList = "Cont\tContinuous|1x\t One Time";
inline const char* const kSignalTypeList = "SFR\tSFR|Bit\tBitfield|Pin\tPin|Any\tAny Signal";
inline const char* const kComparisonList = "=|!=|<=|>=|<|>";

// Column tips: the triggers grid's start, the conditions grid's, and the entries of one column.
inline const char* const kTriggerTipString = "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|decimal|EMPTY_TIP|";
inline const char* const kConditionTipString =
    "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|decimal|EMPTY_TIP|";
inline const char* const kBinaryTip = "binary|";
inline const char* const kHexTip = "hex|";
inline const char* const kNoTip = "EMPTY_TIP|";

inline const char* const kContinuous = "Cont";
inline const char* const kOneTime = "1x";
inline const char* const kSfr = "SFR";
inline const char* const kBit = "Bit";
inline const char* const kPin = "Pin";
inline const char* const kAny = "Any";
inline const char* const kPc = "PC";
inline const char* const kCycles = "cyc";
inline const char* const kHms = "h:m:s";

// The signal types as row data: 0 "SFR", 1 "Bit", 2 "Pin", 3 "Any" (and anything else).
constexpr int kAnyIndex = 3;
inline int signalTypeIndex(const std::string& type) {
    return type == kSfr ? 0 : type == kBit ? 1 : type == kPin ? 2 : kAnyIndex;
}
// The catalogue's name list of a signal type below kAnyIndex (lists 6, 7 and 8).
inline int signalListOf(int typeIndex) {
    return 6 + typeIndex;
}

// The signal name a column title stands for: a bit field's title may carry its width, "NAME (3)".
inline std::string signalNameOf(const std::string& title) {
    if (title.size() < 4 || title.back() != ')')
        return title;
    const size_t open = title.rfind(" (");
    if (open == std::string::npos || open + 3 >= title.size())
        return title;
    const std::string count = title.substr(open + 2, title.size() - open - 3);
    if (count.find_first_not_of("0123456789") != std::string::npos)
        return title;
    return title.substr(0, open);
}

// A re-arm delay for its unit: a time in "h:m:s" ("0" when it is none), else the decimal number of its
// leading digits ("0" when there are none).
inline std::string checkedDelay(std::string delay, const std::string& unit) {
    if (unit == kHms) {
        if (!NormalizeTimeText(delay))
            delay = "0";
    } else {
        NormalizeDecimalText(delay);
    }
    return delay;
}

// A condition's wait for its unit: as a delay, but at least 1.
inline std::string checkedWait(std::string wait, const std::string& unit) {
    if (unit == kHms) {
        if (!NormalizeTimeText(wait))
            wait = "1";
    } else {
        NormalizeDecimalText(wait);
    }
    return wait == "0" ? std::string("1") : wait;
}

} // namespace stimforge::advanced
