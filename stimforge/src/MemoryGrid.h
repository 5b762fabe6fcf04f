#pragma once
// A grid held in memory, for tests and headless runs. Besides the operations of Grid it plays the user:
// moving the cursor, typing, choosing list items, pressing cell buttons and moving or pressing the mouse
// raise the events in the order Grid.h gives, so that a page driven through it behaves as on the screen.
#include "Grid.h"

#include <string>
#include <vector>

namespace stimforge {

class MemoryGrid : public Grid {
public:
    MemoryGrid() = default;

    // --- the user ---
    // Clicks or keys the cursor to a cell that is not fixed. True when the cursor stands there afterwards.
    bool moveCursor(int row, int column);
    // Types `text` into a cell, replacing its content. True when the edit reached the cell.
    bool type(int row, int column, const std::string& text);
    // Opens a cell's editor and leaves it without typing: the cell keeps what the editor started with.
    bool openAndClose(int row, int column);
    // Opens the cell's drop-down list and chooses item `index` of the list in use (-1: closes the list
    // without a choice, leaving the text). True when the choice reached the cell.
    bool choose(int row, int column, int index);
    // As `choose`, for the item whose code is `code`.
    bool chooseCode(int row, int column, const std::string& code);
    // Presses the button of a cell whose column list is "...". True when the event was raised.
    bool pressButton(int row, int column);
    // Moves the mouse over a cell (-1, -1: off the cells) or presses a button there.
    void moveMouse(int row, int column, int x, int y, int button = 0);
    void pressMouse(int row, int column, int x, int y, int button = 1);

    // --- what the user sees ---
    int columnWidth(int column) const;
    int columnAlignment(int column) const;
    bool hasCheckBoxes(int column) const;
    std::string columnList(int column) const;
    std::string columnKey(int column) const;
    // The list the last edit offered (the edit list when one was set, else the column list), whether the
    // page asked for the editor at once, and how often an edit was closed.
    const std::string& lastEditList() const { return cActiveList; }
    bool editStartedAtOnce() const { return cStartedAtOnce; }
    int closedEdits() const { return cClosedEdits; }
    int hover() const { return cHover; }
    int generalSettingsApplied() const { return cGeneralSettings; }
    // The texts of rows first..last, one line per row, cells separated by "|".
    std::string dump(int firstRow = 0, int lastRow = -1) const;
    // How often a cell's text was read through Grid: what the pages' work costs, counted without a clock.
    uint64_t textReads() const { return cTextReads; }

    // --- Grid ---
    void setListener(GridListener* listener) override { cListener = listener; }
    int rows() const override { return static_cast<int>(cRows.size()); }
    void setRows(int count) override;
    int columns() const override { return static_cast<int>(cColumns.size()); }
    void setColumns(int count) override;
    int fixedRows() const override { return cFixedRows; }
    void setFixedRows(int count) override { cFixedRows = count < 0 ? 0 : count; }
    int fixedColumns() const override { return cFixedColumns; }
    void setFixedColumns(int count) override { cFixedColumns = count < 0 ? 0 : count; }
    int cursorRow() const override { return cCursorRow; }
    int cursorColumn() const override { return cCursorColumn; }
    void selectCell(int row, int column) override;
    int mouseRow() const override { return cMouseRow; }
    int mouseColumn() const override { return cMouseColumn; }
    std::string text(int row, int column) const override;
    void setText(int row, int column, const std::string& text) override;
    void setColumnWidth(int column, int width) override;
    void setColumnAlignment(int column, int alignment) override;
    void setColumnCheckBoxes(int column, bool checkBoxes) override;
    void moveColumn(int from, int to) override;
    void fitColumnWidths(int first, int last) override;
    void setColumnList(int column, const std::string& list) override;
    void setEditList(const std::string& list) override;
    void startEdit() override { cStartedAtOnce = true; }
    // The memory grid takes a typed text in every cell.
    void allowTypedText() override {}
    int chosenItem() const override { return cChosenItem; }
    void setChosenItem(int index) override { cChosenItem = index; }
    std::string itemText(int index) const override;
    void closeEdit() override { ++cClosedEdits; }
    void addRow(int index, const std::string& firstCell) override;
    void removeRow(int index) override;
    int findRow(const std::string& text, int column, int startRow) const override;
    void setColumnKey(int column, const std::string& key) override;
    int findColumnKey(const std::string& key) const override;
    int rowData(int row) const override;
    void setRowData(int row, int value) override;
    int checkState(int row, int column) const override;
    void setCheckState(int row, int column, int state) override;
    void setBackColour(int firstRow, int firstColumn, int lastRow, int lastColumn, uint32_t rgb) override;
    uint32_t backColour(int row, int column) const override;
    uint32_t normalBackColour() const override { return kNormalColour; }
    uint32_t fixedBackColour() const override { return kFixedColour; }
    void applyGeneralSettings() override { ++cGeneralSettings; }
    void setHover(int hover) override { cHover = hover; }

    static constexpr uint32_t kNormalColour = 0xFFFFFF;
    static constexpr uint32_t kFixedColour = 0xC0C0C0;

private:
    struct Cell {
        std::string text;
        int check = kUnchecked;
        uint32_t colour = kNormalColour;
    };
    struct Row {
        std::vector<Cell> cells;
        int data = 0;
    };
    struct Column {
        int width = 600;
        int alignment = kAlignLeftCentre;
        bool checkBoxes = false;
        std::string list;
        std::string key;
    };

    bool inside(int row, int column) const;
    Row emptyRow() const;
    // Brings the cursor to an editable cell and raises 21 and 22; true when the editor is open.
    bool openEditor(int row, int column);
    // Puts item `index` of the list in use into the open editor's cell and raises 50 and 24.
    bool finishChoice(int row, int column, int index);

    GridListener* cListener = nullptr;
    mutable uint64_t cTextReads = 0;
    std::vector<Row> cRows;
    std::vector<Column> cColumns;
    int cFixedRows = 0;
    int cFixedColumns = 0;
    int cCursorRow = 0;
    int cCursorColumn = 0;
    int cMouseRow = -1;
    int cMouseColumn = -1;
    bool cEditListSet = false;
    std::string cEditList;
    std::string cActiveList;
    bool cStartedAtOnce = false;
    int cChosenItem = -1;
    int cClosedEdits = 0;
    int cHover = 0;
    int cGeneralSettings = 0;
};

} // namespace stimforge
