/*
 * Shows a column's tip once the mouse has rested over the grid, and takes it away again. OnMouse
 * records the cell and restarts the show timer on movement; OnTimer then opens the tip and counts
 * ticks until its display time is used up. Both timers run on the owner, which has to pass its
 * timer events to OnTimer.
 */
#include "GridTooltip.h"

#include "SharedTexts.h"
#include "TextRules.h"

namespace stimforge {

namespace {

// Button states that mean a button went down while the mouse moved.
bool isPress(int button) {
    switch (button) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 7:
    case 9:
        return true;
    default:
        return false;
    }
}

} // namespace

GridTooltip::GridTooltip(TooltipWindow& window, Timers& timers, TimerTarget& owner)
    : cWindow(window), cTimers(timers), cOwner(owner) {
    cWindow.hide();
}

GridTooltip::~GridTooltip() {
    stopTimers();
}

void GridTooltip::SetColumnTips(const std::string& text) {
    // Empty fields are dropped, so "A||C" puts C at column 1; kEmptyTip holds the place of a
    // column without text.
    cTips = nonEmptyFields(text, '|');
}

void GridTooltip::SetColumnTip(const std::string& text, int column) {
    if (column < 0)
        return;
    if (cTips.size() < static_cast<size_t>(column) + 1)
        cTips.resize(static_cast<size_t>(column) + 1);
    cTips[column] = text.substr(0, text.find('|'));
}

void GridTooltip::SetTimerIds(int base) {
    // Must come before the ids change, or timers running under the old ids could no longer be
    // stopped.
    stopTimers();
    cShowTimer = base + 1112;
    cTickTimer = base + 1113;
}

void GridTooltip::stopTimers() {
    cTimers.stop(cOwner, cShowTimer);
    cTimers.stop(cOwner, cTickTimer);
}

void GridTooltip::Hide() {
    stopTimers();
    if (cWindow.visible())
        cWindow.hide();
}

void GridTooltip::Stop() {
    cEnabled = false;
    stopTimers();
    cWindow.hide();
}

void GridTooltip::OnMouse(int button, int x, int y, int mouseRow, int mouseColumn) {
    cMouseRow = mouseRow;
    cMouseColumn = mouseColumn;
    if (!cEnabled)
        return;
    if (isPress(button)) {
        // A report at an unchanged position falls through both branches, so it neither hides a
        // visible tip nor restarts the delay.
        Hide();
    } else if (x != cLastX || y != cLastY) {
        Hide();
        if (cEnabled)
            cTimers.start(cOwner, cShowTimer, kShowDelay);
    }
    cLastX = x;
    cLastY = y;
}

bool GridTooltip::OnTimer(int id) {
    if (!ownsTimer(id))
        return false;
    if (!cWindow.pageRect().contains(cWindow.pointer())) {
        Hide();
        return true;
    }
    if (!cEnabled) {
        stopTimers();
        Hide();
        return true;
    }
    if (id == cShowTimer) {
        // Stopped here so that one rest of the mouse opens the tip once.
        cTimers.stop(cOwner, cShowTimer);
        showTip();
    } else {
        cElapsed += kTick;
        if (cElapsed >= kLongestDisplay) {
            cTimers.stop(cOwner, cTickTimer);
            Hide();
        }
    }
    return true;
}

void GridTooltip::showTip() {
    if (cMouseColumn < 0 || static_cast<size_t>(cMouseColumn) >= cTips.size())
        return;
    std::string text = cTips[cMouseColumn] == kEmptyTip ? std::string() : cTips[cMouseColumn];
    ScreenPoint pointer = cWindow.pointer();
    ScreenRect page = cWindow.pageRect();
    int x = pointer.x;
    int width = cWindow.tipWidth(text);
    // Shifts the tip left to end at the page's edge: pointer 750, width 100 and right edge 800
    // give x 700.
    if (x + width > page.right)
        x = page.right - width;
    cWindow.show(text, x, pointer.y + kOffsetBelowPointer);
    cElapsed = 0;
    cTimers.start(cOwner, cTickTimer, kTick);
}

} // namespace stimforge
