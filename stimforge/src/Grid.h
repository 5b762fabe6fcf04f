#pragma once
// The hosted grid control as the stimulus pages see it: the operations they call and the events it raises.
// Any table control with these roles serves (the Qt front end puts it on a QTableWidget, the tests on
// MemoryGrid). Rows and columns count from 0; fixed rows and columns are headers the user does not edit.
#include <cstdint>
#include <string>

namespace stimforge {

class Grid;

// The grid's events, numbered as in the grid's event interface. A handler may call any grid operation.
// The order a user's action raises them in (MemoryGrid keeps it; a front end must too):
// - moving the cursor: cursorAboutToMove; unless cancelled the cursor then stands on the new cell;
// - typing into a cell: cursorAboutToMove when the cursor is elsewhere, cellAboutToBeEdited, editingStarts,
//   then, after the new text is in the cell, cellEdited;
// - choosing from a cell's drop-down list: as typing, but the cell receives the item's code, then
//   listItemChosen (with `Grid::chosenItem` telling the index), then cellEdited;
// - pressing a cell's button (column list "..."), or F4 on a data cell: cellButtonPressed;
// - the mouse: mouseMoved and mousePressed, with `Grid::mouseRow` and `mouseColumn` telling the cell under
// it. Operations the pages call (selectCell, setText, ...) raise no event.
class GridListener {
public:
    virtual ~GridListener() = default;
    // 6: the cursor is about to move; `cancel` keeps it where it is.
    virtual void cursorAboutToMove(Grid&, int /*oldRow*/, int /*oldColumn*/, int /*newRow*/,
                                   int /*newColumn*/, bool& /*cancel*/) {}
    // 21: a cell is about to be edited; the handler may set the edit list, start the editor at once, or
    // cancel.
    virtual void cellAboutToBeEdited(Grid&, int /*row*/, int /*column*/, bool& /*cancel*/) {}
    // 22: the cell's editor opens with the cell's current text; `cancel` closes it again.
    virtual void editingStarts(Grid&, int /*row*/, int /*column*/, bool& /*cancel*/) {}
    // 24: an edit ended and the cell holds the new text.
    virtual void cellEdited(Grid&, int /*row*/, int /*column*/) {}
    // 34: the button of a cell whose column list is "..." was pressed, or F4 on any data cell (the keyboard's
    // way to a column's button and to the column that adds signals).
    virtual void cellButtonPressed(Grid&, int /*row*/, int /*column*/) {}
    // 50: an item of the cell's list was chosen.
    virtual void listItemChosen(Grid&, int /*row*/, int /*column*/) {}
    // -605 and -606: button is the state of the mouse buttons (1 left, 2 right, 4 middle, summed), shift
    // the state of the shift keys, x and y the position inside the grid.
    virtual void mousePressed(Grid&, int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}
    virtual void mouseMoved(Grid&, int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}
};

// Alignment values of `setColumnAlignment`.
enum GridAlignment : int {
    kAlignLeftCentre = 1,
    kAlignCentreCentre = 4,
    kAlignRightCentre = 7,
};

// Check states of a check-box cell.
enum GridCheckState : int { kUnchecked = 0, kChecked = 1 };

class Grid {
public:
    virtual ~Grid() = default;

    // The one listener of the grid's events (the page); null stops the events.
    virtual void setListener(GridListener* listener) = 0;

    // Size. New cells are empty; cells cut off are gone.
    virtual int rows() const = 0;
    virtual void setRows(int count) = 0;
    virtual int columns() const = 0;
    virtual void setColumns(int count) = 0;
    virtual int fixedRows() const = 0;
    virtual void setFixedRows(int count) = 0;
    virtual int fixedColumns() const = 0;
    virtual void setFixedColumns(int count) = 0;

    // The cursor, and the cell under the mouse (-1 outside the cells).
    virtual int cursorRow() const = 0;
    virtual int cursorColumn() const = 0;
    virtual void selectCell(int row, int column) = 0;
    virtual int mouseRow() const = 0;
    virtual int mouseColumn() const = 0;

    // Cell text; a cell outside the grid reads as empty and ignores a write.
    virtual std::string text(int row, int column) const = 0;
    virtual void setText(int row, int column, const std::string& text) = 0;

    // Columns. A moved column takes its cells, width, alignment, list, key and kind along.
    virtual void setColumnWidth(int column, int width) = 0;
    virtual void setColumnAlignment(int column, int alignment) = 0;
    virtual void setColumnCheckBoxes(int column, bool checkBoxes) = 0;
    virtual void moveColumn(int from, int to) = 0;
    // Fits the widths of columns first..last to their contents.
    virtual void fitColumnWidths(int first, int last) = 0;

    // The drop-down list of a column: items separated by "|", each a code or a code, a tab and the text
    // shown; the cell receives the code. The list "..." gives the column's cells a button instead.
    virtual void setColumnList(int column, const std::string& list) = 0;
    // The list of the cell about to be edited (inside cellAboutToBeEdited); empty means plain text editing,
    // in place of the column list for this one edit.
    virtual void setEditList(const std::string& list) = 0;
    // Lets the user type a text of his own as well as choose an item of the list in use, for the cell about
    // to be edited (inside cellAboutToBeEdited): a program counter is one of the program's labels or an
    // address.
    virtual void allowTypedText() = 0;
    // Opens the editor of the cell about to be edited without waiting for a key (inside cellAboutToBeEdited).
    virtual void startEdit() = 0;
    // The index of the item chosen (inside listItemChosen; -1 for none) and the code of item n of the list
    // in use.
    virtual int chosenItem() const = 0;
    virtual void setChosenItem(int index) = 0;
    virtual std::string itemText(int index) const = 0;
    // Ends an edit in progress, keeping what was typed.
    virtual void closeEdit() = 0;

    // Rows: add inserts a row at index (rows below move down) with the first cell's text; remove deletes one.
    virtual void addRow(int index, const std::string& firstCell) = 0;
    virtual void removeRow(int index) = 0;
    // The first row from startRow whose cell in `column` equals text exactly, or -1.
    virtual int findRow(const std::string& text, int column, int startRow) const = 0;

    // A key per column, and the first column carrying a key (-1 when none does).
    virtual void setColumnKey(int column, const std::string& key) = 0;
    virtual int findColumnKey(const std::string& key) const = 0;

    // An integer kept with each row.
    virtual int rowData(int row) const = 0;
    virtual void setRowData(int row, int value) = 0;

    // Check state of a check-box cell, and the background colour of a range of cells (RGB).
    virtual int checkState(int row, int column) const = 0;
    virtual void setCheckState(int row, int column, int state) = 0;
    virtual void setBackColour(int firstRow, int firstColumn, int lastRow, int lastColumn, uint32_t rgb) = 0;
    virtual uint32_t backColour(int row, int column) const = 0;
    virtual uint32_t normalBackColour() const = 0;
    virtual uint32_t fixedBackColour() const = 0;

    // The settings every page applies once at set-up, and the hover setting (0 or 1) that pages switch
    // while the mouse is over a header cell that opens the signal picker.
    virtual void applyGeneralSettings() = 0;
    virtual void setHover(int hover) = 0;
};

} // namespace stimforge
