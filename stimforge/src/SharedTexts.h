#pragma once
// Texts several pages share: the placeholders that stand in empty cells (never written to TSL), the
// time-unit list and the message of a label used twice.
namespace stimforge {

inline const char* const kBrowseForFilename = "Browse for Filename";
inline const char* const kClickToAddSignals = "Click here to Add Signals";
inline const char* const kOptional = "(optional)";
inline const char* const kTimeUnitList =
    "cyc\tInstruction Cycles|h:m:s\tHours:Minutes:Seconds|ms\tmilliseconds|"
    "us\tmicroseconds|ns\tnanoseconds";
// A column whose tip list entry is this shows an empty tip.
inline const char* const kEmptyTip = "EMPTY_TIP";

inline const char* const kLabelInUse = "This label is already being used.";
inline const char* const kUnsafeCellText =
    "A cell may not hold \"--\", \"&\" or a section name alone, nor a line break.";
inline const char* const kUnsafeFileName = "A file name may not hold a double quote or a line break.";

} // namespace stimforge
