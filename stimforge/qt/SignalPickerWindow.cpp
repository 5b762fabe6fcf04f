/*
 * Lets the user choose and order signals by editing a SignalPicker through two lists. The picker
 * holds the state and the lists only mirror it: a button or double click turns the selected rows
 * into picker indices, calls the picker, then refreshes both lists. This works only while row n of
 * a list is entry n of the picker's vector. QtSignalPickerDialog runs the window modally and
 * reports whether it was accepted.
 */
#include "SignalPickerWindow.h"

#include "QtDialogs.h"
#include "SignalCatalog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace stimforge {

namespace {

// The object name, such as "id260" for id 260, is the key by which SignalPickerWindow::button
// finds the button again. The parent owns it.
QPushButton* makeButton(const char* text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("id%1").arg(id));
    // Return on a button that has the focus presses it (a button of a dialog is its default while it has
    // the focus); in a list or the filter box Return is OK.
    button->setAutoDefault(true);
    return button;
}

// Walks the rows from the top, so the result is ascending whatever order the user clicked in; move
// relies on this when it takes the front as the topmost row.
std::vector<size_t> chosenRows(const QListWidget& list) {
    std::vector<size_t> rows;
    for (int r = 0; r < list.count(); ++r)
        if (list.item(r)->isSelected())
            rows.push_back(static_cast<size_t>(r));
    return rows;
}

void fillList(QListWidget& list, const std::vector<PickedSignal>& entries) {
    // Deletes the old items and the selection with them, so callers read chosenRows before
    // refilling.
    list.clear();
    for (const PickedSignal& signal : entries) {
        // Giving the list as parent appends the item to it, which keeps rows in the order of the
        // entries.
        auto* item = new QListWidgetItem(QString::fromStdString(signal.name), &list);
        item->setToolTip(QString::fromStdString(SignalKindName(signal.kind)) +
                         QStringLiteral(", %1 bits").arg(signal.width));
    }
}

} // namespace

SignalPickerWindow::SignalPickerWindow(SignalPicker& picker, std::function<void()> help, QWidget* parent)
    : QDialog(parent), cPicker(picker), cHelp(std::move(help)), cFilter(new QComboBox(this)),
      cAvailable(new QListWidget(this)), cSelected(new QListWidget(this)) {
    setWindowTitle(SignalPicker::kCaption);
    cFilter->setObjectName(QStringLiteral("id%1").arg(kFilterBox));
    cAvailable->setObjectName(QStringLiteral("id%1").arg(kAvailableList));
    cSelected->setObjectName(QStringLiteral("id%1").arg(kSelectedList));
    // The box's index is cast to and from PickerFilter, so this order has to match the enum's
    // values. A new filter needs its entry at the matching place.
    for (PickerFilter f : {PickerFilter::SfrAndBitfield, PickerFilter::PinOnly, PickerFilter::AllSignals})
        cFilter->addItem(SignalPicker::filterName(f));
    cFilter->setCurrentIndex(static_cast<int>(cPicker.filter()));
    cAvailable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cSelected->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* layout = new QGridLayout(this);
    layout->addWidget(cFilter, 0, 0);
    layout->addWidget(new QLabel("Available Signals", this), 1, 0);
    layout->addWidget(new QLabel("Selected Signal(s)", this), 1, 2);
    layout->addWidget(cAvailable, 2, 0);
    auto* middle = new QVBoxLayout;
    QPushButton* add = makeButton("&Add        =>", kAddButton, this);
    QPushButton* remove = makeButton("&Remove <=", kRemoveButton, this);
    middle->addStretch();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch();
    layout->addLayout(middle, 2, 1);
    layout->addWidget(cSelected, 2, 2);
    auto* side = new QVBoxLayout;
    QPushButton* up = makeButton("Move &Up", kUpButton, this);
    QPushButton* down = makeButton("Move &Down", kDownButton, this);
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch();
    layout->addLayout(side, 2, 3);
    auto* bottom = new QHBoxLayout;
    QPushButton* ok = makeButton("OK", 1, this);
    ok->setDefault(true);
    QPushButton* cancel = makeButton("&Cancel", 2, this);
    QPushButton* helpButton = makeButton("&Help", 9, this);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    bottom->addWidget(helpButton);
    layout->addLayout(bottom, 3, 0, 1, 4);
    // TAB follows the reading order: the filter, the available signals and the buttons that move them
    // across, the selected signals and the buttons that order them, then the dialog's own buttons.
    QWidget* const order[] = {cFilter, cAvailable, add, remove, cSelected, up, down, ok, cancel, helpButton};
    // Each call links just one pair, so the chain is built from the front, every widget after its
    // predecessor.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // activated comes from the user's choice alone, not from setCurrentIndex, so setting the box
    // in code does not change the picker.
    connect(cFilter, &QComboBox::activated, this, [this](int index) {
        cPicker.setFilter(static_cast<PickerFilter>(index));
        refresh();
    });
    connect(add, &QPushButton::clicked, this, &SignalPickerWindow::addChosen);
    connect(remove, &QPushButton::clicked, this, &SignalPickerWindow::removeChosen);
    // The double click has already selected its item, so the handler for the button finds it
    // through chosenRows.
    connect(cAvailable, &QListWidget::itemDoubleClicked, this, &SignalPickerWindow::addChosen);
    connect(cSelected, &QListWidget::itemDoubleClicked, this, &SignalPickerWindow::removeChosen);
    connect(up, &QPushButton::clicked, this, [this] { move(true); });
    connect(down, &QPushButton::clicked, this, [this] { move(false); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (cHelp)
            cHelp();
    });
    // The first fill; until here both lists are empty.
    refresh();
}

// Null when no button carries the id; the ids of the lists and the filter box find nothing, as the
// type differs.
QPushButton* SignalPickerWindow::button(int controlId) const {
    return findChild<QPushButton*>(QStringLiteral("id%1").arg(controlId));
}

// Rebuilds both lists after every change instead of patching rows, so that rows and picker indices
// cannot drift apart.
void SignalPickerWindow::refresh() {
    fillList(*cAvailable, cPicker.available());
    fillList(*cSelected, cPicker.selected());
}

void SignalPickerWindow::addChosen() {
    cPicker.add(chosenRows(*cAvailable));
    refresh();
}

void SignalPickerWindow::removeChosen() {
    cPicker.remove(chosenRows(*cSelected));
    refresh();
}

// Moves one signal at a time: with rows 2 and 4 selected only row 2 moves, and it alone is
// selected afterwards. Inside this class the name hides QWidget::move.
void SignalPickerWindow::move(bool up) {
    std::vector<size_t> rows = chosenRows(*cSelected);
    if (rows.empty())
        return;
    // The picker returns the signal's index after the move. Selecting that row again after the
    // refresh lets repeated presses carry the same signal along.
    size_t at = up ? cPicker.moveUp(rows.front()) : cPicker.moveDown(rows.front());
    refresh();
    // Guards against an index past the end, for which item() would return null.
    if (at < static_cast<size_t>(cSelected->count()))
        cSelected->item(static_cast<int>(at))->setSelected(true);
}

void SignalPickerWindow::keyPressEvent(QKeyEvent* event) {
    // F1 is consumed even without a help function; other keys go to QDialog, which handles Escape
    // and Return.
    if (event->key() == Qt::Key_F1) {
        if (cHelp)
            cHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The buttons edit the picker at once and Cancel restores nothing, so after false the picker may
// already differ from what was passed in.
bool QtSignalPickerDialog::run(SignalPicker& picker) {
    // Without its owner window no dialog is shown, and the caller sees the same result as for
    // Cancel.
    if (cOwner.gone())
        return false;
    auto window = std::make_unique<SignalPickerWindow>(picker, cHelp, cOwner.window());
    return execOwned(window) == QDialog::Accepted;
}

} // namespace stimforge
