/*
 * Runs a page of two grids: one defines named conditions, the other sets signal values when a
 * condition is met. Grid events arrive at handlers that do nothing until setUp has bound both
 * grids, and then go to the trigger or the condition half. The halves are joined by the condition
 * names, which feed the Condition list of the triggers grid and so must be refreshed with each
 * change to them. The grids' cells are the page's data: the used-row counts say how far they
 * reach, and readRows copies that part out for the TSL. cSignalEnd divides the chosen signal
 * columns from the button column that opens the picker.
 */
#include "AdvancedPinRegPage.h"

#include "AdvancedPinRegTexts.h"
#include "BuilderCore.h"
#include "GridList.h"
#include "GridTooltip.h"
#include "SharedTexts.h"
#include "SignalPicker.h"
#include "TextRules.h"

#include <unordered_set>

namespace stimforge {

using namespace advanced;

namespace {

// Row counts include the header row. A reset ends with the 3 built rows, which the first
// MakeTriggerRow or MakeConditionRow then extends by a block of 12 to 15.
constexpr int kResetRows = 13;
constexpr int kBuiltRows = 3;
constexpr int kRowBlock = 12;
constexpr int kFirstSignalWidth = 900;
// The conditions grid's tooltip takes the timers after the triggers grid's.
constexpr int kConditionTimerBase = 1;

// The entries are matched to columns by position, so their order must follow the column
// enumerators.
struct ColumnLayout {
    const char* title;
    int width;
};
// Covers only the fixed columns. The signal columns after them get their titles from the picker
// and their widths from fitting.
const ColumnLayout kTriggerLayout[AdvancedPinRegPage::TriggerColumn::FirstSignal] = {
    {"Enable", 600}, {"Condition", 900}, {"Type", 500}, {"Re-Arm Delay", 900}, {"Re-Arm Delay", 600},
};
// The four neighbours headed "When Changed" are the type, signal, comparison and value of one
// condition.
const ColumnLayout kConditionLayout[AdvancedPinRegPage::ConditionColumn::Count] = {
    {"Condition", 750},    {"When Changed", 600}, {"When Changed", 900}, {"When Changed", 500},
    {"When Changed", 900}, {"Wait", 900},         {"Wait", 600},         {"Comments", 900},
};

// The header texts and widths of the first `columns` columns.
void applyLayout(Grid& grid, const ColumnLayout* layout, int columns) {
    // The grid must already have this many columns, which is why the callers set the column count
    // first.
    for (int c = 0; c < columns; ++c) {
        grid.setText(0, c, layout[c].title);
        grid.setColumnWidth(c, layout[c].width);
    }
}

} // namespace

using TC = AdvancedPinRegPage::TriggerColumn;
using CC = AdvancedPinRegPage::ConditionColumn;

// --- set-up and reset ---

void AdvancedPinRegPage::setUp(PageSite& site) {
    cTriggers = bindGrid(site, kTriggersGridId);
    cConditions = bindGrid(site, kConditionsGridId);
    // With either grid missing the page stays not ready, and the event handlers return before they
    // touch a grid pointer.
    if (!cTriggers || !cConditions)
        return;
    // Has to come before ResetPage, which returns at once on a page that isn't ready.
    setGridReady(true);
    cTriggerTip = attachTooltip(site, *cTriggers, kTriggersGridId, kTriggerTipString);
    cConditionTip =
        attachTooltip(site, *cConditions, kConditionsGridId, kConditionTipString, kConditionTimerBase);
    // Built at once, so that the page is usable before the control first resets its pages.
    ResetPage();
}

void AdvancedPinRegPage::clearGrids() {
    // Shrinking to the header row drops the old rows with their contents, and growing again brings
    // empty ones. The columns are treated alike: cut down to the fixed ones, then one new column
    // for the picker button.
    cTriggers->setRows(1);
    cLastTriggerRow = 0;
    cTriggers->setRows(kResetRows);
    cTriggers->setColumns(TC::FirstSignal);
    cTriggers->setColumns(TC::FirstSignal + 1);
    setEndColumn(TC::FirstSignal);
    clearConditionRows();
    cConditionCounter = 1;
    cModified = false;
    cActiveGrid = kNoGridActive;
    // No row is remembered in either grid, so the first move below the used rows is held back
    // again.
    cRememberedRow[0] = cRememberedRow[1] = -1;
    placeCursor(*cTriggers, 0, 0);
    placeCursor(*cConditions, 0, 0);
}

// The names go together with their rows, and the list in the triggers grid is refreshed at once,
// so that no removed condition can still be chosen there.
void AdvancedPinRegPage::clearConditionRows() {
    cConditions->setRows(1);
    cLastConditionRow = 0;
    cConditions->setRows(kResetRows);
    cConditionNames.clear();
    cConditionNameSet.clear();
    showConditionNames();
}

void AdvancedPinRegPage::buildGrids() {
    for (Grid* grid : {cTriggers, cConditions}) {
        // Going down to no rows at all lets the general settings and the fixed counts be applied
        // to a bare grid before its rows return.
        grid->setRows(0);
        grid->applyGeneralSettings();
        grid->setFixedColumns(0);
        grid->setFixedRows(1);
        grid->setRows(kBuiltRows);
    }
    buildTriggerColumns();
    buildConditionColumns();
    // An empty title starts the tip list again with the fixed columns' tips; the list reaches the
    // tooltip only with the next line.
    SetSignalColumnTip("");
    showTriggerTips();
}

void AdvancedPinRegPage::buildTriggerColumns() {
    cTriggers->setColumns(0);
    cTriggers->setColumns(TC::FirstSignal + 1);
    applyLayout(*cTriggers, kTriggerLayout, TC::FirstSignal);
    cTriggers->setColumnCheckBoxes(TC::Enable, true);
    cTriggers->setColumnList(TC::Type, kTypeList);
    cTriggers->setColumnAlignment(TC::Delay, kAlignRightCentre);
    cTriggers->setColumnList(TC::DelayUnit, kTimeUnitList);
    showConditionNames();
    setEndColumn(TC::FirstSignal);
    cTriggers->setColumnWidth(TC::FirstSignal, kFirstSignalWidth);
}

void AdvancedPinRegPage::buildConditionColumns() {
    cConditions->setColumns(0);
    cConditions->setColumns(CC::Count);
    applyLayout(*cConditions, kConditionLayout, CC::Count);
    cConditions->setColumnList(CC::SignalType, kSignalTypeList);
    cConditions->setColumnList(CC::Comparison, kComparisonList);
    cConditions->setColumnAlignment(CC::Value, kAlignRightCentre);
    cConditions->setColumnAlignment(CC::Wait, kAlignRightCentre);
    cConditions->setColumnList(CC::WaitUnit, kTimeUnitList);
}

// Moves the boundary and turns the column into the button column. Signal columns run from
// FirstSignal up to but not including this one, so with no signals chosen the two are equal.
void AdvancedPinRegPage::setEndColumn(int column) {
    cSignalEnd = column;
    cTriggers->setText(0, column, kClickToAddSignals);
    cTriggers->setColumnList(column, kCellButtonList);
}

void AdvancedPinRegPage::ResetPage() {
    if (!gridReady())
        return;
    clearGrids();
    buildGrids();
    // Each grid starts with one prepared row: a checked trigger row, and a condition that has a
    // name and the type "Any". The row counters were set to 0 by clearGrids, so row 1 counts as
    // new.
    if (UsedTriggerRows() <= 1)
        MakeTriggerRow(1);
    if (UsedConditionRows() <= 1)
        MakeConditionRow(1);
}

// --- rows ---

int AdvancedPinRegPage::UsedTriggerRows() const {
    // Gives one past the last row with a condition, so loops run from 1 to below it. With
    // conditions in rows 1 and 3 the result is 4, and the blank row 2 is passed along too. Only
    // the header, or no grid, gives 1.
    for (int r = cTriggers ? cTriggers->rows() - 1 : -1; r >= 0; --r)
        if (!cTriggers->text(r, TC::Condition).empty())
            return r + 1;
    return 1;
}

// A row counts once it has a type (any type: a condition on a signal whose value was emptied is a
// condition still, and is saved), a value or a wait.
int AdvancedPinRegPage::UsedConditionRows() const {
    for (int r = cConditions ? cConditions->rows() - 1 : -1; r >= 0; --r)
        if (!cConditions->text(r, CC::SignalType).empty() || !cConditions->text(r, CC::Value).empty() ||
            !cConditions->text(r, CC::Wait).empty())
            return r + 1;
    return 1;
}

// The limits differ because a reset already gives condition row 1 the type "Any", which makes its
// used count 2 on an untouched page. A trigger row counts only once it has a condition.
bool AdvancedPinRegPage::HasData() const {
    return gridReady() && (UsedTriggerRows() > 1 || UsedConditionRows() > 2);
}

// Keeps at least three rows below the one in use, so the cursor has somewhere to go. Row 12 of a
// 15-row grid needs 16, so the grid grows to 27. The counter of the last row only rises here;
// DeleteRow lowers it.
void AdvancedPinRegPage::MakeTriggerRow(int row) {
    if (cTriggers->rows() < row + 4)
        cTriggers->setRows(cTriggers->rows() + kRowBlock);
    if (cLastTriggerRow < row) {
        cLastTriggerRow = row;
        showConditionNames();
    }
    cTriggers->setCheckState(row, TC::Enable, kChecked);
}

// Called after every condition edit, so it must leave a finished row as it is: a name is given
// only where none stands, and the type "Any" only when the row is beyond the last one made.
void AdvancedPinRegPage::MakeConditionRow(int row) {
    if (cConditions->rows() < row + 4)
        cConditions->setRows(cConditions->rows() + kRowBlock);
    cConditions->setColumnAlignment(CC::Value, kAlignRightCentre);
    if (cConditions->text(row, CC::Name).empty()) {
        const std::string name = NextConditionName();
        cConditions->setText(row, CC::Name, name);
        addConditionName(name);
        showConditionNames();
    }
    if (cLastConditionRow < row) {
        cLastConditionRow = row;
        // A type just chosen in this row stays.
        if (cConditions->cursorColumn() != CC::SignalType) {
            cConditions->setText(row, CC::SignalType, kAny);
            cConditions->setRowData(row, kAnyIndex);
        }
    }
    // Reaches from this row to the grid's end, so that rows just added by the growth above are
    // shaded as well.
    shadeNames(row);
}

std::string AdvancedPinRegPage::NextConditionName() {
    // The name becomes a process label: no other page's label, and none of this page's names (the
    // oldest workbooks' conditions bring names of their own).
    for (;;) {
        std::string name = "COND" + decimalText(cConditionCounter);
        // The counter moves on also when a name is refused, which ends the loop: if COND1 is
        // taken, COND2 is tried next and the counter is left at 3.
        ++cConditionCounter;
        if (!catalog().IsLabelUsedElsewhere(name, kAdvancedPageKind) && !cConditionNameSet.count(name))
            return name;
    }
}

// Keeps new names above a number already seen: COND7 raises the counter to 8. A lower number, such
// as COND2 after that, changes nothing.
void AdvancedPinRegPage::NoteConditionNumber(const std::string& name) {
    if (name.find("COND") == std::string::npos)
        return;
    uint64_t next = parseDecimal(name.size() > 4 ? name.substr(4) : std::string()) + 1;
    if (next > cConditionCounter)
        cConditionCounter = next;
}

// The set answers whether a name is known and the vector keeps the order in which names are
// listed. Both must change together; a name already known is not listed twice.
void AdvancedPinRegPage::addConditionName(const std::string& name) {
    if (cConditionNameSet.insert(name).second)
        cConditionNames.push_back(name);
}

// Gives the form a column list takes, such as COND1|COND2, with no bar at either end and an empty
// text when there are no names.
std::string AdvancedPinRegPage::conditionNameList() const {
    std::string list;
    for (const std::string& name : cConditionNames) {
        if (!list.empty())
            list += '|';
        list += name;
    }
    return list;
}

void AdvancedPinRegPage::showConditionNames() {
    cTriggers->setColumnList(TC::Condition, conditionNameList());
}

// Reads the name from the row's cell, so it has to run while that row still exists. Triggers that
// used the condition lose only this cell and keep their delay and signal values.
void AdvancedPinRegPage::RemoveConditionName(int row) {
    const std::string name = cConditions->text(row, CC::Name);
    if (name.empty())
        return;
    std::erase(cConditionNames, name);
    cConditionNameSet.erase(name);
    showConditionNames();
    for (int r = 1; r < cTriggers->rows(); ++r)
        if (cTriggers->text(r, TC::Condition) == name)
            cTriggers->setText(r, TC::Condition, "");
}

void AdvancedPinRegPage::shadeNames(int fromRow) {
    cConditions->setBackColour(fromRow, CC::Name, cConditions->rows() - 1, CC::Name,
                               cConditions->fixedBackColour());
}

// Acts on the grid the cursor last entered. False means that nothing was removed: no active grid,
// the header, a row beyond the last data row, or the only condition left.
bool AdvancedPinRegPage::DeleteRow() {
    if (!gridReady() || cActiveGrid == kNoGridActive)
        return false;
    Grid& grid = cActiveGrid == kTriggersActive ? *cTriggers : *cConditions;
    const int row = grid.cursorRow();
    if (row < 1)
        return false;
    // Only data rows go, and only they lower the counters; the last condition stays.
    if (&grid == cConditions) {
        if (row > cLastConditionRow || cLastConditionRow <= 1)
            return false;
        // Must precede removeRow below; afterwards the row index would point at the next
        // condition, and that one's name would be taken out.
        RemoveConditionName(row);
        --cLastConditionRow;
    } else {
        if (row > cLastTriggerRow)
            return false;
        --cLastTriggerRow;
    }
    grid.removeRow(row);
    cModified = true;
    // Makes up for the removed row, so the grid keeps its number of rows. The new last row comes
    // without shading, hence the call for the conditions grid.
    grid.setRows(grid.rows() + 1);
    if (&grid == cConditions)
        shadeNames(grid.rows() - 1);
    return true;
}

// The row passed in plays no part: a condition with this name in any row from 1 down counts. An
// empty label is never in use.
bool AdvancedPinRegPage::IsLabelInOtherRow(const std::string& label, int) const {
    return gridReady() && !label.empty() && cConditions->findRow(label, CC::Name, 1) != -1;
}

void AdvancedPinRegPage::CollectLabels(std::unordered_set<std::string>& labels) const {
    if (gridReady())
        collectLabelsOf(*cConditions, CC::Name, labels);
}

// --- signal columns ---

void AdvancedPinRegPage::SetSignalColumnTip(const std::string& title) {
    if (title.empty()) {
        cTriggerTips = kTriggerTipString;
        return;
    }
    std::optional<SfrFieldType> field = catalog().GetFieldType(signalNameOf(title));
    // An unknown signal still takes its place in the list, so that the tips after it stay on their
    // columns.
    if (!field)
        cTriggerTips += kNoTip;
    else
        cTriggerTips += isOneBitType(field->type) || isMultiBitType(field->type) ? kBinaryTip : kHexTip;
}

void AdvancedPinRegPage::showTriggerTips() {
    if (cTriggerTip)
        cTriggerTip->SetColumnTips(cTriggerTips);
}

void AdvancedPinRegPage::chooseSignals() {
    std::vector<PickedSignal> current;
    // The picker opens with the present signals already chosen, by name alone; the kind and width
    // given here are placeholders for what the headers don't tell.
    for (int c = TC::FirstSignal; c < cSignalEnd; ++c)
        current.push_back({signalNameOf(cTriggers->text(0, c)), kRegisterSignal, 0});
    SignalPicker picker(stimCtrl(), current);
    // Taken before the picker runs, so that a reset during its event loop can be noticed
    // afterwards.
    const uint64_t resets = core().pageResets();
    if (!core().picker().run(picker))
        return;
    // The host's event loop runs under the picker: a request that reset the page or opened a workbook
    // meanwhile leaves a choice made for the former page, which would drop the new columns with their
    // values, or add columns to a workbook nobody chose them for.
    if (core().pageResets() != resets)
        return;
    std::vector<std::string> titles;
    for (const PickedSignal& signal : picker.selected()) {
        std::string title = signal.name;
        // The header shows a bit field's width, so PORTB.RB with 8 bits becomes "PORTB.RB (8)".
        // Lookups go through signalNameOf to get back to the name.
        if (signal.kind == kBitFieldSignal && signal.width != 0)
            title += " (" + std::to_string(signal.width) + ")";
        titles.push_back(title);
    }
    applyChosenSignals(titles);
}

// Puts the columns in the chosen order while keeping the values of those that stay. From A, B, C,
// End with C and D chosen, C moves to the front, D is added behind it, End moves next to D, and A
// and B, now last, are cut off.
void AdvancedPinRegPage::applyChosenSignals(const std::vector<std::string>& titles) {
    SetSignalColumnTip("");
    int position = TC::FirstSignal;
    // The names of the columns left of `position`, the ones placed so far.
    std::unordered_set<std::string> placed;
    for (const std::string& title : titles) {
        const std::string name = signalNameOf(title);
        // Compared by name and not by title, so a second title for the same signal is skipped even
        // if it differs in the width shown.
        if (!placed.insert(name).second)
            continue; // named twice
        int column = -1;
        // Columns left of the position are settled, so the search starts there. It stops before
        // cSignalEnd, which keeps the button column from being taken for a signal.
        for (int c = position; c < cSignalEnd && column < 0; ++c)
            if (signalNameOf(cTriggers->text(0, c)) == name)
                column = c;
        if (column >= 0) {
            cTriggers->moveColumn(column, position);
        } else {
            // A new column can only be appended, so it is made at the far right and moved into
            // place. That pushes the button column one further, and cSignalEnd has to follow.
            int fresh = cTriggers->columns();
            cTriggers->setColumns(fresh + 1);
            cTriggers->moveColumn(fresh, position);
            ++cSignalEnd;
        }
        cTriggers->setText(0, position, title);
        cTriggers->setColumnAlignment(position, kAlignRightCentre);
        SetSignalColumnTip(title);
        ++position;
    }
    // Columns no longer chosen go with their values. The end column follows the chosen ones and is kept,
    // not made afresh, so that a cursor standing on it (F4 opened the picker there) stays on it.
    cTriggers->moveColumn(cSignalEnd, position);
    // Everything right of the button column is a signal that was not chosen again, so this cut
    // removes exactly those.
    cTriggers->setColumns(position + 1);
    setEndColumn(position);
    cTriggers->fitColumnWidths(TC::FirstSignal, cSignalEnd);
    showTriggerTips();
    cModified = true;
}

// --- the cursor ---

void AdvancedPinRegPage::placeCursor(Grid& grid, int row, int column) {
    cPlacingCursor = true;
    grid.selectCell(row, column);
    cPlacingCursor = false;
}

// Entering one grid ends the edit in the other and parks its cursor on the header, so only the
// active grid has a cursor on a data row. DeleteRow relies on this choice of grid.
void AdvancedPinRegPage::activate(int which) {
    if (cActiveGrid != which && cActiveGrid != kNoGridActive) {
        Grid& left = cActiveGrid == kTriggersActive ? *cTriggers : *cConditions;
        left.closeEdit();
        placeCursor(left, 0, 0);
    }
    cActiveGrid = which;
}

void AdvancedPinRegPage::cursorAboutToMove(Grid& grid, int oldRow, int, int newRow, int newColumn,
                                           bool& cancel) {
    if (!gridReady() || cPlacingCursor)
        return;
    if (&grid == cTriggers)
        triggerCursorRule(oldRow, newRow, newColumn, cancel);
    else if (&grid == cConditions)
        conditionCursorRule(oldRow, newRow, newColumn, cancel);
}

// A first move below the used rows lands on the last used row and remembers the next one; a second move
// into that row enters it. A row among the used ones is entered at once, also when it lost its condition
// with the condition's row: else it could neither be given another nor be deleted.
void AdvancedPinRegPage::triggerCursorRule(int oldRow, int newRow, int newColumn, bool& cancel) {
    activate(kTriggersActive);
    if (newRow == oldRow || !cTriggers->text(newRow, TC::Condition).empty() || newRow == cRememberedRow[0])
        return;
    // With conditions in rows 1 and 2 the used count is 3. A move to row 8 is cancelled, the
    // cursor goes to row 2 and row 3 is remembered; a move to row 3 then passes the test above.
    const int used = UsedTriggerRows();
    if (newRow < used)
        return;
    cRememberedRow[0] = used;
    cancel = true;
    placeCursor(*cTriggers, used - 1, newColumn);
}

void AdvancedPinRegPage::conditionCursorRule(int oldRow, int newRow, int newColumn, bool& cancel) {
    activate(kConditionsActive);
    if (newRow == oldRow || !cConditions->text(newRow, CC::SignalType).empty() || newRow == cRememberedRow[1])
        return;
    // Counts by type alone, unlike UsedConditionRows, so a row holding just a value or a wait lies
    // beyond the used ones here.
    int used = 1;
    for (int r = cConditions->rows() - 1; r >= 0; --r)
        if (!cConditions->text(r, CC::SignalType).empty()) {
            used = r + 1;
            break;
        }
    if (newRow < used)
        return;
    cRememberedRow[1] = used;
    cancel = true;
    // The row after the last typed one may already have some cells filled. If the cell left of the
    // target is, the cursor goes into that row and not above it. The row exists, since newRow is
    // not below it.
    bool leftFilled = newColumn > 0 && !cConditions->text(used, newColumn - 1).empty();
    placeCursor(*cConditions, leftFilled ? used : used - 1, newColumn);
}

// --- editing ---

void AdvancedPinRegPage::cellAboutToBeEdited(Grid& grid, int row, int column, bool& cancel) {
    if (!gridReady())
        return;
    if (&grid == cTriggers)
        triggerAboutToBeEdited(row, column, cancel);
    else if (&grid == cConditions)
        conditionAboutToBeEdited(row, column, cancel);
}

void AdvancedPinRegPage::triggerAboutToBeEdited(int row, int column, bool& cancel) {
    if (column == TC::Delay || column == TC::DelayUnit) {
        // A one-time trigger is never re-armed, so its two delay cells stay closed to editing.
        // triggerEdited empties and shades them when that type is set.
        if (cTriggers->text(row, TC::Type) == kOneTime)
            cancel = true;
        return;
    }
    if (column == cSignalEnd) {
        cancel = true;
        return;
    }
    if (column == TC::Condition) {
        showConditionNames();
        return;
    }
    // The Type column keeps its list; an empty edit list would make it plain text.
    if (column == TC::Type)
        return;
    // An empty edit list gives a plain text editor, which suits the signal value cells.
    cTriggers->setEditList("");
}

void AdvancedPinRegPage::conditionAboutToBeEdited(int row, int column, bool& cancel) {
    // The row data holds the type as an index and must be kept in step with the type's text;
    // conditionEdited and typeChosen both see to that.
    const int type = cConditions->rowData(row);
    const bool noType = cConditions->text(row, CC::SignalType).empty();
    const bool isPc = cConditions->text(row, CC::Signal) == kPc;
    switch (column) {
    case CC::Name:
        cancel = true;
        return;
    case CC::Signal:
        // Only types below "Any" have a list of signals. With "Any", or a type whose list is
        // empty, the cell is emptied and can't be edited.
        if (type >= 0 && type < kAnyIndex && !catalog().StimNameList(signalListOf(type)).empty()) {
            cConditions->setEditList(catalog().StimNameList(signalListOf(type)));
            return;
        }
        cConditions->setText(row, CC::Signal, "");
        cConditions->setEditList("");
        cancel = true;
        return;
    case CC::Comparison:
        // The comparison keeps its list; a program counter is only ever compared for equality.
        if (isPc) {
            cConditions->setText(row, CC::Comparison, "=");
            cancel = true;
        }
        // Without a type, or with "Any", there is no signal to compare, so a value left in the row
        // is removed and the edit refused.
        if (noType || type >= kAnyIndex) {
            cConditions->setText(row, CC::Value, "");
            cancel = true;
        }
        return;
    case CC::Value: {
        cConditions->setEditList("");
        if (noType || type >= kAnyIndex) {
            cConditions->setText(row, CC::Value, "");
            cancel = true;
            return;
        }
        // A lone bar stands for a program without symbols. The plain text editor set above then
        // stays, and an address has to be typed.
        const std::string& symbols = catalog().ProgramSymbolList();
        if (isPc && symbols != "|") {
            cConditions->setEditList(symbols);
            // An address typed is as good a program counter as a label chosen.
            cConditions->allowTypedText();
        }
        return;
    }
    case CC::Wait:
    case CC::Comment:
        cConditions->setEditList("");
        return;
    default:
        return; // the type and the unit take their lists
    }
}

// Puts a zero into empty numeric cells before the editor takes their text: delays, signal values
// and condition values. A wait is not among them, so an empty one stays empty.
void AdvancedPinRegPage::onEditingStarts(Grid& grid, int row, int column, bool&) {
    if (!gridReady() || row <= 0)
        return;
    bool zeroFirst = false;
    if (&grid == cTriggers)
        zeroFirst = column == TC::Delay || (column >= TC::FirstSignal && column < cSignalEnd);
    else if (&grid == cConditions)
        zeroFirst = column == CC::Value;
    if (zeroFirst && grid.text(row, column).empty())
        grid.setText(row, column, "0");
}

void AdvancedPinRegPage::onCellEdited(Grid& grid, int row, int column) {
    if (!gridReady())
        return;
    if (&grid == cTriggers)
        triggerEdited(row, column);
    else if (&grid == cConditions)
        conditionEdited(row, column);
}

void AdvancedPinRegPage::triggerEdited(int row, int column) {
    if (column == TC::Condition) {
        // A chosen condition checks the row's Enable box again.
        MakeTriggerRow(row);
    } else if (column == TC::Type) {
        const std::string type = cTriggers->text(row, TC::Type);
        const uint32_t normal = cTriggers->normalBackColour();
        // A continuous trigger needs a delay and a unit, so missing ones become 0 and cycles while
        // those present are kept. One-time or no type empties both; only one-time shades them.
        if (type == kContinuous) {
            cTriggers->setBackColour(row, TC::Delay, row, TC::DelayUnit, normal);
            if (cTriggers->text(row, TC::Delay).empty())
                cTriggers->setText(row, TC::Delay, "0");
            if (cTriggers->text(row, TC::DelayUnit).empty())
                cTriggers->setText(row, TC::DelayUnit, kCycles);
        } else if (type == kOneTime || type.empty()) {
            cTriggers->setText(row, TC::Delay, "");
            cTriggers->setText(row, TC::DelayUnit, "");
            cTriggers->setBackColour(row, TC::Delay, row, TC::DelayUnit,
                                     type.empty() ? normal : cTriggers->fixedBackColour());
        }
    } else if (column == TC::Delay) {
        const std::string delay = cTriggers->text(row, TC::Delay);
        // A colon, as in 1:30, marks hours, minutes and seconds. The unit is set first because the
        // check below reads it from the cell.
        if (delay.find(':') != std::string::npos)
            cTriggers->setText(row, TC::DelayUnit, kHms);
        cTriggers->setText(row, TC::Delay, checkedDelay(delay, cTriggers->text(row, TC::DelayUnit)));
    } else if (column >= TC::FirstSignal && column < cSignalEnd && row > 0) {
        // The signal comes from the column's header. The cell is rewritten only when
        // NormalizeSignalValue returns false, and an emptied cell stays empty.
        std::string value = cTriggers->text(row, column);
        if (!value.empty() &&
            !catalog().NormalizeSignalValue(signalNameOf(cTriggers->text(0, column)), value))
            cTriggers->setText(row, column, value);
    }
    cModified = true;
}

// The delayed parts come in order: the wait with its unit, the type's index, the fixed comparison,
// the value check, and last the row itself. A wait typed into a fresh row thus ends with the row
// having a name and the type "Any".
void AdvancedPinRegPage::conditionEdited(int row, int column) {
    if (column == CC::Wait) {
        const std::string wait = cConditions->text(row, CC::Wait);
        if (wait.find(':') != std::string::npos)
            cConditions->setText(row, CC::WaitUnit, kHms);
        cConditions->setText(row, CC::Wait, checkedWait(wait, cConditions->text(row, CC::WaitUnit)));
    }
    if (column == CC::SignalType)
        cConditions->setRowData(row, signalTypeIndex(cConditions->text(row, CC::SignalType)));
    if (column == CC::Signal && cConditions->text(row, CC::Signal) == kPc)
        cConditions->setText(row, CC::Comparison, "=");
    if ((column == CC::SignalType || column == CC::Signal || column == CC::Value) && row > 0)
        checkConditionValue(row);
    cModified = true;
    MakeConditionRow(row);
}

// Brings the value into the form its signal takes. It runs also when only the type or signal
// changed, because the old value may not suit the new signal. A program counter's value is treated
// as address text and written back each time.
void AdvancedPinRegPage::checkConditionValue(int row) {
    const std::string signal = cConditions->text(row, CC::Signal);
    std::string value = cConditions->text(row, CC::Value);
    if (signal == kPc) {
        catalog().NormalizeAddressText(value);
        cConditions->setText(row, CC::Value, value);
    } else if (!catalog().NormalizeSignalValue(signal, value)) {
        cConditions->setText(row, CC::Value, value);
    }
}

void AdvancedPinRegPage::listItemChosen(Grid& grid, int row, int column) {
    if (!gridReady())
        return;
    // A type list closed without a choice chooses "Any" on a row without a type; the unit lists change
    // nothing then.
    if (&grid == cConditions && column == CC::SignalType) {
        typeChosen(row);
        return;
    }
    // Past this point an item was chosen, so the unit cell has changed and the time beside it is
    // checked again under the new unit.
    if (grid.chosenItem() < 0)
        return;
    if (&grid == cTriggers && column == TC::DelayUnit)
        cTriggers->setText(
            row, TC::Delay,
            checkedDelay(cTriggers->text(row, TC::Delay), cTriggers->text(row, TC::DelayUnit)));
    else if (&grid == cConditions && column == CC::WaitUnit)
        cConditions->setText(
            row, CC::Wait,
            checkedWait(cConditions->text(row, CC::Wait), cConditions->text(row, CC::WaitUnit)));
}

void AdvancedPinRegPage::typeChosen(int row) {
    int chosen = cConditions->chosenItem();
    // A list left without a choice (TAB or a click elsewhere after opening it) keeps the row's type and
    // with it the signal, comparison and value the user set; only a row without a type becomes "Any".
    if (chosen < 0) {
        // The row data is set again from the text, so that the index agrees with the type that
        // stays.
        const std::string type = cConditions->text(row, CC::SignalType);
        if (type == kSfr || type == kBit || type == kPin) {
            cConditions->setRowData(row, signalTypeIndex(type));
            return;
        }
    }
    // An index outside the list's items falls back to "Any", which keeps signalListOf below from
    // being asked about a type it has no list for.
    if (chosen < 0 || chosen > kAnyIndex) {
        chosen = kAnyIndex;
        cConditions->setText(row, CC::SignalType, kAny);
    }
    cConditions->setRowData(row, chosen);
    if (chosen == kAnyIndex) {
        for (int c : {int(CC::Signal), int(CC::Comparison), int(CC::Value)})
            cConditions->setText(row, c, "");
        return;
    }
    // A new type makes the old signal meaningless, so the row starts over with the list's first
    // signal, "=" and zero, written as that signal's values are.
    const std::string signal = catalog().StimFirstName(signalListOf(chosen));
    std::string value = "0";
    catalog().NormalizeSignalValue(signal, value);
    cConditions->setText(row, CC::Signal, signal);
    cConditions->setText(row, CC::Comparison, "=");
    cConditions->setText(row, CC::Value, value);
}

void AdvancedPinRegPage::cellButtonPressed(Grid& grid, int, int column) {
    if (gridReady() && &grid == cTriggers && column == cSignalEnd)
        chooseSignals();
}

// --- the mouse ---

void AdvancedPinRegPage::setTriggerHover(Grid& grid) {
    if (grid.mouseRow() == 0 && grid.mouseColumn() >= TC::FirstSignal) {
        grid.closeEdit();
        grid.setHover(1);
    } else {
        grid.setHover(0);
    }
}

void AdvancedPinRegPage::onMouseMoved(Grid& grid, int, int, int, int) {
    if (!gridReady())
        return;
    if (&grid == cTriggers) {
        setTriggerHover(grid);
        return;
    }
    if (&grid != cConditions || !cConditionTip)
        return;
    // The Value column's tip tells the radix of the row under the mouse.
    const char* tip = kNoTip;
    const int row = grid.mouseRow();
    if (grid.mouseColumn() == CC::Value && row >= 1) {
        const std::string type = grid.text(row, CC::SignalType);
        const std::string signal = grid.text(row, CC::Signal);
        if (type == kBit || type == kPin) {
            tip = kBinaryTip;
        } else if (type == kSfr && !signal.empty()) {
            if (std::optional<SfrFieldType> field = catalog().GetFieldType(signal)) {
                int t = field->type;
                if (t == 6 || t == 100 || t == 101)
                    tip = kBinaryTip;
                else if (t == 102 || t == 120 || t == 121)
                    tip = kHexTip;
            }
        }
    }
    // Set on every move, also with the empty tip, so that the radix of a row the mouse has left
    // doesn't linger.
    cConditionTip->SetColumnTip(tip, CC::Value);
}

// Pressing any signal header, not just the button column's, opens the picker. The button in a cell
// of the end column leads there through cellButtonPressed.
void AdvancedPinRegPage::onMousePressed(Grid& grid, int, int, int, int) {
    if (!gridReady() || &grid != cTriggers)
        return;
    setTriggerHover(grid);
    if (grid.mouseRow() == 0 && grid.mouseColumn() >= TC::FirstSignal)
        chooseSignals();
}

// --- host events and shared labels ---

void AdvancedPinRegPage::RefreshSignals() {
    if (!gridReady())
        return;
    const int used = UsedConditionRows();
    for (int r = 1; r < used; ++r)
        if (cConditions->text(r, CC::Signal) == kPc &&
            !isProgramCounterValue(cConditions->text(r, CC::Value)))
            cConditions->setText(r, CC::Value, "0");
}

// A label the program still has, or an address as the Value cell writes it: a program that changed
// invalidates the labels it lost, not the addresses typed.
bool AdvancedPinRegPage::isProgramCounterValue(const std::string& value) const {
    if (catalog().IsProgramSymbol(value))
        return true;
    // Normalizing works in place, so a copy is used: a value that comes back unchanged is already
    // written as an address and is kept.
    std::string address = value;
    catalog().NormalizeAddressText(address);
    return address == value;
}

// Adds to the set without clearing it, so several callers can gather into one. Only labels used as
// program counter values count; typed addresses are left out.
void AdvancedPinRegPage::CollectSharedLabels(std::set<std::string>& labels) {
    if (!gridReady())
        return;
    const int used = UsedConditionRows();
    for (int r = 1; r < used; ++r) {
        const std::string value = cConditions->text(r, CC::Value);
        if (cConditions->text(r, CC::Signal) == kPc && catalog().IsProgramLabel(value))
            labels.insert(value);
    }
}

// --- rows as values, and the TSL ---

AdvancedPinRegRows AdvancedPinRegPage::readRows() const {
    AdvancedPinRegRows rows;
    for (int c = TC::FirstSignal; c < cSignalEnd; ++c)
        rows.signals.push_back(cTriggers->text(0, c));
    const int triggers = UsedTriggerRows();
    for (int r = 1; r < triggers; ++r) {
        AdvancedPinRegRows::Trigger& trigger = rows.triggers.emplace_back();
        trigger.enable = cTriggers->checkState(r, TC::Enable);
        trigger.condition = cTriggers->text(r, TC::Condition);
        trigger.type = cTriggers->text(r, TC::Type);
        trigger.delay = cTriggers->text(r, TC::Delay);
        trigger.unit = cTriggers->text(r, TC::DelayUnit);
        for (int c = TC::FirstSignal; c < cSignalEnd; ++c)
            trigger.values.push_back(cTriggers->text(r, c));
    }
    const int conditions = UsedConditionRows();
    // The braces fill the condition's members by position, so this order must match the struct.
    for (int r = 1; r < conditions; ++r)
        rows.conditions.push_back({cConditions->text(r, CC::Name), cConditions->text(r, CC::SignalType),
                                   cConditions->text(r, CC::Signal), cConditions->text(r, CC::Comparison),
                                   cConditions->text(r, CC::Value), cConditions->text(r, CC::Wait),
                                   cConditions->text(r, CC::WaitUnit), cConditions->text(r, CC::Comment)});
    return rows;
}

// The writer returns the processes it had to end with a wait and fills the second list with
// conditions that name no signal. The warnings follow once the text is written, one for each kind,
// with the names joined by commas.
void AdvancedPinRegPage::GenerateTsl(std::ostream& out, int level) {
    if (!gridReady())
        return;
    std::vector<std::string> unsignalled;
    const std::vector<std::string> endless =
        writeAdvancedPinRegTsl(out, level, readRows(), catalog(), &unsignalled);
    const std::string conditions = commaJoined(unsignalled);
    if (unsignalled.size() == 1)
        core().warn("The Advanced Pin / Register condition " + conditions +
                    " names no signal: its triggers are not generated.");
    else if (unsignalled.size() > 1)
        core().warn("The Advanced Pin / Register conditions " + conditions +
                    " name no signal: their triggers are not generated.");
    const std::string names = commaJoined(endless);
    if (endless.size() == 1)
        core().warn("The Advanced Pin / Register process " + names +
                    " holds no wait and would loop without time passing; \"wait;\" was added to end it.");
    else if (endless.size() > 1)
        core().warn("The Advanced Pin / Register processes " + names +
                    " hold no wait and would loop without time passing; \"wait;\" was added to end each.");
}

} // namespace stimforge
