// The Clock Stimulus page driven as a user drives it: pins and levels in the grid, conditions in the Begin
// and End groups, the cursor kept on unfinished rows; then its TSL with every kind of condition.
#include "ClockStimulusPage.h"
#include "ClockPageFixture.h"
#include "ClockStimulusRows.h"
#include "SharedTexts.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

using G = ConditionGroup;
using K = ConditionKind;

// Row 0 is the header, and the columns are numbered from 0 at Label to 7 at Comments. The tests
// below use these numbers directly, such as 5 for Begin and 6 for End, so a moved column changes
// the meaning of their cell calls.
TEST_F(ClockPageFixture, GridLayout) {
    EXPECT_EQ(grid->dump(0, 0), "Label|Pin|Initial|Low Cycles|High Cycles|Begin|End|Comments\n");
    EXPECT_EQ(grid->rows(), 8);
    EXPECT_EQ(grid->columnWidth(7), 1500);
    // The pin list is compared as one exact string, including the bar after RB7. The list of
    // levels below it has no such closing bar.
    EXPECT_EQ(grid->columnList(1), "RA0|RA1|RA2|RA3|RA4|RB0|RB1|RB2|RB3|RB4|RB5|RB6|RB7|");
    EXPECT_EQ(grid->columnList(2), "Low|High");
    EXPECT_EQ(view->group(G::Begin).levelItems, (std::vector<std::string>{"Low", "High"}));
    // The program symbols are expected in alphabetical order.
    EXPECT_EQ(view->group(G::Begin).pcItems, (std::vector<std::string>{"isr", "loop_start", "main"}));
    // No row has been entered yet, so there is no condition for the group to edit.
    EXPECT_FALSE(view->group(G::End).enabled);
    EXPECT_FALSE(page->HasData());
}

// One row is edited from start to end here, and each step relies on the state left by the one
// before: the pin has to be there before Initial is entered, and the condition groups are tried
// last.
TEST_F(ClockPageFixture, EditingRules) {
    ASSERT_TRUE(grid->chooseCode(1, 1, "RB0"));
    // A pin alone is enough for the page to count as having data; the other cells of the row are
    // still unfilled.
    EXPECT_TRUE(page->HasData());
    // Entering Initial of a row with a pin puts "Set Low" first.
    ASSERT_TRUE(grid->openAndClose(1, 2));
    EXPECT_EQ(cell(1, 2), "Set Low");
    // A leading zero or a stray letter turns the whole entry into 0 instead of being trimmed to
    // 12, and type still returns true. The first element is spelled as a std::pair so that the
    // type of the list can be deduced; the other two then convert to it. 25 comes last, so the row
    // goes on with a valid count.
    for (auto [typed, kept] : {std::pair{"012", "0"}, {"12x", "0"}, {"25", "25"}}) {
        ASSERT_TRUE(grid->type(1, 3, typed));
        EXPECT_EQ(cell(1, 3), kept) << typed;
    }
    // Conditions are never typed into their cells: the group takes over, with its default.
    EXPECT_FALSE(grid->type(1, 5, "anything"));
    // The typed text is refused, yet the cell does not stay empty: the attempt to edit it has
    // filled in the default of Begin. The default of End, checked further down, is Never.
    EXPECT_EQ(cell(1, 5), "At Start");
    EXPECT_TRUE(view->group(G::Begin).enabled);
    EXPECT_EQ(view->group(G::Begin).kind, K::StartOrNever);
    // The counters are kept per group, index 0 for Begin and index 1 for End, and count how often
    // the focus was sent to a button of that group.
    EXPECT_EQ(view->focusedButtons[0], 1);
    enterCondition(1, G::End);
    EXPECT_EQ(cell(1, 6), "Never");
    // Only a condition that was empty takes the focus to its button; one already set leaves it alone.
    EXPECT_EQ(view->focusedButtons[1], 1);
    // Begin already holds At Start, so this second entry must leave its counter at 1.
    enterCondition(1, G::Begin);
    EXPECT_EQ(view->focusedButtons[0], 1);
}

// The steps run in order on the Begin cell of row 1, and each expected text depends on what the
// earlier steps left there. A step that expects an unchanged cell repeats the text of the step
// before it, so steps cannot be reordered or removed on their own.
TEST_F(ClockPageFixture, ConditionControlsWriteTheCell) {
    fillRow(1, "RB0", "Low", "1", "1");
    enterCondition(1, G::Begin);
    // The number 4294967296 is 2 to the power of 32, one more than a 32-bit unsigned value can
    // hold, and has exactly 10 characters, so it must be accepted without wrapping. A typed
    // address is brought to three uppercase hex digits, 1a becoming 01A, and a typed pin to
    // uppercase, rb7 becoming RB7. Clicking Pin while no pin is chosen leaves the program counter
    // condition in the cell.
    const struct {
        std::function<void()> act;
        const char* cell;
    } steps[] = {
        {[&] { view->click(G::Begin, K::Cycle); }, "0 cyc"},
        {[&] { view->typeCycle(G::Begin, "42"); }, "42 cyc"},
        {[&] { view->typeCycle(G::Begin, "012"); }, "0 cyc"},
        {[&] { view->typeCycle(G::Begin, "12345678901"); }, "0 cyc"}, // more than 10 characters
        {[&] { view->typeCycle(G::Begin, "4294967296"); }, "4294967296 cyc"},
        {[&] { view->click(G::Begin, K::ProgramCounter); }, "4294967296 cyc"}, // an empty box changes nothing
        {[&] { view->typePc(G::Begin, "1a"); }, "PC = 01A"},
        {[&] { view->choosePc(G::Begin, "main"); }, "PC = main"},
        {[&] { view->click(G::Begin, K::Pin); }, "PC = main"},
        {[&] { view->typePin(G::Begin, "rb7", "High"); }, "RB7 is High"},
        {[&] { view->choosePin(G::Begin, "RB6", "Low"); }, "RB6 is Low"},
        {[&] { view->click(G::Begin, K::StartOrNever); }, "At Start"},
    };
    // The cell is checked after each action, not just at the end, because a later step would
    // overwrite a wrong text.
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(cell(1, 5), step.cell);
    }
    // The group is back at At Start, but the program counter box keeps its last text: changing the
    // kind of condition does not clear the boxes of the other kinds.
    EXPECT_EQ(view->group(G::Begin).pcText, "main");
}

// Here moveCursor returns false when the cursor does not end up in the cell that was asked for,
// which covers both a refused move and one sent to another cell. The cursor position is therefore
// checked after such moves.
TEST_F(ClockPageFixture, TheCursorStaysOnAnUnfinishedRow) {
    fillRow(1, "RB0", "Low", "5", "5");
    enterCondition(1, G::Begin);
    // End still empty: leaving the row brings the cursor back to it.
    EXPECT_FALSE(grid->moveCursor(2, 1));
    // The request was for row 2, but End of row 1 is empty, so the cursor ends at row 1, column 6,
    // the cell that still has to be filled.
    EXPECT_EQ(grid->cursorRow(), 1);
    EXPECT_EQ(grid->cursorColumn(), ClockStimulusPage::kEnd);
    enterCondition(1, G::End);
    // Finished: the cursor may go; the row below it is entered at its pin.
    EXPECT_FALSE(grid->moveCursor(2, 4));
    // The row did change this time; the result was false because column 4 was asked for and the
    // cursor was put on the pin column instead.
    EXPECT_EQ(grid->cursorRow(), 2);
    EXPECT_EQ(grid->cursorColumn(), ClockStimulusPage::kPin);
    EXPECT_FALSE(view->group(G::End).enabled) << "a row without conditions disables the groups";
    // From a row without a pin the cursor only goes to the pin of the row after the last one with a pin.
    EXPECT_FALSE(grid->moveCursor(2, 3));
    EXPECT_EQ(grid->cursorColumn(), ClockStimulusPage::kPin);
    // Row 1 is the last row with a pin, so a request for row 6 ends at row 2, where the cursor
    // already was. This keeps the user from leaving a gap between filled rows.
    EXPECT_FALSE(grid->moveCursor(6, 3));
    EXPECT_EQ(grid->cursorRow(), 2);
    // A row further away can be reached from a finished row, but it leads back the same way.
    grid->selectCell(1, 1);
    EXPECT_TRUE(grid->moveCursor(5, 4));
    // Row 5 has no pin, so even a move to its own pin cell is redirected to row 2, the first row
    // after the filled ones.
    EXPECT_FALSE(grid->moveCursor(5, 1));
    EXPECT_EQ(grid->cursorRow(), 2);
    // Going back to a finished row shows its conditions.
    EXPECT_TRUE(grid->moveCursor(1, 1));
    // The group is filled again from the cell: End of row 1 holds Never, which is shown as the
    // StartOrNever kind.
    EXPECT_EQ(view->group(G::End).kind, K::StartOrNever);
    EXPECT_EQ(page->conditionRow(), 1);
}

// A row left and entered again: its Begin and End cells open their groups again, even when the row in
// between had no conditions and the last cell entered before was the same one.
TEST_F(ClockPageFixture, ACellEnteredAgainAfterAnotherRowOpensItsGroup) {
    // The row has to be finished first, or the move to row 2 below would be sent back to the empty
    // condition cell.
    completeRow(1, "RB0");
    ASSERT_TRUE(grid->moveCursor(2, 1)); // the row below: no pin, no conditions
    EXPECT_FALSE(view->group(G::End).enabled);
    // The result is false because the cursor lands on the pin of row 1 and not on column 6. The
    // End cell therefore needs a separate entry, which the next line makes.
    EXPECT_FALSE(grid->moveCursor(1, 6)); // entered at its pin first
    enterCondition(1, G::End);
    EXPECT_TRUE(view->group(G::End).enabled);
    EXPECT_EQ(page->conditionRow(), 1);
    // An enabled group is not proof enough that it belongs to row 1. The click has to write into
    // the End cell of that row, replacing Never with 0 cyc.
    view->click(G::End, K::Cycle);
    EXPECT_EQ(cell(1, ClockStimulusPage::kEnd), "0 cyc");
}

// A label is cut at the first character that cannot be part of it, and the shortened text is then
// checked against the other rows. With the checks the other way round, clk-slow would pass as
// unique and then be stored as a second clk.
TEST_F(ClockPageFixture, LabelsAreCutFirstThenUniqueAcrossPages) {
    completeRow(1, "RB0");
    completeRow(2, "RB1");
    ASSERT_TRUE(typeLabel(1, "clk-fast"));
    EXPECT_EQ(cell(1, 0), "clk");
    // The messages pile up and are compared as a whole list, so they are cleared before each entry
    // whose messages are checked.
    messages.clear();
    ASSERT_TRUE(typeLabel(2, "clk-slow")); // cut to "clk": taken by row 1
    EXPECT_EQ(cell(2, 0), "");
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kLabelInUse}));
    messages.clear();
    // This entry breaks the rule for the first character, so there is nothing to shorten: the cell
    // is left empty. The call still returns true, because the typing itself went through and only
    // the value was rejected.
    ASSERT_TRUE(typeLabel(2, "1clk"));
    EXPECT_EQ(cell(2, 0), "");
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"A label must start with an alphabetic character."}));
    messages.clear();
    ASSERT_TRUE(typeLabel(1, ""));
    EXPECT_TRUE(messages.texts().empty()) << "an optional label may be cleared";
    // The label was cleared just above and has to be set again, as the lookups below need a row
    // that holds it.
    ASSERT_TRUE(typeLabel(1, "clk"));
    // Other pages asking about a label see this page's rows.
    EXPECT_TRUE(core->catalog().IsLabelUsedElsewhere("clk", kAdvancedPageKind));
    // The page kind passed in is the page that asks, and its own rows are left out of the search.
    // Asked for the Clock page itself, clk is thus not used elsewhere; duplicates inside the page
    // are the business of IsLabelInOtherRow, which in turn leaves out the row it is given.
    EXPECT_FALSE(core->catalog().IsLabelUsedElsewhere("clk", kClockPageKind));
    EXPECT_FALSE(page->IsLabelInOtherRow("clk", 1));
}

TEST_F(ClockPageFixture, RefreshSignalsDropsProgramCountersThatAreNoSymbols) {
    // Begin gets a typed address and End a chosen symbol, so that one refresh shows both outcomes:
    // 01A is dropped because it is no symbol, and isr stays because the new list still has it.
    fillRow(1, "RB0", "Low", "1", "1");
    enterCondition(1, G::Begin);
    view->click(G::Begin, K::ProgramCounter);
    view->typePc(G::Begin, "1a");
    enterCondition(1, G::End);
    view->click(G::End, K::ProgramCounter);
    view->choosePc(G::End, "isr");
    // The new list drops main and loop_start, keeps isr and adds later. The catalog has to take it
    // over before the page is refreshed, since the page is checked against the new symbols.
    host->symbols = {{"isr", 1}, {"later", 1}};
    core->catalog().RefreshProgramSymbols();
    page->RefreshSignals();
    EXPECT_EQ(cell(1, 5), "At Start");
    EXPECT_EQ(cell(1, 6), "PC = isr");
    // The cursor was last in End, yet the Begin group must follow its cell back to the default as
    // well.
    EXPECT_EQ(view->group(G::Begin).kind, K::StartOrNever);
    EXPECT_EQ(view->group(G::End).pcItems, (std::vector<std::string>{"isr", "later"}));
    std::set<std::string> labels;
    // Just the symbols named by a condition are collected: later is in the list but no row uses
    // it, and At Start names no label.
    page->CollectSharedLabels(labels);
    EXPECT_EQ(labels, (std::set<std::string>{"isr"}));
}

TEST_F(ClockPageFixture, DeleteRowAndReset) {
    fillRow(1, "RB0", "Low", "1", "1");
    // Row 0 holds the column titles, so deleting it must be refused.
    grid->selectCell(0, 1);
    EXPECT_FALSE(page->DeleteRow());
    grid->selectCell(1, 1);
    EXPECT_TRUE(page->DeleteRow());
    EXPECT_FALSE(page->HasData());
    // Deleting a row does not shrink the grid: it still has 8 rows, so there is room for as many
    // clocks as before.
    EXPECT_EQ(grid->rows(), 8);
    // The row is filled again so that ResetPage has something to clear.
    fillRow(1, "RB0", "Low", "1", "1");
    page->ResetPage();
    EXPECT_EQ(cell(1, 1), "");
    EXPECT_FALSE(page->HasData());
}

// The tests built on this fixture look at the generated TSL and not at the cells. They share the
// helper below, which fills one row for each kind of condition.
struct ClockTslFixture : ClockPageFixture {
    // The function returns void because the ASSERT macros of gtest need that. A failed ASSERT
    // leaves this function but not the test that called it.
    void fillAllKinds() {
        fillRow(1, "RB0", "Low", "5", "3");
        // Entering the two cells is enough here, as it fills in the defaults At Start and Never:
        // the clock starts at once and runs without end.
        enterCondition(1, G::Begin);
        enterCondition(1, G::End);
        ASSERT_TRUE(grid->type(1, 0, "clk1"));
        ASSERT_TRUE(grid->type(1, 7, "fast \"square\" clock"));

        // Begin names a symbol and End an address, the two forms a program counter condition can
        // take. In the TSL the first is written as main, with a shared label, and the second as
        // 16#01A#, without one.
        fillRow(2, "RB1", "High", "2", "4");
        enterCondition(2, G::Begin);
        view->click(G::Begin, K::ProgramCounter);
        view->choosePc(G::Begin, "main");
        enterCondition(2, G::End);
        view->click(G::End, K::ProgramCounter);
        view->typePc(G::End, "1a");

        fillRow(3, "RA0", "Low", "10", "10");
        enterCondition(3, G::Begin);
        // The kind has to be clicked before the number is typed; the click alone writes 0 cyc,
        // which the typed 100 then replaces.
        view->click(G::Begin, K::Cycle);
        view->typeCycle(G::Begin, "100");
        enterCondition(3, G::End);
        view->click(G::End, K::Cycle);
        view->typeCycle(G::End, "500");
        ASSERT_TRUE(grid->type(3, 0, "clk3"));

        fillRow(4, "RA1", "High", "1", "1");
        enterCondition(4, G::Begin);
        view->click(G::Begin, K::Pin);
        view->choosePin(G::Begin, "RB7", "High");
        enterCondition(4, G::End);
        view->click(G::End, K::Pin);
        // The lower case name is deliberate: the generated text must have RB6.
        view->typePin(G::End, "rb6", "Low");
        ASSERT_TRUE(grid->type(4, 7, "pin"));
    }
};

TEST_F(ClockTslFixture, EveryBeginAndEndKind) {
    // Rows 1 and 3 have a label and rows 2 and 4 have none, so both forms of the process header
    // and of its end line are covered. Rows 1 and 4 have a comment, which is written twice: above
    // the process as it stands, and in a report with its quotes doubled.
    fillAllKinds();
    // The Initial level picks the first half cycle and its count: RB1 starts High, so it is 1 for
    // its 4 High Cycles and then 0 for its 2 Low Cycles. After the loop the pin gets the opposite
    // of its Initial level. A cycle number in End is an absolute time, so each wait is cut to what
    // is left: RA0 starts at 100, and at 490 the remaining 10 is not below 10, so it waits 10 in
    // full and leaves at 500.
    EXPECT_EQ(tslText(), lines({
                             "// ",
                             "// /work/out/stim.tsl",
                             "// Generated by TSL Generator ver. 1.20.50.0",
                             "// 3/7/2026 09:05:02",
                             "// ",
                             "",
                             "",
                             "configuration for \"qvf381\" is",
                             "    shared label main;",
                             "end configuration;",
                             "",
                             "",
                             "testbench for \"qvf381\" is",
                             "begin",
                             "    // fast \"square\" clock",
                             "    clk1: process is",
                             "    begin",
                             "        report \"fast \"\"square\"\" clock\";",
                             "        loop",
                             "            RB0 <= '0';",
                             "            wait for 5 ic;",
                             "            RB0 <= '1';",
                             "            wait for 3 ic;",
                             "        end loop;",
                             "        RB0 <= '1';",
                             "    end process clk1;",
                             "",
                             "    process is",
                             "    begin",
                             "        wait until PC == main;",
                             "        loop",
                             "            RB1 <= '1';",
                             "            wait until PC == 16#01A# for 4 ic;",
                             "            exit when PC == 16#01A#;",
                             "            RB1 <= '0';",
                             "            wait until PC == 16#01A# for 2 ic;",
                             "            exit when PC == 16#01A#;",
                             "        end loop;",
                             "        RB1 <= '0';",
                             "    end process;",
                             "",
                             "    clk3: process is",
                             "    begin",
                             "        wait for 100 ic;",
                             "        loop",
                             "            RA0 <= '0';",
                             "            if 500 ic - now() < 10 ic then",
                             "                wait for 500 ic - now();",
                             "            else",
                             "                wait for 10 ic;",
                             "            end if;",
                             "            exit when now() >= 500 ic;",
                             "            RA0 <= '1';",
                             "            if 500 ic - now() < 10 ic then",
                             "                wait for 500 ic - now();",
                             "            else",
                             "                wait for 10 ic;",
                             "            end if;",
                             "            exit when now() >= 500 ic;",
                             "        end loop;",
                             "        RA0 <= '1';",
                             "        wait;",
                             "    end process clk3;",
                             "",
                             "    // pin",
                             "    process is",
                             "    begin",
                             "        report \"pin\";",
                             "        wait until RB7 == '1';",
                             "        loop",
                             "            RA1 <= '1';",
                             "            wait until RB6 == '0' for 1 ic;",
                             "            exit when RB6 == '0';",
                             "            RA1 <= '0';",
                             "            wait until RB6 == '0' for 1 ic;",
                             "            exit when RB6 == '0';",
                             "        end loop;",
                             "        RA1 <= '0';",
                             "    end process;",
                             "",
                             "end testbench;",
                             "",
                         }));
    // All four rows are complete, so none may be reported as left out.
    EXPECT_TRUE(messages.texts().empty());
}

// Both rows are left out for different reasons, and only one of them is reported. Row 1 is
// complete but has 0 Low Cycles, which the user has to be told about.
TEST_F(ClockTslFixture, UnfinishedRowsAndHalfCyclesOfZeroAreNotGenerated) {
    fillRow(1, "RB0", "Low", "0", "3");
    enterCondition(1, G::Begin);
    enterCondition(1, G::End);
    fillRow(2, "RB1", "Low", "3", "3");
    enterCondition(2, G::Begin); // no End: not generated, without a message
    const std::string tsl = tslText();
    // Not a single process may be written, neither for the row with the message nor for the silent
    // one.
    EXPECT_EQ(tsl.find("process"), std::string::npos) << tsl;
    // The whole list is compared, so this also proves that the unfinished row 2 adds no message.
    // The row number in the text is that of the grid, where the first row below the titles is 1.
    EXPECT_EQ(
        messages.texts(),
        (std::vector<std::string>{"The Clock Stimulus row 1 is not generated: a clock with 0 Low Cycles or 0 "
                                  "High Cycles would loop without time passing."}));
}

// A cell says cyc where the TSL says ic, so 100 cyc becomes 100 ic. The symbol tick_cyc ends in
// the same letters, and replacing them wherever they occur would turn it into tick_ic, a label the
// program does not have.
TEST_F(ClockTslFixture, OnlyTheTrailingUnitWordIsReplaced) {
    // The symbol must be in the catalog before the page is used, so that it can be chosen from the
    // list.
    host->symbols = {{"tick_cyc", 1}};
    core->catalog().RefreshProgramSymbols();
    fillRow(1, "RB0", "Low", "2", "2");
    enterCondition(1, G::Begin);
    view->click(G::Begin, K::ProgramCounter);
    view->choosePc(G::Begin, "tick_cyc");
    enterCondition(1, G::End);
    const std::string tsl = tslText();
    EXPECT_NE(tsl.find("        wait until PC == tick_cyc;\n"), std::string::npos) << tsl;
    // The shared label is checked too, because the name has to be the same in the declaration and
    // in the wait that uses it.
    EXPECT_NE(tsl.find("    shared label tick_cyc;\n"), std::string::npos) << tsl;
}

// A program symbol may be named like a unit word: "PC = cyc" waits for the label cyc, and a workbook's
// "PC = ic" comes back as the label ic.
TEST_F(ClockTslFixture, ProgramSymbolsNamedLikeUnitsStayTheirLabels) {
    // Both unit words are made symbols, the cell's cyc and the TSL's ic, so that a mix-up in
    // either direction would show: in writing the TSL or in reading the workbook back.
    host->symbols = {{"cyc", 1}, {"ic", 1}};
    core->catalog().RefreshProgramSymbols();
    fillRow(1, "RB0", "Low", "2", "3");
    enterCondition(1, G::Begin);
    view->click(G::Begin, K::ProgramCounter);
    view->choosePc(G::Begin, "cyc");
    enterCondition(1, G::End);
    view->click(G::End, K::ProgramCounter);
    view->choosePc(G::End, "ic");
    // In a line such as the wait for 2 ic both meanings of ic meet: the first is the label from
    // End, the last the unit. The row starts Low, so the 2 Low Cycles come first and the 3 High
    // Cycles second.
    const std::vector<std::string> expected = {
        "    process is",
        "    begin",
        "        wait until PC == cyc;",
        "        loop",
        "            RB0 <= '0';",
        "            wait until PC == ic for 2 ic;",
        "            exit when PC == ic;",
        "            RB0 <= '1';",
        "            wait until PC == ic for 3 ic;",
        "            exit when PC == ic;",
        "        end loop;",
        "        RB0 <= '1';",
        "    end process;",
        "",
    };
    // Both names are expected as shared labels, next to the process lines above.
    EXPECT_EQ(tslText(), tslFile({"cyc", "ic"}, expected));
    // The page's own saved text is loaded back, so the cells checked next come from the workbook
    // and no longer from the clicks.
    ASSERT_TRUE(loadText(workbookText()));
    EXPECT_EQ(cell(1, ClockStimulusPage::kBegin), "PC = cyc");
    EXPECT_EQ(cell(1, ClockStimulusPage::kEnd), "PC = ic");
    // Generating again after loading must give the same file, which shows that the loaded
    // conditions are understood as labels and do not merely look right in their cells.
    EXPECT_EQ(tslText(), tslFile({"cyc", "ic"}, expected));
}

// The processes written from rows alone: each kind of Begin and End, the initial levels, and the rows left
// out (an unfinished one without a word, one with a half cycle of 0 by its index).
TEST_F(RowsFixture, ClockTslFromRows) {
    // The fields follow the order of the grid columns. Set Low, the text the page puts into an
    // Initial cell by itself, has to work like Low. The last two rows are the ones left out: the
    // one for RA2 has 0 Low Cycles, the one for RA3 has no End.
    const std::vector<ClockRow> rows = {
        {"clk", "RB0", "Set Low", "5", "3", "At Start", "Never", "say \"hi\""},
        {"", "RB1", "High", "2", "4", "PC = main", "PC = 01A", ""},
        {"", "RA0", "Low", "1", "2", "100 cyc", "500 cyc", ""},
        {"", "RA1", "High", "1", "1", "RB7 is High", "RB6 is Low", ""},
        {"", "RA2", "Low", "0", "1", "At Start", "Never", ""},
        {"", "RA3", "Low", "1", "1", "At Start", "", ""},
    };
    std::ostringstream out;
    // The result holds positions in the vector, counted from 0, so 4 is the row for RA2. The
    // unfinished row at position 5 is skipped without being returned.
    EXPECT_EQ(writeClockTsl(out, 1, rows, catalog()), (std::vector<size_t>{4}));
    // Only the processes are written, without the file header or the testbench around them. RA0
    // has unequal half cycles of 1 and 2, which shows that each wait uses its own count. It starts
    // at 100 with a period of 3, so a low half begins at 499; the remaining 1 is not below 1, it
    // waits 1 and leaves the loop at 500. The assignment after the loop then sets the pin to 1.
    EXPECT_EQ(out.str(), lines({
                             "    // say \"hi\"",
                             "    clk: process is",
                             "    begin",
                             "        report \"say \"\"hi\"\"\";",
                             "        loop",
                             "            RB0 <= '0';",
                             "            wait for 5 ic;",
                             "            RB0 <= '1';",
                             "            wait for 3 ic;",
                             "        end loop;",
                             "        RB0 <= '1';",
                             "    end process clk;",
                             "",
                             "    process is",
                             "    begin",
                             "        wait until PC == main;",
                             "        loop",
                             "            RB1 <= '1';",
                             "            wait until PC == 16#01A# for 4 ic;",
                             "            exit when PC == 16#01A#;",
                             "            RB1 <= '0';",
                             "            wait until PC == 16#01A# for 2 ic;",
                             "            exit when PC == 16#01A#;",
                             "        end loop;",
                             "        RB1 <= '0';",
                             "    end process;",
                             "",
                             "    process is",
                             "    begin",
                             "        wait for 100 ic;",
                             "        loop",
                             "            RA0 <= '0';",
                             "            if 500 ic - now() < 1 ic then",
                             "                wait for 500 ic - now();",
                             "            else",
                             "                wait for 1 ic;",
                             "            end if;",
                             "            exit when now() >= 500 ic;",
                             "            RA0 <= '1';",
                             "            if 500 ic - now() < 2 ic then",
                             "                wait for 500 ic - now();",
                             "            else",
                             "                wait for 2 ic;",
                             "            end if;",
                             "            exit when now() >= 500 ic;",
                             "        end loop;",
                             "        RA0 <= '1';",
                             "        wait;",
                             "    end process;",
                             "",
                             "    process is",
                             "    begin",
                             "        wait until RB7 == '1';",
                             "        loop",
                             "            RA1 <= '1';",
                             "            wait until RB6 == '0' for 1 ic;",
                             "            exit when RB6 == '0';",
                             "            RA1 <= '0';",
                             "            wait until RB6 == '0' for 1 ic;",
                             "            exit when RB6 == '0';",
                             "        end loop;",
                             "        RA1 <= '0';",
                             "    end process;",
                             "",
                         }));
}

} // namespace
