/*
 * Drives the dialog through its public calls against a recording port and a virtual clock, so that
 * no serial hardware is needed and waits are measured in simulated time. A test prepares settings
 * and the port's openable numbers, calls open(), acts on the dialog, then compares its state with
 * what the port recorded. Whatever must be seen while the dialog is created has to be set before
 * open(); changes made to the port afterwards stand for a device that behaves differently later
 * on.
 */
#include "PortDialog.h"
#include "RecordingPort.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// Member order matters: the port keeps the clock's address, and the dialog, declared last, is
// destroyed first, while the port, clock and settings it was given still exist.
struct PortDialogTest : ::testing::Test {
    VirtualClock clock{3'600'000'000ull, 1000};
    RecordingPort port{&clock};
    Settings settings;

    // A second call replaces the dialog, so a reference from an earlier call dangles. The old
    // dialog is destroyed before create() runs on the new one.
    PortDialog& open() {
        dialog = std::make_unique<PortDialog>(port, clock, settings);
        dialog->create();
        return *dialog;
    }
    std::unique_ptr<PortDialog> dialog;
};

TEST_F(PortDialogTest, ProbeEnablesThePortsThatOpenAndLeavesThemClosed) {
    // Port numbers start at 1 and the array at 0, so ports 2 and 5 appear at indexes 1 and 4.
    port.openable = {2, 5};
    settings.commport = 2;
    PortDialog& d = open();
    EXPECT_EQ(d.state().portEnabled,
              (std::array<bool, 8>{false, true, false, false, true, false, false, false}));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(d.state().chosenPort, 2);
    EXPECT_EQ(d.port(), 2);
    EXPECT_TRUE(d.state().connectEnabled);
    EXPECT_FALSE(d.state().connectChecked);
    EXPECT_EQ(port.format(), (PortFormat{1200, 8, Parity::None, 1}));
}

TEST_F(PortDialogTest, OkHandsBackPortRolesAndPathsAndNoChoiceIsMinusOne) {
    // 16 lies outside the eight ports, so the dialog shows it as 0 and hands it back as -1.
    settings.commport = 16;
    PortDialog& d = open();
    EXPECT_EQ(d.state().chosenPort, 0);
    EXPECT_EQ(d.choice().commport, -1);
    d.choosePort(3);
    d.chooseRoles(false, false);
    d.setUsbModule(true);
    d.setPortPath(3, "sim:/tmp/x.hex");
    PortChoice c = d.choice();
    EXPECT_EQ(c.commport, 3);
    EXPECT_FALSE(c.dtr_data);
    EXPECT_FALSE(c.dtr_cts);
    EXPECT_TRUE(c.USB_module);
    EXPECT_EQ(c.portPaths[2], "sim:/tmp/x.hex");
    EXPECT_EQ(c.portPaths[0], "/dev/ttyS0");
}

TEST_F(PortDialogTest, AUsbPortCanBeConnectedAgainOnlyAfterItsButton) {
    // The fixture's port opens every number by default, so the disabled button comes from the port
    // number, not from a failed probe. Port 2 below goes through the same clicks and keeps its
    // button.
    settings.commport = 6;
    PortDialog& d = open();
    EXPECT_FALSE(d.state().connectEnabled);
    d.choosePort(6);
    EXPECT_TRUE(d.state().connectEnabled);
    d.connectClicked(true);
    d.connectClicked(false);
    EXPECT_FALSE(d.state().connectEnabled);
    d.choosePort(2);
    d.connectClicked(true);
    d.connectClicked(false);
    EXPECT_TRUE(d.state().connectEnabled);
}

TEST_F(PortDialogTest, RoleButtonsRenameTheControls) {
    struct Case {
        bool dtrData, dtrCts;
        const char *dtr, *rts, *dtrRts, *cts, *dsr, *rtsDsr;
    } cases[] = {
        {true, true, "DTR (data)", "RTS (clock)", "RTS = clock", "CTS", "DSR", "RTS = DSR"},
        {false, false, "DTR (clock)", "RTS (data)", "RTS = data", "DSR", "CTS", "RTS = CTS"},
    };
    PortDialog& d = open();
    // One dialog runs through both cases, and all six texts differ between them, so the second
    // case proves that each is rewritten.
    for (const Case& c : cases) {
        d.chooseRoles(c.dtrData, c.dtrCts);
        EXPECT_EQ(d.state().dtrCaption, c.dtr);
        EXPECT_EQ(d.state().rtsCaption, c.rts);
        EXPECT_EQ(d.state().dtrRtsLabel, c.dtrRts);
        EXPECT_EQ(d.state().panelCTS.caption, c.cts);
        EXPECT_EQ(d.state().panelDSR.caption, c.dsr);
        EXPECT_EQ(d.state().rtsDsrLabel, c.rtsDsr);
    }
}

TEST_F(PortDialogTest, ConnectedLinesShowOnTheIndicatorsOfTheirRoles) {
    settings.commport = 1;
    PortDialog& d = open();
    d.connectClicked(true);
    ASSERT_TRUE(port.isOpen());
    EXPECT_FALSE(port.dtr);
    EXPECT_FALSE(port.rts);
    EXPECT_TRUE(d.state().timerRunning);
    EXPECT_TRUE(d.state().dtrEnabled);
    // The recording port returns these inputs while open, because echo is off: CTS is high and DSR
    // low. The panels are read after a tick, which picks the levels up.
    port.inputs = LineCTS;
    d.timerTick();
    EXPECT_EQ(d.state().panelCTS, (LineIndicator{"CTS +", IndicatorColour::Red}));
    EXPECT_EQ(d.state().panelDSR, (LineIndicator{"DSR -", IndicatorColour::Lime}));
    // With DTR returning on DSR the panels swap their lines.
    d.chooseRoles(true, false);
    d.timerTick();
    EXPECT_EQ(d.state().panelCTS, (LineIndicator{"DSR -", IndicatorColour::Lime}));
    EXPECT_EQ(d.state().panelDSR, (LineIndicator{"CTS +", IndicatorColour::Red}));
    d.dtrClicked(true);
    d.rtsClicked(true);
    EXPECT_TRUE(port.dtr && port.rts);
    d.connectClicked(false);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(d.state().panelCTS.colour, IndicatorColour::Yellow);
    EXPECT_FALSE(d.state().dtrChecked);
}

TEST_F(PortDialogTest, AFailedConnectShowsAsATimerThatStopsAtItsFirstTick) {
    settings.commport = 1;
    PortDialog& d = open();
    // Clearing the set after open() lets the probe succeed on port 1, so the failure first occurs
    // at the connect click.
    port.openable.clear();
    d.connectClicked(true);
    EXPECT_TRUE(d.state().timerRunning);
    d.timerTick();
    EXPECT_FALSE(d.state().timerRunning);
    EXPECT_EQ(d.state().panelCTS.colour, IndicatorColour::Yellow);
}

TEST_F(PortDialogTest, SendFFSendsTheBurstWithOneLineLowAndWaitsForIt) {
    settings.commport = 1;
    PortDialog& d = open();
    d.connectClicked(true);
    // Both lines are raised first, so that the drop of DTR during the burst can be told from RTS
    // staying high.
    d.dtrClicked(true);
    d.rtsClicked(true);
    bool disabledMeanwhile = false;
    // Samples the state while the dialog waits, since the buttons are restored by the time
    // sendFFClicked() returns. Each call overwrites the flag, so the last sample counts.
    clock.setEventPump([&] { disabledMeanwhile = !d.state().okEnabled && d.state().sendFFDown; });
    // The recording port reports its queue as full until 1000 * 10 * 1000000 / 1200 = 8,333,333
    // microseconds after the send; the lower bound below sits just under that.
    uint64_t start = clock.micros();
    d.sendFFClicked();
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_EQ(port.sent, std::vector<uint8_t>(1000, 0xFF));
    EXPECT_FALSE(port.dtr);
    EXPECT_TRUE(port.rts);
    EXPECT_FALSE(d.state().dtrChecked);
    // 1000 characters of 10 bits at 1200 baud.
    EXPECT_GE(clock.micros() - start, 8'333'000u);
    EXPECT_TRUE(d.state().okEnabled);
    EXPECT_FALSE(d.state().sendFFDown);
    EXPECT_TRUE(d.state().sendFFEnabled);
}

TEST_F(PortDialogTest, SendFFGivesUpWhenTheQueueNeverEmpties) {
    settings.commport = 1;
    PortDialog& d = open();
    d.connectClicked(true);
    port.drainsNever = true;
    uint64_t start = clock.micros();
    d.sendFFClicked();
    uint64_t waited = clock.micros() - start;
    // The limit has to exceed the 8.33 seconds that a normal burst needs at 1200 baud, or a
    // working port would be given up too early.
    EXPECT_GT(waited, 10'000'000u);
    EXPECT_LT(waited, 11'000'000u);
    EXPECT_TRUE(d.state().okEnabled);
}

TEST_F(PortDialogTest, ClosingLeavesTheTestPortClosedAndLow) {
    settings.commport = 1;
    PortDialog& d = open();
    d.connectClicked(true);
    // The recording port ignores setDTR once closed, and its close() leaves dtr as it was. A low
    // DTR at the end therefore means that the dialog lowered the line before closing.
    d.dtrClicked(true);
    d.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.dtr);
}

TEST_F(PortDialogTest, AnEditedPathIsProbedAtOnce) {
    PortDialog& d = open();
    // Port 7 could be opened when the dialog was created and is missing only now, so the disabled
    // entry at index 6 must come from a new probe made by setPortPath().
    port.openable = {1, 2, 3, 4, 5, 6, 8};
    d.setPortPath(7, "/dev/ttyACM0");
    EXPECT_FALSE(d.state().portEnabled[6]);
    EXPECT_EQ(d.portPath(7), "/dev/ttyACM0");
}

// The path box stands for the chosen number, else for the first that does not open; with no number
// chosen, a device that opens there is chosen, so that a user whose ports all fail to open can still give
// one.
TEST_F(PortDialogTest, APathGivenWithNoPortChosenChoosesItsNumberWhenItOpens) {
    struct Case {
        const char* what;
        std::set<int> openableAtStart;
        int32_t commport;
        // 0 means that the path box stands for no number, as when every port opens and none is
        // chosen.
        int pathPort;
        bool newPathOpens;
        int chosenAfter;
    } cases[] = {
        {"no port opens, none chosen", {}, 16, 1, true, 1},
        {"no port opens, none chosen, the path fails too", {}, -1, 1, false, 0},
        {"the first ones open, none chosen", {1, 2}, 16, 3, true, 3},
        {"every port opens, none chosen", {1, 2, 3, 4, 5, 6, 7, 8}, 16, 0, true, 0},
        {"a chosen port that does not open", {}, 4, 4, true, 4},
        {"a chosen port is kept", {1, 2, 3}, 2, 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port.openable = c.openableAtStart;
        settings.commport = c.commport;
        PortDialog& d = open();
        EXPECT_EQ(d.pathPort(), c.pathPort);
        if (c.pathPort == 0)
            continue;
        // Added after open(), so a port that failed the first probe can be found only by the one
        // that follows the new path.
        if (c.newPathOpens)
            port.openable.insert(c.pathPort);
        d.setPortPath(c.pathPort, "/dev/ttyACM0");
        EXPECT_EQ(d.portPath(c.pathPort), "/dev/ttyACM0");
        EXPECT_EQ(d.state().chosenPort, c.chosenAfter);
        EXPECT_EQ(d.choice().commport, c.chosenAfter == 0 ? -1 : c.chosenAfter);
        // With ports 1 and 2 open and none chosen, the box stands for 3; once 3 opens, the chosen
        // port, the returned choice and the box are all 3. If the new path fails on port 1, they
        // are 0, -1 and still 1.
        EXPECT_EQ(d.pathPort(), c.chosenAfter == 0 ? c.pathPort : c.chosenAfter);
        EXPECT_FALSE(port.isOpen());
    }
}

} // namespace
