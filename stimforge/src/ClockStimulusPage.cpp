/*
 * Keeps clock definitions as text in a grid, one clock a row, and lets two side groups, Begin and
 * End, edit the conditions of one row at a time. The grid is the store: saving, TSL output and
 * label collection read cell text back, so a group's edit counts once setCondition has written it
 * to its cell. showCondition goes the other way and parses a cell into its group. cConditionRow
 * ties the groups to a row and follows cursor moves, cell entry and row deletion. setUp has to
 * bind the grid before rows can be read or written.
 */
#include "ClockStimulusPage.h"

#include "BuilderCore.h"
#include "ClockStimulusRows.h"
#include "SharedTexts.h"
#include "TextRules.h"
#include "WorkbookReader.h"

#include <algorithm>
#include <ostream>

namespace stimforge {

namespace {

// Includes the fixed header row, so a fresh grid offers seven rows for clocks.
constexpr int kStartRows = 8;
constexpr int kRowBlock = 10;
struct ColumnLayout {
    const char* title;
    int width;
};
// Entries follow the order of the Column enum, since setUpGrid uses one index for both. A column
// added to the enum but not here would get a null title and width 0.
const ColumnLayout kLayout[ClockStimulusPage::kColumnCount] = {
    {"Label", 900},       {"Pin", 950},   {"Initial", 700}, {"Low Cycles", 720},
    {"High Cycles", 720}, {"Begin", 750}, {"End", 750},     {"Comments", 1500},
};

// Text without a blank comes back whole, here and in afterLastBlank. "120 cyc" gives "120" here
// and "cyc" there.
std::string beforeLastBlank(const std::string& text) {
    size_t blank = text.rfind(' ');
    return blank == std::string::npos ? text : text.substr(0, blank);
}

std::string afterLastBlank(const std::string& text) {
    size_t blank = text.rfind(' ');
    return blank == std::string::npos ? text : text.substr(blank + 1);
}

} // namespace

const char* ClockStimulusPage::startText(ConditionGroup group) {
    return group == ConditionGroup::Begin ? ClockRow::kAtStart : ClockRow::kNever;
}

// --- set-up and reset ---

void ClockStimulusPage::setUp(PageSite& site) {
    // The view may be missing; the page then works on the grid alone, which is why later uses of
    // cView test it first.
    cView = site.clockConditionView();
    if (cView)
        cView->setHandler(this);
    // Comes before setUpGrid, which builds the Pin column's list from the first group's pinItems.
    // ResetPage keeps the same order.
    setUpGroups();
    cGrid = bindGrid(site, kGridId);
    if (!cGrid)
        return;
    setUpGrid();
    setGridReady(true);
    attachTooltip(site, *cGrid, kGridId, "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|decimal|decimal|");
}

void ClockStimulusPage::setUpGrid() {
    // No other step here clears old cells, so ResetPage counts on this pass through zero rows to
    // empty the grid before it is laid out again.
    cGrid->setRows(0);
    cGrid->setColumns(kColumnCount);
    cGrid->setRows(kStartRows);
    cGrid->setFixedRows(1);
    cGrid->setFixedColumns(0);
    for (int c = 0; c < kColumnCount; ++c) {
        cGrid->setText(0, c, kLayout[c].title);
        cGrid->setColumnWidth(c, kLayout[c].width);
    }
    std::string pins;
    // A bar follows each name, the last one too: pins A and B give "A|B|".
    for (const std::string& pin : cGroups[0].pinItems)
        pins += pin + "|";
    cGrid->setColumnList(kPin, pins);
    cGrid->setColumnList(kInitial, "Low|High");
}

void ClockStimulusPage::setUpGroups() {
    std::vector<std::string> pins;
    // Without a controller or an enumerator the pin list stays empty and set-up goes on.
    if (StimCtrl* ctrl = stimCtrl()) {
        if (std::unique_ptr<StimSignalEnum> names = ctrl->GetStimNames(SignalCatalog::kPinIdType)) {
            names->reset();
            StimSignal signal;
            while (names->next(signal))
                pins.push_back(signal.name);
        }
    }
    std::vector<std::string> symbols = catalog().programSymbols();
    std::sort(symbols.begin(), symbols.end());
    for (ConditionGroup group : {ConditionGroup::Begin, ConditionGroup::End}) {
        ConditionGroupState& state = cGroups[index(group)];
        // Replaces the whole state, typed texts included. The two chosen flags live outside it and
        // must be cleared separately below, or old input would decide how new text is normalised.
        state = ConditionGroupState{};
        state.pinItems = pins;
        state.levelItems = {"Low", "High"};
        state.pcItems = symbols;
        cPcChosen[index(group)] = false;
        cPinChosen[index(group)] = false;
        showGroup(group);
    }
    cConditionRow = -1;
    cEnteredRow = -1;
    cEnteredColumn = -1;
}

void ClockStimulusPage::ResetPage() {
    if (!gridReady())
        return;
    setUpGroups();
    setUpGrid();
}

// --- rows ---

bool ClockStimulusPage::hasPin(int row) const {
    // Row 0 passes too: its header text "Pin" is not empty. cursorAboutToMove relies on this when
    // it tests the row above row 1, so that the first clock row can be reached.
    return row >= 0 && !cGrid->text(row, kPin).empty();
}

// Gives one past the last row with a pin, for loops that start at 1. Pins in rows 1 and 4 give 5,
// so rows 2 and 3 are counted as well; no pin at all gives 1. Text in rows below the last pin is
// not counted and so not saved.
int ClockStimulusPage::usedRows() const {
    for (int r = cGrid->rows() - 1; r >= 1; --r)
        if (hasPin(r))
            return r + 1;
    return 1;
}

bool ClockStimulusPage::HasData() const {
    return gridReady() && usedRows() > 1;
}

bool ClockStimulusPage::DeleteRow() {
    if (!gridReady())
        return false;
    int row = cGrid->cursorRow();
    if (row < 1 || row >= cGrid->rows())
        return false;
    cGrid->removeRow(row);
    // Makes up for the removed row, so the grid keeps its size.
    cGrid->setRows(cGrid->rows() + 1);
    // The groups must go on writing to the clock they show. With condition row 5, deleting row 3
    // moves it to 4; deleting row 5 itself leaves no condition row, and setCondition then writes
    // nothing.
    if (row == cConditionRow) {
        cConditionRow = -1;
        for (ConditionGroup group : {ConditionGroup::Begin, ConditionGroup::End}) {
            cGroups[index(group)].enabled = false;
            showGroup(group);
        }
    } else if (row < cConditionRow) {
        --cConditionRow;
    }
    // The remembered position may now belong to a different clock, so the next entry must count as
    // a first one.
    cEnteredRow = cEnteredColumn = -1;
    return true;
}

bool ClockStimulusPage::IsLabelInOtherRow(const std::string& label, int row) const {
    return gridReady() && isLabelInOtherRowOf(*cGrid, kLabel, label, row);
}

void ClockStimulusPage::CollectLabels(std::unordered_set<std::string>& labels) const {
    if (gridReady())
        collectLabelsOf(*cGrid, kLabel, labels);
}

// --- editing ---

void ClockStimulusPage::cellAboutToBeEdited(Grid& grid, int row, int column, bool& cancel) {
    // A repeated request for the same cell must not restart its edit or reload its group. The
    // position is stored before any early return, so refused entries are remembered too.
    bool again = row == cEnteredRow && column == cEnteredColumn;
    cEnteredRow = row;
    cEnteredColumn = column;
    if (column == kBegin || column == kEnd) {
        // Conditions are edited in their groups, never in the cell.
        cancel = true;
        if (again || !hasPin(row))
            return;
        ConditionGroup group = column == kBegin ? ConditionGroup::Begin : ConditionGroup::End;
        ConditionGroup other = column == kBegin ? ConditionGroup::End : ConditionGroup::Begin;
        cConditionRow = row;
        ConditionGroupState& state = cGroups[index(group)];
        state.enabled = true;
        // Read before the default text goes in, because afterwards the cell is never empty and the
        // focus step below could not tell a new condition from an existing one.
        bool empty = grid.text(row, column).empty();
        if (empty)
            grid.setText(row, column, startText(group));
        showCondition(group, grid.text(row, column));
        showGroup(group);
        if (empty && cView)
            cView->focusKindButton(group);
        // The condition row may have just changed, so the opposite group has to be loaded from the
        // same row, or its next edit would put another clock's condition here.
        showRowCondition(grid, row, other);
        return;
    }
    if (again)
        return;
    // Cells open in order: the pin first, then the initial level, then the cycles. Label and
    // Comments match no branch and are left to the grid, with cancel untouched.
    if (column == kPin) {
        grid.startEdit();
    } else if (column == kInitial && hasPin(row)) {
        if (grid.text(row, kInitial).empty())
            grid.setText(row, kInitial, "Set Low");
        grid.startEdit();
    } else if ((column == kLowCycles || column == kHighCycles) && hasPin(row) &&
               !grid.text(row, kInitial).empty()) {
        grid.startEdit();
    }
}

void ClockStimulusPage::onEditingStarts(Grid&, int, int column, bool& cancel) {
    // Also stops an edit that begins by a route other than cellAboutToBeEdited.
    if (column == kBegin || column == kEnd)
        cancel = true;
}

void ClockStimulusPage::onCellEdited(Grid& grid, int row, int column) {
    ensureRows(grid, row, kRowBlock);
    if (column == kLowCycles || column == kHighCycles) {
        std::string cycles = grid.text(row, column);
        // Refused text becomes "0" rather than an empty cell. The row then still counts as
        // finished, and GenerateTsl names it in its warning instead of passing over it silently.
        if (!NormalizeDecimalText(cycles))
            grid.setText(row, column, "0");
    } else if (column == kLabel) {
        checkLabelCell(*cGrid, row, kLabel);
    }
}

void ClockStimulusPage::sendCursor(int row, int column) {
    cSendingCursor = true;
    cGrid->selectCell(row, column);
    cSendingCursor = false;
}

void ClockStimulusPage::cursorAboutToMove(Grid& grid, int oldRow, int, int newRow, int newColumn,
                                          bool& cancel) {
    // The outer call that moved the cursor updates the condition row and the groups itself once
    // sendCursor returns.
    if (cSendingCursor)
        return;
    bool handled = false;
    // A row with a pin is finished before the cursor leaves it.
    if (newRow != oldRow && oldRow >= 1 && hasPin(oldRow)) {
        // Label and Comments lie outside this range and may stay empty. If row 2 has a pin but no
        // High Cycles, a move to row 3 is cancelled and the cursor lands on High Cycles in row 2.
        for (int c = kInitial; c <= kEnd; ++c) {
            if (grid.text(oldRow, c).empty()) {
                cancel = true;
                sendCursor(oldRow, c);
                handled = true;
                break;
            }
        }
    }
    // Entering a row that follows one with a pin always lands on its Pin cell, whichever column
    // was aimed at.
    if (!handled && newRow != oldRow && hasPin(newRow - 1)) {
        if (newColumn != kPin) {
            cancel = true;
            sendCursor(newRow, kPin);
        }
    } else if (!handled && !hasPin(oldRow) && oldRow != 0) {
        // Leaving or moving within a row without a pin leads to the Pin cell after the nearest pin
        // at or above it. With pins in rows 1 and 2, going from row 5 to row 7 ends in row 3; with
        // none above, in row 1.
        int target = 1;
        for (int r = oldRow; r >= 1; --r)
            if (hasPin(r)) {
                target = r + 1;
                break;
            }
        cancel = true;
        sendCursor(target, kPin);
    }
    // After a cancelled move the cursor is where sendCursor put it, which may be neither the old
    // row nor the requested one.
    int arrived = cancel ? grid.cursorRow() : newRow;
    if (arrived == oldRow)
        return;
    cConditionRow = arrived;
    // The groups now show the new row (disabled where its cells are empty): a cell entered before the move
    // is entered anew when the cursor comes back, or its group could not be enabled again.
    cEnteredRow = cEnteredColumn = -1;
    for (ConditionGroup group : {ConditionGroup::Begin, ConditionGroup::End})
        showRowCondition(grid, arrived, group);
}

// This can disable a group but not enable it: a filled cell leaves the flag as it was. Enabling
// happens in cellAboutToBeEdited and conditionKindClicked.
void ClockStimulusPage::showRowCondition(Grid& grid, int row, ConditionGroup group) {
    const std::string text = grid.text(row, columnOf(group));
    if (text.empty())
        cGroups[index(group)].enabled = false;
    else
        showCondition(group, text);
    showGroup(group);
}

void ClockStimulusPage::onMouseMoved(Grid& grid, int, int, int, int) {
    int row = grid.mouseRow();
    grid.setHover(row >= 1 && grid.mouseColumn() == kLabel && hasPin(row) ? 1 : 0);
}

// --- the Begin and End groups ---

void ClockStimulusPage::showGroup(ConditionGroup group) {
    if (cView)
        cView->showGroup(group, cGroups[index(group)]);
}

void ClockStimulusPage::showCondition(ConditionGroup group, const std::string& text) {
    ConditionGroupState& state = cGroups[index(group)];
    // The prefix is tested first because a symbol may itself end like a unit or a level. "PC =
    // MAIN" gives pcText "MAIN", "120 cyc" gives cycleText "120", and "P1.0 is High" gives "P1.0"
    // and "High". The fields of the other kinds keep their earlier text, and text of no known form
    // counts as start or never.
    if (text.starts_with(ClockRow::kPcPrefix)) {
        state.kind = ConditionKind::ProgramCounter;
        state.pcText = afterLastBlank(text);
    } else if (text.ends_with(" cyc") || text.ends_with(" ic")) {
        state.kind = ConditionKind::Cycle;
        state.cycleText = beforeLastBlank(text);
    } else if (text.find(" is ") != std::string::npos && (text.ends_with("High") || text.ends_with("Low"))) {
        state.kind = ConditionKind::Pin;
        state.pinText = text.substr(0, text.find(' '));
        state.levelText = afterLastBlank(text);
    } else {
        state.kind = ConditionKind::StartOrNever;
    }
}

void ClockStimulusPage::setCondition(ConditionGroup group, const std::string& text) {
    // With no condition row, or one beyond the grid, the edit stays in the group's state and no
    // cell changes.
    if (gridReady() && cConditionRow >= 1 && cConditionRow < cGrid->rows())
        cGrid->setText(cConditionRow, columnOf(group), text);
}

void ClockStimulusPage::applyPc(ConditionGroup group) {
    ConditionGroupState& state = cGroups[index(group)];
    std::string text = trimBlanks(state.pcText);
    // With nothing entered yet, the cell keeps its previous condition although the group already
    // shows the new kind. applyPin does the same while pin or level is missing.
    if (text.empty())
        return;
    // The section stores one cell per line, so a line break inside a condition would shift the
    // cells read after it.
    if (hasLineBreak(text)) {
        showMessage(messages(), kUnsafeCellText, MessageIcon::Error);
        return;
    }
    // A symbol picked from the list is kept exactly as listed; other text goes through the catalog
    // first.
    if (!cPcChosen[index(group)])
        catalog().NormalizeAddressText(text);
    state.pcText = text;
    setCondition(group, ClockRow::kPcPrefix + text);
}

void ClockStimulusPage::applyCycle(ConditionGroup group) {
    std::string cycles = cGroups[index(group)].cycleText;
    std::string number = cycles;
    // Longer text is refused before it is parsed: an eleven-digit count is written as "0 cyc".
    bool accepted = cycles.size() <= 10 && NormalizeDecimalText(number);
    setCondition(group, (accepted ? number : std::string("0")) + " cyc");
}

void ClockStimulusPage::applyPin(ConditionGroup group) {
    ConditionGroupState& state = cGroups[index(group)];
    std::string pin = trimBlanks(state.pinText);
    // Typed "p1.0" with level "Low" becomes "P1.0 is Low"; a pin picked from the list keeps its
    // case.
    if (!cPinChosen[index(group)])
        pin = upperCase(pin);
    std::string level = trimBlanks(state.levelText);
    if (pin.empty() || level.empty())
        return;
    if (hasLineBreak(pin) || hasLineBreak(level)) {
        showMessage(messages(), kUnsafeCellText, MessageIcon::Error);
        return;
    }
    state.pinText = pin;
    setCondition(group, pin + " is " + level);
}

void ClockStimulusPage::conditionKindClicked(ConditionGroup group, ConditionKind kind) {
    ConditionGroupState& state = cGroups[index(group)];
    // The kind is set even when the matching apply step writes nothing, so that text entered later
    // is applied at once.
    state.kind = kind;
    state.enabled = true;
    switch (kind) {
    case ConditionKind::StartOrNever:
        setCondition(group, startText(group));
        break;
    case ConditionKind::ProgramCounter:
        applyPc(group);
        break;
    case ConditionKind::Cycle:
        applyCycle(group);
        break;
    case ConditionKind::Pin:
        applyPin(group);
        break;
    }
    showGroup(group);
}

void ClockStimulusPage::pcEntered(ConditionGroup group, const std::string& text, bool chosen) {
    cGroups[index(group)].pcText = text;
    cPcChosen[index(group)] = chosen;
    // Text entered for a kind that is not selected is just remembered; clicking that kind later
    // writes it to the cell. cycleEntered and pinEntered work the same way.
    if (cGroups[index(group)].kind == ConditionKind::ProgramCounter)
        applyPc(group);
    showGroup(group);
}

void ClockStimulusPage::cycleEntered(ConditionGroup group, const std::string& text) {
    cGroups[index(group)].cycleText = text;
    if (cGroups[index(group)].kind == ConditionKind::Cycle)
        applyCycle(group);
    showGroup(group);
}

void ClockStimulusPage::pinEntered(ConditionGroup group, const std::string& pin, bool pinChosen,
                                   const std::string& level) {
    cGroups[index(group)].pinText = pin;
    cGroups[index(group)].levelText = level;
    cPinChosen[index(group)] = pinChosen;
    if (cGroups[index(group)].kind == ConditionKind::Pin)
        applyPin(group);
    showGroup(group);
}

// --- host events and shared labels ---

void ClockStimulusPage::RefreshSignals() {
    if (!gridReady())
        return;
    std::vector<std::string> symbols = catalog().programSymbols();
    std::sort(symbols.begin(), symbols.end());
    int used = usedRows();
    for (int r = 1; r < used; ++r) {
        for (ConditionGroup group : {ConditionGroup::Begin, ConditionGroup::End}) {
            const std::string text = cGrid->text(r, columnOf(group));
            // The 5 is the length of "PC = ". A program counter the catalog does not know as a
            // symbol falls back to the default: Begin to the start of the simulation, End to
            // never.
            if (text.starts_with(ClockRow::kPcPrefix) && !catalog().IsProgramSymbol(text.substr(5)))
                cGrid->setText(r, columnOf(group), startText(group));
        }
    }
    // Runs after the cells are corrected, so the groups pick up the replaced text and not the lost
    // symbol.
    for (ConditionGroup group : {ConditionGroup::Begin, ConditionGroup::End}) {
        cGroups[index(group)].pcItems = symbols;
        if (cConditionRow >= 1) {
            const std::string text = cGrid->text(cConditionRow, columnOf(group));
            if (!text.empty())
                showCondition(group, text);
        }
        showGroup(group);
    }
}

void ClockStimulusPage::CollectSharedLabels(std::set<std::string>& labels) {
    if (!gridReady())
        return;
    int used = usedRows();
    for (int r = 1; r < used; ++r)
        for (int column : {int(kBegin), int(kEnd)}) {
            const std::string text = cGrid->text(r, column);
            if (text.starts_with(ClockRow::kPcPrefix) && catalog().IsProgramLabel(text.substr(5)))
                labels.insert(text.substr(5));
        }
}

// --- workbook ---

std::vector<ClockRow> ClockStimulusPage::readRows() const {
    std::vector<ClockRow> rows;
    const int used = usedRows();
    // Values go in by position and are all strings, so a swapped pair would compile unnoticed.
    // Rows without a pin between used ones are kept, so entry i is grid row i + 1. The grid must
    // be bound, as nothing here tests for it.
    for (int r = 1; r < used; ++r)
        rows.push_back({cGrid->text(r, kLabel), cGrid->text(r, kPin), cGrid->text(r, kInitial),
                        cGrid->text(r, kLowCycles), cGrid->text(r, kHighCycles), cGrid->text(r, kBegin),
                        cGrid->text(r, kEnd), cGrid->text(r, kComments)});
    return rows;
}

void ClockStimulusPage::SaveSection(std::ostream& out) {
    writeClockSection(out, readRows());
}

void ClockStimulusPage::LoadSection(WorkbookReader& in, const std::string&) {
    // Comes before the search, so a workbook without this section leaves an empty page rather than
    // the previous clocks.
    ResetPage();
    if (!in.skipPast(kSection))
        return;
    std::string line;
    for (int row = 1; in.next(line) && line != "&";) {
        if (line == "--")
            continue;
        // Eight lines a row; lines past them up to the row's "--" are dropped.
        std::vector<std::string> cells{in.cell(line)};
        // A row cut off by "&" before its "--" is still stored. The flag then ends the outer loop,
        // which would otherwise read on into whatever follows the section.
        bool sectionEnded = false;
        while (in.next(line) && line != "--") {
            if (line == "&") {
                sectionEnded = true;
                break;
            }
            if (cells.size() < kColumnCount)
                cells.push_back(in.cell(line));
        }
        // A short row is padded with empty cells, which makes the fixed indexes below valid.
        cells.resize(kColumnCount);
        // Cells come in the file's order, with the conditions before the initial level and high
        // before low, matching writeClockSection and not the grid's columns. The saved start text
        // becomes the one shown in the grid, and "100 ic" becomes "100 cyc".
        std::string begin = cells[2] == ClockRow::kSavedAtStart
                                ? std::string(ClockRow::kAtStart)
                                : replaceTrailingUnit(cells[2], " ic", " cyc");
        std::string end = replaceTrailingUnit(cells[3], " ic", " cyc");
        ensureRows(*cGrid, row, kRowBlock);
        cGrid->setText(row, kLabel, cells[0]);
        cGrid->setText(row, kPin, cells[1]);
        cGrid->setText(row, kBegin, begin);
        cGrid->setText(row, kEnd, end);
        cGrid->setText(row, kInitial, cells[4]);
        cGrid->setText(row, kHighCycles, cells[5]);
        cGrid->setText(row, kLowCycles, cells[6]);
        cGrid->setText(row, kComments, cells[7]);
        // Each row overwrites the groups' texts, so the last one loaded is what showGroup displays
        // after the loop. ResetPage has cleared the condition row, so these texts are not tied to
        // a cell yet.
        showCondition(ConditionGroup::Begin, begin);
        showCondition(ConditionGroup::End, end);
        ++row;
        if (sectionEnded)
            break;
    }
    showGroup(ConditionGroup::Begin);
    showGroup(ConditionGroup::End);
}

// --- TSL ---

void ClockStimulusPage::GenerateTsl(std::ostream& out, int level) {
    if (!gridReady())
        return;
    // The other clocks are written before the warning is given. The result holds indexes into
    // readRows, counted from 0; a row with 0 Low Cycles and 5 High Cycles is listed, while
    // unfinished rows are passed over without a warning.
    const std::vector<size_t> skipped = writeClockTsl(out, level, readRows(), catalog());
    if (!skipped.empty())
        core().warn("The Clock Stimulus " + rowsAre(skipped) +
                    " not generated: a clock with 0 Low Cycles or 0 High Cycles would loop without time "
                    "passing.");
}

} // namespace stimforge
