// The bit-level link against a scripted port: line roles, the frame it shifts and samples, inverted
// levels, the guard between mode entries, the calibration, time-outs and the port that does not open.
#include "Link.h"
#include "Port.h"
#include "RecordingSink.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A box that returns DTR on CTS and RTS on DSR, unless `drive` pulls the data input (CTS) low while the
// clock (RTS) is high in a given cycle.
class ScriptedPort : public Port {
public:
    // The attempt and its tick are recorded before the outcome is known, so a refused open counts
    // as well. Tests read the guard time from openedAt, which gets one entry for each call.
    bool open(int number) override {
        calls.push_back("open " + std::to_string(number));
        openedAt.push_back(clock ? clock->ticks() : 0);
        isOpenNow = opens;
        return opens;
    }
    void close() override {
        calls.push_back("close");
        isOpenNow = false;
    }
    bool isOpen() const override { return isOpenNow; }
    std::string name(int number) const override { return "COM" + std::to_string(number); }
    std::string openFailure(int number) const override {
        return failure.empty() ? "" : name(number) + failure;
    }
    void setFormat(const PortFormat& f) override { fmt = f; }
    PortFormat format() const override { return fmt; }
    void setDtrOnOpen(bool) override {}
    unsigned lineStatus() override {
        // A closed port reads as no line set, before any script is asked; `status` and `pullLow`
        // take effect on an open port alone.
        if (!isOpenNow)
            return 0;
        // A `status` script replaces the echo entirely, so `pullLow` is not consulted while one is
        // set.
        if (status)
            return status(*this);
        // The cycle passed to `pullLow` counts from 0: after the first rising edge risingEdges is
        // 1 and the cycle is 0. The count runs over the port's whole life, so a second 22-bit
        // frame would start at cycle 22; tests that script a read therefore take a fresh fixture.
        bool data = dtr;
        if (rts && pullLow && pullLow(risingEdges - 1))
            data = false;
        return (data ? LineCTS : 0u) | (rts ? LineDSR : 0u);
    }
    void setDTR(bool level) override {
        dtr = level;
        calls.push_back(std::string("DTR") + (level ? "1" : "0"));
    }
    void setRTS(bool level) override {
        // Setting RTS high again while it is high is no new cycle, though the call is still logged
        // below.
        if (level && !rts)
            ++risingEdges;
        rts = level;
        calls.push_back(std::string("RTS") + (level ? "1" : "0"));
    }
    void purge() override { calls.push_back("purge"); }
    bool send(const uint8_t*, size_t count) override {
        calls.push_back("send " + std::to_string(count));
        return true;
    }
    // 2048 free is an empty queue; 1948 is the same queue with the 100 bytes of the burst still in
    // it.
    size_t outputFree() override { return drains ? 2048 : 1948; }
    size_t outputBufferSize() const override { return 2048; }
    // A counter instead of a flag, so pauses can nest: polling resumes when each pause has had its
    // resume.
    void pausePolling() override { ++pauses; }
    void resumePolling() override { --pauses; }
    bool isPolling() const override { return isOpenNow && pauses <= 0; }
    void setReceiveHandler(ReceiveHandler) override {}

    size_t count(const std::string& call) const {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

    Clock* clock = nullptr;
    bool opens = true;
    bool drains = true;
    bool isOpenNow = false;
    bool dtr = false;
    bool rts = false;
    int risingEdges = 0;
    int pauses = 0;
    PortFormat fmt;
    std::string failure; // what openFailure adds to the port's name
    std::function<bool(int cycle)> pullLow;
    std::function<unsigned(ScriptedPort&)> status;
    std::vector<std::string> calls;
    std::vector<uint32_t> openedAt;
};

struct LinkFixture {
    // The link is built from the port, clock and sink, so these must stay declared above it:
    // members are constructed in that order and destroyed in reverse. The port starts out open,
    // which lets a test shift bits without a mode entry; tests of the entry itself set isOpenNow
    // to false first.
    LinkFixture() : clock(3'600'000'000ull, 1000), link(port, clock, sink) {
        port.clock = &clock;
        link.setDelayCount(1);
        port.isOpenNow = true;
    }
    ScriptedPort port;
    VirtualClock clock; // one millisecond a pump: the scripted box answers at once
    RecordingSink sink;
    Link link;
};

struct RoleCase {
    bool dtrData, dtrCts;
    unsigned dataIn, clockIn;
};

TEST(Link, LineRolesFollowTheTwoSettings) {
    // The data comes back on CTS when the two settings are equal and on DSR when they differ; the
    // clock takes the other input. The output side depends on dtrData alone, as the expected calls
    // below show.
    const RoleCase cases[] = {{true, true, LineCTS, LineDSR},
                              {true, false, LineDSR, LineCTS},
                              {false, true, LineDSR, LineCTS},
                              {false, false, LineCTS, LineDSR}};
    for (const RoleCase& c : cases) {
        LinkFixture f;
        f.link.setLineRoles(c.dtrData, c.dtrCts);
        EXPECT_EQ(f.link.dataInLine(), c.dataIn);
        EXPECT_EQ(f.link.clockInLine(), c.clockIn);
        f.link.SetDataLine(true);
        f.link.SetClockLine(true);
        EXPECT_EQ(f.port.calls,
                  (std::vector<std::string>{c.dtrData ? "DTR1" : "RTS1", c.dtrData ? "RTS1" : "DTR1"}));
    }
}

TEST(Link, ACommandGoesOutLsbFirstOnTheClock) {
    LinkFixture f;
    f.link.TransferBits(0x06, 6); // IncrementAddress: 0 1 1 0 0 0
    // The whole log is compared, so repeated levels count too: one DTR0 before the first bit, four
    // calls for each of the six bits, and a closing DTR1 that repeats the level already set, 26
    // calls in all. The data level is set before the clock rises and goes back high after it
    // falls.
    std::vector<std::string> expected{"DTR0"};
    for (int bit : {0, 1, 1, 0, 0, 0}) {
        expected.push_back(bit ? "DTR1" : "DTR0");
        expected.push_back("RTS1");
        expected.push_back("RTS0");
        expected.push_back("DTR1");
    }
    expected.push_back("DTR1");
    EXPECT_EQ(f.port.calls, expected);
    EXPECT_FALSE(f.link.isCancelled());
}

TEST(Link, AReadFrameSamplesTheDataBitsOfCyclesSevenToTwenty) {
    LinkFixture f;
    // Nothing pulls the input low here, so it follows DTR, which the link leaves high during the
    // read: 14 samples of one make 0x3FFF.
    EXPECT_EQ(f.link.read(DeviceCommand::ReadProgramWord), 0x3FFFu) << "the data input always set";

    LinkFixture zero;
    zero.port.pullLow = [](int cycle) { return cycle >= 7 && cycle <= 20; };
    EXPECT_EQ(zero.link.read(DeviceCommand::ReadProgramWord), 0u);

    LinkFixture word;
    const uint32_t value = 0x2A5C;
    // Cycle 7 carries bit 0 and cycle 20 bit 13. For 0x2A5C, bits 0 and 1 are clear, so cycles 7
    // and 8 are pulled low, while cycle 9 stays high for bit 2. A frame sampled one cycle off or
    // in the wrong bit order would give another value.
    word.port.pullLow = [&](int cycle) { return cycle >= 7 && cycle <= 20 && !((value >> (cycle - 7)) & 1); };
    EXPECT_EQ(word.link.read(DeviceCommand::ReadProgramWord), value);
    EXPECT_FALSE(word.link.isCancelled());
}

TEST(Link, ACancelledCommandTogglesNoLineInItsFramesAndReadsZero) {
    LinkFixture f;
    f.link.cancel();
    // The echo alone would read as 0x3FFF, as in the test above, so a zero shows that no sample
    // was taken.
    EXPECT_EQ(f.link.read(DeviceCommand::ReadProgramWord), 0u);
    EXPECT_EQ(f.port.count("RTS1"), 0u);
    EXPECT_FALSE(f.link.EnterProgramMode()) << "a cancelled mode entry fails";
    EXPECT_EQ(f.port.count("send 100"), 0u);
    // Cancellation sticks through later calls until a new command begins.
    f.link.beginCommand();
    EXPECT_FALSE(f.link.isCancelled());
}

TEST(Link, InvertedLinesInvertEveryLevelAndEverySample) {
    // The echo comes back as driven: with inverted levels a one is driven, awaited and sampled low.
    LinkFixture f;
    f.link.setInvertLines();
    f.link.SetDataLine(true);
    EXPECT_EQ(f.port.calls.back(), "DTR0");
    // The link holds the data line at one by driving DTR low, so CTS is clear during the samples.
    // Inverting the output but not the samples would give 0 here.
    EXPECT_EQ(f.link.read(DeviceCommand::ReadProgramWord), 0x3FFFu) << "a clear data input is a one";
    EXPECT_FALSE(f.link.isCancelled());
    f.link.LeaveProgramMode();
    EXPECT_TRUE(f.port.isOpen()) << "the port stays open with inverted lines";
}

TEST(Link, AnEntryWaitsTwoSecondsAfterTheLastExit) {
    LinkFixture f;
    f.port.isOpenNow = false;
    ASSERT_TRUE(f.link.EnterProgramMode());
    EXPECT_EQ(f.port.openedAt.size(), 1u);
    f.link.LeaveProgramMode();
    const uint32_t exit = f.clock.ticks();
    // Half a second of the guard passes before the next entry. If the wait were counted from the
    // new entry instead of the last exit, the port would open at least 2500 ms after the exit and
    // fail the upper bound below.
    f.clock.advance(500'000);
    ASSERT_TRUE(f.link.EnterProgramMode());
    ASSERT_EQ(f.port.openedAt.size(), 2u);
    const uint32_t waited = f.port.openedAt[1] - exit;
    EXPECT_GT(waited, 2000u);
    EXPECT_LE(waited, 2002u);
    EXPECT_EQ(f.port.count("send 100"), 2u);
    EXPECT_EQ(f.sink.progressLines, (std::vector<std::string>(2, "Generating Program Voltage ...")));
}

TEST(Link, TheGuardWorksAcrossTheWrapOfTheTickCounter) {
    ScriptedPort port;
    // The clock starts 500 ms before the 32-bit millisecond counter wraps, so the two-second guard
    // has to run across zero. The product needs 64 bits, hence the typed constant.
    VirtualClock clock((uint64_t{0xFFFFFFFF} - 500) * 1000, 1000);
    port.clock = &clock;
    RecordingSink sink;
    Link link(port, clock, sink);
    link.setDelayCount(1);
    ASSERT_TRUE(link.EnterProgramMode());
    link.LeaveProgramMode();
    const uint32_t exit = clock.ticks();
    ASSERT_TRUE(link.EnterProgramMode());
    EXPECT_LT(exit, 0xFFFFFFFFu);
    EXPECT_LT(port.openedAt[1], 2000u) << "past the wrap";
    // Unsigned subtraction gives the true distance across the wrap: an exit 200 ms before it and
    // an opening at tick 1801 are 2001 ms apart.
    EXPECT_GT(static_cast<uint32_t>(port.openedAt[1] - exit), 2000u);
}

// A clock whose pumps take a chosen time, for the calibration.
class PacedClock : public Clock {
public:
    explicit PacedClock(double microsPerPump) : cStep(microsPerPump) {}
    uint32_t ticks() override { return static_cast<uint32_t>(micros() / 1000); }
    // The total is rounded, not each step, so steps below a microsecond add up: 100000 pumps of
    // 0.4 us are 40000 us. Reading the time does not move it; pumping does.
    uint64_t micros() override { return static_cast<uint64_t>(std::llround(cPumps * cStep)); }
    void pump() override { ++cPumps; }

private:
    double cStep;
    uint64_t cPumps = 0;
};

struct CalibrationCase {
    double microsPerPump; // 100000 pumps are measured
    std::vector<std::string> lines;
};

TEST(Link, CalibrationAimsAtATenthOfAMillisecondAndNeverDividesByZero) {
    // A preset is the number of pumps that fill 100 us: 250 at 0.4 us, 100 at 1 us. At 20 us the
    // same sum gives 5, but 10 is expected. In the last row no time passes at all, and the preset
    // must still be a finite number.
    const CalibrationCase cases[] = {
        {20.0, {"delay of 1000*delay(100) = 2000", "delay preset = 10"}},
        {0.4, {"delay of 1000*delay(100) = 40", "delay preset = 250"}},
        {1.0, {"delay of 1000*delay(100) = 100", "delay preset = 100"}},
        {0.0, {"delay of 1000*delay(100) = 0", "delay preset = 10000000"}},
    };
    for (const CalibrationCase& c : cases) {
        ScriptedPort port;
        PacedClock clock(c.microsPerPump);
        RecordingSink sink;
        Link link(port, clock, sink);
        link.CalibrateDelay();
        EXPECT_EQ(sink.programLines, c.lines) << c.microsPerPump;
    }
}

TEST(Link, AnEchoThatNeverComesTimesOutAndNamesTheBoxAndPort) {
    LinkFixture f;
    f.port.isOpenNow = false;
    // The port opens normally but its inputs stay clear, so the entry fails on the missing echo
    // and not on the open.
    f.port.status = [](ScriptedPort&) { return 0u; }; // nothing answers
    f.link.setPortNumber(3);
    const uint32_t start = f.clock.ticks();
    EXPECT_FALSE(f.link.EnterProgramMode());
    EXPECT_LT(f.clock.ticks() - start, 1100u);
    EXPECT_TRUE(f.link.isCancelled());
    EXPECT_TRUE(f.link.timedOut());
    EXPECT_FALSE(f.port.isOpen()) << "a failed entry leaves programming mode";
    EXPECT_EQ(f.sink.historyLines,
              (std::vector<std::string>{"... time-out, no answer from the programmer box on COM3"}));
    // The command is still cancelled from the failed entry, so this transfer must not add a second
    // time-out line.
    f.link.TransferBits(0x3FFFC4, 22);
    EXPECT_EQ(f.sink.historyLines.size(), 1u) << "one report a command";
}

struct LateCase {
    uint64_t startMicros; // where in its millisecond the wait starts
    uint64_t lateMicros;  // how long after the wait starts the echo comes
    bool answered;
};

// The time-out is a time from the start of the wait, whatever the millisecond counter does meanwhile.
TEST(Link, AnEchoJustWithinTheTimeOutIsTakenAndOneJustPastItIsNot) {
    const uint64_t hour = 3'600'000'000ull;
    // The rows starting 999 us into a millisecond catch a limit counted in whole ticks: an echo
    // after 999500 us arrives when the counter has already moved by 1000. The row at a full hour
    // with 1000500 us is the reverse: the counter has moved by just 1000, yet the second is over.
    const LateCase cases[] = {
        {hour, 999'500, true},          {hour + 999, 999'500, true}, {hour + 999, 999'900, true},
        {hour + 500, 999'000, true},    {hour, 1'000'500, false},    {hour + 999, 1'000'100, false},
        {hour + 999, 1'001'000, false},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.startMicros % 1000) + " us into its millisecond, echo after " +
                     std::to_string(c.lateMicros) + " us");
        ScriptedPort port;
        // Pumps of 10 us are fine enough to tell apart echoes 100 us either side of the limit.
        VirtualClock clock(c.startMicros, 10);
        RecordingSink sink;
        Link link(port, clock, sink);
        port.isOpenNow = true;
        const uint64_t due = c.startMicros + c.lateMicros;
        port.status = [&](ScriptedPort&) { return clock.micros() >= due ? LineDSR : 0u; };
        EXPECT_EQ(link.WaitClockIn(true), c.answered);
        EXPECT_EQ(link.timedOut(), !c.answered);
        // Answered or not, the wait may overrun the second by two pumps at most.
        EXPECT_LE(clock.micros() - c.startMicros, 1'000'020u);
        if (!c.answered) {
            EXPECT_GE(clock.micros() - c.startMicros, 1'000'000u);
        }
    }
}

// A port whose burst goes out at the end of a millisecond and drains after a chosen time.
class DrainingPort : public ScriptedPort {
public:
    DrainingPort(VirtualClock& clock, uint64_t drainMicros) : cClock(clock), cDrain(drainMicros) {
        status = [](ScriptedPort& p) { return (p.dtr ? LineCTS : 0u) | (p.rts ? LineDSR : 0u); };
    }
    bool send(const uint8_t* bytes, size_t count) override {
        // Moves to the last microsecond of the current millisecond, by 749 us from 250, for
        // example. The tick counter then changes right after the burst is sent, the worst start
        // for a time-out measured in ticks.
        cClock.advance(999 - cClock.micros() % 1000);
        cSentAt = cClock.micros();
        return ScriptedPort::send(bytes, count);
    }
    // Before any send cSentAt is 0, so with the clock starting at an hour the queue counts as
    // empty.
    size_t outputFree() override { return cClock.micros() - cSentAt >= cDrain ? 2048 : 1948; }

private:
    VirtualClock& cClock;
    uint64_t cDrain;
    uint64_t cSentAt = 0;
};

TEST(Link, ABurstThatDrainsJustWithinItsTimeOutEntersTheMode) {
    // 100 bytes at 1200 baud 8N2 are 917 ms on the wire; two seconds more are allowed.
    for (const auto& [drainMicros, enters] :
         {std::pair<uint64_t, bool>{2'916'500, true}, {2'917'100, false}}) {
        // Together the limit is 2917 ms: the first drain time ends 0.5 ms before it, the second
        // 0.1 ms after it.
        SCOPED_TRACE(drainMicros);
        VirtualClock clock(3'600'000'000ull, 10);
        DrainingPort port(clock, drainMicros);
        RecordingSink sink;
        Link link(port, clock, sink);
        link.setDelayCount(1);
        EXPECT_EQ(link.EnterProgramMode(), enters);
        EXPECT_EQ(link.timedOut(), !enters);
    }
}

TEST(Link, AnOutputQueueThatNeverEmptiesTimesOut) {
    LinkFixture f;
    f.port.isOpenNow = false;
    // The queue keeps reporting the 100 bytes as unsent, however long the link waits.
    f.port.drains = false;
    const uint32_t start = f.clock.ticks();
    EXPECT_FALSE(f.link.EnterProgramMode());
    const uint32_t waited = f.clock.ticks() - start;
    EXPECT_GE(waited, 2900u) << "the wire time of 100 bytes at 1200 baud 8N2 and two seconds";
    EXPECT_LT(waited, 3100u);
    EXPECT_EQ(f.sink.historyLines,
              (std::vector<std::string>{
                  "... time-out, the voltage burst to the programmer box on COM2 was not sent"}));
}

TEST(Link, APortThatDoesNotOpenIsReported) {
    LinkFixture f;
    f.port.isOpenNow = false;
    f.port.opens = false;
    EXPECT_FALSE(f.link.EnterProgramMode());
    EXPECT_EQ(f.sink.historyLines, (std::vector<std::string>{"ERROR, couldn't find commport COM2"}));
    EXPECT_EQ(f.sink.errors,
              (std::vector<std::string>{"Couldn't find commport, COM2\rcheck: Tools/Settings/Commport"}));
    // A refused open is neither a cancellation nor a time-out of the link; the false result is
    // what tells the caller.
    EXPECT_FALSE(f.link.isCancelled()) << "the caller ends its operation";

    // A port that knows what stands behind the number says so on a line of its own.
    f.sink.historyLines.clear();
    // While this text was empty openFailure returned an empty string and the history got one line;
    // now a second line follows with the port's name in front.
    f.port.failure = " = /dev/ttyS9: No such file or directory";
    EXPECT_FALSE(f.link.EnterProgramMode());
    EXPECT_EQ(f.sink.historyLines,
              (std::vector<std::string>{"ERROR, couldn't find commport COM2",
                                        "... COM2 = /dev/ttyS9: No such file or directory"}));
}

TEST(Link, EnteringProgrammingModeBurstsAfterDrivingBothLinesLow) {
    LinkFixture f;
    f.port.isOpenNow = false;
    ASSERT_TRUE(f.link.EnterProgramMode());
    // The order matters: both lines are low and old output is purged before the burst, and the
    // data line rises after it. An extra or swapped call fails the comparison.
    EXPECT_EQ(f.port.calls,
              (std::vector<std::string>{"open 2", "RTS0", "DTR0", "purge", "send 100", "DTR1"}));
    EXPECT_EQ(f.port.pauses, 1) << "receive polling paused";
    f.link.LeaveProgramMode();
    // No line is driven after the port is closed.
    EXPECT_EQ(f.port.calls.back(), "close");
}

} // namespace
