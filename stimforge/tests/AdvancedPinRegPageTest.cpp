// The Advanced Pin / Register page driven as a user drives it: conditions and triggers typed and chosen in
// the two grids, the cursor sent back when it goes below the rows in use, signals added with the picker,
// rows deleted.
#include "AdvancedPageFixture.h"
#include "ClockStimulusPage.h"
#include "SharedTexts.h"
#include "SignalPicker.h"

#include <gtest/gtest.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// Adds to the shared fixture a grid looked up by the letter the step tables use, and signals
// chosen through the picker. SetUp is inherited, so the device here has the program counter that
// the PC cases compare.
struct AdvancedFixture : AdvancedPageFixture {
    MemoryGrid& grid(char which) { return which == 'T' ? *triggers : *conditions; }
    // Presses the header of the first signal column and leaves the picker with `chosen`, in this order.
    void pickSignals(const std::vector<std::string>& chosen, std::vector<std::string>* offered = nullptr) {
        // The answer has to be in place before the press, because the press runs the picker and
        // returns with the chosen columns made; callers read them straight afterwards.
        pickerReplacesWith(chosen, offered);
        triggers->pressMouse(0, TC::FirstSignal, 500, 5);
    }
};

TEST_F(AdvancedFixture, StartsWithOneTriggerRowAndOneConditionOfAnySignal) {
    EXPECT_EQ(triggers->dump(0, 1),
              "Enable|Condition|Type|Re-Arm Delay|Re-Arm Delay|Click here to Add Signals\n"
              "|||||\n");
    EXPECT_EQ(conditions->dump(0, 1),
              "Condition|When Changed|When Changed|When Changed|When Changed|Wait|Wait|"
              "Comments\nCOND1|Any||||||\n");
    // The Enable column has no text, so the dump above shows a blank row; only the check state
    // tells that the first trigger starts enabled.
    EXPECT_EQ(triggers->checkState(1, TC::Enable), kChecked);
    EXPECT_TRUE(triggers->hasCheckBoxes(TC::Enable));
    EXPECT_EQ(triggers->columnList(TC::Type), "Cont\tContinuous|1x\t One Time");
    EXPECT_EQ(triggers->columnList(TC::DelayUnit), kTimeUnitList);
    EXPECT_EQ(conditions->columnList(CC::SignalType), "SFR\tSFR|Bit\tBitfield|Pin\tPin|Any\tAny Signal");
    EXPECT_EQ(conditions->columnList(CC::Comparison), "=|!=|<=|>=|<|>");
    // Row data is the place of the row's type in the SignalType list, counted from 0: SFR is 0,
    // Pin is 2 and Any, the start type, is 3.
    EXPECT_EQ(conditions->rowData(1), 3);
    EXPECT_EQ(conditions->backColour(1, CC::Name), MemoryGrid::kFixedColour);
    EXPECT_EQ(conditions->backColour(1, CC::SignalType), MemoryGrid::kNormalColour);
    EXPECT_EQ(page->conditionNameList(), "COND1");
    // The header row is counted too, so one condition gives 2.
    EXPECT_EQ(page->UsedConditionRows(), 2);
    // The condition the page starts with is not data: a page left as it was built answers false
    // although COND1 stands in it.
    EXPECT_FALSE(page->HasData());
    EXPECT_EQ(page->caption(), "Advanced Pin / Register");
}

// One cell to check once a step's edit is done. A colour left out stays 0, and the cell's colour
// is then not looked at.
struct Expect {
    char grid;
    int row;
    int column;
    const char* text;
    char colour = 0; // 'F' the fixed-cell colour (not editable), 'N' the normal one
};

// One edit and the cells it must leave behind. The steps share one page and run in table order,
// each starting from the state the earlier ones left, so a step moved, added or dropped can change
// what later ones find. An empty `what` marks a step that belongs with its neighbours.
struct EditStep {
    const char* what;
    char grid;
    int row;
    int column;
    const char* input; // typed, or "=code" chosen from the cell's list
    // True when the edit must be turned away: edit then answers false, and the cells in `expect`
    // show what stayed.
    bool refused;
    std::vector<Expect> expect;
};

// Follows values as signals and units change under them. A condition value typed as 1a for PORTA
// shows as 1A, is widened to 01A by ADRES and comes back to 1A with TMR0. A re-arm delay typed as
// 90:00 becomes 1:30:00 in h:m:s, and switching to cycles leaves 1, the digits before the first
// colon.
TEST_F(AdvancedFixture, EditingTable) {
    // Another page holds the label COND2 already: the numbering passes over it.
    MemoryGrid& clock = gridOf<ClockStimulusPage>(ClockStimulusPage::kGridId);
    ASSERT_TRUE(edit(clock, 1, ClockStimulusPage::kPin, "RA0"));
    ASSERT_TRUE(edit(clock, 1, ClockStimulusPage::kLabel, "COND2"));
    // The text is checked as well because edit also succeeds for a label that the page then
    // empties as already in use. Without COND2 standing here, the second condition would have no
    // number to pass over and the COND3 expected below would not come about.
    ASSERT_EQ(clock.text(1, ClockStimulusPage::kLabel), "COND2");

    // Row 1 of the conditions is left as SFR, TMR0, = and 1A early in the table and is checked for
    // just that much later, after the steps on row 2; steps put in between must not touch those
    // cells.
    const EditStep steps[] = {
        {"a type gives its first signal, '=' and a fitted 0",
         'C',
         1,
         CC::SignalType,
         "=SFR",
         false,
         {{'C', 1, CC::Signal, "PORTA"}, {'C', 1, CC::Comparison, "="}, {'C', 1, CC::Value, "00"}}},
        {"a value is fitted to its register", 'C', 1, CC::Value, "1a", false, {{'C', 1, CC::Value, "1A"}}},
        {"another signal refits the value", 'C', 1, CC::Signal, "ADRES", false, {{'C', 1, CC::Value, "01A"}}},
        {"and back", 'C', 1, CC::Signal, "TMR0", false, {{'C', 1, CC::Value, "1A"}}},
        {"a wait of 0 becomes 1", 'C', 1, CC::Wait, "0", false, {{'C', 1, CC::Wait, "1"}}},
        {"a wait with a colon sets the unit",
         'C',
         1,
         CC::Wait,
         "1:30",
         false,
         {{'C', 1, CC::Wait, "1:30"}, {'C', 1, CC::WaitUnit, "h:m:s"}}},
        {"a bad time is 1", 'C', 1, CC::Wait, "1:75", false, {{'C', 1, CC::Wait, "1"}}},
        {"cycles keep the leading digits", 'C', 1, CC::Wait, "1:30", false, {}},
        {"", 'C', 1, CC::WaitUnit, "=cyc", false, {{'C', 1, CC::Wait, "1"}}},
        {"a wait in cycles", 'C', 1, CC::Wait, "010", false, {{'C', 1, CC::Wait, "10"}}},
        {"the name is not edited", 'C', 1, CC::Name, "X", true, {{'C', 1, CC::Name, "COND1", 'F'}}},
        {"an edit below makes the next condition, numbered past other pages' labels",
         'C',
         2,
         CC::Comment,
         "second",
         false,
         {{'C', 2, CC::Name, "COND3", 'F'},
          {'C', 2, CC::SignalType, "Any"},
          {'C', 2, CC::Comment, "second"}}},
        {"",
         'C',
         2,
         CC::SignalType,
         "=Bit",
         false,
         {{'C', 2, CC::Signal, "PORTA.RA"}, {'C', 2, CC::Value, "00000"}}},
        {"the program counter is compared for equality",
         'C',
         2,
         CC::Signal,
         "PC",
         false,
         {{'C', 2, CC::Comparison, "="}, {'C', 2, CC::Value, "000"}}},
        {"", 'C', 2, CC::Comparison, "=!=", true, {{'C', 2, CC::Comparison, "="}}},
        {"a program symbol stays", 'C', 2, CC::Value, "main", false, {{'C', 2, CC::Value, "main"}}},
        {"an address is held to the device", 'C', 2, CC::Value, "fffff", false, {{'C', 2, CC::Value, "7FF"}}},
        {"Any clears signal, comparison and value",
         'C',
         2,
         CC::SignalType,
         "=Any",
         false,
         {{'C', 2, CC::Signal, ""}, {'C', 2, CC::Comparison, ""}, {'C', 2, CC::Value, ""}}},
        {"an Any condition has no value", 'C', 2, CC::Value, "5", true, {{'C', 2, CC::Value, ""}}},
        {"nor a signal", 'C', 2, CC::Signal, "TMR0", true, {{'C', 2, CC::Signal, ""}}},
        {"a list closed without a choice is Any",
         'C',
         2,
         CC::SignalType,
         "=",
         false,
         {{'C', 2, CC::SignalType, "Any"}}},
        {"but on a row with a type it keeps the type and the condition",
         'C',
         1,
         CC::SignalType,
         "=",
         false,
         {{'C', 1, CC::SignalType, "SFR"},
          {'C', 1, CC::Signal, "TMR0"},
          {'C', 1, CC::Comparison, "="},
          {'C', 1, CC::Value, "1A"}}},
        {"a trigger takes a condition",
         'T',
         1,
         TC::Condition,
         "=COND1",
         false,
         {{'T', 1, TC::Condition, "COND1"}}},
        {"Cont fills in delay 0 and cycles",
         'T',
         1,
         TC::Type,
         "=Cont",
         false,
         {{'T', 1, TC::Delay, "0", 'N'}, {'T', 1, TC::DelayUnit, "cyc", 'N'}}},
        {"a re-arm delay of 0 stays 0", 'T', 1, TC::Delay, "0", false, {{'T', 1, TC::Delay, "0"}}},
        {"a delay with a colon sets the unit",
         'T',
         1,
         TC::Delay,
         "90:00",
         false,
         {{'T', 1, TC::Delay, "1:30:00"}, {'T', 1, TC::DelayUnit, "h:m:s"}}},
        {"cycles again keep the leading digits",
         'T',
         1,
         TC::DelayUnit,
         "=cyc",
         false,
         {{'T', 1, TC::Delay, "1"}}},
        {"a delay in cycles", 'T', 1, TC::Delay, "007x", false, {{'T', 1, TC::Delay, "7"}}},
        {"1x empties and shades delay and unit",
         'T',
         1,
         TC::Type,
         "=1x",
         false,
         {{'T', 1, TC::Delay, "", 'F'}, {'T', 1, TC::DelayUnit, "", 'F'}}},
        {"a one-time trigger has no delay", 'T', 1, TC::Delay, "5", true, {{'T', 1, TC::Delay, ""}}},
        {"nor a unit", 'T', 1, TC::DelayUnit, "=ms", true, {{'T', 1, TC::DelayUnit, ""}}},
        {"no type empties delay and unit and no longer shades them",
         'T',
         1,
         TC::Type,
         "",
         false,
         {{'T', 1, TC::Delay, "", 'N'}, {'T', 1, TC::DelayUnit, "", 'N'}}},
        {"Cont again",
         'T',
         1,
         TC::Type,
         "=Cont",
         false,
         {{'T', 1, TC::Delay, "0", 'N'}, {'T', 1, TC::DelayUnit, "cyc", 'N'}}},
        {"the next trigger", 'T', 2, TC::Condition, "=COND3", false, {{'T', 2, TC::Condition, "COND3"}}},
        {"the end column is not edited",
         'T',
         2,
         TC::FirstSignal,
         "1",
         true,
         {{'T', 0, TC::FirstSignal, kClickToAddSignals}}},
    };
    for (const EditStep& step : steps) {
        SCOPED_TRACE(std::string(step.what) + " / " + step.input);
        // A failed step does not stop the table, so read the first failure first: those after it
        // may only come from starting in a wrong state.
        EXPECT_EQ(edit(grid(step.grid), step.row, step.column, step.input), !step.refused);
        for (const Expect& e : step.expect) {
            EXPECT_EQ(grid(e.grid).text(e.row, e.column), e.text) << e.grid << e.row << "," << e.column;
            if (e.colour) {
                EXPECT_EQ(grid(e.grid).backColour(e.row, e.column),
                          e.colour == 'F' ? MemoryGrid::kFixedColour : MemoryGrid::kNormalColour);
            }
        }
    }
    // The list holds this page's conditions alone; COND2 is missing because it is the clock page's
    // label.
    EXPECT_EQ(page->conditionNameList(), "COND1|COND3");
    EXPECT_EQ(triggers->checkState(2, TC::Enable), kChecked);
    EXPECT_TRUE(page->modified());
    EXPECT_TRUE(page->HasData());
}

// The second choice names the condition that is there already, so the cell's text does not change,
// yet the box cleared in between is checked again. Skipping the work for an unchanged text would
// break this.
TEST_F(AdvancedFixture, AChosenConditionChecksTheTriggerAgain) {
    ASSERT_TRUE(edit(*triggers, 1, TC::Condition, "=COND1"));
    triggers->setCheckState(1, TC::Enable, kUnchecked);
    ASSERT_TRUE(edit(*triggers, 1, TC::Condition, "=COND1"));
    EXPECT_EQ(triggers->checkState(1, TC::Enable), kChecked);
    EXPECT_EQ(triggers->lastEditList(), "COND1");
}

// Opening a cell and closing it without typing is enough to fill it, with a zero fitted to its
// column: 0 for the delay, 00 for the two hex digits of TMR0 and 0 for a pin.
TEST_F(AdvancedFixture, OpeningAnEmptyValueOrDelayPutsAZeroIn) {
    pickSignals({"TMR0"});
    ASSERT_TRUE(edit(*triggers, 1, TC::Condition, "=COND1"));
    ASSERT_TRUE(triggers->openAndClose(1, TC::Delay));
    ASSERT_TRUE(triggers->openAndClose(1, TC::FirstSignal));
    EXPECT_EQ(triggers->dump(1, 1), "|COND1||0||00|\n");
    ASSERT_TRUE(edit(*conditions, 1, CC::SignalType, "=Pin"));
    // Choosing Pin has already put a 0 in, so the value is emptied first; otherwise the check at
    // the end would hold even if opening the cell did nothing.
    ASSERT_TRUE(edit(*conditions, 1, CC::Value, ""));
    ASSERT_TRUE(conditions->openAndClose(1, CC::Value));
    EXPECT_EQ(conditions->text(1, CC::Value), "0");
}

TEST_F(AdvancedFixture, EditListsFollowTheRowsType) {
    const struct {
        const char* type;
        const char* signalList;
    } cases[] = {
        {"=SFR", "PORTA|PORTB|TMR0|PC"},
        {"=Bit", "PORTA.RA|OPTION.PS"},
        {"=Pin", "RA0|RA1|RA2|RA3|RA4|RB0|RB1|RB2|RB3|RB4|RB5|RB6|RB7"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(edit(*conditions, 1, CC::SignalType, c.type));
        // The list belongs to an opening of the cell, so the cell is opened again after each
        // change of type before the list is read.
        ASSERT_TRUE(conditions->openAndClose(1, CC::Signal));
        EXPECT_EQ(conditions->lastEditList(), c.signalList) << c.type;
    }
    ASSERT_TRUE(edit(*conditions, 1, CC::SignalType, "=SFR"));
    ASSERT_TRUE(edit(*conditions, 1, CC::Signal, "PC"));
    ASSERT_TRUE(conditions->openAndClose(1, CC::Value));
    // With the program counter as signal, the value cell offers the program's symbols; the list
    // also starts and ends with an empty entry.
    EXPECT_EQ(conditions->lastEditList(), "|main|loop_start|isr|");
    ASSERT_TRUE(conditions->openAndClose(1, CC::Comment));
    // An empty list straight after the symbols shows that each opening sets its own list: the
    // symbols must not linger in a column that has nothing to offer.
    EXPECT_EQ(conditions->lastEditList(), "");
    ASSERT_TRUE(conditions->openAndClose(1, CC::WaitUnit));
    EXPECT_EQ(conditions->lastEditList(), kTimeUnitList);

    // A type whose name list the device does not have: no signal can be entered.
    stim->setNames(12, std::vector<std::string>{});
    // The catalog has to take up the changed names before the type is chosen, for the edits below
    // to meet a device without bitfields.
    core->catalog().RefreshStimNames();
    ASSERT_TRUE(edit(*conditions, 1, CC::SignalType, "=Bit"));
    // The type itself can still be chosen, though it has no first signal to fill in; PORTA.RA,
    // which was offered in the loop above, is then refused.
    EXPECT_FALSE(edit(*conditions, 1, CC::Signal, "PORTA.RA"));
    EXPECT_EQ(conditions->text(1, CC::Signal), "");
}

TEST_F(AdvancedFixture, TheCursorBelowTheUsedRowsLandsOnTheLastOneFirst) {
    // Two rows below: the cursor goes to the last used row (the header while no trigger has a condition),
    // and keeps going there.
    EXPECT_FALSE(triggers->moveCursor(3, TC::Type));
    EXPECT_EQ(triggers->cursorRow(), 0);
    EXPECT_EQ(triggers->cursorColumn(), TC::Type);
    EXPECT_FALSE(triggers->moveCursor(3, TC::Type));
    // The row right below the used ones is remembered: a move into it enters it.
    EXPECT_TRUE(triggers->moveCursor(1, TC::Type));
    ASSERT_TRUE(triggers->chooseCode(1, TC::Condition, "COND1"));
    // With COND1 in trigger 1 the used rows now end at 1, so row 2 is the one right below them.
    // The first move there is sent back to row 1, and the second, to the same cell, gets in.
    EXPECT_FALSE(triggers->moveCursor(2, TC::Condition));
    EXPECT_EQ(triggers->cursorRow(), 1);
    EXPECT_TRUE(triggers->moveCursor(2, TC::Condition));
    EXPECT_EQ(page->activeGrid(), AdvancedPinRegPage::kTriggersActive);

    // Into the other grid: the triggers grid's edit is closed and its cursor goes home.
    int closed = triggers->closedEdits();
    EXPECT_TRUE(conditions->moveCursor(1, CC::Wait));
    EXPECT_EQ(page->activeGrid(), AdvancedPinRegPage::kConditionsActive);
    // Compared with the count taken before the move, since earlier moves may have closed edits in
    // this grid too.
    EXPECT_EQ(triggers->closedEdits(), closed + 1);
    EXPECT_EQ(triggers->cursorRow(), 0);
    EXPECT_EQ(triggers->cursorColumn(), 0);
    // Below the conditions: the row of the last type, unless the cell left of the new column is filled
    // in the row after it.
    EXPECT_FALSE(conditions->moveCursor(4, CC::Wait));
    EXPECT_EQ(conditions->cursorRow(), 1);
    // As with the triggers at the start, a move sent back from further down is followed by one to
    // the row right below the used ones, and that one gets in at the first try.
    EXPECT_TRUE(conditions->moveCursor(2, CC::Wait));
}

// A trigger between others whose condition was deleted is still a row of the page: the user gives it
// another condition or deletes it.
TEST_F(AdvancedFixture, ATriggerWhoseConditionWasDeletedCanBeEnteredAgain) {
    // Makes COND2 and COND3 below the COND1 the page starts with. Trigger 2 then takes COND2 and
    // its neighbours COND1, so that deleting COND2 leaves a gap with used rows on both sides.
    ASSERT_TRUE(edit(*conditions, 2, CC::SignalType, "=Pin"));
    ASSERT_TRUE(edit(*conditions, 3, CC::SignalType, "=Pin"));
    for (int row : {1, 2, 3})
        ASSERT_TRUE(edit(*triggers, row, TC::Condition, row == 2 ? "=COND2" : "=COND1"));
    ASSERT_TRUE(edit(*triggers, 2, TC::Type, "=Cont"));
    // DeleteRow works on the grid entered last, at its cursor, so the condition to delete has to
    // be entered first; the last edit was in the triggers.
    ASSERT_TRUE(enter(*conditions, 2, CC::Comment));
    ASSERT_TRUE(page->DeleteRow());
    ASSERT_EQ(triggers->text(2, TC::Condition), "");

    // Tried from above and from below: trigger 3 still has a condition, so the gap in row 2 must
    // not be taken for the end of the used rows, and the cursor gets in at once both times.
    for (int from : {1, 3}) {
        ASSERT_TRUE(enter(*triggers, from, TC::Type));
        EXPECT_TRUE(triggers->moveCursor(2, TC::Delay)) << "from row " << from;
        EXPECT_EQ(triggers->cursorRow(), 2);
    }
    ASSERT_TRUE(edit(*triggers, 2, TC::Condition, "=COND3"));
    // Type, delay and unit are those set before the deletion: losing its condition emptied only
    // the trigger's Condition cell, and choosing another leaves the rest alone.
    EXPECT_EQ(triggers->dump(2, 2), "|COND3|Cont|0|cyc|\n");
    ASSERT_TRUE(edit(*triggers, 2, TC::Condition, "=COND1"));
    ASSERT_TRUE(enter(*conditions, 2, CC::Comment));
    ASSERT_TRUE(page->DeleteRow()); // COND3 goes: trigger 2 has no condition again
    ASSERT_TRUE(edit(*triggers, 2, TC::Condition, "=COND1"));
    // Three triggers and the header make 4, which is also the number of the first row below the
    // triggers, the one entered last in this test.
    EXPECT_EQ(page->UsedTriggerRows(), 4);
    // Still: rows below the used ones are entered one at a time, the row below them first.
    EXPECT_FALSE(triggers->moveCursor(6, TC::Type));
    EXPECT_EQ(triggers->cursorRow(), 3);
    EXPECT_TRUE(triggers->moveCursor(4, TC::Type));
}

TEST_F(AdvancedFixture, PickedSignalsBecomeColumnsTitledWithTheFieldWidth) {
    pickSignals({"TMR0", "OPTION.PS", "RA0"});
    EXPECT_EQ(signalHeaders(), "TMR0|OPTION.PS (3)|RA0|Click here to Add Signals|");
    // The columns from Enable to the delay's unit are 0 to 4 and the three signals 5 to 7, which
    // puts the end column at 8.
    EXPECT_EQ(page->signalColumnEnd(), 8);
    // One tip for each column before the end one, in column order: the re-arm delay is decimal,
    // and each signal shows its own radix, hex for the register and binary for the bitfield and
    // the pin.
    EXPECT_EQ(page->triggerTips(), "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|decimal|EMPTY_TIP|hex|binary|binary|");
    EXPECT_EQ(triggers->columnAlignment(6), kAlignRightCentre);
    ASSERT_TRUE(edit(*triggers, 1, TC::Condition, "=COND1"));
    // Values are checked by the signal's name, not its title.
    const std::pair<const char*, const char*> values[] = {{"5", "05"}, {"5", "000"}, {"11", "1"}};
    // The same 5 comes out in two ways: as two hex digits it is 05, but it is no binary digit, so
    // the field of three bits becomes 000. The pin holds one digit, and 11 is cut to 1.
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(edit(*triggers, 1, TC::FirstSignal + c, values[c].first));
        EXPECT_EQ(triggers->text(1, TC::FirstSignal + c), values[c].second) << c;
    }
    // A value with ones in it, so that the reordering below can be told from a column that was
    // merely filled with zeros.
    ASSERT_TRUE(edit(*triggers, 1, 6, "101"));

    // The picker gets the names; choosing again reorders with the values and drops what is not chosen.
    std::vector<std::string> offered;
    pickSignals({"RA0", "OPTION.PS"}, &offered);
    EXPECT_EQ(offered, (std::vector<std::string>{"TMR0", "OPTION.PS", "RA0"}));
    EXPECT_EQ(signalHeaders(), "RA0|OPTION.PS (3)|Click here to Add Signals|");
    // RA0 has brought its 1 from column 7 to 5, OPTION.PS still has its 101 in 6, and the 05 of
    // TMR0 has gone with its column. Values follow the signal, not the position.
    EXPECT_EQ(triggers->dump(1, 1), "|COND1||||1|101|\n");
    EXPECT_EQ(page->triggerTips(), "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|decimal|EMPTY_TIP|binary|binary|");

    // The end column's button opens the picker too; Cancel changes nothing.
    picker.answer([](SignalPicker&) { return false; });
    ASSERT_TRUE(triggers->pressButton(0, page->signalColumnEnd()));
    // The two choices made with pickSignals and the cancelled run: a press that ends in Cancel has
    // still opened the picker.
    EXPECT_EQ(picker.runs(), 3);
    EXPECT_EQ(signalHeaders(), "RA0|OPTION.PS (3)|Click here to Add Signals|");

    // Choosing nothing is not the same as Cancel: it takes all signal columns away and leaves the
    // five fixed ones and the end column.
    pickSignals({});
    EXPECT_EQ(signalHeaders(), "Click here to Add Signals|");
    EXPECT_EQ(triggers->columns(), 6);
}

TEST_F(AdvancedFixture, SignalHeadersSwitchTheHoverAndCloseAnEdit) {
    triggers->moveMouse(0, TC::FirstSignal, 500, 5);
    // No signal has been picked yet, so this is the end column, which counts as a signal header
    // for the hover and for the picker alike.
    EXPECT_EQ(triggers->hover(), 1);
    EXPECT_EQ(triggers->closedEdits(), 1);
    triggers->moveMouse(1, TC::FirstSignal, 500, 25);
    EXPECT_EQ(triggers->hover(), 0);
    triggers->moveMouse(0, TC::Type, 100, 5);
    EXPECT_EQ(triggers->hover(), 0);
    triggers->pressMouse(0, TC::Type, 100, 5);
    EXPECT_EQ(picker.runs(), 0) << "only signal headers open the picker";
}

TEST_F(AdvancedFixture, TheValueColumnsTipFollowsTheRowsRadix) {
    MemoryTooltipWindow& tip =
        siteOf<AdvancedPinRegPage>().memoryTooltip(AdvancedPinRegPage::kConditionsGridId);
    ASSERT_TRUE(edit(*conditions, 1, CC::SignalType, "=SFR"));
    ASSERT_TRUE(edit(*conditions, 1, CC::Signal, "TMR0"));
    ASSERT_TRUE(edit(*conditions, 2, CC::SignalType, "=Bit"));
    ASSERT_TRUE(edit(*conditions, 3, CC::SignalType, "=Any"));
    const struct {
        int row;
        int column;
        bool shown;
        const char* text;
    } cases[] = {
        {1, CC::Value, true, "hex"},    {2, CC::Value, true, "binary"}, {3, CC::Value, true, ""},
        {1, CC::Wait, true, "decimal"}, {1, CC::Comment, false, ""},
    };
    int x = 10;
    // Each case puts the mouse at a new x, so that it is a real movement, and lets time pass
    // before the tip is looked at.
    for (const auto& c : cases) {
        conditions->moveMouse(c.row, c.column, x += 10, 40);
        timers.advance(1000);
        EXPECT_EQ(tip.shown, c.shown) << c.row << "," << c.column;
        // A tip with an empty text, as over the value of an Any condition, is still shown and
        // differs from no tip at all, as over the comment. The text is compared only where a tip
        // is expected.
        if (c.shown) {
            EXPECT_EQ(tip.text, c.text) << c.row << "," << c.column;
        }
    }
}

TEST_F(AdvancedFixture, ConditionNamesAreLabelsNoOtherPageMayUse) {
    MemoryGrid& clock = gridOf<ClockStimulusPage>(ClockStimulusPage::kGridId);
    ASSERT_TRUE(edit(clock, 1, ClockStimulusPage::kPin, "RA0"));
    // The edit itself succeeds; the page then empties the label and gives its message. The refusal
    // therefore shows in the cell's text and not in the answer of edit.
    ASSERT_TRUE(edit(clock, 1, ClockStimulusPage::kLabel, "COND1"));
    EXPECT_EQ(clock.text(1, ClockStimulusPage::kLabel), "");
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kLabelInUse}));
}

TEST_F(AdvancedFixture, DeletingRows) {
    EXPECT_FALSE(page->DeleteRow()) << "no grid was entered yet";
    ASSERT_TRUE(edit(*conditions, 2, CC::SignalType, "=Pin"));
    ASSERT_TRUE(edit(*triggers, 1, TC::Condition, "=COND1"));
    ASSERT_TRUE(edit(*triggers, 2, TC::Condition, "=COND2"));
    ASSERT_TRUE(edit(*triggers, 3, TC::Condition, "=COND1"));
    ASSERT_EQ(page->lastTriggerRow(), 3);

    // The row just below the triggers can be entered, but it is no trigger: nothing goes, no counter
    // moves.
    ASSERT_TRUE(enter(*triggers, 4, TC::Type));
    EXPECT_FALSE(page->DeleteRow());
    EXPECT_EQ(page->lastTriggerRow(), 3);
    ASSERT_TRUE(enter(*triggers, 2, TC::Type));
    EXPECT_TRUE(page->DeleteRow());
    EXPECT_EQ(page->lastTriggerRow(), 2);
    // This is the COND1 of the former trigger 3, moved up into the deleted row.
    EXPECT_EQ(triggers->text(2, TC::Condition), "COND1");
    // Kept for the comparison below: deleting a condition empties cells in this grid but must take
    // no row from it.
    const int rows = triggers->rows();

    // Deleting a condition empties the Condition of every trigger on it.
    ASSERT_TRUE(enter(*conditions, 1, CC::Wait));
    EXPECT_TRUE(page->DeleteRow());
    // COND2 moves up to row 1 and keeps its name. Triggers refer to conditions by name, so
    // numbering them anew would turn a trigger to another condition.
    EXPECT_EQ(conditions->dump(1, 1), "COND2|Pin|RA0|=|0|||\n");
    EXPECT_EQ(triggers->text(1, TC::Condition), "");
    EXPECT_EQ(triggers->text(2, TC::Condition), "");
    EXPECT_EQ(page->conditionNameList(), "COND2");
    EXPECT_EQ(triggers->rows(), rows);
    // The bottom row of the grid must have a shaded Name cell after the deletion as well, as names
    // cannot be edited in any condition row.
    EXPECT_EQ(conditions->backColour(conditions->rows() - 1, CC::Name), MemoryGrid::kFixedColour);

    // The last condition stays, and so does the header.
    EXPECT_FALSE(page->DeleteRow());
    EXPECT_EQ(conditions->text(1, CC::Name), "COND2");
    conditions->selectCell(0, 0);
    EXPECT_FALSE(page->DeleteRow());
}

TEST_F(AdvancedFixture, ResetReturnsToTheStartState) {
    // Changes one thing of each kind that the reset has to undo: a signal column, a second
    // condition, a trigger that uses it, and the grid that is active.
    pickSignals({"TMR0"});
    ASSERT_TRUE(edit(*conditions, 2, CC::SignalType, "=Pin"));
    ASSERT_TRUE(edit(*triggers, 1, TC::Condition, "=COND2"));
    ASSERT_TRUE(enter(*conditions, 1, CC::SignalType));
    page->ResetPage();
    EXPECT_EQ(triggers->dump(0, 1),
              "Enable|Condition|Type|Re-Arm Delay|Re-Arm Delay|Click here to Add Signals\n"
              "|||||\n");
    // The blank second row shows that the added condition is gone, not just its name.
    EXPECT_EQ(conditions->dump(1, 2), "COND1|Any||||||\n|||||||\n");
    EXPECT_EQ(page->conditionNameList(), "COND1");
    EXPECT_EQ(page->conditionCounter(), 2u);
    EXPECT_EQ(page->activeGrid(), AdvancedPinRegPage::kNoGridActive);
    EXPECT_FALSE(page->modified());
    EXPECT_FALSE(page->HasData());
}

// After the program changes, a label it no longer has becomes 0; an address typed as one stays.
TEST_F(AdvancedFixture, AProgramCounterValueThatIsNoLongerASymbolBecomes0) {
    // What is typed, what the cell shows at once, and what it shows after loop_start has left the
    // program. A typed fff is held to 7FF at once, and from then on it is an address like the 7FF
    // typed directly.
    const struct {
        const char* typed;
        const char* shown;
        const char* refreshed;
    } cases[] = {
        {"loop_start", "loop_start", "0"},
        {"main", "main", "main"},
        {"1f", "01F", "01F"},
        {"0", "000", "000"},
        {"7FF", "7FF", "7FF"},
        {"fff", "7FF", "7FF"},
    };
    for (const auto& c : cases) {
        core->resetPages();
        // The case before left only main in the program, so both symbols are put back first;
        // loop_start has to be known when it is typed to be taken as a symbol.
        host->symbols = {{"main", 1}, {"loop_start", 1}};
        core->catalog().RefreshProgramSymbols();
        ASSERT_TRUE(edit(*conditions, 1, CC::SignalType, "=SFR"));
        ASSERT_TRUE(edit(*conditions, 1, CC::Signal, "PC"));
        ASSERT_TRUE(edit(*conditions, 1, CC::Value, c.typed));
        ASSERT_EQ(conditions->text(1, CC::Value), c.shown) << c.typed;
        host->symbols = {{"main", 1}};
        core->catalog().RefreshProgramSymbols();
        // The catalog takes up the new symbols first and the page checks its values after that;
        // the other way round, the page would be checking against the old list.
        page->RefreshSignals();
        // A lost symbol becomes a bare 0, not the 000 that a typed 0 is fitted to, so the value is
        // replaced without being fitted.
        EXPECT_EQ(conditions->text(1, CC::Value), c.refreshed) << c.typed;
    }
}

} // namespace
