#pragma once
// The grid of the stimulus pages on a QTableWidget. Header rows and columns are ordinary cells shown in
// the fixed-cell colour that the cursor cannot enter; the table's own headers are hidden. The user's
// clicks, keys and edits raise the events of Grid.h in the order it gives; a page answers them through
// its GridListener, and may veto a cursor move or an edit.
#include "DialogUnits.h"
#include "Grid.h"

#include <QPointer>
#include <QTableWidget>

#include <string>
#include <vector>

namespace stimforge {

class GridCellDelegate;
class GridListEditor;

class QtGrid : public QTableWidget, public Grid {
    Q_OBJECT
public:
    explicit QtGrid(QWidget* parent = nullptr);
    ~QtGrid() override;

    // --- what the user sees (for tests and the delegate) ---
    // The cell's rectangle in the viewport, and the one of its button ("..." columns).
    QRect cellRect(int row, int column) const;
    QRect buttonRect(int row, int column) const;
    bool hasCellButton(int column) const;
    bool isFixedCell(int row, int column) const;
    // The cell the cursor stands on while the grid has the focus, a header cell included (before the
    // user's first move): it is drawn as the current cell.
    bool showsAsCurrent(const QModelIndex& index) const;
    const std::string& columnListOf(int column) const;
    int columnAlignmentOf(int column) const;
    bool hasCheckBoxesIn(int column) const;
    int hover() const { return cHover; }
    bool isEditing() const { return state() == EditingState; }
    QWidget* openEditor() const { return cOpenEditor; }
    // The list the open (or last) editor offers and whether the page asked for it at once.
    const std::string& activeList() const { return cActiveList; }
    bool startedAtOnce() const { return cStartAtOnce; }
    int pixelsOfTwips(int twips) const;
    // The width a list editor needs to show every item of `list` whole (0 for no list).
    int listEditorWidth(const std::string& list) const;
    // Texts are measured up to this length: past a window's width a text is cut anyway, and one from a
    // hostile workbook may be megabytes long.
    static constexpr int kLongestMeasuredText = 260;
    static constexpr int kButtonWidth = 20;

    QSize minimumSizeHint() const override;
    // Ctrl+TAB and Ctrl+Shift+TAB: the builder's next or previous page, from a cell's editor too.
    static bool switchesThePage(const QKeyEvent& event);

    // --- Grid ---
    void setListener(GridListener* listener) override { cListener = listener; }
    int rows() const override { return rowCount(); }
    void setRows(int count) override;
    // The columns in use; the table may hold more, hidden, to grow into.
    int columns() const override { return static_cast<int>(cColumns.size()); }
    void setColumns(int count) override;
    int fixedRows() const override { return cFixedRows; }
    void setFixedRows(int count) override;
    int fixedColumns() const override { return cFixedColumns; }
    void setFixedColumns(int count) override;
    int cursorRow() const override;
    int cursorColumn() const override;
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
    void startEdit() override { cStartAtOnce = true; }
    void allowTypedText() override { cTypedText = true; }
    // Whether the open (or last) list editor takes a typed text besides its items.
    bool takesTypedText() const { return cTypedText; }
    int chosenItem() const override { return cChosenItem; }
    void setChosenItem(int index) override { cChosenItem = index; }
    std::string itemText(int index) const override;
    void closeEdit() override;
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
    void applyGeneralSettings() override;
    void setHover(int hover) override;

    static constexpr uint32_t kNormalColour = 0xFFFFFF;
    static constexpr uint32_t kFixedColour = 0xD4D0C8;

protected:
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class GridCellDelegate;

    struct ColumnInfo {
        int alignment = kAlignLeftCentre;
        bool checkBoxes = false;
        std::string list;
        std::string key;
    };
    // An edit the delegate wrote into a cell, raised once its editor has closed.
    struct PendingEdit {
        int row = -1;
        int column = -1;
        bool fromList = false;
        int chosen = -1;
        // The user typed or chose something: the edit has a value even when it ends by the focus going.
        bool given = false;
    };
    // A cell as it stood before the page was asked about editing it, and as its editor opened: what the
    // page put in for the edit (a placeholder emptied, a "0" for an empty value) goes again when the user
    // leaves the edit without a value.
    struct EditStart {
        int row = -1;
        int column = -1;
        std::string before;
        std::string opened;
    };

    bool inside(int row, int column) const {
        return row >= 0 && column >= 0 && row < rows() && column < columns();
    }
    QTableWidgetItem& cell(int row, int column);
    void styleCell(QTableWidgetItem& item, int row, int column) const;
    void restyleAll();
    void restyleRow(int row);
    void measureFont();
    void applyWidth(int column, int pixels);
    // The width a cell of the column needs to show the text whole.
    int widthShowing(int column, const QString& text) const;
    // True when the text fits into the width for certain, without measuring it.
    bool surelyFits(int column, const QString& text, int width) const;
    // Makes the column wide enough for the text, or for every text it holds.
    void widenFor(int column, const QString& text);
    void widenForTexts(int column);
    void widenForList(int column);
    // The width the widest text of the column needs, at least `atLeast`.
    int widestText(int column, int atLeast) const;
    // Gives the table `capacity` columns, the cells, the cursor and the scroll position kept.
    void growColumnsTo(int capacity);
    void placeCursorAtStart();
    // The user moves the cursor to `target`: event 6 may veto it; true when the cursor stands there.
    bool userMoveTo(const QModelIndex& target);
    // A click that brought the cursor to a cell starts an edit there: the grid asks whether the cell may be
    // edited and opens the editor at once when the page says so; otherwise the editor waits for a key
    // (or a second click), which asks again.
    void clickedInto();
    // Raises 21 for the current cell; false when the page cancels.
    bool askBeforeEdit(int row, int column);
    // Puts back the text of the cell whose edit the user left without a value (Escape, or no key typed
    // and no item chosen before the focus went), unless something else wrote the cell meanwhile.
    void restoreAbandoned();
    static bool hasValue(const PendingEdit& pending, QAbstractItemDelegate::EndEditHint hint);
    // The keys that move the cursor out of a cell whose editor has no use for them.
    static bool leavesTheCell(const QKeyEvent& event);
    void toggleCheck(int row, int column);
    void pressButton(int row, int column);
    void setMouseCell(const QPoint& position);
    int buttonState(Qt::MouseButtons buttons) const;
    int shiftState(Qt::KeyboardModifiers modifiers) const;
    // Called by the delegate.
    void editorOpened(QWidget* editor) { cOpenEditor = editor; }
    void editWritten(int row, int column, bool fromList, int chosen, bool given);

    GridListener* cListener = nullptr;
    GridCellDelegate* cDelegate = nullptr;
    std::vector<ColumnInfo> cColumns;
    std::vector<int> cRowData;
    int cFixedRows = 0;
    int cFixedColumns = 0;
    int cMouseRow = -1;
    int cMouseColumn = -1;
    int cHover = 0;
    bool cEditListSet = false;
    std::string cEditList;
    std::string cActiveList;
    bool cStartAtOnce = false;
    bool cTypedText = false;
    bool cOpeningAtOnce = false;
    int cChosenItem = -1;
    QPointer<QWidget> cOpenEditor;
    PendingEdit cPending;
    EditStart cEditStart;
    DialogUnits cUnits;
    int cWidestCharacter = 1;
    int cTextMargins = 0;
};

} // namespace stimforge
