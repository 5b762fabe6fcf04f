#include "ClockStimulusRows.h"

#include "PageViews.h"
#include "SignalCatalog.h"
#include "TextRules.h"
#include "TslFile.h"

#include <ostream>

namespace stimforge {

namespace {

// A Begin or End condition as the generator reads it.
struct Condition {
    ConditionKind kind = ConditionKind::StartOrNever;
    std::string value; // program counter: symbol or address
    std::string pin;
    std::string level; // "'1'" or "'0'"
};

Condition readConditionText(const std::string& text);

// A pin the simulator can drive or watch: a one-bit signal of the device.
bool isPin(const std::string& name, const SignalCatalog& catalog) {
    const std::optional<SfrFieldType> field = catalog.GetFieldType(name);
    return field && isOneBitType(field->type);
}

// Only a workbook gives a condition the page's controls never make: a program counter of no address or
// label ("PC = ", "PC = 1 2"), cycles that are no number ("abc cyc"), or a level of no pin. Such a
// condition is taken as none, as the page takes a program counter the program lost.
bool isWritable(const Condition& c, const std::string& text, const SignalCatalog& catalog) {
    switch (c.kind) {
    case ConditionKind::ProgramCounter:
        return catalog.IsProgramLabel(c.value) || isHexDigits(c.value);
    case ConditionKind::Cycle:
        return isDecimalDigits(text.substr(0, text.size() - std::string(" ic").size()));
    case ConditionKind::Pin:
        return isPin(c.pin, catalog);
    case ConditionKind::StartOrNever:
        break;
    }
    return true;
}

Condition readCondition(const std::string& text, const SignalCatalog& catalog) {
    Condition c = readConditionText(text);
    return isWritable(c, text, catalog) ? c : Condition();
}

Condition readConditionText(const std::string& text) {
    Condition c;
    const size_t is = text.find(" is ");
    if (text.starts_with(ClockRow::kPcPrefix)) {
        c.kind = ConditionKind::ProgramCounter;
        c.value = text.substr(std::string(ClockRow::kPcPrefix).size());
    } else if (text.ends_with(" ic")) {
        c.kind = ConditionKind::Cycle;
    } else if (is != std::string::npos && (text.ends_with("High") || text.ends_with("Low"))) {
        c.kind = ConditionKind::Pin;
        c.pin = text.substr(0, is);
        c.level = text.ends_with("High") ? "'1'" : "'0'";
    }
    return c;
}

// A clock row ready to be written: its cycles read, its conditions in the units TSL writes.
struct ClockProcess {
    const ClockRow& row;
    uint64_t lowCycles;
    uint64_t highCycles;
    std::string end; // the End text, for a cycle condition
    Condition start;
    Condition stop;
};

bool isFinished(const ClockRow& row) {
    return !row.pin.empty() && !row.initial.empty() && !row.lowCycles.empty() && !row.highCycles.empty() &&
           !row.begin.empty() && !row.end.empty();
}

std::string pcCondition(const Condition& c, const SignalCatalog& catalog) {
    return "PC == " + (catalog.IsProgramLabel(c.value) ? c.value : "16#" + c.value + "#");
}

// The wait before the clock starts; nothing for the start of the simulation.
void writeStartWait(std::ostream& out, int level, const ClockProcess& p, const std::string& begin,
                    const SignalCatalog& catalog) {
    const std::string& J = tslIndent(level);
    switch (p.start.kind) {
    case ConditionKind::ProgramCounter:
        out << J << "wait until " << pcCondition(p.start, catalog) << ";\n";
        break;
    case ConditionKind::Cycle:
        out << J << "wait for " << begin << ";\n";
        break;
    case ConditionKind::Pin:
        out << J << "wait until " << p.start.pin << " == " << p.start.level << ";\n";
        break;
    case ConditionKind::StartOrNever:
        break;
    }
}

// The pin at one level for `cycles`, cut short and left by the End condition.
void writeHalfCycle(std::ostream& out, int level, const ClockProcess& p, const char* pinLevel,
                    uint64_t cycles, const SignalCatalog& catalog) {
    const std::string& K = tslIndent(level);
    const std::string& M = tslIndent(level + 1);
    const std::string n = decimalText(cycles);
    out << K << p.row.pin << " <= " << pinLevel << ";\n";
    switch (p.stop.kind) {
    case ConditionKind::StartOrNever:
        out << K << "wait for " << n << " ic;\n";
        break;
    case ConditionKind::ProgramCounter:
        out << K << "wait until " << pcCondition(p.stop, catalog) << " for " << n << " ic;\n";
        out << K << "exit when " << pcCondition(p.stop, catalog) << ";\n";
        break;
    case ConditionKind::Cycle:
        out << K << "if " << p.end << " - now() < " << n << " ic then\n";
        out << M << "wait for " << p.end << " - now();\n";
        out << K << "else\n";
        out << M << "wait for " << n << " ic;\n";
        out << K << "end if;\n";
        out << K << "exit when now() >= " << p.end << ";\n";
        break;
    case ConditionKind::Pin:
        out << K << "wait until " << p.stop.pin << " == " << p.stop.level << " for " << n << " ic;\n";
        out << K << "exit when " << p.stop.pin << " == " << p.stop.level << ";\n";
        break;
    }
}

// The loop of two half cycles, the initial level first, and the pin left at the other level after it.
void writeLoop(std::ostream& out, int level, const ClockProcess& p, const SignalCatalog& catalog) {
    const std::string& J = tslIndent(level);
    const bool startsHigh = p.row.initial == "High";
    out << J << "loop\n";
    if (startsHigh) {
        writeHalfCycle(out, level + 1, p, "'1'", p.highCycles, catalog);
        writeHalfCycle(out, level + 1, p, "'0'", p.lowCycles, catalog);
    } else {
        writeHalfCycle(out, level + 1, p, "'0'", p.lowCycles, catalog);
        writeHalfCycle(out, level + 1, p, "'1'", p.highCycles, catalog);
    }
    out << J << "end loop;\n";
    out << J << p.row.pin << " <= " << (startsHigh ? "'0'" : "'1'") << ";\n";
}

void writeClockProcess(std::ostream& out, int level, const ClockProcess& p, const std::string& begin,
                       const SignalCatalog& catalog) {
    const std::string& I = tslIndent(level);
    const std::string& J = tslIndent(level + 1);
    const ClockRow& row = p.row;
    // A label the simulator cannot read as one name, or one an earlier process has, is left off; the
    // clock runs all the same.
    const std::string label = catalog.IsAcceptedLabel(row.label) && catalog.ClaimProcessLabel(row.label)
                                  ? row.label
                                  : std::string();
    if (!row.comment.empty())
        out << I << "// " << row.comment << '\n';
    out << I << (label.empty() ? "" : label + ": ") << "process is\n" << I << "begin\n";
    if (!row.comment.empty())
        out << J << "report \"" << doubleQuotes(row.comment) << "\";\n";
    writeStartWait(out, level + 1, p, begin, catalog);
    writeLoop(out, level + 1, p, catalog);
    // A clock stopped at a cycle count has reached its end: the process waits for good.
    if (p.stop.kind == ConditionKind::Cycle)
        out << J << "wait;\n";
    out << I << "end process" << (label.empty() ? "" : " " + label) << ";\n\n";
}

} // namespace

std::string replaceTrailingUnit(const std::string& text, const std::string& from, const std::string& to) {
    // A program-counter condition ends in a symbol, which may be named "cyc" or "ic" itself.
    if (text.starts_with(ClockRow::kPcPrefix))
        return text;
    return text.ends_with(from) ? text.substr(0, text.size() - from.size()) + to : text;
}

void writeClockSection(std::ostream& out, const std::vector<ClockRow>& rows) {
    out << "## CLOCK\n";
    for (const ClockRow& row : rows) {
        const std::string& begin = row.begin == ClockRow::kAtStart ? ClockRow::kSavedAtStart : row.begin;
        for (const std::string* cell : {&row.label, &row.pin, &begin, &row.end, &row.initial, &row.highCycles,
                                        &row.lowCycles, &row.comment})
            out << *cell << '\n';
        out << "--\n";
    }
    out << "&\n";
}

std::vector<size_t> writeClockTsl(std::ostream& out, int level, const std::vector<ClockRow>& rows,
                                  const SignalCatalog& catalog) {
    std::vector<size_t> skipped;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ClockRow& row = rows[i];
        // A pin of no name the device knows (a workbook's "R A1") is as no pin: the row is not finished.
        if (!isFinished(row) || !isPin(row.pin, catalog))
            continue;
        const uint64_t lowCycles = parseDecimal(row.lowCycles);
        const uint64_t highCycles = parseDecimal(row.highCycles);
        // A half cycle of no time would loop without time passing.
        if (lowCycles == 0 || highCycles == 0) {
            skipped.push_back(i);
            continue;
        }
        const std::string begin = replaceTrailingUnit(row.begin, " cyc", " ic");
        const std::string end = replaceTrailingUnit(row.end, " cyc", " ic");
        const ClockProcess process{
            row, lowCycles, highCycles, end, readCondition(begin, catalog), readCondition(end, catalog)};
        writeClockProcess(out, level, process, begin, catalog);
    }
    return skipped;
}

} // namespace stimforge
