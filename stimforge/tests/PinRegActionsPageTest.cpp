// The Pin / Register Actions page driven as a user drives it: signals added with the picker, times and
// values typed into the grid, the unit chosen, the repeat set; then the TSL it writes, as whole files.
#include "PinRegActionsPage.h"
#include "AdvancedPinRegRows.h"
#include "PinPageFixture.h"
#include "SharedTexts.h"
#include "SignalPicker.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// A freshly built page shows its defaults before any signal is picked. The expected dump separates
// cells with a bar and ends each row with a newline, so the bar before the last newline marks the
// add column's empty second header cell.
TEST_F(PinPageFixture, StartsWithTheTimeAndTheAddColumn) {
    EXPECT_EQ(header(), "Time|Click here to Add Signals\n(dec)|\n");
    // Rows 0 and 1 are the fixed header, which leaves 12 data rows; this is why the other tests
    // type their first entry into row 2.
    EXPECT_EQ(grid->rows(), 14);
    EXPECT_EQ(grid->fixedRows(), 2);
    EXPECT_EQ(units->text(0, 1), "cyc");
    EXPECT_EQ(units->columnList(1), kTimeUnitList);
    EXPECT_FALSE(page->HasData());
    EXPECT_EQ(page->caption(), "Pin / Register Actions");
}

// The picker hands over the whole list of signals, so each pick replaces the columns between the
// time and the add column, in the order chosen. The radix under each name comes from the signal:
// PORTA is hexadecimal, the bit RA0 and the field OPTION.PS are binary.
TEST_F(PinPageFixture, PickedSignalsBecomeColumnsWithRadixAndTips) {
    pickSignals({"PORTA", "RA0", "OPTION.PS"});
    EXPECT_EQ(picker.runs(), 1);
    EXPECT_EQ(header(), "Time|PORTA|RA0|OPTION.PS|Click here to Add Signals\n(dec)|(hex)|(bin)|(bin)|\n");
    EXPECT_EQ(grid->findColumnKey("RA0"), 2);
    EXPECT_EQ(grid->columnAlignment(1), kAlignRightCentre);
    MemoryTooltipWindow& tip = siteOf<PinRegActionsPage>().memoryTooltip(PinRegActionsPage::kActionsGridId);
    // The pointer rests on a cell of the RA0 column; the tip is read only after the timers have
    // been advanced, since it is shown on a delay and not by the move itself.
    grid->moveMouse(2, 2, 50, 30);
    timers.advance(1000);
    EXPECT_EQ(tip.text, "binary");

    // Choosing again reorders, keeps values with their columns and drops what is no longer chosen.
    typeRow(2, {"5", "1F", "1", "101"});
    pickSignals({"OPTION.PS", "PORTA", "TMR0"});
    EXPECT_EQ(header(), "Time|OPTION.PS|PORTA|TMR0|Click here to Add Signals\n(dec)|(bin)|(hex)|(hex)|\n");
    // The 101 moved with OPTION.PS from column 3 to column 1 and 1F with PORTA to column 2. TMR0
    // is new and therefore empty, and RA0's 1 went with its column.
    EXPECT_EQ(grid->dump(2, 2), "5|101|1F||\n");
    // An empty choice removes every signal column, but the time in row 2 is not tied to a signal
    // and survives.
    pickSignals({});
    EXPECT_EQ(header(), "Time|Click here to Add Signals\n(dec)|\n");
    EXPECT_EQ(grid->dump(2, 2), "5|\n");
}

// Every case types into the same row, so each one overwrites what the case before it left in that
// column. Columns 1 to 4 are PORTA, RA0, OPTION.PS and ADRES, in the order picked.
TEST_F(PinPageFixture, TypedTimesAndValuesAreNormalised) {
    pickSignals({"PORTA", "RA0", "OPTION.PS", "ADRES"});
    const struct {
        int column;
        const char* typed;
        const char* kept;
    } cases[] = {
        {0, "012", "12"}, {0, "12abc", "12"}, {0, "abc", "0"},  {0, "4294967296", "4294967296"},
        {1, "abc", "BC"}, {1, "7", "07"},     {1, "x", "X"},    {2, "10", "0"},
        {2, " 1", "1"},   {3, "2", "000"},    {3, "11", "011"}, {4, "1234", "234"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(grid->type(2, c.column, c.typed));
        EXPECT_EQ(grid->text(2, c.column), c.kept) << c.typed;
    }
    // Opening an empty cell's editor puts "0" into it.
    ASSERT_TRUE(grid->openAndClose(3, 2));
    EXPECT_EQ(grid->text(3, 2), "0");
    EXPECT_FALSE(grid->type(3, page->addColumn(), "1")) << "the add column is not edited";
    EXPECT_TRUE(page->HasData());
}

// Plain numbers are read as seconds when the unit becomes h:m:s: 90 is 1:30, 3600 is 1:00:00 and a
// repeat of 75 is 1:15. The times and the repeat have to change together, as they share the one
// unit.
TEST_F(PinPageFixture, ChoosingAUnitRenormalisesTheTimesAndTheRepeat) {
    typeRow(2, {"90"});
    typeRow(3, {"3600"});
    page->repeatToggled(true);
    page->repeatEditLeft("75");
    ASSERT_TRUE(units->chooseCode(0, 1, "h:m:s"));
    EXPECT_EQ(page->unit(), "h:m:s");
    EXPECT_EQ(grid->text(2, 0), "1:30");
    EXPECT_EQ(grid->text(3, 0), "1:00:00");
    EXPECT_EQ(page->repeatValue(), "1:15");
    EXPECT_EQ(grid->text(4, 0), "") << "rows without a time stay empty";
    // 75 is out of range for the seconds part, and the whole entry falls to 0 instead of being
    // carried over to 2:15.
    ASSERT_TRUE(grid->type(4, 0, "1:75"));
    EXPECT_EQ(grid->text(4, 0), "0");
    // Leaving "h:m:s" keeps the text up to the first colon.
    ASSERT_TRUE(units->chooseCode(0, 1, "ms"));
    // 1:30 comes back as 1 and not as 90, so going to h:m:s and back does not restore the times.
    EXPECT_EQ(grid->text(2, 0), "1");
    EXPECT_EQ(page->repeatValue(), "1");
}

// Drives the repeat through its view, and checks that the normalised value reaches both the page
// and the text shown. The period is at least 1: both 0 and an empty text turn into 1.
TEST_F(PinPageFixture, RepeatValueAndItsView) {
    MemoryRepeatView& view = siteOf<PinRegActionsPage>().repeat;
    EXPECT_FALSE(view.checked);
    EXPECT_EQ(view.text, "1");
    view.toggle(true);
    EXPECT_TRUE(page->repeatOn());
    // The first entry has to spell out std::pair, because bare braces give the loop no element
    // type to deduce; the others then convert to it.
    for (auto [typed, kept] : {std::pair{"0", "1"}, {"", "1"}, {"007", "7"}, {"12x", "12"}}) {
        view.leaveEdit(typed);
        EXPECT_EQ(page->repeatValue(), kept) << typed;
        EXPECT_EQ(view.text, kept);
    }
}

TEST_F(PinPageFixture, DeleteRowOnlyOnDataRows) {
    typeRow(2, {"10"});
    typeRow(3, {"20"});
    // Row 1 belongs to the header, so the deletion is refused and reports false.
    grid->selectCell(1, 0);
    EXPECT_FALSE(page->DeleteRow());
    grid->selectCell(2, 0);
    EXPECT_TRUE(page->DeleteRow());
    // The row below moves up into the gap, while the grid keeps its 14 rows.
    EXPECT_EQ(grid->text(2, 0), "20");
    EXPECT_EQ(grid->rows(), 14);
}

TEST_F(PinPageFixture, TextsThatWouldBreakTheNextLoadAreRefused) {
    pickSignals({"PORTA"});
    typeRow(2, {"10", "abc"});
    // The messages are cleared for each text, so the comparison below proves exactly one refusal
    // per entry. The grid's type still returns true for a refused text; only the cell and the
    // message tell that it was not taken.
    for (const char* bad : {"--", "&", "## CLOCK", "a\nb", "a\r"}) {
        messages.clear();
        ASSERT_TRUE(grid->type(2, 1, bad));
        EXPECT_EQ(grid->text(2, 1), "BC") << "the cell keeps what it held";
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{kUnsafeCellText}));
    }
    // The refusal concerns -- alone, not a text that merely starts with it. With no hex digit to
    // keep, --x then becomes 00, whereas a lone x is kept as X.
    ASSERT_TRUE(grid->type(2, 1, "--x"));
    EXPECT_EQ(grid->text(2, 1), "00") << "taken, then fitted to the register";
}

// No signal is picked here, so column 1 is the add column. Moving over its header sets the hover
// and closes the open edit; moving on to a data row clears the hover again.
TEST_F(PinPageFixture, HeaderHoverClosesAnEdit) {
    grid->moveMouse(1, 1, 50, 10);
    EXPECT_EQ(grid->hover(), 1);
    EXPECT_EQ(grid->closedEdits(), 1);
    grid->moveMouse(3, 1, 50, 40);
    EXPECT_EQ(grid->hover(), 0);
    grid->moveMouse(0, 0, 5, 5);
    EXPECT_EQ(grid->hover(), 0) << "the time column's header opens nothing";
}

// Compared literally, path, version and date included, so the fixture has to supply the same fixed
// values on every run. Each entry brings its own newline, since the processes are appended
// directly after the begin line.
const std::string kTslHead = lines({
    "// ",
    "// /work/out/stim.tsl",
    "// Generated by TSL Generator ver. 1.20.50.0",
    "// 3/7/2026 09:05:02",
    "// ",
    "",
    "",
    "configuration for \"qvf381\" is",
    "end configuration;",
    "",
    "",
    "testbench for \"qvf381\" is",
    "begin",
});
const std::string kTslTail = lines({"end testbench;", ""});

// All processes share one period, the latest time plus the repeat: 30 + 5 = 35. The first
// therefore waits 35 - 10 = 25 at its end and the second 35 - 30 = 5. Empty cells and X values
// write no assignment, so INTCON.T0IF does not appear at all.
TEST_F(PinPageFixture, GeneratesOneProcessPerTimeWithRepeatWaits) {
    pickSignals({"PORTA", "RA0", "OPTION.PS", "TMR0", "INTCON.T0IF"});
    typeRow(2, {"10", "1F", "1", "101", "X", "x"});
    typeRow(3, {"30", "", "0", "", "a5", ""});
    page->repeatToggled(true);
    page->repeatEditLeft("5");
    EXPECT_EQ(tslText(), kTslHead +
                             lines({
                                 "    process is",
                                 "    begin",
                                 "        wait for 10 ic;",
                                 "        report \"Stimulus actions after 10 ic\";",
                                 "        PORTA.RA <= B\"11111\";",
                                 "        RA0 <= '1';",
                                 "        OPTION.PS <= B\"101\";",
                                 "        wait for 25 ic;",
                                 "    end process;",
                                 "",
                                 "    process is",
                                 "    begin",
                                 "        wait for 30 ic;",
                                 "        report \"Stimulus actions after 30 ic\";",
                                 "        RA0 <= '0';",
                                 "        TMR0 <= 16#A5#;",
                                 "        wait for 5 ic;",
                                 "    end process;",
                                 "",
                             }) +
                             kTslTail);
}

TEST_F(PinPageFixture, HoursMinutesSecondsBecomeSecondsAndNoRepeatEndsEachProcess) {
    pickSignals({"ADRES"});
    ASSERT_TRUE(units->chooseCode(0, 1, "h:m:s"));
    typeRow(2, {"1:30", "fff"});
    // A row with a time but no values still gets its process, with the report and no assignment.
    typeRow(3, {"1:00:00", ""});
    const std::string noRepeat = tslText();
    EXPECT_EQ(noRepeat, kTslHead +
                            lines({
                                "    process is",
                                "    begin",
                                "        wait for 90 sec;",
                                "        report \"Stimulus actions after 90 sec\";",
                                "        ADRES <= 16#FFF#;",
                                "        wait;",
                                "    end process;",
                                "",
                                "    process is",
                                "    begin",
                                "        wait for 3600 sec;",
                                "        report \"Stimulus actions after 3600 sec\";",
                                "        wait;",
                                "    end process;",
                                "",
                            }) +
                            kTslTail);
    page->repeatToggled(true);
    page->repeatEditLeft("60");
    const std::string repeated = tslText();
    // The period is 3600 + 60 = 3660 seconds, so the process starting at 90 waits another 3570 and
    // the one at 3600 waits 60.
    EXPECT_NE(repeated.find("        wait for 3570 sec;\n"), std::string::npos) << repeated;
    EXPECT_NE(repeated.find("        wait for 60 sec;\n"), std::string::npos) << repeated;
}

// Only cyc is written under another name, ic; the other three codes go out unchanged. A time
// without any signal is enough to produce a wait.
TEST_F(PinPageFixture, TimeUnitsAsTheyAreWritten) {
    typeRow(2, {"7"});
    for (auto [code, written] : {std::pair{"cyc", "ic"}, {"ms", "ms"}, {"us", "us"}, {"ns", "ns"}}) {
        ASSERT_TRUE(units->chooseCode(0, 1, code));
        EXPECT_NE(tslText().find(std::string("wait for 7 ") + written + ";"), std::string::npos) << code;
    }
}

TEST_F(PinPageFixture, ResetEmptiesTheGridAndRestoresTheDefaults) {
    pickSignals({"PORTA"});
    typeRow(2, {"10", "1"});
    ASSERT_TRUE(units->chooseCode(0, 1, "ms"));
    page->repeatToggled(true);
    page->ResetPage();
    EXPECT_EQ(header(), "Time|Click here to Add Signals\n(dec)|\n");
    EXPECT_EQ(grid->dump(2, 2), "|\n");
    // The column's key must go along with its header text, or a look-up by name would still find
    // PORTA.
    EXPECT_EQ(grid->findColumnKey("PORTA"), -1);
    EXPECT_EQ(page->unit(), "cyc");
    EXPECT_FALSE(page->repeatOn());
    EXPECT_FALSE(page->HasData());
}

// The processes written from rows alone: cells as they stand (blanks, a value the device does not know, a
// row without a time), times out of order, the unit's code in capitals, and a period of 0 taken as 1.
TEST_F(RowsFixture, PinRegActionsTslFromRows) {
    // The rows go to the writer without passing the page, so nothing has normalised them: a5 stays
    // in lower case here, where the page would have made it A5.
    PinRegActionsRows actions;
    actions.unit = "MS";
    actions.repeatOn = true;
    actions.repeatValue = "0";
    actions.signals = {"PORTA", "RA0", "NOPE", "TMR0"};
    actions.rows = {
        {" 30 ", {"", " 1 ", "5", "a5"}},
        {"", {"1", "", "", ""}},
        {"10", {"3", "X", "", ""}},
    };
    std::ostringstream out;
    writePinRegActionsTsl(out, 1, actions, catalog());
    EXPECT_EQ(out.str(), lines({
                             "    process is",
                             "    begin",
                             "        wait for 30 ms;",
                             "        report \"Stimulus actions after 30 ms\";",
                             "        RA0 <= '1';",
                             "        TMR0 <= 16#a5#;",
                             "        wait for 1 ms;",
                             "    end process;",
                             "",
                             "    process is",
                             "    begin",
                             "        wait for 10 ms;",
                             "        report \"Stimulus actions after 10 ms\";",
                             "        PORTA.RA <= B\"00011\";",
                             "        wait for 21 ms;",
                             "    end process;",
                             "",
                         }));
}

} // namespace

namespace {

// A whole port is written as its bit group where the device has that group; a device whose port has no
// such group (PORTC without PORTC.RC, GPIO without GPIO.GP) gets the register itself, on both pages that
// drive signals, rather than a value dropped or a group it does not know.
TEST_F(RowsFixture, PortsWithoutTheirBitGroupAreWrittenAsRegisters) {
    for (const char* reg : {"PORTC", "GPIO"})
        stim->setFieldType(reg, 120, 8);
    const struct {
        const char* signal;
        const char* value;
        const char* written;
    } cases[] = {
        {"PORTA", "3", "PORTA.RA <= B\"00011\";"},
        {"TRISA", "1f", "TRISA.TRISA <= B\"11111\";"},
        {"PORTC", "5a", "PORTC <= 16#5a#;"},
        {"GPIO", "07", "GPIO <= 16#07#;"},
    };
    for (const auto& c : cases) {
        PinRegActionsRows actions;
        actions.unit = "cyc";
        actions.signals = {c.signal};
        actions.rows = {{"10", {c.value}}};
        std::ostringstream timetable;
        writePinRegActionsTsl(timetable, 1, actions, catalog());
        EXPECT_NE(timetable.str().find("        " + std::string(c.written) + "\n"), std::string::npos)
            << c.signal << "\n"
            << timetable.str();

        AdvancedPinRegRows advanced;
        advanced.signals = {c.signal};
        // Condition and action use the same signal and value, so one expected text serves for
        // both. The trigger refers to its condition by the name COND1.
        advanced.conditions = {{"COND1", "SFR", c.signal, "=", c.value, "", "cyc", ""}};
        advanced.triggers = {{kChecked, "COND1", "1x", "", "", {c.value}}};
        std::ostringstream triggered;
        writeAdvancedPinRegTsl(triggered, 1, advanced, catalog());
        std::string wait = c.written;
        // Turns the assignment into its comparison, for example PORTC <= 16#5a#; into wait until
        // PORTC == 16#5a#;. Each expected text must contain the assignment sign with its blanks,
        // because replace throws when find returns npos.
        wait = "        wait until " + wait.replace(wait.find(" <= "), 4, " == ") + "\n";
        // Searching for both lines as one string also proves that the assignment follows its wait
        // directly.
        EXPECT_NE(triggered.str().find(wait + "        " + c.written + "\n"), std::string::npos)
            << c.signal << "\n"
            << triggered.str();
    }
}

} // namespace
