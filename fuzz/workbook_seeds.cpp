// Starting inputs of the workbook fuzz target: a workbook the builder writes after a user filled both
// pages, and workbooks of the older formats and line ends that the builder reads but no longer writes.
#include "workbook_seeds.h"

#include "AtomicWrite.h"
#include "ClockStimulusPage.h"
#include "MemoryGrid.h"
#include "PinRegActionsPage.h"
#include "SignalPicker.h"
#include "StimforgeHarness.h"
#include "Workbook.h"

#include <filesystem>

namespace {

using namespace stimforge;

std::string filledWorkbook() {
    StimforgeHarness h;
    h.picker.answer([](SignalPicker& picker) {
        picker.addNames({"PORTA", "RA0", "OPTION.PS"});
        return true;
    });
    MemoryGrid& actions = h.sites[0]->memoryGrid(PinRegActionsPage::kActionsGridId);
    actions.pressMouse(0, 1, 10, 10);
    actions.type(2, 0, "10");
    actions.type(2, 1, "1f");
    actions.type(2, 2, "1");
    actions.type(3, 0, "30");
    actions.type(3, 3, "101");
    auto& pin = dynamic_cast<PinRegActionsPage&>(h.core->page(0));
    pin.repeatToggled(true);
    pin.repeatEditLeft("5");

    MemoryGrid& clocks = h.sites[1]->memoryGrid(ClockStimulusPage::kGridId);
    MemoryClockConditionView& groups = h.sites[1]->clockView;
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
