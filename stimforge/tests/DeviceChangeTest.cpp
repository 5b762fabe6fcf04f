// The builder when the host's device changes under an open workbook: the simulator then names the new
// device's signals, and the pages, their lists and the TSL generated afterwards hold no signal of the
// former device.
#include "AdvancedPinRegPage.h"
#include "ClockStimulusPage.h"
#include "ControlFixture.h"
#include "PageDriving.h"
#include "RegisterFilePage.h"

#include <gtest/gtest.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// A second device: other pins, registers and bit fields, other registers to inject and trace.
void fillOtherDevice(MemoryStimCtrl& stim) {
    stim = MemoryStimCtrl();
    const std::vector<std::string> pins = {"RC0", "RC1", "RC2"};
    stim.setNames(SignalCatalog::kPinIdType, pins);
    stim.setNames(SignalCatalog::kSingleBitIdType, pins);
    stim.setNames(SignalCatalog::kRegisterIdType, std::vector<StimSignal>{{"PORTC", 8}, {"TMR1L", 8}});
    stim.setNames(SignalCatalog::kBitFieldIdType, std::vector<StimSignal>{{"PORTC.RC", 3}});
    stim.setFieldType("PORTC", 120, 8);
    stim.setFieldType("TMR1L", 120, 8);
    stim.setFieldType("PORTC.RC", 101, 3);
    stim.setNames(0, std::vector<std::string>{"TMR1L"});
    stim.setNames(2, std::vector<std::string>{"PORTC", "TMR1L"});
    stim.setNames(4, std::vector<std::string>{"PORTC", "TMR1L"});
    stim.setNames(1, std::vector<std::string>{"TMR1L"});
    stim.setNames(3, std::vector<std::string>{"PORTC"});
    stim.setNames(5, std::vector<std::string>{"PORTC"});
    stim.setNames(16, std::vector<std::string>{"PORTC", "TMR1L"});
    stim.setNames(12, std::vector<std::string>{"PORTC.RC"});
    stim.setNames(8, pins);
    for (const char* word : {"process", "begin", "end", "wait", "loop", "is", "for", "until"})
        stim.addReservedWord(word);
}

struct DeviceChangeFixture : ControlFixture {
    MemoryGrid& grid(size_t tab, int id) { return view.site(tab).memoryGrid(id); }
    MemoryGrid& injection() { return grid(3, RegisterInjectionPage::kGridId); }
    MemoryGrid& trace() { return grid(4, RegisterTracePage::kGridId); }
    MemoryGrid& clock() { return grid(2, ClockStimulusPage::kGridId); }
    MemoryGrid& conditions() { return grid(1, AdvancedPinRegPage::kConditionsGridId); }

    // The host now has the other device, and the simulator its signals.
    void changeDevice() {
        fillOtherDevice(*stim);
        host->deviceName = "QVF404";
        messages.answer(MessageAnswer::No);
        ASSERT_EQ(dlg->CheckDevice(), hresult::ok);
        messages.clear();
    }
};

TEST_F(DeviceChangeFixture, ListsAndNewRowsNameTheNewDevicesSignals) {
    start();
    enterData();
    changeDevice();
    const SignalCatalog& catalog = dlg->core().catalog();
    const struct {
        int list;
        const char* names;
        const char* first;
    } lists[] = {
        {0, "TMR1L", "TMR1L"},       {1, "PORTC|TMR1L", "PORTC"}, {2, "PORTC|TMR1L", "PORTC"},
        {3, "TMR1L", "TMR1L"},       {4, "PORTC", "PORTC"},       {5, "PORTC", "PORTC"},
        {6, "PORTC|TMR1L", "PORTC"}, {7, "PORTC.RC", "PORTC.RC"}, {8, "RC0|RC1|RC2", "RC0"},
    };
    for (const auto& l : lists) {
        EXPECT_EQ(catalog.StimNameList(l.list), l.names) << l.list;
        EXPECT_EQ(catalog.StimFirstName(l.list), l.first) << l.list;
    }
    // Pins of the former device are no single bits any more; the new device's are.
    EXPECT_FALSE(catalog.GetFieldType("RA0"));
    ASSERT_TRUE(catalog.GetFieldType("RC1"));
    EXPECT_EQ(catalog.GetFieldType("RC1")->type, 6);

    EXPECT_EQ(injection().columnList(RegisterFilePage::kRegister), "PORTC|TMR1L");
    EXPECT_EQ(trace().columnList(RegisterFilePage::kRegister), "PORTC");
    EXPECT_EQ(clock().columnList(ClockStimulusPage::kPin), "RC0|RC1|RC2|");
    ASSERT_TRUE(enter(injection(), 1, RegisterFilePage::kRegister));
    EXPECT_EQ(injection().text(1, RegisterFilePage::kRegister), "PORTC");
    ASSERT_TRUE(enter(trace(), 1, RegisterFilePage::kRegister));
    EXPECT_EQ(trace().text(1, RegisterFilePage::kRegister), "PORTC");
    ASSERT_TRUE(edit(conditions(), 1, 1, "=SFR"));
    EXPECT_EQ(conditions().text(1, 2), "PORTC");

    // What is generated now is the new device's alone.
    scratch.write("data.txt", "01\n");
    files.answer(scratch / "data.txt");
    ASSERT_TRUE(injection().pressButton(1, RegisterFilePage::kFile));
    files.answer(scratch / "after.tsl");
    dlg->command(StimforgeDlg::kGenerateCommand);
    const std::string tsl = fileText("after.tsl");
    EXPECT_NE(tsl.find("configuration for \"qvf404\" is"), std::string::npos) << tsl;
    EXPECT_NE(tsl.find("accessin(\"" + scratch / "data.txt" + "\", hex_mode, PORTC, true);"),
              std::string::npos)
        << tsl;
    for (const char* former : {"TMR0", "PORTA", "PORTB", "RA0"})
        EXPECT_EQ(tsl.find(former), std::string::npos) << former << "\n" << tsl;
}

} // namespace
