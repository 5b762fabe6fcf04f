#pragma once
// Where a page lives: the window of its dialog, which gives the page its grids by control id, a tooltip
// window per grid, the window's timers and the page's other views. The Qt front end makes one per page
// from the page's dialog id; MemoryPageSite makes them in memory. A site, its grids and views outlive the
// page created on it.
#include "Grid.h"
#include "PageViews.h"
#include "UiServices.h"

namespace stimforge {

class PageSite {
public:
    virtual ~PageSite() = default;
    // The grid of a control id; null when the dialog has none (the page then stays empty).
    virtual Grid* grid(int controlId) = 0;
    // The tooltip window for the grid of a control id.
    virtual TooltipWindow* tooltipWindow(int gridControlId) = 0;
    virtual Timers& timers() = 0;
    // The Clock Stimulus page's Begin and End groups, and the Pin / Register Actions page's repeat
    // controls; null on pages that have none.
    virtual ClockConditionView* clockConditionView() = 0;
    virtual RepeatView* repeatView() = 0;
};

} // namespace stimforge
