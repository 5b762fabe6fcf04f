#include "DeviceTableWindow.h"

#include "FileNameText.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// The characters of a cell that the grid's width makes room for; device names and values are far shorter.
constexpr int LongestShownText = 32;

// A title bar without minimise and maximise. The close button must be named: a window that names no button
// leaves the desktop to choose its decorations, and it gives all of them.
constexpr Qt::WindowFlags TitleBar =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

DeviceTableWindow::DeviceTableWindow(QWidget* parent) : QDialog(parent, TitleBar), cGrid(new QTableWidget) {
    setObjectName("Form_kmcdef");
    setWindowTitle("KMC definitions");
    cGrid->setObjectName("grid");
    cGrid->setColumnCount(static_cast<int>(DeviceTableDialog::Columns));
    QStringList headers;
    for (const std::string& h : DeviceTableDialog::Headers)
        headers << QString::fromStdString(h);
    cGrid->setHorizontalHeaderLabels(headers);
    cGrid->verticalHeader()->hide();
    // The device names take the width they need; the six values share the rest, so that none is out of
    // view.
    cGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    // TAB moves on to the buttons, the arrow keys and Enter between cells: a grid that kept TAB would hold
    // the focus, and OK could not be reached without a mouse.
    cGrid->setTabKeyNavigation(false);

    auto* add = new QPushButton("Add New");
    add->setObjectName("knop_add");
    auto* ok = new QPushButton("OK");
    ok->setObjectName("knop_ok");
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("knop_cancel");
    auto* description = new QPlainTextEdit("Protocol Description");
    description->setObjectName("Memo1");
    description->setReadOnly(true);
    description->setTabChangesFocus(true);
    description->setStyleSheet("background-color: #c0c0c0;");
    description->setMaximumHeight(60);
    connect(add, &QPushButton::clicked, this, &DeviceTableWindow::addRow);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cGrid, 1);
    layout->addWidget(description);
    layout->addLayout(buttons);
    resize(620, 320);
}

bool DeviceTableWindow::run(DeviceTableDialog& dialog) {
    cDialog = &dialog;
    showRows();
    // Centred at the size the rows' texts give it.
    layout()->activate();
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The keys reach the grid's cell editors first; the dialog looks at them on their way.
    qApp->installEventFilter(this);
    const bool ok = exec() == QDialog::Accepted;
    qApp->removeEventFilter(this);
    if (ok)
        takeRows();
    cDialog = nullptr;
    return ok;
}

void DeviceTableWindow::showRows() {
    const auto& rows = cDialog->rows();
    cGrid->setRowCount(static_cast<int>(rows.size()) - 1);
    for (size_t r = 1; r < rows.size(); ++r)
        for (size_t c = 0; c < DeviceTableDialog::Columns; ++c)
            cGrid->setItem(static_cast<int>(r - 1), static_cast<int>(c),
                           new QTableWidgetItem(QString::fromStdString(rows[r][c])));
    keepColumnsReadable();
}

void DeviceTableWindow::keepColumnsReadable() {
    // The names' column is as wide as its longest name, and the grid at least as many times as wide as
    // the widest heading or value needs as there are value columns: at a larger font no heading, value or
    // device name is cut. A long name widens its own column only: made the width of every column, a name
    // of twenty letters took the dialog past the edges of the screen, its buttons out of reach.
    QHeaderView* header = cGrid->horizontalHeader();
    const QAbstractItemView* view = cGrid;
    // A name or value of thousands of characters, from a table edited by hand, is cut: a grid millions of
    // pixels wide took gigabytes for the window's pixels.
    const int longest = cGrid->fontMetrics().horizontalAdvance(QString(LongestShownText, 'W'));
    auto needs = [&](int c) {
        return std::min(std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c)), longest);
    };
    const int names = needs(0);
    int widest = 0;
    for (int c = 1; c < cGrid->columnCount(); ++c)
        widest = std::max(widest, needs(c));
    header->resizeSection(0, names);
    const int scrollBar = cGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, cGrid);
    cGrid->setMinimumWidth(names + widest * (cGrid->columnCount() - 1) + 2 * cGrid->frameWidth() + scrollBar);
}

// A cell shown and taken back unchanged keeps the bytes it was shown from: a name or value of a table
// written in an 8-bit character set would come back from its text as U+FFFD, and OK would write the
// device under another section and its values changed.
void DeviceTableWindow::takeRows() {
    auto& rows = cDialog->rows();
    rows.resize(static_cast<size_t>(cGrid->rowCount()) + 1);
    for (int r = 0; r < cGrid->rowCount(); ++r)
        for (int c = 0; c < cGrid->columnCount(); ++c) {
            QTableWidgetItem* item = cGrid->item(r, c);
            std::string& cell = rows[static_cast<size_t>(r) + 1][static_cast<size_t>(c)];
            cell = item ? fileNameTakenBack(item->text(), cell) : "";
        }
}

void DeviceTableWindow::accept() {
    if (cDialog) {
        commitEditor();
        takeRows();
        const std::string problem = cDialog->problemOfRows();
        if (!problem.empty()) {
            QMessageBox::warning(this, windowTitle(), QString::fromStdString(problem));
            cGrid->setFocus();
            return;
        }
    }
    QDialog::accept();
}

void DeviceTableWindow::addRow() {
    takeRows();
    moveTo(cDialog->knop_addClick());
    cGrid->setFocus();
}

void DeviceTableWindow::moveTo(DeviceTableDialog::Cell cell) {
    const int rows = static_cast<int>(cDialog->rows().size()) - 1;
    while (cGrid->rowCount() < rows) {
        const int r = cGrid->rowCount();
        cGrid->insertRow(r);
        for (int c = 0; c < cGrid->columnCount(); ++c)
            cGrid->setItem(r, c, new QTableWidgetItem);
    }
    cGrid->setCurrentCell(static_cast<int>(cell.row) - 1, static_cast<int>(cell.column));
}

bool DeviceTableWindow::isInGrid(QObject* object) const {
    for (; object; object = object->parent())
        if (object == cGrid)
            return true;
    return false;
}

void DeviceTableWindow::commitEditor() {
    // A cell editor is a widget of the grid's viewport that has the focus.
    QWidget* editor = QApplication::focusWidget();
    if (!editor || editor == cGrid || editor == cGrid->viewport() || !isInGrid(editor))
        return;
    QMetaObject::invokeMethod(cGrid, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(cGrid, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

bool DeviceTableWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && cDialog && isInGrid(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool down = key->key() == Qt::Key_Down && cGrid->currentRow() == cGrid->rowCount() - 1;
        if ((enter || down) && cGrid->currentRow() >= 0) {
            commitEditor();
            takeRows();
            DeviceTableDialog::Cell at{static_cast<size_t>(cGrid->currentRow()) + 1,
                                       static_cast<size_t>(cGrid->currentColumn())};
            moveTo(cDialog->gridKeyDown(enter ? DeviceTableDialog::Key::Enter : DeviceTableDialog::Key::Down,
                                        at));
            return true;
        }
        // A cell editor would take TAB to the next cell's editor: the value is kept and the grid passes
        // TAB on.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && watched != cGrid) {
            commitEditor();
            QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            QApplication::sendEvent(cGrid, &again);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
