#pragma once
// How a QtGrid's cells are drawn and edited: header cells in the fixed colour, a "..." button in the
// cells of button columns, and an editor by the list in use: a drop-down list of the shown texts (the
// cell receives the code) or a line of plain text. What an editor writes is handed to the grid, which
// raises the events once the editor has closed.
#include "GridList.h"

#include <QComboBox>
#include <QStyledItemDelegate>

#include <vector>

namespace stimforge {

class QtGrid;

// The drop-down list editor. A choice from its list ends the edit at once; the arrow keys open the
// list instead of stepping through it, so that no item is chosen by passing over it. One that takes a
// typed text besides its items has a line to type into, which Return ends as in a plain cell.
class GridListEditor : public QComboBox {
    Q_OBJECT
public:
    GridListEditor(QWidget* parent, std::vector<GridListItem> items, bool typedText = false);
    const std::vector<GridListItem>& items() const { return cItems; }
    // The index the user chose, -1 when none.
    int chosen() const { return cChosen; }
    // Whether the user typed into the line of an editor that takes a typed text.
    bool typed() const { return cTyped; }
    int indexOfCode(const std::string& code) const;

Q_SIGNALS:
    void choiceMade();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<GridListItem> cItems;
    int cChosen = -1;
    bool cTyped = false;
};

class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridCellDelegate(QtGrid& grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Ends the edit keeping what was typed.
    void commitAndClose(QWidget* editor);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QtGrid& cGrid;
};

} // namespace stimforge
