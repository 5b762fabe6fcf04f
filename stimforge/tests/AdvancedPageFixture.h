#pragma once
// The Advanced Pin / Register page on the builder's doubles, with its two grids, for the tests of its
// editing, its workbook section and its TSL. The device has a program counter among the registers the page
// compares; a fixture whose SetUp calls buildPage alone has none.
#include "AdvancedPinRegPage.h"
#include "PageDriving.h"

#include <string>

namespace stimforge::test {

// The columns of the page's two grids.
using TC = AdvancedPinRegPage::TriggerColumn;
using CC = AdvancedPinRegPage::ConditionColumn;

struct AdvancedPageFixture : BuilderFixture {
    AdvancedPinRegPage* page = nullptr;
    MemoryGrid* triggers = nullptr;
    MemoryGrid* conditions = nullptr;

    void SetUp() override {
        addProgramCounter(*stim);
        buildPage();
    }
    void buildPage() {
        build();
        page = &BuilderFixture::page<AdvancedPinRegPage>();
        triggers = &gridOf<AdvancedPinRegPage>(AdvancedPinRegPage::kTriggersGridId);
        conditions = &gridOf<AdvancedPinRegPage>(AdvancedPinRegPage::kConditionsGridId);
    }
    // The titles of the signal columns and of the add column, each followed by "|".
    std::string signalHeaders() {
        std::string out;
        for (int c = TC::FirstSignal; c < triggers->columns(); ++c)
            out += triggers->text(0, c) + "|";
        return out;
    }
};

} // namespace stimforge::test
