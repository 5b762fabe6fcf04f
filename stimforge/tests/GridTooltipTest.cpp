// The tooltip state machine on a virtual clock: the show delay, the five-second display, hiding on a
// move or a press, and where the tip goes.
#include "GridTooltip.h"
#include "AdvancedPinRegPage.h"
#include "BuilderFixture.h"
#include "ClockStimulusPage.h"
#include "PinRegActionsPage.h"
#include "RegisterFilePage.h"

#include <gtest/gtest.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// Stands in for the page: passes its timer ticks on, as WM_TIMER does.
struct TooltipFixture : ::testing::Test, TimerTarget {
    VirtualTimers timers;
    MemoryTooltipWindow window;
    GridTooltip tip{window, timers, *this};

    void onTimer(int id) override { tip.OnTimer(id); }
    void SetUp() override {
        tip.SetColumnTips("decimal|EMPTY_TIP|binary|");
        window.pointerAt = {200, 150};
    }
    void move(int x, int y, int column = 0, int button = 0) { tip.OnMouse(button, x, y, 3, column); }
};

TEST_F(TooltipFixture, ShowsAfterOneSecondBelowThePointer) {
    move(10, 10, 2);
    timers.advance(999);
    EXPECT_FALSE(window.shown);
    timers.advance(1);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.text, "binary");
    EXPECT_EQ(window.x, 200);
    EXPECT_EQ(window.y, 170);
}

TEST_F(TooltipFixture, RestingSixSecondsShowsFiveSecondsOnly) {
    move(10, 10);
    timers.advance(5999);
    EXPECT_TRUE(window.shown);
    timers.advance(1);
    EXPECT_FALSE(window.shown);
    EXPECT_EQ(timers.runningCount(), 0u);
    timers.advance(10000);
    EXPECT_EQ(window.shows, 1);
}

TEST_F(TooltipFixture, MovingRestartsTheDelayAndStandingStillDoesNot) {
    move(10, 10);
    timers.advance(800);
    move(11, 10);
    timers.advance(999);
    EXPECT_FALSE(window.shown);
    timers.advance(1);
    EXPECT_TRUE(window.shown);
    move(11, 10); // the same position: the tip stays
    EXPECT_TRUE(window.shown);
    move(12, 10);
    EXPECT_FALSE(window.shown);
}

TEST_F(TooltipFixture, PressHidesAndStopsTheTimers) {
    move(10, 10);
    timers.advance(1000);
    ASSERT_TRUE(window.shown);
    move(10, 10, 0, 1);
    EXPECT_FALSE(window.shown);
    EXPECT_EQ(timers.runningCount(), 0u);
}

TEST_F(TooltipFixture, WhatTheTipShows) {
    move(10, 10, 1); // "EMPTY_TIP": an empty tip
    timers.advance(1000);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.text, "");

    move(20, 10, 7); // a column past the list shows nothing
    timers.advance(1000);
    EXPECT_FALSE(window.shown);

    window.pointerAt = {790, 150}; // near the right edge: shifted left to stay inside the page
    move(30, 10, 2);
    timers.advance(1000);
    EXPECT_EQ(window.x, 800 - window.tipWidth("binary"));

    window.pointerAt = {900, 150}; // outside the page
    move(40, 10, 2);
    timers.advance(1000);
    EXPECT_FALSE(window.shown);
}

TEST_F(TooltipFixture, StopDisablesUntilEnabledAgain) {
    tip.Stop();
    move(10, 10);
    timers.advance(2000);
    EXPECT_FALSE(window.shown);
    tip.setEnabled(true);
    move(11, 10);
    timers.advance(1000);
    EXPECT_TRUE(window.shown);
}

TEST_F(TooltipFixture, ColumnTipsAndTimerIds) {
    tip.SetColumnTip("hex|more", 4);
    EXPECT_EQ(tip.columnTips(), (std::vector<std::string>{"decimal", "EMPTY_TIP", "binary", "", "hex"}));
    tip.SetColumnTips("a||b|");
    EXPECT_EQ(tip.columnTips(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tip.showTimerId(), 1111);
    tip.SetTimerIds(5);
    EXPECT_EQ(tip.showTimerId(), 1117);
    EXPECT_EQ(tip.tickTimerId(), 1118);
}

// Through a page: the grid's mouse events and the page's timers drive the tooltip.
struct PageTooltipFixture : BuilderFixture {
    void SetUp() override { build(); }
};

TEST_F(PageTooltipFixture, PressHidesTheTipAndTheNextMoveArmsItAgain) {
    MemoryPageSite& s = siteOf<PinRegActionsPage>();
    MemoryGrid& grid = s.memoryGrid(PinRegActionsPage::kActionsGridId);
    MemoryTooltipWindow& window = s.memoryTooltip(PinRegActionsPage::kActionsGridId);
    grid.moveMouse(3, 0, 15, 40);
    timers.advance(1000);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.text, "decimal");
    grid.pressMouse(3, 0, 15, 40);
    EXPECT_FALSE(window.shown);
    grid.moveMouse(4, 0, 15, 41);
    timers.advance(1000);
    EXPECT_TRUE(window.shown);

    // Off the cells the page's timer disables the tip.
    grid.moveMouse(5, 0, 15, 60);
    grid.moveMouse(-1, -1, 15, 900);
    timers.advance(1000);
    EXPECT_FALSE(window.shown);

    core->page(0).StopTooltip();
    EXPECT_EQ(timers.runningCount(), 0u);
}

// What the tip of every column of every page reads, on a fresh builder and on a loaded Pin / Register
// Actions page: "(none)" where no tip shows.
struct PageTipTextsFixture : BuilderFixture {
    void SetUp() override { build(); }
    std::string tipOver(MemoryPageSite& site, int gridId, int row, int column) {
        MemoryGrid& grid = site.memoryGrid(gridId);
        MemoryTooltipWindow& window = site.memoryTooltip(gridId);
        grid.moveMouse(row, column, 10 + column, 10 + row);
        timers.advance(1000);
        std::string text = window.shown ? window.text : "(none)";
        grid.moveMouse(-1, -1, 0, 0);
        timers.advance(1000);
        return text;
    }
};

TEST_F(PageTipTextsFixture, EveryColumnOfEveryPage) {
    const struct {
        size_t tab;
        int gridId;
        std::vector<const char*> tips; // columns 0, 1, ...
    } cases[] = {
        {0, PinRegActionsPage::kActionsGridId, {"decimal", "(none)"}},
        {1, AdvancedPinRegPage::kTriggersGridId, {"", "", "", "decimal", "", "(none)"}},
        {1, AdvancedPinRegPage::kConditionsGridId, {"", "", "", "", "", "decimal", "", "(none)"}},
        {2, ClockStimulusPage::kGridId, {"", "", "", "decimal", "decimal", "(none)"}},
        {3, RegisterInjectionPage::kGridId, {"", "", "", "hex", "(none)"}},
        {4, RegisterTracePage::kGridId, {"", "", "", "hex", "(none)"}},
    };
    for (const auto& c : cases)
        for (size_t column = 0; column < c.tips.size(); ++column)
            EXPECT_EQ(tipOver(site(c.tab), c.gridId, 2, static_cast<int>(column)), c.tips[column])
                << "tab " << c.tab << " grid " << c.gridId << " column " << column;

    // Loaded signals take the tips of their radix labels; a name the simulator does not know has none.
    ASSERT_TRUE(loadText(lines({"## TSL Builder Setup File: Do not edit!!",
                                "",
                                "## VERSION: 1.20.50.0",
                                "## FORMAT:  v1.20.50",
                                "## DEVICE:  QVF381",
                                "",
                                "## PINREGACTIONS",
                                "cyc",
                                "No Repeat",
                                "PORTA",
                                "RA0",
                                "NOSUCH",
                                "OPTION.PS",
                                "--",
                                "10",
                                "01",
                                "1",
                                "0",
                                "3",
                                "--",
                                "&"})));
    MemoryGrid& actions = gridOf<PinRegActionsPage>(PinRegActionsPage::kActionsGridId);
    ASSERT_EQ(actions.dump(1, 1), "(dec)|(hex)|(bin)||(bin)|\n");
    const std::vector<const char*> loaded = {"decimal", "hex", "binary", "", "binary", "(none)"};
    for (size_t column = 0; column < loaded.size(); ++column)
        EXPECT_EQ(tipOver(site(0), PinRegActionsPage::kActionsGridId, 2, static_cast<int>(column)),
                  loaded[column])
            << "column " << column;
}

} // namespace
