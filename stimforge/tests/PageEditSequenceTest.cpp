// Random sequences of a user's edits on the Pin / Register Actions, Clock Stimulus and Advanced pages, held
// against a model of what each edit does to the page's rows and columns: after every step the grids show
// the model, and at the end of each sequence the workbook saved and loaded again shows it too, saves the
// same bytes, and the TSL written from it is the model's. The seed is fixed, so a failure names its
// sequence and step and comes back on every run.
#include "AdvancedPageFixture.h"
#include "ClockPageFixture.h"
#include "PageDriving.h"
#include "PinPageFixture.h"
#include "SharedTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// The three tests seed their generators with kSeed, kSeed + 1 and kSeed + 2. Another seed or step
// count gives other edits, so the sequence number in a failure means something for these values
// alone.
constexpr uint32_t kSeed = 20261221;
constexpr int kSequences = 300;
constexpr int kSteps = 24;

// A typed value, what the cell shows after the edit and the TSL literal it is driven with (empty: none).
struct TypedValue {
    const char* typed;
    const char* shown;
    // Filled for signals only: the tables of times and cycles share this type and leave it empty.
    const char* literal;
};
struct SignalCase {
    const char* name;
    const char* radix;
    std::vector<TypedValue> values;
    // A refused edit of an empty cell leaves the "0" its editor opened on, as it stands.
    const char* zeroLiteral;
};
const std::vector<SignalCase>& signalCases() {
    // The shown text is cut or filled to the signal's width: "abc" leaves BC in TMR0, "1234"
    // leaves 234 in ADRES, "11" becomes 011 in OPTION.PS. The table is static, so references to
    // its entries stay valid.
    static const std::vector<SignalCase> cases = {
        {"TMR0", "(hex)", {{"0F", "0F", "16#0F#"}, {"5", "05", "16#05#"}, {"abc", "BC", "16#BC#"}}, "16#0#"},
        {"ADRES", "(hex)", {{"7", "007", "16#007#"}, {"1234", "234", "16#234#"}}, "16#0#"},
        {"OPTION.PS", "(bin)", {{"101", "101", "B\"101\""}, {"11", "011", "B\"011\""}}, "B\"000\""},
        {"INTCON.T0IF", "(bin)", {{"1", "1", "'1'"}, {"5", "0", "'0'"}}, "'0'"},
        {"RA0", "(bin)", {{"1", "1", "'1'"}, {"0", "0", "'0'"}}, "'0'"},
        {"RB1", "(bin)", {{"0", "0", "'0'"}, {"1", "1", "'1'"}}, "'0'"},
    };
    return cases;
}
const SignalCase& signalCase(const std::string& name) {
    for (const SignalCase& c : signalCases())
        if (name == c.name)
            return c;
    // The names the models use are all in the table, so this marks a mistake in the test, not on
    // the page.
    throw std::runtime_error("no signal case " + name);
}

// Times as typed into the time column and as the column keeps them.
const TypedValue kTimes[] = {{"10", "10", ""}, {"30", "30", ""},    {"0", "0", ""},
                             {"007", "7", ""}, {"12abc", "12", ""}, {"", "0", ""}};
// Texts no cell keeps: they would end a row or a section, or split the cell, on the next load.
const char* const kRefusedTexts[] = {"--", "&", "## CLOCK", "a\nb"};

struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    // Gives 0 to n - 1; an n of 0 or less gives 0 without drawing a number, so a step may ask with
    // no rows or signals there and decide afterwards.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(engine() % static_cast<uint32_t>(n)); }
    // Needs a filled vector: on an empty one, index 0 would be read past the end.
    template <class T> const T& pick(const std::vector<T>& items) { return items[below(int(items.size()))]; }
};

// A random choice of signal names in a random order, none to four.
std::vector<std::string> randomSignals(Random& random, const std::vector<std::string>& pool) {
    std::vector<std::string> names = pool;
    std::shuffle(names.begin(), names.end(), random.engine);
    // The pool must hold at least four names; with fewer, resize could add empty names instead of
    // cutting the list.
    names.resize(static_cast<size_t>(random.below(5)));
    return names;
}

std::string joined(const std::vector<std::string>& cells) {
    std::string line;
    // A bar stands between cells and none after the last: a, empty, b gives "a||b".
    for (size_t i = 0; i < cells.size(); ++i)
        line += (i ? "|" : "") + cells[i];
    return line + "\n";
}

// --- Pin / Register Actions ---

struct PinModel {
    struct Row {
        std::string time;
        std::map<std::string, std::string> values; // by signal name
    };
    // Signals in column order: signals[k] stands in grid column k + 1. Values hang on the name, so
    // picking the signals in another order moves them with their columns.
    std::vector<std::string> signals;
    std::vector<Row> rows; // grid rows from 2
    std::string unit = "cyc";

    Row& at(int gridRow) {
        // Grid rows 0 and 1 are titles. Asking for row 5 of an empty model makes four rows and
        // returns the last; the reference holds until the rows grow or shrink.
        if (rows.size() <= static_cast<size_t>(gridRow - 2))
            rows.resize(static_cast<size_t>(gridRow - 1));
        return rows[static_cast<size_t>(gridRow - 2)];
    }
    // Grid rows in use: up to the last with a time.
    int usedRows() const {
        // Gives the row after the last with a time: times in rows 2 and 4 give 5. With no time it
        // is 1, so loops from row 2 do not run, and taking 2 off needs a floor of 0.
        for (size_t i = rows.size(); i > 0; --i)
            if (!rows[i - 1].time.empty())
                return static_cast<int>(i) + 2;
        return 1;
    }
    void choose(const std::vector<std::string>& names) {
        signals = names;
        // A signal left out loses its values in every row, so picking it again later shows empty
        // cells.
        for (Row& row : rows)
            std::erase_if(row.values, [&](const auto& v) {
                return std::find(names.begin(), names.end(), v.first) == names.end();
            });
    }
    // The grid's texts, rows 0 to rows - 1, as MemoryGrid::dump writes them.
    std::string dump(int gridRows) const {
        std::vector<std::string> titles{"Time"}, radixes{"(dec)"};
        for (const std::string& s : signals) {
            titles.push_back(s);
            radixes.push_back(signalCase(s).radix);
        }
        titles.push_back(kClickToAddSignals);
        radixes.push_back("");
        std::string out = joined(titles) + joined(radixes);
        for (int r = 2; r < gridRows; ++r) {
            const size_t i = static_cast<size_t>(r - 2);
            std::vector<std::string> cells{i < rows.size() ? rows[i].time : ""};
            for (const std::string& s : signals) {
                // Rows past the model get a default iterator, which must not be compared; the size
                // test in the push below sees to that.
                auto v = i < rows.size() ? rows[i].values.find(s)
                                         : std::map<std::string, std::string>::const_iterator{};
                cells.push_back(i < rows.size() && v != rows[i].values.end() ? v->second : "");
            }
            cells.push_back("");
            out += joined(cells);
        }
        return out;
    }
    // The processes of the rows with a time, as the generator writes them at level 0.
    std::string tsl() const {
        // The page's code cyc is written as ic; ms, us and ns go out as they are.
        const std::string tslUnit = unit == "cyc" ? "ic" : unit;
        std::string out;
        for (int r = 2; r < usedRows(); ++r) {
            const Row& row = rows[static_cast<size_t>(r - 2)];
            // Values in a row without a time stay in the grid but bring no process.
            if (row.time.empty())
                continue;
            out += "process is\nbegin\n    wait for " + row.time + " " + tslUnit + ";\n";
            out += "    report \"Stimulus actions after " + row.time + " " + tslUnit + "\";\n";
            for (const std::string& s : signals) {
                auto v = row.values.find(s);
                if (v == row.values.end())
                    continue;
                // A "0" starts as the literal of a refused edit, and a listed value shown as "0"
                // replaces it: TMR0 gives 16#0#, while RA0 finds '0' in its own table.
                std::string literal = v->second == "0" ? signalCase(s).zeroLiteral : "";
                for (const TypedValue& value : signalCase(s).values)
                    if (v->second == value.shown)
                        literal = value.literal;
                if (!literal.empty())
                    out += "    " + s + " <= " + literal + ";\n";
            }
            out += "    wait;\nend process;\n\n";
        }
        return out;
    }
};

struct PinSequenceFixture : PinPageFixture {
    std::string tsl() {
        std::ostringstream out;
        page->GenerateTsl(out, 0);
        return out.str();
    }
};

// One random edit on the page, done on the grid and on the model alike; the text tells what it was.
std::string pinStep(Random& random, PinSequenceFixture& f, PinModel& model) {
    std::vector<std::string> pool;
    for (const SignalCase& c : signalCases())
        pool.push_back(c.name);
    // Rows beyond the used ones can be hit, so gaps arise: with no time the row is 2 to 4, with
    // times down to row 4 it is 2 to 8. The grid's own row count is the limit.
    const int row = 2 + random.below(std::min(model.usedRows() + 2, f.grid->rows() - 2));
    // With no signals this is 1, the add column; the cases that use it return before they touch
    // the grid.
    const int column = 1 + random.below(static_cast<int>(model.signals.size()));
    switch (random.below(7)) {
    case 0: {
        std::vector<std::string> names = randomSignals(random, pool);
        // The picker's answer has to be in place before the press on a title cell that opens it.
        f.pickerReplacesWith(names);
        f.grid->pressMouse(random.below(2), 1 + random.below(f.page->addColumn()), 400, 5);
        model.choose(names);
        return "pick " + joined(names);
    }
    case 1: {
        const TypedValue& time = kTimes[random.below(std::size(kTimes))];
        EXPECT_TRUE(f.grid->type(row, 0, time.typed));
        // An emptied time is kept as "0", so typing here makes the row a used one.
        model.at(row).time = time.shown;
        return "time " + std::to_string(row) + " " + time.typed;
    }
    case 2: {
        if (model.signals.empty())
            return "no signal to type into";
        const std::string& name = model.signals[static_cast<size_t>(column - 1)];
        const TypedValue& value = random.pick(signalCase(name).values);
        EXPECT_TRUE(f.grid->type(row, column, value.typed));
        model.at(row).values[name] = value.shown;
        return "value " + std::to_string(row) + "," + name + " " + value.typed;
    }
    case 3: {
        // DeleteRow takes the row of the cursor, hence the move first.
        EXPECT_TRUE(f.grid->moveCursor(row, 0));
        EXPECT_TRUE(f.page->DeleteRow());
        if (static_cast<size_t>(row - 2) < model.rows.size())
            model.rows.erase(model.rows.begin() + (row - 2));
        return "delete " + std::to_string(row);
    }
    case 4: {
        const char* text = kRefusedTexts[random.below(std::size(kRefusedTexts))];
        const int at = random.below(2) ? 0 : column;
        const size_t shown = f.messages.shown().size();
        if (at != 0 && model.signals.empty())
            return "no signal to refuse";
        EXPECT_TRUE(f.grid->type(row, at, text));
        // A refused text brings one message, no more, and type() still reports true.
        EXPECT_EQ(f.messages.shown().size(), shown + 1);
        PinModel::Row& r = model.at(row);
        // For a signal with no value the map adds an empty entry, which becomes "0" below like an
        // empty time; a cell that held 30 keeps it. A refused time can thus turn an unused row
        // into a used one.
        std::string& cell = at == 0 ? r.time : r.values[model.signals[static_cast<size_t>(at - 1)]];
        if (cell.empty())
            cell = "0"; // the editor opened on "0"
        return "refused " + std::to_string(row) + "," + std::to_string(at);
    }
    case 5: {
        EXPECT_FALSE(f.grid->type(row, f.page->addColumn(), "1"));
        return "typed into the add column";
    }
    default: {
        const std::vector<std::string> codes = {"cyc", "ms", "us", "ns"};
        const std::string& code = random.pick(codes);
        EXPECT_TRUE(f.units->chooseCode(0, 1, code));
        // The unit stands in a grid of its own, out of reach of the dump; the comparison of the
        // TSL is what checks it.
        model.unit = code;
        return "unit " + code;
    }
    }
}

TEST_F(PinSequenceFixture, RandomEditsKeepEveryValueInItsRowAndColumn) {
    // One generator runs through all the sequences, so a sequence depends on the draws before it
    // and cannot be run alone with the same edits.
    Random random(kSeed);
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        core->resetPages();
        PinModel model;
        std::string steps;
        for (int step = 0; step < kSteps; ++step) {
            steps += pinStep(random, *this, model);
            steps += "\n";
            // Stops at the first difference, since later steps would build on a model that no
            // longer matches the page.
            ASSERT_EQ(grid->dump(), model.dump(grid->rows())) << "sequence " << sequence << ":\n" << steps;
        }
        const std::string saved = workbookText();
        // Taken before the load, to be held against what the loaded page writes.
        const std::string generated = tsl();
        ASSERT_EQ(generated, model.tsl()) << "sequence " << sequence << ":\n" << steps;
        ASSERT_TRUE(loadText(saved)) << saved;
        // Saving and loading drops the rows after the last time, values and all, while gaps before
        // it stay; the model is cut the same way before comparing.
        model.rows.resize(static_cast<size_t>(std::max(model.usedRows() - 2, 0)));
        ASSERT_EQ(grid->dump(), model.dump(grid->rows())) << "sequence " << sequence << ":\n"
                                                          << steps << saved;
        ASSERT_EQ(workbookText(), saved) << "sequence " << sequence << ":\n" << steps;
        ASSERT_EQ(tsl(), generated) << "sequence " << sequence << ":\n" << steps;
    }
}

// --- Advanced Pin / Register ---

struct AdvancedModel {
    struct Trigger {
        std::string condition, type, delay, unit;
        std::map<std::string, std::string> values; // by signal name
    };
    struct Condition {
        std::string name, type = "Any", signal = "", comparison = "", value = "", wait = "", unit = "",
                          comment = "";
    };
    std::vector<std::string> signals;
    std::vector<Trigger> triggers; // grid rows from 1
    // The page starts with one condition, COND1, which is why the counter below begins at 2. The
    // counter does not go back on a deletion: after COND2 is gone the next is COND3.
    std::vector<Condition> conditions = std::vector<Condition>(1, Condition{.name = "COND1"});
    int nextNumber = 2;

    Trigger& trigger(int row) {
        // One title row, so row r is entry r - 1; missing rows before it are made empty.
        if (triggers.size() < static_cast<size_t>(row))
            triggers.resize(static_cast<size_t>(row));
        return triggers[static_cast<size_t>(row - 1)];
    }
    int usedTriggerRows() const {
        // Gives the first row after the last trigger with a condition: conditions in rows 1 and 3
        // give 4, none gives 1.
        for (size_t i = triggers.size(); i > 0; --i)
            if (!triggers[i - 1].condition.empty())
                return static_cast<int>(i) + 1;
        return 1;
    }
    void choose(const std::vector<std::string>& names) {
        signals = names;
        for (Trigger& t : triggers)
            std::erase_if(t.values, [&](const auto& v) {
                return std::find(names.begin(), names.end(), v.first) == names.end();
            });
    }
    std::string triggerDump(int gridRows) const {
        std::vector<std::string> titles{"Enable", "Condition", "Type", "Re-Arm Delay", "Re-Arm Delay"};
        titles.insert(titles.end(), signals.begin(), signals.end());
        titles.push_back(kClickToAddSignals);
        std::string out = joined(titles);
        for (int r = 1; r < gridRows; ++r) {
            const Trigger t = static_cast<size_t>(r) <= triggers.size() ? triggers[r - 1] : Trigger{};
            // Enable is a check box and has no text; expectShows looks at its state.
            std::vector<std::string> cells{"", t.condition, t.type, t.delay, t.unit};
            for (const std::string& s : signals)
                cells.push_back(t.values.count(s) ? t.values.at(s) : "");
            cells.push_back("");
            out += joined(cells);
        }
        return out;
    }
    std::string conditionDump(int gridRows) const {
        std::string out =
            "Condition|When Changed|When Changed|When Changed|When Changed|Wait|Wait|Comments\n";
        for (int r = 1; r < gridRows; ++r) {
            const Condition c = static_cast<size_t>(r) <= conditions.size() ? conditions[r - 1] : Condition{};
            // A row without a condition shows eight empty cells; joining a default Condition would
            // put its type Any there.
            out += c.name.empty()
                       ? "|||||||\n"
                       : joined({c.name, c.type, c.signal, c.comparison, c.value, c.wait, c.unit, c.comment});
        }
        return out;
    }
};

struct AdvancedSequenceFixture : AdvancedPageFixture {
    // A failing ASSERT leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test too.
    void expectShows(const AdvancedModel& model, const std::string& steps) {
        ASSERT_EQ(triggers->dump(), model.triggerDump(triggers->rows())) << steps;
        ASSERT_EQ(conditions->dump(), model.conditionDump(conditions->rows())) << steps;
        // Five fixed columns, then one tip for each signal: TMR0 and RA0 add "hex|binary|".
        std::string tips = "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|decimal|EMPTY_TIP|";
        for (const std::string& s : model.signals)
            tips += signalCase(s).radix == std::string("(hex)") ? "hex|" : "binary|";
        ASSERT_EQ(page->triggerTips(), tips) << steps;
        for (size_t i = 0; i < model.triggers.size(); ++i)
            if (!model.triggers[i].condition.empty()) {
                // Triggers that lost their condition are passed over; those that have one must be
                // checked.
                ASSERT_EQ(triggers->checkState(static_cast<int>(i) + 1, TC::Enable), kChecked)
                    << i + 1 << steps;
            }
    }
};

// A condition's type, signal, comparison, value or wait unit chosen or typed, in a row that has one or in
// the row after the last, which becomes a condition.
struct ConditionType {
    const char* code; // "" closes the list without a choice
    const char* type;
    const char* signal;
    const char* value;
    std::vector<std::pair<const char*, const char*>> typedValues; // typed, shown
};
// Choosing a type brings a signal and a value of zeros with it: two digits, five or one. The two
// Any rows are alike but for the code, so conditionType() may stop at the first.
const ConditionType kConditionTypes[] = {
    {"SFR", "SFR", "PORTA", "00", {{"5", "05"}, {"0F", "0F"}}},
    {"Bit", "Bit", "PORTA.RA", "00000", {{"10101", "10101"}}},
    {"Pin", "Pin", "RA0", "0", {{"1", "1"}, {"0", "0"}}},
    {"Any", "Any", "", "", {}},
    {"", "Any", "", "", {}},
};
const ConditionType& conditionType(const std::string& type) {
    for (const ConditionType& t : kConditionTypes)
        if (type == t.type)
            return t;
    throw std::runtime_error("no condition type " + type);
}

std::string conditionStep(Random& random, AdvancedSequenceFixture& f, AdvancedModel& model) {
    const int count = static_cast<int>(model.conditions.size());
    // The row may be the one after the last. It holds no condition yet, so it has to take the type
    // branch; other rows do so one time in three.
    const int row = 1 + random.below(count + 1);
    if (row > count || random.below(3) == 0) {
        const ConditionType& type = kConditionTypes[random.below(std::size(kConditionTypes))];
        EXPECT_TRUE(edit(*f.conditions, row, CC::SignalType, std::string("=") + type.code));
        if (row > count) {
            // Even a list closed without a choice makes the condition, of type Any.
            AdvancedModel::Condition& added = model.conditions.emplace_back();
            added.name = "COND" + std::to_string(model.nextNumber++);
        }
        // Taken anew, after emplace_back may have moved the conditions.
        AdvancedModel::Condition& c = model.conditions[static_cast<size_t>(row - 1)];
        // A list left without a choice keeps a type the row has, and its condition with it.
        if (!*type.code && !c.type.empty() && c.type != "Any")
            return "type " + std::to_string(row) + " kept";
        // Resets what depends on the type even when it is the same one: an SFR condition with !=
        // and 0F goes back to = and 00. Wait, unit and comment stay.
        c.type = type.type;
        c.signal = type.signal;
        c.comparison = *type.signal ? "=" : "";
        c.value = type.value;
        return "type " + std::to_string(row) + " " + type.code;
    }
    AdvancedModel::Condition& c = model.conditions[static_cast<size_t>(row - 1)];
    const ConditionType& type = conditionType(c.type);
    switch (random.below(3)) {
    case 0: {
        if (type.typedValues.empty()) {
            EXPECT_FALSE(edit(*f.conditions, row, CC::Value, "7"));
            return "no value for " + c.type;
        }
        const auto& [typed, shown] = random.pick(type.typedValues);
        EXPECT_TRUE(edit(*f.conditions, row, CC::Value, typed));
        c.value = shown;
        return "value " + std::to_string(row) + " " + typed;
    }
    case 1: {
        const std::string comparison = random.pick(std::vector<std::string>{"=", "!=", "<=", ">", "<"});
        // The first = is edit()'s mark for a list choice, so the comparison = goes in as "==".
        // Without a signal, as with Any, the edit must fail.
        EXPECT_EQ(edit(*f.conditions, row, CC::Comparison, "=" + comparison), !c.signal.empty());
        if (!c.signal.empty())
            c.comparison = comparison;
        return "comparison " + std::to_string(row) + " " + comparison;
    }
    default: {
        const std::string unit = random.pick(std::vector<std::string>{"cyc", "ms", "us"});
        EXPECT_TRUE(edit(*f.conditions, row, CC::WaitUnit, "=" + unit));
        c.unit = unit;
        if (c.wait.empty())
            c.wait = "1"; // a wait is checked for its unit, and none is too short
        return "unit " + std::to_string(row) + " " + unit;
    }
    }
}

std::string advancedStep(Random& random, AdvancedSequenceFixture& f, AdvancedModel& model) {
    // Four names, the fewest randomSignals() can work with.
    const std::vector<std::string> pool = {"TMR0", "ADRES", "RA0", "RB1"};
    // Rows the cursor enters: those with a condition, and the one after the last of them.
    std::vector<int> enterable{model.usedTriggerRows()};
    // With conditions in rows 1 and 3 the choice is 4, 1 or 3; row 2, which has no condition, is
    // not entered.
    for (size_t i = 0; i < model.triggers.size(); ++i)
        if (!model.triggers[i].condition.empty())
            enterable.push_back(static_cast<int>(i) + 1);
    const int row = random.pick(enterable);
    const int conditionRow = 1 + random.below(static_cast<int>(model.conditions.size()));
    // Four of the twelve numbers go to conditionStep(), so about a third of the steps edit
    // conditions through it.
    switch (random.below(12)) {
    case 8:
    case 9:
    case 10:
    case 11:
        return conditionStep(random, f, model);
    case 0: {
        std::vector<std::string> names = randomSignals(random, pool);
        f.pickerReplacesWith(names);
        f.triggers->pressMouse(0, TC::FirstSignal + random.below(static_cast<int>(model.signals.size()) + 1),
                               500, 5);
        model.choose(names);
        return "pick " + joined(names);
    }
    case 1: {
        const int at = static_cast<int>(model.conditions.size()) + 1;
        // A wait typed after the last condition makes a new one, of type Any and without a unit.
        EXPECT_TRUE(edit(*f.conditions, at, CC::Wait, "10"));
        AdvancedModel::Condition& added = model.conditions.emplace_back();
        added.name = "COND" + std::to_string(model.nextNumber++);
        added.wait = "10";
        return "condition " + std::to_string(at);
    }
    case 2: {
        const std::string& name = model.conditions[random.below(int(model.conditions.size()))].name;
        EXPECT_TRUE(edit(*f.triggers, row, TC::Condition, "=" + name));
        AdvancedModel::Trigger& t = model.trigger(row);
        t.condition = name;
        std::string type = random.pick(std::vector<std::string>{"", "Cont", "1x"});
        if (!type.empty()) {
            EXPECT_TRUE(edit(*f.triggers, row, TC::Type, "=" + type));
            t.type = type;
            // Cont fills an empty delay with 0 and an empty unit with cyc and keeps what is there;
            // 1x empties both. With no type picked these cells stay as they were.
            t.delay = type == "Cont" ? (t.delay.empty() ? "0" : t.delay) : "";
            t.unit = type == "Cont" ? (t.unit.empty() ? "cyc" : t.unit) : "";
        }
        return "trigger " + std::to_string(row) + " " + name + " " + type;
    }
    case 3: {
        // The row may be the one after the last trigger, where there is nothing to type into.
        if (model.signals.empty() || row >= model.usedTriggerRows())
            return "no trigger value to type";
        const int k = random.below(static_cast<int>(model.signals.size()));
        const std::string& name = model.signals[static_cast<size_t>(k)];
        const TypedValue& value = random.pick(signalCase(name).values);
        EXPECT_TRUE(edit(*f.triggers, row, TC::FirstSignal + k, value.typed));
        model.trigger(row).values[name] = value.shown;
        return "value " + std::to_string(row) + "," + name + " " + value.typed;
    }
    case 4: {
        if (row >= model.usedTriggerRows())
            return "no trigger to delete";
        EXPECT_TRUE(enter(*f.triggers, row, TC::Type));
        EXPECT_TRUE(f.page->DeleteRow());
        model.triggers.erase(model.triggers.begin() + (row - 1));
        return "delete trigger " + std::to_string(row);
    }
    case 5: {
        EXPECT_TRUE(enter(*f.conditions, conditionRow, CC::Comment));
        const bool last = model.conditions.size() == 1;
        // The last condition cannot be deleted, so there is at least one for the rows drawn above.
        EXPECT_EQ(f.page->DeleteRow(), !last);
        if (!last) {
            // A copy, since the erase below destroys or overwrites the name it came from.
            const std::string name = model.conditions[static_cast<size_t>(conditionRow - 1)].name;
            model.conditions.erase(model.conditions.begin() + (conditionRow - 1));
            // The triggers of a deleted condition keep their row, type, delay and values and lose
            // the name alone. When that was the last used row, usedTriggerRows() shrinks and the
            // row may be entered again as the next free one.
            for (AdvancedModel::Trigger& t : model.triggers)
                if (t.condition == name)
                    t.condition.clear();
        }
        return "delete condition " + std::to_string(conditionRow);
    }
    case 6: {
        const char* text = kRefusedTexts[random.below(std::size(kRefusedTexts))];
        std::string& comment = model.conditions[static_cast<size_t>(conditionRow - 1)].comment;
        const size_t shown = f.messages.shown().size();
        EXPECT_TRUE(edit(*f.conditions, conditionRow, CC::Comment, text));
        // One message, and the comment stands as it was; an empty one stays empty, unlike the pin
        // page's "0".
        EXPECT_EQ(f.messages.shown().size(), shown + 1);
        return "refused comment " + std::to_string(conditionRow) + " kept '" + comment + "'";
    }
    default: {
        const std::string comment = "note " + std::to_string(random.below(100));
        EXPECT_TRUE(edit(*f.conditions, conditionRow, CC::Comment, comment));
        model.conditions[static_cast<size_t>(conditionRow - 1)].comment = comment;
        return "comment " + std::to_string(conditionRow) + " " + comment;
    }
    }
}

TEST_F(AdvancedSequenceFixture, RandomEditsKeepTriggersConditionsAndSignalColumnsTogether) {
    Random random(kSeed + 1);
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        core->resetPages();
        AdvancedModel model;
        std::string steps = "sequence " + std::to_string(sequence) + ":\n";
        for (int step = 0; step < kSteps; ++step) {
            steps += advancedStep(random, *this, model) + "\n";
            ASSERT_NO_FATAL_FAILURE(expectShows(model, steps));
        }
        const std::string saved = workbookText();
        std::ostringstream generated;
        page->GenerateTsl(generated, 0);
        ASSERT_TRUE(loadText(saved)) << saved;
        // Trailing rows without a condition are not there after a load; empty ones between
        // triggers are.
        model.triggers.resize(static_cast<size_t>(model.usedTriggerRows() - 1));
        ASSERT_NO_FATAL_FAILURE(expectShows(model, steps + saved));
        ASSERT_EQ(workbookText(), saved) << steps;
        std::ostringstream again;
        page->GenerateTsl(again, 0);
        // There is no model of this page's TSL: the loaded page must write what the edited one
        // wrote.
        ASSERT_EQ(again.str(), generated.str()) << steps;
    }
}

// --- Clock Stimulus ---

using CK = ClockStimulusPage;

struct ClockModel {
    // Label, Pin, Initial, Low Cycles, High Cycles, Begin, End, Comments.
    using Row = std::array<std::string, ClockStimulusPage::kColumnCount>;
    std::vector<Row> rows; // grid rows from 1

    std::string dump(int gridRows) const {
        std::string out = "Label|Pin|Initial|Low Cycles|High Cycles|Begin|End|Comments\n";
        for (int r = 1; r < gridRows; ++r) {
            const Row row = static_cast<size_t>(r) <= rows.size() ? rows[r - 1] : Row{};
            out += joined(std::vector<std::string>(row.begin(), row.end()));
        }
        return out;
    }
    // Leaves out the row itself, so typing its own label again is no clash. An empty label would
    // match other empty ones; typeLabel() rules that out first.
    bool labelElsewhere(const std::string& label, int gridRow) const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (static_cast<int>(i) + 1 != gridRow && rows[i][CK::kLabel] == label)
                return true;
        return false;
    }
    // The processes of the rows, started at once and never stopped, at level 0; a clock with 0 cycles in
    // either half is left out.
    std::string tsl() const {
        std::string out;
        for (const Row& row : rows) {
            if (row[CK::kLowCycles] == "0" || row[CK::kHighCycles] == "0")
                continue;
            const std::string& label = row[CK::kLabel];
            const std::string& pin = row[CK::kPin];
            const bool high = row[CK::kInitial] == "High";
            out += "// " + row[CK::kComments] + "\n";
            out += (label.empty() ? "" : label + ": ") + "process is\nbegin\n";
            out += "    report \"" + row[CK::kComments] + "\";\n    loop\n";
            const std::string low =
                "        " + pin + " <= '0';\n        wait for " + row[CK::kLowCycles] + " ic;\n";
            const std::string up =
                "        " + pin + " <= '1';\n        wait for " + row[CK::kHighCycles] + " ic;\n";
            // A clock starting Low, 12 low and 3 high, drives '0' for 12 ic, then '1' for 3; one
            // starting High has the halves swapped. The line after the loop sets '1' for Low and
            // '0' for High.
            out += high ? up + low : low + up;
            out += "    end loop;\n    " + pin + (high ? " <= '0';\n" : " <= '1';\n");
            out += "end process" + (label.empty() ? "" : " " + label) + ";\n\n";
        }
        return out;
    }
};

struct ClockSequenceFixture : ClockPageFixture {
    std::string tsl() {
        std::ostringstream out;
        page->GenerateTsl(out, 0);
        return out.str();
    }
};

// Stricter than the times: "007" and "12abc" become 0 here, 7 and 12 there. A 0 takes the clock
// out of the TSL.
const TypedValue kCycles[] = {{"12", "12", ""}, {"3", "3", ""}, {"007", "0", ""}, {"12abc", "0", ""}};
const std::vector<std::string> kLabels = {"clk", "tick", "fast", ""};

// A label typed into a row: kept, or emptied with a message when another row holds it.
void typeLabel(Random& random, ClockSequenceFixture& f, ClockModel& model, int row) {
    const std::string& label = random.pick(kLabels);
    const size_t shown = f.messages.shown().size();
    EXPECT_TRUE(edit(*f.grid, row, CK::kLabel, label));
    // Judged on the model as it was before this label; the row itself must be in the model
    // already.
    const bool clash = !label.empty() && model.labelElsewhere(label, row);
    EXPECT_EQ(f.messages.shown().size(), shown + (clash ? 1 : 0));
    if (clash) {
        EXPECT_EQ(f.messages.shown().back().text, kLabelInUse);
    }
    model.rows[static_cast<size_t>(row - 1)][CK::kLabel] = clash ? "" : label;
}

std::string clockStep(Random& random, ClockSequenceFixture& f, ClockModel& model) {
    const int count = static_cast<int>(model.rows.size());
    const int row = 1 + random.below(count);
    // With no rows the step must add one. Otherwise deleting has two chances in six against one
    // for adding, which keeps the grid short.
    switch (count == 0 ? 0 : random.below(6)) {
    case 0: {
        const int at = count + 1;
        // Added before the edits but filled after them; the reference holds because no other row
        // is added meanwhile. The label stays empty until typeLabel() sets it.
        ClockModel::Row& added = model.rows.emplace_back();
        const std::string pin = random.pick(std::vector<std::string>{"RA1", "RB0", "RB3"});
        const std::string initial = random.pick(std::vector<std::string>{"Low", "High"});
        const TypedValue& low = kCycles[random.below(std::size(kCycles))];
        const TypedValue& high = kCycles[random.below(std::size(kCycles))];
        EXPECT_TRUE(edit(*f.grid, at, CK::kPin, "=" + pin));
        EXPECT_TRUE(edit(*f.grid, at, CK::kInitial, "=" + initial));
        EXPECT_TRUE(edit(*f.grid, at, CK::kLowCycles, low.typed));
        EXPECT_TRUE(edit(*f.grid, at, CK::kHighCycles, high.typed));
        const std::string comment = "clock " + std::to_string(random.below(100));
        EXPECT_TRUE(edit(*f.grid, at, CK::kComments, comment));
        // Opening and closing Begin and End gives false, and the row shows At Start and Never, the
        // one case that tsl() models.
        EXPECT_FALSE(f.grid->openAndClose(at, CK::kBegin));
        EXPECT_FALSE(f.grid->openAndClose(at, CK::kEnd));
        added = {"", pin, initial, low.shown, high.shown, "At Start", "Never", comment};
        typeLabel(random, f, model, at);
        return "row " + std::to_string(at) + " " + pin;
    }
    case 1:
        typeLabel(random, f, model, row);
        return "label " + std::to_string(row) + " " + model.rows[static_cast<size_t>(row - 1)][CK::kLabel];
    case 2: {
        const int column = random.below(2) ? CK::kLowCycles : CK::kHighCycles;
        const TypedValue& cycles = kCycles[random.below(std::size(kCycles))];
        EXPECT_TRUE(edit(*f.grid, row, column, cycles.typed));
        model.rows[static_cast<size_t>(row - 1)][static_cast<size_t>(column)] = cycles.shown;
        return "cycles " + std::to_string(row) + "," + std::to_string(column) + " " + cycles.typed;
    }
    case 3:
    case 4: {
        EXPECT_TRUE(enter(*f.grid, row, CK::kComments));
        EXPECT_TRUE(f.page->DeleteRow());
        model.rows.erase(model.rows.begin() + (row - 1));
        return "delete " + std::to_string(row);
    }
    default: {
        const char* text = kRefusedTexts[random.below(std::size(kRefusedTexts))];
        const size_t shown = f.messages.shown().size();
        EXPECT_TRUE(edit(*f.grid, row, CK::kComments, text));
        // The model is left alone: the dump after the step shows that the comment did not change.
        EXPECT_EQ(f.messages.shown().size(), shown + 1);
        return "refused comment " + std::to_string(row);
    }
    }
}

TEST_F(ClockSequenceFixture, RandomEditsKeepEveryClockInItsRow) {
    Random random(kSeed + 2);
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        core->resetPages();
        ClockModel model;
        std::string steps = "sequence " + std::to_string(sequence) + ":\n";
        for (int step = 0; step < kSteps; ++step) {
            steps += clockStep(random, *this, model) + "\n";
            ASSERT_EQ(grid->dump(), model.dump(grid->rows())) << steps;
        }
        const std::string saved = workbookText();
        const std::string generated = tsl();
        ASSERT_EQ(generated, model.tsl()) << steps;
        ASSERT_TRUE(loadText(saved)) << saved;
        // No rows are cut here, unlike on the other pages: a clock row is filled as soon as it is
        // added, so there are no gaps or leftovers.
        ASSERT_EQ(grid->dump(), model.dump(grid->rows())) << steps << saved;
        ASSERT_EQ(workbookText(), saved) << steps;
        ASSERT_EQ(tsl(), generated) << steps;
    }
}

} // namespace
