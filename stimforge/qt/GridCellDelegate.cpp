#include "GridCellDelegate.h"

#include "QtGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace stimforge {

GridListEditor::GridListEditor(QWidget* parent, std::vector<GridListItem> items, bool typedText)
    : QComboBox(parent), cItems(std::move(items)) {
    setEditable(typedText);
    if (typedText) {
        // What the user types stays as typed: no item is added, and none completes the text (an address
        // "b" is not the label "blink").
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        // The line's own modified flag is cleared by the box as its text changes: a text typed and left by
        // a click elsewhere would count as never typed.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { cTyped = true; });
    }
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const GridListItem& item : cItems)
        addItem(QString::fromStdString(item.shown));
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, [this](int index) {
        cChosen = index;
        Q_EMIT choiceMade();
    });
}

int GridListEditor::indexOfCode(const std::string& code) const {
    for (size_t i = 0; i < cItems.size(); ++i)
        if (cItems[i].code == code)
            return static_cast<int>(i);
    return -1;
}

void GridListEditor::keyPressEvent(QKeyEvent* event) {
    // A list would search its items for the TAB character; the grid ends the edit and switches the page.
    if (QtGrid::switchesThePage(*event)) {
        event->ignore();
        return;
    }
    bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (arrow && !(event->modifiers() & Qt::AltModifier)) {
        showPopup();
        return;
    }
    QComboBox::keyPressEvent(event);
}

GridCellDelegate::GridCellDelegate(QtGrid& grid) : QStyledItemDelegate(&grid), cGrid(grid) {}

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const std::string& list = cGrid.activeList();
    std::vector<GridListItem> items = parseGridList(list);
    QWidget* editor = nullptr;
    if (list != kCellButtonList && !items.empty()) {
        auto* combo = new GridListEditor(parent, std::move(items), cGrid.takesTypedText());
        auto* self = const_cast<GridCellDelegate*>(this);
        connect(combo, &GridListEditor::choiceMade, self, [self, combo] { self->commitAndClose(combo); });
        if (cGrid.startedAtOnce())
            QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
        editor = combo;
    } else {
        editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A line edit holds 32767 characters unless told otherwise: a longer cell (a workbook's long
        // comment) would come back from an edit cut short, even one that changed nothing.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
    }
    cGrid.editorOpened(editor);
    return editor;
}

void GridCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const std::string text = index.data(Qt::EditRole).toString().toStdString();
    if (auto* combo = qobject_cast<GridListEditor*>(editor)) {
        combo->setCurrentIndex(combo->indexOfCode(text));
        if (combo->isEditable() && combo->currentIndex() < 0)
            combo->setEditText(QString::fromStdString(text));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    if (auto* combo = qobject_cast<GridListEditor*>(editor);
        combo && combo->isEditable() && combo->chosen() < 0) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        cGrid.editWritten(index.row(), index.column(), false, -1, combo->typed());
        return;
    }
    if (auto* combo = qobject_cast<GridListEditor*>(editor)) {
        int chosen = combo->chosen();
        if (chosen >= 0)
            model->setData(index, QString::fromStdString(combo->items()[static_cast<size_t>(chosen)].code),
                           Qt::EditRole);
        cGrid.editWritten(index.row(), index.column(), true, chosen, chosen >= 0);
        return;
    }
    bool typed = false;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        typed = line->isModified();
        model->setData(index, line->text(), Qt::EditRole);
    }
    cGrid.editWritten(index.row(), index.column(), false, -1, typed);
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem shown(option);
    // Header cells are disabled so that the cursor passes them by, yet they read as normal text; the
    // cursor stands on one only before the user's first move, and shows there too.
    if (cGrid.isFixedCell(index.row(), index.column())) {
        shown.state |= QStyle::State_Enabled;
        if (cGrid.showsAsCurrent(index))
            shown.state |= QStyle::State_Selected | QStyle::State_HasFocus;
        else
            shown.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }
    const bool withButton =
        cGrid.hasCellButton(index.column()) && !cGrid.isFixedCell(index.row(), index.column());
    const QRect buttonRect = withButton ? cGrid.buttonRect(index.row(), index.column()) : QRect();
    // A long file name is cut before the button, not hidden under it.
    if (withButton)
        shown.rect.setRight(buttonRect.left() - 1);
    QStyledItemDelegate::paint(painter, shown, index);
    if (!withButton)
        return;
    QStyleOptionButton button;
    button.rect = buttonRect;
    button.text = QStringLiteral("...");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QWidget* widget = cGrid.viewport();
    widget->style()->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The text of a button cell stands before its button.
    if (cGrid.hasCellButton(index.column()) && !cGrid.isFixedCell(index.row(), index.column()))
        size.rwidth() += QtGrid::kButtonWidth;
    return size;
}

void GridCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    auto* combo = qobject_cast<GridListEditor*>(editor);
    if (!combo)
        return;
    // A list editor shows its items whole: wider than its cell when they need it, reaching over the
    // cells to its right, or to its left at the grid's edge.
    QRect rect = editor->geometry();
    const int room = cGrid.viewport()->width();
    rect.setWidth(std::min(std::max(rect.width(), combo->sizeHint().width()), room));
    if (rect.right() >= room)
        rect.moveRight(room - 1);
    editor->setGeometry(rect);
}

bool GridCellDelegate::eventFilter(QObject* object, QEvent* event) {
    // Ctrl+TAB switches the builder's page, not the cell: the editor passes it on to the grid, which
    // ends the edit before the key goes on to the tab host.
    if (event->type() == QEvent::KeyPress && QtGrid::switchesThePage(*static_cast<QKeyEvent*>(event)))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

void GridCellDelegate::commitAndClose(QWidget* editor) {
    Q_EMIT commitData(editor);
    Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace stimforge
