#pragma once
// The Clock Stimulus page on the builder's doubles, with its grid and its Begin and End groups, for the
// tests of its editing, its TSL and the edits made at random.
#include "BuilderFixture.h"
#include "ClockStimulusPage.h"

#include <gtest/gtest.h>

#include <string>

namespace stimforge::test {

struct ClockPageFixture : BuilderFixture {
    ClockStimulusPage* page = nullptr;
    MemoryGrid* grid = nullptr;
    MemoryClockConditionView* view = nullptr;

    void SetUp() override {
        build();
        page = &BuilderFixture::page<ClockStimulusPage>();
        grid = &gridOf<ClockStimulusPage>(ClockStimulusPage::kGridId);
        view = &siteOf<ClockStimulusPage>().clockView;
    }
    // Enters a Begin or End cell as a user does before using its group.
    void enterCondition(int row, ConditionGroup group) {
        EXPECT_FALSE(grid->openAndClose(row, group == ConditionGroup::Begin ? ClockStimulusPage::kBegin
                                                                            : ClockStimulusPage::kEnd));
    }
    // A row as a user fills it: pin, initial level, cycles; the conditions through `setBegin`/`setEnd`.
    void fillRow(int row, const char* pin, const char* initial, const char* low, const char* high) {
        ASSERT_TRUE(grid->chooseCode(row, ClockStimulusPage::kPin, pin));
        ASSERT_TRUE(grid->chooseCode(row, ClockStimulusPage::kInitial, initial));
        ASSERT_TRUE(grid->type(row, ClockStimulusPage::kLowCycles, low));
        ASSERT_TRUE(grid->type(row, ClockStimulusPage::kHighCycles, high));
    }
    // The same with the default conditions "At Start" and "Never".
    void completeRow(int row, const char* pin) {
        fillRow(row, pin, "Low", "1", "1");
        enterCondition(row, ConditionGroup::Begin);
        enterCondition(row, ConditionGroup::End);
    }
    // Another row is entered at its pin; the label left of it is reached from there.
    bool typeLabel(int row, const char* label) {
        grid->moveCursor(row, ClockStimulusPage::kPin);
        return grid->type(row, ClockStimulusPage::kLabel, label);
    }
    std::string cell(int row, int column) { return grid->text(row, column); }
};

} // namespace stimforge::test
