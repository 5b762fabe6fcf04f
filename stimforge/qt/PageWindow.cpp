/*
 * Turns a dialog id into a page of controls and lays them out without a QLayout. build() runs
 * once, from the constructor, and records each control's rectangle in dialog units with its share
 * of the extra room. layoutControls() turns these into pixels on a show, a resize, a font change
 * or a layout request, and sets the page's minimum size from what the controls need. The TAB order
 * is worked out afresh from Qt's focus chain each time it is asked for.
 */
#include "PageWindow.h"

#include "ClockConditionGroups.h"
#include "DialogUnits.h"
#include "QtGrid.h"
#include "QtTooltipWindow.h"
#include "RepeatControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace stimforge {

namespace {

// The dialogs of the pages, in dialog units.
constexpr int kPinRegDialog = 1217;
constexpr int kAdvancedDialog = 1218;
constexpr int kClockDialog = 1214;
constexpr int kInjectionDialog = 1108;
constexpr int kTraceDialog = 1109;

} // namespace

PageWindow::PageWindow(int dialogId, const std::string& caption, QWidget* parent)
    : QWidget(parent), cDialogId(dialogId), cUnits(*this),
      cDialogSize(360, dialogId == kClockDialog ? 181 : 180) {
    setWindowTitle(QString::fromStdString(caption));
    build();
    setMinimumSize(cUnits.size(cDialogSize.width(), cDialogSize.height()));
}

// Defined here, where QtTooltipWindow is a complete type: the header only declares it, and the
// unique_ptrs in cTips need the full type to delete it.
PageWindow::~PageWindow() = default;

void PageWindow::place(QWidget* widget, const QRect& dialogRect, Share share) {
    cPlaced.push_back({widget, dialogRect, share});
}

QtGrid* PageWindow::addGrid(int controlId, const QRect& dialogRect, Share share) {
    auto* grid = new QtGrid(this);
    grid->setObjectName(QStringLiteral("grid%1").arg(controlId));
    cGrids[controlId] = grid;
    place(grid, dialogRect, share);
    return grid;
}

// Widgets join Qt's focus chain as they are made, and tabStops() walks that chain, so another
// order here can change the TAB order.
void PageWindow::build() {
    const Share fills{1, 1, 0, 0};
    switch (cDialogId) {
    case kPinRegDialog: {
        QtGrid* units = addGrid(545, QRect(7, 7, 79, 13), {});
        units->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        units->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        cRepeat = new RepeatControls(*this);
        addGrid(524, QRect(7, 24, 346, 149), fills);
        break;
    }
    case kAdvancedDialog: {
        // The two grids share the extra height.
        const Share upper{1, 0.5, 0, 0};
        // The lower half moves down by what the upper half grows: of 100 extra pixels, the upper
        // grid grows 50, the lower one moves 50 and grows 50.
        const Share lower{1, 0.5, 0, 0.5};
        // The box is a sibling of its grid, not its parent; made first, it lies beneath the grid
        // instead of covering it.
        auto* triggers = new QGroupBox("Define Triggers", this);
        place(triggers, QRect(7, 7, 347, 79), upper);
        addGrid(540, QRect(11, 19, 339, 64), upper);
        auto* conditions = new QGroupBox("Define Conditions", this);
        place(conditions, QRect(7, 92, 347, 81), lower);
        addGrid(542, QRect(11, 106, 339, 64), lower);
        break;
    }
    case kClockDialog:
        addGrid(507, QRect(7, 7, 346, 79), fills);
        cClock = new ClockConditionGroups(*this);
        // The groups stay below the grid and share the extra width.
        place(cClock->group(ConditionGroup::Begin).box, QRect(7, 89, 171, 88), {0.5, 0, 0, 1});
        place(cClock->group(ConditionGroup::End).box, QRect(182, 89, 171, 88), {0.5, 0, 0.5, 1});
        break;
    case kInjectionDialog:
        addGrid(506, QRect(7, 7, 346, 166), fills);
        break;
    case kTraceDialog:
        addGrid(531, QRect(7, 7, 346, 166), fills);
        break;
    default:
        break;
    }
}

// --- the layout ---

bool PageWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
        cUnits = DialogUnits(*this);
        setMinimumSize(cUnits.size(cDialogSize.width(), cDialogSize.height()));
        layoutControls();
        break;
    // As the page has no QLayout, Qt posts this event to it when a visible child calls
    // updateGeometry().
    case QEvent::LayoutRequest:
        // A control's needs changed (a grid's columns, a box's items).
        layoutControls();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PageWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void PageWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt posts no layout request to a hidden page, so changes made meanwhile are caught up here.
    layoutControls();
}

void PageWindow::layoutControls() {
    const QSize dialog = cUnits.size(cDialogSize.width(), cDialogSize.height());
    const int extraX = std::max(0, width() - dialog.width());
    const int extraY = std::max(0, height() - dialog.height());
    // The page is never smaller than its dialog, nor than its controls at their least with the dialog's
    // margins to the right and below (no more than the usual 7 units of a dialog's edge).
    QSize least = dialog;
    for (const Placed& placed : cPlaced) {
        if (!placed.widget)
            continue;
        const QRect given = cUnits.rect(placed.dialogRect.x(), placed.dialogRect.y(),
                                        placed.dialogRect.width(), placed.dialogRect.height());
        const QSize needs = placed.widget->minimumSizeHint().expandedTo(given.size());
        QRect rect(given.topLeft() + QPoint(static_cast<int>(placed.share.moveX * extraX),
                                            static_cast<int>(placed.share.moveY * extraY)),
                   given.size() + QSize(static_cast<int>(placed.share.growX * extraX),
                                        static_cast<int>(placed.share.growY * extraY)));
        rect.setSize(rect.size().expandedTo(needs));
        placed.widget->setGeometry(rect);
        // right() is the last pixel inside, hence the extra 1. With a 6 pixel base width the
        // dialog is 540 wide and a grid 346 units wide at 7 covers pixels 11 to 529: the gap of 10
        // is below the cap of 11. The Clock page's left group ends at 267, and its gap of 272 is
        // cut to 11.
        const QSize margin(std::min(dialog.width() - given.right() - 1, cUnits.x(7)),
                           std::min(dialog.height() - given.bottom() - 1, cUnits.y(7)));
        // Counted from the unmoved position, so that the least size does not depend on the page's
        // present size. If that grid needs 600 pixels, the page needs 11 + 600 + 10 = 621.
        least = least.expandedTo(QSize(given.left() + needs.width(), given.top() + needs.height()) + margin);
    }
    if (cRepeat) {
        layoutRepeatRow();
        least = least.expandedTo(QSize(cRepeat->label()->geometry().right() + 1 + cUnits.x(2), 0));
    }
    // Raising the minimum can resize the page and so run this function again; the least size then
    // comes out the same, and the repetition ends here.
    if (minimumSize() != least)
        setMinimumSize(least);
}

void PageWindow::layoutRepeatRow() {
    if (!cRepeat)
        return;
    // The check box, its edit and the label after it, each as wide as its text needs.
    QWidget* check = cRepeat->checkBox();
    QWidget* edit = cRepeat->edit();
    QWidget* label = cRepeat->label();
    const QRect checkGiven = cUnits.rect(231, 7, 56, 12);
    const QRect editGiven = cUnits.rect(288, 7, 34, 12);
    QRect checkRect = checkGiven;
    checkRect.setWidth(std::max(checkGiven.width(), check->sizeHint().width()));
    check->setGeometry(checkRect);
    // Each part starts after the one before. At a 6 pixel base width the check box starts at 347;
    // if it needs 100 pixels, the edit starts at 347 + 100 + 2 = 449 instead of 432.
    QRect editRect = editGiven;
    editRect.moveLeft(std::max(editGiven.left(), checkRect.right() + 1 + cUnits.x(1)));
    editRect.setHeight(std::max(editGiven.height(), edit->minimumSizeHint().height()));
    edit->setGeometry(editRect);
    const QSize labelSize = label->sizeHint();
    label->setGeometry(editRect.right() + 1 + cUnits.x(2),
                       editRect.top() + (editRect.height() - labelSize.height()) / 2, labelSize.width(),
                       labelSize.height());
}

QtGrid* PageWindow::qtGrid(int controlId) const {
    auto it = cGrids.find(controlId);
    return it == cGrids.end() ? nullptr : it->second;
}

QtTooltipWindow* PageWindow::qtTooltip(int gridControlId) const {
    auto it = cTips.find(gridControlId);
    return it == cTips.end() ? nullptr : it->second.get();
}

Grid* PageWindow::grid(int controlId) {
    return qtGrid(controlId);
}

TooltipWindow* PageWindow::tooltipWindow(int gridControlId) {
    // A new id gets an empty entry, filled just below; qtTooltip() looks up without creating.
    std::unique_ptr<QtTooltipWindow>& tip = cTips[gridControlId];
    if (!tip)
        tip = std::make_unique<QtTooltipWindow>(*this);
    return tip.get();
}

ClockConditionView* PageWindow::clockConditionView() {
    return cClock;
}

RepeatView* PageWindow::repeatView() {
    return cRepeat;
}

void PageWindow::disconnectPage() {
    // The controls stay alive and can still be looked up; only their listeners and handlers are
    // cleared. Tooltips are hidden, not deleted.
    for (auto& [id, grid] : cGrids)
        grid->setListener(nullptr);
    if (cClock)
        cClock->setHandler(nullptr);
    if (cRepeat)
        cRepeat->setHandler(nullptr);
    cTimers.stopAll();
    for (auto& [id, tip] : cTips)
        tip->hide();
}

// --- the keyboard ---

QList<QWidget*> PageWindow::tabStops() const {
    QList<QWidget*> stops;
    // The chain is a ring through the whole window, so controls outside the page are passed over
    // and the walk ends back at the page. Visibility is asked relative to the page, so a page on a
    // hidden tab has stops too.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || w->focusProxy() || !w->isEnabled() || !w->isVisibleTo(this))
            continue;
        // A group of radio buttons is one stop, at its chosen button; the arrow keys move within it.
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            if (radio->autoExclusive() && radio != groupStop(*radio))
                continue;
        } else if (!(w->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        if (!stops.contains(w))
            stops.append(w);
    }
    return stops;
}

QRadioButton* PageWindow::groupStop(QRadioButton& radio) const {
    QRadioButton* first = nullptr;
    for (QRadioButton* sibling :
         radio.parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        // A chosen button that is disabled or hidden does not count; the first usable sibling
        // stands in. tabStops() asks only about usable buttons, so it never gets null.
        if (!sibling->autoExclusive() || !sibling->isEnabled() || !sibling->isVisibleTo(this))
            continue;
        if (sibling->isChecked())
            return sibling;
        if (!first)
            first = sibling;
    }
    return first;
}

bool PageWindow::focusFirst(bool first) {
    QList<QWidget*> stops = tabStops();
    if (stops.isEmpty())
        return false;
    (first ? stops.first() : stops.last())->setFocus(first ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool PageWindow::focusNextPrevChild(bool next) {
    QList<QWidget*> stops = tabStops();
    QWidget* focus = QApplication::focusWidget();
    // Stays -1 when the focus is on none of the stops. A focus inside a stop, such as a cell's
    // editor in a grid, counts as that stop.
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i] == focus || stops[i]->isAncestorOf(focus))
            at = i;
    // TAB on the page's last control and Shift+TAB on its first leave the page, as does either key on a
    // page without a control that takes the focus.
    const bool leaves = stops.isEmpty() || (next && at == stops.size() - 1) || (!next && at == 0);
    if (leaves) {
        if (cLeaving) {
            cLeaving(next);
            return true;
        }
        return QWidget::focusNextPrevChild(next);
    }
    // From -1, TAB goes to the first stop and Shift+TAB to the last: of three stops, 0 or 2.
    const qsizetype to = next ? at + 1 : (at < 0 ? stops.size() - 1 : at - 1);
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PageWindow::keyPressEvent(QKeyEvent* event) {
    // The page takes every key its controls leave, so that Return and Escape inside it do not end the
    // builder as they do on the tab strip.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    // QWidget ignores the other keys, so they go on to the page's parent.
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace stimforge
