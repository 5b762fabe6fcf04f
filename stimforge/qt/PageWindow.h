#pragma once
// The window of one stimulus page inside the tab host, made from the page's dialog: its grids by control
// id, a tooltip window per grid, the page's timers and, on the pages that have them, the Clock page's
// Begin and End groups and the repeat controls. It is the page's site. Inside it TAB walks the page's
// controls; TAB on the last one returns to the tab strip, Shift+TAB goes backwards within the page.
#include "PageSite.h"
#include "QtTimers.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>

namespace stimforge {

class ClockConditionGroups;
class QtGrid;
class QtTooltipWindow;
class RepeatControls;

class PageWindow : public QWidget, public PageSite {
    Q_OBJECT
public:
    PageWindow(int dialogId, const std::string& caption, QWidget* parent = nullptr);
    ~PageWindow() override;

    int dialogId() const { return cDialogId; }
    QtGrid* qtGrid(int controlId) const;
    QtTooltipWindow* qtTooltip(int gridControlId) const;
    ClockConditionGroups* clockGroups() const { return cClock; }
    RepeatControls* repeatControls() const { return cRepeat; }
    // The controls TAB visits, in order.
    QList<QWidget*> tabStops() const;
    // Gives the focus to the first (or the last) of them; false when there is none.
    bool focusFirst(bool first = true);
    // The page is going: nothing of the window reaches it any more (grids, groups, repeat controls,
    // timers), also while the window itself is torn down.
    void disconnectPage();
    // Where TAB goes from the page's last control.
    void setLeaveTarget(QWidget* target) { cLeaveTarget = target; }

    Grid* grid(int controlId) override;
    TooltipWindow* tooltipWindow(int gridControlId) override;
    Timers& timers() override { return cTimers; }
    ClockConditionView* clockConditionView() override;
    RepeatView* repeatView() override;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    QtGrid* addGrid(int controlId, const QRect& rect);

    int cDialogId;
    std::map<int, QtGrid*> cGrids;
    std::map<int, std::unique_ptr<QtTooltipWindow>> cTips;
    QtTimers cTimers;
    ClockConditionGroups* cClock = nullptr;
    RepeatControls* cRepeat = nullptr;
    QWidget* cLeaveTarget = nullptr;
};

} // namespace stimforge
