// The Clock Stimulus page held against a model of its own written from what a user must get: the cells of
// every row, where the cursor stands after each click, what the Begin and End groups show and which row
// they edit, the messages of the label rules, the workbook section and the processes of the TSL, for every
// kind of condition. Random sequences of clicks, cell edits, group input, deleted rows, host events and
// workbook round trips from fixed seeds are compared with the model after every step.
#include "ClockPageFixture.h"
#include "ClockStimulusPage.h"
#include "SharedTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

using CK = ClockStimulusPage;
using G = ConditionGroup;
using K = ConditionKind;

// Each shard takes 100 consecutive seeds from here, at an offset of its number times 100, so the
// six shards run 600 different sequences.
constexpr uint32_t kSeed = 53112;
constexpr int kShards = 6;
constexpr int kSequencesPerShard = 100;
constexpr int kSteps = 60;

// The titles stand in the order of the page's column numbers, because reset() copies them into the
// header row by index.
const char* const kTitles[] = {"Label",       "Pin",   "Initial", "Low Cycles",
                               "High Cycles", "Begin", "End",     "Comments"};
const std::vector<std::string> kPins = {"RA0", "RA1", "RA2", "RA3", "RA4", "RB0", "RB1",
                                        "RB2", "RB3", "RB4", "RB5", "RB6", "RB7"};
const std::vector<std::string> kReserved = {"process", "begin", "end", "wait", "loop", "is", "for", "until"};
constexpr uint64_t kHighestAddress = 0x7FF; // three hexadecimal digits
constexpr const char* kZeroCyclesTail =
    " not generated: a clock with 0 Low Cycles or 0 High Cycles would loop without time passing.";

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal text as the page keeps it: digits only, no leading zero, within 64 bits.
bool canonicalDecimal(const std::string& text) {
    // "0" is accepted and "007" is not: a zero in front is refused only when more digits follow.
    if (!allDigits(text) || (text.size() > 1 && text[0] == '0'))
        return false;
    // With equal length and no leading zero, comparing as text orders numbers correctly.
    // "18446744073709551615" passes, and the next number fails on its last digit.
    return text.size() < 20 || (text.size() == 20 && text <= "18446744073709551615");
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What one group of condition controls holds. The texts outlive a change of kind, so going back to
// a kind brings its last value with it. The two flags tell a value chosen from the list, taken as
// it is, from a typed one, which apply() first puts into form.
struct GroupModel {
    K kind = K::StartOrNever;
    bool enabled = false;
    std::string pc, cycle, pin, level;
    bool pcChosen = false, pinChosen = false;
};

// The expected state of the page, moved on by one call for each thing done to the real one. Rows
// and columns are counted as in the grid, with the header as row 0, and -1 means that no row or
// cell is meant.
struct ClockPageModel {
    using Row = std::array<std::string, CK::kColumnCount>;
    std::vector<Row> rows;            // the grid's rows, the header first
    std::vector<std::string> symbols; // the program's symbols, sorted
    int cursorRow = 0, cursorColumn = 0;
    // The cell the last edit event was for. A second event on the same cell is treated
    // differently, so whatever moves to another row or shifts the rows must clear it.
    int enteredRow = -1, enteredColumn = -1;
    // The row the two groups write to. It is kept apart from the cursor, because after a load or a
    // deletion there may be none while the cursor still stands somewhere.
    int conditionRow = -1;
    GroupModel groups[2];
    std::vector<std::string> messages;

    ClockPageModel() {
        symbols = {"isr", "loop_start", "main"};
        reset();
    }
    // Gives an empty page of a header and seven rows. Cursor, symbols and messages are left alone,
    // which load() relies on.
    void reset() {
        rows.assign(8, Row{});
        for (int c = 0; c < CK::kColumnCount; ++c)
            rows[0][c] = kTitles[c];
        for (GroupModel& g : groups)
            g = GroupModel{};
        conditionRow = enteredRow = enteredColumn = -1;
    }
    static int column(G g) { return g == G::Begin ? CK::kBegin : CK::kEnd; }
    static const char* startText(G g) { return g == G::Begin ? "At Start" : "Never"; }
    GroupModel& group(G g) { return groups[static_cast<int>(g)]; }
    std::string& cell(int r, int c) { return rows[static_cast<size_t>(r)][static_cast<size_t>(c)]; }
    // Row 0 counts as having a pin, because its cell holds the title "Pin". That is what lets
    // moveCursor enter row 1 by the same rule as later rows: the row above must have a pin.
    bool hasPin(int r) const { return r >= 0 && r < int(rows.size()) && !rows[size_t(r)][CK::kPin].empty(); }
    // One past the last row with a pin, so a row without a pin between two others is counted. An
    // empty page gives 1, and loops from 1 up to this value then do nothing.
    int usedRows() const {
        for (int r = int(rows.size()) - 1; r >= 1; --r)
            if (hasPin(r))
                return r + 1;
        return 1;
    }
    bool isSymbol(const std::string& name) const {
        return std::find(symbols.begin(), symbols.end(), name) != symbols.end();
    }
    void ensureRows(int r) {
        // At least three rows must follow the edited one. With 8 rows, an edit in row 4 changes
        // nothing and one in row 5 makes 18. One growth is enough, since r is a row that exists.
        if (int(rows.size()) < r + 4)
            rows.resize(rows.size() + 10);
    }

    // --- the groups ---
    void show(G g, const std::string& text) {
        // Reads a condition cell back into the controls: "RB7 is High" gives the pin RB7 and the
        // level High, "42 cyc" gives 42. Only the texts of the kind found are replaced. Whether
        // the group is enabled is not touched here.
        GroupModel& s = group(g);
        if (text.rfind("PC = ", 0) == 0) {
            s.kind = K::ProgramCounter;
            s.pc = text.substr(text.rfind(' ') + 1);
        } else if (text.size() > 4 && text.ends_with(" cyc")) {
            s.kind = K::Cycle;
            s.cycle = text.substr(0, text.rfind(' '));
        } else if (text.find(" is ") != std::string::npos) {
            s.kind = K::Pin;
            s.pin = text.substr(0, text.find(' '));
            s.level = text.substr(text.rfind(' ') + 1);
        } else {
            // This takes "At Start" and "Never" and also an empty text, which load() can pass for
            // a row that was never finished.
            s.kind = K::StartOrNever;
        }
    }
    void showRow(int r, G g) {
        const std::string& text = cell(r, column(g));
        // An empty cell disables the group but leaves its kind and texts as they were. A filled
        // cell is shown without enabling the group; only aboutToEdit does that.
        if (text.empty())
            group(g).enabled = false;
        else
            show(g, text);
    }
    void setCondition(G g, const std::string& text) {
        // Without a row to write to, as after the deletion of that row, the input stays in the
        // group and no cell changes.
        if (conditionRow >= 1 && conditionRow < int(rows.size()))
            cell(conditionRow, column(g)) = text;
    }
    // A symbol is taken as it stands, even if it could be read as hexadecimal. Otherwise the
    // leading hexadecimal digits count: "1a" gives "01A", "zz" gives "000", and "800" is held at
    // the highest address, "7FF".
    std::string address(const std::string& typed) const {
        if (isSymbol(typed))
            return typed;
        uint64_t value = 0;
        for (char c : trimmed(typed)) {
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                : -1;
            if (d < 0)
                break;
            // The limit within the loop keeps a long text from overflowing: the value stays at
            // 2^30 or below, so the next multiplication by 16 fits easily, and it is still far
            // above the highest address.
            value = std::min<uint64_t>(value * 16 + uint64_t(d), 1u << 30);
        }
        char text[16];
        std::snprintf(text, sizeof text, "%03llX",
                      static_cast<unsigned long long>(std::min(value, kHighestAddress)));
        return text;
    }
    // Writes the group's value into its condition cell. With a value missing, the cell keeps its
    // former condition although the group already shows the new kind.
    void apply(G g) {
        GroupModel& s = group(g);
        switch (s.kind) {
        case K::StartOrNever:
            setCondition(g, startText(g));
            break;
        case K::ProgramCounter: {
            std::string text = trimmed(s.pc);
            if (text.empty())
                break;
            if (!s.pcChosen)
                text = address(text);
            // The formed text goes back into the group, so after typing "1a" the control shows
            // "01A", just like the cell.
            s.pc = text;
            setCondition(g, "PC = " + text);
            break;
        }
        case K::Cycle:
            // At most ten digits are taken here, unlike in the cycle columns: "9999999999" stays,
            // while "12345678901" and "012" become "0 cyc". The control keeps the text as typed.
            setCondition(g, (s.cycle.size() <= 10 && canonicalDecimal(s.cycle) ? s.cycle : "0") +
                                std::string(" cyc"));
            break;
        case K::Pin: {
            std::string pin = trimmed(s.pin);
            // A typed " rb1 " becomes "RB1"; a chosen pin keeps its case.
            if (!s.pinChosen)
                pin = upper(pin);
            if (pin.empty() || s.level.empty())
                break;
            s.pin = pin;
            setCondition(g, pin + " is " + s.level);
            break;
        }
        }
    }
    // Changing the kind applies at once, with the values the group still holds from earlier input.
    // A disabled group ignores the click.
    void click(G g, K kind) {
        if (!group(g).enabled)
            return;
        group(g).kind = kind;
        apply(g);
    }
    // The input is always remembered but reaches the cell only while this kind is the chosen one.
    void pcEntered(G g, const std::string& text, bool chosen) {
        group(g).pc = text;
        group(g).pcChosen = chosen;
        if (group(g).kind == K::ProgramCounter)
            apply(g);
    }
    void cycleEntered(G g, const std::string& text) {
        group(g).cycle = text;
        if (group(g).kind == K::Cycle)
            apply(g);
    }
    void pinEntered(G g, const std::string& pin, bool chosen, const std::string& level) {
        group(g).pin = pin;
        group(g).pinChosen = chosen;
        group(g).level = level;
        if (group(g).kind == K::Pin)
            apply(g);
    }

    // --- the grid ---
    // A click on a cell; true when the cursor stands there afterwards.
    bool moveCursor(int b, int bc) {
        const int a = cursorRow;
        // A click on the cursor's own cell changes nothing, so the groups are not read again and
        // the entered cell is kept.
        if (b == a && bc == cursorColumn)
            return true;
        int toRow = b, toColumn = bc;
        bool decided = false;
        // A row with a pin must be finished before it is left. If row 2 has its pin and level but
        // no low cycles, a click anywhere in row 3 puts the cursor on the Low Cycles cell of row
        // 2.
        if (b != a && a >= 1 && hasPin(a)) {
            for (int c = CK::kInitial; c <= CK::kEnd && !decided; ++c)
                if (cell(a, c).empty()) {
                    toRow = a;
                    toColumn = c;
                    decided = true;
                }
        }
        // Another row is entered at its pin, whatever column was clicked. A cell further along
        // needs a second click, which is why editCell tries twice.
        if (!decided && b != a && hasPin(b - 1)) {
            toColumn = CK::kPin;
        } else if (!decided && !hasPin(a) && a != 0) {
            // From a row without a pin the cursor goes to the pin cell below the nearest row above
            // that has one, or to row 1. This holds for clicks within the same row too, so no
            // other cell of it can be reached before its pin.
            toRow = 1;
            for (int r = a; r >= 1; --r)
                if (hasPin(r)) {
                    toRow = r + 1;
                    break;
                }
            toColumn = CK::kPin;
        }
        cursorRow = toRow;
        cursorColumn = toColumn;
        // The groups follow the cursor only when the row changes. Moving within a row keeps them
        // as they are and keeps the entered cell, so a repeated event can be recognised.
        if (toRow != a) {
            conditionRow = toRow;
            showRow(toRow, G::Begin);
            showRow(toRow, G::End);
            enteredRow = enteredColumn = -1;
        }
        return cursorRow == b && cursorColumn == bc;
    }
    // Event 21 on the cursor's cell: false when the cell's editor does not open.
    bool aboutToEdit(int r, int c) {
        const bool again = r == enteredRow && c == enteredColumn;
        enteredRow = r;
        enteredColumn = c;
        if (c == CK::kBegin || c == CK::kEnd) {
            // A repeated event leaves the groups alone, so it cannot throw away a kind chosen
            // whose value is still missing. A row without a pin cannot have conditions at all.
            if (again || !hasPin(r))
                return false;
            const G g = c == CK::kBegin ? G::Begin : G::End;
            conditionRow = r;
            group(g).enabled = true;
            // The default goes into the cell before the group is shown, so the group reads it like
            // any other condition. The other group is then read from the same row and is disabled
            // if its cell is empty.
            if (cell(r, c).empty())
                cell(r, c) = startText(g);
            show(g, cell(r, c));
            showRow(r, g == G::Begin ? G::End : G::Begin);
            return false;
        }
        // Entering an empty level fills in a default at once, so the cell is not empty even if
        // nothing is chosen. Once the row has a pin, leaving it no longer stops here.
        if (!again && c == CK::kInitial && hasPin(r) && cell(r, c).empty())
            cell(r, c) = "Set Low";
        return true;
    }
    std::string cutLabel(const std::string& typed, int asking) {
        auto allowed = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        if (!typed.empty() && !allowed(typed[0]))
            messages.push_back("A label can use only letters, digits, and underline characters.");
        // Only the part up to the first character not allowed is judged and kept: "clk-b" becomes
        // "clk" and can then collide with another row's "clk".
        std::string label =
            typed.substr(0, size_t(std::find_if_not(typed.begin(), typed.end(), allowed) - typed.begin()));
        const char* refusal = nullptr;
        if (std::find(kReserved.begin(), kReserved.end(), label) != kReserved.end())
            refusal = "A label may not be a TSL reserved word.";
        else if (label.empty() || !std::isalpha(static_cast<unsigned char>(label[0])))
            refusal = "A label must start with an alphabetic character.";
        else if (label.back() == '_')
            refusal = "A label may not end with an underline character.";
        else if (label.find("__") != std::string::npos)
            refusal = "A label may not include two successive underline characters.";
        if (refusal) {
            messages.push_back(refusal);
            return "";
        }
        // All rows are searched, also unfinished ones, except the one being edited, so typing a
        // row's own label again is no conflict.
        for (int r = 1; r < int(rows.size()); ++r)
            if (r != asking && rows[size_t(r)][CK::kLabel] == label) {
                messages.push_back(kLabelInUse);
                return "";
            }
        return label;
    }
    // Event 24 after the text is in the cell.
    void edited(int r, int c, std::string text) { // a copy: the text may be a cell of the rows that grow
        ensureRows(r);
        std::string kept = text;
        // A cycle text that is not in the kept form becomes "0" as a whole and is not cut:
        // "12abc", "007" and an empty text all end as "0". An emptied label skips the label rules
        // and so gives no message.
        if (c == CK::kLowCycles || c == CK::kHighCycles)
            kept = canonicalDecimal(text) ? text : "0";
        else if (c == CK::kLabel && !text.empty())
            kept = cutLabel(text, r);
        cell(r, c) = kept;
    }
    bool deleteRow() {
        const int r = cursorRow;
        if (r < 1)
            return false;
        // The row removed is replaced by an empty one at the end, so the number of rows stays the
        // same. The cursor keeps its place and now stands on the row that moved up.
        rows.erase(rows.begin() + r);
        rows.emplace_back();
        // The groups must not go on editing a row that took the deleted one's place. If the
        // deleted row was above theirs, their row moved up by one and the number follows: with row
        // 5 as theirs, deleting row 2 makes it 4.
        if (r == conditionRow) {
            conditionRow = -1;
            groups[0].enabled = groups[1].enabled = false;
        } else if (r < conditionRow) {
            --conditionRow;
        }
        enteredRow = enteredColumn = -1;
        return true;
    }
    void refresh(std::vector<std::string> now) {
        std::sort(now.begin(), now.end());
        symbols = now;
        for (int r = 1; r < usedRows(); ++r)
            for (G g : {G::Begin, G::End}) {
                std::string& text = cell(r, column(g));
                // A value that is no symbol now goes back to the default, and that includes an
                // address such as "01A", not only the name of a symbol that has gone.
                if (text.rfind("PC = ", 0) == 0 && !isSymbol(text.substr(5)))
                    text = startText(g);
            }
        // The groups are read again after the cells have been changed, or they would go on showing
        // a condition that was just replaced.
        if (conditionRow >= 1)
            for (G g : {G::Begin, G::End})
                if (!cell(conditionRow, column(g)).empty())
                    show(g, cell(conditionRow, column(g)));
    }

    // --- the workbook ---
    std::string section() const {
        // The saved order is not that of the columns: the begin comes before the level, and the
        // high cycles before the low ones. "At Start" is written as "Always", while every other
        // text is written as the cell has it.
        std::string out = "## CLOCK\n";
        for (int r = 1; r < usedRows(); ++r) {
            const Row& row = rows[size_t(r)];
            const std::string begin = row[CK::kBegin] == "At Start" ? "Always" : row[CK::kBegin];
            for (const std::string& line :
                 {row[CK::kLabel], row[CK::kPin], begin, row[CK::kEnd], row[CK::kInitial],
                  row[CK::kHighCycles], row[CK::kLowCycles], row[CK::kComments]})
                out += line + "\n";
            out += "--\n";
        }
        return out + "&\n";
    }
    void load() {
        // The cells are taken over directly instead of being read from the section. Rows after the
        // last pin are lost, as they are not saved.
        std::vector<Row> saved(rows.begin() + 1, rows.begin() + usedRows());
        reset();
        for (size_t i = 0; i < saved.size(); ++i) {
            const int r = int(i) + 1;
            // Growing row by row gives the same number of rows as filling them by hand, which
            // matters because the whole grid is compared.
            ensureRows(r);
            rows[size_t(r)] = saved[i];
            // Each row passes through the groups in turn. The kind left at the end is that of the
            // last row, while the texts of other kinds may come from earlier rows. The groups stay
            // disabled, as reset() left them.
            show(G::Begin, saved[i][CK::kBegin]);
            show(G::End, saved[i][CK::kEnd]);
        }
    }

    // --- the TSL ---
    // A program-counter value that is no address is a label, also one the program no longer has (a row
    // without a pin keeps it through a host event), so that the simulator names the missing label.
    static bool isAddress(const std::string& value) {
        return !value.empty() &&
               std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(c); });
    }
    bool isLabel(const std::string& value) const { return isSymbol(value) || !isAddress(value); }
    // "PC = main" becomes "PC == main", and "PC = 01A" becomes "PC == 16#01A#". A symbol wins over
    // an address when the text could be both.
    std::string pcCondition(const std::string& text) const {
        const std::string value = text.substr(5);
        return "PC == " + (isLabel(value) ? value : "16#" + value + "#");
    }
    // One level of the clock: it sets the pin and holds it for n cycles, or leaves the loop
    // earlier when the end condition comes true.
    std::string half(const std::string& pin, const char* level, const std::string& n,
                     const std::string& end) const {
        const std::string K2(8, ' '), K3(12, ' ');
        std::string out = K2 + pin + " <= " + level + ";\n";
        if (end == "Never")
            return out + K2 + "wait for " + n + " ic;\n";
        // The wait ends on the condition or after n cycles, so the exit has to ask the condition
        // again to tell which of the two it was.
        if (end.rfind("PC = ", 0) == 0)
            return out + K2 + "wait until " + pcCondition(end) + " for " + n + " ic;\n" + K2 + "exit when " +
                   pcCondition(end) + ";\n";
        if (end.ends_with(" cyc")) {
            // The half is shortened when the end falls inside it. With an end at 10 and halves of
            // 4, the waits are 4, 4 and then 10 - 8 = 2, so the loop is left at exactly 10.
            const std::string m = end.substr(0, end.size() - 4) + " ic";
            return out + K2 + "if " + m + " - now() < " + n + " ic then\n" + K3 + "wait for " + m +
                   " - now();\n" + K2 + "else\n" + K3 + "wait for " + n + " ic;\n" + K2 + "end if;\n" + K2 +
                   "exit when now() >= " + m + ";\n";
        }
        const std::string pin2 = end.substr(0, end.find(" is "));
        const std::string bit = end.ends_with("High") ? "'1'" : "'0'";
        return out + K2 + "wait until " + pin2 + " == " + bit + " for " + n + " ic;\n" + K2 + "exit when " +
               pin2 + " == " + bit + ";\n";
    }
    // The processes at level 0 (the page is asked at level 0 so that the model's indentation stays plain),
    // and the rows left out for a half cycle of 0.
    std::string tsl(std::vector<int>& zeroRows) const {
        std::string out;
        for (int r = 1; r < usedRows(); ++r) {
            const Row& row = rows[size_t(r)];
            bool finished = true;
            // Everything from the pin to the end condition must be filled. Label and comment stand
            // outside that range and may be missing.
            for (int c = CK::kPin; c <= CK::kEnd; ++c)
                finished = finished && !row[size_t(c)].empty();
            if (!finished)
                continue;
            // Comparing with "0" is enough, since edited() lets no other spelling of zero into
            // these cells. Only finished rows are reported this way; an unfinished one is passed
            // over silently.
            if (row[CK::kLowCycles] == "0" || row[CK::kHighCycles] == "0") {
                zeroRows.push_back(r);
                continue;
            }
            const std::string J(4, ' ');
            const std::string& label = row[CK::kLabel];
            const std::string& comment = row[CK::kComments];
            const std::string& begin = row[CK::kBegin];
            const std::string& end = row[CK::kEnd];
            if (!comment.empty())
                out += "// " + comment + "\n";
            out += (label.empty() ? "" : label + ": ") + "process is\nbegin\n";
            if (!comment.empty()) {
                // Quotes are doubled inside the report string, so say "hi" is written as say
                // ""hi"". The comment line above takes the text unchanged.
                std::string quoted;
                for (char c : comment)
                    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                out += J + "report \"" + quoted + "\";\n";
            }
            // "At Start" matches none of these forms, so such a process begins its loop without a
            // wait.
            if (begin.rfind("PC = ", 0) == 0)
                out += J + "wait until " + pcCondition(begin) + ";\n";
            else if (begin.ends_with(" cyc"))
                out += J + "wait for " + begin.substr(0, begin.size() - 4) + " ic;\n";
            else if (begin.find(" is ") != std::string::npos)
                out += J + "wait until " + begin.substr(0, begin.find(" is ")) +
                       " == " + (begin.ends_with("High") ? "'1'" : "'0'") + ";\n";
            // Any other text counts as low, including the "Set Low" that entering the cell puts
            // in.
            const bool high = row[CK::kInitial] == "High";
            const std::string& pin = row[CK::kPin];
            out += J + "loop\n";
            // The initial level's half comes first, each half with its own cycle count. After the
            // loop the pin is set to the opposite of the initial level.
            if (high)
                out +=
                    half(pin, "'1'", row[CK::kHighCycles], end) + half(pin, "'0'", row[CK::kLowCycles], end);
            else
                out +=
                    half(pin, "'0'", row[CK::kLowCycles], end) + half(pin, "'1'", row[CK::kHighCycles], end);
            out += J + "end loop;\n" + J + pin + (high ? " <= '0';\n" : " <= '1';\n");
            if (end.ends_with(" cyc"))
                out += J + "wait;\n";
            out += "end process" + (label.empty() ? "" : " " + label) + ";\n\n";
        }
        return out;
    }
    std::set<std::string> sharedLabels() const {
        std::set<std::string> labels;
        // Unfinished rows count here too, although they give no process. Addresses are left out,
        // and a label used by several rows appears once.
        for (int r = 1; r < usedRows(); ++r)
            for (int c : {int(CK::kBegin), int(CK::kEnd)}) {
                const std::string& text = rows[size_t(r)][size_t(c)];
                if (text.rfind("PC = ", 0) == 0 && isLabel(text.substr(5)))
                    labels.insert(text.substr(5));
            }
        return labels;
    }
};

struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    // A range of 0 or less gives 0, so callers need not test for it. pick() still needs a list
    // with at least one entry.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(engine() % static_cast<uint32_t>(n)); }
    const std::string& pick(const std::vector<std::string>& items) {
        return items[size_t(below(int(items.size())))];
    }
};

// The values stand on both sides of the limits: above 32 bits, the highest 64-bit number and the
// one after it, a leading zero, trailing letters and an empty text.
const std::vector<std::string> kGridCycles = {
    "5", "12", "1", "0", "007", "12abc", "", "4294967296", "18446744073709551615", "18446744073709551616"};
const std::vector<std::string> kLabels = {"clk", "tick", "clk-b", "_x", "loop", "a_", "a__b", "", "9x"};
const std::vector<std::string> kComments = {"", "fast clock", "say \"hi\""};
const std::vector<std::string> kTypedPc = {"1a", "800", "main", "zz", " 2f ", "", "12345"};
const std::vector<std::string> kTypedCycles = {"42", "0", "012", "12345678901", "9999999999", "7x", ""};
const std::vector<std::string> kTypedPins = {"rb7", "RA0", " rb1 ", ""};
const std::vector<std::string> kLevels = {"Low", "High"};
const std::vector<std::vector<std::string>> kSymbolSets = {
    {"isr", "loop_start", "main"}, {"main"}, {"isr", "tick"}, {}, {"loop_start", "main", "tick"}};

// Drives the page and the model side by side. `steps` collects what was done since the seed and is
// printed with a failure, so the sequence can be followed by hand.
struct ClockModelFixture : ClockPageFixture {
    ClockPageModel model;
    std::string steps;

    void expectGroup(G g, const std::string& where) {
        const ConditionGroupState& shown = view->group(g);
        const GroupModel& m = model.group(g);
        const std::string name = g == G::Begin ? "Begin" : "End";
        ASSERT_EQ(int(shown.kind), int(m.kind)) << name << where;
        ASSERT_EQ(shown.enabled, m.enabled) << name << where;
        ASSERT_EQ(shown.pcText, m.pc) << name << where;
        ASSERT_EQ(shown.cycleText, m.cycle) << name << where;
        ASSERT_EQ(shown.pinText, m.pin) << name << where;
        ASSERT_EQ(shown.levelText, m.level) << name << where;
        // The model keeps its symbols sorted, so this also checks the order of the list offered,
        // whatever order the host gave them in.
        ASSERT_EQ(shown.pcItems, model.symbols) << name << where;
    }
    void expectPage() {
        std::string dump;
        for (const ClockPageModel::Row& row : model.rows) {
            for (size_t c = 0; c < row.size(); ++c)
                dump += (c ? "|" : "") + row[c];
            dump += "\n";
        }
        // The grid is compared as one text, which covers the header, the empty rows at the end and
        // the number of rows.
        ASSERT_EQ(grid->dump(), dump) << steps;
        ASSERT_EQ(grid->cursorRow(), model.cursorRow) << steps;
        ASSERT_EQ(grid->cursorColumn(), model.cursorColumn) << steps;
        ASSERT_EQ(page->conditionRow(), model.conditionRow) << steps;
        ASSERT_NO_FATAL_FAILURE(expectGroup(G::Begin, steps));
        ASSERT_NO_FATAL_FAILURE(expectGroup(G::End, steps));
        ASSERT_EQ(messages.texts(), model.messages) << steps;
        ASSERT_EQ(page->HasData(), model.usedRows() > 1) << steps;
    }
    void expectOutputs() {
        std::vector<int> zeroRows;
        const std::string expected = model.tsl(zeroRows);
        std::ostringstream out;
        page->GenerateTsl(out, 0);
        ASSERT_EQ(out.str(), expected) << steps;
        if (!zeroRows.empty()) {
            std::string numbers;
            for (size_t i = 0; i < zeroRows.size(); ++i)
                numbers += (i ? ", " : "") + std::to_string(zeroRows[i]);
            // The warning is only added to the expected messages here. The expectPage that follows
            // in runSequence compares it, so the two calls must stay in that order.
            model.messages.push_back("The Clock Stimulus " +
                                     std::string(zeroRows.size() == 1 ? "row " : "rows ") + numbers +
                                     (zeroRows.size() == 1 ? " is" : " are") + kZeroCyclesTail);
        }
        std::set<std::string> labels;
        page->CollectSharedLabels(labels);
        ASSERT_EQ(labels, model.sharedLabels()) << steps;
    }

    // A click, as the user makes it and as the model takes it.
    bool click(int r, int c) {
        const bool there = grid->moveCursor(r, c);
        EXPECT_EQ(there, model.moveCursor(r, c)) << steps;
        return there;
    }
    // Clicks a cell until the cursor stands there (at most twice), then edits it by `act` when it opens.
    template <class Act> void editCell(int r, int c, const std::string& text, Act act) {
        // The first click may land on the pin of the wanted row and the second then reaches the
        // cell. If an unfinished row holds the cursor, both fail and no edit is made on either
        // side.
        if (!click(r, c) && !click(r, c))
            return;
        // The model takes the event before the real edit runs, because it has to say first whether
        // the editor opens. The text is applied only if it does.
        const bool opens = model.aboutToEdit(r, c);
        EXPECT_EQ(act(), opens) << steps;
        if (opens)
            model.edited(r, c, text);
    }

    void step(Random& random) {
        // Mostly the row the cursor is on or the next new one, as a user fills rows one after another.
        const int rowsShown = std::min(int(model.rows.size()) - 1, model.usedRows() + 2);
        const int pick = random.below(20);
        // Out of 20 draws, 12 take the cursor's row, 5 the next new row and 3 any row shown, which
        // reaches at most two rows beyond the used ones.
        const int r = pick < 12 && model.cursorRow >= 1 ? model.cursorRow
                      : pick < 17 ? std::min(model.usedRows(), int(model.rows.size()) - 1)
                                  : 1 + random.below(rowsShown);
        if (random.below(2) && finishRow(random, r))
            return;
        const int choice = random.below(20);
        std::string what;
        if (choice < 3) {
            const int c = random.below(CK::kColumnCount);
            what = "click " + std::to_string(r) + "," + std::to_string(c);
            steps += what + "\n";
            click(r, c);
        } else if (choice < 6) {
            // One time in eight the pin is emptied, which takes away a row's claim to be used
            // while its other cells stay filled.
            const std::string pin = random.below(8) ? random.pick(kPins) : std::string();
            steps += "pin " + std::to_string(r) + " '" + pin + "'\n";
            if (pin.empty())
                editCell(r, CK::kPin, pin, [&] { return grid->type(r, CK::kPin, pin); });
            else
                editCell(r, CK::kPin, pin, [&] { return grid->chooseCode(r, CK::kPin, pin); });
        } else if (choice < 8) {
            const int how = random.below(3);
            steps += "initial " + std::to_string(r) + " " + std::to_string(how) + "\n";
            if (how == 0) {
                if (!click(r, CK::kInitial) && !click(r, CK::kInitial))
                    return;
                const bool opens = model.aboutToEdit(r, CK::kInitial);
                EXPECT_EQ(grid->openAndClose(r, CK::kInitial), opens) << steps;
                // Opening and closing without a choice still ends the edit, with the text the cell
                // already has, perhaps the default that entering it has just put there.
                if (opens)
                    model.edited(r, CK::kInitial, model.cell(r, CK::kInitial));
            } else {
                const std::string& level = kLevels[size_t(how - 1)];
                editCell(r, CK::kInitial, level, [&] { return grid->chooseCode(r, CK::kInitial, level); });
            }
        } else if (choice < 10) {
            const int c = random.below(2) ? CK::kLowCycles : CK::kHighCycles;
            const std::string& typed = random.pick(kGridCycles);
            steps += "cycles " + std::to_string(r) + "," + std::to_string(c) + " '" + typed + "'\n";
            editCell(r, c, typed, [&] { return grid->type(r, c, typed); });
        } else if (choice < 11) {
            const bool isLabel = random.below(2);
            const int c = isLabel ? CK::kLabel : CK::kComments;
            const std::string& typed = random.pick(isLabel ? kLabels : kComments);
            steps += "text " + std::to_string(r) + "," + std::to_string(c) + " '" + typed + "'\n";
            editCell(r, c, typed, [&] { return grid->type(r, c, typed); });
        } else if (choice < 13) {
            const G g = random.below(2) ? G::Begin : G::End;
            const int c = ClockPageModel::column(g);
            // Half of the time a condition of an earlier row is changed: the user goes back to it.
            const int at = random.below(2) ? r : 1 + random.below(model.usedRows());
            steps += "enter " + std::to_string(at) + "," + std::to_string(c) + "\n";
            // Condition cells open no editor, so the empty text passed here is never written.
            editCell(at, c, "", [&] { return grid->openAndClose(at, c); });
        } else if (choice < 17) {
            groupStep(random);
        } else if (choice < 18 && random.below(3) == 0) {
            steps += "delete at " + std::to_string(grid->cursorRow()) + "\n";
            EXPECT_EQ(page->DeleteRow(), model.deleteRow()) << steps;
        } else if (choice < 19) {
            const std::vector<std::string>& symbols =
                kSymbolSets[size_t(random.below(int(kSymbolSets.size())))];
            steps += "symbols " + std::to_string(symbols.size()) + "\n";
            // The order matters: the host's list is changed first, the catalogue then reads it
            // again, and only then does the page refresh from the catalogue.
            host->symbols.clear();
            for (const std::string& s : symbols)
                host->symbols.push_back({s, 1});
            core->catalog().RefreshProgramSymbols();
            page->RefreshSignals();
            model.refresh(symbols);
        } else if (random.below(3) == 0) {
            steps += "save and load\n";
            roundTrip();
        }
    }

    // The next cell a user fills to finish row r: its pin, initial level, cycles, then its conditions. False
    // when the row has them all.
    bool finishRow(Random& random, int r) {
        // None of these is zero, so rows finished this way do give processes; random input alone
        // would leave many rows out of the TSL.
        static const std::vector<std::string> cycles = {"1", "2", "3", "5", "12", "4294967296"};
        int c = CK::kPin;
        while (c <= CK::kEnd && !model.cell(r, c).empty())
            ++c;
        if (c > CK::kEnd)
            return false;
        steps += "finish " + std::to_string(r) + "," + std::to_string(c) + "\n";
        if (c == CK::kPin) {
            const std::string& pin = random.pick(kPins);
            editCell(r, c, pin, [&] { return grid->chooseCode(r, c, pin); });
        } else if (c == CK::kInitial) {
            const std::string& level = random.pick(kLevels);
            editCell(r, c, level, [&] { return grid->chooseCode(r, c, level); });
        } else if (c == CK::kLowCycles || c == CK::kHighCycles) {
            const std::string& typed = random.pick(cycles);
            editCell(r, c, typed, [&] { return grid->type(r, c, typed); });
        } else {
            editCell(r, c, "", [&] { return grid->openAndClose(r, c); });
            // Often the condition is given a kind of its own at once.
            const G g = c == CK::kBegin ? G::Begin : G::End;
            // The edit may not have reached its cell, or the row may have lost the cursor to an
            // unfinished one. Only an enabled group takes the kind and the value that follow.
            if (random.below(3) && model.group(g).enabled) {
                const K kind = K(1 + random.below(3));
                steps += "  kind " + std::to_string(int(kind)) + "\n";
                view->click(g, kind);
                model.click(g, kind);
                groupStep(random, g);
            }
        }
        return true;
    }

    void groupStep(Random& random) { groupStep(random, random.below(2) ? G::Begin : G::End); }
    void groupStep(Random& random, G g) {
        const std::string name = g == G::Begin ? "Begin " : "End ";
        const GroupModel& m = model.group(g);
        // Input to a disabled group is not tried at all, neither on the page nor in the model.
        if (!m.enabled)
            return;
        const int choice = random.below(3);
        if (choice == 0) {
            const K kind = K(random.below(4));
            steps += name + "kind " + std::to_string(int(kind)) + "\n";
            view->click(g, kind);
            model.click(g, kind);
            return;
        }
        // The value controls of the chosen kind take input.
        switch (m.kind) {
        case K::StartOrNever:
            return;
        case K::ProgramCounter:
            // With no symbols there is nothing to choose, so the step types a value instead of
            // picking from an empty list.
            if (choice == 1 || model.symbols.empty()) {
                const std::string& typed = random.pick(kTypedPc);
                steps += name + "typed pc '" + typed + "'\n";
                view->typePc(g, typed);
                model.pcEntered(g, typed, false);
            } else {
                const std::string& item = random.pick(model.symbols);
                steps += name + "chosen pc " + item + "\n";
                view->choosePc(g, item);
                model.pcEntered(g, item, true);
            }
            return;
        case K::Cycle: {
            const std::string& typed = random.pick(kTypedCycles);
            steps += name + "cycles '" + typed + "'\n";
            view->typeCycle(g, typed);
            model.cycleEntered(g, typed);
            return;
        }
        case K::Pin: {
            const std::string& level = random.pick(kLevels);
            if (choice == 1) {
                const std::string& typed = random.pick(kTypedPins);
                steps += name + "typed pin '" + typed + "' " + level + "\n";
                view->typePin(g, typed, level);
                model.pinEntered(g, typed, false, level);
            } else {
                const std::string& pin = random.pick(kPins);
                steps += name + "chosen pin " + pin + " " + level + "\n";
                view->choosePin(g, pin, level);
                model.pinEntered(g, pin, true, level);
            }
            return;
        }
        }
    }

    void roundTrip() {
        const std::string saved = workbookText();
        // The workbook holds other parts as well, so the section is searched for within the whole
        // text.
        ASSERT_NE(saved.find(model.section()), std::string::npos) << steps << saved;
        std::ostringstream before;
        page->GenerateTsl(before, 0);
        // The warning of rows left out is the TSL's; expectOutputs checks it.
        messages.clear();
        model.messages.clear();
        ASSERT_TRUE(loadText(saved)) << steps << saved;
        model.load();
        ASSERT_NO_FATAL_FAILURE(expectPage());
        // Saving again must give the same text, so nothing may be lost or rewritten on the way in.
        // The same is then asked of the TSL made before and after.
        ASSERT_EQ(workbookText(), saved) << steps;
        std::ostringstream after;
        page->GenerateTsl(after, 0);
        ASSERT_EQ(after.str(), before.str()) << steps;
        messages.clear();
        model.messages.clear();
    }

    void runSequence(uint32_t seed) {
        Random random(seed);
        core->resetPages();
        // The cursor is put back to the header cell because a new model starts there; otherwise
        // the first click would be judged from different places.
        grid->selectCell(0, 0);
        model = ClockPageModel();
        model.symbols = {"isr", "loop_start", "main"};
        // The host's symbols are given in another order than the model's sorted list, so the page
        // has to sort them itself.
        host->symbols = {{"main", 1}, {"loop_start", 1}, {"isr", 2}};
        core->catalog().RefreshProgramSymbols();
        page->RefreshSignals();
        // Cleared last, so that messages from the preparation do not count against the sequence.
        messages.clear();
        steps = "seed " + std::to_string(seed) + ":\n";
        for (int i = 0; i < kSteps; ++i) {
            step(random);
            ASSERT_NO_FATAL_FAILURE(expectPage());
            // A failed EXPECT, or a fatal failure inside step(), does not end this function by
            // itself. Stopping here keeps one difference from being reported again after every
            // later step.
            if (HasFailure())
                return;
        }
        ASSERT_NO_FATAL_FAILURE(expectOutputs());
        ASSERT_NO_FATAL_FAILURE(expectPage());
        ASSERT_NO_FATAL_FAILURE(roundTrip());
    }
};

class ClockModelShardTest : public ClockModelFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ClockModelShardTest, RandomEditsMatchTheModel) {
    for (int i = 0; i < kSequencesPerShard; ++i) {
        ASSERT_NO_FATAL_FAILURE(runSequence(kSeed + uint32_t(GetParam() * kSequencesPerShard + i)));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ClockModelShardTest, ::testing::Range(0, kShards));

} // namespace
