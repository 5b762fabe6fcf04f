#pragma once
// The Pin / Register Actions page's rows as values: the time unit, the repeat, the signal columns and the
// timetable as the page reads them from its grids once, and the workbook section and the TSL processes
// written from them, without a grid.
#include <iosfwd>
#include <string>
#include <vector>

namespace stimforge {

class SignalCatalog;

struct PinRegActionsRows {
    static constexpr const char* kSection = "## PINREGACTIONS";
    static constexpr const char* kNoRepeat = "No Repeat";

    // One point in time: its time cell and one value per signal column, as they stand.
    struct Row {
        std::string time;
        std::vector<std::string> values;
    };

    std::string unit; // the unit code of the time-units grid
    bool repeatOn = false;
    std::string repeatValue;
    std::vector<std::string> signals; // the titles of the signal columns
    std::vector<Row> rows;            // the used data rows, also those without a time
};

// The section: its name, the unit, the repeat (or "No Repeat"), the titles, then each row's time and
// values, every group ended by "--", and "&".
void writePinRegActionsSection(std::ostream& out, const PinRegActionsRows& actions);

// One process per row with a time, at `level`: it waits for its time, reports it and drives the row's
// values, then waits for the table's next period or for good.
void writePinRegActionsTsl(std::ostream& out, int level, const PinRegActionsRows& actions,
                           const SignalCatalog& catalog);

} // namespace stimforge
