#pragma once
// One tooltip per grid: after the mouse rests over a cell for a second, a short hint for the cell's column
// (such as the radix a column is written in) appears below the pointer, and goes again after five seconds,
// when the mouse moves or when a button is pressed. A state machine on the page's window timers: the page
// forwards the grid's mouse events and its timer ticks.
#include "PageViews.h"
#include "UiServices.h"

#include <string>
#include <vector>

namespace stimforge {

class GridTooltip {
public:
    static constexpr int kShowDelay = 1000; // ms the mouse rests before the tip shows
    static constexpr int kTick = 500;
    static constexpr int kLongestDisplay = 5000;
    static constexpr int kOffsetBelowPointer = 20;
    static constexpr int kFirstTimerId = 1111;

    // `owner` is the page whose timers these are (its onTimer passes the ticks on to OnTimer).
    GridTooltip(TooltipWindow& window, Timers& timers, TimerTarget& owner);
    ~GridTooltip();
    GridTooltip(const GridTooltip&) = delete;
    GridTooltip& operator=(const GridTooltip&) = delete;

    // The tips: one entry per column from column 0, "EMPTY_TIP" for none.
    void SetColumnTips(const std::string& text);
    void SetColumnTip(const std::string& text, int column);
    const std::vector<std::string>& columnTips() const { return cTips; }

    void OnMouse(int button, int x, int y, int mouseRow, int mouseColumn);
    // True when the id is one of this tooltip's timers.
    bool OnTimer(int id);
    void Stop();
    void Hide();
    // A second grid of a page takes the ids base + 1112 and base + 1113.
    void SetTimerIds(int base);
    bool ownsTimer(int id) const { return id == cShowTimer || id == cTickTimer; }
    int showTimerId() const { return cShowTimer; }
    int tickTimerId() const { return cTickTimer; }

    bool enabled() const { return cEnabled; }
    void setEnabled(bool enabled) { cEnabled = enabled; }

private:
    void showTip();
    void stopTimers();

    TooltipWindow& cWindow;
    Timers& cTimers;
    TimerTarget& cOwner;
    std::vector<std::string> cTips;
    bool cEnabled = true;
    int cLastX = 0;
    int cLastY = 0;
    int cMouseRow = -1;
    int cMouseColumn = -1;
    int cElapsed = 0;
    int cShowTimer = kFirstTimerId;
    int cTickTimer = kFirstTimerId + 1;
};

} // namespace stimforge
