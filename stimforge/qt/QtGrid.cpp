#include "QtGrid.h"

#include "DialogUnits.h"
#include "GridCellDelegate.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace stimforge {

namespace {

// A colour the page gave a cell, kept apart from the one shown by default.
constexpr int kExplicitColourRole = Qt::UserRole + 1;
// The bytes a page put into a cell when they are no UTF-8 (a workbook of 8-bit text in a code page such as
// Windows-1252): the cell shows them as Latin-1 and gives them back unchanged until the user edits it, so
// that saving the workbook again changes nothing the user did not change.
constexpr int kForeignBytesRole = Qt::UserRole + 2;
// New columns are wide enough for a short header such as "Time Units".
constexpr int kDefaultColumnTwips = 1100;

QColor colourOf(uint32_t rgb) {
    return QColor(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

// Grid alignment values count left, centre, right in threes, top, centre, bottom within each.
Qt::Alignment qtAlignment(int alignment) {
    if (alignment < 0 || alignment > 8)
        return Qt::AlignLeft | Qt::AlignVCenter;
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    return horizontal[alignment / 3] | vertical[alignment % 3];
}

template <class T> void rotateOne(std::vector<T>& items, int from, int to) {
    if (from < to)
        std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
    else
        std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
}

} // namespace

QtGrid::QtGrid(QWidget* parent)
    : QTableWidget(parent), cDelegate(new GridCellDelegate(*this)), cUnits(*this) {
    setItemDelegate(cDelegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The hidden headers draw nothing; drawing them would place every section again on each change of a
    // column's width.
    horizontalHeader()->setUpdatesEnabled(false);
    verticalHeader()->setUpdatesEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // TAB moves between the page's controls; the arrow keys move between cells.
    setTabKeyNavigation(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    measureFont();
}

QtGrid::~QtGrid() {
    // Editors closing while the table goes must not reach a page.
    cListener = nullptr;
}

int QtGrid::pixelsOfTwips(int twips) const {
    return std::max(1, cUnits.xOfTwips(twips));
}

void QtGrid::measureFont() {
    cUnits = DialogUnits(*this);
    // The widest printable Latin-1 character bounds the width of a text made of them.
    const QFontMetrics metrics = fontMetrics();
    cWidestCharacter = 1;
    for (char16_t c = 0x20; c <= 0xFF; ++c)
        if (c < 0x7F || c >= 0xA0)
            cWidestCharacter = std::max(cWidestCharacter, metrics.horizontalAdvance(QChar(c)));
    // The style's margins on both sides of a cell's text, and the grid line.
    cTextMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
}

void QtGrid::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measureFont();
    QTableWidget::changeEvent(event);
}

// --- cells ---

bool QtGrid::isFixedCell(int row, int column) const {
    return row < cFixedRows || column < cFixedColumns;
}

QTableWidgetItem& QtGrid::cell(int row, int column) {
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        // Styled before the table holds it: every change of a held item costs the table a search.
        it = new QTableWidgetItem;
        styleCell(*it, row, column);
        setItem(row, column, it);
    }
    return *it;
}

void QtGrid::styleCell(QTableWidgetItem& it, int row, int column) const {
    const bool fixed = isFixedCell(row, column);
    const ColumnInfo& info = cColumns[static_cast<size_t>(column)];
    Qt::ItemFlags flags = Qt::NoItemFlags;
    if (!fixed)
        flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                (info.checkBoxes ? Qt::NoItemFlags : Qt::ItemIsEditable);
    // The table tells of every change of flags, equal or not, and finds a held item by a search once rows
    // were inserted or removed before it: restyling a column of unchanged cells after a row was deleted
    // took time in the square of the rows.
    if (it.flags() != flags)
        it.setFlags(flags);
    QVariant explicitColour = it.data(kExplicitColourRole);
    uint32_t rgb = explicitColour.isValid() ? explicitColour.toUInt() : fixed ? kFixedColour : kNormalColour;
    it.setBackground(colourOf(rgb));
    it.setTextAlignment(fixed ? Qt::AlignCenter : qtAlignment(info.alignment));
    if (info.checkBoxes && !fixed) {
        if (!it.data(Qt::CheckStateRole).isValid())
            it.setData(Qt::CheckStateRole, Qt::Unchecked);
    } else if (!info.checkBoxes) {
        it.setData(Qt::CheckStateRole, QVariant());
    }
}

void QtGrid::restyleAll() {
    for (int r = 0; r < rows(); ++r)
        restyleRow(r);
}

void QtGrid::restyleRow(int row) {
    if (row < 0 || row >= rows())
        return;
    for (int c = 0; c < columns(); ++c)
        styleCell(cell(row, c), row, c);
}

QRect QtGrid::cellRect(int row, int column) const {
    return visualRect(model()->index(row, column));
}

QRect QtGrid::buttonRect(int row, int column) const {
    QRect rect = cellRect(row, column);
    int width = std::min(kButtonWidth, rect.width());
    return QRect(rect.right() - width + 1, rect.top(), width, rect.height());
}

bool QtGrid::hasCellButton(int column) const {
    return column >= 0 && column < columns() && cColumns[static_cast<size_t>(column)].list == kCellButtonList;
}

const std::string& QtGrid::columnListOf(int column) const {
    static const std::string none;
    return column >= 0 && column < columns() ? cColumns[static_cast<size_t>(column)].list : none;
}

int QtGrid::columnAlignmentOf(int column) const {
    return column >= 0 && column < columns() ? cColumns[static_cast<size_t>(column)].alignment : 0;
}

bool QtGrid::hasCheckBoxesIn(int column) const {
    return column >= 0 && column < columns() && cColumns[static_cast<size_t>(column)].checkBoxes;
}

// --- size ---

void QtGrid::setRows(int count) {
    count = std::max(count, 0);
    int before = rows();
    setRowCount(count);
    cRowData.resize(static_cast<size_t>(count), 0);
    for (int r = before; r < count; ++r)
        for (int c = 0; c < columns(); ++c)
            cell(r, c);
    placeCursorAtStart();
}

void QtGrid::setColumns(int count) {
    count = std::max(count, 0);
    const int before = columns();
    if (count < before) {
        // The columns past the count go with their cells: a column added later starts empty. The table
        // keeps them, hidden, to grow into again: it takes columns out one row at a time, moving every cell
        // behind each row, and a picker's choice that cut the add column off and put it back took seconds
        // with ten thousand rows.
        // A cursor in a column cut off goes to the last column kept, as the table moves it when columns go.
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.column() >= count) {
            selectionModel()->select(current, QItemSelectionModel::Deselect);
            if (count > 0)
                selectionModel()->setCurrentIndex(model()->index(current.row(), count - 1),
                                                  QItemSelectionModel::NoUpdate);
            else
                selectionModel()->clearCurrentIndex();
        }
        {
            const QSignalBlocker quiet(model());
            for (int r = 0; r < rows(); ++r)
                for (int c = count; c < before; ++c)
                    setItem(r, c, nullptr);
        }
        for (int c = count; c < before; ++c)
            setColumnHidden(c, true);
        viewport()->update();
    } else if (count > columnCount()) {
        // The table moves every cell behind the new column of each row, so a grid that grew one column at
        // a time (a workbook's signals) took time in the square of its columns. It grows by doubling
        // instead, and the columns not yet in use are hidden.
        const int first = columnCount();
        const int capacity = std::max(count, 2 * first);
        growColumnsTo(capacity);
        for (int c = std::max(first, count); c < capacity; ++c)
            setColumnHidden(c, true);
    }
    cColumns.resize(static_cast<size_t>(count));
    for (int c = before; c < count; ++c) {
        if (isColumnHidden(c))
            setColumnHidden(c, false);
        QTableWidget::setColumnWidth(c, pixelsOfTwips(kDefaultColumnTwips));
        for (int r = 0; r < rows(); ++r)
            cell(r, c);
    }
    placeCursorAtStart();
}

void QtGrid::growColumnsTo(int capacity) {
    const int rowCount = rows();
    const int held = columnCount();
    // Below a few hundred rows the table's own moves cost less than taking every cell out and back.
    constexpr int kRowsWorthRebuilding = 256;
    if (rowCount < kRowsWorthRebuilding || held == 0) {
        setColumnCount(capacity);
        return;
    }
    // The table makes room for new columns one row at a time, moving every cell behind each row: with
    // thousands of rows that took time in the square of the rows (10,000 rows of 64 columns grew to 128 in
    // 0.6 s, 30,000 rows in 9 s). The cells are taken out, the columns added to the rows emptied, and the
    // cells put back; the cursor and the scroll position stay where they were.
    const QModelIndex current = currentIndex();
    const int currentRow = current.row();
    const int currentColumn = current.column();
    const bool currentSelected = current.isValid() && selectionModel()->isSelected(current);
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    std::vector<QTableWidgetItem*> cells(static_cast<size_t>(rowCount) * static_cast<size_t>(held));
    {
        const QSignalBlocker quiet(model());
        for (int r = 0; r < rowCount; ++r)
            for (int c = 0; c < held; ++c)
                cells[static_cast<size_t>(r) * static_cast<size_t>(held) + static_cast<size_t>(c)] =
                    takeItem(r, c);
    }
    setRowCount(0);
    setColumnCount(capacity);
    setRowCount(rowCount);
    {
        const QSignalBlocker quiet(model());
        for (int r = 0; r < rowCount; ++r)
            for (int c = 0; c < held; ++c)
                setItem(r, c,
                        cells[static_cast<size_t>(r) * static_cast<size_t>(held) + static_cast<size_t>(c)]);
    }
    if (current.isValid())
        selectionModel()->setCurrentIndex(model()->index(currentRow, currentColumn),
                                          currentSelected ? QItemSelectionModel::ClearAndSelect
                                                          : QItemSelectionModel::NoUpdate);
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
    viewport()->update();
}

void QtGrid::placeCursorAtStart() {
    // A new grid's cursor stands on its first cell, a header cell, so that the user's first move is a
    // move from there that the page may answer (the Register pages make their first row on it).
    if (!currentIndex().isValid() && rows() > 0 && columns() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
}

void QtGrid::setFixedRows(int count) {
    cFixedRows = std::max(count, 0);
    restyleAll();
}

void QtGrid::setFixedColumns(int count) {
    cFixedColumns = std::max(count, 0);
    restyleAll();
}

// --- cursor ---

int QtGrid::cursorRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int QtGrid::cursorColumn() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void QtGrid::selectCell(int row, int column) {
    if (!inside(row, column))
        return;
    // The view refuses the cursor on a header cell, which it takes as disabled; a page that parks the
    // cursor there (the Advanced page's grid left for the other) relies on the user's next click being a
    // move it hears of.
    if (isFixedCell(row, column)) {
        selectionModel()->setCurrentIndex(model()->index(row, column), QItemSelectionModel::ClearAndSelect);
        return;
    }
    setCurrentCell(row, column);
}

// --- text ---

std::string QtGrid::text(int row, int column) const {
    QTableWidgetItem* it = inside(row, column) ? item(row, column) : nullptr;
    if (!it)
        return std::string();
    const QByteArray foreign = it->data(kForeignBytesRole).toByteArray();
    if (!foreign.isEmpty() && it->text() == QString::fromLatin1(foreign))
        return foreign.toStdString();
    return it->text().toStdString();
}

void QtGrid::setText(int row, int column, const std::string& text) {
    if (!inside(row, column))
        return;
    QTableWidgetItem& it = cell(row, column);
    const QByteArray bytes = QByteArray::fromStdString(text);
    QString shown = QString::fromUtf8(bytes);
    if (shown.toUtf8() == bytes) {
        it.setData(kForeignBytesRole, QVariant());
    } else {
        shown = QString::fromLatin1(bytes);
        it.setData(kForeignBytesRole, bytes);
    }
    it.setText(shown);
    widenFor(column, shown);
}

// --- columns ---

void QtGrid::setColumnWidth(int column, int width) {
    if (column >= 0 && column < columns()) {
        applyWidth(column, pixelsOfTwips(width));
        widenForTexts(column);
        widenForList(column);
    }
}

void QtGrid::widenForList(int column) {
    // A grid without scroll bars opens its list editors within its columns, the cell as wide as its list.
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return;
    const int needed = listEditorWidth(columnListOf(column));
    if (columnWidth(column) < needed)
        applyWidth(column, needed);
}

void QtGrid::applyWidth(int column, int pixels) {
    QTableWidget::setColumnWidth(column, pixels);
    // A grid without scroll bars shows all its columns: its least size follows them.
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        updateGeometry();
}

// Widths are given for a dialog font, and a user's font may be wider: a text cut short ("Click h...",
// "STATU..." for STATUS.C or STATUS.Z, "PC = b..." for a program label) tells the user nothing, so a
// column is never narrower than the texts it shows.
int QtGrid::widthShowing(int column, const QString& text) const {
    if (text.isEmpty())
        return 0;
    return fontMetrics().horizontalAdvance(text.left(kLongestMeasuredText)) + cTextMargins +
           (hasCellButton(column) ? kButtonWidth : 0);
}

bool QtGrid::surelyFits(int column, const QString& text, int width) const {
    // No text of Latin-1 characters is wider than as many of the widest of them, so most texts are known to
    // fit without measuring them; other characters may even come from another font, and are measured.
    const qsizetype measured = std::min<qsizetype>(text.size(), kLongestMeasuredText);
    for (qsizetype i = 0; i < measured; ++i)
        if (text[i].unicode() > 0xFF || text[i].unicode() < 0x20)
            return false;
    return measured * cWidestCharacter + cTextMargins + (hasCellButton(column) ? kButtonWidth : 0) <= width;
}

void QtGrid::widenFor(int column, const QString& text) {
    const int width = columnWidth(column);
    if (text.isEmpty() || surelyFits(column, text, width))
        return;
    const int needed = widthShowing(column, text);
    if (width < needed)
        applyWidth(column, needed);
}

int QtGrid::widestText(int column, int atLeast) const {
    int widest = atLeast;
    for (int r = 0; r < rows(); ++r)
        if (QTableWidgetItem* it = item(r, column); it && !surelyFits(column, it->text(), widest))
            widest = std::max(widest, widthShowing(column, it->text()));
    return widest;
}

void QtGrid::widenForTexts(int column) {
    const int width = columnWidth(column);
    const int needed = widestText(column, width);
    if (needed > width)
        applyWidth(column, needed);
}

void QtGrid::setColumnAlignment(int column, int alignment) {
    if (column < 0 || column >= columns())
        return;
    cColumns[static_cast<size_t>(column)].alignment = alignment;
    for (int r = 0; r < rows(); ++r)
        styleCell(cell(r, column), r, column);
}

void QtGrid::setColumnCheckBoxes(int column, bool checkBoxes) {
    if (column < 0 || column >= columns())
        return;
    cColumns[static_cast<size_t>(column)].checkBoxes = checkBoxes;
    for (int r = 0; r < rows(); ++r)
        styleCell(cell(r, column), r, column);
}

void QtGrid::moveColumn(int from, int to) {
    if (from < 0 || from >= columns() || to < 0 || to >= columns() || from == to)
        return;
    // Only the columns from one place to the other change. Rotating every column of every row, each cell
    // with the table's notice of it and a repaint, made a signal added to the Advanced page's thousands of
    // triggers take seconds, and a hundred of them minutes; the notices are held back and the view drawn
    // once instead.
    const int first = std::min(from, to);
    const int last = std::max(from, to);
    const int span = last - first + 1;
    std::vector<int> widths;
    for (int c = first; c <= last; ++c)
        widths.push_back(columnWidth(c));
    rotateOne(widths, from - first, to - first);
    rotateOne(cColumns, from, to);
    {
        const QSignalBlocker quiet(model());
        std::vector<QTableWidgetItem*> cells(static_cast<size_t>(span));
        for (int r = 0; r < rows(); ++r) {
            for (int c = first; c <= last; ++c)
                cells[static_cast<size_t>(c - first)] = takeItem(r, c);
            rotateOne(cells, from - first, to - first);
            for (int c = first; c <= last; ++c)
                setItem(r, c, cells[static_cast<size_t>(c - first)]);
            for (int c = first; c <= last; ++c)
                styleCell(cell(r, c), r, c);
        }
    }
    for (int c = first; c <= last; ++c)
        QTableWidget::setColumnWidth(c, widths[static_cast<size_t>(c - first)]);
    viewport()->update();
}

void QtGrid::fitColumnWidths(int first, int last) {
    // Every row counts, not only those in view, and a hostile text is measured no further than a title.
    const int least = horizontalHeader()->minimumSectionSize();
    for (int c = std::max(first, 0); c <= last && c < columns(); ++c)
        applyWidth(c, widestText(c, least));
}

void QtGrid::setColumnList(int column, const std::string& list) {
    if (column >= 0 && column < columns()) {
        cColumns[static_cast<size_t>(column)].list = list;
        viewport()->update();
        widenForList(column);
    }
}

int QtGrid::listEditorWidth(const std::string& list) const {
    if (list.empty() || list == kCellButtonList)
        return 0;
    int widest = 0;
    for (const GridListItem& item : parseGridList(list))
        widest = std::max(widest, fontMetrics().horizontalAdvance(
                                      QString::fromStdString(item.shown).left(kLongestMeasuredText)));
    QStyleOptionComboBox option;
    option.initFrom(this);
    return style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, fontMetrics().height()), this)
        .width();
}

QSize QtGrid::minimumSizeHint() const {
    // With scroll bars any size shows the cells; the page's dialog gives the grid its size.
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return QSize(0, 0);
    // Without them every column that shows a text or opens a list is in view.
    int right = 0;
    int x = 0;
    for (int c = 0; c < columns(); ++c) {
        x += columnWidth(c);
        bool shows = !columnListOf(c).empty();
        for (int r = 0; r < rows() && !shows; ++r)
            shows = item(r, c) && !item(r, c)->text().isEmpty();
        if (shows)
            right = x;
    }
    const int bottom = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && rows() > 0 ? rowHeight(0) : 0;
    return QSize(right + 2 * frameWidth(), bottom + 2 * frameWidth());
}

void QtGrid::setColumnKey(int column, const std::string& key) {
    if (column >= 0 && column < columns())
        cColumns[static_cast<size_t>(column)].key = key;
}

int QtGrid::findColumnKey(const std::string& key) const {
    if (key.empty())
        return -1;
    for (int c = 0; c < columns(); ++c)
        if (cColumns[static_cast<size_t>(c)].key == key)
            return c;
    return -1;
}

// --- editing ---

void QtGrid::setEditList(const std::string& list) {
    cEditListSet = true;
    cEditList = list;
}

std::string QtGrid::itemText(int index) const {
    std::vector<GridListItem> items = parseGridList(cActiveList);
    if (index < 0 || index >= static_cast<int>(items.size()))
        return std::string();
    return items[static_cast<size_t>(index)].code;
}

void QtGrid::closeEdit() {
    if (cOpenEditor)
        cDelegate->commitAndClose(cOpenEditor);
}

bool QtGrid::askBeforeEdit(int row, int column) {
    cEditStart = {row, column, text(row, column), text(row, column)};
    cEditListSet = false;
    cEditList.clear();
    cStartAtOnce = false;
    cTypedText = false;
    cChosenItem = -1;
    bool cancel = false;
    if (cListener)
        cListener->cellAboutToBeEdited(*this, row, column, cancel);
    cActiveList = cEditListSet ? cEditList : columnListOf(column);
    return !cancel;
}

bool QtGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A click on the current cell waits for a possible double-click and then asks again.
    const bool opens =
        trigger == AllEditTriggers || (trigger != SelectedClicked && (trigger & editTriggers()));
    if (!opens || !index.isValid() || state() == EditingState || isFixedCell(index.row(), index.column()) ||
        hasCheckBoxesIn(index.column()))
        return QTableWidget::edit(index, trigger, event);
    const int row = index.row();
    const int column = index.column();
    if (!cOpeningAtOnce && !askBeforeEdit(row, column)) {
        cEditStart = EditStart();
        return false;
    }
    bool cancel = false;
    if (cListener)
        cListener->editingStarts(*this, row, column, cancel);
    // A page that refuses the edit has had its say on the cell.
    if (cancel || !inside(row, column)) {
        cEditStart = EditStart();
        return false;
    }
    cEditStart.opened = text(row, column);
    if (QTableWidget::edit(model()->index(row, column), trigger, event))
        return true;
    restoreAbandoned();
    return false;
}

void QtGrid::restoreAbandoned() {
    const EditStart start = cEditStart;
    cEditStart = EditStart();
    if (inside(start.row, start.column) && text(start.row, start.column) == start.opened &&
        start.before != start.opened)
        setText(start.row, start.column, start.before);
}

bool QtGrid::hasValue(const PendingEdit& pending, QAbstractItemDelegate::EndEditHint hint) {
    if (pending.row < 0 || hint == QAbstractItemDelegate::RevertModelCache)
        return false;
    // Return and TAB take the editor's text as it stands; the focus going elsewhere (another window,
    // another page, a button's mnemonic) takes only what the user typed or chose.
    return hint != QAbstractItemDelegate::NoHint || pending.given;
}

void QtGrid::editWritten(int row, int column, bool fromList, int chosen, bool given) {
    cPending = {row, column, fromList, chosen, given};
    if (QTableWidgetItem* it = item(row, column))
        widenFor(column, it->text());
}

void QtGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const PendingEdit pending = cPending;
    cPending = PendingEdit();
    cOpenEditor = nullptr;
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    const bool previous = hint == QAbstractItemDelegate::EditPreviousItem;
    // The next cell is entered only after the page has seen the edit.
    QTableWidget::closeEditor(editor, next || previous ? QAbstractItemDelegate::NoHint : hint);
    if (!hasValue(pending, hint)) {
        restoreAbandoned();
        return;
    }
    cEditStart = EditStart();
    if (cListener) {
        if (pending.fromList) {
            cChosenItem = pending.chosen;
            cListener->listItemChosen(*this, pending.row, pending.column);
        }
        if (cListener)
            cListener->cellEdited(*this, pending.row, pending.column);
    }
    if (next || previous) {
        QModelIndex to = moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier);
        if (to.isValid() && to != currentIndex())
            setCurrentIndex(to);
    }
}

void QtGrid::clickedInto() {
    const int row = cursorRow();
    const int column = cursorColumn();
    if (!cListener || !inside(row, column) || isFixedCell(row, column) || hasCheckBoxesIn(column))
        return;
    if (!askBeforeEdit(row, column)) {
        cEditStart = EditStart();
        return;
    }
    // The editor waits for a key or a second click, which asks the page again.
    if (!cStartAtOnce) {
        cEditStart.opened = text(row, column);
        restoreAbandoned();
        return;
    }
    cOpeningAtOnce = true;
    edit(model()->index(row, column), AllEditTriggers, nullptr);
    cOpeningAtOnce = false;
}

void QtGrid::toggleCheck(int row, int column) {
    if (!askBeforeEdit(row, column))
        return;
    setCheckState(row, column, checkState(row, column) == kChecked ? kUnchecked : kChecked);
    if (cListener)
        cListener->cellEdited(*this, row, column);
}

void QtGrid::pressButton(int row, int column) {
    if (!isFixedCell(row, column) && !userMoveTo(model()->index(row, column)))
        return;
    if (cListener)
        cListener->cellButtonPressed(*this, row, column);
}

// --- the cursor moved by the user ---

void QtGrid::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    // The cursor shows where it stands as soon as the grid has the focus, not only after a first move.
    const QModelIndex current = currentIndex();
    if (current.isValid() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    viewport()->update();
}

void QtGrid::focusOutEvent(QFocusEvent* event) {
    QTableWidget::focusOutEvent(event);
    viewport()->update();
}

bool QtGrid::showsAsCurrent(const QModelIndex& index) const {
    return hasFocus() && index == currentIndex();
}

QModelIndex QtGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex from = currentIndex();
    QModelIndex to = QTableWidget::moveCursor(action, modifiers);
    if (!to.isValid() || isFixedCell(to.row(), to.column()))
        return from;
    // Entering the grid for the first time moves from nowhere: nothing to ask.
    if (!from.isValid() || to == from || !cListener)
        return to;
    bool cancel = false;
    cListener->cursorAboutToMove(*this, from.row(), from.column(), to.row(), to.column(), cancel);
    return cancel ? currentIndex() : to;
}

bool QtGrid::userMoveTo(const QModelIndex& target) {
    if (!target.isValid() || isFixedCell(target.row(), target.column()))
        return false;
    const QModelIndex from = currentIndex();
    if (target == from)
        return true;
    bool cancel = false;
    if (cListener && from.isValid())
        cListener->cursorAboutToMove(*this, from.row(), from.column(), target.row(), target.column(), cancel);
    if (cancel)
        return false;
    if (inside(target.row(), target.column()))
        setCurrentCell(target.row(), target.column());
    return true;
}

void QtGrid::keyPressEvent(QKeyEvent* event) {
    // A key that leaves a cell being edited (the editor passes on those it has no use for) ends the
    // edit first, as TAB does: the page decides on the move with the typed text in the cell.
    const bool wasEditing = state() == EditingState && cOpenEditor;
    if (wasEditing && leavesTheCell(*event))
        closeEdit();
    // The page switch is the tab host's, which the key reaches through the grid's parents. After an
    // edit it is handed on from here: the editor it was sent to is gone once the page has seen the edit
    // (a message box of the page deletes it), and a key whose receiver is gone goes no further.
    if (switchesThePage(*event)) {
        QPointer<QWidget> parent(parentWidget());
        if (wasEditing && parent) {
            QKeyEvent onward(event->type(), event->key(), event->modifiers(), event->text());
            QCoreApplication::sendEvent(parent, &onward);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    const QModelIndex index = currentIndex();
    if (state() != EditingState && index.isValid()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            edit(index, EditKeyPressed, event);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Space && hasCheckBoxesIn(index.column())) {
            toggleCheck(index.row(), index.column());
            event->accept();
            return;
        }
        // F4 presses the cell's button from the keyboard: a file column's browse button, the column that
        // adds signals.
        if (event->key() == Qt::Key_F4 && !isFixedCell(index.row(), index.column())) {
            if (cListener)
                cListener->cellButtonPressed(*this, index.row(), index.column());
            event->accept();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

bool QtGrid::switchesThePage(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) &&
           (event.modifiers() & Qt::ControlModifier);
}

bool QtGrid::leavesTheCell(const QKeyEvent& event) {
    if (switchesThePage(event))
        return true;
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// --- the mouse ---

int QtGrid::buttonState(Qt::MouseButtons buttons) const {
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

int QtGrid::shiftState(Qt::KeyboardModifiers modifiers) const {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

void QtGrid::setMouseCell(const QPoint& position) {
    cMouseRow = rowAt(position.y());
    cMouseColumn = columnAt(position.x());
    if (cMouseRow < 0 || cMouseColumn < 0)
        cMouseRow = cMouseColumn = -1;
}

void QtGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    setMouseCell(position);
    if (cListener)
        cListener->mousePressed(*this, buttonState(event->buttons()), shiftState(event->modifiers()),
                                position.x(), position.y());
    const QModelIndex index = indexAt(position);
    event->accept();
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        if (!index.isValid())
            QTableWidget::mousePressEvent(event);
        return;
    }
    const int row = index.row();
    const int column = index.column();
    if (hasCellButton(column) && !isFixedCell(row, column) && buttonRect(row, column).contains(position)) {
        pressButton(row, column);
        return;
    }
    if (isFixedCell(row, column))
        return;
    if (hasCheckBoxesIn(column)) {
        if (userMoveTo(index) && inside(row, column))
            toggleCheck(row, column);
        return;
    }
    const QModelIndex before = currentIndex();
    if (index != before) {
        bool cancel = false;
        if (cListener && before.isValid())
            cListener->cursorAboutToMove(*this, before.row(), before.column(), row, column, cancel);
        if (cancel) {
            // A page that sent the cursor elsewhere instead has still brought the click to a cell.
            if (currentIndex() != before)
                clickedInto();
            return;
        }
    }
    QTableWidget::mousePressEvent(event);
    if (currentIndex() != before)
        clickedInto();
}

void QtGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // On a header or a cell button the second click is one more press.
    if (!index.isValid() || isFixedCell(index.row(), index.column()) ||
        (hasCellButton(index.column()) &&
         buttonRect(index.row(), index.column()).contains(event->position().toPoint())) ||
        hasCheckBoxesIn(index.column())) {
        mousePressEvent(event);
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

void QtGrid::mouseMoveEvent(QMouseEvent* event) {
    // The table's own dragging would move the cursor past the pages' veto: it is not passed on.
    const QPoint position = event->position().toPoint();
    setMouseCell(position);
    if (cListener)
        cListener->mouseMoved(*this, buttonState(event->buttons()), shiftState(event->modifiers()),
                              position.x(), position.y());
    event->accept();
}

bool QtGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave)
        cMouseRow = cMouseColumn = -1;
    return QTableWidget::viewportEvent(event);
}

// --- rows ---

void QtGrid::addRow(int index, const std::string& firstCell) {
    index = std::clamp(index, 0, rows());
    insertRow(index);
    cRowData.insert(cRowData.begin() + index, 0);
    for (int c = 0; c < columns(); ++c)
        cell(index, c);
    // Only a row pushed out of the header rows changes its style; restyling every row made loading a
    // workbook of some thousand rows take minutes.
    if (index < cFixedRows)
        restyleRow(cFixedRows);
    if (columns() > 0)
        setText(index, 0, firstCell);
}

void QtGrid::removeRow(int index) {
    if (index < 0 || index >= rows())
        return;
    QTableWidget::removeRow(index);
    cRowData.erase(cRowData.begin() + index);
    // Only a row pulled up into the header rows changes its style.
    if (index < cFixedRows)
        restyleRow(cFixedRows - 1);
}

int QtGrid::findRow(const std::string& text, int column, int startRow) const {
    if (column < 0 || column >= columns())
        return -1;
    for (int r = std::max(startRow, 0); r < rows(); ++r)
        if (this->text(r, column) == text)
            return r;
    return -1;
}

int QtGrid::rowData(int row) const {
    return row >= 0 && row < rows() ? cRowData[static_cast<size_t>(row)] : 0;
}

void QtGrid::setRowData(int row, int value) {
    if (row >= 0 && row < rows())
        cRowData[static_cast<size_t>(row)] = value;
}

// --- check boxes and colours ---

int QtGrid::checkState(int row, int column) const {
    QTableWidgetItem* it = inside(row, column) ? item(row, column) : nullptr;
    return it && it->data(Qt::CheckStateRole).toInt() == Qt::Checked ? kChecked : kUnchecked;
}

void QtGrid::setCheckState(int row, int column, int state) {
    if (inside(row, column))
        cell(row, column).setData(Qt::CheckStateRole, state == kChecked ? Qt::Checked : Qt::Unchecked);
}

void QtGrid::setBackColour(int firstRow, int firstColumn, int lastRow, int lastColumn, uint32_t rgb) {
    for (int r = std::max(firstRow, 0); r <= lastRow && r < rows(); ++r) {
        for (int c = std::max(firstColumn, 0); c <= lastColumn && c < columns(); ++c) {
            QTableWidgetItem& it = cell(r, c);
            it.setData(kExplicitColourRole, static_cast<uint>(rgb));
            it.setBackground(colourOf(rgb));
        }
    }
}

uint32_t QtGrid::backColour(int row, int column) const {
    QTableWidgetItem* it = inside(row, column) ? item(row, column) : nullptr;
    if (it && it->data(kExplicitColourRole).isValid())
        return it->data(kExplicitColourRole).toUInt();
    return inside(row, column) && isFixedCell(row, column) ? kFixedColour : kNormalColour;
}

// --- settings ---

void QtGrid::applyGeneralSettings() {
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void QtGrid::setHover(int hover) {
    if (hover == cHover)
        return;
    cHover = hover;
    if (hover)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

} // namespace stimforge
