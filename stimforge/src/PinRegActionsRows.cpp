#include "PinRegActionsRows.h"

#include "SignalCatalog.h"
#include "TextRules.h"
#include "TslFile.h"

#include <algorithm>
#include <ostream>

namespace stimforge {

namespace {

const char* const kHms = "h:m:s";

// A time's value in the unit of generation (seconds for "h:m:s").
uint64_t timeValue(const std::string& text, bool hms) {
    std::string time = trimBlanks(text);
    if (hms)
        ParseTimeToSeconds(time);
    return parseDecimal(time);
}

// "name <= literal;" for a value of a signal; empty for no value, "X", a signal the device does not
// know, or a value read from a workbook that the signal's radix cannot write ("zz" for a register).
std::string assignment(std::string name, std::string value, const SignalCatalog& catalog) {
    value = trimBlanks(value);
    if (value == "X")
        return std::string();
    catalog.ExpandKnownPortRegister(name, value);
    if (value.empty())
        return std::string();
    std::optional<SfrFieldType> field = catalog.GetFieldType(name);
    if (!field)
        return std::string();
    std::string literal;
    if (isOneBitType(field->type)) {
        literal = value[0] == '0' ? "'0'" : "'1'";
    } else if (isMultiBitType(field->type)) {
        std::string bits = std::string(16, '0') + value;
        size_t width = field->width > 0 ? static_cast<size_t>(field->width) : 0;
        literal = "B\"" + bits.substr(bits.size() - std::min(width, bits.size())) + "\"";
    } else {
        literal = "16#" + value + "#";
    }
    if (!catalog.IsReadableLiteral(literal))
        return std::string();
    return name + " <= " + literal + ";";
}

// A row with a time, as generated: its grid row and its time in the unit of generation.
struct TimedRow {
    const PinRegActionsRows::Row& row;
    uint64_t time;
};

} // namespace

void writePinRegActionsSection(std::ostream& out, const PinRegActionsRows& actions) {
    out << PinRegActionsRows::kSection << '\n';
    out << actions.unit << '\n';
    out << (actions.repeatOn ? actions.repeatValue : std::string(PinRegActionsRows::kNoRepeat)) << '\n';
    for (const std::string& signal : actions.signals)
        out << signal << '\n';
    out << "--\n";
    for (const PinRegActionsRows::Row& row : actions.rows) {
        out << row.time << '\n';
        for (const std::string& value : row.values)
            out << value << '\n';
        out << "--\n";
    }
    out << "&\n";
}

void writePinRegActionsTsl(std::ostream& out, int level, const PinRegActionsRows& actions,
                           const SignalCatalog& catalog) {
    const std::string unitCode = lowerCase(actions.unit);
    const bool hms = unitCode == kHms;
    const std::string unit = hms ? "sec" : unitCode == "cyc" ? "ic" : unitCode;
    std::vector<TimedRow> timed;
    uint64_t last = 0;
    for (const PinRegActionsRows::Row& row : actions.rows) {
        const std::string time = trimBlanks(row.time);
        if (time.empty())
            continue;
        timed.push_back({row, timeValue(time, hms)});
        last = std::max(last, timed.back().time);
    }
    // A period of 0 would restart the table at once, over and over, without time passing.
    const std::string repeatText = trimBlanks(actions.repeatValue);
    uint64_t repeat = timeValue(repeatText.empty() ? "1" : repeatText, hms);
    if (repeat == 0)
        repeat = 1;
    const std::string& I = tslIndent(level);
    const std::string& J = tslIndent(level + 1);
    for (const TimedRow& t : timed) {
        const std::string at = decimalText(t.time) + " " + unit;
        out << I << "process is\n" << I << "begin\n";
        out << J << "wait for " << at << ";\n";
        out << J << "report \"Stimulus actions after " << doubleQuotes(at) << "\";\n";
        for (size_t c = 0; c < actions.signals.size() && c < t.row.values.size(); ++c) {
            if (actions.signals[c].empty())
                continue;
            const std::string line = assignment(actions.signals[c], t.row.values[c], catalog);
            if (!line.empty())
                out << J << line << '\n';
        }
        if (actions.repeatOn) {
            const unsigned __int128 rest = static_cast<unsigned __int128>(repeat) + (last - t.time);
            if (rest != 0)
                out << J << "wait for " << decimal128Text(rest) << " " << unit << ";\n";
        } else {
            out << J << "wait;\n";
        }
        out << I << "end process;\n\n";
    }
}

} // namespace stimforge
