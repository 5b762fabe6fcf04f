#pragma once
// The page contract: what the builder control calls on each of its tab pages, in tab order, and the
// framework every page shares (grid and tooltip wiring, the refusal of cell texts that would break the
// next load, row growth). A page derives from StimulusPage, implements the contract and its set-up, and
// answers the grid events it needs (GridListener) or the hooks below.
#include "Grid.h"
#include "HostInterfaces.h"
#include "PageSite.h"
#include "UiServices.h"

#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace stimforge {

class BuilderCore;
class GridTooltip;
class SignalCatalog;
class WorkbookReader;

// The kinds of page, also the asking kind of SignalCatalog::IsLabelUsedElsewhere.
enum PageKind : int {
    kPinRegActionsPageKind = 0,
    kAdvancedPageKind = 1,
    kClockPageKind = 2,
    kInjectionPageKind = 3,
    kTracePageKind = 4,
};

class StimulusPage : public GridListener, public TimerTarget {
public:
    explicit StimulusPage(BuilderCore& core);
    ~StimulusPage() override;
    StimulusPage(const StimulusPage&) = delete;
    StimulusPage& operator=(const StimulusPage&) = delete;

    // --- identity ---
    virtual int pageKind() const = 0;
    virtual int dialogId() const = 0;
    virtual std::string caption() const = 0; // also the tab's text
    virtual int helpTopic() const = 0;
    virtual std::string sectionName() const = 0; // "## ..." of the workbook

    // --- the contract ---
    // The dialog exists in `site`: runs the page's set-up (getting its grids, building them, attaching
    // the tooltips). A page whose grid is missing stays not ready: no data, nothing written.
    void create(PageSite& site);
    bool gridReady() const { return cGridReady; }
    virtual void SetStimCtrl(std::shared_ptr<StimCtrl> stimCtrl) { cStimCtrl = std::move(stimCtrl); }
    virtual bool HasData() const = 0;
    virtual void ResetPage() = 0;
    // Removes the data row under the cursor, keeping the page's minimum of rows; false when nothing changed.
    virtual bool DeleteRow() = 0;
    virtual void StopTooltip();
    virtual void SaveSection(std::ostream& out) = 0;
    // Reads the page's section from where the previous page stopped; `format` is the file's FORMAT text.
    // The page is reset before (the workbook resets every page once the header is accepted).
    virtual void LoadSection(WorkbookReader& in, const std::string& format) = 0;
    virtual void GenerateTsl(std::ostream& out, int level) = 0;
    virtual void CollectSharedLabels(std::set<std::string>& /*labels*/) {}
    virtual void RefreshSignals() {}
    // True when a row other than `row` (-1: any row) carries this label; pages without labels answer false.
    virtual bool IsLabelInOtherRow(const std::string& /*label*/, int /*row*/) const { return false; }
    // Adds the labels a process of this page may take: those IsLabelInOtherRow finds, less any of a row
    // the page neither writes nor saves.
    virtual void CollectLabels(std::unordered_set<std::string>& /*labels*/) const {}

    // --- window messages the framework handles ---
    // WM_TIMER: the tooltip owning the id is enabled while the mouse is over a cell of its grid, then ticks.
    void onTimer(int id) final;
    // The events the framework needs first; pages answer them through the hooks below.
    void editingStarts(Grid& grid, int row, int column, bool& cancel) final;
    void cellEdited(Grid& grid, int row, int column) final;
    void mouseMoved(Grid& grid, int button, int shift, int x, int y) final;
    void mousePressed(Grid& grid, int button, int shift, int x, int y) final;

    // Cell texts that the next load would misread: "--" and "&" alone end a row or a section, a section's
    // name is where a page looks for its rows, and a line break splits the cell into two lines.
    static bool isLoadSafeCellText(const std::string& text);
    // File names put into quoted TSL strings and workbook lines.
    static bool isSafeFileName(const std::string& name);

protected:
    // The page's WM_INITDIALOG: bind its grids, build them, mark the page ready, attach the tooltips.
    virtual void setUp(PageSite& site) = 0;

    // The grid of a control id with the page listening and the general settings applied; null when the
    // dialog has none.
    Grid* bindGrid(PageSite& site, int controlId);
    void setGridReady(bool ready) { cGridReady = ready; }
    // A tooltip for a bound grid, with its column tips; `timerBase` gives a second grid its own timers.
    // Null when the site has no tooltip window for the grid.
    GridTooltip* attachTooltip(PageSite& site, Grid& grid, int gridControlId, const std::string& tips,
                               int timerBase = -1);
    GridTooltip* tooltipOf(const Grid& grid) const;

    // Hooks of the events the framework handles first. onCellEdited runs only for texts that pass
    // isLoadSafeCellText (a refused text is put back to what the cell held before, after a message).
    virtual void onEditingStarts(Grid& /*grid*/, int /*row*/, int /*column*/, bool& /*cancel*/) {}
    virtual void onCellEdited(Grid& /*grid*/, int /*row*/, int /*column*/) {}
    virtual void onMouseMoved(Grid& /*grid*/, int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}
    virtual void onMousePressed(Grid& /*grid*/, int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}

    BuilderCore& core() const { return cCore; }
    SignalCatalog& catalog() const;
    MessageBox& messages() const;
    // The page's stimulus controller (SetStimCtrl), else the builder's.
    StimCtrl* stimCtrl() const;

    // Adds `block` rows when the grid has fewer than row + 4.
    static void ensureRows(Grid& grid, int row, int block);
    // The grid rows of indexes of data rows counted from grid row 1: "row 3 is" or "rows 3, 5 are".
    static std::string rowsAre(const std::vector<size_t>& indexes);
    // Names as a message lists them: "A, B, C".
    static std::string commaJoined(const std::vector<std::string>& names);

    // True when a data row of `grid` other than `row` holds `label` in `column`; an empty label is in none.
    static bool isLabelInOtherRowOf(const Grid& grid, int column, const std::string& label, int row);
    // The labels of the data rows of `grid` in `column`, all those isLabelInOtherRowOf finds.
    static void collectLabelsOf(const Grid& grid, int column, std::unordered_set<std::string>& labels);
    // What checkLabelCell did with the label typed into a cell.
    enum class LabelCheck { Empty, Invalid, InUse, Kept };
    // The label typed into a cell, cut by the catalogue's rules, stays when neither another page nor
    // another row of this one holds it; otherwise the cell is emptied (the catalogue or the "in use" message
    // says why). An empty cell is left as it is: labels are optional. A cell whose pages a host request
    // reset or replaced under one of those messages is left to the request, as Empty.
    LabelCheck checkLabelCell(Grid& grid, int row, int column);

private:
    struct GridBinding {
        Grid* grid = nullptr;
        std::unique_ptr<GridTooltip> tooltip;
    };

    BuilderCore& cCore;
    std::shared_ptr<StimCtrl> cStimCtrl;
    bool cGridReady = false;
    std::vector<GridBinding> cBindings;
    // The text of the cell whose editor is open, to put back a refused text.
    std::string cTextBeforeEdit;
    const Grid* cEditGrid = nullptr;
    int cEditRow = -1;
    int cEditColumn = -1;
};

} // namespace stimforge
