// Random sequences of edits on the Pin / Register Actions page, held after every step against a model of
// the page written from what a user is promised: the signal columns the picker leaves (added, removed,
// moved up and down, a choice cancelled), times typed in every unit and re-read when the unit changes, the
// repeat and its period, rows deleted and grown, the page reset, and the workbook saved and loaded between
// edits. After every step the grid, the row count, the repeat, the workbook section and the TSL processes
// must be the model's. The seeds are fixed, so a failure names its seed and step and comes back every run.
#include "PinPageFixture.h"
#include "SharedTexts.h"
#include "SignalPicker.h"
#include "TimeTextModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// Drives the real page and a plain in-memory Model side by side: step() draws one edit from the
// seeded Random, makes it on the page and applies its expected effect to the Model, then
// expectShows() compares the two. The Model holds the text cells show, not what was typed;
// shownValue(), shownTime() and shownRepeat() turn one into the other, and dump(), section() and
// tsl() derive the expected output from that text alone. Both sides start each seed reset
// together. The order of draws is part of a seed's meaning, so adding or moving a call to Random
// changes the edits that follow it.
constexpr uint32_t kFirstSeed = 5301;
constexpr int kShards = 8;
// Shard p runs seeds kFirstSeed + p * 40 up to 39 more: shard 0 has 5301 to 5340, shard 1 starts
// at 5341. Changing this number therefore moves seeds between shards.
constexpr int kSeedsPerShard = 40;
constexpr int kSteps = 40;

// --- the signals of the test device, as a user is told they behave ---

enum class Kind { Bit, Field, Register };
// One row of the expectation table. Entries that stop at group leave groupWidth 0, which
// assignment() reads only when group is set.
struct Signal {
    const char* name;
    Kind kind;
    int width;          // bits of a field; hexadecimal digits of a register's cell
    const char* group;  // the bit group a whole port is written under, or null
    int groupWidth = 0; // the bit group's width
};
const std::vector<Signal>& signals() {
    static const std::vector<Signal> all = {
        {"TMR0", Kind::Register, 2, nullptr},
        {"ADRES", Kind::Register, 3, nullptr},
        {"OPTION", Kind::Register, 2, nullptr},
        {"PORTA", Kind::Register, 2, "PORTA.RA", 5},
        {"PORTB", Kind::Register, 2, "PORTB.RB", 8},
        {"TRISA", Kind::Register, 2, "TRISA.TRISA", 5},
        {"OPTION.PS", Kind::Field, 3, nullptr},
        {"PORTA.RA", Kind::Field, 5, nullptr},
        {"INTCON.T0IF", Kind::Bit, 1, nullptr},
        {"RA0", Kind::Bit, 1, nullptr},
        {"RB1", Kind::Bit, 1, nullptr},
    };
    return all;
}
// Returns a reference into the static table, so it stays valid for the whole run. An unknown name
// throws, since no expectation could be formed for it.
const Signal& signalNamed(const std::string& name) {
    for (const Signal& s : signals())
        if (name == s.name)
            return s;
    throw std::runtime_error("no signal " + name);
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
bool isHex(char c) {
    // The cast matters: isxdigit is undefined for a negative char other than EOF.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// What a value cell shows after the value is typed.
std::string shownValue(const Signal& s, const std::string& typed) {
    const std::string v = trimmed(typed);
    if (v.empty())
        return "";
    if (v == "x" || v == "X")
        return "X";
    // One bit takes the last character only: "F1" shows 1, "10" shows 0, and "1a" shows 0 because
    // its last character is no binary digit.
    if (s.kind == Kind::Bit)
        return v.back() == '0' || v.back() == '1' ? std::string(1, v.back()) : "0";
    const size_t w = static_cast<size_t>(s.width);
    if (s.kind == Kind::Field) {
        if (v.size() == w && v.find_first_not_of("01") == std::string::npos)
            return v;
        // Anything but '1' counts as 0. For OPTION.PS, three bits wide, "01aF" is read from the
        // right as F, a, 1 and shows 100.
        std::string bits(w, '0');
        for (size_t i = 0; i < w && i < v.size(); ++i)
            if (v[v.size() - 1 - i] == '1')
                bits[w - 1 - i] = '1';
        return bits;
    }
    // Characters that are not hexadecimal leave their place at 0 instead of closing the gap: in
    // TMR0 "x7" shows 07, "1aF5" shows F5, and in ADRES "5 7" shows 507.
    std::string digits(w, '0');
    for (size_t i = 0; i < w && i < v.size(); ++i) {
        char c = v[v.size() - 1 - i];
        if (isHex(c))
            digits[w - 1 - i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return digits;
}

// The TSL line a cell drives its signal with; empty for none.
std::string assignment(const Signal& s, const std::string& cell) {
    const std::string v = trimmed(cell);
    if (v.empty() || v == "X")
        return "";
    if (s.kind == Kind::Bit)
        return std::string(s.name) + " <= " + (v[0] == '0' ? "'0'" : "'1'") + ";";
    if (s.kind == Kind::Field) {
        // The zeros keep the start of substr in range for a text shorter than the field: "1" for
        // OPTION.PS would give 001. A cell of full width loses them again.
        std::string bits = std::string(16, '0') + v;
        return std::string(s.name) + " <= B\"" + bits.substr(bits.size() - static_cast<size_t>(s.width)) +
               "\";";
    }
    // Without a group the register is written whole, with the cell's digits as they are: TMR0
    // showing F5 gives 16#F5#.
    if (!s.group)
        return std::string(s.name) + " <= 16#" + v + "#;";
    // A port goes out under its bit group, keeping the low groupWidth bits. PORTA showing F5 is
    // 11110101, and its group of five gets B"10101"; the upper three bits are dropped.
    const unsigned long value = std::stoul(v, nullptr, 16) & 0xFFFF;
    std::string bits;
    for (int i = 15; i >= 0; --i)
        bits += (value >> i) & 1 ? '1' : '0';
    return std::string(s.group) + " <= B\"" + bits.substr(16 - static_cast<size_t>(s.groupWidth)) + "\";";
}

// --- times ---

std::string clockText(uint64_t s) {
    char buffer[64];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", (unsigned long long)(s / 3600),
                      (unsigned long long)(s / 60 % 60), (unsigned long long)(s % 60));
    else if (s >= 60)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", (unsigned long long)(s / 60),
                      (unsigned long long)(s % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%llu", (unsigned long long)s);
    return buffer;
}

// A time cell after it is typed (or re-read for a new unit).
std::string shownTime(const std::string& unit, const std::string& typed) {
    if (unit == "h:m:s") {
        std::optional<uint64_t> s = typed.empty() ? std::nullopt : hmsSeconds(typed);
        return s ? clockText(*s) : "0";
    }
    return std::to_string(leadingNumber(typed));
}

// A repeat of zero is raised to 1, as is an empty one. The test for "0" is enough because
// shownTime() writes zero that way in each unit.
std::string shownRepeat(const std::string& unit, const std::string& typed) {
    std::string shown = shownTime(unit, typed);
    if (unit == "h:m:s" && typed.empty())
        shown = "1";
    return shown.empty() || shown == "0" ? "1" : shown;
}

// Turns a shown cell back into a count of its unit, seconds for h:m:s. Text hmsSeconds cannot read
// counts as 0.
uint64_t timeValue(const std::string& unit, const std::string& cell) {
    return unit == "h:m:s" ? hmsSeconds(cell).value_or(0) : leadingNumber(cell);
}

// --- the page ---

struct Model {
    struct Row {
        std::string time;
        std::map<std::string, std::string> values;
    };
    std::string unit = "cyc";
    bool repeatOn = false;
    std::string repeat = "1";
    std::vector<std::string> columns;
    std::vector<Row> rows; // grid rows from 2
    int gridRows = 14;

    // Grid rows 0 and 1 are headers, so grid row 2 is rows[0] and gridRow must be at least 2.
    // Missing rows in between are created empty. The reference is good only until rows is resized
    // or erased from.
    Row& at(int gridRow) {
        if (rows.size() < static_cast<size_t>(gridRow - 1))
            rows.resize(static_cast<size_t>(gridRow - 1));
        return rows[static_cast<size_t>(gridRow - 2)];
    }
    // Keeps at least three rows below the edited one: with 14 rows, editing row 10 changes
    // nothing, while row 11 grows the grid to 26. One growth is enough because the edited row
    // already lies inside the grid.
    void edited(int gridRow) {
        if (gridRows < gridRow + 4)
            gridRows += 12;
    }
    // One past the last grid row with a time, or 1 when there is none, so loops from 2 up to it do
    // not run on an empty page. Values alone do not put a row in use. A time only in rows[2], grid
    // row 4, gives 5.
    int usedRows() const {
        for (size_t i = rows.size(); i > 0; --i)
            if (!rows[i - 1].time.empty())
                return static_cast<int>(i) + 2;
        return 1;
    }
    // Reads without creating anything: a row or value that was never stored counts the same as an
    // empty one.
    std::string cell(size_t row, const std::string& column) const {
        if (row >= rows.size())
            return "";
        auto v = rows[row].values.find(column);
        return v == rows[row].values.end() ? "" : v->second;
    }
    // Two header lines, then the data rows down to gridRows, used or not. The add column is the
    // last cell and is blank below the first line, hence the closing bar: time 10 with F5 in a
    // single column gives "10|F5|".
    std::string dump() const {
        std::string out = "Time";
        for (const std::string& c : columns)
            out += "|" + c;
        out += std::string("|") + kClickToAddSignals + "\n(dec)";
        for (const std::string& c : columns)
            out += signalNamed(c).kind == Kind::Register ? "|(hex)" : "|(bin)";
        out += "|\n";
        for (int r = 2; r < gridRows; ++r) {
            const size_t i = static_cast<size_t>(r - 2);
            out += i < rows.size() ? rows[i].time : "";
            for (const std::string& c : columns)
                out += "|" + cell(i, c);
            out += "|\n";
        }
        return out;
    }
    std::string section() const {
        std::string out = "## PINREGACTIONS\n" + unit + "\n" + (repeatOn ? repeat : "No Repeat") + "\n";
        for (const std::string& c : columns)
            out += c + "\n";
        out += "--\n";
        // Rows without a time are still written when a later row has one, so positions survive
        // loading. Rows after the last time are left out, with the values they hold.
        for (int r = 2; r < usedRows(); ++r) {
            const size_t i = static_cast<size_t>(r - 2);
            out += rows[i].time + "\n";
            for (const std::string& c : columns)
                out += cell(i, c) + "\n";
            out += "--\n";
        }
        return out + "&\n";
    }
    // One process for each row that has a time. Rows without one are skipped even when they hold
    // values.
    std::string tsl() const {
        const std::string written = unit == "h:m:s" ? "sec" : unit == "cyc" ? "ic" : unit;
        uint64_t last = 0;
        for (int r = 2; r < usedRows(); ++r)
            if (!rows[static_cast<size_t>(r - 2)].time.empty())
                last = std::max(last, timeValue(unit, rows[static_cast<size_t>(r - 2)].time));
        const uint64_t period = timeValue(unit, repeat);
        std::string out;
        for (int r = 2; r < usedRows(); ++r) {
            const Row& row = rows[static_cast<size_t>(r - 2)];
            if (row.time.empty())
                continue;
            const uint64_t t = timeValue(unit, row.time);
            const std::string at = std::to_string(t) + " " + written;
            out += "process is\nbegin\n    wait for " + at + ";\n";
            out += "    report \"Stimulus actions after " + at + "\";\n";
            for (const std::string& c : columns) {
                const std::string line = assignment(signalNamed(c), cell(static_cast<size_t>(r - 2), c));
                if (!line.empty())
                    out += "    " + line + "\n";
            }
            if (!repeatOn)
                out += "    wait;\n";
            else if (period + last - t != 0)
                out += "    wait for " + std::to_string(period + last - t) + " " + written + ";\n";
            out += "end process;\n\n";
        }
        return out;
    }
};

// --- the edits ---

struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    // Uses the remainder, not a standard distribution, because mt19937's output is fixed by the
    // standard while a distribution's is left to the library; the seeds thus give the same edits
    // everywhere. A bound of zero or less returns 0 without drawing.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(engine() % static_cast<uint32_t>(n)); }
    template <class T> const T& pick(const std::vector<T>& items) { return items[below(int(items.size()))]; }
};

// A text listed twice is drawn twice as often, so "30" also makes rows with equal times more
// likely.
const std::vector<std::string> kDecimalTimes = {"10", "30", "0", "007", "12abc", "", "abc", "1:30", "30"};
const std::vector<std::string> kClockTimes = {"90",      "1:30", "1:75", "3600", "0",   "abc",
                                              "2:05:09", "",     "59",   "61",   "1::5"};
const std::vector<std::string> kRepeats = {"5", "0", "", "1:30", "abc", "120", "007"};
const std::vector<std::string> kUnits = {"cyc", "ms", "us", "ns", "h:m:s"};

// Zero to four characters, which gives texts both shorter and longer than most cells, with spaces,
// x and both letter cases among them.
std::string randomValue(Random& random) {
    static const std::string alphabet = "01aF5x 27";
    std::string v;
    for (int n = random.below(5); n > 0; --n)
        v += alphabet[static_cast<size_t>(random.below(int(alphabet.size())))];
    return v;
}

// The steps so far, for the messages of checks made inside a step.
const std::string* gSteps = nullptr;
// Mouse moves made over the cells in a shard: each lands on a pixel of its own, as the tooltip outlives
// the seeds and shows nothing new for a pointer resting where it rested before.
int gMoves = 0;

// One step: the edit is made on the page through the fixture's doubles and on the model; the text names it.
std::string step(Random& random, PinPageFixture& f, Model& m) {
    // Reaches up to three rows beyond usedRows(), so edits can leave gaps without a time, but
    // stays inside the grid. On an empty page usedRows() is 1 and the choice is rows 2 to 4.
    const int row = 2 + random.below(std::min(m.usedRows() + 2, m.gridRows - 2));
    switch (random.below(12)) {
    case 0:
    case 1: {
        // The picker: names added, removed and moved, then OK or Cancel.
        std::vector<std::string> chosen = m.columns;
        std::vector<std::string> pool;
        for (const Signal& s : signals())
            pool.push_back(s.name);
        struct Op {
            int what;
            std::string name;
            size_t index;
        };
        std::vector<Op> ops;
        for (int n = 1 + random.below(4); n > 0; --n) {
            const int what = random.below(4);
            if (what == 0) {
                std::vector<std::string> free;
                for (const std::string& p : pool)
                    if (std::find(chosen.begin(), chosen.end(), p) == chosen.end())
                        free.push_back(p);
                if (free.empty())
                    continue;
                ops.push_back({0, random.pick(free), 0});
                chosen.push_back(ops.back().name);
            } else if (!chosen.empty()) {
                const size_t i = static_cast<size_t>(random.below(int(chosen.size())));
                ops.push_back({what, chosen[i], i});
                if (what == 1)
                    chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(i));
                else if (what == 2 && i > 0)
                    std::swap(chosen[i], chosen[i - 1]);
                else if (what == 3 && i + 1 < chosen.size())
                    std::swap(chosen[i], chosen[i + 1]);
            }
        }
        const bool ok = random.below(5) != 0;
        // The answer has to be in place before the mouse press, because the picker runs during
        // that press. The lambda keeps its own copy of ops.
        f.picker.answer([ops, ok](SignalPicker& p) {
            for (const Op& op : ops) {
                if (op.what == 0)
                    p.addNames({op.name});
                else if (op.what == 1)
                    p.removeNames({op.name});
                else if (op.what == 2)
                    p.moveUp(op.index);
                else
                    p.moveDown(op.index);
            }
            return ok;
        });
        const int runs = f.picker.runs();
        const int pressRow = random.below(2);
        // Covers the signal columns and the add column after them, but not the time column, which
        // case 2 presses.
        const int pressColumn = 1 + random.below(static_cast<int>(m.columns.size()) + 1);
        f.grid->pressMouse(pressRow, pressColumn, 400, 5);
        EXPECT_EQ(f.picker.runs(), runs + 1);
        std::string text = "picker at " + std::to_string(pressRow) + "," + std::to_string(pressColumn) + ":";
        for (const std::string& c : chosen)
            text += " " + c;
        // A cancelled picker returns before the model is touched, so the edits made inside it must
        // leave no trace on the page.
        if (!ok)
            return text + " (cancelled)";
        m.columns = chosen;
        // Values are keyed by name, so moved columns keep theirs. Those of removed signals go, and
        // a signal added back in a later picker run starts empty. One removed and added again
        // within the same run is still in chosen and keeps its values.
        for (Model::Row& r : m.rows)
            std::erase_if(r.values, [&](const auto& v) {
                return std::find(chosen.begin(), chosen.end(), v.first) == chosen.end();
            });
        return text;
    }
    case 2: {
        const int runs = f.picker.runs();
        f.grid->pressMouse(random.below(2), 0, 10, 5);
        EXPECT_EQ(f.picker.runs(), runs) << "the time column's header opens no picker";
        return "press on the time header";
    }
    case 3:
    case 4: {
        const std::string& typed = random.pick(m.unit == "h:m:s" ? kClockTimes : kDecimalTimes);
        EXPECT_TRUE(f.grid->type(row, 0, typed));
        m.at(row).time = shownTime(m.unit, typed);
        m.edited(row);
        return "time " + std::to_string(row) + " '" + typed + "'";
    }
    case 5:
    case 6: {
        if (m.columns.empty())
            return "no column for a value";
        const int k = random.below(static_cast<int>(m.columns.size()));
        const std::string& name = m.columns[static_cast<size_t>(k)];
        // One draw in four is forced empty, on top of the empty texts randomValue() gives, so that
        // clearing a cell and leaving its editor unchanged both come up often.
        const std::string typed = random.below(4) ? randomValue(random) : std::string();
        if (typed.empty() && random.below(2)) {
            // The editor opened and left: an empty cell holds "0", fitted to the signal.
            EXPECT_TRUE(f.grid->openAndClose(row, k + 1));
            std::string& cell = m.at(row).values[name];
            // An empty ADRES cell becomes 000 and an empty RA0 becomes 0, whereas a cell already
            // holding F5 or X keeps it.
            cell = shownValue(signalNamed(name), cell.empty() ? "0" : cell);
            m.edited(row);
            return "opened " + std::to_string(row) + "," + name;
        }
        EXPECT_TRUE(f.grid->type(row, k + 1, typed));
        m.at(row).values[name] = shownValue(signalNamed(name), typed);
        m.edited(row);
        return "value " + std::to_string(row) + "," + name + " '" + typed + "'";
    }
    case 7: {
        // One time in four a header row is picked, where DeleteRow must refuse.
        const int at = random.below(4) == 0 ? random.below(2) : row;
        f.grid->selectCell(at, random.below(static_cast<int>(m.columns.size()) + 2));
        EXPECT_EQ(f.page->DeleteRow(), at >= 2);
        // The page also accepts deleting a blank row the model never stored, and then nothing is
        // erased here. Deleting moves later rows up but leaves gridRows as it was.
        if (at >= 2 && static_cast<size_t>(at - 2) < m.rows.size())
            m.rows.erase(m.rows.begin() + (at - 2));
        return "delete " + std::to_string(at);
    }
    case 8: {
        const std::string& code = random.pick(kUnits);
        EXPECT_TRUE(f.units->chooseCode(0, 1, code));
        for (int r = 2; r < m.usedRows(); ++r) {
            std::string& time = m.rows[static_cast<size_t>(r - 2)].time;
            // Rows without a time are passed over, since shownTime() would turn their empty text
            // into a number and put it in the output.
            if (!time.empty())
                time = shownTime(code, time);
        }
        m.unit = code;
        // The repeat is re-read from its shown text under the new unit, just like the times, so
        // whatever an earlier unit dropped does not come back.
        m.repeat = shownRepeat(code, m.repeat);
        return "unit " + code;
    }
    case 9: {
        MemoryRepeatView& view = f.siteOf<PinRegActionsPage>().repeat;
        if (random.below(2)) {
            m.repeatOn = !m.repeatOn;
            view.toggle(m.repeatOn);
            return std::string("repeat ") + (m.repeatOn ? "on" : "off");
        }
        const std::string& typed = random.pick(kRepeats);
        view.leaveEdit(typed);
        // The text is taken whether or not the repeat is switched on, and is kept while it is off.
        m.repeat = shownRepeat(m.unit, typed);
        return "repeat '" + typed + "'";
    }
    case 10: {
        const std::string saved = f.workbookText();
        EXPECT_TRUE(f.loadText(saved));
        // Rows after the last time are not in the saved text, so their values are gone after
        // loading. The max turns the -1 of an empty page into 0.
        m.rows.resize(static_cast<size_t>(std::max(m.usedRows() - 2, 0)));
        // Loading builds the grid anew, 14 rows plus one for each loaded row, so growth from
        // earlier edits is not kept.
        m.gridRows = 14 + static_cast<int>(m.rows.size());
        // With the repeat off the section says only "No Repeat", so its value cannot come back and
        // falls to the default.
        if (!m.repeatOn)
            m.repeat = "1";
        for (Model::Row& r : m.rows)
            std::erase_if(r.values, [](const auto& v) { return v.second.empty(); });
        return "saved and loaded";
    }
    default: {
        if (random.below(3)) {
            // The column's tip, shown when the mouse rests over a data cell.
            const int column = random.below(static_cast<int>(m.columns.size()) + 1);
            MemoryTooltipWindow& tip =
                f.siteOf<PinRegActionsPage>().memoryTooltip(PinRegActionsPage::kActionsGridId);
            // A marker no column's tip uses, so text left from an earlier tip cannot pass the
            // check below.
            tip.text = "none";
            ++gMoves;
            f.grid->moveMouse(row, column, 1 + gMoves % 700, 1 + gMoves / 700);
            f.timers.advance(1000);
            const std::string expected =
                column == 0                                                                      ? "decimal"
                : signalNamed(m.columns[static_cast<size_t>(column - 1)]).kind == Kind::Register ? "hex"
                                                                                                 : "binary";
            EXPECT_EQ(tip.text, expected) << row << "," << column << "\n" << *gSteps;
            EXPECT_TRUE(tip.shown);
            // Leaves the cells and lets the time run on, so the next tip starts from a pointer
            // outside the grid.
            f.grid->moveMouse(-1, -1, 0, 0);
            f.timers.advance(1000);
            return "tip over " + std::to_string(row) + "," + std::to_string(column);
        }
        f.core->resetPages();
        m = Model{};
        return "reset";
    }
    }
}

std::string sectionOf(PinRegActionsPage& page) {
    std::ostringstream out;
    page.SaveSection(out);
    return out.str();
}
std::string tslOf(PinRegActionsPage& page) {
    std::ostringstream out;
    page.GenerateTsl(out, 0);
    return out.str();
}

// An ASSERT ends only this function, not the test, so the caller has to check for a fatal failure
// after each call. The grid comes first because its dump shows a difference most directly.
void expectShows(PinPageFixture& f, const Model& m, const std::string& steps) {
    ASSERT_EQ(f.grid->dump(), m.dump()) << steps;
    ASSERT_EQ(f.grid->rows(), m.gridRows) << steps;
    ASSERT_EQ(f.page->unit(), m.unit) << steps;
    ASSERT_EQ(f.units->text(0, 1), m.unit) << steps;
    const MemoryRepeatView& view = f.siteOf<PinRegActionsPage>().repeat;
    ASSERT_EQ(f.page->repeatOn(), m.repeatOn) << steps;
    ASSERT_EQ(view.checked, m.repeatOn) << steps;
    ASSERT_EQ(f.page->repeatValue(), m.repeat) << steps;
    ASSERT_EQ(view.text, m.repeat) << steps;
    ASSERT_EQ(f.page->HasData(), m.usedRows() > 2) << steps;
    ASSERT_EQ(sectionOf(*f.page), m.section()) << steps;
    ASSERT_EQ(tslOf(*f.page), m.tsl()) << steps;
    for (size_t c = 0; c < m.columns.size(); ++c) {
        const int column = static_cast<int>(c) + 1;
        ASSERT_EQ(f.grid->columnKey(column), m.columns[c]) << steps;
        ASSERT_EQ(f.grid->columnAlignment(column), kAlignRightCentre) << steps;
        ASSERT_EQ(f.grid->columnWidth(column), 900) << steps;
    }
    // The add column follows the signal columns directly and has no key, which sets it apart from
    // a signal.
    ASSERT_EQ(f.page->addColumn(), static_cast<int>(m.columns.size()) + 1) << steps;
    ASSERT_EQ(f.grid->columnKey(f.page->addColumn()), "") << steps;
    ASSERT_EQ(f.grid->columnWidth(0), 700) << steps;
}

struct PinRegSequenceShard : PinPageFixture, ::testing::WithParamInterface<int> {};

TEST_P(PinRegSequenceShard, EditsOfRowsColumnsUnitAndRepeatKeepThePageAsTheModelSays) {
    // Each shard runs on a fresh fixture, so the pixel count can start again.
    gMoves = 0;
    for (int s = 0; s < kSeedsPerShard; ++s) {
        const uint32_t seed = kFirstSeed + static_cast<uint32_t>(GetParam() * kSeedsPerShard + s);
        Random random(seed);
        // The fixture is shared by the shard's seeds, so the page is cleared here to match the new
        // Model.
        core->resetPages();
        Model model;
        std::string steps = "seed " + std::to_string(seed) + ":\n";
        // Points at a local of this loop, so it is usable only while the current seed's steps run.
        gSteps = &steps;
        for (int i = 0; i < kSteps; ++i) {
            // The step is added to the text before the comparison, so a failure message ends with
            // the edit that caused it. Checks inside step() print only the steps before it.
            steps += step(random, *this, model) + "\n";
            ASSERT_NO_FATAL_FAILURE(expectShows(*this, model, steps));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, PinRegSequenceShard, ::testing::Range(0, kShards));

} // namespace
