/*
 * Keeps a grid's cells, columns and cursor in vectors and plays a user's actions on them. The
 * setters a page uses change the data without telling the listener; typing, choosing, button
 * presses and mouse moves call it in a fixed order. Edits go through moveCursor() and
 * openEditor(), which settles the list in cActiveList that itemText() and finishChoice() then
 * read. Each row holds one cell per column, and the bounds checks rely on that.
 */
#include "MemoryGrid.h"

#include "GridList.h"

#include <algorithm>

namespace stimforge {

bool MemoryGrid::inside(int row, int column) const {
    return row >= 0 && column >= 0 && row < rows() && column < columns();
}

MemoryGrid::Row MemoryGrid::emptyRow() const {
    Row row;
    row.cells.resize(cColumns.size());
    return row;
}

void MemoryGrid::setRows(int count) {
    count = std::max(count, 0);
    // Added rows start with a full set of empty cells; a smaller count drops rows from the end.
    cRows.resize(static_cast<size_t>(count), emptyRow());
}

void MemoryGrid::setColumns(int count) {
    count = std::max(count, 0);
    cColumns.resize(static_cast<size_t>(count));
    // Existing rows must follow the column count, or a column that passes inside() could index
    // past a row's cells.
    for (Row& row : cRows)
        row.cells.resize(static_cast<size_t>(count));
}

// Takes the position as given and asks no one. moveCursor() is the way that checks the range and
// lets the listener cancel.
void MemoryGrid::selectCell(int row, int column) {
    cCursorRow = row;
    cCursorColumn = column;
}

std::string MemoryGrid::text(int row, int column) const {
    // Counts each call, also one outside the grid. dump() and findRow() read the cells directly
    // and leave the count alone.
    ++cTextReads;
    return inside(row, column) ? cRows[row].cells[column].text : std::string();
}

void MemoryGrid::setText(int row, int column, const std::string& text) {
    if (inside(row, column))
        cRows[row].cells[column].text = text;
}

void MemoryGrid::setColumnWidth(int column, int width) {
    if (column >= 0 && column < columns())
        cColumns[column].width = width;
}

void MemoryGrid::setColumnAlignment(int column, int alignment) {
    if (column >= 0 && column < columns())
        cColumns[column].alignment = alignment;
}

void MemoryGrid::setColumnCheckBoxes(int column, bool checkBoxes) {
    if (column >= 0 && column < columns())
        cColumns[column].checkBoxes = checkBoxes;
}

void MemoryGrid::moveColumn(int from, int to) {
    if (from < 0 || from >= columns() || to < 0 || to >= columns() || from == to)
        return;
    // Rotates only the span between the two positions, so the columns in it close up by one. With
    // A B C D, moving 0 to 2 gives B C A D, and moving 2 to 0 gives C A B D.
    auto shift = [from, to](auto& items) {
        if (from < to)
            std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
        else
            std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
    };
    // Settings and cells must shift alike, or a column's width, key and list would end up over
    // another column's texts.
    shift(cColumns);
    for (Row& row : cRows)
        shift(row.cells);
}

void MemoryGrid::fitColumnWidths(int first, int last) {
    for (int c = std::max(first, 0); c <= last && c < columns(); ++c) {
        // Starting at 1 gives an empty column the width 100. A longest text of 5 bytes gives 500,
        // and from 1000 bytes on the width stays at 100000.
        size_t longest = 1;
        for (const Row& row : cRows)
            longest = std::max(longest, row.cells[c].text.size());
        cColumns[c].width = static_cast<int>(std::min<size_t>(longest, 1000) * 100);
    }
}

void MemoryGrid::setColumnList(int column, const std::string& list) {
    if (column >= 0 && column < columns())
        cColumns[column].list = list;
}

void MemoryGrid::setEditList(const std::string& list) {
    // The flag tells an empty list set for this edit from no list set, so an empty one can
    // override the column's own.
    cEditListSet = true;
    cEditList = list;
}

std::string MemoryGrid::itemText(int index) const {
    std::vector<GridListItem> items = parseGridList(cActiveList);
    if (index < 0 || index >= static_cast<int>(items.size()))
        return std::string();
    return items[index].code;
}

void MemoryGrid::addRow(int index, const std::string& firstCell) {
    // An index out of range is moved to the nearest end: in a grid of 3 rows, 99 appends and -1
    // inserts at the top.
    index = std::clamp(index, 0, rows());
    Row row = emptyRow();
    if (!row.cells.empty())
        row.cells[0].text = firstCell;
    cRows.insert(cRows.begin() + index, std::move(row));
}

void MemoryGrid::removeRow(int index) {
    if (index >= 0 && index < rows())
        cRows.erase(cRows.begin() + index);
}

// Compares whole texts exactly and includes the fixed rows unless startRow is past them.
int MemoryGrid::findRow(const std::string& text, int column, int startRow) const {
    if (column < 0 || column >= columns())
        return -1;
    for (int r = std::max(startRow, 0); r < rows(); ++r)
        if (cRows[r].cells[column].text == text)
            return r;
    return -1;
}

void MemoryGrid::setColumnKey(int column, const std::string& key) {
    if (column >= 0 && column < columns())
        cColumns[column].key = key;
}

int MemoryGrid::findColumnKey(const std::string& key) const {
    // An empty key would otherwise match the first column whose key is empty.
    if (key.empty())
        return -1;
    for (int c = 0; c < columns(); ++c)
        if (cColumns[c].key == key)
            return c;
    return -1;
}

int MemoryGrid::rowData(int row) const {
    return row >= 0 && row < rows() ? cRows[row].data : 0;
}

void MemoryGrid::setRowData(int row, int value) {
    if (row >= 0 && row < rows())
        cRows[row].data = value;
}

int MemoryGrid::checkState(int row, int column) const {
    return inside(row, column) ? cRows[row].cells[column].check : kUnchecked;
}

void MemoryGrid::setCheckState(int row, int column, int state) {
    if (inside(row, column))
        cRows[row].cells[column].check = state;
}

void MemoryGrid::setBackColour(int firstRow, int firstColumn, int lastRow, int lastColumn, uint32_t rgb) {
    for (int r = std::max(firstRow, 0); r <= lastRow && r < rows(); ++r)
        for (int c = std::max(firstColumn, 0); c <= lastColumn && c < columns(); ++c)
            cRows[r].cells[c].colour = rgb;
}

uint32_t MemoryGrid::backColour(int row, int column) const {
    return inside(row, column) ? cRows[row].cells[column].colour : kNormalColour;
}

int MemoryGrid::columnWidth(int column) const {
    return column >= 0 && column < columns() ? cColumns[column].width : 0;
}

int MemoryGrid::columnAlignment(int column) const {
    return column >= 0 && column < columns() ? cColumns[column].alignment : 0;
}

bool MemoryGrid::hasCheckBoxes(int column) const {
    return column >= 0 && column < columns() && cColumns[column].checkBoxes;
}

std::string MemoryGrid::columnList(int column) const {
    return column >= 0 && column < columns() ? cColumns[column].list : std::string();
}

std::string MemoryGrid::columnKey(int column) const {
    return column >= 0 && column < columns() ? cColumns[column].key : std::string();
}

std::string MemoryGrid::dump(int firstRow, int lastRow) const {
    // A negative or too large lastRow means the last row. In an empty grid it becomes -1, so the
    // loop does not run and the result is empty.
    if (lastRow < 0 || lastRow >= rows())
        lastRow = rows() - 1;
    std::string out;
    for (int r = std::max(firstRow, 0); r <= lastRow; ++r) {
        for (int c = 0; c < columns(); ++c) {
            if (c > 0)
                out += '|';
            out += cRows[r].cells[c].text;
        }
        out += '\n';
    }
    return out;
}

bool MemoryGrid::moveCursor(int row, int column) {
    if (!inside(row, column) || row < cFixedRows || column < cFixedColumns)
        return false;
    // Staying on the cell succeeds without a call to the listener.
    if (row == cCursorRow && column == cCursorColumn)
        return true;
    bool cancel = false;
    if (cListener)
        cListener->cursorAboutToMove(*this, cCursorRow, cCursorColumn, row, column, cancel);
    if (!cancel)
        selectCell(row, column);
    // Compares the cursor itself instead of returning !cancel, because the listener may have moved
    // it during the call.
    return cCursorRow == row && cCursorColumn == column;
}

bool MemoryGrid::openEditor(int row, int column) {
    if (!moveCursor(row, column))
        return false;
    // Cleared before the listener is called, so that a list set for the previous cell does not
    // carry over to this one.
    cEditListSet = false;
    cEditList.clear();
    cStartedAtOnce = false;
    cChosenItem = -1;
    bool cancel = false;
    if (cListener)
        cListener->cellAboutToBeEdited(*this, row, column, cancel);
    // Chosen after cellAboutToBeEdited, in which the listener can call setEditList(), and before
    // editingStarts, so that itemText() already answers for this cell there.
    cActiveList = cEditListSet ? cEditList : cColumns[column].list;
    if (cancel)
        return false;
    if (cListener)
        cListener->editingStarts(*this, row, column, cancel);
    return !cancel;
}

bool MemoryGrid::type(int row, int column, const std::string& text) {
    if (!openEditor(row, column))
        return false;
    // Stored before cellEdited, so the listener reads the new text. The active list is not
    // consulted: typed text need not be among its items.
    setText(row, column, text);
    if (cListener)
        cListener->cellEdited(*this, row, column);
    return true;
}

// Reports an edit that left the text as it was.
bool MemoryGrid::openAndClose(int row, int column) {
    if (!openEditor(row, column))
        return false;
    if (cListener)
        cListener->cellEdited(*this, row, column);
    return true;
}

// Expects openEditor() to have succeeded for this cell, since it reads cActiveList. A negative
// index closes the list without a choice: the cell keeps its text, but both listener calls are
// still made.
bool MemoryGrid::finishChoice(int row, int column, int index) {
    std::vector<GridListItem> items = parseGridList(cActiveList);
    if (cActiveList == kCellButtonList || items.empty() || index >= static_cast<int>(items.size()))
        return false;
    if (index >= 0)
        setText(row, column, items[index].code);
    cChosenItem = index < 0 ? -1 : index;
    if (cListener) {
        cListener->listItemChosen(*this, row, column);
        cListener->cellEdited(*this, row, column);
    }
    return true;
}

bool MemoryGrid::choose(int row, int column, int index) {
    return openEditor(row, column) && finishChoice(row, column, index);
}

bool MemoryGrid::chooseCode(int row, int column, const std::string& code) {
    if (!openEditor(row, column))
        return false;
    std::vector<GridListItem> items = parseGridList(cActiveList);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].code == code)
            return finishChoice(row, column, static_cast<int>(i));
    // No item has the code: the cell keeps its text and no cellEdited follows, though the listener
    // was already told of the opening.
    return false;
}

bool MemoryGrid::pressButton(int row, int column) {
    if (!inside(row, column) || cColumns[column].list != kCellButtonList)
        return false;
    // moveCursor() refuses fixed cells, so a button in one is pressed with the cursor left where
    // it is.
    if (row >= cFixedRows && column >= cFixedColumns && !moveCursor(row, column))
        return false;
    if (cListener)
        cListener->cellButtonPressed(*this, row, column);
    return true;
}

void MemoryGrid::moveMouse(int row, int column, int x, int y, int button) {
    bool over = inside(row, column);
    // Set before the listener is called, so that it can ask which cell the mouse is over. Outside
    // the grid both become -1, even if one of the two was in range.
    cMouseRow = over ? row : -1;
    cMouseColumn = over ? column : -1;
    if (cListener)
        cListener->mouseMoved(*this, button, 0, x, y);
}

void MemoryGrid::pressMouse(int row, int column, int x, int y, int button) {
    bool over = inside(row, column);
    cMouseRow = over ? row : -1;
    cMouseColumn = over ? column : -1;
    if (cListener)
        cListener->mousePressed(*this, button, 0, x, y);
}

} // namespace stimforge
