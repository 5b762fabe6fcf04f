#pragma once
// Moves of a user on pages whose grids redirect the cursor: a click that the page sends elsewhere is
// followed by a second click on the same cell, as a user does when the first one lands on another row.
#include "BuilderFixture.h"
#include "MemoryGrid.h"

#include <gtest/gtest.h>

#include <string>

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

// The device of the tests with a program counter among the registers the Advanced page compares.
inline void addProgramCounter(MemoryStimCtrl& stim) {
    stim.setNames(16, std::vector<std::string>{"PORTA", "PORTB", "TMR0", "PC"});
    stim.setFieldType("PC", 120, 13);
}

} // namespace stimforge::test
