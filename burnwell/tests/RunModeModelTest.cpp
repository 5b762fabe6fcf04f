// RunMode and its terminal driven by random sequences of clicks on its buttons, typed lines, bytes from the
// running device, test sender ticks, halts, a port that goes away and device commands, from fixed seeds,
// against a model of its own of what the user must get: RunMode on or off, the port open or closed with
// its rate, the receive polling, the confirmation boxes in their order, every byte on the wire in its
// order, and every byte received shown once and in its order as the debug window's hexadecimal lines.
#include "FlowFixture.h"
#include "RecordingPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

std::string trimBlanks(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

// "$" and hexadecimal digits of at most 32 bits; anything else reads as 0.
uint32_t tokenValue(const std::string& token) {
    if (token.size() < 2 || token[0] != '$')
        return 0;
    uint64_t value = 0;
    for (size_t i = 1; i < token.size(); ++i) {
        const char c = token[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0)
            return 0;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    return static_cast<uint32_t>(value);
}

// What a typed line sends: its characters, or one byte a blank-separated hexadecimal token.
Bytes lineBytes(const std::string& line, bool hex) {
    if (!hex)
        return Bytes(line.begin(), line.end());
    Bytes bytes;
    std::string rest = trimBlanks(line);
    while (!rest.empty()) {
        std::string token;
        const size_t blank = rest.find(' ');
        if (blank == std::string::npos) {
            token = rest;
            rest.clear();
        } else {
            token = trimBlanks(rest.substr(0, blank));
            rest = trimBlanks(rest.substr(blank + 1));
        }
        if (token[0] != '$')
            token = "$" + token;
        bytes.push_back(static_cast<uint8_t>(tokenValue(token) & 0xFF));
    }
    return bytes;
}

std::string shownLine(const Bytes& block) {
    static const char digits[] = "0123456789ABCDEF";
    std::string line;
    for (size_t i = 0; i < block.size() && i < 300; ++i) {
        line += ' ';
        line += digits[block[i] >> 4];
        line += digits[block[i] & 15];
    }
    return line;
}

// The bytes of debug window lines, or nothing when a line is not " XX" groups.
std::optional<Bytes> bytesOfShownLines(const std::vector<std::string>& lines) {
    Bytes bytes;
    for (const std::string& line : lines) {
        if (line.empty() || line.size() % 3 != 0 || line.size() > 900)
            return std::nullopt;
        for (size_t i = 0; i < line.size(); i += 3) {
            if (line[i] != ' ')
                return std::nullopt;
            const std::string pair = line.substr(i + 1, 2);
            if (pair.find_first_not_of("0123456789ABCDEF") != std::string::npos)
                return std::nullopt;
            bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
        }
    }
    return bytes;
}

// Where the bytes on the wire part from the model's, readable in a failure; empty when they agree.
std::string firstDifference(const Bytes& wire, const Bytes& expected) {
    size_t at = 0;
    while (at < wire.size() && at < expected.size() && wire[at] == expected[at])
        ++at;
    if (at == wire.size() && at == expected.size())
        return "";
    auto from = [at](const Bytes& bytes) {
        std::string text;
        for (size_t i = at; i < bytes.size() && i < at + 16; ++i)
            text += " " + std::to_string(bytes[i]);
        return text;
    };
    return "byte " + std::to_string(at) + " of " + std::to_string(wire.size()) + " (model " +
           std::to_string(expected.size()) + "):" + from(wire) + " | model:" + from(expected);
}

struct Options {
    bool fastStartStop = false;
    bool fastRate = false;
    bool debugWindow = true;
};

enum Kind { Start, Stop, Enter, Receive, Halt, Format, Sender, Tick, Lost, ReadId, KindCount };

struct Event {
    Kind kind;
    std::string line; // Enter
    Bytes bytes;      // Receive
};

// What a step shows in the debug window: these lines exactly, or lines that hold these bytes.
struct Shown {
    std::optional<std::vector<std::string>> lines;
    Bytes bytes;
};

// The outcomes that the seeds must reach between them.
enum Ending {
    StoppedByStartButton,
    StoppedByStopButton,
    StopWhileIdle,
    LongHexLineSent,
    LineWithPortClosed,
    EchoShown,
    BlockCutAt300,
    BlockShown,
    BlockWhileHalted,
    BlockNotPolled,
    PortLostInRunMode,
    ReadIdRefused,
    ReadIdRun,
    TickOpensPort,
    EndingCount
};

// The user's side of RunMode as its buttons, boxes and the port show it.
struct Model {
    Options options;
    bool active = false;
    bool portOpen = false;
    uint32_t rate = 1200;
    int pauseCount = 0; // receive polling runs while it is 0 or less
    bool halted = false;
    bool hexFormat = true;
    bool senderOn = false;
    uint8_t counter = 0;
    bool runSwitch = false; // the box's switch, set as the user is asked to
    bool dataHigh = false;  // the data line, which a start leaves high and a port that opens again low
    std::vector<std::string> messages;
    Bytes wire;
    int idReads = 0;
    std::array<int, EndingCount> reached{};

    bool polling() const { return portOpen && pauseCount <= 0; }

    void start() {
        if (!options.fastStartStop)
            messages.push_back("Set Programmer in RUN mode");
        runSwitch = true;
        if (options.fastRate)
            rate = 115200;
        portOpen = true;
        if (options.debugWindow) {
            if (!polling())
                --pauseCount; // resumed once
        } else if (polling()) {
            ++pauseCount;
        }
        active = true;
        dataHigh = true;
    }
    void stop(bool ask) {
        portOpen = false;
        rate = 1200;
        if (ask)
            messages.push_back("Set Programmer in Program mode");
        runSwitch = false;
        active = false;
        dataHigh = false;
    }
    // Bytes that went out: with the switch at run, the device answers each with the same byte, which the
    // debug window shows while the polling runs and the view is not halted.
    void sent(const Bytes& bytes, Shown& shown) {
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        if (runSwitch && polling() && !halted) {
            shown.bytes.insert(shown.bytes.end(), bytes.begin(), bytes.end());
            reached[EchoShown] += !bytes.empty();
        }
    }

    Shown apply(const Event& e) {
        Shown shown;
        switch (e.kind) {
        case Start:
            if (active) {
                ++reached[StoppedByStartButton];
                stop(true);
            } else {
                start();
            }
            break;
        case Stop:
            ++reached[active ? StoppedByStopButton : StopWhileIdle];
            stop(!options.fastStartStop);
            break;
        case Enter:
            if (!portOpen) {
                ++reached[LineWithPortClosed];
                break;
            }
            if (hexFormat && e.line.size() > 210)
                ++reached[LongHexLineSent];
            sent(lineBytes(e.line, hexFormat), shown);
            break;
        case Receive:
            shown.lines.emplace();
            if (!polling())
                ++reached[BlockNotPolled];
            else if (halted)
                ++reached[BlockWhileHalted];
            else {
                ++reached[e.bytes.size() > 300 ? BlockCutAt300 : BlockShown];
                shown.lines->push_back(shownLine(e.bytes));
            }
            break;
        case Halt:
            halted = !halted;
            break;
        case Format:
            hexFormat = !hexFormat;
            break;
        case Sender:
            senderOn = !senderOn;
            break;
        case Tick:
            if (senderOn) {
                if (!portOpen) {
                    ++reached[TickOpensPort];
                    dataHigh = false;
                }
                portOpen = true;
                sent(Bytes{counter}, shown);
                ++counter;
            }
            break;
        case Lost:
            reached[PortLostInRunMode] += active && portOpen;
            portOpen = false;
            dataHigh = false;
            break;
        case ReadId:
            if (active) {
                ++reached[ReadIdRefused];
                break;
            }
            ++reached[ReadIdRun];
            ++idReads;
            // Programming mode pauses a running polling, sends the voltage burst and closes the port.
            portOpen = true;
            if (polling())
                ++pauseCount;
            wire.insert(wire.end(), 100, 0xFF);
            portOpen = false;
            break;
        case KindCount:
            break;
        }
        return shown;
    }
};

// Random sessions of a user: the settings, then one event after another.
class Generator {
public:
    explicit Generator(unsigned seed) : cRng(seed) {}

    Options options() {
        Options o;
        o.fastStartStop = pick(2) == 0;
        o.fastRate = pick(2) == 0;
        o.debugWindow = pick(4) != 0;
        return o;
    }

    Event next(bool hexFormat) {
        // Typed lines and received blocks come twice as often as the rest.
        static const Kind kinds[] = {Start, Stop,   Enter,  Enter, Receive, Receive,
                                     Halt,  Format, Sender, Tick,  Lost,    ReadId};
        Event e{kinds[pick(std::size(kinds))], {}, {}};
        if (e.kind == Enter)
            e.line = hexFormat ? hexLine() : textLine();
        if (e.kind == Receive)
            e.bytes = block(pick(4) == 0 ? 700 : 40);
        return e;
    }

private:
    size_t pick(size_t n) { return cRng() % n; }

    std::string token() {
        static const char* const odd[] = {"zz",         "$",    "g1",   "-1",       "+1",
                                          "$-5",        "0x41", "1FF",  "FFFFFFFF", "100000000",
                                          "0000000041", "$$41", "4\t1", "7fffffff"};
        if (pick(6) == 0)
            return odd[pick(std::size(odd))];
        static const char digits[] = "0123456789abcdefABCDEF";
        std::string t = pick(3) == 0 ? "$" : "";
        const size_t n = 1 + pick(3);
        for (size_t i = 0; i < n; ++i)
            t += digits[pick(sizeof digits - 1)];
        return t;
    }
    std::string hexLine() {
        std::string line(pick(3), ' ');
        // Now and then a line longer than 200 characters.
        const size_t tokens = pick(8) == 0 ? 70 + pick(60) : pick(8);
        for (size_t i = 0; i < tokens; ++i) {
            line += token();
            line += std::string(1 + (pick(4) == 0 ? pick(3) : 0), ' ');
        }
        if (pick(3) == 0)
            line += '\t';
        return line;
    }
    std::string textLine() {
        std::string line;
        const size_t n = pick(40);
        for (size_t i = 0; i < n; ++i)
            line += static_cast<char>(pick(4) == 0 ? pick(256) : 0x20 + pick(0x5F));
        return line;
    }
    Bytes block(size_t most) {
        Bytes bytes(1 + pick(most));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(pick(256));
        return bytes;
    }

    std::mt19937 cRng;
};

constexpr int StepsPerSeed = 60;

// The program on the simulated box, driven by a generator and checked against the model after every event.
struct Session {
    FlowFixture f;
    MainFlow* flow = nullptr;
    Generator gen;
    Model m;
    std::string trail; // the events so far, for a failure

    explicit Session(unsigned seed) : gen(seed) {
        f.view.onSwitch = [this](bool run) { f.box.options().runPosition = run; };
        m.options = gen.options();
        auto flag = [](bool on) { return on ? "1\r\n" : "0\r\n"; };
        f.dir.write("burnwell.ini", std::string("[General]\r\ncb_fast_start_stop=") +
                                        flag(m.options.fastStartStop) +
                                        "cb_fast_RS232_debug=" + flag(m.options.fastRate) +
                                        "cb_debug_window=" + flag(m.options.debugWindow));
        flow = &f.activate({"", "KM14T128"});
        // Coarser time: a byte at 1200 baud still takes some 90 steps.
        f.clock.setQuantum(100);
    }

    void pumpMs(uint64_t ms) {
        const uint64_t end = f.clock.micros() + ms * 1000;
        while (f.clock.micros() < end)
            f.clock.pump();
    }
    // Everything sent has left and its echo has been polled.
    void settle() {
        for (int i = 0; i < 100'000 && f.box.outputFree() < f.box.outputBufferSize(); ++i)
            f.clock.pump();
        pumpMs(250);
    }

    void perform(const Event& e) {
        static const char* const names[] = {"start",  "stop",   "enter", "receive", "halt",
                                            "format", "sender", "tick",  "lost",    "read-id"};
        trail += std::string(" ") + names[e.kind];
        switch (e.kind) {
        case Start:
            flow->SpeedButton1Click();
            break;
        case Stop:
            flow->sb_stopClick();
            break;
        case Enter:
            flow->Memo_sendKeyPress(e.line);
            break;
        case Receive:
            // What the running device sends of itself, read at the next poll.
            f.box.injectReceived(e.bytes);
            pumpMs(100);
            break;
        case Halt:
            flow->setHaltDebug(!m.halted);
            break;
        case Format:
            flow->sendFormatChanged(m.hexFormat ? SendString : SendHex);
            break;
        case Sender:
            flow->BitBtn1Click();
            break;
        case Tick:
            flow->Timer1Timer();
            break;
        case Lost:
            // The adapter is pulled out: the port closes under RunMode.
            f.box.close();
            break;
        case ReadId:
            // Past the guard after the last programming mode.
            pumpMs(2100);
            flow->ReadID1Click();
            break;
        case KindCount:
            break;
        }
        settle();
    }

    void step() {
        const Event e = gen.next(m.hexFormat);
        const size_t linesBefore = f.view.debugLines.size();
        perform(e);
        const Shown shown = m.apply(e);
        const std::vector<std::string> newLines(
            f.view.debugLines.begin() + static_cast<std::ptrdiff_t>(linesBefore), f.view.debugLines.end());
        check(newLines, shown);
    }

    void check(const std::vector<std::string>& newLines, const Shown& shown) {
        SCOPED_TRACE(trail);
        if (shown.lines) {
            EXPECT_EQ(newLines, *shown.lines);
        } else {
            const std::optional<Bytes> bytes = bytesOfShownLines(newLines);
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(*bytes, shown.bytes);
        }
        EXPECT_EQ(flow->runMode().active(), m.active);
        EXPECT_EQ(f.box.isOpen(), m.portOpen);
        EXPECT_EQ(f.box.format().baudRate, m.rate);
        EXPECT_EQ(f.box.isPolling(), m.polling());
        EXPECT_EQ(f.box.options().runPosition, m.runSwitch);
        EXPECT_EQ(flow->runMode().senderRunning(), m.senderOn);
        EXPECT_EQ(f.view.senderTimer, m.senderOn);
        EXPECT_EQ(flow->runMode().sendCounter(), m.counter);
        EXPECT_EQ(f.view.messages, m.messages);
        EXPECT_EQ(firstDifference(f.box.sentBytes(), m.wire), "");
        EXPECT_TRUE(f.view.errors.empty());
        EXPECT_EQ(f.view.states.deviceCommands, !m.active);
        EXPECT_TRUE(f.view.states.stopRunMode);
        EXPECT_EQ(std::count(f.view.historyLines.begin(), f.view.historyLines.end(), "Device-ID Read"),
                  m.idReads);
        // RunMode leaves the clock line low and the data line high, as the box's inputs show them.
        EXPECT_EQ(f.box.lineStatus(), m.portOpen && m.dataHigh ? unsigned{LineCTS} : 0u);
    }

    // Closing the window ends every session: the port is closed, the test sender stops.
    void close() {
        SCOPED_TRACE(trail + " close");
        EXPECT_TRUE(flow->closeRequested());
        EXPECT_FALSE(f.box.isOpen());
        EXPECT_FALSE(f.view.senderTimer);
        EXPECT_EQ(firstDifference(f.box.sentBytes(), m.wire), "");
    }
};

// The boxes shown, among what the port is told, in one list.
class OrderView : public RecordingView {
public:
    explicit OrderView(std::vector<std::string>& events) : cEvents(events) {}
    void showMessage(const std::string& text) override {
        RecordingView::showMessage(text);
        cEvents.push_back("box " + text);
    }

private:
    std::vector<std::string>& cEvents;
};

// What a start and a stop do to the port and the box's lines, step by step, for the settings that change
// it: the lines as the box's data and clock outputs carry them, the rate, the polling and the boxes asking
// the user to set the switch.
TEST(RunModeLines, StartAndStopTellThePortInTheirOrder) {
    struct Case {
        const char* settings;
        bool stopWithStartButton;
        std::vector<std::string> start;
        int pauseCountAfterStart;
        std::vector<std::string> stop;
    } cases[] = {
        {"cb_fast_start_stop=0\r\n",
         false,
         {"box Set Programmer in RUN mode", "open 2", "purge", "rts 0", "dtr 0", "dtr 1"},
         0,
         {"dtr 0", "close", "box Set Programmer in Program mode"}},
        {"cb_fast_start_stop=1\r\ncb_fast_RS232_debug=1\r\n",
         false,
         {"rate 115200", "open 2", "purge", "rts 0", "dtr 0", "dtr 1"},
         0,
         {"dtr 0", "close", "rate 1200"}},
        {"cb_fast_start_stop=1\r\ncb_fast_RS232_debug=1\r\n",
         true,
         {"rate 115200", "open 2", "purge", "rts 0", "dtr 0", "dtr 1"},
         0,
         {"dtr 0", "close", "rate 1200", "box Set Programmer in Program mode"}},
        {"cb_fast_start_stop=1\r\ncb_debug_window=0\r\ndtr_data=0\r\n",
         false,
         {"open 2", "dtr 0", "rts 0", "rts 1"},
         1,
         {"rts 0", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ScratchDir dir;
        dir.write("KmcDefs.ini", FlowFixture::DeviceTableText);
        dir.write("burnwell.ini", std::string("[General]\r\n") + c.settings + "[Comm]\r\ncommport=2\r\n");
        VirtualClock clock;
        RecordingPort port(&clock);
        port.echo = true;
        OrderView view(port.events);
        MainFlow flow(port, clock, view, AppPaths{dir.path() + "/", "burnwell"}, {"", "KM14T128"});
        view.flow = &flow;
        flow.create();
        flow.FormActivate();
        port.events.clear();

        flow.SpeedButton1Click();
        EXPECT_EQ(port.events, c.start);
        EXPECT_EQ(port.pauseCount, c.pauseCountAfterStart);
        EXPECT_FALSE(view.states.deviceCommands);
        EXPECT_TRUE(view.states.stopRunMode);
        port.events.clear();

        if (c.stopWithStartButton)
            flow.SpeedButton1Click();
        else
            flow.sb_stopClick();
        EXPECT_EQ(port.events, c.stop);
        EXPECT_FALSE(flow.runMode().active());
        EXPECT_TRUE(view.states.deviceCommands);
        EXPECT_TRUE(view.errors.empty());
        EXPECT_FALSE(view.hasHistory("... time-out, no answer from the programmer box on COM2"));
    }
}

constexpr unsigned SeedsPerShard = 16;
constexpr unsigned Shards = 6;

class RunModeModelShard : public testing::TestWithParam<unsigned> {};

TEST_P(RunModeModelShard, RandomSessionsShowAndSendWhatTheUserGets) {
    const unsigned first = GetParam() * SeedsPerShard + 1;
    for (unsigned seed = first; seed < first + SeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Session session(seed);
        for (int i = 0; i < StepsPerSeed && !testing::Test::HasFailure(); ++i)
            session.step();
        session.close();
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RunModeModelShard, testing::Range(0u, Shards));

TEST(RunModeModel, TheSeedsReachEveryEnding) {
    std::array<int, EndingCount> reached{};
    for (unsigned seed = 1; seed <= Shards * SeedsPerShard; ++seed) {
        Generator gen(seed);
        Model m;
        m.options = gen.options();
        for (int i = 0; i < StepsPerSeed; ++i)
            m.apply(gen.next(m.hexFormat));
        for (size_t k = 0; k < reached.size(); ++k)
            reached[k] += m.reached[k];
    }
    for (size_t k = 0; k < reached.size(); ++k)
        EXPECT_GT(reached[k], 0) << "ending " << k;
}

} // namespace
