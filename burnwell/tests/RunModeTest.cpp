/*
 * Checks RunMode from the outside: first the two conversions between text and bytes on their own,
 * then clicks, typed lines and timer ticks sent through the flow to a simulated box. The test
 * fixture ties the view's switch callback to the box's run position, so that a started RunMode
 * gets its bytes echoed. Settings are written to burnwell.ini before the flow is activated, and
 * simulated time has to be pumped before echoes can be looked at. Tests that compare several cases
 * build a fresh FlowFixture for each, without that switch callback.
 */
#include "FlowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<uint8_t>;

// "3 A, 1 B" for "AAAB": long lines of sent bytes, readable in a failure.
std::string runsOf(const std::string& text) {
    std::string runs;
    for (size_t i = 0; i < text.size();) {
        // No other character follows when the run reaches the end of the text, so the size is
        // taken as its end. For "AAAB" the first run ends at 3 and gives "3 A", the second ends at
        // 4 and gives "1 B".
        size_t end = text.find_first_not_of(text[i], i);
        end = end == std::string::npos ? text.size() : end;
        runs += (runs.empty() ? "" : ", ") + std::to_string(end - i) + " " + text[i];
        i = end;
    }
    return runs;
}

std::string repeated(const std::string& text, size_t times) {
    std::string all;
    for (size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

// SendHex splits the line at blanks and keeps the low byte of each token, with or without "$", so
// "1FF" gives 0xFF. A token without a hexadecimal value, such as "zz" or a lone "$", still sends
// one byte, 0. SendString sends the characters as typed, blanks included.
TEST(RunModeTerminal, TypedLinesBecomeBytes) {
    struct Case {
        std::string line;
        int32_t format;
        Bytes bytes;
    } cases[] = {
        {"41 42 $43", SendHex, {0x41, 0x42, 0x43}},
        {"zz", SendHex, {0x00}},
        {"1FF", SendHex, {0xFF}},
        {"  7   $a  ", SendHex, {0x07, 0x0A}},
        {"$", SendHex, {0x00}},
        {"", SendHex, {}},
        // More than 200 characters after the first token: every token is sent, the last one too.
        {"7E " + repeated("5A ", 99) + "A5", SendHex,
         [] {
             // One 7E, 99 times 5A and one A5 make 101 bytes, so the vector is filled with 5A and
             // both ends are replaced.
             Bytes b(101, 0x5A);
             b.front() = 0x7E;
             b.back() = 0xA5;
             return b;
         }()},
        // A pasted line of a megabyte: read once, not once a token.
        {repeated("41 ", 300'000), SendHex, Bytes(300'000, 0x41)},
        {"AB", SendString, {0x41, 0x42}},
        {" a b", SendString, {0x20, 0x61, 0x20, 0x62}},
    };
    // Only the failure text is cut to 80 characters, since one of the lines is 900,000 characters
    // long.
    for (const Case& c : cases)
        EXPECT_EQ(bytesOfLine(c.line, c.format), c.bytes) << c.line.substr(0, 80);
}

// A byte takes three characters, a blank and two upper-case digits, so 300 bytes give 900. With
// the 301st byte kept the size would be 903.
TEST(RunModeTerminal, ReceivedBlocksAreHexLinesCutAt300Bytes) {
    const uint8_t two[] = {0x00, 0x41};
    EXPECT_EQ(receivedLine(two, 2), " 00 41");
    Bytes many(301, 0xAB);
    std::string line = receivedLine(many.data(), many.size());
    EXPECT_EQ(line.size(), 900u);
    EXPECT_EQ(line.substr(0, 6), " AB AB");
}

struct RunModeTest : ::testing::Test {
    FlowFixture f;
    // Null until activate has run. It points to the flow that f handed out, so it must not be used
    // after f is gone.
    MainFlow* flow = nullptr;

    void SetUp() override {
        // Does what the user does when asked to set the switch. Without it the box would not
        // follow a start or a stop, and the echoes that the tests expect depend on that.
        f.view.onSwitch = [this](bool run) { f.box.options().runPosition = run; };
    }
    // The text lands under [General], so plain key lines are enough. A text that opens with its
    // own header, such as "[Debug]", leaves [General] empty and fills that section instead.
    void activate(const std::string& ini = "") {
        f.dir.write("burnwell.ini", "[General]\r\n" + ini);
        flow = &f.activate({"", "KM14T128"});
    }
    // Counts on one pump being one microsecond. After setQuantum(1000) the same loop would cover
    // 1000 times as long.
    void pumpMs(int ms) {
        for (int i = 0; i < ms * 1000; ++i)
            f.clock.pump();
    }
};

TEST_F(RunModeTest, FastRunModeTalksAt115200AndStopRestores1200) {
    activate("cb_fast_RS232_debug=1\r\n");
    flow->SpeedButton1Click();
    ASSERT_TRUE(flow->runMode().active());
    EXPECT_TRUE(f.box.isOpen());
    EXPECT_EQ(f.box.format().baudRate, 115200u);
    EXPECT_TRUE(f.view.debugVisible);
    // cb_fast_start_stop is not in this test's settings, so this also checks that a start does not
    // ask by default. The same check after the stop covers stopping.
    EXPECT_TRUE(f.view.messages.empty());
    EXPECT_EQ(f.view.modeButton, ModeButton::Run);
    EXPECT_FALSE(f.view.states.deviceCommands);
    EXPECT_FALSE(f.view.states.tools);
    EXPECT_FALSE(f.view.states.lineTest);
    EXPECT_TRUE(f.view.states.stopRunMode);
    EXPECT_TRUE(f.view.states.startRunMode);

    flow->Memo_sendKeyPress("41 42 $43");
    // Three bytes at 115200 baud leave in well under a millisecond; the wait is there for the
    // receive polling to fetch their echo.
    pumpMs(250);
    EXPECT_EQ(f.box.sentBytes(), (Bytes{0x41, 0x42, 0x43}));
    // The running device answers each byte with the same byte.
    ASSERT_FALSE(f.view.debugLines.empty());
    EXPECT_EQ(f.view.debugLines.back(), " 41 42 43");

    flow->sb_stopClick();
    EXPECT_FALSE(flow->runMode().active());
    EXPECT_FALSE(f.box.isOpen());
    EXPECT_EQ(f.box.format().baudRate, 1200u);
    EXPECT_TRUE(f.view.messages.empty());
    EXPECT_TRUE(f.view.states.deviceCommands);
    EXPECT_EQ(f.view.modeButton, ModeButton::Stop);
}

TEST_F(RunModeTest, ConfirmationBoxes) {
    activate("cb_fast_start_stop=0\r\n");
    flow->SpeedButton1Click();
    EXPECT_EQ(f.view.messages, (std::vector<std::string>{"Set Programmer in RUN mode"}));
    flow->sb_stopClick();
    EXPECT_EQ(f.view.messages.back(), "Set Programmer in Program mode");

    // The start button asks on stopping also with cb_fast_start_stop; the stop button then does not.
    FlowFixture g;
    g.dir.write("burnwell.ini", "[General]\r\ncb_fast_start_stop=1\r\n");
    MainFlow& other = g.activate({"", "KM14T128"});
    other.SpeedButton1Click();
    // The second click on the same button stops RunMode. Its box is the only one, as the fast
    // start before it asked nothing.
    other.SpeedButton1Click();
    EXPECT_EQ(g.view.messages, (std::vector<std::string>{"Set Programmer in Program mode"}));
    EXPECT_EQ(g.box.format().baudRate, 1200u);
    other.SpeedButton1Click();
    other.sb_stopClick();
    // Still the one box from before: neither this start nor the stop button added another.
    EXPECT_EQ(g.view.messages.size(), 1u);
}

TEST_F(RunModeTest, APortThatCannotBeOpenedLeavesRunModeOffAtTheProgrammingRate) {
    activate("cb_fast_RS232_debug=1\r\n");
    f.box.options().portOpens = false;
    flow->SpeedButton1Click();
    EXPECT_FALSE(flow->runMode().active());
    // The fast rate is set before the port is opened, so a failed start has to put 1200 back, or
    // the next device operation would use the wrong rate.
    EXPECT_EQ(f.box.format().baudRate, 1200u);
    EXPECT_TRUE(f.view.hasHistory("ERROR, couldn't find commport COM16"));
    ASSERT_EQ(f.view.errors.size(), 1u);
    EXPECT_EQ(f.view.errors[0], "Couldn't find commport, COM16\rcheck: Tools/Settings/Commport");
    EXPECT_TRUE(f.view.states.deviceCommands);
}

TEST_F(RunModeTest, HaltedViewAndClosedPortDropWhatTheyWouldShowOrSend) {
    activate("[Comm]\r\n");
    flow->Memo_sendKeyPress("41");
    // RunMode has not been started and the port is closed, so the typed line goes nowhere.
    EXPECT_TRUE(f.box.sentBytes().empty());
    flow->SpeedButton1Click();
    flow->setHaltDebug(true);
    flow->Memo_sendKeyPress("55");
    pumpMs(250);
    EXPECT_TRUE(f.view.debugLines.empty());
    flow->setHaltDebug(false);
    flow->Memo_sendKeyPress("66");
    pumpMs(250);
    // Only 66 appears: the echo of 55 came in during the halt and is dropped, not kept until the
    // halt ends.
    EXPECT_EQ(f.view.debugLines, (std::vector<std::string>{" 66"}));
}

TEST_F(RunModeTest, WithoutTheDebugWindowNothingIsPolled) {
    activate("cb_debug_window=0\r\n");
    flow->SpeedButton1Click();
    EXPECT_FALSE(f.view.debugVisible);
    // A start without the debug window pauses the receive polling, so the echo of the 41 typed
    // below is not fetched.
    EXPECT_FALSE(f.box.isPolling());
    flow->Memo_sendKeyPress("41");
    pumpMs(250);
    EXPECT_TRUE(f.view.debugLines.empty());
}

TEST_F(RunModeTest, TestSenderCountsUpAndWrapsAndLeavesThePortOpen) {
    activate();
    flow->BitBtn1Click();
    EXPECT_TRUE(f.view.senderTimer);
    // 258 ticks run past the end of the 8-bit counter: 255 is followed by 0 and 1.
    for (int i = 0; i < 258; ++i) {
        flow->Timer1Timer();
        // A byte at 1200 baud takes less than 10 ms, so it has left before the next tick.
        pumpMs(100);
    }
    Bytes expected;
    for (int i = 0; i < 258; ++i)
        expected.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(f.box.sentBytes(), expected);
    // RunMode was not started here; the sender's tick opened the port itself, and it stays open.
    EXPECT_TRUE(f.box.isOpen());
    flow->BitBtn1Click();
    EXPECT_FALSE(f.view.senderTimer);
}

TEST_F(RunModeTest, TestSenderOnAPortThatDoesNotOpenStopsWithOneReport) {
    activate();
    f.box.options().portOpens = false;
    flow->BitBtn1Click();
    flow->Timer1Timer();
    // The first tick fails to open the port and turns the sender off, so this one must do nothing,
    // or the user would get a second error box.
    flow->Timer1Timer();
    EXPECT_FALSE(f.view.senderTimer);
    EXPECT_FALSE(flow->runMode().senderRunning());
    EXPECT_EQ(f.view.errors.size(), 1u);
}

TEST_F(RunModeTest, TestSenderWaitsWhileAnOperationRuns) {
    activate();
    flow->BitBtn1Click();
    size_t sentDuringRead = 0;
    // This runs from inside ReadDevice1Click, which puts the tick in the middle of the operation.
    // A counter byte sent there would mix with the commands to the programmer box.
    f.view.onProgressText = [&](const std::string& line) {
        if (line == "Reading Data Memory ...") {
            size_t before = f.box.sentBytes().size();
            flow->Timer1Timer();
            sentDuringRead = f.box.sentBytes().size() - before;
        }
    };
    flow->ReadDevice1Click();
    EXPECT_EQ(sentDuringRead, 0u);
    EXPECT_TRUE(f.view.hasHistory("... done"));
}

// At 1200 baud a long line fills the port's output; the next one waits for room, and a line typed
// meanwhile (the wait keeps the events turning) goes out after it, not before it or inside it. A line
// that the port does not take in time is said in the History, and those after it still go out.
TEST_F(RunModeTest, TypedLinesGoOutInTheirOrderAndOneNotTakenIsSaid) {
    struct Case {
        const char* what;
        // About 120 characters leave in a second at 1200 baud. Room for 150 comes after some 1.25
        // s, within the 2 s that the History line names; room for 500 would take over 4 s.
        size_t waitingLine;
        bool taken;
    } cases[] = {
        {"the line after a full output waits for room", 150, true},
        {"the line after a full output does not find room in time", 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowFixture g;
        g.clock.setQuantum(1000);
        g.dir.write("burnwell.ini", "[Debug]\r\nrg_send_format=1\r\n");
        MainFlow& flow = g.activate({"", "KM14T128"});
        flow.SpeedButton1Click();
        ASSERT_TRUE(flow.runMode().active());
        // Bytes sent before the typed lines are kept out of the comparison.
        const size_t sentBefore = g.box.sentBytes().size();
        bool typedMeanwhile = false;
        g.clock.every(10'000, [&] {
            // The flag is set before the line is typed, because that call can turn the clock
            // itself and come back into this callback.
            if (!typedMeanwhile) {
                typedMeanwhile = true;
                flow.Memo_sendKeyPress("xyz");
            }
        });
        flow.Memo_sendKeyPress(std::string(2048, 'A'));
        // The output is still full of As, so this call waits and "xyz" is typed from inside it.
        flow.Memo_sendKeyPress(std::string(c.waitingLine, 'B'));
        EXPECT_TRUE(typedMeanwhile);
        // 30,000 pumps of 1000 microseconds are 30 s, while the longest case, about 2550
        // characters, needs some 21 s.
        for (int i = 0; i < 30'000; ++i)
            g.clock.pump();

        const std::string sent(g.box.sentBytes().begin() + static_cast<std::ptrdiff_t>(sentBefore),
                               g.box.sentBytes().end());
        const size_t bs = static_cast<size_t>(std::count(sent.begin(), sent.end(), 'B'));
        // A single run of B between the As and "xyz" rules out both a changed order and a line put
        // inside another, also when the B line was cut short.
        EXPECT_EQ(runsOf(sent), "2048 A, " + std::to_string(bs) + " B, 1 x, 1 y, 1 z");
        const std::string notTaken = "... line not sent whole, COM16 took no more output for 2 s";
        if (c.taken) {
            EXPECT_EQ(bs, c.waitingLine);
            EXPECT_FALSE(g.view.hasHistory(notTaken));
        } else {
            // The comparison above can match only with at least one B, so part of the line went
            // out before the wait ended.
            EXPECT_LT(bs, c.waitingLine);
            EXPECT_TRUE(g.view.hasHistory(notTaken));
        }
    }
}

// RunMode stopped while a typed line waits for room: the line is not sent, and the History says why.
TEST_F(RunModeTest, ALineWaitingWhenRunModeStopsIsSaid) {
    activate("[Debug]\r\nrg_send_format=1\r\n");
    f.clock.setQuantum(1000);
    flow->SpeedButton1Click();
    ASSERT_TRUE(flow->runMode().active());
    bool stopped = false;
    // The stop arrives through the clock while a typed line is still waiting, so the flow is
    // entered again under a call that has not returned.
    f.clock.every(10'000, [&] {
        if (!stopped && flow->runMode().active()) {
            stopped = true;
            flow->sb_stopClick();
        }
    });
    // Fills the output, so that the next line has to wait long enough for the 10 ms callback to
    // fire.
    flow->Memo_sendKeyPress(std::string(2048, 'A'));
    flow->Memo_sendKeyPress(std::string(500, 'B'));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(flow->runMode().active());
    EXPECT_TRUE(f.view.hasHistory("... line not sent whole, COM16 is closed"));
}

} // namespace

namespace {

// The window closed while a start or a stop waits for the box's echo: the wait ends, the
// window closes once the click has unwound, and the port is left closed.
TEST_F(RunModeTest, ClosingTheWindowEndsAWaitOfAStartOrAStop) {
    for (bool stopping : {false, true}) {
        SCOPED_TRACE(stopping ? "stop" : "start");
        // A new fixture for each pass, since the first pass ends with its window closed.
        FlowFixture g;
        g.dir.write("burnwell.ini", "[General]\r\ncb_fast_start_stop=1\r\n");
        MainFlow& flow = g.activate({"", "KM14T128"});
        // The start has to finish before the echo delay is set, or it would be the start that
        // hangs in the wait and not the stop.
        if (stopping)
            flow.SpeedButton1Click();
        // A box whose inputs show the lines as they were seconds ago.
        g.box.options().echoDelayMicros = 5'000'000;
        // The close comes 200 ms from now, far ahead of the 5 s echo, so it falls inside the wait.
        const uint64_t closeAt = g.clock.micros() + 200'000;
        bool asked = false;
        g.clock.every(50'000, [&] {
            if (!asked && g.clock.micros() >= closeAt) {
                asked = true;
                g.view.closeWindow();
            }
        });
        const uint64_t before = g.clock.micros();
        if (stopping)
            flow.sb_stopClick();
        else
            flow.SpeedButton1Click();
        EXPECT_TRUE(asked);
        // The bound includes the 200 ms before the close. Returning within 1 s shows that the
        // close ended the wait, as the delayed echo could not have arrived yet.
        EXPECT_LT(g.clock.micros() - before, uint64_t{1'000'000});
        // The view sets this only when closeRequested has agreed, so a request made during the
        // wait must not get lost.
        EXPECT_TRUE(g.view.windowClosed);
        EXPECT_TRUE(flow.isClosed());
        EXPECT_FALSE(g.box.isOpen());
    }
}

} // namespace
