// Starting inputs of the workbook fuzz target: a workbook the builder writes after a user filled all five
// pages, and workbooks of the older formats and line ends that the builder reads but no longer writes.
#include "workbook_seeds.h"

#include "AdvancedPinRegPage.h"
#include "AtomicWrite.h"
#include "ClockStimulusPage.h"
#include "MemoryGrid.h"
#include "PinRegActionsPage.h"
#include "RegisterFilePage.h"
#include "SignalPicker.h"
#include "StimforgeHarness.h"
#include "Workbook.h"

#include <filesystem>

namespace {

using namespace stimforge;

// Clicks a cell until the cursor stands there (pages send a first click below their rows elsewhere), then
// types into it or, for "=code", chooses that item of its list.
void edit(MemoryGrid& grid, int row, int column, const std::string& text) {
    for (int click = 0; click < 2 && !grid.moveCursor(row, column); ++click) {
    }
    if (!text.empty() && text[0] == '=')
        grid.chooseCode(row, column, text.substr(1));
    else
        grid.type(row, column, text);
}

void fillAdvanced(StimforgeHarness& h) {
    MemoryPageSite& site = h.siteOf(kAdvancedPageKind);
    MemoryGrid& triggers = site.memoryGrid(AdvancedPinRegPage::kTriggersGridId);
    MemoryGrid& conditions = site.memoryGrid(AdvancedPinRegPage::kConditionsGridId);
    h.picker.answer([](SignalPicker& picker) {
        picker.addNames({"TMR0", "OPTION.PS", "RA0"});
        return true;
    });
    triggers.pressMouse(0, AdvancedPinRegPage::TriggerColumn::FirstSignal, 10, 10);
    const std::vector<std::vector<std::string>> conditionRows = {
        {"", "=SFR", "TMR0", "=!=", "1a", "10", "=cyc", "go \"now\""},
        {"", "=SFR", "PC", "", "main"},
        {"", "=Pin", "RB1", "", "1", "1:30"},
        {"", "=Any"},
    };
    const std::vector<std::vector<std::string>> triggerRows = {
        {"", "=COND1", "=Cont", "100", "", "5", "101", "1"},
        {"", "=COND2", "=1x", "", "", "", "", "0"},
        {"", "=COND3", "=Cont", "2:00", "", "ff"},
        {"", "=COND1", "=Cont", "0", "=ms"},
        {"", "=COND4", "=Cont"},
    };
    for (size_t r = 0; r < conditionRows.size(); ++r)
        for (size_t c = 0; c < conditionRows[r].size(); ++c)
            if (!conditionRows[r][c].empty())
                edit(conditions, static_cast<int>(r) + 1, static_cast<int>(c), conditionRows[r][c]);
    for (size_t r = 0; r < triggerRows.size(); ++r)
        for (size_t c = 0; c < triggerRows[r].size(); ++c)
            if (!triggerRows[r][c].empty())
                edit(triggers, static_cast<int>(r) + 1, static_cast<int>(c), triggerRows[r][c]);
    triggers.setCheckState(4, AdvancedPinRegPage::TriggerColumn::Enable, kUnchecked);
}

void fillRegisterFiles(StimforgeHarness& h) {
    using P = RegisterFilePage;
    MemoryGrid& in = h.siteOf(kInjectionPageKind).memoryGrid(RegisterInjectionPage::kGridId);
    edit(in, 1, P::kLabel, "inj1");
    edit(in, 1, P::kTrigger, "=PC = ");
    edit(in, 1, P::kPcValue, "1a0");
    edit(in, 1, 7, "from a file");
    h.files.answer(std::string("/proj/data.txt"));
    in.pressButton(1, P::kFile);
    edit(in, 2, P::kRegister, "=PORTA");
    edit(in, 2, 5, "=No");
    edit(in, 2, 6, "=Dec");
    h.files.answer(std::string("/elsewhere/in.txt"));
    in.pressButton(2, P::kFile);

    MemoryGrid& out = h.siteOf(kTracePageKind).memoryGrid(RegisterTracePage::kGridId);
    edit(out, 1, P::kLabel, "tr1");
    edit(out, 1, 5, "=Raw");
    h.files.answer(std::string("/proj/out/trace.txt"));
    out.pressButton(1, P::kFile);
    edit(out, 2, P::kTrigger, "=PC = ");
    edit(out, 2, P::kPcValue, "main");
    h.files.answer(std::string("/proj/pc.txt"));
    out.pressButton(2, P::kFile);
}

std::string filledWorkbook() {
    StimforgeHarness h;
    h.host->projectFolder = "/proj";
    h.picker.answer([](SignalPicker& picker) {
        picker.addNames({"PORTA", "RA0", "OPTION.PS"});
        return true;
    });
    MemoryGrid& actions = h.siteOf(kPinRegActionsPageKind).memoryGrid(PinRegActionsPage::kActionsGridId);
    actions.pressMouse(0, 1, 10, 10);
    actions.type(2, 0, "10");
    actions.type(2, 1, "1f");
    actions.type(2, 2, "1");
    actions.type(3, 0, "30");
    actions.type(3, 3, "101");
    auto& pin = dynamic_cast<PinRegActionsPage&>(*h.core->pageOfKind(kPinRegActionsPageKind));
    pin.repeatToggled(true);
    pin.repeatEditLeft("5");

    MemoryGrid& clocks = h.siteOf(kClockPageKind).memoryGrid(ClockStimulusPage::kGridId);
    MemoryClockConditionView& groups = h.siteOf(kClockPageKind).clockView;
    clocks.moveCursor(1, 1);
    clocks.chooseCode(1, 1, "RB0");
    clocks.chooseCode(1, 2, "High");
    clocks.type(1, 3, "5");
    clocks.type(1, 4, "3");
    clocks.openAndClose(1, 5);
    groups.click(ConditionGroup::Begin, ConditionKind::ProgramCounter);
    groups.choosePc(ConditionGroup::Begin, "main");
    clocks.openAndClose(1, 6);
    groups.click(ConditionGroup::End, ConditionKind::Cycle);
    groups.typeCycle(ConditionGroup::End, "400");
    clocks.type(1, 0, "clk");
    clocks.type(1, 7, "a \"quoted\" comment");
    fillAdvanced(h);
    fillRegisterFiles(h);
    return Workbook(*h.core).workbookText();
}

const char* const kOlder[] = {
    "## TSL Builder Setup File: Do not edit!!\n## VERSION: 1.1\n## FORMAT:  v1.10.00\n## DEVICE:  QVF381\n"
    "## CONFIG\nold\n&\n## CLOCK\nc\nRA1\nAlways\n50 ic\nLow\n2\n2\n\n--\n&\n",
    "## TSL Builder Setup File: Do not edit!!\n## VERSION: 1.2\n## FORMAT:  v1.20.00\n## DEVICE:  QVF381\n"
    "## PINREGACTIONS\nh:m:s\nTMR0\nRB1\n--\n1:30\n5\n1\n--\n&\n## CLOCK\n&\n",
    "\r\n## TSL Builder Setup File: Do not edit!!\r\n\r\n## VERSION: 1.0\r\n## FORMAT:  v1.00.01\r\n"
    "## DEVICE:  QVF381\r\n## CLOCK\r\n\r\nRB2\r\nRB7 is High\r\nPC = 01A\r\nSet "
    "Low\r\n9\r\n9\r\nx\r\n--\r\n&\r\n",
    // The oldest layout of the stimulus, injection and trace sections.
    "## TSL Builder Setup File: Do not edit!!\n## VERSION: 1.1\n## FORMAT:  v1.10.00\n## DEVICE:  QVF381\n"
    "## CONFIG\nold\n&\n"
    "## STIMULUS\nTMR0\nx\nRA0\nx\n--\nPORTA.RA\nx\n--\n&\n"
    "10\nTMR0 <= 5\nRA0 <= '1'\n--\n30\nTMR0 <= 7\nRA0\n--\n&\n100\nPORTA.RA <= \"10101\"\n--\n&\n"
    "--\nstart\nTMR0 == 1A\n50 cyc\nfirst \"group\"\n0\n--\nlate\nRB1 == 1\nNo\nsecond\n5\n&\n"
    "## CLOCK\n&\n"
    "## STIMULUSFILE\nold1\nTMR0\nin.txt\nDec\nNo\nDemand\n--\n(optional)\nPORTA\nin2.txt\nHex\nYes\n"
    "when PC == 1A0\n--\n&\n"
    "## RESPONSEFILE\n(optional)\nTMR0\nout.txt\nRaw\nDemand\n&\n",
    // Today's sections cut short: rows without "--" between them, a missing "--" after the triggers, a
    // file ending inside a row.
    "## TSL Builder Setup File: Do not edit!!\n## VERSION: 1.2\n## FORMAT:  v1.20.50\n## DEVICE:  QVF381\n"
    "## ADVPINREGACTIONS\nTMR0\nPORTA.RA "
    "(5)\n--\n1\nCOND4\nCont\n1:00\nh:m:s\n5\n11\n--\n0\nCOND9\n1x\n--\n&\n"
    "COND4\nBit\nPORTA.RA\n<=\n101\n0\ncyc\n\n--\n&\n"
    "## "
    "STIMULUSFILE\na1\nTMR0\nOther\n5\nf1.txt\nHex\nYes\nc1\na2\nTMR0\nDemand\n\nf2.txt\nRaw\nNo\nc2\n--\n&\n"
    "## RESPONSEFILE\nt1\nTMR0\nDemand\n",
    // An injection of the oldest layout whose trigger line would give its program counter the text "&".
    "## TSL Builder Setup File: Do not edit!!\n1\n## FORMAT:  v1.1\n## DEVICE:  QVF381\n## "
    "STIMULUSFILE\n\n\n.\n\n\n &",
};

} // namespace

bool writeWorkbookSeeds(const std::string& directory) {
    std::filesystem::create_directories(directory);
    bool ok = writeFileAtomically(directory + "/filled.swk", filledWorkbook());
    int n = 0;
    for (const char* text : kOlder)
        ok = writeFileAtomically(directory + "/older" + std::to_string(n++) + ".swk", text) && ok;
    return ok;
}
