// The Advanced Pin / Register page's TSL: one process per enabled trigger, waiting for its condition and
// then driving the trigger's signals, once or again after the re-arm delay.
#include "AdvancedPinRegPage.h"

#include "AdvancedPinRegTexts.h"
#include "BuilderCore.h"
#include "TextRules.h"
#include "TslFile.h"

#include <ostream>
#include <unordered_map>

namespace stimforge {

using namespace advanced;
using TC = AdvancedPinRegPage::TriggerColumn;
using CC = AdvancedPinRegPage::ConditionColumn;

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? ", " : "") + names[i];
    return out;
}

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

} // namespace

std::string AdvancedPinRegPage::UniqueProcessName(const std::string& name) {
    // Two processes never share a label: a name another process or another page's row already holds
    // is passed over for the next count.
    uint64_t& count = cProcessCounts[name];
    std::string candidate;
    do {
        ++count;
        candidate = count == 1 ? name : name + "_" + decimalText(count);
    } while (cProcessNames.count(candidate) || catalog().IsLabelUsedElsewhere(candidate, kAdvancedPageKind));
    cProcessNames.insert(candidate);
    return candidate;
}

void AdvancedPinRegPage::WriteConditionComment(std::ostream& out, int level, int row) const {
    const std::string comment = row < 0 ? std::string() : cConditions->text(row, CC::Comment);
    if (!comment.empty())
        out << tslIndent(level) << "// " << comment << '\n';
}

bool AdvancedPinRegPage::WriteConditionWait(std::ostream& out, int level, int row) const {
    if (row < 0)
        return false;
    const std::string& J = tslIndent(level);
    const std::string type = cConditions->text(row, CC::SignalType);
    std::string signal = cConditions->text(row, CC::Signal);
    std::string comparison = cConditions->text(row, CC::Comparison);
    if (comparison == "=")
        comparison = "==";
    std::string wait = cConditions->text(row, CC::Wait);
    std::string unit = cConditions->text(row, CC::WaitUnit);
    const std::string comment = doubleQuotes(cConditions->text(row, CC::Comment));
    const std::string literal = FormatSignalValue(signal, cConditions->text(row, CC::Value));
    bool timePasses = false;
    if (!type.empty() && type != kAny) {
        out << J << "wait until " << signal << " " << comparison << " " << literal << ";\n";
        timePasses = true;
    }
    if (!wait.empty() && !unit.empty()) {
        tslAmount(wait, unit);
        if (parseDecimal(wait) > 0) {
            out << J << "wait for " << wait << " " << unit << ";\n";
            timePasses = true;
        }
    }
    if (!comment.empty())
        out << J << "report \"" << comment << "\";\n";
    return timePasses;
}

std::string AdvancedPinRegPage::FormatSignalValue(std::string& signal, std::string value) const {
    value = trimBlanks(value);
    SignalCatalog::ExpandPortRegister(signal, value);
    std::optional<SfrFieldType> field = catalog().GetFieldType(signal);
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
    if (catalog().IsProgramSymbol(value))
        return value;
    return "16#" + value + "#";
}

void AdvancedPinRegPage::GenerateTsl(std::ostream& out, int level) {
    if (!gridReady())
        return;
    const std::string& I = tslIndent(level);
    const std::string& J = tslIndent(level + 1);
    cProcessCounts.clear();
    cProcessNames.clear();
    std::vector<std::string> endless;
    // The first condition row of each name, found once for all triggers.
    std::unordered_map<std::string, int> conditionRows;
    for (int r = UsedConditionRows() - 1; r >= 1; --r)
        conditionRows[cConditions->text(r, CC::Name)] = r;
    const int used = UsedTriggerRows();
    for (int r = 1; r < used; ++r) {
        const std::string condition = cTriggers->text(r, TC::Condition);
        if (condition.empty() || cTriggers->checkState(r, TC::Enable) != kChecked)
            continue;
        const std::string process = UniqueProcessName(condition);
        auto found = conditionRows.find(condition);
        const int conditionRow = found == conditionRows.end() ? -1 : found->second;
        WriteConditionComment(out, level, conditionRow);
        out << I << process << ": process is\n" << I << "begin\n";
        bool timePasses = WriteConditionWait(out, level + 1, conditionRow);
        for (int c = TC::FirstSignal; c < cSignalEnd; ++c) {
            std::string signal = signalNameOf(trimBlanks(cTriggers->text(0, c)));
            const std::string value = trimBlanks(cTriggers->text(r, c));
            if (value.empty() || value == "X")
                continue;
            const std::string literal = FormatSignalValue(signal, value);
            out << J << signal << " <= " << literal << ";\n";
        }
        if (cTriggers->text(r, TC::Type) != kContinuous) {
            out << J << "wait;\n";
        } else {
            std::string delay = cTriggers->text(r, TC::Delay);
            std::string unit = cTriggers->text(r, TC::DelayUnit);
            if (delay.empty())
                delay = "0";
            if (unit.empty())
                unit = "ic";
            tslAmount(delay, unit);
            if (delay != "0") {
                out << J << "wait for " << delay << " " << unit << ";\n";
            } else if (!timePasses) {
                // Nothing in the process waits: it would run again and again at the same instant.
                out << J << "wait;\n";
                endless.push_back(process);
            }
        }
        out << I << "end process " << process << ";\n\n";
    }
    if (endless.size() == 1)
        showMessage(messages(),
                    "The Advanced Pin / Register process " + endless[0] +
                        " holds no wait and would loop without time passing; \"wait;\" was added to end it.",
                    MessageIcon::Warning);
    else if (endless.size() > 1)
        showMessage(messages(),
                    "The Advanced Pin / Register processes " + joined(endless) +
                        " hold no wait and would loop without time passing; \"wait;\" was added to end each.",
                    MessageIcon::Warning);
}

} // namespace stimforge
