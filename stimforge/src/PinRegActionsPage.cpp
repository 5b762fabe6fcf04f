/*
 * Keeps a timetable of signal values in a grid and moves it between that grid, the workbook and
 * the TSL. Column 0 holds the times, the columns from 1 to just before cAddColumn hold signals,
 * and cAddColumn itself opens the signal picker. Edits and unit changes rewrite cells in normal
 * form, and picking signals rearranges the columns. Saving and TSL output share one snapshot,
 * taken by readRows and passed to the writers, while loading fills the grid directly. setUp has to
 * bind both grids first.
 */
#include "PinRegActionsPage.h"

#include "BuilderCore.h"
#include "GridList.h"
#include "GridTooltip.h"
#include "PinRegActionsRows.h"
#include "SharedTexts.h"
#include "SignalPicker.h"
#include "TextRules.h"
#include "WorkbookReader.h"

#include <algorithm>
#include <ostream>

namespace stimforge {

namespace {

// Row 0 holds the titles and row 1 the radix, so data starts at row 2.
constexpr int kHeaderRows = 2;
constexpr int kRowBlock = 12;
constexpr int kTimeWidth = 700;
constexpr int kSignalWidth = 900;
constexpr int kUnitWidth = 760;
const char* const kTimeUnitsTitle = "Time Units";
const char* const kHms = "h:m:s";

// A unit code of the time-units list, in any letter case (the TSL is written from its lower case).
bool isUnitCode(const std::string& text) {
    // Only the text is lowered, so a code in the list has to be lower case itself to match.
    for (const GridListItem& item : parseGridList(kTimeUnitList))
        if (lowerCase(text) == item.code)
            return true;
    return false;
}

} // namespace

// --- set-up and reset ---

void PinRegActionsPage::setUp(PageSite& site) {
    cRepeatView = site.repeatView();
    if (cRepeatView)
        cRepeatView->setHandler(this);
    cRepeatOn = false;
    cRepeatValue = "1";
    showRepeat();
    cUnits = bindGrid(site, kUnitsGridId);
    cActions = bindGrid(site, kActionsGridId);
    // Without both grids the page is never marked ready, and the methods that ask gridReady() then
    // do nothing.
    if (!cUnits || !cActions)
        return;
    setUpUnitsGrid();
    clearActionsGrid();
    appendAddColumn();
    ensureRows(*cActions, kHeaderRows, kRowBlock);
    setGridReady(true);
    cTip = attachTooltip(site, *cActions, kActionsGridId, "decimal|");
}

void PinRegActionsPage::setUpUnitsGrid() {
    cUnits->setRows(1);
    cUnits->setColumns(3);
    cUnits->setFixedRows(0);
    cUnits->setFixedColumns(1);
    cUnits->setText(0, 0, kTimeUnitsTitle);
    cUnits->setText(0, 1, "cyc");
    cUnits->setColumnList(1, kTimeUnitList);
    cUnits->setColumnWidth(1, kUnitWidth);
    // cUnit mirrors cell (0, 1) and the two must change together: normalizing goes by cUnit, while
    // readRows takes the unit from the cell.
    cUnit = "cyc";
}

void PinRegActionsPage::clearActionsGrid() {
    cActions->setRows(0);
    cActions->setColumns(0);
    cActions->setColumns(1);
    cActions->setFixedRows(kHeaderRows);
    cActions->setFixedColumns(0);
    cActions->setRows(kHeaderRows);
    cActions->setText(0, 0, "Time");
    cActions->setText(1, 0, "(dec)");
    cActions->setColumnWidth(0, kTimeWidth);
    // No add column exists at this point. The index equals the column count, so loops over the
    // signal columns find none until appendAddColumn runs.
    cAddColumn = 1;
}

// The radix row stays blank for a name the catalog does not know; bit types show binary and all
// other known types hex.
void PinRegActionsPage::styleSignalColumn(int column, const std::string& name) {
    std::optional<SfrFieldType> field = catalog().GetFieldType(name);
    std::string radix;
    if (field)
        radix = isOneBitType(field->type) || isMultiBitType(field->type) ? "(bin)" : "(hex)";
    cActions->setText(0, column, name);
    // The key is what applyChosenSignals finds an existing column by, so it must equal the
    // signal's name.
    cActions->setColumnKey(column, name);
    cActions->setText(1, column, radix);
    cActions->setColumnAlignment(column, kAlignRightCentre);
    cActions->setColumnWidth(column, kSignalWidth);
}

void PinRegActionsPage::appendSignalColumn(const std::string& name) {
    int column = cActions->columns();
    cActions->setColumns(column + 1);
    styleSignalColumn(column, name);
}

// Has to run after the last signal column is appended, because it takes the next free index and
// makes that the end of the signal range.
void PinRegActionsPage::appendAddColumn() {
    int column = cActions->columns();
    cActions->setColumns(column + 1);
    cActions->setText(0, column, kClickToAddSignals);
    cActions->setColumnKey(column, "");
    cActions->setColumnWidth(column, kSignalWidth);
    cAddColumn = column;
}

// Builds one tip per column, each closed by a bar, and none for the add column. A one-bit signal
// followed by a hex register gives "decimal|binary|hex|".
void PinRegActionsPage::refreshTips() {
    if (!cTip)
        return;
    std::string tips = "decimal|";
    for (int c = 1; c < cAddColumn; ++c) {
        std::optional<SfrFieldType> field = catalog().GetFieldType(cActions->text(0, c));
        if (!field)
            tips += kEmptyTip;
        else
            tips += isOneBitType(field->type) || isMultiBitType(field->type) ? "binary" : "hex";
        tips += '|';
    }
    cTip->SetColumnTips(tips);
}

void PinRegActionsPage::ResetPage() {
    if (!gridReady())
        return;
    clearActionsGrid();
    appendAddColumn();
    ensureRows(*cActions, kHeaderRows, kRowBlock);
    setUpUnitsGrid();
    cRepeatOn = false;
    cRepeatValue = "1";
    showRepeat();
    // The tips are built from the columns before cAddColumn, so they are refreshed only after the
    // grid has been rebuilt.
    refreshTips();
}

// --- rows ---

int PinRegActionsPage::usedRows() const {
    // Searches upwards for the last row with a time. With times in rows 2 and 4 the result is 5,
    // so the blank row 3 still counts as used, but values below row 4 without a time do not.
    for (int r = cActions->rows() - 1; r >= 0; --r)
        if (!cActions->text(r, 0).empty())
            return r + 1;
    return 1;
}

bool PinRegActionsPage::HasData() const {
    return gridReady() && usedRows() > kHeaderRows;
}

bool PinRegActionsPage::DeleteRow() {
    if (!gridReady())
        return false;
    int row = cActions->cursorRow();
    if (row < kHeaderRows || row >= cActions->rows())
        return false;
    cActions->removeRow(row);
    // A blank row at the end replaces the removed one, so the grid keeps its row count.
    cActions->setRows(cActions->rows() + 1);
    return true;
}

// --- editing ---

void PinRegActionsPage::normalizeTime(int row) {
    std::string time = cActions->text(row, 0);
    if (cUnit == kHms) {
        // Text that is no valid h:m:s time becomes "0" here, whereas normalizeRepeat falls back to
        // "1".
        if (!NormalizeTimeText(time))
            time = "0";
    } else {
        NormalizeDecimalText(time);
    }
    cActions->setText(row, 0, time);
}

void PinRegActionsPage::normalizeRepeat() {
    std::string value = cRepeatValue;
    if (cUnit == kHms) {
        if (!NormalizeTimeText(value))
            value = "1";
    } else {
        NormalizeDecimalText(value);
    }
    // The period is kept from being empty or "0", and the view is then shown the corrected text.
    if (value.empty() || value == "0")
        value = "1";
    cRepeatValue = value;
    showRepeat();
}

void PinRegActionsPage::showRepeat() {
    if (cRepeatView)
        cRepeatView->showRepeat(cRepeatOn, cRepeatValue);
}

void PinRegActionsPage::repeatToggled(bool on) {
    cRepeatOn = on;
    showRepeat();
}

void PinRegActionsPage::repeatEditLeft(const std::string& text) {
    cRepeatValue = text;
    normalizeRepeat();
}

void PinRegActionsPage::cellAboutToBeEdited(Grid& grid, int, int column, bool& cancel) {
    if (&grid != cActions)
        return;
    // The add column takes no typed text; its button opens the picker instead.
    if (column == cAddColumn)
        cancel = true;
    else
        grid.setEditList("");
}

void PinRegActionsPage::onEditingStarts(Grid& grid, int row, int column, bool&) {
    // Starting an edit in a blank time cell puts "0" there, which is enough for usedRows to count
    // the row.
    if (&grid == cActions && row > 0 && column >= 0 && grid.text(row, column).empty())
        grid.setText(row, column, "0");
}

void PinRegActionsPage::onCellEdited(Grid& grid, int row, int column) {
    if (&grid == cUnits) {
        if (column == 1)
            cUnit = grid.text(0, 1);
        return;
    }
    if (&grid != cActions)
        return;
    ensureRows(grid, row, kRowBlock);
    if (column == 0 && row >= 1) {
        normalizeTime(row);
    } else if (row >= kHeaderRows && column >= 1 && column < cAddColumn) {
        const std::string name = grid.text(0, column);
        std::string value = grid.text(row, column);
        // The cell is rewritten only when the catalog returns false; on true the typed text stays.
        if (!name.empty() && !catalog().NormalizeSignalValue(name, value))
            grid.setText(row, column, value);
    }
}

void PinRegActionsPage::listItemChosen(Grid& grid, int, int column) {
    if (&grid != cUnits || column != 1)
        return;
    cUnit = grid.text(0, 1);
    int used = usedRows();
    // Existing times are brought into the form of the new unit, not converted to it. Rows without
    // a time are skipped, so a change of unit cannot give them one.
    for (int r = kHeaderRows; r < used; ++r)
        if (!cActions->text(r, 0).empty())
            normalizeTime(r);
    normalizeRepeat();
}

void PinRegActionsPage::cellButtonPressed(Grid& grid, int, int column) {
    if (&grid == cActions && column == cAddColumn)
        chooseSignals();
}

void PinRegActionsPage::onMouseMoved(Grid& grid, int, int, int, int) {
    if (&grid != cActions)
        return;
    // The hover state is cleared on each move and set again only over the header cells that open
    // the picker on a press.
    grid.setHover(0);
    int row = grid.mouseRow();
    if ((row == 0 || row == 1) && grid.mouseColumn() >= 1) {
        grid.closeEdit();
        grid.setHover(1);
    }
}

void PinRegActionsPage::onMousePressed(Grid& grid, int, int, int, int) {
    if (&grid != cActions)
        return;
    int row = grid.mouseRow();
    // Any header cell right of the time column stands for the add column.
    if ((row == 0 || row == 1) && grid.mouseColumn() >= 1)
        chooseSignals();
}

// --- the signal columns ---

std::vector<std::string> PinRegActionsPage::signalColumnNames() const {
    std::vector<std::string> names;
    for (int c = 1; c < cAddColumn; ++c) {
        const std::string name = cActions->text(0, c);
        if (name != kClickToAddSignals)
            names.push_back(name);
    }
    return names;
}

void PinRegActionsPage::chooseSignals() {
    std::vector<PickedSignal> current;
    for (const std::string& name : signalColumnNames())
        current.push_back({name, kRegisterSignal, 0});
    SignalPicker picker(stimCtrl(), current);
    // The count must be taken before the picker runs, as it is compared afterwards to detect a
    // reset in between.
    const uint64_t resets = core().pageResets();
    if (!core().picker().run(picker))
        return;
    // The host's event loop runs under the picker: a request that reset the page or loaded a workbook
    // meanwhile leaves a choice made for the former page, which would drop the new columns with their
    // cells, or add columns to a workbook nobody chose them for.
    if (core().pageResets() != resets)
        return;
    std::vector<std::string> names;
    for (const PickedSignal& signal : picker.selected())
        names.push_back(signal.name);
    applyChosenSignals(names);
}

// Columns 1 to position - 1 always hold the names placed so far. With A, B, C in columns 1 to 3
// and the choice C, A, D, C moves to 1 and A stays at 2. D takes over the add column at 4, a new
// add column follows at 5, and D moves to 3. B is now at 4; the add column moves in front of it,
// and cutting the grid to 5 columns drops B.
void PinRegActionsPage::applyChosenSignals(const std::vector<std::string>& names) {
    int position = 1;
    for (const std::string& name : names) {
        int column = cActions->findColumnKey(name);
        if (column >= 1 && column < position)
            continue; // named twice: placed already
        if (column >= position && column < cAddColumn) {
            cActions->moveColumn(column, position);
        } else {
            column = cAddColumn;
            styleSignalColumn(column, name);
            appendAddColumn();
            cActions->moveColumn(column, position);
        }
        ++position;
    }
    // Columns of names no longer chosen go with their cells. The add column follows the chosen ones and
    // is kept, not made afresh, so that a cursor standing on it (F4 opened the picker there) stays on it.
    cActions->moveColumn(cAddColumn, position);
    cActions->setColumns(position + 1);
    cAddColumn = position;
    cActions->setText(0, cAddColumn, kClickToAddSignals);
    refreshTips();
}

// --- workbook ---

PinRegActionsRows PinRegActionsPage::readRows() const {
    PinRegActionsRows actions;
    actions.unit = cUnits->text(0, 1);
    actions.repeatOn = cRepeatOn;
    actions.repeatValue = cRepeatValue;
    for (int c = 1; c < cAddColumn; ++c)
        actions.signals.push_back(cActions->text(0, c));
    // Rows between used ones that lack a time are included, so the section keeps the gaps; the TSL
    // writer skips them.
    const int used = usedRows();
    for (int r = kHeaderRows; r < used; ++r) {
        PinRegActionsRows::Row& row = actions.rows.emplace_back();
        row.time = cActions->text(r, 0);
        for (int c = 1; c < cAddColumn; ++c)
            row.values.push_back(cActions->text(r, c));
    }
    return actions;
}

void PinRegActionsPage::SaveSection(std::ostream& out) {
    writePinRegActionsSection(out, readRows());
}

// Returns before anything is cleared when the section is absent, so the page then keeps its
// content. For example, the lines cyc, No Repeat, S, --, 10, 1, --, & give one signal column S and
// one data row with time 10 and value 1.
void PinRegActionsPage::LoadSection(WorkbookReader& in, const std::string& format) {
    // Workbooks of the older layout have no section of this page.
    if (format.compare("v1.10.00") <= 0 || !in.skipPast(kSection))
        return;
    clearActionsGrid();
    ensureRows(*cActions, kHeaderRows, kRowBlock);
    // Each exit from here on must run this: appendSignalColumn leaves cAddColumn at 1, and only
    // appendAddColumn moves it behind the loaded columns, which the tips depend on.
    auto finish = [this] {
        appendAddColumn();
        refreshTips();
    };
    std::string line;
    if (!in.next(line) || line == "&")
        return finish();
    // A unit the list does not hold would be written into every wait ("wait for 10 foo;"), which the
    // simulator cannot read; the page keeps its unit instead, as the list offers no other.
    if (isUnitCode(in.cell(line))) {
        cUnit = in.cell(line);
        cUnits->setText(0, 1, cUnit);
    }
    // Sections up to and including v1.20.00 have no repeat line, so reading one there would
    // swallow the first signal title. Versions compare as text, which orders them only while their
    // numbers have equal width.
    if (format.compare("v1.20.00") > 0) {
        if (!in.next(line) || line == "&")
            return finish();
        cRepeatOn = line != kNoRepeat;
        if (cRepeatOn)
            cRepeatValue = in.cell(line);
        showRepeat();
    }
    bool titlesEnded = false;
    while (in.next(line)) {
        if (line == "&")
            return finish();
        if (line == "--") {
            titlesEnded = true;
            break;
        }
        // A new column adds one cell per row, so that many are requested; on refusal the columns
        // loaded so far stay.
        if (!in.takeCells(static_cast<uint64_t>(cActions->rows())))
            return finish();
        appendSignalColumn(in.cell(line));
    }
    if (!titlesEnded)
        return finish();
    for (int row = kHeaderRows; in.next(line) && line != "&"; ++row) {
        if (!in.takeCells(static_cast<uint64_t>(cActions->columns())))
            break;
        cActions->addRow(row, in.cell(line));
        // The flag carries an "&" met inside a row out to the outer loop, which would otherwise
        // read on into the next section.
        bool sectionEnded = false;
        // Lines past the row's last signal column are dropped.
        for (int column = 1; in.next(line) && line != "--"; ++column) {
            if (line == "&") {
                sectionEnded = true;
                break;
            }
            // The bound is the column count and not cAddColumn, since the add column does not
            // exist until finish runs.
            if (column < cActions->columns())
                cActions->setText(row, column, in.cell(line));
        }
        if (sectionEnded)
            break;
    }
    finish();
}

// --- TSL ---

void PinRegActionsPage::GenerateTsl(std::ostream& out, int level) {
    if (gridReady())
        writePinRegActionsTsl(out, level, readRows(), catalog());
}

} // namespace stimforge
