// The Advanced Pin / Register page's workbook section "## ADVPINREGACTIONS", and the conversion of the
// oldest workbooks' "## STIMULUS" section into triggers and conditions.
#include "AdvancedPinRegPage.h"

#include "AdvancedPinRegTexts.h"
#include "BuilderCore.h"
#include "GridTooltip.h"
#include "TextRules.h"
#include "Workbook.h"
#include "WorkbookReader.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <unordered_map>

namespace stimforge {

using namespace advanced;
using TC = AdvancedPinRegPage::TriggerColumn;
using CC = AdvancedPinRegPage::ConditionColumn;

// --- the oldest workbooks' stimulus section, as read ---

struct LegacyStep {
    uint64_t time = 0;
    std::vector<std::pair<std::string, std::string>> assignments; // signal, value (a cell's text)
};

struct LegacyGroup {
    size_t steps = 0;
    uint64_t lastTime = 0;
};

struct LegacyDefinition {
    size_t line = 0;       // of the name; the other four lines follow it
    std::string name;      // a cell's text
    std::string condition; // signal, blank, two-character comparison, blank, value
    std::string repeat;    // "No", or a number, a blank and more
    std::string comment;   // a cell's text
    std::string unitIndex;
};

struct LegacyStimulus {
    std::vector<std::string> signals; // cells' texts
    std::vector<LegacyStep> steps;
    std::vector<LegacyGroup> groups;
    std::vector<LegacyDefinition> definitions;
};

// One converted step: the trigger's cells from Condition to the unit, and the condition row's cells.
struct LegacyStepCells {
    std::array<std::string, 4> trigger;
    std::array<std::string, AdvancedPinRegPage::ConditionColumn::Count> condition;
};

namespace {

constexpr int kRowBlock = 12;

// The units of the old definitions, by index.
const std::array<const char*, 9> kLegacyUnits = {"ic", "fs", "ps", "ns", "us", "ms", "sec", "min", "hr"};

std::string trimmedOf(const std::string& text, const char* characters) {
    size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

// "signal <= value": the value loses its blanks and quotes at both ends; a line without "<=" is a signal
// without a value.
std::pair<std::string, std::string> readAssignment(const std::string& line) {
    size_t arrow = line.find("<=");
    if (arrow == std::string::npos)
        return {line, std::string()};
    std::string signal = line.substr(0, arrow);
    signal.erase(signal.find_last_not_of(" \t") + 1);
    return {signal, trimmedOf(line.substr(arrow + 2), " \t\"'")};
}

// The signal list: pairs of a name and an unused line, in groups ended by "--", the list by "&".
void readLegacySignals(WorkbookReader& in, LegacyStimulus& old) {
    std::string line;
    while (in.next(line) && line != "&") {
        if (line == "--")
            continue;
        old.signals.push_back(in.cell(line));
        std::string unused;
        if (!in.next(unused) || unused == "&")
            return;
    }
}

// Step groups, each ended by "&": a time, assignment lines, "--". A "--" where a step would start begins
// the definitions. False when the input ended first.
bool readLegacySteps(WorkbookReader& in, LegacyStimulus& old) {
    LegacyGroup group;
    auto endGroup = [&] {
        old.groups.push_back(group);
        group = LegacyGroup{};
    };
    std::string line;
    while (in.next(line)) {
        if (line == "--") {
            if (group.steps != 0)
                endGroup();
            return true;
        }
        if (line == "&") {
            endGroup();
            continue;
        }
        LegacyStep step;
        step.time = parseDecimal(line);
        bool groupEnded = false;
        while (in.next(line) && line != "--") {
            if (line == "&") {
                groupEnded = true;
                break;
            }
            auto [signal, value] = readAssignment(line);
            step.assignments.push_back({signal, in.cell(value)});
        }
        group.lastTime = step.time;
        ++group.steps;
        old.steps.push_back(std::move(step));
        if (groupEnded)
            endGroup();
    }
    if (group.steps != 0)
        endGroup();
    return false;
}

// Five lines per definition; "--" between them is skipped, "&" ends the section. A definition cut short
// by the end of the input keeps what it has.
void readLegacyDefinitions(WorkbookReader& in, LegacyStimulus& old) {
    std::string line;
    while (in.next(line) && line != "&") {
        if (line == "--")
            continue;
        LegacyDefinition d;
        d.line = in.lineNumber();
        d.name = in.cell(line);
        bool complete =
            in.next(d.condition) && in.next(d.repeat) && in.next(d.comment) && in.next(d.unitIndex);
        d.comment = in.cell(d.comment, d.line + 3);
        old.definitions.push_back(std::move(d));
        if (!complete)
            return;
    }
}

LegacyStimulus readLegacyStimulus(WorkbookReader& in) {
    LegacyStimulus old;
    readLegacySignals(in, old);
    if (readLegacySteps(in, old))
        readLegacyDefinitions(in, old);
    return old;
}

// A unit index that is no index of the table gives cycles.
std::string legacyUnit(const std::string& index) {
    const bool digits = !index.empty() && index.find_first_not_of("0123456789") == std::string::npos;
    const uint64_t x = digits ? parseDecimal(index) : kLegacyUnits.size();
    if (x >= kLegacyUnits.size() || x == 0)
        return kCycles;
    return kLegacyUnits[x];
}

std::string legacyType(int fieldType) {
    if (fieldType == 6)
        return kPin;
    if (fieldType >= 100 && fieldType <= 102)
        return kBit;
    if (fieldType == 120 || fieldType == 121)
        return kSfr;
    return kAny;
}

struct LegacyCondition {
    std::string type = kAny;
    std::string signal;
    std::string comparison;
    std::string value;
};

// The condition of a definition: a signal of a known type compared with a value, or any signal.
LegacyCondition legacyCondition(const LegacyDefinition& d, const SignalCatalog& catalog, WorkbookReader& in) {
    LegacyCondition condition;
    const size_t blank = d.condition.find(' ');
    // A condition too short to hold a comparison and a value is none.
    if (blank == std::string::npos || d.condition.size() <= blank + 4)
        return condition;
    const std::string signal = d.condition.substr(0, blank);
    std::optional<SfrFieldType> field = catalog.GetFieldType(signal);
    const std::string type = field ? legacyType(field->type) : std::string(kAny);
    if (type == kAny)
        return condition;
    condition.type = type;
    condition.signal = signal;
    condition.comparison = in.cell(d.condition.substr(blank + 1, 2), d.line + 1);
    if (condition.comparison == "==")
        condition.comparison = "=";
    condition.value = in.cell(d.condition.substr(blank + 4), d.line + 1);
    return condition;
}

// A definition and its group as the cells of its steps: a continuous trigger re-arms each step at the
// group's period, its repeat number plus the time left to the group's last step.
class LegacyDefinitionCells {
public:
    LegacyDefinitionCells(const LegacyDefinition& d, const LegacyGroup& group, LegacyCondition condition)
        : cDefinition(d), cGroup(group), cCondition(std::move(condition)), cUnit(legacyUnit(d.unitIndex)) {
        const size_t blank = d.repeat.find(' ');
        cContinuous = d.repeat != "No" && blank != std::string::npos;
        cRearm = cContinuous ? parseDecimal(d.repeat.substr(0, blank)) : 0;
    }

    LegacyStepCells step(const std::string& name, uint64_t time) const {
        std::string delay;
        if (cContinuous) {
            // Never below 0 for steps out of order.
            const unsigned __int128 total = static_cast<unsigned __int128>(cRearm) + cGroup.lastTime;
            delay = decimal128Text(total > time ? total - time : 0);
        }
        return {{name, cContinuous ? kContinuous : kOneTime, delay, cContinuous ? cUnit : std::string()},
                {name, cCondition.type, cCondition.signal, cCondition.comparison, cCondition.value,
                 decimalText(time), cUnit, cDefinition.comment}};
    }

private:
    const LegacyDefinition& cDefinition;
    const LegacyGroup& cGroup;
    LegacyCondition cCondition;
    std::string cUnit;
    bool cContinuous = false;
    uint64_t cRearm = 0;
};

} // namespace

// --- the section ---

void writeAdvancedPinRegSection(std::ostream& out, const AdvancedPinRegRows& rows) {
    out << AdvancedPinRegPage::kSection << '\n';
    for (const std::string& signal : rows.signals)
        out << signal << '\n';
    out << "--\n";
    for (const AdvancedPinRegRows::Trigger& trigger : rows.triggers) {
        out << trigger.enable << '\n';
        for (const std::string* cell : {&trigger.condition, &trigger.type, &trigger.delay, &trigger.unit})
            out << *cell << '\n';
        for (const std::string& value : trigger.values)
            out << value << '\n';
        out << "--\n";
    }
    out << "&\n--\n";
    for (const AdvancedPinRegRows::Condition& c : rows.conditions) {
        for (const std::string* cell :
             {&c.name, &c.type, &c.signal, &c.comparison, &c.value, &c.wait, &c.unit, &c.comment})
            out << *cell << '\n';
        out << "--\n";
    }
    out << "&\n";
}

void AdvancedPinRegPage::SaveSection(std::ostream& out) {
    writeAdvancedPinRegSection(out, readRows());
    cModified = false;
}

void AdvancedPinRegPage::LoadSection(WorkbookReader& in, const std::string& format) {
    if (!gridReady())
        return;
    if (format.compare(Workbook::kLegacyFormat) <= 0) {
        ReadLegacyStimulus(in);
        return;
    }
    if (format.compare(Workbook::kFormat) > 0 || !in.skipPast(kSection))
        return;
    clearGrids();
    SetSignalColumnTip("");
    std::string next;
    if (readSignalTitles(in) && readTriggerRows(in, next))
        readConditionRows(in, next);
    finishLoad();
}

bool AdvancedPinRegPage::readSignalTitles(WorkbookReader& in) {
    cTriggers->setColumns(TC::FirstSignal);
    cSignalEnd = TC::FirstSignal;
    std::string line;
    while (in.next(line) && line != "&") {
        if (line == "--") {
            showTriggerTips();
            return true;
        }
        if (!in.takeCells(static_cast<uint64_t>(cTriggers->rows())))
            return false;
        const std::string title = in.cell(line);
        const int column = cSignalEnd++;
        cTriggers->setColumns(column + 1);
        cTriggers->setText(0, column, title);
        cTriggers->setColumnAlignment(column, kAlignRightCentre);
        SetSignalColumnTip(title);
    }
    return false;
}

bool AdvancedPinRegPage::readTriggerRows(WorkbookReader& in, std::string& next) {
    std::string line;
    int row = 1;
    bool sectionPartEnded = false;
    while (!sectionPartEnded && in.next(line)) {
        if (line == "&")
            break;
        if (line == "--")
            continue;
        if (!in.takeCells(static_cast<uint64_t>(cTriggers->columns())))
            return false;
        if (cTriggers->rows() < row + 4)
            cTriggers->setRows(cTriggers->rows() + kRowBlock);
        cTriggers->addRow(row, "");
        cTriggers->setCheckState(row, TC::Enable, parseDecimal(line) == kChecked ? kChecked : kUnchecked);
        // Lines past the row's last signal column are dropped.
        for (int column = TC::Condition; in.next(line) && line != "--"; ++column) {
            if (line == "&") {
                sectionPartEnded = true;
                break;
            }
            if (column < cSignalEnd)
                cTriggers->setText(row, column, in.cell(line));
        }
        ++row;
    }
    cLastTriggerRow = std::max(cLastTriggerRow, row - 1);
    if (line != "&" && !sectionPartEnded)
        return false;
    // The "--" between the triggers and the conditions.
    return in.next(next);
}

void AdvancedPinRegPage::readConditionRows(WorkbookReader& in, std::string first) {
    // A file without the "--" after the triggers starts its conditions at once.
    bool pending = first != "--";
    std::string line = first;
    int row = 1;
    for (;;) {
        if (!pending && !in.next(line))
            break;
        pending = false;
        if (line == "&")
            break;
        if (line == "--")
            continue;
        const std::string name = in.cell(line);
        NoteConditionNumber(name);
        if (cConditions->rows() < row + 4)
            cConditions->setRows(cConditions->rows() + kRowBlock);
        if (!name.empty())
            addConditionName(name);
        cConditions->addRow(row, name);
        cConditions->setBackColour(row, CC::Name, row, CC::Name, cConditions->fixedBackColour());
        bool sectionEnded = false;
        for (int column = CC::SignalType; in.next(line) && line != "--"; ++column) {
            if (line == "&") {
                sectionEnded = true;
                break;
            }
            if (column >= CC::Count)
                continue;
            const std::string text = in.cell(line);
            cConditions->setText(row, column, text);
            if (column == CC::SignalType)
                cConditions->setRowData(row, signalTypeIndex(text));
        }
        ++row;
        if (sectionEnded)
            break;
    }
    cLastConditionRow = std::max(cLastConditionRow, row - 1);
    shadeNames(row);
}

// Whatever was read, the page ends with its end column after the signal columns, its tips, and at least
// one trigger and one condition row.
void AdvancedPinRegPage::finishLoad() {
    cTriggers->setColumns(cSignalEnd);
    cTriggers->setColumns(cSignalEnd + 1);
    setEndColumn(cSignalEnd);
    cTriggers->fitColumnWidths(TC::FirstSignal, cSignalEnd);
    showTriggerTips();
    showConditionNames();
    if (UsedTriggerRows() <= 1)
        MakeTriggerRow(1);
    // Rows that hold no condition would not be saved; the page starts again from its one condition of
    // any signal, which is (so that a saved file reads back the same).
    if (UsedConditionRows() <= 1) {
        clearConditionRows();
        MakeConditionRow(1);
    }
}

// --- the oldest workbooks ---

void AdvancedPinRegPage::ReadLegacyStimulus(WorkbookReader& in) {
    if (!in.skipPast(kLegacySection))
        return;
    clearGrids();
    SetSignalColumnTip("");
    const LegacyStimulus old = readLegacyStimulus(in);
    // A trigger row for every step, a signal column for every signal.
    const uint64_t columns = old.signals.size() + TC::FirstSignal + 1;
    if (!in.takeCells((old.steps.size() + 1) * columns))
        return;
    addLegacyStepTriggers(old, addLegacySignalColumns(old.signals));
    const size_t defined = addLegacyConditions(old, in);
    // Steps without a definition keep no placeholder for a condition that does not exist.
    for (size_t i = defined; i < old.steps.size(); ++i)
        cTriggers->setText(static_cast<int>(i) + 1, TC::Condition, "");
    cTriggers->fitColumnWidths(TC::Condition, cSignalEnd);
    cConditions->fitColumnWidths(0, CC::Count - 1);
    finishLoad();
}

std::unordered_map<std::string, int>
AdvancedPinRegPage::addLegacySignalColumns(const std::vector<std::string>& names) {
    cTriggers->setColumns(TC::FirstSignal);
    cSignalEnd = TC::FirstSignal;
    std::unordered_map<std::string, int> columnOf; // by signal name
    for (const std::string& name : names) {
        if (name.empty() || !columnOf.emplace(signalNameOf(name), cSignalEnd).second)
            continue;
        const int column = cSignalEnd++;
        cTriggers->setColumns(column + 1);
        cTriggers->setText(0, column, name);
        cTriggers->setColumnAlignment(column, kAlignRightCentre);
        SetSignalColumnTip(name);
    }
    cTriggers->setColumns(cSignalEnd + 1);
    setEndColumn(cSignalEnd);
    return columnOf;
}

// Each step is a trigger; its condition is a placeholder (the step's number) until its definition.
void AdvancedPinRegPage::addLegacyStepTriggers(const LegacyStimulus& old,
                                               const std::unordered_map<std::string, int>& columnOf) {
    for (size_t i = 0; i < old.steps.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        MakeTriggerRow(row);
        cTriggers->setText(row, TC::Condition, decimalText(static_cast<uint64_t>(row)));
        for (const auto& [signal, value] : old.steps[i].assignments) {
            auto column = columnOf.find(signalNameOf(signal));
            if (column != columnOf.end())
                cTriggers->setText(row, column->second, value);
        }
    }
}

// The k-th definition names the steps of the k-th group: each becomes a condition of its own, named after
// the definition, with its trigger. The answer is the number of steps a definition covered.
size_t AdvancedPinRegPage::addLegacyConditions(const LegacyStimulus& old, WorkbookReader& in) {
    ProcessNames names(catalog());
    size_t step = 0;
    for (size_t k = 0; k < old.definitions.size() && k < old.groups.size(); ++k) {
        const LegacyDefinition& d = old.definitions[k];
        const LegacyDefinitionCells cells(d, old.groups[k], legacyCondition(d, catalog(), in));
        for (size_t s = 0; s < old.groups[k].steps && step < old.steps.size(); ++s, ++step) {
            const std::string name = names.UniqueProcessName(d.name.empty() ? std::string("COND") : d.name);
            addLegacyStep(static_cast<int>(step) + 1, cells.step(name, old.steps[step].time));
        }
    }
    shadeNames(1);
    cLastConditionRow = std::max(cLastConditionRow, static_cast<int>(step));
    return step;
}

void AdvancedPinRegPage::addLegacyStep(int row, const LegacyStepCells& cells) {
    addConditionName(cells.condition[CC::Name]);
    if (cConditions->rows() < row + 4)
        cConditions->setRows(cConditions->rows() + kRowBlock);
    for (int c = TC::Condition; c <= TC::DelayUnit; ++c)
        cTriggers->setText(row, c, cells.trigger[c - TC::Condition]);
    for (int c = 0; c < CC::Count; ++c)
        cConditions->setText(row, c, cells.condition[c]);
    cConditions->setRowData(row, signalTypeIndex(cells.condition[CC::SignalType]));
}

} // namespace stimforge
