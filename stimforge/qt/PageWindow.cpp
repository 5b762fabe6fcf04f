#include "PageWindow.h"

#include "ClockConditionGroups.h"
#include "DialogUnits.h"
#include "QtGrid.h"
#include "QtTooltipWindow.h"
#include "RepeatControls.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>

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
    : QWidget(parent), cDialogId(dialogId) {
    setWindowTitle(QString::fromStdString(caption));
    build();
}

PageWindow::~PageWindow() = default;

QtGrid* PageWindow::addGrid(int controlId, const QRect& rect) {
    auto* grid = new QtGrid(this);
    grid->setGeometry(rect);
    grid->setObjectName(QStringLiteral("grid%1").arg(controlId));
    cGrids[controlId] = grid;
    return grid;
}

void PageWindow::build() {
    DialogUnits du(*this);
    setFixedSize(du.size(360, cDialogId == kClockDialog ? 181 : 180));
    switch (cDialogId) {
    case kPinRegDialog: {
        QtGrid* units = addGrid(545, du.rect(7, 7, 79, 13));
        units->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        units->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        cRepeat = new RepeatControls(*this, du.rect(231, 7, 56, 12), du.rect(288, 7, 34, 12));
        addGrid(524, du.rect(7, 24, 346, 149));
        break;
    }
    case kAdvancedDialog: {
        auto* triggers = new QGroupBox("Define Triggers", this);
        triggers->setGeometry(du.rect(7, 7, 347, 79));
        addGrid(540, du.rect(11, 19, 339, 64));
        auto* conditions = new QGroupBox("Define Conditions", this);
        conditions->setGeometry(du.rect(7, 92, 347, 81));
        addGrid(542, du.rect(11, 106, 339, 64));
        break;
    }
    case kClockDialog:
        addGrid(507, du.rect(7, 7, 346, 79));
        cClock = new ClockConditionGroups(*this, du.rect(7, 89, 171, 88), du.rect(182, 89, 171, 88));
        break;
    case kInjectionDialog:
        addGrid(506, du.rect(7, 7, 346, 166));
        break;
    case kTraceDialog:
        addGrid(531, du.rect(7, 7, 346, 166));
        break;
    default:
        break;
    }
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
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (w->isEnabled() && w->isVisibleTo(this) && !stops.contains(w))
            stops.append(w);
    }
    return stops;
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
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i] == focus || stops[i]->isAncestorOf(focus))
            at = i;
    // TAB on the page's last control (or on none of them) leaves the page for the tab strip.
    if ((next && at == stops.size() - 1) || stops.isEmpty()) {
        if (cLeaveTarget) {
            cLeaveTarget->setFocus(Qt::TabFocusReason);
            return true;
        }
        return QWidget::focusNextPrevChild(next);
    }
    qsizetype to = next ? at + 1 : (at <= 0 ? stops.size() - 1 : at - 1);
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
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace stimforge
