#pragma once
// A page's site in memory: grids made on request (MemoryGrid), tooltip windows that record what they show,
// the Clock page's groups and the repeat controls as plain state with the user's actions, and timers on a
// virtual clock shared by the sites of one test.
#include "MemoryGrid.h"
#include "PageSite.h"
#include "ScriptedUi.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace stimforge {

class MemoryTooltipWindow : public TooltipWindow {
public:
    ScreenPoint pointerAt{100, 100};
    ScreenRect page{0, 0, 800, 600};
    int charWidth = 7;

    bool shown = false;
    std::string text;
    int x = 0;
    int y = 0;
    int shows = 0;

    ScreenPoint pointer() override { return pointerAt; }
    ScreenRect pageRect() override { return page; }
    int tipWidth(const std::string& tip) override { return static_cast<int>(tip.size()) * charWidth + 8; }
    void show(const std::string& tip, int atX, int atY) override;
    void hide() override { shown = false; }
    bool visible() override { return shown; }
};

class MemoryClockConditionView : public ClockConditionView {
public:
    ConditionGroupState state[2];
    int focusedButtons[2] = {0, 0};

    const ConditionGroupState& group(ConditionGroup g) const { return state[static_cast<int>(g)]; }

    // The user: clicks a radio button, leaves a value control after typing, or chooses a list item.
    void click(ConditionGroup g, ConditionKind kind);
    void typePc(ConditionGroup g, const std::string& text);
    void choosePc(ConditionGroup g, const std::string& item);
    void typeCycle(ConditionGroup g, const std::string& text);
    void typePin(ConditionGroup g, const std::string& pin, const std::string& level);
    void choosePin(ConditionGroup g, const std::string& pin, const std::string& level);

    void setHandler(ClockConditionHandler* handler) override { cHandler = handler; }
    void showGroup(ConditionGroup g, const ConditionGroupState& s) override {
        state[static_cast<int>(g)] = s;
    }
    void focusKindButton(ConditionGroup g) override { ++focusedButtons[static_cast<int>(g)]; }

private:
    ClockConditionHandler* cHandler = nullptr;
};

class MemoryRepeatView : public RepeatView {
public:
    bool checked = false;
    std::string text;

    void toggle(bool on);
    void leaveEdit(const std::string& typed);

    void setHandler(RepeatHandler* handler) override { cHandler = handler; }
    void showRepeat(bool isChecked, const std::string& shownText) override;

private:
    RepeatHandler* cHandler = nullptr;
};

class MemoryPageSite : public PageSite {
public:
    explicit MemoryPageSite(VirtualTimers& timers) : cTimers(timers) {}

    // A control id that the dialog lacks: grid() answers null for it.
    std::set<int> missingGrids;

    // The grid of a control id as the page got it (made when asked for the first time).
    MemoryGrid& memoryGrid(int controlId);
    MemoryTooltipWindow& memoryTooltip(int gridControlId);
    MemoryClockConditionView clockView;
    MemoryRepeatView repeat;

    Grid* grid(int controlId) override;
    TooltipWindow* tooltipWindow(int gridControlId) override { return &memoryTooltip(gridControlId); }
    Timers& timers() override { return cTimers; }
    ClockConditionView* clockConditionView() override { return &clockView; }
    RepeatView* repeatView() override { return &repeat; }

private:
    VirtualTimers& cTimers;
    std::map<int, std::unique_ptr<MemoryGrid>> cGrids;
    std::map<int, std::unique_ptr<MemoryTooltipWindow>> cTips;
};

} // namespace stimforge
