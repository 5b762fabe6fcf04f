// The Advanced Pin / Register page's TSL: one process per enabled trigger, waiting for its condition and
// then driving the trigger's signals, once or again after the re-arm delay.
#include "AdvancedPinRegRows.h"

#include "AdvancedPinRegTexts.h"
#include "Grid.h"
#include "SignalCatalog.h"
#include "StimulusPage.h"
#include "TextRules.h"
#include "TslFile.h"

#include <algorithm>
#include <ostream>

namespace stimforge {

using namespace advanced;
using Trigger = AdvancedPinRegRows::Trigger;
using Condition = AdvancedPinRegRows::Condition;

namespace {

// The unit as TSL writes it, with the amount in that unit: cycles are "ic", and hours, minutes and
// seconds become seconds. An amount that is no valid number keeps the number of its leading digits.
void tslAmount(std::string& amount, std::string& unit) {
    if (unit == kCycles)
        unit = "ic";
    if (unit == kHms) {
        if (!ParseTimeToSeconds(amount))
            NormalizeDecimalText(amount);
        unit = "sec";
    } else {
        NormalizeDecimalText(amount);
    }
}

// The TSL literal of a value for a signal; `signal` may become its bit-group name.
std::string FormatSignalValue(const SignalCatalog& catalog, std::string& signal, std::string value) {
    value = trimBlanks(value);
    catalog.ExpandKnownPortRegister(signal, value);
    std::optional<SfrFieldType> field = catalog.GetFieldType(signal);
    if (!field)
        return value;
    if (isOneBitType(field->type))
        return !value.empty() && value[0] == '0' ? "'0'" : "'1'";
    if (isMultiBitType(field->type)) {
        const std::string bits = std::string(16, '0') + value;
        const size_t width = std::min(field->width > 0 ? static_cast<size_t>(field->width) : 0, bits.size());
        return "B\"" + bits.substr(bits.size() - width) + "\"";
    }
    if (value.empty())
        value = "0";
    // A register's cell holds the hexadecimal digits its value was typed in: a program symbol spelt with
    // such digits alone ("FF") would write that symbol's address instead. Only the program counter's
    // value is an address or a label by choice.
    const bool number = signal != kPc && isHexDigits(value);
    if (!number && catalog.IsProgramLabel(value))
        return value;
    return "16#" + value + "#";
}

// The comment of the trigger's condition (none: nothing) above its process.
void WriteConditionComment(std::ostream& out, int level, const Condition* condition) {
    if (condition && !condition->comment.empty())
        out << tslIndent(level) << "// " << condition->comment << '\n';
}

bool isComparison(const std::string& comparison) {
    for (const char* known : {"=", "==", "!=", "<=", ">=", "<", ">"})
        if (comparison == known)
            return true;
    return false;
}

// A condition of a type other than "Any" that names no signal the device knows, or compares it in a
// way TSL cannot write: "wait until  == 0;", "wait until BOGUS == 1;" or "wait until TMR0 == 16#zz#;"
// is no TSL. Only a workbook gives such a condition; the page's own cells never hold one.
bool comparesNoSignal(const Condition& condition, const SignalCatalog& catalog) {
    if (condition.type.empty() || condition.type == kAny)
        return false;
    std::string signal = condition.signal;
    if (trimBlanks(signal).empty() || !isComparison(condition.comparison))
        return true;
    const std::string literal = FormatSignalValue(catalog, signal, condition.value);
    // The program counter is the page's own choice of signal, known to the device or not.
    if (signal != kPc && !catalog.GetFieldType(signal))
        return true;
    // A program-counter value may name a label the program no longer has; it is declared shared.
    const bool label = signal == kPc && catalog.IsProgramLabel(literal);
    return !label && !catalog.IsReadableLiteral(literal);
}

// The waits and the report of the trigger's condition; true when one of the waits lets time pass.
bool WriteConditionWait(std::ostream& out, int level, const Condition* condition,
                        const SignalCatalog& catalog) {
    if (!condition)
        return false;
    const std::string& J = tslIndent(level);
    std::string signal = condition->signal;
    const std::string comparison = condition->comparison == "=" ? std::string("==") : condition->comparison;
    const std::string literal = FormatSignalValue(catalog, signal, condition->value);
    bool timePasses = false;
    if (!condition->type.empty() && condition->type != kAny) {
        out << J << "wait until " << signal << " " << comparison << " " << literal << ";\n";
        timePasses = true;
    }
    std::string wait = condition->wait;
    std::string unit = condition->unit;
    if (!wait.empty() && !unit.empty()) {
        tslAmount(wait, unit);
        // A unit the simulator does not read (a workbook's "parsec") leaves the wait off.
        if (parseDecimal(wait) > 0 && isTslTimeUnit(unit)) {
            out << J << "wait for " << wait << " " << unit << ";\n";
            timePasses = true;
        }
    }
    const std::string comment = doubleQuotes(condition->comment);
    if (!comment.empty())
        out << J << "report \"" << comment << "\";\n";
    return timePasses;
}

// The trigger's values, each signal column's that is neither empty nor "X"; a column without a title
// (a file may give one) names no signal to drive.
void writeTriggerValues(std::ostream& out, int level, const Trigger& trigger,
                        const std::vector<std::string>& signals, const SignalCatalog& catalog) {
    const std::string& J = tslIndent(level);
    for (size_t c = 0; c < signals.size() && c < trigger.values.size(); ++c) {
        std::string signal = signalNameOf(trimBlanks(signals[c]));
        const std::string value = trimBlanks(trigger.values[c]);
        if (signal.empty() || value.empty() || value == "X")
            continue;
        const std::string literal = FormatSignalValue(catalog, signal, value);
        // A column a workbook titled with no signal of the device, or a value it gave that the signal's
        // radix cannot write, drives nothing.
        if (!catalog.GetFieldType(signal) || !catalog.IsReadableLiteral(literal))
            continue;
        out << J << signal << " <= " << literal << ";\n";
    }
}

// The end of a trigger's process: once for good, or again after the re-arm delay. False when nothing
// in the process lets time pass, so that "wait;" had to end it.
bool writeRearm(std::ostream& out, int level, const Trigger& trigger, bool timePasses) {
    const std::string& J = tslIndent(level);
    if (trigger.type != kContinuous) {
        out << J << "wait;\n";
        return true;
    }
    std::string delay = trigger.delay.empty() ? std::string("0") : trigger.delay;
    std::string unit = trigger.unit.empty() ? std::string("ic") : trigger.unit;
    tslAmount(delay, unit);
    // A unit the simulator does not read leaves the re-arm delay off, as a delay of 0.
    if (delay != "0" && isTslTimeUnit(unit)) {
        out << J << "wait for " << delay << " " << unit << ";\n";
        return true;
    }
    if (timePasses)
        return true;
    // Nothing in the process waits: it would run again and again at the same instant.
    out << J << "wait;\n";
    return false;
}

} // namespace

ProcessNames::ProcessNames(const SignalCatalog& catalog)
    : cLabelsElsewhere(catalog.LabelsUsedElsewhere(kAdvancedPageKind)) {}

std::string ProcessNames::UniqueProcessName(const std::string& name) {
    uint64_t& count = cCounts[name];
    std::string candidate;
    do {
        ++count;
        candidate = count == 1 ? name : name + "_" + decimalText(count);
    } while (cGiven.count(candidate) || cLabelsElsewhere.count(candidate));
    cGiven.insert(candidate);
    return candidate;
}

std::vector<std::string> writeAdvancedPinRegTsl(std::ostream& out, int level, const AdvancedPinRegRows& rows,
                                                const SignalCatalog& catalog,
                                                std::vector<std::string>* unsignalled) {
    const std::string& I = tslIndent(level);
    // The first condition row of each name, found once for all triggers.
    std::unordered_map<std::string, const Condition*> conditions;
    for (const Condition& condition : rows.conditions)
        conditions.emplace(condition.name, &condition);
    ProcessNames names(catalog);
    std::vector<std::string> endless;
    for (const Trigger& trigger : rows.triggers) {
        if (trigger.condition.empty() || trigger.enable != kChecked)
            continue;
        auto found = conditions.find(trigger.condition);
        const Condition* condition = found == conditions.end() ? nullptr : found->second;
        if (condition && comparesNoSignal(*condition, catalog)) {
            if (unsignalled &&
                std::find(unsignalled->begin(), unsignalled->end(), condition->name) == unsignalled->end())
                unsignalled->push_back(condition->name);
            continue;
        }
        // A condition name the simulator cannot read as one name (a workbook's "COND 1" or "begin") is
        // left off the process, as a label is; the trigger runs all the same.
        const std::string process =
            catalog.IsAcceptedLabel(trigger.condition) ? names.UniqueProcessName(trigger.condition) : "";
        WriteConditionComment(out, level, condition);
        out << I << (process.empty() ? "" : process + ": ") << "process is\n" << I << "begin\n";
        const bool timePasses = WriteConditionWait(out, level + 1, condition, catalog);
        writeTriggerValues(out, level + 1, trigger, rows.signals, catalog);
        if (!writeRearm(out, level + 1, trigger, timePasses))
            endless.push_back(process.empty() ? trigger.condition : process);
        out << I << "end process" << (process.empty() ? "" : " " + process) << ";\n\n";
    }
    return endless;
}

} // namespace stimforge
