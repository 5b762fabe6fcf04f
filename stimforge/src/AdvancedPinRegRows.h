#pragma once
// The Advanced Pin / Register page's rows as values: the signal columns, the triggers and the conditions
// as the page reads them from its grids once, and the workbook section and the TSL processes written from
// them, without a grid.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace stimforge {

class SignalCatalog;

struct AdvancedPinRegRows {
    // A trigger row's cells as they stand.
    struct Trigger {
        int enable = 0; // the Enable box's check state
        std::string condition;
        std::string type;
        std::string delay;
        std::string unit;
        std::vector<std::string> values; // one per signal column
    };
    // A condition row's cells as they stand.
    struct Condition {
        std::string name;
        std::string type;
        std::string signal;
        std::string comparison;
        std::string value;
        std::string wait;
        std::string unit;
        std::string comment;
    };

    std::vector<std::string> signals;  // the titles of the signal columns
    std::vector<Trigger> triggers;     // the used trigger rows
    std::vector<Condition> conditions; // the used condition rows
};

// "## ADVPINREGACTIONS", the titles and "--", each trigger (its check state as a number, then its cells)
// and "--" after each, "&" and "--", each condition's eight cells and "--" after each, then "&".
void writeAdvancedPinRegSection(std::ostream& out, const AdvancedPinRegRows& rows);

// The process names of one generation (or one conversion of an old workbook): a name itself the first
// time, then name_2, name_3, ...; a name another page's row or an earlier process holds is passed over for
// the next count, so that no two processes share a label.
class ProcessNames {
public:
    // The other pages' labels are taken now: they do not change while the names are given.
    explicit ProcessNames(const SignalCatalog& catalog);
    std::string UniqueProcessName(const std::string& name);

private:
    std::unordered_set<std::string> cLabelsElsewhere;
    std::unordered_map<std::string, uint64_t> cCounts; // how often each name was asked for
    std::unordered_set<std::string> cGiven;
};

// One process per enabled trigger with a condition, at `level`: it waits for its condition, drives the
// trigger's values, then waits for the re-arm delay or for good. The answer is the processes that held no
// wait at all: each got a "wait;" at its end so that it does not loop without time passing. A trigger whose
// condition compares no signal (a device with none of the condition's type) is left out, as its wait could
// not be written; `unsignalled`, when given, receives the names of those conditions, each once.
std::vector<std::string> writeAdvancedPinRegTsl(std::ostream& out, int level, const AdvancedPinRegRows& rows,
                                                const SignalCatalog& catalog,
                                                std::vector<std::string>* unsignalled = nullptr);

} // namespace stimforge
