#pragma once
// The Pin / Register Actions page on the builder's doubles, with its actions and units grids, for the tests
// of its editing and of the edits made at random.
#include "BuilderFixture.h"
#include "PinRegActionsPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stimforge::test {

struct PinPageFixture : BuilderFixture {
    PinRegActionsPage* page = nullptr;
    MemoryGrid* grid = nullptr;
    MemoryGrid* units = nullptr;

    void SetUp() override {
        build();
        page = &BuilderFixture::page<PinRegActionsPage>();
        grid = &gridOf<PinRegActionsPage>(PinRegActionsPage::kActionsGridId);
        units = &gridOf<PinRegActionsPage>(PinRegActionsPage::kUnitsGridId);
    }
    // Clicks the add column's header and picks `chosen` in the picker, in this order.
    void pickSignals(const std::vector<std::string>& chosen) {
        pickerReplacesWith(chosen);
        grid->pressMouse(0, page->addColumn(), 400, 5);
    }
    void typeRow(int row, const std::vector<std::string>& cells) {
        for (size_t c = 0; c < cells.size(); ++c) {
            if (!cells[c].empty()) {
                ASSERT_TRUE(grid->type(row, static_cast<int>(c), cells[c])) << row << "," << c;
            }
        }
    }
    std::string header() { return grid->dump(0, 1); }
};

} // namespace stimforge::test
