/*
 * Plays the user's actions on a page's controls and makes its grids and tooltip windows on demand.
 * Each action goes to the handler the page has set; without a handler the page hears nothing. The
 * page answers through the show methods, which only store what is displayed.
 */
#include "MemoryPageSite.h"

namespace stimforge {

void MemoryTooltipWindow::show(const std::string& tip, int atX, int atY) {
    shown = true;
    text = tip;
    x = atX;
    y = atY;
    ++shows;
}

void MemoryClockConditionView::click(ConditionGroup g, ConditionKind kind) {
    // A disabled group swallows the click. The kind shown isn't changed here; that waits for the
    // handler to call showGroup.
    if (cHandler && group(g).enabled)
        cHandler->conditionKindClicked(g, kind);
}

void MemoryClockConditionView::typePc(ConditionGroup g, const std::string& text) {
    // The last argument tells typed text (false) from an item chosen in the list (true).
    if (cHandler)
        cHandler->pcEntered(g, text, false);
}

void MemoryClockConditionView::choosePc(ConditionGroup g, const std::string& item) {
    if (cHandler)
        cHandler->pcEntered(g, item, true);
}

void MemoryClockConditionView::typeCycle(ConditionGroup g, const std::string& text) {
    if (cHandler)
        cHandler->cycleEntered(g, text);
}

void MemoryClockConditionView::typePin(ConditionGroup g, const std::string& pin, const std::string& level) {
    if (cHandler)
        cHandler->pinEntered(g, pin, false, level);
}

void MemoryClockConditionView::choosePin(ConditionGroup g, const std::string& pin, const std::string& level) {
    if (cHandler)
        cHandler->pinEntered(g, pin, true, level);
}

void MemoryRepeatView::toggle(bool on) {
    // Stored before the handler runs, so that a showRepeat called from the handler has the last
    // word.
    checked = on;
    if (cHandler)
        cHandler->repeatToggled(on);
}

void MemoryRepeatView::leaveEdit(const std::string& typed) {
    text = typed;
    if (cHandler)
        cHandler->repeatEditLeft(typed);
}

void MemoryRepeatView::showRepeat(bool isChecked, const std::string& shownText) {
    checked = isChecked;
    text = shownText;
}

MemoryGrid& MemoryPageSite::memoryGrid(int controlId) {
    // A new id gets a null entry, filled below; later calls return the same grid.
    std::unique_ptr<MemoryGrid>& grid = cGrids[controlId];
    if (!grid)
        grid = std::make_unique<MemoryGrid>();
    return *grid;
}

MemoryTooltipWindow& MemoryPageSite::memoryTooltip(int gridControlId) {
    std::unique_ptr<MemoryTooltipWindow>& tip = cTips[gridControlId];
    if (!tip)
        tip = std::make_unique<MemoryTooltipWindow>();
    return *tip;
}

Grid* MemoryPageSite::grid(int controlId) {
    // Only the page is refused: memoryGrid still gives the test a grid for this id.
    if (missingGrids.count(controlId))
        return nullptr;
    return &memoryGrid(controlId);
}

} // namespace stimforge
