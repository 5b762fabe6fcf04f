#pragma once
// The window of one stimulus page inside the tab host, made from the page's dialog: its grids by control
// id, a tooltip window per grid, the page's timers and, on the pages that have them, the Clock page's
// Begin and End groups and the repeat controls. It is the page's site. The dialog's size is the page's
// least size; a larger page gives its grids the extra room. Inside it TAB walks the page's controls;
// past the last one (or, with Shift+TAB, before the first) the page is left.
#include "DialogUnits.h"
#include "PageSite.h"
#include "QtTimers.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QRadioButton;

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
    // Told when TAB leaves the page past its last control (`next`) or Shift+TAB before its first.
    void setLeaving(std::function<void(bool next)> leaving) { cLeaving = std::move(leaving); }

    Grid* grid(int controlId) override;
    TooltipWindow* tooltipWindow(int gridControlId) override;
    Timers& timers() override { return cTimers; }
    ClockConditionView* clockConditionView() override;
    RepeatView* repeatView() override;

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Which share of the room past the dialog's size a control takes: it grows by `growX` of the extra
    // width and `growY` of the extra height, and moves right and down by `moveX` and `moveY` of them.
    struct Share {
        double growX = 0;
        double growY = 0;
        double moveX = 0;
        double moveY = 0;
    };
    struct Placed {
        QPointer<QWidget> widget;
        QRect dialogRect; // dialog units
        Share share;
    };

    void build();
    QtGrid* addGrid(int controlId, const QRect& dialogRect, Share share);
    void place(QWidget* widget, const QRect& dialogRect, Share share);
    // Lays the controls out for the page's size: no control narrower or lower than its dialog rectangle
    // or than its own content needs.
    void layoutControls();
    void layoutRepeatRow();
    // The button of a radio group that TAB stops at: the chosen one, else the first.
    QRadioButton* groupStop(QRadioButton& radio) const;

    int cDialogId;
    DialogUnits cUnits;
    QSize cDialogSize; // dialog units
    std::vector<Placed> cPlaced;
    std::map<int, QtGrid*> cGrids;
    std::map<int, std::unique_ptr<QtTooltipWindow>> cTips;
    QtTimers cTimers;
    ClockConditionGroups* cClock = nullptr;
    RepeatControls* cRepeat = nullptr;
    std::function<void(bool)> cLeaving;
};

} // namespace stimforge
