#pragma once
// Moves of a user on pages whose grids redirect the cursor: a click that the page sends elsewhere is
// followed by a second click on the same cell, as a user does when the first one lands on another row.
#include "BuilderFixture.h"
#include "MemoryGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace stimforge::test {

// Clicks the cell until the cursor stands there (at most twice); true when it does.
inline bool enter(MemoryGrid& grid, int row, int column) {
    for (int click = 0; click < 2; ++click)
        if (grid.moveCursor(row, column))
            return true;
    return false;
}

// Enters the cell and types into it; `typed` beginning with "=" chooses the list item of that code
// instead ("=" alone closes the list without a choice).
inline bool edit(MemoryGrid& grid, int row, int column, const std::string& typed) {
    if (!enter(grid, row, column))
        return false;
    if (typed == "=")
        return grid.choose(row, column, -1);
    if (!typed.empty() && typed[0] == '=')
        return grid.chooseCode(row, column, typed.substr(1));
    return grid.type(row, column, typed);
}

// Edits cells of a row, given as (column, typed) in the order of editing.
inline void editCells(MemoryGrid& grid, int row, const std::vector<std::pair<int, std::string>>& cells) {
    for (const auto& [column, typed] : cells) {
        ASSERT_TRUE(edit(grid, row, column, typed)) << row << "," << column << " " << typed;
    }
}

// Edits the cells of a row in column order from the first, an empty text leaving its cell alone.
inline void editRow(MemoryGrid& grid, int row, const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c)
        if (!cells[c].empty()) {
            ASSERT_TRUE(edit(grid, row, static_cast<int>(c), cells[c])) << row << "," << c << " " << cells[c];
        }
}

// The device of the tests with a program counter among the registers the Advanced page compares.
inline void addProgramCounter(MemoryStimCtrl& stim) {
    stim.setNames(16, std::vector<std::string>{"PORTA", "PORTB", "TMR0", "PC"});
    stim.setFieldType("PC", 120, 13);
}

} // namespace stimforge::test
