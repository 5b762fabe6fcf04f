// The TSL processes of the Advanced Pin / Register page, as whole files: triggers and conditions typed by
// a user, and the page's own example read from a workbook.
#include "AdvancedPageFixture.h"
#include "AdvancedPinRegRows.h"
#include "ClockStimulusPage.h"
#include "SignalPicker.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// Checks the TSL text that the page's condition and trigger rows become. Input arrives in three
// ways: cells edited through the grids, workbook text loaded whole, and rows handed straight to
// the writer with no page involved. Page tests fill conditions before the triggers that choose
// them by name, then generate and compare either the whole file or a distinctive run of lines.
// Messages gathered along the way are state shared with the fixture, so tests that edit cells
// clear them before generating when they compare the exact list.
struct AdvancedTslFixture : AdvancedPageFixture {
    void pickSignals(const std::vector<std::string>& chosen) {
        // The choice is prepared before the press on the title row, because the press is what adds
        // the signals. The first one chosen lands in the FirstSignal column and the rest follow to
        // its right, so the order of the list decides which trigger cell drives which signal.
        pickerAdds(chosen);
        triggers->pressMouse(0, TC::FirstSignal, 500, 5);
    }
};

// Typed values are normalised by the grid before generation sees them: "1a" comes out as 16#1A#
// and "5" in the TMR0 column as 16#05#, padded to the register's two digits. A cell given as an
// empty string keeps its default, which for a trigger means a delay of 0 and the unit cyc.
TEST_F(AdvancedTslFixture, ConditionsAndTriggersAsAUserTypesThem) {
    pickSignals({"TMR0", "OPTION.PS", "RA0", "PORTA"});
    // name, type, signal, comparison, value, wait, unit, comment
    editRow(*conditions, 1, {"", "=SFR", "TMR0", "", "1a", "10", "=cyc", "start \"now\""});
    // The name cell is left alone, yet triggers can choose COND1 to COND4: a condition takes its
    // name from its row. An Any condition contributes no "wait until", so a process built on it
    // depends on the trigger for its waits.
    editRow(*conditions, 2, {"", "=Any"});
    editRow(*conditions, 3, {"", "=Pin", "RB0", "=!=", "1"});
    // A wait typed as minutes and seconds needs no unit chosen beside it: "2:00" is written as 120
    // sec. The value "main" stays a label in the comparison with PC rather than being read as a
    // number.
    editRow(*conditions, 4, {"", "=SFR", "PC", "", "main", "2:00"});
    // enable, condition, type, delay, unit, TMR0, OPTION.PS, RA0, PORTA
    editRow(*triggers, 1, {"", "=COND1", "=Cont", "100", "", "5", "101", "x"});
    // Second use of COND1, hence the process name COND1_2. The condition's comment, waits and
    // report are written out again in full, since each trigger gets a process of its own. The 1x
    // type closes with a bare "wait;" so that the process runs once.
    editRow(*triggers, 2, {"", "=COND1", "=1x", "", "", "", "", "0"});
    // The port is typed in hexadecimal but written as bits, one for each pin it has: 0F is
    // 00001111, and the five bits of PORTA.RA keep 01111.
    editRow(*triggers, 3, {"", "=COND2", "=1x", "", "", "", "", "", "0f"});
    // The delay stays 0, so no closing "wait for" is written. The process still needs no added
    // "wait;", because its "wait until RB0" already lets time pass on each round.
    editRow(*triggers, 4, {"", "=COND3", "=Cont", "", "", "ff"});
    editRow(*triggers, 5, {"", "=COND1", "=Cont", "", "", "3"});
    // Only enabled triggers are generated, so this row must leave no process behind. Its values
    // are filled in first so that the workbook check at the end can find the complete record, with
    // 0 in front and the value padded to 03.
    triggers->setCheckState(5, TC::Enable, kUnchecked);
    editRow(*triggers, 6, {"", "=COND4", "=Cont", "1:30", "", "1"});
    // A continuous trigger with no delay, on a condition that waits for nothing, would repeat
    // forever at the same instant. This is the one row that makes the generator add "wait;" and
    // report it; the 1x trigger on the same condition ends with its own wait and is not reported.
    editRow(*triggers, 7, {"", "=COND2", "=Cont", "", "", "2"});
    // Drops whatever the edits may have reported, since the list compared below must hold the
    // generator's message and nothing else.
    messages.clear();

    // The first list holds the label that COND4 compares PC with; a file whose conditions use no
    // label passes an empty list there. The whole file is compared, so the order of the processes
    // counts too: they follow the trigger rows, not the conditions.
    EXPECT_EQ(tslText(), tslFile({"main"}, {
                                               "    // start \"now\"",
                                               "    COND1: process is",
                                               "    begin",
                                               "        wait until TMR0 == 16#1A#;",
                                               "        wait for 10 ic;",
                                               "        report \"start \"\"now\"\"\";",
                                               "        TMR0 <= 16#05#;",
                                               "        OPTION.PS <= B\"101\";",
                                               "        wait for 100 ic;",
                                               "    end process COND1;",
                                               "",
                                               "    // start \"now\"",
                                               "    COND1_2: process is",
                                               "    begin",
                                               "        wait until TMR0 == 16#1A#;",
                                               "        wait for 10 ic;",
                                               "        report \"start \"\"now\"\"\";",
                                               "        RA0 <= '0';",
                                               "        wait;",
                                               "    end process COND1_2;",
                                               "",
                                               "    COND2: process is",
                                               "    begin",
                                               "        PORTA.RA <= B\"01111\";",
                                               "        wait;",
                                               "    end process COND2;",
                                               "",
                                               "    COND3: process is",
                                               "    begin",
                                               "        wait until RB0 != '1';",
                                               "        TMR0 <= 16#FF#;",
                                               "    end process COND3;",
                                               "",
                                               "    COND4: process is",
                                               "    begin",
                                               "        wait until PC == main;",
                                               "        wait for 120 sec;",
                                               "        TMR0 <= 16#01#;",
                                               "        wait for 90 sec;",
                                               "    end process COND4;",
                                               "",
                                               "    COND2_2: process is",
                                               "    begin",
                                               "        TMR0 <= 16#02#;",
                                               "        wait;",
                                               "    end process COND2_2;",
                                               "",
                                           }));
    // Nothing in COND2_2 lets time pass: it ends with a wait, and the user is told.
    EXPECT_EQ(
        messages.texts(),
        (std::vector<std::string>{"The Advanced Pin / Register process COND2_2 holds no wait and would loop "
                                  "without time passing; \"wait;\" was added to end it."}));
    // The unchecked trigger is kept in the workbook.
    EXPECT_NE(workbookText().find("--\n0\nCOND1\nCont\n0\ncyc\n03\n\n\n\n--\n"), std::string::npos);
}

// The section as the page's own example gives it.
const char* const kExampleSection[] = {
    "## ADVPINREGACTIONS",
    "TMR0",
    "--",
    "1",
    "COND1",
    "Cont",
    "100",
    "cyc",
    "5",
    "--",
    "&",
    "--",
    "COND1",
    "SFR",
    "TMR0",
    "=",
    "1A",
    "10",
    "cyc",
    "",
    "--",
    "&",
};

TEST_F(AdvancedTslFixture, ThePagesExample) {
    ASSERT_TRUE(loadText(workbookWith(kExampleSection))) << messages.texts().size();
    // A value loaded from a workbook keeps its digits as they are: "5" gives 16#5# here, where the
    // same digit typed into the grid gives 16#05#.
    EXPECT_EQ(tslText(), tslFile({}, {
                                         "    COND1: process is",
                                         "    begin",
                                         "        wait until TMR0 == 16#1A#;",
                                         "        wait for 10 ic;",
                                         "        TMR0 <= 16#5#;",
                                         "        wait for 100 ic;",
                                         "    end process COND1;",
                                         "",
                                     }));
    // The process has both a condition and a delay of 100 cycles, so nothing had to be added to it
    // and neither loading nor generating may report anything.
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(AdvancedTslFixture, ProcessNamesPassOverOtherPagesLabelsAndTitlesLoseTheirCount) {
    // A trigger record holds enable, condition, type, delay and unit, then one value for each
    // signal title: seven fields here, for two titles. "--" closes a record and "&" closes a list.
    // A signal added to the titles needs a further value in every trigger record, or the fields
    // after it shift.
    const char* const section[] = {
        "## ADVPINREGACTIONS",
        "TMR0",
        "PORTB.RB (8)",
        "--",
        // The second trigger on COND1 would be COND1_2, a label of the Clock page.
        "1",
        "COND1",
        "Cont",
        "100",
        "cyc",
        "5",
        "1",
        "--",
        "1",
        "COND1",
        "1x",
        "",
        "",
        "7",
        "",
        "--",
        // A trigger on no condition row waits for no condition.
        "1",
        "GHOST",
        "Cont",
        "5",
        "ms",
        "",
        "",
        "--",
        // A zero wait and an Any condition write no wait.
        "1",
        "COND2",
        "Cont",
        "3",
        "us",
        "",
        "",
        "--",
        "&",
        "--",
        "COND1",
        "SFR",
        "TMR0",
        "=",
        "1A",
        "10",
        "cyc",
        "",
        "--",
        "COND2",
        "Any",
        "",
        "",
        "",
        "0",
        "cyc",
        "",
        "--",
        "&",
        "## CLOCK",
        "COND1_2",
        "RA1",
        "Always",
        "Never",
        "Low",
        "5",
        "5",
        "",
        "--",
        "&",
    };
    ASSERT_TRUE(loadText(workbookWith(section)));
    const std::string tsl = tslText();
    // One unbroken run of lines is searched for, so it fixes the order as well as the text. It
    // ends with the first line of the clock's process, which shows that the clock keeps the label
    // COND1_2 while the second trigger moves on to COND1_3.
    EXPECT_NE(tsl.find(lines({
                  "    COND1: process is",
                  "    begin",
                  "        wait until TMR0 == 16#1A#;",
                  "        wait for 10 ic;",
                  "        TMR0 <= 16#5#;",
                  "        PORTB.RB <= B\"00000001\";",
                  "        wait for 100 ic;",
                  "    end process COND1;",
                  "",
                  "    COND1_3: process is",
                  "    begin",
                  "        wait until TMR0 == 16#1A#;",
                  "        wait for 10 ic;",
                  "        TMR0 <= 16#7#;",
                  "        wait;",
                  "    end process COND1_3;",
                  "",
                  "    GHOST: process is",
                  "    begin",
                  "        wait for 5 ms;",
                  "    end process GHOST;",
                  "",
                  "    COND2: process is",
                  "    begin",
                  "        wait for 3 us;",
                  "    end process COND2;",
                  "",
                  "    COND1_2: process is",
              })),
              std::string::npos)
        << tsl;
    // The count in the title "PORTB.RB (8)" is for display and is not part of the signal's name.
    // The whole file is searched, so a count left in any statement would be caught.
    EXPECT_EQ(tsl.find("(8)"), std::string::npos);
}

// Each process name is checked against the other pages' labels: generation reads their rows once for all
// names, not once for each (three hundred triggers on one condition and as many clocks read the clocks'
// grid ninety thousand times).
TEST_F(AdvancedTslFixture, ProcessNamesReadTheOtherPagesOnce) {
    const int kCount = 300;
    // No signal titles are listed, so the trigger records below have five fields and no values.
    // What the processes do is of no interest here, only how their names are found.
    std::string text = workbookHeader() + "## ADVPINREGACTIONS\n--\n";
    for (int i = 0; i < kCount; ++i)
        text += "1\nCOND1\nCont\n5\ncyc\n--\n";
    text += "&\n--\nCOND1\nAny\n\n\n\n0\ncyc\n\n--\n&\n## CLOCK\n";
    // The labels CLK0 to CLK299 never clash with a process name, so the trigger names run without
    // a gap from COND1 to COND1_300. Each name still has to be checked against them.
    for (int i = 0; i < kCount; ++i)
        text += "CLK" + std::to_string(i) + "\nRA1\nAlways\nNever\nLow\n5\n5\n\n--\n";
    text += "&\n";
    ASSERT_TRUE(loadText(text));
    const MemoryGrid& clocks = gridOf<ClockStimulusPage>(ClockStimulusPage::kGridId);
    // Taken after loading and just before generating, because filling and checking the grid may
    // read cells as well and those reads must not count against the limit.
    const uint64_t before = clocks.textReads();
    const std::string tsl = tslText();
    // The last trigger's name proves that all three hundred names were worked out; without it, a
    // generator that stopped early would pass the limit on reads easily.
    EXPECT_NE(tsl.find("    COND1_300: process is\n"), std::string::npos);
    const uint64_t cells = static_cast<uint64_t>(clocks.rows()) * static_cast<uint64_t>(clocks.columns());
    // The limit allows two full passes over the clocks' grid, whatever its number of columns. With
    // 300 clocks that is about 600 reads for each column, while looking through the labels anew
    // for each name would take 300 × 300 = 90,000.
    EXPECT_LE(clocks.textReads() - before, 2 * cells);
}

// The labels of the injection and trace pages are passed over like the Clock page's.
TEST_F(AdvancedTslFixture, ProcessNamesPassOverTheLabelsOfTheRegisterFilePages) {
    const char* const section[] = {
        "## ADVPINREGACTIONS",
        "TMR0",
        "--",
        "1",
        "COND1",
        "1x",
        "",
        "",
        "5",
        "--",
        "1",
        "COND1",
        "1x",
        "",
        "",
        "6",
        "--",
        "1",
        "COND1",
        "1x",
        "",
        "",
        "7",
        "--",
        "&",
        "--",
        "COND1",
        "Any",
        "",
        "",
        "",
        "0",
        "cyc",
        "",
        "--",
        "&",
        "## STIMULUSFILE",
        "COND1_2",
        "PORTA",
        "PC = ",
        "1A0",
        "data.txt",
        "Hex",
        "Yes",
        "",
        "--",
        "&",
        "## RESPONSEFILE",
        "COND1_3",
        "PORTB",
        "PC = ",
        "main",
        "trace.txt",
        "TSL",
        "",
        "--",
        "&",
    };
    // COND1_2 belongs to one register file page and COND1_3 to the other, so the second trigger
    // must pass over both and become COND1_4. The third then takes COND1_5: the search goes on
    // upwards and gives no name twice.
    ASSERT_TRUE(loadText(workbookWith(section)));
    const std::string tsl = tslText();
    // Each trigger's process, by the value it drives.
    const struct {
        const char* process;
        const char* value;
    } expected[] = {{"COND1", "5"}, {"COND1_4", "6"}, {"COND1_5", "7"}};
    // The name and the value are searched for together. Looking for the names alone would not
    // notice two processes that had exchanged their bodies.
    for (const auto& e : expected) {
        const std::string process = std::string("    ") + e.process +
                                    ": process is\n    begin\n        TMR0 <= 16#" + e.value + "#;\n";
        EXPECT_NE(tsl.find(process), std::string::npos) << e.process << "\n" << tsl;
    }
}

// The blanks around " X " do not stop it from meaning "leave this signal alone", so RA0 is the
// first assignment after "begin". The lower-case "x" loaded from the workbook is a value and
// drives '1', whereas an "x" typed into the grid, as in the first test, produces no assignment.
TEST_F(AdvancedTslFixture, ASignalValueXIsSkippedButALowerCaseXIsAValue) {
    const char* const section[] = {
        "## ADVPINREGACTIONS",
        "TMR0",
        "RA0",
        "--",
        "1",
        "COND1",
        "1x",
        "",
        "",
        " X ",
        "x",
        "--",
        "&",
        "--",
        "COND1",
        "Any",
        "",
        "",
        "",
        "",
        "",
        "",
        "--",
        "&",
    };
    ASSERT_TRUE(loadText(workbookWith(section)));
    EXPECT_NE(
        tslText().find(lines({"    COND1: process is", "    begin", "        RA0 <= '1';", "        wait;"})),
        std::string::npos);
}

// A register's value is typed and shown as hexadecimal digits: a program symbol spelt with those digits
// alone ("FF", "ACC") does not turn the number into the symbol's address. The program counter's value is
// an address or a label, and a symbol of its name is the label.
TEST_F(AdvancedTslFixture, ARegisterValueOfHexadecimalDigitsIsANumberWhateverTheSymbols) {
    host->symbols.push_back({"FF", 1});
    host->symbols.push_back({"ACC", 1});
    // The catalog must take in the new symbols before any cell is edited or generated; otherwise
    // the names would be unknown to it and the test would pass without trying the case it is for.
    core->catalog().RefreshProgramSymbols();
    pickSignals({"ADRES"});
    editRow(*conditions, 1, {"", "=SFR", "TMR0", "", "ff"});
    editRow(*conditions, 2, {"", "=SFR", "PC", "", "ACC"});
    editRow(*triggers, 1, {"", "=COND1", "=1x", "", "", "acc"});
    // The same typed "ff" becomes 0FF here but FF in the TMR0 condition: the padding follows the
    // width of the register, and ADRES takes three digits.
    editRow(*triggers, 2, {"", "=COND2", "=1x", "", "", "ff"});
    // These stop the test early if the grid did not turn the typed digits into upper case. From
    // then on the cells are spelt exactly like the symbols, which is the clash the rest depends
    // on.
    ASSERT_EQ(conditions->text(1, CC::Value), "FF");
    ASSERT_EQ(triggers->text(1, TC::FirstSignal), "ACC");
    const std::string tsl = tslText();
    EXPECT_NE(tsl.find(lines({"    COND1: process is", "    begin", "        wait until TMR0 == 16#FF#;",
                              "        ADRES <= 16#ACC#;", "        wait;"})),
              std::string::npos)
        << tsl;
    EXPECT_NE(tsl.find(lines({"    COND2: process is", "    begin", "        wait until PC == ACC;",
                              "        ADRES <= 16#0FF#;", "        wait;"})),
              std::string::npos)
        << tsl;
}

// The processes written from rows alone: a trigger per enabled row with a condition, the second use of a
// condition named with its count, a trigger whose condition is missing, the waits of each unit, the
// values of each kind of signal (an "X" skipped, a column without a title driving nothing), and the processes
// that had to be ended by a "wait;".
TEST_F(RowsFixture, AdvancedPinRegTslFromRows) {
    AdvancedPinRegRows rows;
    // The last column has no title, so the "1" that the first trigger gives it must vanish.
    // "OPTION.PS (3)" must lose its count, as it does when it comes from the page.
    rows.signals = {"TMR0", "OPTION.PS (3)", "RA0", ""};
    rows.conditions = {
        {"COND1", "SFR", "TMR0", "=", "1A", "10", "cyc", "go \"now\""},
        {"COND2", "Any", "", "", "", "0", "cyc", "!"}, // a comment of one character is reported too
        {"COND3", "SFR", "PC", "=", "main", "1:30", "h:m:s", ""},
    };
    // The disabled trigger on COND3 uses up no name: the enabled one further down is plain COND3,
    // not COND3_2. The row with an empty condition gives no process at all, while NOCOND, a name
    // with no condition row, gives one without a "wait until".
    rows.triggers = {
        {kChecked, "COND1", "Cont", "100", "cyc", {"5", "101", "X", "1"}},
        {kChecked, "COND1", "1x", "", "", {"", "", "x", ""}},
        {kUnchecked, "COND3", "Cont", "5", "ms", {"1", "", "", ""}},
        {kChecked, "COND2", "Cont", "0", "cyc", {"", "", "0", ""}},
        {kChecked, "COND3", "Cont", "2:00", "h:m:s", {"ff", "", "", ""}},
        {kChecked, "NOCOND", "Cont", "", "", {"", "", "1", ""}},
        {kChecked, "", "Cont", "1", "cyc", {"1", "", "", ""}},
    };
    std::ostringstream out;
    // The result names the processes that had to be ended by force. COND1_2 also ends with "wait;"
    // but is not among them, because that wait belongs to its 1x type. In COND2 the report and the
    // assignment take no time, and its delay and its condition's wait are both 0.
    EXPECT_EQ(writeAdvancedPinRegTsl(out, 1, rows, catalog()), (std::vector<std::string>{"COND2", "NOCOND"}));
    // With no grid in between, values are written as given: "ff" stays in lower case. Quotes are
    // doubled inside the report string but left single in the comment line, so go "now" becomes
    // "go ""now""" in the one and is unchanged in the other.
    EXPECT_EQ(out.str(), lines({
                             "    // go \"now\"",
                             "    COND1: process is",
                             "    begin",
                             "        wait until TMR0 == 16#1A#;",
                             "        wait for 10 ic;",
                             "        report \"go \"\"now\"\"\";",
                             "        TMR0 <= 16#5#;",
                             "        OPTION.PS <= B\"101\";",
                             "        wait for 100 ic;",
                             "    end process COND1;",
                             "",
                             "    // go \"now\"",
                             "    COND1_2: process is",
                             "    begin",
                             "        wait until TMR0 == 16#1A#;",
                             "        wait for 10 ic;",
                             "        report \"go \"\"now\"\"\";",
                             "        RA0 <= '1';",
                             "        wait;",
                             "    end process COND1_2;",
                             "",
                             "    // !",
                             "    COND2: process is",
                             "    begin",
                             "        report \"!\";",
                             "        RA0 <= '0';",
                             "        wait;",
                             "    end process COND2;",
                             "",
                             "    COND3: process is",
                             "    begin",
                             "        wait until PC == main;",
                             "        wait for 90 sec;",
                             "        TMR0 <= 16#ff#;",
                             "        wait for 120 sec;",
                             "    end process COND3;",
                             "",
                             "    NOCOND: process is",
                             "    begin",
                             "        RA0 <= '1';",
                             "        wait;",
                             "    end process NOCOND;",
                             "",
                         }));
}

} // namespace
namespace {

// A device without bit fields or pins gives a condition of that type no signal: its triggers cannot wait
// for it and are left out, with a word; the others are generated as ever.
TEST_F(AdvancedTslFixture, TriggersOnAConditionWithoutItsSignalAreLeftOut) {
    for (int list : {7, 8})
        stim->setNames(SignalCatalog::kListIdTypes[list], std::vector<std::string>{});
    // The order matters: the catalog takes in the emptied lists first, and the pages are then
    // reset from it. Conditions edited before that could still be given a signal from the old
    // lists.
    core->catalog().RefreshStimNames();
    core->resetPages();
    editRow(*conditions, 1, {"", "=Bit"});
    editRow(*conditions, 2, {"", "=SFR", "TMR0", "", "1a"});
    editRow(*conditions, 3, {"", "=Pin"});
    EXPECT_EQ(conditions->text(1, CC::Signal), "");
    EXPECT_EQ(conditions->text(3, CC::Signal), "");
    // One entry for each trigger row, in row order. COND1 and COND2 come twice, to show that every
    // trigger on a condition without a signal is dropped and that the good condition is still
    // numbered on its second use.
    const struct {
        const char* condition;
        bool generated;
    } expected[] = {{"COND1", false}, {"COND2", true}, {"COND3", false}, {"COND1", false}, {"COND2", true}};
    for (int row = 1; row <= 5; ++row)
        editRow(*triggers, row, {"", std::string("=") + expected[row - 1].condition, "=1x"});
    messages.clear();
    const std::string tsl = tslText();
    // The two blanks are what a condition would leave if it were written with an empty signal
    // name. The search covers the whole file, whichever process the line might end up in.
    EXPECT_EQ(tsl.find("wait until  =="), std::string::npos) << tsl;
    for (const auto& t : expected)
        EXPECT_EQ(tsl.find(std::string("    ") + t.condition + ": process is") != std::string::npos,
                  t.generated)
            << t.condition << "\n"
            << tsl;
    // The dropped triggers do not disturb the numbering: the fifth row is the second use of COND2
    // and is named COND2_2, with its condition written in full.
    EXPECT_NE(tsl.find("    COND2_2: process is\n    begin\n        wait until TMR0 == 16#1A#;\n"),
              std::string::npos)
        << tsl;
    // COND1 loses two triggers but is named once, in a single message for all the conditions
    // concerned. Nothing is said about added waits, since the triggers are all of type 1x.
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"The Advanced Pin / Register conditions COND1, COND3 "
                                        "name no signal: their triggers are not generated."}));
    EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Warning);
}

} // namespace
