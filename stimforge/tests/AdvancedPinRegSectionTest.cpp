// The Advanced Pin / Register page's workbook section as it is written and read, and the oldest
// workbooks' "## STIMULUS" section converted into triggers, conditions and their TSL.
#include "AdvancedPageFixture.h"
#include "SignalPicker.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// The device of these tests has no program counter among the compared registers.
struct SectionFixture : AdvancedPageFixture {
    void SetUp() override { buildPage(); }
    // The page's section of the workbook saved now.
    std::string section() {
        // Taking the text is a save: it clears the page's modified flag, so a test that wants to
        // see the flag set must look before it calls this.
        const std::string all = workbookText();
        size_t start = all.find(AdvancedPinRegPage::kSection);
        // The clock page writes the section after this one, so its name marks the end of the part
        // wanted.
        size_t end = all.find("## CLOCK");
        // Without the check a missing section would make substr start at npos, which throws; an
        // empty text gives a readable failure instead.
        return start == std::string::npos ? std::string() : all.substr(start, end - start);
    }
};

TEST_F(SectionFixture, TheSectionAsAUserLeavesThePage) {
    pickerAdds({"TMR0", "OPTION.PS"});
    triggers->pressMouse(0, TC::FirstSignal, 500, 5);
    for (auto [column, typed] : {std::pair{int(CC::SignalType), "=SFR"},
                                 {CC::Signal, "TMR0"},
                                 {CC::Value, "1a"},
                                 {CC::Wait, "10"},
                                 {CC::WaitUnit, "=cyc"},
                                 {CC::Comment, "note"}})
        ASSERT_TRUE(edit(*conditions, 1, column, typed)) << typed;
    // The cast in the first pair makes the column an int for the whole list, which TC::FirstSignal
    // + 1 needs.
    for (auto [column, typed] : {std::pair{int(TC::Condition), "=COND1"},
                                 {TC::Type, "=Cont"},
                                 {TC::FirstSignal, "5"},
                                 {TC::FirstSignal + 1, "101"}})
        ASSERT_TRUE(edit(*triggers, 1, column, typed)) << typed;
    EXPECT_TRUE(page->modified());
    // The signal titles come first, up to a "--". Each trigger then gives its Enable state, one
    // line for each further cell and a "--", and "&" ends the triggers. The conditions follow in
    // the same way after a "--" of their own. The 0 and cyc were not typed: they came with the
    // type Cont.
    EXPECT_EQ(section(), lines({
                             "## ADVPINREGACTIONS",
                             "TMR0",
                             "OPTION.PS (3)",
                             "--",
                             "1",
                             "COND1",
                             "Cont",
                             "0",
                             "cyc",
                             "05",
                             "101",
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
                             "note",
                             "--",
                             "&",
                         }));
    EXPECT_FALSE(page->modified()) << "saving clears the modified flag";
}

TEST_F(SectionFixture, ReadingKeepsToTheGridsAndGoesOnAfterTheHighestConditionNumber) {
    // The rows do not match the grids: the first trigger has a line more than there are signal
    // columns, the second stops after its type, and the first condition goes on after its comment.
    // The higher condition number stands first, so that it is not simply the last one read.
    const char* const sectionLines[] = {
        "## ADVPINREGACTIONS",
        "TMR0",
        "PORTB.RB (8)",
        "--",
        "1",
        "COND7",
        "Cont",
        "10",
        "cyc",
        "5",
        "1",
        "surplus",
        "--",
        "0",
        "COND2",
        "1x",
        "--",
        "&",
        // No "--" between the triggers and the conditions, and no "&" at the end of the file.
        "COND7",
        "SFR",
        "TMR0",
        "=",
        "1A",
        "10",
        "cyc",
        "note",
        "more",
        "--",
        "COND2",
        "Pin",
        "RA0",
        "=",
        "1",
        "--",
    };
    ASSERT_TRUE(loadText(workbookWith(sectionLines)));
    EXPECT_EQ(signalHeaders(), "TMR0|PORTB.RB (8)|Click here to Add Signals|");
    EXPECT_EQ(page->signalColumnEnd(), 7);
    EXPECT_EQ(page->triggerTips(), "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|decimal|EMPTY_TIP|hex|binary|");
    // The surplus line is gone and the cells the short row does not give are empty. Loaded values
    // stand as they are written: the 5 under TMR0 is not fitted to 05, as a typed one is.
    EXPECT_EQ(triggers->dump(1, 2), "|COND7|Cont|10|cyc|5|1|\n|COND2|1x|||||\n");
    EXPECT_EQ(triggers->checkState(1, TC::Enable), kChecked);
    EXPECT_EQ(triggers->checkState(2, TC::Enable), kUnchecked);
    // Choosing 1x in the grid does shade delay and unit, so a row can look different after its
    // workbook is loaded again.
    EXPECT_EQ(triggers->backColour(2, TC::Delay), MemoryGrid::kNormalColour)
        << "loaded 1x rows are not shaded";
    EXPECT_EQ(conditions->dump(1, 2), "COND7|SFR|TMR0|=|1A|10|cyc|note\nCOND2|Pin|RA0|=|1|||\n");
    // The place in the type list is found again from the type's text: 0 for SFR, 2 for Pin.
    EXPECT_EQ(conditions->rowData(1), 0);
    EXPECT_EQ(conditions->rowData(2), 2);
    EXPECT_EQ(conditions->backColour(2, CC::Name), MemoryGrid::kFixedColour);
    EXPECT_EQ(page->conditionNameList(), "COND7|COND2");
    EXPECT_EQ(page->lastTriggerRow(), 2);
    EXPECT_EQ(page->lastConditionRow(), 2);
    EXPECT_FALSE(page->modified());

    // COND7 is the highest number read, though it stands in row 1, so the third condition becomes
    // COND8; going by the row, or by the last name read, would give COND3.
    ASSERT_TRUE(edit(*conditions, 3, CC::SignalType, "=Any"));
    EXPECT_EQ(conditions->text(3, CC::Name), "COND8");
}

// A file's condition without a type between others is a row of the page: the user gives it one.
TEST_F(SectionFixture, ALoadedConditionWithoutATypeCanBeEntered) {
    // COND2 has no type, but its wait of 5 is enough for the row to be kept. COND3 below it has a
    // type, so row 2 is a gap between conditions and not the end of them.
    const char* const sectionLines[] = {"## ADVPINREGACTIONS",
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
                                        "COND2",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "5",
                                        "cyc",
                                        "",
                                        "--",
                                        "COND3",
                                        "Pin",
                                        "RA0",
                                        "=",
                                        "1",
                                        "",
                                        "",
                                        "",
                                        "--",
                                        "&"};
    ASSERT_TRUE(loadText(workbookWith(sectionLines)));
    ASSERT_EQ(conditions->text(2, CC::Name), "COND2");
    ASSERT_TRUE(enter(*conditions, 3, CC::Wait));
    // Coming from row 3, the cursor must get into the gap at the first try rather than be sent
    // back as if below the used rows.
    EXPECT_TRUE(conditions->moveCursor(2, CC::Wait));
    EXPECT_EQ(conditions->cursorRow(), 2);
    ASSERT_TRUE(edit(*conditions, 2, CC::SignalType, "=Pin"));
    // The new type fills in the first pin, "=" and a 0, and leaves the wait of 5 cycles that the
    // file gave.
    EXPECT_EQ(conditions->dump(2, 2), "COND2|Pin|RA0|=|0|5|cyc|\n");
}

TEST_F(SectionFixture, AnEmptySectionGivesTheStartRows) {
    // The shortest section that is whole: no signals, no triggers and no conditions, each part
    // ended in its usual way.
    const char* const sectionLines[] = {"## ADVPINREGACTIONS", "--", "&", "--", "&"};
    ASSERT_TRUE(loadText(workbookWith(sectionLines)));
    EXPECT_EQ(conditions->dump(1, 1), "COND1|Any||||||\n");
    EXPECT_EQ(triggers->checkState(1, TC::Enable), kChecked);
    EXPECT_EQ(signalHeaders(), "Click here to Add Signals|");
}

TEST_F(SectionFixture, AConditionWhoseValueWasEmptiedIsKeptRowsWithoutAConditionAreNot) {
    ASSERT_TRUE(edit(*conditions, 1, CC::SignalType, "=SFR"));
    ASSERT_TRUE(edit(*conditions, 1, CC::Signal, "TMR0"));
    // Choosing the signal has put a fitted 0 in, so the value has to be emptied by an edit of its
    // own. The row stays a condition because it still has its type.
    ASSERT_TRUE(edit(*conditions, 1, CC::Value, ""));
    ASSERT_TRUE(edit(*triggers, 1, TC::Condition, "=COND1"));
    const std::string saved = workbookText();
    // The four empty lines are value, wait, unit and comment. Empty cells are written as well,
    // since a reader tells the cells of a row apart only by their order.
    EXPECT_NE(saved.find("--\nCOND1\nSFR\nTMR0\n=\n\n\n\n\n--\n&\n"), std::string::npos) << section();
    ASSERT_TRUE(loadText(saved));
    EXPECT_EQ(workbookText(), saved);
    // An empty value is compared as 0 in the TSL, so the process still has a whole condition to
    // wait for.
    EXPECT_NE(tslText().find("        wait until TMR0 == 16#0#;\n"), std::string::npos);

    // Rows with neither a type nor a value nor a wait are no conditions: the page keeps its one
    // condition of any signal instead, and saves what it reads back.
    const char* const stray[] = {
        "## ADVPINREGACTIONS", "--", "&", "--", "X", "", "TMR0", "=", "", "", "cyc", "note", "--", "&"};
    // The row X has a signal, a comparison, a unit and a comment; none of these, nor its name,
    // makes it a condition.
    ASSERT_TRUE(loadText(workbookWith(stray)));
    EXPECT_EQ(conditions->dump(1, 2), "COND1|Any||||||\n|||||||\n");
    EXPECT_EQ(page->conditionNameList(), "COND1");
    // The comparison starts from what the page saves after the load, not from the lines above,
    // since the row X has been replaced by then.
    const std::string again = workbookText();
    ASSERT_TRUE(loadText(again));
    EXPECT_EQ(workbookText(), again);
}

// A workbook may name a signal twice; the picker keeps its first column, with the field width the
// signal file gives, and drops the second with its values.
TEST_F(SectionFixture, ASignalReadTwiceKeepsItsFirstColumnWhenThePickerCloses) {
    const char* const sectionLines[] = {"## ADVPINREGACTIONS",
                                        "TMR0",
                                        "OPTION.PS",
                                        "TMR0",
                                        "--",
                                        "1",
                                        "COND1",
                                        "1x",
                                        "",
                                        "",
                                        "5",
                                        "101",
                                        "7",
                                        "--",
                                        "&",
                                        "--",
                                        "&"};
    ASSERT_TRUE(loadText(workbookWith(sectionLines)));
    // Loading takes the titles as the file has them: the repeated signal keeps both its columns,
    // and OPTION.PS goes without its width until the picker has run.
    EXPECT_EQ(signalHeaders(), "TMR0|OPTION.PS|TMR0|Click here to Add Signals|");
    // The picker is closed with its selection as it was offered, so the changes checked below come
    // from applying the choice and not from a different one.
    picker.answer([](SignalPicker& p) {
        EXPECT_EQ(p.selected().size(), 3u);
        return true;
    });
    triggers->pressMouse(0, TC::FirstSignal, 500, 5);
    EXPECT_EQ(signalHeaders(), "TMR0|OPTION.PS (3)|Click here to Add Signals|");
    // The 5 is from the first TMR0 column; the 7 of the second went with it, and the 101 stays
    // under OPTION.PS.
    EXPECT_EQ(triggers->dump(1, 1), "|COND1|1x|||5|101|\n");
}

// --- the oldest workbooks ---

std::string legacyWorkbook(std::initializer_list<const char*> stimulus) {
    // The header names the older format, and a CONFIG section that loading must pass over comes
    // before the stimulus. Nothing is added after the given lines, so a test can end the file
    // wherever it likes.
    std::string out = workbookHeader("v1.10.00") + "## CONFIG\nanything\n&\n## STIMULUS\n";
    for (const char* line : stimulus)
        out += std::string(line) + "\n";
    return out;
}

TEST_F(SectionFixture, TheOldStimulusSectionBecomesTriggersConditionsAndTheirTsl) {
    // The first step group has steps at 10 and 30, the second one step at 100, and the two
    // definitions belong to the groups in order. Each step becomes a trigger with a condition of
    // its own, named after its definition; a further step of the same group gets a number, as in
    // start_2.
    const std::string old = legacyWorkbook({
        // signals: a name, then a line not used
        "TMR0",
        "x",
        "RA0",
        "x",
        "--",
        "PORTA.RA",
        "x",
        "TMR0",
        "x",
        "--",
        "&",
        // step groups: a time and its assignments per step
        "10",
        "TMR0 <= 5",
        "RA0 <= '1'",
        "--",
        "30",
        "TMR0  <= 7",
        "RA0",
        "--",
        "&",
        "100",
        "PORTA.RA <= \"10101\"",
        "UNKNOWN <= 3",
        "--",
        "&",
        // a definition per group: name, condition, repeat, comment, unit index
        "--",
        "start",
        "TMR0 == 1A",
        "50 cyc",
        "first \"group\"",
        "0",
        "--",
        "late",
        "RA3 == 1",
        "No",
        "second",
        "5",
        "&",
        "## CLOCK",
        "&",
        "## STIMULUSFILE",
        "&",
        "## RESPONSEFILE",
        "&",
    });
    ASSERT_TRUE(loadText(old)) << messages.texts().size();
    // TMR0 stands in both signal lists and gets one column. The columns keep the order in which
    // the names first appear.
    EXPECT_EQ(signalHeaders(), "TMR0|RA0|PORTA.RA|Click here to Add Signals|");
    // Each step re-arms at its group's period: 50 + 30 - 10 and 50 + 30 - 30.
    EXPECT_EQ(triggers->dump(1, 3), "|start|Cont|70|cyc|5|1||\n"
                                    "|start_2|Cont|50|cyc|7|||\n"
                                    "|late|1x|||||10101|\n");
    // Both steps of a group repeat its comparison and comment. The wait is the step's own time, in
    // the unit that the definition's last line picks by index: 0 gives cyc and 5 gives ms.
    EXPECT_EQ(conditions->dump(1, 3), "start|SFR|TMR0|=|1A|10|cyc|first \"group\"\n"
                                      "start_2|SFR|TMR0|=|1A|30|cyc|first \"group\"\n"
                                      "late|Pin|RA3|=|1|100|ms|second\n");
    EXPECT_EQ(conditions->rowData(3), 2);
    EXPECT_EQ(page->conditionNameList(), "start|start_2|late");
    EXPECT_EQ(page->lastConditionRow(), 3);

    // Values are written by the kind of their signal: 16#5# for a register, '1' for a pin,
    // B"10101" for a bitfield. Quotes in a comment are doubled only inside the report string. A
    // re-arming process ends by waiting out its delay and starts over; the one-time process ends
    // in a bare wait and does not.
    EXPECT_EQ(tslText(), tslFile({}, {
                                         "    // first \"group\"",
                                         "    start: process is",
                                         "    begin",
                                         "        wait until TMR0 == 16#1A#;",
                                         "        wait for 10 ic;",
                                         "        report \"first \"\"group\"\"\";",
                                         "        TMR0 <= 16#5#;",
                                         "        RA0 <= '1';",
                                         "        wait for 70 ic;",
                                         "    end process start;",
                                         "",
                                         "    // first \"group\"",
                                         "    start_2: process is",
                                         "    begin",
                                         "        wait until TMR0 == 16#1A#;",
                                         "        wait for 30 ic;",
                                         "        report \"first \"\"group\"\"\";",
                                         "        TMR0 <= 16#7#;",
                                         "        wait for 50 ic;",
                                         "    end process start_2;",
                                         "",
                                         "    // second",
                                         "    late: process is",
                                         "    begin",
                                         "        wait until RA3 == '1';",
                                         "        wait for 100 ms;",
                                         "        report \"second\";",
                                         "        PORTA.RA <= B\"10101\";",
                                         "        wait;",
                                         "    end process late;",
                                         "",
                                     }));

    // Saved in today's format, the converted page reads back as it was.
    const std::string saved = workbookText();
    ASSERT_TRUE(loadText(saved));
    EXPECT_EQ(workbookText(), saved);
}

TEST_F(SectionFixture, OldSectionsAreCheckedWhereverTheyAreRead) {
    const std::string surplus = legacyWorkbook({
        "TMR0",
        "x",
        "&",
        "5",
        "TMR0 <= 1",
        "--",
        "&",
        "9",
        "TMR0 <= 2",
        "--",
        "1",
        "TMR0 <= 3",
        "--",
        "&",
        "--",
        // too short a condition is none; a unit index outside the table is cycles
        "short",
        "TMR0 ==",
        "7 x",
        "c1",
        "12",
        "--",
        "bad",
        "NOPE == 1",
        "3 x",
        "c2",
        "abc",
        "--",
        // a definition without a group
        "extra",
        "TMR0 == 1",
        "No",
        "c3",
        "1",
        "&",
    });
    ASSERT_TRUE(loadText(surplus));
    // A step after its group's last one waits no less than nothing.
    EXPECT_EQ(triggers->dump(1, 3), "|short|Cont|7|cyc|1|\n|bad|Cont|0|cyc|2|\n|bad_2|Cont|3|cyc|3|\n");
    // A comparison without a value and one with an unknown signal both give a condition of any
    // signal, not a failed load. The unit indexes 12 and abc both end as cyc. The definition extra
    // has no step group left to belong to, so row 4 stays blank.
    EXPECT_EQ(conditions->dump(1, 4), "short|Any||||5|cyc|c1\nbad|Any||||9|cyc|c2\nbad_2|Any||||1|cyc|c2\n"
                                      "|||||||\n");
    EXPECT_EQ(page->conditionNameList(), "short|bad|bad_2");

    // Three step groups but only two definitions, and the second of these breaks off after its
    // condition. The second and third groups also have steps that assign nothing.
    const std::string cut = legacyWorkbook({
        "TMR0",
        "x",
        "&",
        "1",
        "TMR0 <= 1",
        "--",
        "&",
        "2",
        "--",
        "&",
        "4",
        "--",
        "&",
        "--",
        "one",
        "TMR0 == 5",
        "No",
        "",
        "0",
        "--",
        // the file ends inside the second definition; the third group has none
        "half",
        "TMR0 == 6",
    });
    ASSERT_TRUE(loadText(cut));
    // What was read before the end of the file is kept: half has its condition, and without a
    // repeat it is a one-time trigger. The third group has no definition to name it and makes no
    // row.
    EXPECT_EQ(triggers->dump(1, 3), "|one|1x|||1|\n|half|1x||||\n||||||\n");
    // The wait comes from the step group, so half has its 2 although its definition is cut; with
    // no unit index read, the unit is cyc.
    EXPECT_EQ(conditions->dump(1, 2), "one|SFR|TMR0|=|5|1|cyc|\nhalf|SFR|TMR0|=|6|2|cyc|\n");

    // Texts that would end a row or a section of today's layout are taken as none.
    const std::string enders = legacyWorkbook({
        "TMR0",
        "x",
        "&",
        "1",
        "TMR0 <= &",
        "--",
        "&",
        "--",
        "n",
        "TMR0 -- --",
        "No",
        "--",
        "0",
        "&",
    });
    ASSERT_TRUE(loadText(enders));
    EXPECT_EQ(triggers->dump(1, 1), "|n|1x||||\n");
    // Type and signal are kept, and only the cells that would have held "--" are empty:
    // comparison, value and comment. The trigger above has likewise lost the "&" assigned to TMR0.
    EXPECT_EQ(conditions->dump(1, 1), "n|SFR|TMR0|||1|cyc|\n");
    // The round trip is what the emptied cells are for: a "--" written from a cell would end its
    // row early when read back, and the texts would differ.
    const std::string saved = workbookText();
    ASSERT_TRUE(loadText(saved));
    EXPECT_EQ(workbookText(), saved);
}

} // namespace
