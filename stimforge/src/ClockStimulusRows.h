#pragma once
// The Clock Stimulus page's rows as values: what the page reads from its grid once, and the workbook
// section and the TSL processes written from them, without a grid.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace stimforge {

class SignalCatalog;

// One clock, its cells as they stand in the grid row.
struct ClockRow {
    // The Begin and End conditions of the start of the simulation, and the start as the workbook holds it.
    static constexpr const char* kAtStart = "At Start";
    static constexpr const char* kNever = "Never";
    static constexpr const char* kSavedAtStart = "Always";
    static constexpr const char* kPcPrefix = "PC = ";

    std::string label;
    std::string pin;
    std::string initial;
    std::string lowCycles;
    std::string highCycles;
    std::string begin;
    std::string end;
    std::string comment;
};

// A condition's text with its trailing unit word `from` replaced by `to`; a "cyc" inside a symbol name, and
// the symbol or address of a program-counter condition, are no unit.
std::string replaceTrailingUnit(const std::string& text, const std::string& from, const std::string& to);

// "## CLOCK", eight lines per row (Label, Pin, Begin, End, Initial, High Cycles, Low Cycles, Comments) and
// "--" after each, then "&".
void writeClockSection(std::ostream& out, const std::vector<ClockRow>& rows);

// One process per row whose Pin, Initial, cycles, Begin and End are all set, at `level`. The answer is the
// indexes of the rows left out because a half cycle of 0 cycles would loop without time passing (rows
// with an empty cell are unfinished and left out without a word).
std::vector<size_t> writeClockTsl(std::ostream& out, int level, const std::vector<ClockRow>& rows,
                                  const SignalCatalog& catalog);

} // namespace stimforge
