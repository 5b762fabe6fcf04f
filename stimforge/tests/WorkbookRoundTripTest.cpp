// All five pages filled in as a user fills them, saved, loaded and saved again: the two workbooks are the
// same bytes, and the TSL file generated after the load is the one generated before it.
#include "AdvancedPinRegPage.h"
#include "ClockStimulusPage.h"
#include "PageDriving.h"
#include "PinRegActionsPage.h"
#include "RegisterFilePage.h"
#include "ScratchDir.h"
#include "SignalPicker.h"

#include <gtest/gtest.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

using TC = AdvancedPinRegPage::TriggerColumn;
using CC = AdvancedPinRegPage::ConditionColumn;
using P = RegisterFilePage;

struct RoundTripFixture : BuilderFixture {
    void SetUp() override {
        addProgramCounter(*stim);
        build();
    }
    void pick(MemoryGrid& grid, int column, const std::vector<std::string>& names) {
        pickerAdds(names);
        grid.pressMouse(0, column, 500, 5);
    }

    void fillPinRegActions() {
        MemoryGrid& grid = gridOf<PinRegActionsPage>(PinRegActionsPage::kActionsGridId);
        pick(grid, 1, {"PORTA", "RA0", "OPTION.PS"});
        editCells(grid, 2, {{0, "10"}, {1, "1f"}, {2, "1"}, {3, "101"}});
        editCells(grid, 3, {{0, "30"}, {2, "0"}});
        siteOf<PinRegActionsPage>().repeat.toggle(true);
        siteOf<PinRegActionsPage>().repeat.leaveEdit("5");
    }
    void fillAdvanced() {
        MemoryGrid& triggers = gridOf<AdvancedPinRegPage>(AdvancedPinRegPage::kTriggersGridId);
        MemoryGrid& conditions = gridOf<AdvancedPinRegPage>(AdvancedPinRegPage::kConditionsGridId);
        pick(triggers, TC::FirstSignal, {"TMR0", "OPTION.PS", "RB1"});
        editCells(conditions, 1,
                  {{CC::SignalType, "=SFR"},
                   {CC::Signal, "TMR0"},
                   {CC::Value, "1a"},
                   {CC::Wait, "10"},
                   {CC::WaitUnit, "=cyc"},
                   {CC::Comment, "say \"go\""}});
        editCells(conditions, 2, {{CC::SignalType, "=SFR"}, {CC::Signal, "PC"}, {CC::Value, "loop_start"}});
        editCells(conditions, 3, {{CC::SignalType, "=Pin"}, {CC::Wait, "1:30"}});
        editCells(triggers, 1,
                  {{TC::Condition, "=COND1"},
                   {TC::Type, "=Cont"},
                   {TC::Delay, "100"},
                   {TC::FirstSignal, "5"},
                   {TC::FirstSignal + 1, "11"}});
        editCells(triggers, 2, {{TC::Condition, "=COND2"}, {TC::Type, "=1x"}, {TC::FirstSignal + 2, "1"}});
        editCells(triggers, 3, {{TC::Condition, "=COND3"}, {TC::Type, "=Cont"}, {TC::Delay, "2:00"}});
        triggers.setCheckState(3, TC::Enable, kUnchecked);
    }
    void fillClock() {
        MemoryPageSite& site = siteOf<ClockStimulusPage>();
        MemoryGrid& grid = site.memoryGrid(ClockStimulusPage::kGridId);
        editCells(grid, 1,
                  {{ClockStimulusPage::kPin, "RA1"},
                   {ClockStimulusPage::kLabel, "clk"},
                   {ClockStimulusPage::kInitial, "=High"},
                   {ClockStimulusPage::kLowCycles, "5"},
                   {ClockStimulusPage::kHighCycles, "7"},
                   {ClockStimulusPage::kComments, "a clock"}});
        grid.openAndClose(1, ClockStimulusPage::kBegin);
        site.clockView.choosePc(ConditionGroup::Begin, "main");
        site.clockView.click(ConditionGroup::Begin, ConditionKind::ProgramCounter);
        grid.openAndClose(1, ClockStimulusPage::kEnd);
        site.clockView.typeCycle(ConditionGroup::End, "100");
        site.clockView.click(ConditionGroup::End, ConditionKind::Cycle);
    }
    void fillInjection() {
        MemoryGrid& grid = gridOf<RegisterInjectionPage>(RegisterInjectionPage::kGridId);
        editCells(grid, 1,
                  {{P::kLabel, "inj1"}, {P::kRegister, "=PORTA"}, {P::kPcValue, "1a0"}, {7, "first"}});
        pickFile(grid, 1, P::kFile, "/work/project/data.txt");
        editCells(grid, 2, {{P::kRegister, "=TMR0"}, {5, "=No"}, {6, "=Dec"}});
        pickFile(grid, 2, P::kFile, "/other/in.txt");
        ASSERT_TRUE(enter(grid, 3, P::kRegister)); // never given a file: not saved
    }
    void fillTrace() {
        MemoryGrid& grid = gridOf<RegisterTracePage>(RegisterTracePage::kGridId);
        editCells(grid, 1,
                  {{P::kLabel, "tr1"}, {P::kRegister, "=PORTB"}, {P::kPcValue, "main"}, {5, "=TSL"}});
        pickFile(grid, 1, P::kFile, "/work/project/out/trace.txt");
    }
};

TEST_F(RoundTripFixture, SaveLoadSaveOfAllFivePagesIsByteIdentical) {
    fillPinRegActions();
    fillAdvanced();
    fillClock();
    fillInjection();
    fillTrace();
    for (size_t tab = 0; tab < core->pageCount(); ++tab)
        EXPECT_TRUE(core->page(tab).HasData()) << core->page(tab).caption();
    const std::string saved = workbookText();
    const std::string tsl = tslText();
    for (const char* section : {"## PINREGACTIONS", "## ADVPINREGACTIONS", "## CLOCK", "## STIMULUSFILE",
                                "## RESPONSEFILE", "PC = main", "OPTION.PS (3)", "out/trace.txt"})
        EXPECT_NE(saved.find(section), std::string::npos) << section;

    ASSERT_TRUE(loadText(saved));
    EXPECT_EQ(workbookText(), saved);
    EXPECT_EQ(tslText(), tsl);

    // Once more, from the file that the load itself wrote.
    ASSERT_TRUE(loadText(workbookText()));
    EXPECT_EQ(workbookText(), saved);
}

// Texts that a workbook would read back as its structure are taken from no file into a cell, whatever
// the format: the cell is left empty, the load names the lines, and the workbook saved then loads and
// saves again to the same bytes.
TEST_F(RoundTripFixture, StructureTextsOfAFileAreLeftOutAndNamed) {
    const std::string header = "## TSL Builder Setup File: Do not edit!!\n\n## VERSION: 1.20.50.0\n"
                               "## FORMAT:  v1.20.50\n## DEVICE:  QVF381\n\n";
    const struct {
        const char* label;
        std::string file;
        const char* message;
        const char* saved; // a part of the workbook saved after the load
    } cases[] = {
        {"the oldest layout's trigger line ending in \" &\"",
         "## TSL Builder Setup File: Do not edit!!\n1\n## FORMAT:  v1.1\n## DEVICE:  QVF381\n## "
         "STIMULUSFILE\n\n\n.\n\n\n &",
         "The text of line 11 of the workbook was left out, as it would read back as the end of a row or a "
         "section or as a section name; its cell is left empty.",
         "## STIMULUSFILE\n\n\nPC = \n\n.\n\n\n\n--\n&\n"},
        {"a section name as a clock's comment",
         header + "## CLOCK\nclk\nRB0\nAlways\nNever\nLow\n1\n1\n## RESPONSEFILE\n--\n&\n",
         "The text of line 15 of the workbook was left out, as it would read back as the end of a row or a "
         "section or as a section name; its cell is left empty.",
         "## CLOCK\nclk\nRB0\nAlways\nNever\nLow\n1\n1\n\n--\n&\n"},
        {"the unit and the repeat of the actions",
         header + "## PINREGACTIONS\n--\n## CLOCK\nRA0\n--\n5\n1\n--\n&\n",
         "The texts of lines 8 and 9 of the workbook were left out, as they would read back as the end of a "
         "row or a section or as a section name; their cells are left empty.",
         "## PINREGACTIONS\ncyc\n\nRA0\n--\n5\n1\n--\n&\n"},
        {"a trigger of an injection", header + "## STIMULUSFILE\na1\nTMR0\n--\n\nf.txt\nHex\nYes\nc\n--\n&\n",
         "The text of line 10 of the workbook was left out, as it would read back as the end of a row or a "
         "section or as a section name; its cell is left empty.",
         "## STIMULUSFILE\na1\nTMR0\n\n\nf.txt\nHex\nYes\nc\n--\n&\n"},
        {"a signal title and a condition's comment",
         header + "## ADVPINREGACTIONS\n## CLOCK\n--\n1\nCOND1\n1x\n\n\n5\n--\n&\n--\n"
                  "COND1\nAny\n\n\n\n\n\n## STIMULUS\n--\n&\n",
         "The texts of lines 8 and 26 of the workbook were left out, as they would read back as the end of a "
         "row or a section or as a section name; their cells are left empty.",
         "COND1\nAny\n\n\n\n\n\n\n--\n&\n"},
        {"the oldest stimulus section's value, comparison value and comment",
         "## TSL Builder Setup File: Do not edit!!\n## VERSION: 1.1\n## FORMAT:  v1.10.00\n## DEVICE:  "
         "QVF381\n"
         "## STIMULUS\nTMR0\nx\n--\n&\n10\nTMR0 <= '&'\n--\n&\n--\nstart\nTMR0 == --\nNo\n--\n0\n&\n",
         "The texts of lines 11, 16 and 18 of the workbook were left out, as they would read back as the end "
         "of a row or a section or as a section name; their cells are left empty.",
         "start\nSFR\nTMR0\n=\n\n10\ncyc\n\n--\n&\n"},
    };
    for (const auto& c : cases) {
        build();
        messages.clear();
        ASSERT_TRUE(loadText(c.file)) << c.label;
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{c.message})) << c.label;
        const std::string saved = workbookText();
        EXPECT_NE(saved.find(c.saved), std::string::npos) << c.label << "\n" << saved;
        messages.clear();
        ASSERT_TRUE(loadText(saved)) << c.label;
        EXPECT_TRUE(messages.texts().empty()) << c.label;
        EXPECT_EQ(workbookText(), saved) << c.label;
    }
}

// The workbook the example opens holds the section of every page in tab order, as the builder writes it:
// a reader that goes through the sections one after another, each from where the one before it ended,
// finds each page's rows. A section left out makes such a reader look for it to the end of the file,
// and the pages after it stay empty.
TEST_F(RoundTripFixture, TheExampleWorkbookIsOneTheBuilderWrites) {
    const std::string example = readText(STIMFORGE_EXAMPLE_WORKBOOK);
    ASSERT_TRUE(loadText(example));
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(gridOf<ClockStimulusPage>(ClockStimulusPage::kGridId).text(1, ClockStimulusPage::kPin), "RB1");
    EXPECT_EQ(workbookText(), example);
}

// The first condition of a page that the file gives none is named as in a new builder, whatever labels
// the rows of the workbook held before had: the pages those labels were on hold nothing by then.
TEST_F(RoundTripFixture, AConditionOfNoFileIsNamedAfterNoFormerRow) {
    const std::string header = "## TSL Builder Setup File: Do not edit!!\n\n## VERSION: 1.20.50.0\n"
                               "## FORMAT:  %s\n## DEVICE:  QVF381\n\n";
    auto headerOf = [&](const std::string& format) {
        std::string text = header;
        return text.replace(text.find("%s"), 2, format);
    };
    const std::string former = headerOf("v1.20.50") +
                               "## CLOCK\nCOND1\nRB0\nAlways\nNever\nLow\n1\n1\n\n--\n&\n"
                               "## STIMULUSFILE\nCOND2\nTMR0\nDemand\n\n/w/in.txt\nHex\nNo\n\n--\n&\n"
                               "## RESPONSEFILE\nCOND3\nTMR0\nDemand\n\n/w/out.txt\nHex\n\n--\n&\n";
    const struct {
        const char* label;
        std::string file;
    } cases[] = {
        {"no section of the page", headerOf("v1.20.50") + "## CLOCK\n&\n"},
        {"the oldest layout without its stimulus section", headerOf("v1.10.00") + "## CLOCK\n&\n"},
    };
    for (const auto& c : cases) {
        build();
        ASSERT_TRUE(loadText(c.file)) << c.label;
        const std::string fresh = workbookText();
        const std::string freshTsl = tslText();
        EXPECT_NE(fresh.find("--\nCOND1\nAny\n"), std::string::npos) << c.label << "\n" << fresh;
        build();
        ASSERT_TRUE(loadText(former)) << c.label;
        ASSERT_TRUE(loadText(c.file)) << c.label;
        EXPECT_EQ(workbookText(), fresh) << c.label;
        EXPECT_EQ(tslText(), freshTsl) << c.label;
    }
}

// Every page's section name is a text no cell may hold.
TEST_F(RoundTripFixture, EverySectionNameIsWorkbookStructure) {
    for (size_t tab = 0; tab < core->pageCount(); ++tab)
        EXPECT_FALSE(StimulusPage::isLoadSafeCellText(core->page(tab).sectionName())) << tab;
    EXPECT_FALSE(StimulusPage::isLoadSafeCellText(AdvancedPinRegPage::kLegacySection));
    EXPECT_TRUE(StimulusPage::isLoadSafeCellText("## CLOCKS"));
}

} // namespace
