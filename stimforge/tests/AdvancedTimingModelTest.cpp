// Random edits of the Advanced Pin / Register page's timing: trigger types, re-arm delays and their units,
// condition types, comparisons, values, waits and their units and comments, triggers enabled and
// disabled, rows deleted. A model of its own keeps what each cell must show after every edit, and at the
// end of each sequence the exact workbook section and TSL processes the rows give; the workbook saved and
// loaded again must show the same cells and write the same TSL. Seeds are fixed, so a failure names its
// sequence and step and comes back on every run.
#include "AdvancedPageFixture.h"
#include "PageDriving.h"
#include "TimeTextModel.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// Each sequence adds its own number to the seed, so the 4 shards of 40 sequences run on the seeds
// 53130 to 53289, one apiece.
constexpr uint32_t kSeed = 53130;
constexpr int kShards = 4;
constexpr int kSequencesPerShard = 40;
constexpr int kSteps = 30;

// --- the text rules the timing cells go by ---

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The decimal number of the leading digits; true when the text was already that number.
bool canonicalDecimal(std::string& text) {
    const std::string typed = text;
    text = std::to_string(leadingNumber(typed));
    return allDigits(typed) && text == typed;
}

// Hours, minutes, seconds at ":" (empty fields skipped) as seconds; false for minutes or seconds past 59.
bool secondsOf(std::string& text) {
    const std::optional<uint64_t> seconds = hmsSeconds(text);
    if (!seconds)
        return false;
    text = std::to_string(*seconds);
    return true;
}

// Brings a time to its shortest form by going through seconds and back: "0:00" gives "0", "1:30"
// gives 90 seconds and then "1:30" again. Empty text and text that is no valid time return false
// with the argument untouched.
bool timeText(std::string& text) {
    if (text.empty())
        return false;
    std::string seconds = text;
    if (!secondsOf(seconds))
        return false;
    const unsigned long long s = std::stoull(seconds);
    char buffer[64];
    // The first field written is unpadded and those after it take two digits, so 7200 seconds give
    // "2:00:00" and 5 seconds plain "5".
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    else if (s >= 60)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", s / 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%llu", s);
    text = buffer;
    return true;
}

// What the delay cell shows once the text meets its unit. Under h:m:s a bad time such as "1:75"
// falls back to "0"; under another unit the leading number counts, so "1:30" turned to ms becomes
// "1", not 90.
std::string delayFor(std::string delay, const std::string& unit) {
    if (unit == "h:m:s")
        return timeText(delay) ? delay : "0";
    canonicalDecimal(delay);
    return delay;
}

// As `delayFor`, but a wait is at least 1: a bad or empty time falls back to "1", and a "0"
// reached by either path, as from "0:00", is raised to "1".
std::string waitFor(std::string wait, const std::string& unit) {
    if (unit == "h:m:s")
        wait = timeText(wait) ? wait : "1";
    else
        canonicalDecimal(wait);
    return wait == "0" ? "1" : wait;
}

// An amount and its unit as the TSL writes them.
void tslTime(std::string& amount, std::string& unit) {
    if (unit == "cyc")
        unit = "ic";
    if (unit == "h:m:s") {
        secondsOf(amount);
        unit = "sec";
    }
}

// --- the model ---

struct Model {
    // One row of the trigger grid as its cells show it. A row counts as used by its condition
    // alone; the other cells can stay filled after the condition is gone.
    struct Trigger {
        bool enabled = false;
        std::string condition, type, delay, unit, tmr0, ra0;
    };
    // One row of the condition grid. Type "Any" goes with an empty signal, comparison and value,
    // so such a condition can wait for a time but not for a signal.
    struct Condition {
        std::string name, type = "Any", signal, comparison, value, wait, unit, comment;
    };
    static Condition named(const std::string& name) {
        Condition c;
        c.name = name;
        return c;
    }
    std::vector<Trigger> triggers; // grid rows from 1, used or not
    std::vector<Condition> conditions{named("COND1")};
    // Numbers are not given twice: with COND2 deleted, the next new row is still COND3. A trigger
    // can therefore not pick up a later condition by an old name.
    int nextNumber = 2;

    // Rows count from 1, and a row past the end is made by growing the vector. Growing may move
    // the rows, so a reference from an earlier call must not be kept across it.
    Trigger& trigger(int row) {
        if (triggers.size() < static_cast<size_t>(row))
            triggers.resize(static_cast<size_t>(row));
        return triggers[static_cast<size_t>(row - 1)];
    }
    // One past the last row that has a condition, or 1 when none has: conditions in rows 1 and 3
    // give 4. The empty row 2 still lies inside the used range, so loops over the rows must expect
    // blank conditions.
    int usedTriggerRows() const {
        for (size_t i = triggers.size(); i > 0; --i)
            if (!triggers[i - 1].condition.empty())
                return static_cast<int>(i) + 1;
        return 1;
    }
    const Condition* find(const std::string& name) const {
        for (const Condition& c : conditions)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    // The page's section, one cell to a line and "--" after each row, with "&" closing the trigger
    // list and then the condition list. The two signal names are fixed because the test picks TMR0
    // and RA0 before its first edit. Rows without a condition inside the used range are written
    // too, with the cells they still have.
    std::string section() const {
        std::string out = "## ADVPINREGACTIONS\nTMR0\nRA0\n--\n";
        for (int r = 1; r < usedTriggerRows(); ++r) {
            const Trigger& t = triggers[static_cast<size_t>(r - 1)];
            out += std::string(t.enabled ? "1" : "0") + "\n" + t.condition + "\n" + t.type + "\n" + t.delay +
                   "\n" + t.unit + "\n" + t.tmr0 + "\n" + t.ra0 + "\n--\n";
        }
        out += "&\n--\n";
        for (const Condition& c : conditions)
            out += c.name + "\n" + c.type + "\n" + c.signal + "\n" + c.comparison + "\n" + c.value + "\n" +
                   c.wait + "\n" + c.unit + "\n" + c.comment + "\n--\n";
        return out + "&\n";
    }

    // A value as the TSL writes it, by kind of signal. Pins go first and look at the first
    // character alone; on an empty value that is the terminating null, so an empty pin value is
    // written '1'.
    static std::string literal(const std::string& signal, const std::string& value) {
        if (signal == "RA0")
            return value[0] == '0' ? "'0'" : "'1'";
        if (value.empty() && signal != "RA0") // an empty register value is 0, and a port stays itself
            return signal == "PC" ? "" : "16#0#";
        if (signal == "PORTA") { // a whole port is written as its bit group
            // The cell holds hex digits and the text takes the low five bits, highest first: "1A"
            // is 26, which gives B"11010".
            const unsigned long bits = std::stoul(value, nullptr, 16);
            std::string out;
            for (int b = 4; b >= 0; --b)
                out += (bits >> b & 1) ? '1' : '0';
            return "B\"" + out + "\"";
        }
        // A program counter is compared with a label such as main, which is written bare.
        if (signal == "PC")
            return value;
        if (signal == "PORTA.RA")
            return "B\"" + value + "\"";
        return "16#" + value + "#";
    }
    static std::string quotesDoubled(const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out;
    }

    // Level 1: processes indented 4 blanks, their statements 8.
    std::string tsl() const {
        std::string out;
        // Counts the processes per condition, since two triggers may share one: the first on COND1
        // is named COND1, the second COND1_2.
        std::map<std::string, int> uses;
        for (int r = 1; r < usedTriggerRows(); ++r) {
            const Trigger& t = triggers[static_cast<size_t>(r - 1)];
            // Rows passed over here do not raise the count, so disabling the first of two rows on
            // COND1 gives the plain name to the other.
            if (t.condition.empty() || !t.enabled)
                continue;
            const int use = ++uses[t.condition];
            const std::string process = use == 1 ? t.condition : t.condition + "_" + std::to_string(use);
            const Condition* c = find(t.condition);
            if (c && !c->comment.empty())
                out += "    // " + c->comment + "\n";
            out += "    " + process + ": process is\n    begin\n";
            // Set by a wait for a signal or for a time; it decides at the end whether a continuous
            // process still needs a wait of its own.
            bool timePasses = false;
            if (c) {
                if (!c->type.empty() && c->type != "Any") {
                    // PORTA with a value is compared through its bit group, to match the five-bit
                    // literal. The literal is still chosen by the cell's own signal, which is why
                    // `c->signal` is passed below and not this name.
                    const std::string signal =
                        c->signal == "PORTA" && !c->value.empty() ? "PORTA.RA" : c->signal;
                    out += "        wait until " + signal + " " +
                           (c->comparison == "=" ? "==" : c->comparison) + " " +
                           literal(c->signal, c->value) + ";\n";
                    timePasses = true;
                }
                // Copies, because `tslTime` rewrites what it is given and the cells must keep
                // their text.
                std::string wait = c->wait, unit = c->unit;
                // A wait without a unit writes no statement. A new condition given "7" is in that
                // state until a unit is chosen or a time with ":" is typed.
                if (!wait.empty() && !unit.empty()) {
                    tslTime(wait, unit);
                    if (leadingNumber(wait) > 0) {
                        out += "        wait for " + wait + " " + unit + ";\n";
                        timePasses = true;
                    }
                }
                if (!c->comment.empty())
                    out += "        report \"" + quotesDoubled(c->comment) + "\";\n";
            }
            // "X" and an empty cell both leave the signal alone, so no assignment is written for
            // them.
            if (!t.tmr0.empty() && t.tmr0 != "X")
                out += "        TMR0 <= " + literal("TMR0", t.tmr0) + ";\n";
            if (!t.ra0.empty() && t.ra0 != "X")
                out += "        RA0 <= " + literal("RA0", t.ra0) + ";\n";
            // A type other than "Cont", the empty one included, ends in a bare wait, so the
            // process runs once.
            if (t.type != "Cont") {
                out += "        wait;\n";
            } else {
                // Empty cells count as 0 ic. A delay of "1:30" in h:m:s ends as "wait for 90
                // sec;", while "0" writes no timed wait and leaves the choice to `timePasses`.
                std::string delay = t.delay.empty() ? "0" : t.delay;
                std::string unit = t.unit.empty() ? "ic" : t.unit;
                tslTime(delay, unit);
                if (delay != "0")
                    out += "        wait for " + delay + " " + unit + ";\n";
                else if (!timePasses) // nothing else lets time pass: it would loop at one instant
                    out += "        wait;\n";
            }
            out += "    end process " + process + ";\n\n";
        }
        return out;
    }
};

// Draws straight from the engine, whose output the C++ standard fixes; the standard distributions
// may differ between libraries, and then a seed would not give the same sequence everywhere.
// Adding, dropping or reordering a draw changes everything after it in that sequence.
struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(engine() % static_cast<uint32_t>(n)); }
    // The list must not be empty, and the result refers into it. Callers that pass a temporary
    // list copy the item into a string in the same statement.
    template <class T> const T& pick(const std::vector<T>& items) { return items[below(int(items.size()))]; }
};

// Texts that take different paths: leading zeros, no digits, digits with a tail, a seconds field
// past 59, zero as a time, skipped fields and no text at all. Those with ":" also switch the unit
// cell to h:m:s.
const std::vector<std::string> kAmounts = {"0",    "7",    "010",     "abc",  "12x", "1:30", "90",
                                           "1:75", "0:00", "2:00:00", "3600", "",    "::5",  "1:2:3:4"};
const std::vector<std::string> kUnits = {"cyc", "h:m:s", "ms", "us", "ns"};
// The quotes matter in the report statement, where they are doubled, and not in the comment line
// above the process, where they stay single. The empty text drops both lines.
const std::vector<std::string> kComments = {"note", "say \"hi\"", "a\"b", "", "two words"};

struct TimingFixture : AdvancedPageFixture, testing::WithParamInterface<int> {
    // The log of the running sequence, added to the failure messages so that the edits leading to
    // a mismatch can be read in order.
    std::string steps;

    // Compares the page with the model cell by cell. A failed ASSERT leaves this method alone, so
    // the test wraps the call to stop there too. The loop covers all the model's rows, so one that
    // lost its condition must still show its type, delay, unit and values.
    void expectShows(const Model& model) {
        for (size_t i = 0; i < model.triggers.size(); ++i) {
            const Model::Trigger& t = model.triggers[i];
            const int r = static_cast<int>(i) + 1;
            const std::string shown =
                t.condition + "|" + t.type + "|" + t.delay + "|" + t.unit + "|" + t.tmr0 + "|" + t.ra0;
            ASSERT_EQ(triggers->text(r, 1) + "|" + triggers->text(r, 2) + "|" + triggers->text(r, 3) + "|" +
                          triggers->text(r, 4) + "|" + triggers->text(r, 5) + "|" + triggers->text(r, 6),
                      shown)
                << "trigger " << r << "\n"
                << steps;
            // The check box is compared just where the row has a condition; for other rows the
            // model makes no claim about it.
            if (!t.condition.empty()) {
                ASSERT_EQ(triggers->checkState(r, TC::Enable) == kChecked, t.enabled) << r << "\n" << steps;
            }
        }
        ASSERT_EQ(page->UsedTriggerRows(), model.usedTriggerRows()) << steps;
        ASSERT_EQ(page->UsedConditionRows(), static_cast<int>(model.conditions.size()) + 1) << steps;
        for (size_t i = 0; i < model.conditions.size(); ++i) {
            const Model::Condition& c = model.conditions[i];
            ASSERT_EQ(conditions->dump(static_cast<int>(i) + 1, static_cast<int>(i) + 1),
                      c.name + "|" + c.type + "|" + c.signal + "|" + c.comparison + "|" + c.value + "|" +
                          c.wait + "|" + c.unit + "|" + c.comment + "\n")
                << steps;
        }
    }

    std::string section() {
        std::ostringstream out;
        page->SaveSection(out);
        return out.str();
    }
    // Level 1 matches the model's indents of 4 and 8 blanks; another level would fail the
    // comparison on blanks alone.
    std::string tsl() {
        std::ostringstream out;
        page->GenerateTsl(out, 1);
        return out.str();
    }

    // Makes one random edit through the grid, applies its expected effect to the model and returns
    // the line for the log. An edit the page must refuse is made as well, with false expected and
    // the model left alone.
    std::string triggerStep(Random& random, Model& model) {
        // The used rows (also those that lost their condition with its row) and the one below them.
        std::vector<int> rows;
        for (int r = 1; r <= model.usedTriggerRows(); ++r)
            rows.push_back(r);
        const int row = random.pick(rows);
        const std::string at = std::to_string(row);
        const bool used = row < model.usedTriggerRows();
        // The row below the used ones can take nothing but a condition here, as it has no trigger
        // to edit. A used row has its condition changed about one time in six.
        if (!used || random.below(6) == 0) {
            const std::string& name = model.conditions[random.below(int(model.conditions.size()))].name;
            EXPECT_TRUE(edit(*triggers, row, TC::Condition, "=" + name));
            // The other cells are not reset: a row left over from a deleted condition comes back
            // with its old type, delay and values. The check box is switched on, even if it was
            // off before.
            model.trigger(row).condition = name;
            model.trigger(row).enabled = true;
            return "trigger " + at + " on " + name;
        }
        Model::Trigger& t = model.trigger(row);
        switch (random.below(6)) {
        case 0: {
            const std::string type = random.pick(std::vector<std::string>{"Cont", "1x", ""});
            EXPECT_TRUE(edit(*triggers, row, TC::Type, "=" + type));
            // An empty choice keeps the type, but the delay rule below still runs on the type that
            // stays.
            if (!type.empty())
                t.type = type;
            // "Cont" fills in what is missing, so a change from "1x" shows "0" and "cyc", while a
            // delay already there is kept. Another type clears both cells.
            if (t.type == "Cont") {
                t.delay = t.delay.empty() ? "0" : t.delay;
                t.unit = t.unit.empty() ? "cyc" : t.unit;
            } else {
                t.delay = t.unit = "";
            }
            return "type " + at + " '" + type + "'";
        }
        case 1: {
            const std::string& typed = random.pick(kAmounts);
            // A "1x" row refuses a delay and a unit; a row with no type yet accepts them.
            const bool once = t.type == "1x";
            EXPECT_EQ(edit(*triggers, row, TC::Delay, typed), !once);
            if (!once) {
                // The unit must change before the text is read: "1:30" typed in a row of ms stays
                // "1:30" under h:m:s, but would shrink to "1" under the old unit.
                if (typed.find(':') != std::string::npos)
                    t.unit = "h:m:s";
                t.delay = delayFor(typed, t.unit);
            }
            return "delay " + at + " '" + typed + "'";
        }
        case 2: {
            const std::string& unit = random.pick(kUnits);
            const bool once = t.type == "1x";
            EXPECT_EQ(edit(*triggers, row, TC::DelayUnit, "=" + unit), !once);
            if (!once) {
                t.unit = unit;
                // The old text is read again under the new unit, without converting the amount.
                t.delay = delayFor(t.delay, unit);
            }
            return "delay unit " + at + " " + unit;
        }
        case 3: {
            t.enabled = !t.enabled;
            triggers->setCheckState(row, TC::Enable, t.enabled ? kChecked : kUnchecked);
            return "enable " + at + " " + (t.enabled ? "on" : "off");
        }
        case 4: {
            const bool tmr0 = random.below(2) == 0;
            using Values = std::vector<std::pair<std::string, std::string>>;
            // Typed text and what the cell then shows: a register value is padded to two digits
            // and set in capitals. The lists are static, so the references bound below stay valid.
            static const Values kTmr0 = {{"5", "05"}, {"1a", "1A"}, {"X", "X"}};
            static const Values kRa0 = {{"1", "1"}, {"0", "0"}};
            const auto& [typed, shown] = random.pick(tmr0 ? kTmr0 : kRa0);
            EXPECT_TRUE(edit(*triggers, row, tmr0 ? TC::FirstSignal : TC::FirstSignal + 1, typed));
            (tmr0 ? t.tmr0 : t.ra0) = shown;
            return std::string("value ") + at + (tmr0 ? " TMR0 " : " RA0 ") + typed;
        }
        default: {
            // `DeleteRow` takes no row, so the cell is entered first to make this row the current
            // one.
            EXPECT_TRUE(enter(*triggers, row, TC::Type));
            EXPECT_TRUE(page->DeleteRow());
            // The rows below move up by one, as in the grid. `t` must not be used after this.
            model.triggers.erase(model.triggers.begin() + (row - 1));
            return "delete trigger " + at;
        }
        }
    }

    // The counterpart of `triggerStep` for the conditions. Row `count` + 1 is the blank one below
    // the list, and an edit there creates a condition.
    std::string conditionStep(Random& random, Model& model) {
        const int count = static_cast<int>(model.conditions.size());
        const int row = 1 + random.below(count + 1);
        const std::string at = std::to_string(row);
        if (row > count) {
            // The model gets its row before the page does; one of the edits that follow makes the
            // page create the same row under the same name.
            model.conditions.push_back(Model::named("COND" + std::to_string(model.nextNumber++)));
            if (random.below(2)) {
                const std::string& typed = random.pick(kAmounts);
                EXPECT_TRUE(edit(*conditions, row, CC::Wait, typed));
                Model::Condition& c = model.conditions.back();
                if (typed.find(':') != std::string::npos)
                    c.unit = "h:m:s";
                c.wait = waitFor(typed, c.unit);
                return "new condition " + at + " wait '" + typed + "'";
            }
        }
        // Taken after the row is added, because adding may move the conditions in memory.
        Model::Condition& c = model.conditions[static_cast<size_t>(row - 1)];
        const int kinds = 8;
        // `count` is from before the addition, so a new row still passes this test. It gets a type
        // (0) or a comment (5), edits that need nothing else in the row; 7 goes to the default,
        // the deletion.
        switch (row > count ? 5 * random.below(2) : random.below(kinds)) {
        case 0: {
            const std::string type = random.pick(std::vector<std::string>{"SFR", "Bit", "Pin", "Any", ""});
            EXPECT_TRUE(edit(*conditions, row, CC::SignalType, "=" + type));
            // An empty choice leaves a row with a signal type as it is; on an "Any" row it falls
            // through and gives "Any" again.
            if (type.empty() && (c.type == "SFR" || c.type == "Bit" || c.type == "Pin"))
                return "type " + at + " kept";
            c.type = type.empty() ? "Any" : type;
            // Choosing a type starts the signal afresh, even when the type is the same as before:
            // a changed comparison returns to "=" and the value to zeros at the signal's width,
            // "00" for two hex digits or "00000" for five bits.
            c.signal = c.type == "SFR"   ? "PORTA"
                       : c.type == "Bit" ? "PORTA.RA"
                       : c.type == "Pin" ? "RA0"
                                         : "";
            c.comparison = c.signal.empty() ? "" : "=";
            c.value = c.type == "SFR" ? "00" : c.type == "Bit" ? "00000" : c.type == "Pin" ? "0" : "";
            return "type " + at + " '" + type + "'";
        }
        case 1: {
            const std::string& typed = random.pick(kAmounts);
            EXPECT_TRUE(edit(*conditions, row, CC::Wait, typed));
            if (typed.find(':') != std::string::npos)
                c.unit = "h:m:s";
            c.wait = waitFor(typed, c.unit);
            return "wait " + at + " '" + typed + "'";
        }
        case 2: {
            const std::string& unit = random.pick(kUnits);
            EXPECT_TRUE(edit(*conditions, row, CC::WaitUnit, "=" + unit));
            c.unit = unit;
            // An empty wait is filled too: choosing h:m:s in a row without a wait shows "1".
            c.wait = waitFor(c.wait, unit);
            return "wait unit " + at + " " + unit;
        }
        case 3: {
            const std::string comparison =
                random.pick(std::vector<std::string>{"=", "!=", "<=", ">=", "<", ">"});
            // A program counter is compared for equality alone.
            const bool compared = !c.signal.empty() && c.signal != "PC";
            EXPECT_EQ(edit(*conditions, row, CC::Comparison, "=" + comparison), compared);
            if (compared)
                c.comparison = comparison;
            return "comparison " + at + " " + comparison;
        }
        case 4: {
            std::vector<std::pair<std::string, std::string>> values;
            // Tested before the type, because a program counter row is also of type SFR but takes
            // labels and no hex digits. Short bit values are padded on the left, "11" to "00011".
            if (c.signal == "PC")
                values = {{"main", "main"}, {"isr", "isr"}};
            else if (c.type == "SFR")
                values = {{"5", "05"}, {"1a", "1A"}, {"3", "03"}, {"", ""}};
            else if (c.type == "Bit")
                values = {{"10101", "10101"}, {"11", "00011"}};
            else if (c.type == "Pin")
                values = {{"1", "1"}, {"0", "0"}, {"", ""}};
            // No signal, no value: the "Any" row must refuse the edit.
            if (values.empty()) {
                EXPECT_FALSE(edit(*conditions, row, CC::Value, "7"));
                return "no value in " + at;
            }
            const auto& [typed, shown] = random.pick(values);
            EXPECT_TRUE(edit(*conditions, row, CC::Value, typed));
            c.value = shown;
            return "value " + at + " " + typed;
        }
        case 5: {
            const std::string& comment = random.pick(kComments);
            EXPECT_TRUE(edit(*conditions, row, CC::Comment, comment));
            c.comment = comment;
            return "comment " + at + " '" + comment + "'";
        }
        case 6: {
            if (c.type != "SFR")
                return "no register in " + at;
            if (random.below(2)) {
                EXPECT_TRUE(edit(*conditions, row, CC::Signal, "TMR0"));
                // Both registers take two digits; a label in their place has none.
                if (c.signal == "PC" && !c.value.empty())
                    c.value = "00";
                c.signal = "TMR0";
                return "signal " + at + " TMR0";
            }
            // Two edits make one step, so the value the page shows between them is not checked.
            // The comparison must return to "=", even from "<".
            EXPECT_TRUE(edit(*conditions, row, CC::Signal, "PC"));
            EXPECT_TRUE(edit(*conditions, row, CC::Value, "main"));
            c.signal = "PC";
            c.comparison = "=";
            c.value = "main";
            return "signal " + at + " PC main";
        }
        default: {
            EXPECT_TRUE(enter(*conditions, row, CC::Comment));
            // The page must keep one condition, so deleting the last is refused.
            const bool last = model.conditions.size() == 1;
            EXPECT_EQ(page->DeleteRow(), !last);
            if (!last) {
                // A copy, since erasing the row invalidates `c` while the name is still needed for
                // the triggers.
                const std::string name = c.name;
                model.conditions.erase(model.conditions.begin() + (row - 1));
                // Triggers on the deleted condition lose its name but stay in place with their
                // other cells. If they were the last ones, the used range shrinks past them.
                for (Model::Trigger& t : model.triggers)
                    if (t.condition == name)
                        t.condition.clear();
            }
            return "delete condition " + at;
        }
        }
    }
};

TEST_P(TimingFixture, TimingCellsSectionAndProcessesFollowEveryEdit) {
    for (int n = 0; n < kSequencesPerShard; ++n) {
        // Numbers run on across the shards: shard 2 with n = 5 is sequence 85 and has the seed
        // 53215.
        const int sequence = GetParam() * kSequencesPerShard + n;
        Random random(kSeed + static_cast<uint32_t>(sequence));
        core->resetPages();
        // The picker's answer must be set before the header is pressed, because the press opens
        // the picker. TMR0 comes first, which puts RA0 in the column after `FirstSignal`, as the
        // model expects.
        pickerReplacesWith({"TMR0", "RA0"});
        triggers->pressMouse(0, TC::FirstSignal, 500, 5);
        Model model;
        steps = "sequence " + std::to_string(sequence) + ":\n";
        for (int step = 0; step < kSteps; ++step) {
            steps += (random.below(2) ? triggerStep(random, model) : conditionStep(random, model)) + "\n";
            ASSERT_NO_FATAL_FAILURE(expectShows(model));
        }
        ASSERT_EQ(section(), model.section()) << steps;
        // Kept from before the reload, so the last check compares the page with its own earlier
        // text as well as with the model.
        const std::string generated = tsl();
        ASSERT_EQ(generated, model.tsl()) << steps;
        ASSERT_TRUE(loadText(workbookText())) << steps;
        // Trailing rows without a condition are not saved, so they are gone after loading. With
        // conditions left in rows 1 and 2 of 3, the used count is 3 and the model is cut to 2
        // rows.
        model.triggers.resize(static_cast<size_t>(model.usedTriggerRows() - 1));
        ASSERT_NO_FATAL_FAILURE(expectShows(model));
        ASSERT_EQ(section(), model.section()) << steps;
        ASSERT_EQ(tsl(), generated) << steps;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, TimingFixture, testing::Range(0, kShards));

} // namespace
