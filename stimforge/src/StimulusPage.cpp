/*
 * Connects a page to its grids and their tooltips, and filters grid events before the page's own
 * handlers see them. A grid must be bound before a tooltip can be attached, because the binding
 * stores the tooltip. Text is remembered when an edit starts, so that a refused entry can be put
 * back when it ends. Message boxes run the host's event loop, so cells are written before a box
 * opens or only after the core's reset counter is found unchanged.
 */
#include "StimulusPage.h"

#include "BuilderCore.h"
#include "GridTooltip.h"
#include "SharedTexts.h"
#include "TextRules.h"
#include "WorkbookReader.h"

namespace stimforge {

StimulusPage::StimulusPage(BuilderCore& core) : cCore(core) {}

StimulusPage::~StimulusPage() {
    // The bindings hold grids by plain pointer; taking the listener off keeps a grid from calling
    // into a destroyed page.
    for (GridBinding& binding : cBindings)
        binding.grid->setListener(nullptr);
}

void StimulusPage::create(PageSite& site) {
    setUp(site);
}

SignalCatalog& StimulusPage::catalog() const {
    return cCore.catalog();
}

MessageBox& StimulusPage::messages() const {
    return cCore.messages();
}

StimCtrl* StimulusPage::stimCtrl() const {
    return cStimCtrl ? cStimCtrl.get() : cCore.stimCtrl();
}

Grid* StimulusPage::bindGrid(PageSite& site, int controlId) {
    Grid* grid = site.grid(controlId);
    if (!grid)
        return nullptr;
    grid->setListener(this);
    grid->applyGeneralSettings();
    cBindings.push_back({grid, nullptr});
    return grid;
}

// Null when the site has no tooltip window for the control or the grid was not bound first. The
// binding owns the tooltip, so a second call for the same grid destroys the earlier one.
GridTooltip* StimulusPage::attachTooltip(PageSite& site, Grid& grid, int gridControlId,
                                         const std::string& tips, int timerBase) {
    TooltipWindow* window = site.tooltipWindow(gridControlId);
    if (!window)
        return nullptr;
    for (GridBinding& binding : cBindings) {
        if (binding.grid != &grid)
            continue;
        binding.tooltip = std::make_unique<GridTooltip>(*window, site.timers(), *this);
        if (timerBase >= 0)
            binding.tooltip->SetTimerIds(timerBase);
        binding.tooltip->SetColumnTips(tips);
        return binding.tooltip.get();
    }
    return nullptr;
}

GridTooltip* StimulusPage::tooltipOf(const Grid& grid) const {
    for (const GridBinding& binding : cBindings)
        if (binding.grid == &grid)
            return binding.tooltip.get();
    return nullptr;
}

void StimulusPage::StopTooltip() {
    for (GridBinding& binding : cBindings)
        if (binding.tooltip)
            binding.tooltip->Stop();
}

void StimulusPage::onTimer(int id) {
    for (GridBinding& binding : cBindings) {
        if (!binding.tooltip || !binding.tooltip->ownsTimer(id))
            continue;
        // A timer can fire after the mouse has left the cells; column -1 then disables the tooltip
        // before it handles the tick.
        binding.tooltip->setEnabled(binding.grid->mouseColumn() != -1);
        binding.tooltip->OnTimer(id);
    }
}

void StimulusPage::editingStarts(Grid& grid, int row, int column, bool& cancel) {
    onEditingStarts(grid, row, column, cancel);
    // Read after the page's hook, so text the hook puts in the cell is what a refused edit goes
    // back to.
    cTextBeforeEdit = grid.text(row, column);
    cEditGrid = &grid;
    cEditRow = row;
    cEditColumn = column;
}

void StimulusPage::cellEdited(Grid& grid, int row, int column) {
    const std::string text = grid.text(row, column);
    if (!isLoadSafeCellText(text)) {
        // Put back before the box: the host's event loop runs under it, and a request then finds the cell
        // as it was (a save writes no line that ends a row or section, a host event rewrites no refused
        // text), while a request that resets the pages or opens another workbook is left what it made.
        const bool known = cEditGrid == &grid && cEditRow == row && cEditColumn == column;
        // The remembered text is used only for the cell whose edit start was seen, and only if it
        // passes the same check; otherwise the cell is emptied.
        grid.setText(row, column,
                     known && isLoadSafeCellText(cTextBeforeEdit) ? cTextBeforeEdit : std::string());
        showMessage(messages(), kUnsafeCellText, MessageIcon::Error);
        return;
    }
    onCellEdited(grid, row, column);
}

void StimulusPage::mouseMoved(Grid& grid, int button, int shift, int x, int y) {
    GridTooltip* tip = tooltipOf(grid);
    if (tip && grid.mouseColumn() != -1) {
        tip->setEnabled(true);
        tip->OnMouse(button, x, y, grid.mouseRow(), grid.mouseColumn());
    }
    onMouseMoved(grid, button, shift, x, y);
}

void StimulusPage::mousePressed(Grid& grid, int button, int shift, int x, int y) {
    if (GridTooltip* tip = tooltipOf(grid)) {
        // The tooltip gets the press first and is then disabled; the next move over a column
        // enables it again.
        tip->OnMouse(button, x, y, grid.mouseRow(), grid.mouseColumn());
        tip->setEnabled(false);
    }
    onMousePressed(grid, button, shift, x, y);
}

bool StimulusPage::isLoadSafeCellText(const std::string& text) {
    return !isWorkbookStructureText(text);
}

bool StimulusPage::isSafeFileName(const std::string& name) {
    return name.find('"') == std::string::npos && !hasLineBreak(name);
}

void StimulusPage::ensureRows(Grid& grid, int row, int block) {
    // With row 10, a grid of 13 rows grows (13 < 14) and one of 14 does not. Each call adds at
    // most one block.
    if (grid.rows() < row + 4)
        grid.setRows(grid.rows() + block);
}

std::string StimulusPage::commaJoined(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? ", " : "") + names[i];
    return out;
}

// Indexes count from 0, the text from 1: {0, 2} gives "rows 1, 3 are" and {4} gives "row 5 is".
std::string StimulusPage::rowsAre(const std::vector<size_t>& indexes) {
    std::vector<std::string> rows;
    for (size_t index : indexes)
        rows.push_back(std::to_string(index + 1));
    const std::string numbers = commaJoined(rows);
    return indexes.size() == 1 ? "row " + numbers + " is" : "rows " + numbers + " are";
}

// Row 0 is not searched, and the edited row is skipped so that a label does not clash with itself.
bool StimulusPage::isLabelInOtherRowOf(const Grid& grid, int column, const std::string& label, int row) {
    if (label.empty())
        return false;
    // Every row is searched: a clash below the edited row counts as much as one above it.
    for (int r = 1; r < grid.rows(); ++r)
        if (r != row && grid.text(r, column) == label)
            return true;
    return false;
}

// Adds to what the set already holds; row 0 and empty cells are left out.
void StimulusPage::collectLabelsOf(const Grid& grid, int column, std::unordered_set<std::string>& labels) {
    for (int r = 1; r < grid.rows(); ++r)
        if (std::string label = grid.text(r, column); !label.empty())
            labels.insert(std::move(label));
}

// Empty also reports a check overtaken by a page reset, in which case the cell is not written.
StimulusPage::LabelCheck StimulusPage::checkLabelCell(Grid& grid, int row, int column) {
    std::string label = grid.text(row, column);
    if (label.empty())
        return LabelCheck::Empty;
    // The host's event loop runs under the boxes: a request that reset the pages or opened another
    // workbook meanwhile leaves the cell to what it put there.
    const uint64_t resets = core().pageResets();
    // Cut first, then test: the label kept is the one that must be unique.
    if (!catalog().ValidateLabel(label)) {
        if (core().pageResets() != resets)
            return LabelCheck::Empty;
        grid.setText(row, column, "");
        return LabelCheck::Invalid;
    }
    if (core().pageResets() != resets)
        return LabelCheck::Empty;
    if (catalog().IsLabelUsedElsewhere(label, pageKind()) || IsLabelInOtherRow(label, row)) {
        showMessage(messages(), kLabelInUse, MessageIcon::Error);
        if (core().pageResets() != resets)
            return LabelCheck::Empty;
        grid.setText(row, column, "");
        return LabelCheck::InUse;
    }
    // Validation may have shortened the label, so the text that was tested is written back.
    grid.setText(row, column, label);
    return LabelCheck::Kept;
}

} // namespace stimforge
