// What each device operation puts on the port, read back by a decoder and a device of the tests' own
// (WireDecoder.h): the commands and data words in the order the device needs them, the moments between
// them, the answers of the device taken as the device meant them, and the simulated box reading the same
// bits as that decoder.
#include "DeviceOperations.h"
#include "ImageBoxes.h"
#include "Link.h"
#include "RecordingSink.h"
#include "SimulatedBox.h"
#include "VirtualClock.h"
#include "WireDecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Prog = 64;
constexpr uint32_t Data = 16;
constexpr uint16_t IdWord = 0x0562;
constexpr uint32_t WriteCycleMs = 10;

// One command as the device should get it: its code and, for a load, the word it carries.
struct Step {
    uint8_t code;
    int word = -1; // -1: a read, or a command without data
};
using Steps = std::vector<Step>;

std::string describe(uint8_t code, int word) {
    static const char* const names[] = {"LoadConfiguration", "EraseStep1",      "LoadProgramWord",
                                        "LoadDataByte",      "ReadProgramWord", "ReadDataByte",
                                        "IncrementAddress",  "EraseStep2",      "BeginProgramming"};
    std::ostringstream out;
    out << (code < 9 ? names[code] : "command " + std::to_string(code));
    if (word >= 0)
        out << " 0x" << std::hex << std::uppercase << word;
    return out.str();
}

// The commands of a session as steps: loads with their word, the rest without.
Steps stepsOf(const WireSession& session) {
    Steps steps;
    for (const WireCommand& c : session.commands) {
        bool load = c.code == 0 || c.code == 2 || c.code == 3;
        steps.push_back(Step{c.code, load ? c.word : -1});
    }
    return steps;
}

// The first place where two lists of steps part, or an empty string.
std::string firstDifference(const Steps& expected, const Steps& sent) {
    for (size_t i = 0; i < std::max(expected.size(), sent.size()); ++i) {
        std::string want = i < expected.size() ? describe(expected[i].code, expected[i].word) : "nothing";
        std::string got = i < sent.size() ? describe(sent[i].code, sent[i].word) : "nothing";
        if (want != got)
            return "command " + std::to_string(i) + ": expected " + want + ", sent " + got;
    }
    return std::string();
}

// Sessions that carried commands; a stay in programming mode without any does nothing to the device.
std::vector<Steps> commandSessions(const WireDecoder& decoder) {
    std::vector<Steps> all;
    for (const WireSession& s : decoder.sessions())
        if (!s.commands.empty())
            all.push_back(stepsOf(s));
    return all;
}

void append(Steps& to, const Steps& more) {
    to.insert(to.end(), more.begin(), more.end());
}

Steps repeated(Step step, size_t count) {
    return Steps(count, step);
}

// What each operation must send, built from the device's commands alone.
Steps readAllSteps(uint32_t prog, uint32_t data) {
    Steps s;
    for (uint32_t i = 0; i < prog; ++i)
        append(s, {{4}, {6}});
    for (uint32_t j = 0; j < data; ++j)
        append(s, {{5}, {6}});
    s.push_back({0, 0});
    for (int k = 0; k < 8; ++k)
        append(s, {{4}, {6}});
    return s;
}

Steps readIdSteps() {
    Steps s{{0, 0x3FFF}};
    append(s, repeated({6}, 6));
    s.push_back({4});
    return s;
}

Steps eraseSteps(int prot) {
    Steps s{{0, 0x3FFF}};
    append(s, repeated({6}, 7));
    append(s, {{1}, {7}, {8}, {1}, {7}});
    if (prot == 2)
        append(s, {{3, 0x3FFF}, {1}, {7}, {8}, {1}, {7}});
    return s;
}

struct WriteCase {
    const char* name;
    WriteOptions options;
    WireRoles roles = {};
};

// The write session on a device that holds `before` and takes every word at the first attempt.
Steps writeSteps(const ImageSet& image, const ImageSet& before, const WriteOptions& o) {
    Steps s;
    uint32_t limit = o.stopAfterBlankWords ? 20 : Prog;
    uint32_t blanks = 0;
    uint32_t i = 0;
    for (; i < Prog && blanks < limit; ++i) {
        if (image.program[i] == 0x3FFF)
            ++blanks;
        s.push_back({4});
        if (before.program[i] != image.program[i]) {
            append(s, {{2, image.program[i]}, {8}});
            if (o.verifyDuringProgram)
                s.push_back({4});
        }
        s.push_back({6});
    }
    if (blanks == limit)
        append(s, repeated({6}, Prog - i));
    for (uint32_t j = 0; j < Data; ++j) {
        s.push_back({5});
        if (before.data[j] != image.data[j]) {
            append(s, {{3, image.data[j]}, {8}});
            if (o.verifyDuringProgram)
                s.push_back({5});
        }
        s.push_back({6});
    }
    s.push_back({0, 0x3FFF});
    for (int k = 0; k < 8; ++k) {
        append(s, {{2, image.config[k]}, {8}});
        if (o.verifyDuringProgram && (k <= 3 || k == 7))
            s.push_back({4});
        s.push_back({6});
    }
    return s;
}

// Code in words 0 to 29, blank above; every data byte and the configuration set.
ImageSet testImage() {
    ImageSet image;
    for (uint32_t i = 0; i < 30; ++i)
        image.program[i] = static_cast<uint16_t>((i * 0x1357 + 0x2A5) & 0x3FFF);
    for (uint32_t j = 0; j < Data; ++j)
        image.data[j] = static_cast<uint8_t>(j * 29 + 0x81);
    image.config = {0xA, 0x5, 0xC, 0x3, 0x3FFF, 0x3FFF, IdWord, 0x3FF1};
    return image;
}

ImageSet imageOf(const WireDevice& d) {
    ImageSet set;
    std::copy(d.program.begin(), d.program.end(), set.program.begin());
    std::copy(d.data.begin(), d.data.end(), set.data.begin());
    set.config = d.config;
    return set;
}

DeviceParams wireParams(int prot = 2) {
    DeviceParams p;
    p.name = "KM14T64";
    p.ID = 0x0560;
    p.IDmask = 0x3FE0;
    p.prog = Prog;
    p.data = Data;
    p.prot = prot;
    p.wait = WriteCycleMs;
    p.known = true;
    return p;
}

// The programmer wired to our own device through a port that captures and decodes everything.
struct WireBench {
    explicit WireBench(WireRoles roles = {}, int prot = 2, bool invertingBox = false)
        : device(Prog, Data, IdWord, WriteCycleMs), port(clock, roles, device, invertingBox),
          link(port, clock, sink), ops(link, sink, images, params) {
        params = wireParams(prot);
        link.setLineRoles(roles.dtrIsData, roles.dtrOnCts);
        link.setPortNumber(2);
        link.CalibrateDelay();
        sink.answer = [](const std::string&) { return Answer::Yes; };
    }

    // Every fault that the decoder or the device saw, and every write cycle or guard cut short.
    std::vector<std::string> faults() const {
        std::vector<std::string> all = port.decoder.faults();
        all.insert(all.end(), device.faults().begin(), device.faults().end());
        const std::vector<WireSession>& sessions = port.decoder.sessions();
        for (size_t n = 1; n < sessions.size(); ++n)
            if (sessions[n - 1].portClosed && sessions[n].burstAt - sessions[n - 1].exitAt <= 2'000'000)
                all.push_back("programming mode entered again " +
                              std::to_string((sessions[n].burstAt - sessions[n - 1].exitAt) / 1000) +
                              " ms after it was left");
        return all;
    }

    VirtualClock clock;
    WireDevice device;
    WireDevicePort port;
    RecordingSink sink;
    Link link;
    ImageBuffer images;
    DeviceParams params;
    DeviceOperations ops;
};

void expectSessions(const WireBench& bench, const std::vector<Steps>& expected) {
    std::vector<Steps> sent = commandSessions(bench.port.decoder);
    ASSERT_EQ(sent.size(), expected.size()) << "stays in programming mode with commands";
    for (size_t n = 0; n < expected.size(); ++n)
        EXPECT_EQ(firstDifference(expected[n], sent[n]), "") << "session " << n;
    EXPECT_EQ(bench.faults(), std::vector<std::string>{});
}

// A device that holds the test image in program words 0 to 19 only and otherwise is blank.
void putPartOfImage(WireDevice& device, const ImageSet& image) {
    std::copy(image.program.begin(), image.program.begin() + 20, device.program.begin());
    device.data[3] = image.data[3];
}

TEST(Wire, ReadIdVerifyAndEraseSendTheDevicesSequences) {
    struct Case {
        const char* name;
        int prot;
        std::function<void(WireBench&)> run;
        std::vector<Steps> expected;
    };
    const std::vector<Case> cases = {
        {"read", 1, [](WireBench& b) { b.ops.ReadDevice1Click(); }, {readAllSteps(Prog, Data)}},
        {"read ID", 1, [](WireBench& b) { b.ops.ReadID1Click(); }, {readIdSteps()}},
        {"verify", 1, [](WireBench& b) { b.ops.VerifyDevice1Click(); }, {readAllSteps(Prog, Data)}},
        {"erase, protocol 1",
         1,
         [](WireBench& b) { b.ops.EraseDevice1Click(); },
         {readIdSteps(), eraseSteps(1)}},
        {"erase, protocol 2",
         2,
         [](WireBench& b) { b.ops.EraseDevice1Click(); },
         {readIdSteps(), eraseSteps(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireBench bench({}, c.prot);
        putPartOfImage(bench.device, testImage());
        bench.device.config[0] = 0x7;
        c.run(bench);
        expectSessions(bench, c.expected);
    }
}

// Every word the device drives comes back as the device meant it, whichever way the lines are wired.
TEST(Wire, ReadTakesTheDevicesWordsUnderEveryLineRole) {
    for (bool dtrIsData : {true, false}) {
        for (bool dtrOnCts : {true, false}) {
            SCOPED_TRACE(std::string("dtr_data ") + (dtrIsData ? "1" : "0") + ", dtr_cts " +
                         (dtrOnCts ? "1" : "0"));
            WireBench bench(WireRoles{dtrIsData, dtrOnCts});
            for (uint32_t i = 0; i < Prog; ++i)
                bench.device.program[i] = static_cast<uint16_t>((1u << (i % 14)) ^ (i * 0x9D));
            for (uint32_t j = 0; j < Data; ++j)
                bench.device.data[j] = static_cast<uint8_t>(1u << (j % 8));
            bench.device.config = {0x1, 0x2000, 0x2AAA, 0x1555, 0x3FFF, 0x0, IdWord, 0x3FF1};
            bench.ops.ReadDevice1Click();
            expectSessions(bench, {readAllSteps(Prog, Data)});
            EXPECT_TRUE(bench.images[0] == imageOf(bench.device));
        }
    }
}

// The line test inverts every level; behind a box that inverts them back the device sees the same
// commands, and its words come back as they are.
TEST(Wire, InvertedLinesThroughAnInvertingBoxReadTheSameWords) {
    WireBench bench({}, 2, true);
    bench.link.setInvertLines();
    for (uint32_t i = 0; i < Prog; ++i)
        bench.device.program[i] = static_cast<uint16_t>((i * 0x2F1B) & 0x3FFF);
    bench.ops.ReadID1Click();
    bench.ops.ReadDevice1Click();
    expectSessions(bench, {readIdSteps(), readAllSteps(Prog, Data)});
    EXPECT_TRUE(bench.images[0] == imageOf(bench.device));
    EXPECT_TRUE(bench.sink.hasHistory("... ID = 0560"));
}

TEST(Wire, WriteSendsEachWordWithItsWriteCycleAndAddress) {
    const std::vector<WriteCase> cases = {
        {"plain", {false, false, false, 3, true, false}},
        {"read-back", {false, false, true, 3, true, false}},
        {"no early stop", {false, false, false, 3, false, false}},
        {"read-back, no early stop", {false, false, true, 3, false, false}},
        {"ID check", {true, false, false, 3, true, false}},
        {"bulk erase", {false, true, true, 3, true, false}},
        {"ID check, bulk erase, verify after", {true, true, true, 3, true, true}},
        {"read-back, RTS data, DSR", {false, false, true, 3, true, false}, {false, true}},
        {"read-back, DTR data, DSR", {false, false, true, 3, true, false}, {true, false}},
        {"read-back, RTS data, CTS", {false, false, true, 3, true, false}, {false, false}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        WireBench bench(c.roles);
        const ImageSet image = testImage();
        putPartOfImage(bench.device, image);
        bench.device.config[7] = 0x3FF0;
        ImageSet before = imageOf(bench.device);
        bench.images[0] = image;
        bench.sink.showImageBoxes(ShowImage(image, Prog, Data));
        bench.ops.WriteDevice1Click(c.options);

        std::vector<Steps> expected;
        if (c.options.checkIdBeforeProgram)
            expected.push_back(readIdSteps());
        if (c.options.bulkEraseBeforeProgram) {
            expected.push_back(readIdSteps());
            expected.push_back(eraseSteps(2));
            before = ImageSet();
            before.config[6] = IdWord;
        }
        expected.push_back(writeSteps(image, before, c.options));
        if (c.options.verifyAfterProgram)
            expected.push_back(readAllSteps(Prog, Data));
        expectSessions(bench, expected);

        ImageSet written = image;
        EXPECT_TRUE(imageOf(bench.device) == written);
        EXPECT_TRUE(bench.ops.WriteOk);
    }
}

// A program word read from a file may hold bits 14 and 15; only its 14 bits go into the frame, and the
// stop bit stays 0.
TEST(Wire, WordAboveFourteenBitsLoadsItsFourteenBits) {
    WireBench bench;
    ImageSet image;
    image.program[0] = 0xC123;
    image.program[1] = 0xFFFF;
    image.program[2] = 0x4000;
    image.config = {0, 0, 0, 0, 0x3FFF, 0x3FFF, IdWord, 0x3FFF};
    bench.images[0] = image;
    bench.sink.showImageBoxes(ShowImage(image, Prog, Data));
    WriteOptions options{false, false, false, 3, true, false};
    bench.ops.WriteDevice1Click(options);
    const Steps sent = commandSessions(bench.port.decoder).at(0);
    const Steps head(sent.begin(), sent.begin() + 11);
    EXPECT_EQ(
        firstDifference({{4}, {2, 0x0123}, {8}, {6}, {4}, {2, 0x3FFF}, {8}, {6}, {4}, {2, 0}, {8}}, head),
        "");
    EXPECT_EQ(bench.faults(), std::vector<std::string>{});
    EXPECT_EQ(bench.device.program[0], 0x0123);
    EXPECT_EQ(bench.device.program[2], 0);
}

// A word that takes its value only at a later attempt is loaded and programmed again, each time with its
// write cycle, until it reads back or the attempts are used up; then nothing more is clocked in.
TEST(Wire, WriteRepeatsAWordUntilItReadsBackAndStopsAfterTheAttempts) {
    struct Case {
        const char* name;
        uint32_t address; // address counter of the tired cell
        int cyclesNeeded;
        int retries;
        Steps tail; // what the write sends for that cell, from its read (if any) on
        bool ok;
    };
    const ImageSet image = testImage();
    const int w5 = image.program[5];
    const int d2 = image.data[2];
    const int c7 = image.config[7];
    const Steps once{{2, w5}, {8}, {4}};
    auto times = [](const Steps& s, int n) {
        Steps all;
        for (int i = 0; i < n; ++i)
            append(all, s);
        return all;
    };
    const std::vector<Case> cases = {
        {"word 5 at the second attempt", 5, 2, 3, times(once, 2), true},
        {"word 5 at the third attempt", 5, 3, 3, times(once, 3), true},
        {"word 5 never within 3 attempts", 5, 4, 3, times(once, 3), false},
        {"word 5 with 0 retries, one attempt", 5, 2, 0, once, false},
        {"data byte 2 never", Prog + 2, 9, 2, times(Steps{{3, d2}, {8}, {5}}, 2), false},
        {"configuration word 7 never", 0x2007, 9, 2, times(Steps{{2, c7}, {8}, {4}}, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireBench bench;
        bench.device.cyclesNeeded[c.address] = c.cyclesNeeded;
        bench.images[0] = image;
        bench.sink.showImageBoxes(ShowImage(image, Prog, Data));
        WriteOptions options{false, false, true, c.retries, true, false};
        bench.ops.WriteDevice1Click(options);

        // The fault-free write with the cell's attempts in place of its single one.
        Steps expected = writeSteps(image, ImageSet(), options);
        Steps sent = commandSessions(bench.port.decoder).at(0);
        size_t cell = 0; // the cell's load in the fault-free write
        uint32_t counter = 0;
        for (; cell < expected.size(); ++cell) {
            if (expected[cell].code == 0)
                counter = 0x2000;
            if (counter == c.address && (expected[cell].code == 2 || expected[cell].code == 3))
                break;
            if (expected[cell].code == 6)
                ++counter;
        }
        ASSERT_LT(cell, expected.size());
        Steps want(expected.begin(), expected.begin() + static_cast<long>(cell));
        append(want, c.tail);
        if (c.ok)
            want.insert(want.end(), expected.begin() + static_cast<long>(cell) + 3, expected.end());
        EXPECT_EQ(firstDifference(want, sent), "");
        EXPECT_EQ(bench.faults(), std::vector<std::string>{});
        EXPECT_EQ(bench.ops.WriteOk, c.ok);
    }
}

// A user who closes the progress window just after a word's BeginProgramming stops the write there: no
// further clock, and programming mode is left only after the write cycle.
TEST(Wire, CancelAfterBeginProgrammingWaitsOutTheCycleAndClocksNoMore) {
    for (int nth : {1, 12, 20}) {
        SCOPED_TRACE("after BeginProgramming " + std::to_string(nth));
        WireBench bench;
        const ImageSet image = testImage();
        bench.images[0] = image;
        bench.sink.showImageBoxes(ShowImage(image, Prog, Data));
        int begins = 0;
        bench.port.afterCommand = [&](const WireCommand& c) {
            if (c.code == 8 && ++begins == nth)
                bench.link.cancel();
        };
        WriteOptions options{false, false, true, 3, true, false};
        bench.ops.WriteDevice1Click(options);
        Steps sent = commandSessions(bench.port.decoder).at(0);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().code, 8);
        EXPECT_EQ(bench.faults(), std::vector<std::string>{});
        EXPECT_FALSE(bench.ops.WriteOk);
    }
}

// The simulated box behind a tap: the commands our decoder reads off the port must be those the simulated
// device took, with the same words, at the addresses our own device counts.
struct SimBench {
    explicit SimBench(WireRoles roles = {})
        : box(clock, simDevice(), simOptions(roles)), tap(box, clock), link(tap, clock, sink),
          ops(link, sink, images, params), roles(roles) {
        params = wireParams();
        link.setLineRoles(roles.dtrIsData, roles.dtrOnCts);
        link.setPortNumber(2);
        link.CalibrateDelay();
        box.device().setLogging(true);
        sink.answer = [](const std::string&) { return Answer::Yes; };
    }
    static SimDeviceSpec simDevice() {
        SimDeviceSpec device;
        device.programWords = Prog;
        device.dataBytes = Data;
        device.idWord = IdWord;
        return device;
    }
    static SimBoxOptions simOptions(WireRoles roles) {
        SimBoxOptions options;
        options.dtrIsData = roles.dtrIsData;
        options.dtrOnCts = roles.dtrOnCts;
        return options;
    }

    VirtualClock clock;
    SimulatedBox box;
    WireTapPort tap;
    RecordingSink sink;
    Link link;
    ImageBuffer images;
    DeviceParams params;
    DeviceOperations ops;
    WireRoles roles;
};

// Our reading of a capture as the simulated device logs commands: code, word and address counter.
std::vector<SimCommandRecord> replayAsLog(const WireDecoder& decoder, WireDevice& device) {
    std::vector<SimCommandRecord> log;
    for (const WireSession& s : decoder.sessions()) {
        device.powerUp();
        for (const WireCommand& c : s.commands) {
            device.execute(c);
            bool withData = wireCarriesData(c.code);
            log.push_back(
                SimCommandRecord{c.code, static_cast<uint16_t>(withData ? c.word : 0), device.counter(), 0});
        }
        device.powerDown(s.exitAt);
    }
    return log;
}

TEST(Wire, SimulatorTakesTheCommandsTheDecoderReads) {
    struct Case {
        const char* name;
        WireRoles roles;
        std::function<void(SimBench&)> run;
    };
    const WriteOptions everything{true, true, true, 3, true, true};
    const WriteOptions plain{false, false, false, 3, false, false};
    const std::vector<Case> cases = {
        {"read", {}, [](SimBench& b) { b.ops.ReadDevice1Click(); }},
        {"read, RTS data, DSR", {false, true}, [](SimBench& b) { b.ops.ReadDevice1Click(); }},
        {"read, DTR data, DSR", {true, false}, [](SimBench& b) { b.ops.ReadDevice1Click(); }},
        {"read, RTS data, CTS", {false, false}, [](SimBench& b) { b.ops.ReadDevice1Click(); }},
        {"read ID", {}, [](SimBench& b) { b.ops.ReadID1Click(); }},
        {"erase", {}, [](SimBench& b) { b.ops.EraseDevice1Click(); }},
        {"write with everything", {}, [&](SimBench& b) { b.ops.WriteDevice1Click(everything); }},
        {"plain write, RTS data", {false, true}, [&](SimBench& b) { b.ops.WriteDevice1Click(plain); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimBench bench(c.roles);
        const ImageSet image = testImage();
        std::copy(image.program.begin(), image.program.begin() + 20, bench.box.device().program().begin());
        bench.box.device().config()[0] = 0x9;
        bench.images[0] = image;
        bench.sink.showImageBoxes(ShowImage(image, Prog, Data));
        WireDevice ours(Prog, Data, IdWord, 2);
        std::copy(bench.box.device().program().begin(), bench.box.device().program().end(),
                  ours.program.begin());
        ours.config = bench.box.device().config();

        c.run(bench);

        WireDecoder decoder = decodeCapture(bench.tap.capture, c.roles);
        EXPECT_EQ(decoder.faults(), std::vector<std::string>{});
        std::vector<SimCommandRecord> read = replayAsLog(decoder, ours);
        std::vector<SimCommandRecord> logged = bench.box.device().commandLog();
        for (SimCommandRecord& r : logged)
            r.micros = 0;
        ASSERT_EQ(read.size(), logged.size());
        for (size_t i = 0; i < read.size(); ++i) {
            // The simulator logs an increment with the counter before it, a read with the word it drove.
            uint32_t ourAddress = read[i].code == 6 ? read[i].address - 1 : read[i].address;
            ASSERT_EQ(read[i].code, logged[i].code) << "command " << i;
            EXPECT_EQ(read[i].data, logged[i].data) << "command " << i << " " << describe(read[i].code, -1);
            EXPECT_EQ(ourAddress, logged[i].address) << "command " << i << " " << describe(read[i].code, -1);
        }
        EXPECT_EQ(ours.program, bench.box.device().program());
        EXPECT_EQ(ours.data, bench.box.device().data());
        EXPECT_EQ(ours.config, bench.box.device().config());
        EXPECT_EQ(bench.box.device().errors().total(), 0);
    }
}

// Our own programmer side: drives the simulated box's lines bit by bit as the protocol describes, with room
// to make one mistake a device would not take.
struct WireDriver {
    SimulatedBox& box;
    VirtualClock& clock;
    WireRoles roles;

    void dataLine(bool level) { roles.dtrIsData ? box.setDTR(level) : box.setRTS(level); }
    void clockLine(bool level) { roles.dtrIsData ? box.setRTS(level) : box.setDTR(level); }
    void wait(uint64_t micros) { clock.advance(micros); }

    void enter(PortFormat format = PortFormat{}, size_t bytes = 100, bool waitForVoltage = true) {
        box.open(2);
        clockLine(false);
        dataLine(false);
        box.setFormat(format);
        std::vector<uint8_t> burst(bytes, 0xFF);
        box.send(burst.data(), burst.size());
        while (waitForVoltage && box.outputFree() != box.outputBufferSize())
            wait(1000);
        dataLine(true);
        wait(100);
    }
    // One clock cycle; `wiggle` changes the data line while the clock is high. Returns the data input as
    // sampled while the clock is high.
    bool cycle(bool bit, bool wiggle = false) {
        dataLine(bit);
        wait(20);
        clockLine(true);
        wait(30);
        if (wiggle) {
            dataLine(!bit);
            wait(5);
            dataLine(bit);
        }
        bool sampled = (box.lineStatus() & roles.dataInput()) != 0;
        clockLine(false);
        wait(20);
        dataLine(true);
        return sampled;
    }
    // Shifts `count` bits of `value` out, least significant first; the bits sampled in cycles 7 to 20.
    uint16_t frame(uint32_t value, int count, int wiggleAt = -1) {
        uint32_t got = 0;
        for (int i = 0; i < count; ++i)
            if (cycle((value >> i) & 1u, i == wiggleAt) && i >= 7 && i <= 20)
                got |= 1u << (i - 7);
        wait(50);
        return static_cast<uint16_t>(got);
    }
    void command(uint8_t code) { frame(code, 6); }
    void load(uint8_t code, uint32_t word, uint32_t startStop = 0) {
        frame(code | ((word & 0x3FFF) << 7) | startStop, 22);
    }
    uint16_t read(uint8_t code) { return frame(code | 0x3FFFC0u, 22); }
};

// What the simulated device must refuse, and what it must take, each shifted in by our own driver.
TEST(Wire, SimulatorRefusesWhatADeviceWouldNot) {
    struct Case {
        const char* name;
        std::function<void(WireDriver&)> run;
        int ProtocolErrors::*counter; // null: no mistake at all
    };
    const uint32_t writeCycle = 2500; // longer than the simulated cycle
    const std::vector<Case> cases = {
        {"a load, its programming cycle waited out, a read",
         [&](WireDriver& d) {
             d.load(2, 0x1234);
             d.command(8);
             d.wait(writeCycle);
             d.command(6);
             d.read(4);
         },
         nullptr},
        {"the data line changed while the clock is high", [](WireDriver& d) { d.frame(6, 6, 3); },
         &ProtocolErrors::dataChangedWhileClockHigh},
        {"a load whose stop bit is 1", [](WireDriver& d) { d.load(2, 0x1234, 1u << 21); },
         &ProtocolErrors::badStartOrStopBits},
        {"a load whose start bit is 1", [](WireDriver& d) { d.load(2, 0x1234, 1u << 6); },
         &ProtocolErrors::badStartOrStopBits},
        {"command 9", [](WireDriver& d) { d.command(9); }, &ProtocolErrors::unknownCommands},
        {"command 63", [](WireDriver& d) { d.command(63); }, &ProtocolErrors::unknownCommands},
        {"a command inside the programming cycle",
         [](WireDriver& d) {
             d.load(2, 0x1234);
             d.command(8);
             d.wait(500);
             d.command(6);
         },
         &ProtocolErrors::commandsDuringWriteCycle},
        {"a bulk erase not closed by its two steps",
         [&](WireDriver& d) {
             d.load(0, 0x3FFF);
             for (int k = 0; k < 7; ++k)
                 d.command(6);
             d.command(1);
             d.command(7);
             d.command(8);
             d.wait(writeCycle);
             d.command(6);
         },
         &ProtocolErrors::eraseSequence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        SimulatedBox box(clock, SimBench::simDevice());
        WireDriver driver{box, clock, {}};
        driver.enter();
        c.run(driver);
        const ProtocolErrors& errors = box.device().errors();
        if (c.counter)
            EXPECT_GE(errors.*c.counter, 1);
        else
            EXPECT_EQ(errors.total(), 0);
    }
}

// A word goes in and comes out least significant bit first, at the address the increments give.
TEST(Wire, SimulatorLatchesAndDrivesWordsLeastSignificantBitFirst) {
    VirtualClock clock;
    SimulatedBox box(clock, SimBench::simDevice());
    box.device().program()[3] = 0x2C81;
    WireDriver d{box, clock, {}};
    d.enter();
    d.load(2, 0x1234);
    d.command(8);
    d.wait(2500);
    for (int i = 0; i < 3; ++i)
        d.command(6);
    EXPECT_EQ(d.read(4), 0x2C81);
    EXPECT_EQ(box.device().program()[0], 0x1234);
    EXPECT_EQ(box.device().errors().total(), 0);
}

// Without a whole burst of 0xFF at 1200 baud 8N2 behind it the device has no programming voltage.
TEST(Wire, SimulatorTakesNoClockWithoutTheVoltage) {
    struct Case {
        const char* name;
        PortFormat format;
        size_t bytes;
        bool waitForVoltage;
    };
    const std::vector<Case> cases = {
        {"99 bytes", PortFormat{}, 99, true},
        {"9600 baud", PortFormat{9600, 8, Parity::None, 2}, 100, true},
        {"one stop bit", PortFormat{1200, 8, Parity::None, 1}, 100, true},
        {"even parity", PortFormat{1200, 8, Parity::Even, 2}, 100, true},
        {"clock before the burst has gone out", PortFormat{}, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        SimulatedBox box(clock, SimBench::simDevice());
        WireDriver d{box, clock, {}};
        d.enter(c.format, c.bytes, c.waitForVoltage);
        d.command(6);
        EXPECT_GE(box.device().errors().clockWithoutVoltage, 1);
    }
}

} // namespace
