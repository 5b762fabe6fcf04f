// The Register Injection and Register Trace pages held against a small model of their content alone:
// the data rows' cells, the grid's row count, the workbook section each page writes and the whole TSL
// file, after every step of random edit sequences from fixed seeds. The steps are a user's (rows made by
// moving below the last one, registers, triggers, addresses and labels, files picked, formats, rewinds,
// comments, deleted rows), a host event, and the workbook saved and loaded back into the same builder.
#include "PageDriving.h"
#include "RegisterFilePage.h"
#include "SharedTexts.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// Sequence i is seeded with 9131 + i, so a failure names a seed that can be run again on its own.
constexpr uint32_t kFirstSeed = 9131;
constexpr int kSeeds = 400;
// Shard p runs sequences p, p + 8, p + 16 and so on below 400, which gives each shard 50 sequences
// and no sequence to two shards.
constexpr int kShards = 8;
constexpr int kSteps = 60;

// One data row as its cells show it; the defaults are what a fresh row holds before any edit.
// "Browse for Filename" doubles as the mark of a row without a file, which is neither saved nor
// written to the TSL file and which blocks the making of a next row.
struct Row {
    std::string label = "(optional)";
    std::string reg;
    std::string trigger = "Demand";
    std::string pc;
    std::string file = "Browse for Filename";
    std::string rewind = "Yes";
    std::string format = "Hex";
    std::string comment = "(optional)";
};

// What differs between the two pages. Both have label, register, trigger, address and file in
// columns 0 to 4; the injection page then has the rewind in column 5, which pushes its format and
// comment one column to the right.
struct Kind {
    bool injection;
    int minimum;
    std::vector<std::string> registers; // the Register list, its first name the default
    std::set<std::string> demand, pc;   // registers that take "Demand", "PC = "
    const char* section;
    const char* pcCall;
    const char* demandCall;
    const char* comment;
    int columns() const { return injection ? 8 : 7; }
    int format() const { return injection ? 6 : 5; }
    int commentColumn() const { return columns() - 1; }
};

// The three registers cover the three cases of a register change: TMR0 takes only "Demand", PORTA
// only "PC = ", and PORTB takes both, so it leaves the row's trigger alone.
const Kind kInjectionKind = {true,
                             13,
                             {"TMR0", "PORTA", "PORTB"},
                             {"TMR0", "PORTB"},
                             {"PORTA", "PORTB"},
                             "## STIMULUSFILE",
                             "triggerin",
                             "accessin",
                             "Register Injection"};
// No register takes both triggers here, so a change between TMR0 and PORTB switches the trigger
// each time. The default, TMR0, takes "Demand", which fits a fresh row's trigger.
const Kind kTraceKind = {false,        14,          {"TMR0", "PORTB"}, {"TMR0"}, {"PORTB"}, "## RESPONSEFILE",
                         "triggerout", "accessout", "Register Trace"};

bool isSymbol(const std::string& s) {
    return s == "main" || s == "loop_start" || s == "isr";
}

// Addresses of the test device run from 0 to 7FF: three digits.
std::string address(const std::string& typed) {
    if (isSymbol(typed))
        return typed;
    // Hex digits only: std::stoul throws on an empty string, so callers deal with an empty cell
    // first. "1a0" becomes "1A0", "12" becomes "012", and "fff" is above the range and becomes
    // "7FF".
    unsigned long value = std::stoul(typed, nullptr, 16);
    char text[8];
    std::snprintf(text, sizeof text, "%03lX", std::min(value, 0x7FFul));
    return text;
}

// The expected state of one page. gridRows is kept apart from rows because the grid starts with
// spare rows and grows by different rules when the cursor makes a row and when a load inserts one.
struct PageModel {
    const Kind& kind;
    std::vector<Row> rows; // data rows from grid row 1
    int gridRows;
    explicit PageModel(const Kind& k) : kind(k), gridRows(k.minimum) {}

    std::vector<std::string> cells(const Row& r) const {
        std::vector<std::string> c = {r.label, r.reg, r.trigger, r.pc, r.file};
        if (kind.injection)
            c.push_back(r.rewind);
        c.push_back(r.format);
        c.push_back(r.comment);
        return c;
    }
    // The saved form has one value to a line, with the format ahead of the rewind, the reverse of
    // the column order in cells(). "--" ends a row and "&" ends the section, which is written even
    // when no row has a file.
    std::string section() const {
        std::string out = std::string(kind.section) + "\n";
        for (const Row& r : rows) {
            if (r.file == "Browse for Filename")
                continue;
            out += r.label + "\n" + r.reg + "\n" + r.trigger + "\n" + r.pc + "\n" + r.file + "\n" + r.format +
                   "\n";
            if (kind.injection)
                out += r.rewind + "\n";
            out += r.comment + "\n--\n";
        }
        return out + "&\n";
    }
    // Appends to what the caller passes in, so calling it for both pages gives one body in page
    // order and one set of symbols, in which a symbol used on both pages appears once.
    void tsl(std::vector<std::string>& body, std::set<std::string>& shared) const {
        for (const Row& r : rows) {
            // A row without its file is not written: its symbol is shared by no process.
            if (r.file == "Browse for Filename")
                continue;
            if (isSymbol(r.pc))
                shared.insert(r.pc);
            // An emptied label and the placeholder both mean an unlabelled process. The comment
            // falls back in the same way, but to the page's own name.
            const std::string label = r.label == "(optional)" ? "" : r.label;
            const std::string comment =
                r.comment == "(optional)" || r.comment.empty() ? kind.comment : r.comment;
            // A symbol is written as it stands and an address as a based literal: "1A0" gives
            // 16#1A0#, and an empty cell gives 16#0#.
            const std::string pc = isSymbol(r.pc) ? r.pc : "16#" + (r.pc.empty() ? "0" : r.pc) + "#";
            const std::string mode = r.format == "Raw"   ? "binary_mode"
                                     : r.format == "Hex" ? "hex_mode"
                                     : r.format == "TSL" ? "formatted_mode"
                                                         : "dec_mode";
            const bool atPc = r.trigger == "PC = ";
            std::string call = std::string("        ") + (atPc ? kind.pcCall : kind.demandCall) + "(\"" +
                               r.file + "\", " + mode + ", " + r.reg;
            if (atPc)
                call += ", " + pc;
            if (kind.injection)
                call += r.rewind == "Yes" ? ", true" : ", false";
            body.push_back("    // " + comment);
            body.push_back("    " + (label.empty() ? "" : label + ": ") + "process is");
            body.push_back("    begin");
            body.push_back(call + ");");
            body.push_back("        wait;");
            body.push_back("    end process" + (label.empty() ? "" : " " + label) + ";");
            body.push_back("");
        }
    }
    // The page after its saved section is read into a reset page.
    void reload() {
        std::vector<Row> kept;
        for (const Row& r : rows)
            if (r.file != "Browse for Filename")
                kept.push_back(r);
        // Loading starts again from the page's first row count and inserts a grid row for each
        // saved row, so three kept rows on the injection page give 13 + 3 = 16 rows. Three rows
        // made by the cursor would have left it at 13.
        rows.clear();
        gridRows = kind.minimum;
        for (const Row& r : kept) {
            if (static_cast<int>(rows.size()) + 1 == gridRows - 1)
                ++gridRows;
            ++gridRows; // the row inserted
            rows.push_back(r);
        }
    }
};

struct RegisterFileWorkbookModel : BuilderFixture, ::testing::WithParamInterface<int> {
    std::mt19937 random;
    std::unique_ptr<PageModel> models[2];
    // The cursor of each grid, and whether the cell it leaves gets its placeholder back.
    int cursorRow[2] = {0, 0}, cursorColumn[2] = {0, 0};
    bool growing = false;

    // A number from 0 to n - 1; n must be above zero. The plain remainder gives the same sequence
    // with every standard library, which std::uniform_int_distribution does not promise.
    int below(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }
    MemoryGrid& grid(int p) {
        return p == 0 ? gridOf<RegisterInjectionPage>(RegisterInjectionPage::kGridId)
                      : gridOf<RegisterTracePage>(RegisterTracePage::kGridId);
    }
    RegisterFilePage& pageOf(int p) {
        return p == 0 ? static_cast<RegisterFilePage&>(page<RegisterInjectionPage>())
                      : static_cast<RegisterFilePage&>(page<RegisterTracePage>());
    }
    // Labels must differ across both pages, so both models are searched. The row being edited is
    // left out, since typing its own label again is no clash.
    bool labelInUse(const std::string& label, int p, int row) {
        for (int q = 0; q < 2; ++q)
            for (size_t r = 0; r < models[q]->rows.size(); ++r)
                if (models[q]->rows[r].label == label && !(q == p && static_cast<int>(r) + 1 == row))
                    return true;
        return false;
    }
    // Gives the model's text for a label, address, comment or file cell; any other column falls
    // through to the file. The reference is into the rows vector and does not outlive a row being
    // added.
    std::string& cellOf(int p, int row, int column) {
        Row& r = models[p]->rows[static_cast<size_t>(row - 1)];
        const Kind& k = models[p]->kind;
        if (column == 0)
            return r.label;
        if (column == 3)
            return r.pc;
        return column == k.commentColumn() ? r.comment : r.file;
    }
    // A cursor move as the page answers it: the placeholder back in an emptied free-text cell left, the
    // next row made by the first move below the last one, no move onto the rows below.
    bool move(int p, int row, int column) {
        PageModel& m = *models[p];
        const int oldRow = cursorRow[p], oldColumn = cursorColumn[p];
        if (row == oldRow && column == oldColumn)
            return grid(p).moveCursor(row, column);
        // This runs before the target row is looked at, so a refused move restores the placeholder
        // too. The upper bound matters because a load or a deletion can leave the remembered
        // cursor below the last row.
        if (oldRow >= 1 && oldRow <= static_cast<int>(m.rows.size()) &&
            (oldColumn == 0 || oldColumn == m.kind.commentColumn()) && cellOf(p, oldRow, oldColumn).empty())
            cellOf(p, oldRow, oldColumn) = "(optional)";
        // Counts the heading row, so it is also the grid row just below the data. It keeps its
        // value when a row is added below, which is why the move that makes a row is itself
        // refused.
        const int used = static_cast<int>(m.rows.size()) + 1;
        if (row > used - 1 && (m.rows.empty() || m.rows.back().file != "Browse for Filename")) {
            // Keeps a spare row at the bottom. On the injection page, with 13 grid rows, this
            // first happens with 11 data rows: used is 12, and the grid grows to 14 as the twelfth
            // row is made.
            if (used == m.gridRows - 1)
                ++m.gridRows;
            Row fresh;
            fresh.reg = m.kind.registers.front();
            m.rows.push_back(fresh);
        }
        const bool moved = row < used;
        const bool got = grid(p).moveCursor(row, column);
        EXPECT_EQ(got, moved) << "move to " << row << "," << column;
        if (got) {
            cursorRow[p] = row;
            cursorColumn[p] = column;
        }
        return got;
    }
    // The first move onto the row below the data may only make that row, and the second then
    // enters it. If the last row still lacks its file, no row is made and both moves are refused.
    bool enterCell(int p, int row, int column) { return move(p, row, column) || move(p, row, column); }

    // Makes one random edit on the page and the same change in the model, and returns a line
    // describing it for the failure trace. The comparison of the two is left to check().
    std::string step(int stepIndex) {
        const int p = below(2);
        PageModel& m = *models[p];
        MemoryGrid& g = grid(p);
        const int n = static_cast<int>(m.rows.size());
        // Often the row below the last, which the move there makes once the last row has its file.
        // Kinds of edit, weighted: files chosen let the rows grow.
        static const int kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 8, 9, 10, 11, 12, 13};
        // Kinds 1 and 2, 3 and 4, and 5 and 6 are pairs of the same edit, which doubles their
        // weight; picking a file has four of the 17 entries. Kinds 10, 11 and 12 are the deletion,
        // the host event and the save and load.
        int kind = kKinds[below(static_cast<int>(std::size(kKinds)))];
        // Sequences that grow past the pages' first rows delete none, and load only towards their end.
        if (growing && (kind == 10 || (kind == 12 && stepIndex < 2 * kSteps)))
            kind = 7;
        // Often the row below the last, which the move there makes once the last row has its file, and
        // the last row for a file.
        int row = below(3) == 0 ? n + 1 : 1 + below(n + 1);
        if (kind == 7 && n > 0 && below(2) == 0)
            row = n;
        std::string what = (p == 0 ? "injection " : "trace ") + std::to_string(row) + ": ";
        // This touches both pages whichever one was drawn. Symbols stay as they are, but an empty
        // cell becomes "000" even in a "Demand" row, where it shows in the grid and the saved
        // section but not in the TSL call.
        if (kind == 11) {
            // A host event: every used row's program-counter value normalised, an empty one as 0.
            for (Row& r : m.rows)
                r.pc = address(r.pc.empty() ? "0" : r.pc);
            for (auto& other : models[1 - p]->rows)
                other.pc = address(other.pc.empty() ? "0" : other.pc);
            page<RegisterInjectionPage>().RefreshSignals();
            page<RegisterTracePage>().RefreshSignals();
            return "host event";
        }
        if (kind == 12) {
            const std::string text = workbookText();
            // Earlier label clashes leave messages behind, so they are cleared for the check below
            // to see only those of the load.
            messages.clear();
            EXPECT_TRUE(loadText(text));
            EXPECT_TRUE(messages.shown().empty());
            // Rows without a file were not saved and so vanish here. The cursor positions are
            // kept, which may leave them below the remaining rows.
            models[0]->reload();
            models[1]->reload();
            return "saved and loaded";
        }
        if (kind == 10) {
            // DeleteRow takes no row number, so the cursor has to be in the row first. Entering
            // may itself add a row, so the size is read afresh below instead of using n.
            if (!enterCell(p, row, 1))
                return what + "no row to delete";
            // A load or a deletion may leave the cursor below the rows.
            const bool goes = row <= static_cast<int>(m.rows.size()) && m.rows.size() > 1;
            // The last remaining row cannot be deleted.
            EXPECT_EQ(pageOf(p).DeleteRow(), goes);
            if (goes) {
                // The grid loses a row with each deletion but never falls below its first size:
                // from 14 rows the injection page goes to 13, and from 13 it stays there.
                m.rows.erase(m.rows.begin() + (row - 1));
                if (--m.gridRows < m.kind.minimum)
                    ++m.gridRows;
            }
            return what + "delete";
        }
        // The column of each kind of edit; the trace page, without a rewind, takes a comment instead.
        static const int kColumns[] = {0, 1, 1, 2, 2, 3, 3, 4, -1, -2};
        const bool rewind = kind == 13 && m.kind.injection;
        // Kind 13 without a rewind borrows entry 9, the comment. The kinds above 9 without a
        // column have returned by now, so the index stays inside the table.
        int column = rewind ? 5 : kColumns[kind == 13 ? 9 : kind];
        if (column == -1)
            column = m.kind.format();
        else if (column == -2)
            column = m.kind.commentColumn();
        if (!enterCell(p, row, column))
            return what + "not entered";
        if (row > static_cast<int>(m.rows.size())) {
            // The cursor a load or a deletion left below the rows takes no edit there.
            EXPECT_FALSE(g.openAndClose(row, column));
            return what + "no edit below the rows";
        }
        // Taken only after the cell is entered, because entering can add a row and move the
        // vector's storage.
        Row& r = m.rows[static_cast<size_t>(row - 1)];
        switch (kind) {
        case 0: {
            static const char* const labels[] = {"inj_a", "tr_b", "lab1", "x2"};
            const std::string label = labels[below(4)];
            EXPECT_TRUE(g.type(row, 0, label));
            // A label already in use is taken by the cell and then emptied with a message. The
            // model holds the empty text until the cursor leaves the cell, when move() puts
            // "(optional)" back.
            if (labelInUse(label, p, row)) {
                r.label.clear();
                EXPECT_EQ(messages.texts().back(), "This label is already being used.");
            } else {
                r.label = label;
            }
            return what + "label " + label;
        }
        case 1:
        case 2: {
            const std::string reg =
                m.kind.registers[static_cast<size_t>(below(static_cast<int>(m.kind.registers.size())))];
            EXPECT_TRUE(g.chooseCode(row, 1, reg));
            r.reg = reg;
            const bool demand = m.kind.demand.count(reg) != 0, pc = m.kind.pc.count(reg) != 0;
            // The trigger changes only when the new register cannot take the present one. Going to
            // TMR0 from "PC = " also clears the address, while going the other way leaves the
            // address cell as it was.
            if (demand && !pc && r.trigger == "PC = ") {
                r.trigger = "Demand";
                r.pc.clear();
            } else if (!demand && pc && r.trigger == "Demand") {
                r.trigger = "PC = ";
            }
            return what + "register " + reg;
        }
        case 3:
        case 4: {
            const bool demand = m.kind.demand.count(r.reg) != 0, pc = m.kind.pc.count(r.reg) != 0;
            std::vector<std::string> offered;
            if (demand)
                offered.push_back("Demand");
            if (pc)
                offered.push_back("PC = ");
            // The list is never empty, since each register of either page takes at least one
            // trigger; below(0) would divide by zero.
            const std::string trigger = offered[static_cast<size_t>(below(static_cast<int>(offered.size())))];
            EXPECT_TRUE(g.chooseCode(row, 2, trigger));
            r.trigger = trigger;
            if (trigger == "Demand")
                r.pc.clear();
            return what + "trigger " + trigger;
        }
        case 5:
        case 6: {
            static const char* const values[] = {"1a0", "fff", "main", "isr", "0", "12", ""};
            const std::string typed = values[below(7)];
            const bool open = r.trigger == "PC = ";
            // The address cell takes typing only in a "PC = " row; in a "Demand" row the edit is
            // refused and the model stays unchanged.
            EXPECT_EQ(g.type(row, 3, typed), open);
            if (open)
                r.pc = typed.empty() ? "" : address(typed);
            return what + "pc " + typed;
        }
        case 7: {
            static const char* const chosen[] = {"/work/project/d1.txt", "/work/project/sub/d2.txt",
                                                 "/data/t.txt", nullptr};
            const char* file = chosen[below(4)];
            // The answer has to be waiting before the button is pressed, as the press asks for it.
            // An empty optional stands for a cancelled dialog, which leaves the row's file as it
            // was.
            files.answer(file ? std::optional<std::string>(file) : std::nullopt);
            EXPECT_TRUE(g.pressButton(row, 4));
            if (file) {
                const std::string f = file;
                // Files under the project folder are kept relative to it: the prefix is 14
                // characters long, so "/work/project/sub/d2.txt" becomes "sub/d2.txt".
                // "/data/t.txt" lies outside and keeps its full path.
                r.file = f.rfind("/work/project/", 0) == 0 ? f.substr(14) : f;
            }
            return what + "file " + (file ? file : "cancelled");
        }
        case 8: {
            static const char* const formats[] = {"Hex", "Raw", "TSL", "Dec"};
            const std::string format = formats[below(4)];
            EXPECT_TRUE(g.chooseCode(row, m.kind.format(), format));
            r.format = format;
            return what + "format " + format;
        }
        default: {
            if (rewind) {
                const std::string chosen = below(2) ? "Yes" : "No";
                EXPECT_TRUE(g.chooseCode(row, 5, chosen));
                r.rewind = chosen;
                return what + "rewind " + chosen;
            }
            static const char* const comments[] = {"reads", "note 1", ""};
            const std::string comment = comments[below(3)];
            EXPECT_TRUE(g.type(row, m.kind.commentColumn(), comment));
            // An empty comment is held as empty until the cursor moves on, so a check made right
            // after this step expects an empty cell and an empty line in the saved section.
            r.comment = comment;
            return what + "comment " + comment;
        }
        }
    }

    // Compares everything the pages show and write with the models. The ASSERT macros only leave
    // this function, so the caller has to look for failures itself.
    void check(const std::string& trace) {
        std::vector<std::string> body;
        std::set<std::string> shared;
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(p == 0 ? "injection" : "trace");
            const PageModel& m = *models[p];
            MemoryGrid& g = grid(p);
            ASSERT_EQ(g.rows(), m.gridRows) << trace;
            // UsedRowCount includes the heading row, hence the one added.
            ASSERT_EQ(pageOf(p).UsedRowCount(), static_cast<int>(m.rows.size()) + 1) << trace;
            // A row counts as data even before it has its file.
            EXPECT_EQ(pageOf(p).HasData(), !m.rows.empty());
            for (size_t r = 0; r < m.rows.size(); ++r) {
                const std::vector<std::string> want = m.cells(m.rows[r]);
                for (int c = 0; c < m.kind.columns(); ++c)
                    ASSERT_EQ(g.text(static_cast<int>(r) + 1, c), want[static_cast<size_t>(c)])
                        << trace << " row " << r + 1 << " column " << c;
                // The number kept with each row tells whether its address cell is open: 1 for "PC
                // = " and 0 for "Demand".
                ASSERT_EQ(g.rowData(static_cast<int>(r) + 1), m.rows[r].trigger == "PC = " ? 1 : 0) << trace;
            }
            std::ostringstream section;
            pageOf(p).SaveSection(section);
            ASSERT_EQ(section.str(), m.section()) << trace;
            m.tsl(body, shared);
        }
        // Compared once, after the loop, because the TSL file holds the processes of both pages,
        // injection first, and one sorted list of shared symbols.
        ASSERT_EQ(tslText(), tslFile(std::vector<std::string>(shared.begin(), shared.end()), body)) << trace;
    }
};

TEST_P(RegisterFileWorkbookModel, RandomEditsKeepTheContentOfTheModel) {
    for (int seed = GetParam(); seed < kSeeds; seed += kShards) {
        SCOPED_TRACE("seed " + std::to_string(kFirstSeed + static_cast<uint32_t>(seed)));
        // Each sequence starts from a newly built builder with new models and the cursors back at
        // the top left, so nothing carries over from the seed before.
        build();
        random.seed(kFirstSeed + static_cast<uint32_t>(seed));
        models[0] = std::make_unique<PageModel>(kInjectionKind);
        models[1] = std::make_unique<PageModel>(kTraceKind);
        cursorRow[0] = cursorRow[1] = cursorColumn[0] = cursorColumn[1] = 0;
        std::string trace;
        // Every third sequence runs 180 steps instead of 60, to take the pages past their first
        // grid rows. As 3 does not divide the shard step of 8, each shard gets some of these.
        growing = seed % 3 == 0;
        for (int s = 0; s < (growing ? 3 * kSteps : kSteps); ++s) {
            std::string done;
            {
                // The expectations inside step() do not print the history, so it is attached here;
                // check() adds it to its own messages.
                SCOPED_TRACE(trace);
                done = step(s);
            }
            trace += std::to_string(s) + " " + done + "\n";
            check(trace);
            // Once page and model differ, each later step would fail as well, so the shard stops
            // at its first failure, with the trace ending at the step that caused it.
            if (HasFatalFailure() || HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RegisterFileWorkbookModel, ::testing::Range(0, kShards));

} // namespace
