// Random sequences of a user's edits on the Register Injection and Register Trace pages, held against a
// model of both grids kept cell by cell: moving the cursor below the last row, labels, registers,
// triggers, program-counter values, files chosen or typed, formats, deleted rows, host events and
// workbooks saved and loaded again. After every step the grids, the rows' data, the cursor, the flags,
// the messages shown, the TSL of each page and its shared labels are the model's; a saved workbook loads
// into another builder as the model's rows and saves the same bytes again. The seeds are fixed, so a
// failure names its sequence and step and comes back on every run.
#include "PageDriving.h"
#include "RegisterFilePage.h"
#include "SharedTexts.h"
#include "TslTestFiles.h"
#include "WorkbookReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// One engine seeded here runs through every sequence in turn, so each draw depends on all draws
// before it. Adding a draw, or an item to any list the steps pick from, changes every later
// sequence; a failure can only be repeated with the code and the lists as they were.
constexpr uint32_t kSeed = 5132131;
constexpr int kSequences = 300;
constexpr int kSteps = 60;

// Each item is a code, a tab and the text shown beside it. The model hands out the whole list,
// while codesOf() takes only "Hex", "Raw", "TSL" and "Dec" from it for cells and choices.
const char* const kFormatList = "Hex\tASCII Hex|Raw\tRaw Image|TSL\tTSL format|Dec\tASCII Decimal";
// The host's symbol "bad|name" cannot stand in a list joined by bars: the catalogue leaves it out.
const char* const kSymbols = "|main|loop_start|isr|";
// A chosen file below this directory is kept relative to it: "/work/project/sub/d2.txt" becomes
// "sub/d2.txt", while "/elsewhere/e.txt" stays whole.
const char* const kProject = "/work/project";

// What differs between the two pages, as a user meets it on the test device.
struct PageTraits {
    bool injection;
    // Counts the heading row too: 13 means the headings and 12 rows below them.
    int minimumRows;
    std::string fileTitle;
    std::string registers;               // the Register column's list
    std::set<std::string> demandAllowed; // registers read or written on demand
    std::set<std::string> pcAllowed;     // registers fed or traced at a program counter
    std::string section;
    std::string pcCall, demandCall, defaultComment;
    // The injection page has one column more, Rewind at 5, which moves Format from 5 to 6.
    // Comments is the last column on both pages.
    int columns() const { return injection ? 8 : 7; }
    int format() const { return injection ? 6 : 5; }
    int comment() const { return columns() - 1; }
};

// The registers cover each way a trigger can be limited: TMR0 only on demand, PORTA only at a
// program counter, PORTB both. The trace page below has no register that allows both and does not
// list PORTA, so choosing PORTA there must be refused.
const PageTraits kInjection = {true,
                               13,
                               "Data Filename",
                               "TMR0|PORTA|PORTB",
                               {"TMR0", "PORTB"},
                               {"PORTA", "PORTB"},
                               "## STIMULUSFILE",
                               "triggerin",
                               "accessin",
                               "Register Injection"};
const PageTraits kTrace = {
    false,        14,          "Trace Filename", "TMR0|PORTB", {"TMR0"}, {"PORTB"}, "## RESPONSEFILE",
    "triggerout", "accessout", "Register Trace"};

// Empty items are kept, so kSymbols gives an empty first and last item around its three names.
// Only a wholly empty list gives no items at all.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    if (list.empty())
        return items;
    size_t start = 0;
    for (;;) {
        size_t bar = list.find('|', start);
        items.push_back(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return items;
        start = bar + 1;
    }
}

// The codes of a column list: each item's text before its tab.
std::vector<std::string> codesOf(const std::string& list) {
    // An item without a tab is its own code, since substr() with npos takes the whole text. Plain
    // lists such as "TMR0|PORTB" therefore pass unchanged, and "PC = " keeps its trailing blank.
    std::vector<std::string> codes;
    for (const std::string& item : split(list))
        codes.push_back(item.substr(0, item.find('\t')));
    return codes;
}

bool isHexDigit(char c) {
    // The cast matters for bytes above 7F, as in the accented labels: a negative char passed to
    // isxdigit() is undefined behaviour.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isProgramSymbol(const std::string& name) {
    return name == "main" || name == "loop_start" || name == "isr";
}

// A program-counter value written as a label: a symbol, or a word no address reads as.
bool isProgramLabel(const std::string& value) {
    // Symbols are tested before the spelling rules, so a symbol made only of hexadecimal letters
    // would still count as a label. Any other such word, "bad" for one, is an address, while "zz"
    // is a label.
    if (isProgramSymbol(value))
        return true;
    if (value.empty() || !std::isalpha(static_cast<unsigned char>(value[0])))
        return false;
    bool allHex = true;
    for (char c : value) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
        allHex = allHex && isHexDigit(c);
    }
    return !allHex;
}

// The names the test device knows (BuilderFixture.cpp): a call with any other register is not written.
bool isDeviceSignal(const std::string& name) {
    static const std::set<std::string> known = {
        "RA0",      "RA1",         "RA2",       "RA3",       "RA4",        "RB0",   "RB1",
        "RB2",      "RB3",         "RB4",       "RB5",       "RB6",        "RB7",   "PORTA",
        "PORTB",    "TRISA",       "TMR0",      "OPTION",    "INTCON",     "ADRES", "PORTA.RA",
        "PORTB.RB", "TRISA.TRISA", "OPTION.PS", "ADCON.CHS", "INTCON.T0IF"};
    return known.count(name) != 0;
}

// Empty text is no number; without the first test all_of() would accept it.
bool isHexDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isHexDigit);
}

// Addresses of the test device run from 0 to 7FF: three digits.
std::string normalizedAddress(const std::string& text) {
    // A symbol passes as it stands. Other text loses its outer blanks, is read up to the first
    // character that is no hexadecimal digit, and is held to 7FF: "1a0" gives "1A0", " 5 " gives
    // "005", "zz" gives "000" and "fffff" gives "7FF".
    if (isProgramSymbol(text))
        return text;
    size_t first = text.find_first_not_of(' ');
    std::string trimmed = first == std::string::npos ? "" : text.substr(first);
    // For blank text find_last_not_of() returns npos, and adding 1 wraps it to 0, so the result is
    // empty and the address 000.
    trimmed = trimmed.substr(0, trimmed.find_last_not_of(' ') + 1);
    unsigned long value = 0;
    for (char c : trimmed) {
        if (!isHexDigit(c))
            break;
        // The running value is held at 100000 hexadecimal, far above the largest address. Text of
        // any length then cannot overflow, and a value once too large stays too large until the
        // final limit turns it into 7FF.
        value = std::min<unsigned long>(value * 16 + std::stoul(std::string(1, c), nullptr, 16), 0x100000);
    }
    value = std::min<unsigned long>(value, 0x7FF);
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%03lX", value);
    return buffer;
}

// Lines a workbook reads as its frame wherever they stand: no cell keeps one.
bool isWorkbookStructure(const std::string& text) {
    // Whole headings are matched here, which is narrower than PageModel::isStructure(), where any
    // text starting with "## " is refused. The first rule serves lines read from a file, the
    // second text typed into a cell.
    static const std::set<std::string> names = {"## PINREGACTIONS", "## ADVPINREGACTIONS", "## STIMULUS",
                                                "## CLOCK",         "## STIMULUSFILE",     "## RESPONSEFILE",
                                                "## CONFIG"};
    return text == "--" || text == "&" || names.count(text) != 0 ||
           text.find_first_of("\r\n") != std::string::npos;
}

// All in lower case. validatedLabel() compares the text as typed, so "End" may stand in a cell;
// readableLabel() lowers it first, so the same label is not written to the TSL.
const std::vector<std::string> kReserved = {"process", "begin", "end", "wait", "loop", "is", "for", "until"};

// The label a cell keeps (nullopt: refused) and the messages its rules show on the way.
std::optional<std::string> validatedLabel(const std::string& typed, std::vector<std::string>& shown) {
    auto allowed = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // This message does not end the check, so one label can show two: "-q" shows this one, is then
    // cut to nothing, and shows the one about the alphabetic start. The caller must not pass empty
    // text.
    if (!allowed(typed[0]))
        shown.push_back("A label can use only letters, digits, and underline characters.");
    // The label ends at the first character that is not allowed, without a message if at least one
    // came before it: "alpha-2" becomes "alpha", and "ab" followed by an accented letter becomes
    // "ab".
    size_t cut = 0;
    while (cut < typed.size() && allowed(typed[cut]))
        ++cut;
    const std::string label = typed.substr(0, cut);
    const char* error = nullptr;
    // The first rule that matches gives the only message from this chain, so the order is part of
    // what is tested. The test for an empty label must also come before back(), which needs a
    // character.
    if (std::find(kReserved.begin(), kReserved.end(), label) != kReserved.end())
        error = "A label may not be a TSL reserved word.";
    else if (label.empty() || !std::isalpha(static_cast<unsigned char>(label[0])))
        error = "A label must start with an alphabetic character.";
    else if (label.back() == '_')
        error = "A label may not end with an underline character.";
    else if (label.find("__") != std::string::npos)
        error = "A label may not include two successive underline characters.";
    if (error) {
        shown.push_back(error);
        return std::nullopt;
    }
    return label;
}

// A label written in the TSL: one the rules take as it stands (reserved words in any letter case), since a
// workbook's labels were never checked.
bool readableLabel(const std::string& label) {
    if (label.empty())
        return false;
    std::string lower = label;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The messages are thrown away, since writing TSL shows none. Comparing the result with the
    // label itself also refuses one that would be cut, such as "alpha-2", and a refused label
    // equals no text.
    std::vector<std::string> shown;
    return validatedLabel(label, shown) == label &&
           std::find(kReserved.begin(), kReserved.end(), lower) == kReserved.end();
}

// One page as the user sees it: every cell of every row, the rows' data, the cursor and the flags.
struct PageModel {
    // A reference, so a PageModel can be copied but not assigned. The steps rely on cheap copies
    // to try a press or a load without touching the model itself.
    const PageTraits& traits;
    std::vector<std::vector<std::string>> cells;
    // Runs in step with cells, the heading's entry included: 1 where a row waits for the program
    // counter, 0 where it acts on demand. The PC Value cell can be edited only where this is 1.
    std::vector<int> data;
    // Belongs to the page and not to a row: opening a Trigger cell narrows or widens it for that
    // row's register, and it keeps that form until another Trigger cell is opened. A reset leaves
    // it alone.
    std::string triggerList = "Demand|PC = ";
    int cursorRow = 0, cursorColumn = 0;
    // The last row that was filled with defaults or loaded, 0 when there is none. The rows below
    // it are blank.
    int lastDataRow = 0;
    bool modified = false;
    // The open editor: its cell's text when it opened and the list it offers.
    std::string beforeEdit;
    std::string activeList;
    // Neither pointer is owned. begin() sets both, and a copy of the model shares them, so a check
    // that shows messages on a copy would add to the same list.
    PageModel* other = nullptr;
    std::vector<std::string>* shown = nullptr;

    explicit PageModel(const PageTraits& t) : traits(t) {
        std::vector<std::string> header = {"Label", "Register", "Trigger", "PC Value", t.fileTitle};
        if (t.injection)
            header.push_back("Rewind");
        header.push_back("Format");
        header.push_back("Comments");
        cells.push_back(header);
        data.push_back(0);
        reset();
    }
    int rows() const { return static_cast<int>(cells.size()); }
    std::string& at(int row, int column) {
        return cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
    // Cells and data must change size together. Rows that remain keep their contents, and new ones
    // are blank with data 0.
    void setRows(int count) {
        cells.resize(static_cast<size_t>(count),
                     std::vector<std::string>(static_cast<size_t>(traits.columns())));
        data.resize(static_cast<size_t>(count), 0);
    }
    void reset() {
        // Shrinking to the heading first is what empties the rows; growing alone would keep them.
        // The cursor is left where it was, even if its row is now blank or gone, and moveCursor()
        // and openEditor() allow for that.
        setRows(1);
        setRows(traits.minimumRows);
        lastDataRow = 0;
        modified = false;
    }
    // One past the last row with text in its file cell, which is also where the next new row goes.
    // The heading's file title is never empty, so a page without rows gives 1.
    int used() {
        for (int r = rows() - 1; r >= 0; --r)
            if (!at(r, 4).empty())
                return r + 1;
        return 1;
    }
    std::string columnList(int column) const {
        if (column == 1)
            return traits.registers;
        if (column == 2)
            return triggerList;
        if (column == 4)
            return "...";
        if (column == traits.format())
            return kFormatList;
        if (traits.injection && column == 5)
            return "No|Yes";
        return "";
    }
    // An exceptRow of -1 leaves no row out, which is how the other page is searched. On the
    // label's own page its row must be left out, since the typed text already stands in the cell.
    bool hasLabel(const std::string& label, int exceptRow) {
        for (int r = 1; r < rows(); ++r)
            if (r != exceptRow && at(r, 0) == label)
                return true;
        return false;
    }

    void addDataRow(int u) {
        // Growing before the last row is used keeps at least one blank row below the data. On the
        // injection page that first happens with u at 12, when the grid goes from 13 rows to 14.
        if (u == rows() - 1)
            setRows(rows() + 1);
        // Every new row starts with TMR0, which both pages allow only on demand, so the Demand
        // trigger, the empty PC Value and data 0 agree with each other.
        std::vector<std::string> row = {kOptional, "TMR0", "Demand", "", kBrowseForFilename};
        if (traits.injection)
            row.push_back("Yes");
        row.push_back("Hex");
        row.push_back(kOptional);
        cells[static_cast<size_t>(u)] = row;
        data[static_cast<size_t>(u)] = 0;
        lastDataRow = u;
    }
    bool moveCursor(int row, int column) {
        if (row < 1 || row >= rows() || column < 0 || column >= traits.columns())
            return false;
        // Moving to the cell already under the cursor does nothing else: no placeholder is put
        // back and no row is made. After a reset this lets the cursor "enter" a blank row.
        if (row == cursorRow && column == cursorColumn)
            return true;
        // Taken before a row can be added, so the move that makes a row is judged by the old end
        // and fails. On a new page, moving to row 1 finds u at 1, adds row 1 and returns false;
        // the second try finds u at 2 and arrives.
        const int u = used();
        // A reset may have left the cursor below the grid's rows.
        if ((cursorColumn == 0 || cursorColumn == traits.comment()) && cursorRow < rows() &&
            at(cursorRow, cursorColumn).empty())
            at(cursorRow, cursorColumn) = kOptional;
        // A new row is made only when the last one has its file, so at most one row waits for a
        // file through moves alone. With no rows yet, row 0's file title passes this test and the
        // first row can be made. The row is made at u, however far down the target lies.
        if (row > lastDataRow && at(lastDataRow, 4) != kBrowseForFilename)
            addDataRow(u);
        if (row >= u)
            return false;
        cursorRow = row;
        cursorColumn = column;
        return true;
    }
    // The second try is for the row that the first one may just have made. If the target lies
    // further down, both fail, but the added row stays, so callers must mirror the attempt even
    // when it is refused.
    bool enter(int row, int column) { return moveCursor(row, column) || moveCursor(row, column); }
    bool openEditor(int row, int column) {
        if (!enter(row, column))
            return false;
        // Unset means the column's own list is offered; an empty text means the cell offers none.
        std::optional<std::string> editList;
        bool cancel = false;
        // Reached when the cursor already stands on a blank row, as after a reset or after
        // deleting the last row. The editor is refused, yet the list offered has changed by then.
        if (row > lastDataRow) {
            activeList = columnList(column);
            return false;
        }
        if (column == 0 || column == traits.comment()) {
            editList = "";
            // The placeholder goes away while the cell is edited. If the cell is left empty,
            // moveCursor() puts it back when the cursor leaves, not when the editor closes.
            if (at(row, column) == kOptional)
                at(row, column) = "";
        } else if (column == 2) {
            // The list follows the row's register: TMR0 leaves only Demand, PORTB on the injection
            // page leaves both. A register with neither right, as a loaded row may hold, leaves
            // the list of the cell opened before.
            const std::string reg = at(row, 1);
            const bool demand = traits.demandAllowed.count(reg) != 0;
            const bool pc = traits.pcAllowed.count(reg) != 0;
            if (demand || pc)
                triggerList = demand && pc ? "Demand|PC = " : demand ? "Demand" : "PC = ";
        } else if (column == 3) {
            editList = "";
            // Only a row waiting for the program counter takes a PC Value. For others the editor
            // is cancelled, though the list has already become empty.
            if (data[static_cast<size_t>(row)] == 1)
                editList = kSymbols;
            else
                cancel = true;
        } else if (column == 4) {
            editList = "";
        }
        activeList = editList ? *editList : columnList(column);
        if (cancel)
            return false;
        // Taken after the placeholder was cleared, so a refused text in an "(optional)" cell
        // leaves it empty instead of bringing the placeholder back.
        beforeEdit = at(row, column);
        return true;
    }
    static bool isStructure(const std::string& text) {
        return text == "--" || text == "&" || text.rfind("## ", 0) == 0 ||
               text.find('\n') != std::string::npos;
    }
    // Runs after a cell was typed, chosen, or opened and closed unchanged. Most columns mark the
    // page modified even when the text is the same; an empty label does not.
    void edited(int row, int column) {
        std::string& cell = at(row, column);
        // Comes before the column's own rules, so a label "--" shows the unsafe-text message and
        // none about labels. These texts would be taken for the end of a row or section when the
        // workbook is read again. The modified flag stays as it was.
        if (isStructure(cell)) {
            shown->push_back(kUnsafeCellText);
            // If the cell held such text before the edit, restoring it would put it straight back,
            // so the cell is emptied.
            cell = isStructure(beforeEdit) ? "" : beforeEdit;
            return;
        }
        if (column == 3) {
            // An empty value stays empty here; only refreshSignals() turns it into 000.
            if (!cell.empty())
                cell = normalizedAddress(cell);
            modified = true;
        } else if (column == 0) {
            checkLabel(row);
        } else if (column == 4) {
            // The TSL writes the name between quotes as it stands, so a quote inside would end the
            // string early.
            if (cell.find('"') != std::string::npos) {
                shown->push_back(kUnsafeFileName);
                cell = beforeEdit;
                return;
            }
            // The file cell of a row must never become empty, because used() finds the end of the
            // data by it.
            if (cell.empty())
                cell = kBrowseForFilename;
            modified = true;
        } else {
            modified = true;
        }
    }
    void checkLabel(int row) {
        std::string& cell = at(row, 0);
        if (cell.empty())
            return;
        // Two refusals differ on purpose of matching the page: a label that breaks the rules is
        // cleared and marks the page modified, one already in use is cleared and leaves the flag
        // alone.
        std::optional<std::string> label = validatedLabel(cell, *shown);
        if (!label) {
            cell = "";
            modified = true;
            return;
        }
        // The shortened label is what must be unique across both pages: with "alpha" in one row,
        // typing "alpha-2" in another is cut to "alpha" and refused as in use.
        if (other->hasLabel(*label, -1) || hasLabel(*label, row)) {
            shown->push_back(kLabelInUse);
            cell = "";
            return;
        }
        cell = *label;
        modified = true;
    }
    bool type(int row, int column, const std::string& text) {
        if (!openEditor(row, column))
            return false;
        at(row, column) = text;
        edited(row, column);
        return true;
    }
    bool chooseCode(int row, int column, const std::string& code) {
        if (!openEditor(row, column))
            return false;
        if (activeList == "...")
            return false;
        // openEditor() has just set this list for the row, so a code can be refused in one row and
        // taken in another: "PC = " is not offered beside TMR0 but is beside PORTB.
        std::vector<std::string> codes = codesOf(activeList);
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            return false;
        at(row, column) = code;
        if (column == 2) {
            // The data must follow the trigger, since it decides whether PC Value opens. Going
            // back to Demand also drops the value, which would otherwise still count as a shared
            // label.
            data[static_cast<size_t>(row)] = code != "Demand" ? 1 : 0;
            if (code == "Demand")
                at(row, 3) = "";
        } else if (column == 1) {
            // A register that does not allow the current trigger switches it. Changing PORTB at a
            // program counter to TMR0 gives Demand, data 0 and no PC Value; changing TMR0 on
            // demand to PORTA gives "PC = ", data 1 and a PC Value still empty, written as 16#0#.
            // A register allowing both changes nothing.
            const bool demand = traits.demandAllowed.count(code) != 0;
            const bool pc = traits.pcAllowed.count(code) != 0;
            if (demand && !pc && at(row, 2) == "PC = ") {
                at(row, 2) = "Demand";
                data[static_cast<size_t>(row)] = 0;
                at(row, 3) = "";
            } else if (!demand && pc && at(row, 2) == "Demand") {
                at(row, 2) = "PC = ";
                data[static_cast<size_t>(row)] = 1;
            }
        }
        edited(row, column);
        return true;
    }
    // The button of a file cell: true when it was pressed; `opens` tells whether the dialog ran.
    bool pressButton(int row, const std::optional<std::string>& chosen, bool& opens) {
        opens = false;
        // One move only, unlike enter(): a press on the row below the data makes that row but
        // counts as not pressed, and the dialog stays shut.
        if (row < 0 || row >= rows() || !moveCursor(row, 4))
            return false;
        // A blank file cell can be under the cursor after a reset. The press counts, but no dialog
        // runs.
        if (at(row, 4).empty())
            return true;
        opens = true;
        // A cancelled dialog leaves the name and the modified flag as they were.
        if (!chosen)
            return true;
        // The slash belongs to the prefix, so a directory whose name merely starts like the
        // project's is not taken for it.
        const std::string prefix = std::string(kProject) + "/";
        at(row, 4) = chosen->rfind(prefix, 0) == 0 ? chosen->substr(prefix.size()) : *chosen;
        modified = true;
        return true;
    }
    bool deleteRow() {
        const int row = cursorRow;
        // Blank rows and a page's only remaining row cannot be deleted. The cursor keeps its row
        // number, so after deleting the last of three rows it stands on row 3 with lastDataRow at
        // 2.
        if (row < 1 || row > lastDataRow || lastDataRow <= 1)
            return false;
        cells.erase(cells.begin() + row);
        data.erase(data.begin() + row);
        --lastDataRow;
        modified = true;
        // Erasing shortens the grid, so a blank row is added at the end whenever it falls below
        // the page's minimum.
        if (rows() < traits.minimumRows)
            setRows(rows() + 1);
        return true;
    }
    void refreshSignals() {
        const int u = used();
        // Every row with a file cell is covered, those on demand too, so their empty PC Value
        // becomes "000". Symbols stay, and neither the data nor the modified flag changes.
        for (int r = 1; r < u; ++r)
            at(r, 3) = normalizedAddress(at(r, 3).empty() ? "0" : at(r, 3));
    }

    // The cells of a saved row in the file's order.
    std::vector<int> savedOrder() const {
        // The file holds Format before Rewind, the reverse of the grid, where Rewind is column 5
        // and Format 6. load() reads in the same order.
        if (traits.injection)
            return {0, 1, 2, 3, 4, 6, 5, 7};
        return {0, 1, 2, 3, 4, 5, 6};
    }
    std::vector<int> savedRows() {
        std::vector<int> saved;
        const int u = used();
        // Rows still waiting for a file are not saved, so the rows after them move up when the
        // workbook is loaded.
        for (int r = 1; r < u; ++r)
            if (at(r, 4) != kBrowseForFilename)
                saved.push_back(r);
        return saved;
    }
    std::string section() {
        // One line for each cell, "--" after every row and "&" after the last. A page without
        // saved rows still writes its heading and the "&".
        std::string out = traits.section + "\n";
        for (int r : savedRows()) {
            for (int c : savedOrder())
                out += at(r, c) + "\n";
            out += "--\n";
        }
        return out + "&\n";
    }
    // The page after its saved section is loaded into a reset page.
    void loadSaved() {
        // The rows are copied out first because reset() wipes them.
        std::vector<std::vector<std::string>> saved;
        for (int r : savedRows())
            saved.push_back(cells[static_cast<size_t>(r)]);
        reset();
        for (size_t i = 0; i < saved.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            if (used() == rows() - 1)
                setRows(rows() + 1);
            // Each row is inserted above the blank ones, not written over them, so the grid grows:
            // three saved rows on the injection page give 13 + 3 = 16 rows. Rows made by moving
            // the cursor use up blank rows instead.
            cells.insert(cells.begin() + row, saved[i]);
            // The file holds no row data, so it is worked out from the trigger: anything but
            // Demand gives 1.
            data.insert(data.begin() + row, saved[i][2] != "Demand" ? 1 : 0);
        }
        lastDataRow = static_cast<int>(saved.size());
    }
    std::string dump() {
        std::string out;
        for (const auto& row : cells) {
            for (size_t c = 0; c < row.size(); ++c)
                out += (c ? "|" : "") + row[c];
            out += "\n";
        }
        return out;
    }
    std::string tsl() {
        const std::string I = "    ", J = "        ";
        std::string out;
        const int u = used();
        for (int r = 1; r < u; ++r) {
            const std::string file = at(r, 4);
            // A row naming no register would make a call without one: the builder leaves it out.
            if (file == kBrowseForFilename || !isDeviceSignal(at(r, 1)))
                continue;
            // A label that may not be written is left out at both the start and the end of the
            // process; the process itself is still written.
            const std::string label = readableLabel(at(r, 0)) ? at(r, 0) : "";
            const std::string comment = at(r, traits.comment()) == kOptional ? "" : at(r, traits.comment());
            const std::string trigger = at(r, 2);
            // An empty value counts as 0. After the checks below, "1A0" is written as 16#1A0#,
            // "main" stays a bare name, and text that is neither, such as "in.txt", becomes 16#0#.
            std::string pc = at(r, 3).empty() ? "0" : at(r, 3);
            // Neither a label nor an address: no value the simulator reads, taken as none.
            if (!isProgramLabel(pc) && !isHexDigits(pc))
                pc = "0";
            if (!isProgramLabel(pc))
                pc = "16#" + pc + "#";
            const std::string format = at(r, traits.format());
            // Every format other than the three named here gives dec_mode, so an unknown text from
            // a workbook is written like "Dec".
            const std::string mode = format == "Raw"   ? "binary_mode"
                                     : format == "Hex" ? "hex_mode"
                                     : format == "TSL" ? "formatted_mode"
                                                       : "dec_mode";
            out += I + "// " + (comment.empty() ? traits.defaultComment : comment) + "\n";
            out += I + (label.empty() ? "" : label + ": ") + "process is\n";
            out += I + "begin\n";
            // The call's name depends on finding "PC = " in the trigger, and the program-counter
            // argument below on not finding "Demand". The two tests are separate, which shows only
            // for triggers from a workbook that hold neither text.
            out += J + (trigger.find("PC = ") != std::string::npos ? traits.pcCall : traits.demandCall) +
                   "(\"" + file + "\", " + mode + ", " + at(r, 1);
            if (trigger.find("Demand") == std::string::npos)
                out += ", " + pc;
            if (traits.injection)
                out += std::string(", ") + (at(r, 5) == "Yes" ? "true" : "false");
            out += ");\n" + J + "wait;\n";
            out += I + "end process" + (label.empty() ? "" : " " + label) + ";\n\n";
        }
        return out;
    }
    std::set<std::string> sharedLabels() {
        // A set, so a symbol used by several rows appears once and the names come out sorted, as
        // the whole-file check needs.
        std::set<std::string> labels;
        const int u = used();
        // A row without its file is not written: its symbol is shared by no process.
        for (int r = 1; r < u; ++r)
            if (at(r, 4) != kBrowseForFilename && isProgramLabel(at(r, 3)))
                labels.insert(at(r, 3));
        return labels;
    }
};

struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    // The engine's numbers are fixed by the C++ standard, while those of the library's
    // distributions are not, so the plain remainder keeps the sequences the same on every
    // platform. For n of 0 or less nothing is drawn.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(engine() % static_cast<uint32_t>(n)); }
    // The list must not be empty. The result refers into the list, so a caller that passes a
    // temporary one has to copy it in the same statement, as the register step does.
    template <class T> const T& pick(const std::vector<T>& items) { return items[below(int(items.size()))]; }
};

// Mostly one label for each rule: "end" is reserved, "9z" starts with a digit, "a__b" and "ab_"
// misuse the underline, "--" is workbook structure. "alpha" and "alpha-2" end up the same, so they
// collide.
const std::vector<std::string> kLabels = {
    "alpha", "beta", "gamma2", "alpha-2",           "-q",        "end", "a__b", "ab_", "9z", "x",
    "",      "--",   "Tr_1",   "\xC3\xA9t\xC3\xA9", "ab\xC3\xA9"};
const std::vector<std::string> kComments = {"reads", "", "two words", "&", "## CLOCK", "c;1"};
// Includes an address above the limit, a symbol, blanks around a digit and a word that is no
// address. "bad|name" is read up to the bar as BAD, which is above 7FF, and so becomes "7FF".
const std::vector<std::string> kPcValues = {"1a0", "fffff", "main", "isr", "zz", "", "2b", " 5 ", "bad|name"};
const std::vector<std::string> kTypedFiles = {"typed.txt", "", "sub/t.txt", "q\"x.txt"};
// The empty choice stands for a cancelled dialog.
const std::vector<std::optional<std::string>> kChosenFiles = {std::string("/work/project/d1.txt"),
                                                              std::string("/work/project/sub/d2.txt"),
                                                              std::string("/elsewhere/e.txt"), std::nullopt};

// Only references, valid until begin() builds the next builder and models; fetch it again for each
// use.
struct Driven {
    PageModel& model;
    RegisterFilePage& page;
    MemoryGrid& grid;
};

// A builder of its own into which a saved workbook is loaded.
struct LoadingBuilder : BuilderFixture {
    // The test class's body is pure virtual, so it needs a definition before a fixture can be a
    // plain member object.
    void TestBody() override {}
};

struct RegisterFileSequence : BuilderFixture {
    std::unique_ptr<PageModel> injectionModel, traceModel;
    std::vector<std::string> expectedShown;
    // Built once for each test and loaded again and again, so every load must also clear away the
    // rows of the workbook before it.
    LoadingBuilder loader;

    void SetUp() override {
        build();
        loader.build();
    }
    void begin() {
        // The builder is made anew together with the models, so both sides of a sequence start
        // from blank pages.
        build();
        injectionModel = std::make_unique<PageModel>(kInjection);
        traceModel = std::make_unique<PageModel>(kTrace);
        // Each page must see the other's labels, and both write to one message list, in the order
        // the messages are shown.
        injectionModel->other = traceModel.get();
        traceModel->other = injectionModel.get();
        injectionModel->shown = traceModel->shown = &expectedShown;
    }
    Driven driven(bool injection) {
        if (injection)
            return {*injectionModel, page<RegisterInjectionPage>(),
                    gridOf<RegisterInjectionPage>(RegisterInjectionPage::kGridId)};
        return {*traceModel, page<RegisterTracePage>(),
                gridOf<RegisterTracePage>(RegisterTracePage::kGridId)};
    }

    // One random edit, made on the page and on the model alike; the text says what it was.
    std::string step(Random& random) {
        // The draws depend on the model alone, never on what the page did, so a page that goes
        // wrong does not change which edits follow.
        Driven d = driven(random.below(2) == 0);
        PageModel& m = d.model;
        const std::string where = m.traits.injection ? "injection " : "trace ";
        // Mostly a row of the page or the one below it, which the move there makes; now and then any row.
        int row = 1 + random.below(random.below(8) == 0 ? m.rows() - 1 : m.lastDataRow + 1);
        const int column = random.below(m.traits.columns());
        std::string what;
        bool got = false, expected = false;
        // Kinds of edit, weighted: files chosen make the rows grow, triggers open the program-counter cells.
        static const std::vector<int> kinds = {0, 1, 2, 2, 3, 4, 5, 6,  6,  6,  7,  7,  7, 8,
                                               8, 8, 8, 8, 8, 8, 9, 10, 10, 11, 12, 13, 14};
        switch (random.pick(kinds)) {
        case 0:
        case 1:
            what = "move " + std::to_string(row) + "," + std::to_string(column);
            got = d.grid.moveCursor(row, column);
            expected = m.moveCursor(row, column);
            break;
        case 2: {
            const std::string& label = random.pick(kLabels);
            what = "label " + std::to_string(row) + " '" + label + "'";
            // The page's cell is entered by a separate call, while the model's type() does so
            // itself. Both sides must try even where the edit will be refused, since the attempt
            // may add a row or open a list.
            got = enter(d.grid, row, 0) && d.grid.type(row, 0, label);
            expected = m.type(row, 0, label);
            break;
        }
        case 3: {
            const std::string& comment = random.pick(kComments);
            what = "comment " + std::to_string(row) + " '" + comment + "'";
            got = enter(d.grid, row, m.traits.comment()) && d.grid.type(row, m.traits.comment(), comment);
            expected = m.type(row, m.traits.comment(), comment);
            break;
        }
        case 4:
        case 5: {
            const std::string reg = random.pick(std::vector<std::string>{"TMR0", "PORTA", "PORTB"});
            what = "register " + std::to_string(row) + " " + reg;
            got = edit(d.grid, row, 1, "=" + reg);
            expected = m.chooseCode(row, 1, reg);
            break;
        }
        case 6: {
            const std::string trigger = random.below(2) ? "Demand" : "PC = ";
            what = "trigger " + std::to_string(row) + " " + trigger;
            got = edit(d.grid, row, 2, "=" + trigger);
            expected = m.chooseCode(row, 2, trigger);
            break;
        }
        case 7: {
            // Mostly a row that waits for the program counter, whose PC Value takes an edit.
            std::vector<int> pcRows;
            for (int r = 1; r <= m.lastDataRow; ++r)
                if (m.data[static_cast<size_t>(r)] == 1)
                    pcRows.push_back(r);
            if (!pcRows.empty() && random.below(4))
                row = random.pick(pcRows);
            const std::string& pc = random.pick(kPcValues);
            what = "pc " + std::to_string(row) + " '" + pc + "'";
            got = enter(d.grid, row, 3) && d.grid.type(row, 3, pc);
            expected = m.type(row, 3, pc);
            break;
        }
        case 8: {
            // Most files go to the newest row, so that the next move makes another.
            if (random.below(3))
                row = std::max(1, m.lastDataRow + random.below(2));
            const std::optional<std::string>& chosen = random.pick(kChosenFiles);
            what = "choose file " + std::to_string(row) + " " + chosen.value_or("(cancel)");
            // The dialog's answer is given only where the model says it opens.
            PageModel probe = m;
            bool opens = false;
            std::vector<std::string> ignored;
            probe.shown = &ignored;
            // The press is tried on a copy with cells of its own, so the model is still in its
            // earlier state when the same press is made on it below.
            probe.pressButton(row, chosen, opens);
            if (opens)
                files.answer(chosen);
            got = d.grid.pressButton(row, 4);
            expected = m.pressButton(row, chosen, opens);
            break;
        }
        case 9: {
            const std::string& typed = random.pick(kTypedFiles);
            what = "type file " + std::to_string(row) + " '" + typed + "'";
            got = enter(d.grid, row, 4) && d.grid.type(row, 4, typed);
            expected = m.type(row, 4, typed);
            break;
        }
        case 10: {
            // The page is tested first, so the trace page, which has no Rewind column, makes no
            // draw here.
            const bool rewind = m.traits.injection && random.below(2);
            const std::string code = rewind ? random.pick(std::vector<std::string>{"No", "Yes"})
                                            : random.pick(codesOf(kFormatList));
            const int c = rewind ? 5 : m.traits.format();
            what = "choose " + std::to_string(row) + "," + std::to_string(c) + " " + code;
            got = edit(d.grid, row, c, "=" + code);
            expected = m.chooseCode(row, c, code);
            break;
        }
        case 11: {
            what = "delete row at " + std::to_string(row);
            // The results are not compared: deleting works on the row under the cursor, wherever
            // the attempt left it, which need not be the row named in the step.
            enter(d.grid, row, column);
            m.enter(row, column);
            got = d.page.DeleteRow();
            expected = m.deleteRow();
            break;
        }
        case 12:
            what = "open and close " + std::to_string(row) + "," + std::to_string(column);
            got = enter(d.grid, row, column) && d.grid.openAndClose(row, column);
            // Closing runs the rules of a finished edit on unchanged text, so the model must do
            // the same, but only if the editor opened.
            expected = m.openEditor(row, column);
            if (expected)
                m.edited(row, column);
            break;
        case 14: {
            // Several new rows at once, each with a file, to reach the rows' minimum and beyond.
            const int count = 1 + random.below(12);
            what = "append " + std::to_string(count) + " rows";
            got = expected = true;
            for (int i = 0; i < count; ++i) {
                // A last row still without a file is used first, because no further row can be
                // made until it has one.
                const bool lastHasNoFile = m.lastDataRow > 0 && m.at(m.lastDataRow, 4) == kBrowseForFilename;
                const int next = m.lastDataRow + (lastHasNoFile ? 0 : 1);
                // Entering the row beforehand makes it, so that the press that follows is a move
                // inside an existing row and opens the dialog at the first try.
                const bool entered = enter(d.grid, next, 1);
                EXPECT_EQ(entered, m.enter(next, 1)) << what << " " << next;
                const std::string chosen = std::string(kProject) + "/n" + std::to_string(i) + ".txt";
                PageModel probe = m;
                bool opens = false;
                probe.pressButton(next, chosen, opens);
                if (opens)
                    files.answer(chosen);
                EXPECT_EQ(d.grid.pressButton(next, 4), m.pressButton(next, chosen, opens)) << what;
            }
            break;
        }
        case 13:
            if (random.below(3) == 0) {
                what = "host event";
                // The catalogue's symbols are read again before the page checks its values against
                // them. Only the page drawn for this step is refreshed, and its model alone
                // follows.
                core->catalog().RefreshProgramSymbols();
                d.page.RefreshSignals();
                m.refreshSignals();
            } else if (random.below(2) == 0) {
                what = "reset";
                d.page.ResetPage();
                m.reset();
            } else {
                what = "save and load again";
                got = loadText(workbookText());
                expected = true;
                // A workbook holds both pages, so both models are loaded again, whichever page
                // this step was drawn for.
                injectionModel->loadSaved();
                traceModel->loadSaved();
            }
            break;
        }
        EXPECT_EQ(got, expected) << where << what;
        return where + what;
    }

    void compare(Driven d, const std::string& context) {
        PageModel& m = d.model;
        SCOPED_TRACE(context);
        // A mismatch must end this function, since the loop below relies on both sides having the
        // same number of rows. It ends only this function; the test itself stops at its
        // HasFailure() check.
        ASSERT_EQ(d.grid.dump(), m.dump());
        for (int r = 0; r < m.rows(); ++r)
            ASSERT_EQ(d.grid.rowData(r), m.data[static_cast<size_t>(r)]) << "row " << r;
        EXPECT_EQ(d.grid.cursorRow(), m.cursorRow);
        EXPECT_EQ(d.grid.cursorColumn(), m.cursorColumn);
        EXPECT_EQ(d.grid.columnList(2), m.triggerList);
        EXPECT_EQ(d.page.lastDataRow(), m.lastDataRow);
        EXPECT_EQ(d.page.modified(), m.modified);
        EXPECT_EQ(d.page.HasData(), m.used() > 1);
        std::ostringstream tsl;
        // The 1 asks for one level of indentation, which the model writes as four blanks.
        d.page.GenerateTsl(tsl, 1);
        EXPECT_EQ(tsl.str(), m.tsl());
        std::set<std::string> labels;
        d.page.CollectSharedLabels(labels);
        EXPECT_EQ(labels, m.sharedLabels());
    }

    // The workbook saved now: each page's section is the model's, and another builder loads the rows the
    // model keeps and saves the same bytes again.
    void compareWorkbook(const std::string& context) {
        SCOPED_TRACE(context);
        const std::string saved = workbookText();
        // Saving clears the modified flag of both pages, so the model must follow or the next
        // step's comparison would fail.
        injectionModel->modified = traceModel->modified = false;
        for (PageModel* m : {injectionModel.get(), traceModel.get()})
            ASSERT_NE(saved.find(m->section()), std::string::npos) << saved;
        // Messages from an earlier load must not count; this load has to show none.
        loader.messages.clear();
        ASSERT_TRUE(loader.loadText(saved));
        EXPECT_EQ(loader.messages.texts(), std::vector<std::string>{});
        for (PageModel* m : {injectionModel.get(), traceModel.get()}) {
            // A copy is loaded, since saving leaves the page as it is: rows still without a file
            // remain there and are missing only in the loaded builder.
            PageModel loaded = *m;
            loaded.loadSaved();
            MemoryGrid& grid = m->traits.injection
                                   ? loader.gridOf<RegisterInjectionPage>(RegisterInjectionPage::kGridId)
                                   : loader.gridOf<RegisterTracePage>(RegisterTracePage::kGridId);
            ASSERT_EQ(grid.dump(), loaded.dump());
            for (int r = 0; r < loaded.rows(); ++r)
                ASSERT_EQ(grid.rowData(r), loaded.data[static_cast<size_t>(r)]) << "row " << r;
        }
        EXPECT_EQ(loader.workbookText(), saved);
    }
};

TEST_F(RegisterFileSequence, RandomEditsKeepBothPagesAsTheModel) {
    Random random(kSeed);
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        begin();
        for (int s = 0; s < kSteps; ++s) {
            // Both lists hold the messages of a single step, so they are emptied together before
            // it.
            messages.clear();
            expectedShown.clear();
            const std::string what = step(random);
            const std::string context =
                "sequence " + std::to_string(sequence) + " step " + std::to_string(s) + ": " + what;
            EXPECT_EQ(messages.texts(), expectedShown) << context;
            // Both pages are compared after an edit to either, which catches an edit that reaches
            // the wrong page, and covers loads that change both.
            compare(driven(true), context);
            compare(driven(false), context);
            if (random.below(2) == 0)
                compareWorkbook(context);
            // Page and model no longer agree after a failure, so every later step would only
            // repeat it.
            if (HasFailure())
                return;
        }
        // The whole file: both pages' program labels declared once, in order, then their processes.
        std::set<std::string> shared = injectionModel->sharedLabels();
        // merge() leaves out names already present, so a symbol used on both pages is declared
        // once.
        shared.merge(traceModel->sharedLabels());
        std::vector<std::string> body;
        // The injection page's processes come before the trace page's, and splitting by lines
        // keeps the empty line after each process.
        std::istringstream processes(injectionModel->tsl() + traceModel->tsl());
        for (std::string line; std::getline(processes, line);)
            body.push_back(line);
        EXPECT_EQ(tslText(), tslFile(std::vector<std::string>(shared.begin(), shared.end()), body))
            << "sequence " << sequence;
    }
}

// --- sections read from a workbook ---

// A page's section as a file may hold it: rows with or without "--" between them, the layout of the
// oldest workbooks or the current one, texts that are workbook structure where a cell should be, and
// files that end before the section does.
struct SectionCase {
    std::string format;
    std::vector<std::string> lines; // from the start of the page's part of the file
};

// Some texts are chosen for the oldest layout's trigger line: "when PC == 2B" gives the value 2B,
// and "x --" gives "--", which is structure and must be left out.
const std::vector<std::string> kCellTexts = {"",
                                             "(optional)",
                                             "TMR0",
                                             "PORTB",
                                             "Demand",
                                             "PC = ",
                                             "Other",
                                             "1A0",
                                             "main",
                                             "in.txt",
                                             kBrowseForFilename,
                                             "Hex",
                                             "Raw",
                                             "Yes",
                                             "No",
                                             "c 1",
                                             "--",
                                             "## CLOCK",
                                             "when PC == 2B",
                                             "x --"};
// These lie around the limits load() uses: up to v1.10.00 the oldest layout, up to v1.20.50 the
// current one, and v1.30.00 is too new to be read.
const std::vector<std::string> kFormats = {"v1.05.00", "v1.10.00", "v1.10.01",
                                           "v1.20.00", "v1.20.50", "v1.30.00"};

SectionCase randomSection(Random& random, const PageTraits& traits) {
    SectionCase c;
    c.format = random.pick(kFormats);
    // Three times in four a line stands before the heading and must be skipped. One time in eight
    // the heading is missing below, and the page must then keep the row it had.
    if (random.below(4))
        c.lines.push_back(random.below(2) ? "junk" : "## CLOCK");
    if (random.below(8))
        c.lines.push_back(traits.section);
    // Comparing the versions as text works because every number in them has a fixed width.
    const bool legacy = c.format <= std::string("v1.10.00");
    const int rows = random.below(16);
    for (int r = 0; r < rows; ++r) {
        c.lines.push_back(random.below(6) ? "lbl" + std::to_string(r) : random.pick(kCellTexts));
        // A current row: register, trigger, PC value, file, format, (rewind), comments; the oldest: register,
        // file, format, (rewind), trigger line.
        const int count = legacy ? (traits.injection ? 5 : 4) : traits.columns() - 1;
        for (int f = 0; f < count; ++f)
            c.lines.push_back(random.pick(kCellTexts));
        if (random.below(5))
            c.lines.push_back("--");
    }
    // Without the "&" the line "after" is no longer outside the section and is read as part of it,
    // as one more row's label or as a cell of an unfinished row.
    if (random.below(6))
        c.lines.push_back("&");
    c.lines.push_back("after");
    // One file in five is cut at a random line, possibly down to nothing, so the end can fall
    // before the heading, inside a row or between rows.
    if (random.below(5) == 0)
        c.lines.resize(static_cast<size_t>(random.below(static_cast<int>(c.lines.size()) + 1)));
    return c;
}

// The page after reading the section, and the lines the reader noted as left out of the cells.
void load(PageModel& m, const SectionCase& c, std::vector<size_t>& leftOut) {
    // A newer format is left before a single line is read or the page is reset.
    if (c.format > std::string("v1.20.50"))
        return;
    // Counts the lines taken so far, so right after a read it is the number of that line, counted
    // from 1.
    size_t next = 0;
    auto read = [&](std::string& line) {
        if (next >= c.lines.size())
            return false;
        line = c.lines[next++];
        return true;
    };
    auto cell = [&](const std::string& text) {
        if (!isWorkbookStructure(text))
            return text;
        leftOut.push_back(next); // the line numbers count from 1
        return std::string();
    };
    std::string line;
    // Also ends when the lines run out, which is why the heading is checked again below. The page
    // is reset only once the heading was found.
    while (read(line) && line != m.traits.section) {
    }
    if (line != m.traits.section)
        return;
    m.reset();
    const bool legacy = c.format <= std::string("v1.10.00");
    // The columns in the order the file gives them after the label. The oldest layout has no
    // trigger or PC Value of its own, only one last line for both, marked by -1.
    std::vector<int> order =
        legacy ? std::vector<int>{1, 4, m.traits.format()} : std::vector<int>{1, 2, 3, 4, m.traits.format()};
    if (m.traits.injection)
        order.push_back(5);
    order.push_back(legacy ? -1 : m.traits.comment());
    int rows = 0;
    bool more = read(line);
    while (more && line != "&") {
        // Skipped only where a row would start, so rows are read the same with or without
        // separators. Inside a row "--" takes the place of a cell, which is emptied and noted.
        if (line == "--") {
            more = read(line);
            continue;
        }
        if (m.used() == m.rows() - 1)
            m.setRows(m.rows() + 1);
        const int row = ++rows;
        m.cells.insert(m.cells.begin() + row,
                       std::vector<std::string>(static_cast<size_t>(m.traits.columns())));
        m.data.insert(m.data.begin() + row, 0);
        m.at(row, 0) = cell(line);
        bool ended = false;
        for (int column : order) {
            // An "&" inside a row ends the whole section. The unfinished row stays, with its
            // remaining cells blank.
            if (!read(line) || line == "&") {
                ended = true;
                break;
            }
            if (column == -1) {
                if (line == "Demand") {
                    m.at(row, 2) = "Demand";
                    m.at(row, 3) = "";
                    m.data[static_cast<size_t>(row)] = 0;
                } else {
                    // The value is whatever follows the last blank: "when PC == 2B" gives "2B",
                    // and a line without a blank, such as "Other", gives none. Every line but
                    // exactly "Demand" makes the row wait for the program counter.
                    const size_t blank = line.rfind(' ');
                    m.at(row, 2) = "PC = ";
                    m.at(row, 3) = blank == std::string::npos ? "" : cell(line.substr(blank + 1));
                    m.data[static_cast<size_t>(row)] = 1;
                }
                continue;
            }
            m.at(row, column) = cell(line);
            // Judged by the line as read, not by the cell: a "## CLOCK" here leaves the trigger
            // empty, yet the data is 1.
            if (column == 2)
                m.data[static_cast<size_t>(row)] = line != "Demand" ? 1 : 0;
        }
        // A row that names no file has none chosen yet.
        if (m.at(row, 4).empty())
            m.at(row, 4) = kBrowseForFilename;
        if (ended)
            break;
        more = read(line);
    }
    m.lastDataRow = rows;
    m.modified = false;
}

TEST_F(RegisterFileSequence, RandomSectionsLoadAsTheirLinesSay) {
    Random random(kSeed + 1);
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        begin();
        for (bool injection : {true, false}) {
            Driven d = driven(injection);
            // A page holding a row already, which a missing or newer section leaves in place.
            ASSERT_TRUE(enter(d.grid, 1, 1));
            d.model.enter(1, 1);
            files.answer(std::string("/work/project/kept.txt"));
            ASSERT_TRUE(d.grid.pressButton(1, 4));
            // Not looked at afterwards: the row was just made and holds the browse text, so the
            // dialog is sure to run and use the answer given above.
            bool opens = false;
            d.model.pressButton(1, std::string("/work/project/kept.txt"), opens);
            const SectionCase c = randomSection(random, d.model.traits);
            std::string text;
            for (const std::string& line : c.lines)
                text += line + "\n";
            SCOPED_TRACE("sequence " + std::to_string(sequence) + " format " + c.format + ":\n" + text);
            std::vector<size_t> leftOut;
            load(d.model, c, leftOut);
            WorkbookReader in(text);
            d.page.LoadSection(in, c.format);
            ASSERT_EQ(d.grid.dump(), d.model.dump());
            for (int r = 0; r < d.model.rows(); ++r)
                ASSERT_EQ(d.grid.rowData(r), d.model.data[static_cast<size_t>(r)]) << "row " << r;
            // Choosing kept.txt marked the page modified, so the flag tells the cases apart: it is
            // cleared when the section was read and still set when it was missing or too new.
            EXPECT_EQ(d.page.lastDataRow(), d.model.lastDataRow);
            EXPECT_EQ(d.page.modified(), d.model.modified);
            // Checks both which texts were left out and their line numbers, counted from the start
            // of the text and including the lines before the heading.
            EXPECT_EQ(in.leftOutLines(), leftOut);
            std::ostringstream tsl;
            d.page.GenerateTsl(tsl, 1);
            EXPECT_EQ(tsl.str(), d.model.tsl());
            std::set<std::string> labels;
            d.page.CollectSharedLabels(labels);
            EXPECT_EQ(labels, d.model.sharedLabels());
            if (HasFailure())
                return;
        }
    }
}

} // namespace
