// The simulated box and device themselves: wiring, the voltage burst, the mistakes they flag, code
// protection, the receive side in run position and the memory file.
#include "HexImage.h"
#include "ScratchDir.h"
#include "SimDeviceFile.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(SimulatedBox, IsSelectedByASimPortPath) {
    EXPECT_EQ(simulatedBoxFile("sim:/tmp/device.hex"), "/tmp/device.hex");
    EXPECT_EQ(simulatedBoxFile("sim:"), "");
    // A result of nullopt stands for an ordinary port. The prefix is matched by case, so "SIM:x"
    // below is taken as a port name as well.
    EXPECT_EQ(simulatedBoxFile("/dev/ttyUSB0"), std::nullopt);
    EXPECT_EQ(simulatedBoxFile("SIM:x"), std::nullopt);
}

TEST(SimulatedBox, ASlowAdapterStillCarriesARoundTrip) {
    SimBoxOptions options;
    // The delay goes in through the constructor because SimFixture calibrates the link at the end
    // of its own; set later through box.options(), it would come after that calibration.
    options.echoDelayMicros = 200;
    SimFixture f(SimFixture::smallDevice(), options);
    f.showImage(SimFixture::testImage());
    WriteOptions o;
    o.verifyDuringProgram = true;
    o.verifyAfterProgram = true;
    f.ops.WriteDevice1Click(o);
    EXPECT_TRUE(f.sink.hasHistory("... ok"));
    EXPECT_TRUE(f.sink.hasHistory("... Verify Ok"));
    // The verify shows that the right words arrived, the error count that no protocol rule was
    // broken on the way.
    EXPECT_EQ(f.box.device().errors().total(), 0);
}

TEST(SimulatedBox, AMiswiredBoxTimesOut) {
    SimFixture f;
    // Changing the box's options alone leaves the link with its old roles. setRoles would change
    // both sides and the mismatch would be gone.
    f.box.options().dtrOnCts = false; // the PC still expects DTR back on CTS
    f.ops.ReadDevice1Click();
    EXPECT_EQ(f.sink.historyLines,
              (std::vector<std::string>{"", "Device Read",
                                        "... time-out, no answer from the programmer box on COM2",
                                        "... Read aborted, image unchanged"}));
    EXPECT_FALSE(f.box.isOpen());
}

TEST(SimulatedBox, AnInvertingBoxAnswersOnlyWithInvertedLines) {
    SimBoxOptions options;
    options.inverting = true;
    SimFixture plain(SimFixture::smallDevice(), options);
    plain.ops.ReadID1Click();
    // The echoes come back as driven, but the device sees every level inverted.
    EXPECT_TRUE(plain.sink.hasHistory("... Device ID not correct"));
    // The programmer changes the data while its own clock is low, which this device sees as high,
    // so even ordinary frames break the rule.
    EXPECT_GT(plain.box.device().errors().dataChangedWhileClockHigh, 0);

    SimFixture inverted(SimFixture::smallDevice(), options);
    inverted.link.setInvertLines();
    inverted.ops.ReadID1Click();
    // The port stays open between the two reads, so the second one shows that a new burst is sent
    // all the same. The device holds 0x0562; the fixture's mask 0x3FE0 drops the low five bits,
    // which leaves the 0560 in the history.
    inverted.ops.ReadID1Click();
    EXPECT_EQ(inverted.sink.historyLines, (std::vector<std::string>{"", "Device-ID Read", "... ID = 0560", "",
                                                                    "Device-ID Read", "... ID = 0560"}));
    EXPECT_TRUE(inverted.box.isOpen()) << "inverted lines keep the port open";
    EXPECT_EQ(inverted.box.modeEntries().size(), 2u) << "each entry bursts again";
    EXPECT_EQ(inverted.box.device().errors().total(), 0);
}

struct BurstCase {
    const char* label;
    size_t bytes;
    uint8_t value;
    int stopBits;
    bool purged;
    bool runPosition;
    // Entries into programming mode once the bytes have had time to go out. Each full 100 bytes
    // make one, so 250 bytes make two and the last 50 none.
    size_t entries;
};

const BurstCase burstCases[] = {
    {"100 bytes of 0xFF at 1200 8N2", 100, 0xFF, 2, false, false, 1},
    {"99 bytes", 99, 0xFF, 2, false, false, 0},
    {"250 bytes: two bursts", 250, 0xFF, 2, false, false, 2},
    {"another value", 100, 0xFE, 2, false, false, 0},
    {"one stop bit", 100, 0xFF, 1, false, false, 0},
    {"purged before they went out", 100, 0xFF, 2, true, false, 0},
    {"the switch in run position", 100, 0xFF, 2, false, true, 0},
};

TEST(SimulatedBox, TheVoltageComesOnlyFromBytesReallySent) {
    for (const BurstCase& c : burstCases) {
        SCOPED_TRACE(c.label);
        VirtualClock clock;
        SimulatedBox box(clock);
        box.options().runPosition = c.runPosition;
        PortFormat format;
        format.stopBits = c.stopBits;
        box.setFormat(format);
        ASSERT_TRUE(box.open(1));
        std::vector<uint8_t> bytes(c.bytes, c.value);
        ASSERT_TRUE(box.send(bytes.data(), bytes.size()));
        // No time has passed since send, so the whole block still occupies the 2048 bytes of the
        // output buffer.
        EXPECT_EQ(box.outputFree(), 2048 - c.bytes);
        if (c.purged)
            box.purge();
        // The longest row needs 250 * 11 / 1200 = 2.29 s, so 4 s are enough for the whole table.
        clock.advance(4'000'000);
        EXPECT_EQ(box.outputFree(), 2048u);
        EXPECT_EQ(box.modeEntries().size(), c.entries);
        EXPECT_EQ(box.sentBytes().size(), c.purged ? 0 : c.bytes);
    }
    VirtualClock clock;
    // No format is set here: the timing below relies on a new box starting at 1200 baud with 11
    // bits a character.
    SimulatedBox box(clock);
    box.open(1);
    std::vector<uint8_t> burst(100, 0xFF);
    box.send(burst.data(), burst.size());
    // 100 * 11 / 1200 s is 916.67 ms, so 916 ms stops just short of the last stop bit and the 1 ms
    // added below passes it.
    clock.advance(916'000);
    box.outputFree();
    EXPECT_TRUE(box.modeEntries().empty()) << "100 characters of 11 bits take 917 ms";
    clock.advance(1'000);
    box.outputFree();
    EXPECT_EQ(box.modeEntries().size(), 1u);
}

TEST(SimulatedBox, InRunPositionTheDeviceAnswersWhilePollingRuns) {
    VirtualClock clock;
    SimulatedBox box(clock);
    box.options().runPosition = true;
    std::vector<uint8_t> received;
    box.setReceiveHandler(
        [&](const uint8_t* bytes, size_t count) { received.insert(received.end(), bytes, bytes + count); });
    // The event goes on calling poll during the pause too, so the empty result below shows that
    // the box itself holds the bytes back.
    clock.every(100'000, [&] { box.poll(); });
    box.open(1);
    const uint8_t bytes[] = {0x41, 0x00};
    box.pausePolling();
    box.send(bytes, 2);
    for (int i = 0; i < 300'000; ++i)
        clock.pump();
    EXPECT_TRUE(received.empty()) << "polling paused";
    box.resumePolling();
    for (int i = 0; i < 100'000; ++i)
        clock.pump();
    // The pause delays the bytes without losing or reordering them, and the zero byte counts like
    // any other.
    EXPECT_EQ(received, (std::vector<uint8_t>{0x41, 0x00}));
}

// A device that goes on talking while nobody polls (RunMode without the debug window) fills the box's
// input queue and no more, as on a system port: the bytes were held for ever, and the box grew with every
// byte of a run of days.
TEST(SimulatedBox, HoldsNoMoreReceivedBytesThanItsInputQueueWhileNobodyPolls) {
    const struct {
        const char* label;
        bool echoed; // sent and answered by the running device, else handed in as the device's own
    } cases[] = {{"echoes of bytes sent", true}, {"bytes the device sends", false}};
    // Has to stay above inputBufferSize: with fewer bytes nothing would overflow, and the count
    // expected after the pause could not be reached.
    constexpr size_t kArriving = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VirtualClock clock;
        SimulatedBox box(clock);
        box.options().runPosition = true;
        size_t received = 0;
        box.setReceiveHandler([&](const uint8_t*, size_t count) { received += count; });
        clock.every(100'000, [&] { box.poll(); });
        const auto runFor = [&](uint64_t micros) {
            // The end is worked out once, before the first pump. Time moves by pumps, so the poll
            // event hooked to the clock runs on the way.
            for (const uint64_t end = clock.micros() + micros; clock.micros() < end;)
                clock.pump();
        };
        ASSERT_TRUE(box.open(1));
        box.pausePolling();
        PortFormat fast;
        // Even at 11 bits a character, 5000 bytes take 0.48 s at this rate and fit into the one
        // second run below; at 1200 baud they would need 46 s.
        fast.baudRate = 115200;
        box.setFormat(fast);
        const std::vector<uint8_t> bytes(kArriving, 0x55);
        if (c.echoed)
            ASSERT_TRUE(box.send(bytes.data(), bytes.size()));
        else
            box.injectReceived(bytes);
        runFor(1'000'000);
        EXPECT_EQ(received, 0u) << "polling paused";
        box.resumePolling();
        runFor(200'000);
        // An exact count: the bytes beyond the queue are dropped, and the check after the next
        // byte shows that they do not turn up later either.
        EXPECT_EQ(received, box.options().inputBufferSize);
        // Once read, the queue takes bytes again.
        box.injectReceived({0x41});
        runFor(200'000);
        EXPECT_EQ(received, box.options().inputBufferSize + 1);
    }
}

// Starts in programming mode, so that a test can send single frames or move single lines. The
// check is an EXPECT because ASSERT returns from its function and cannot be used in a constructor.
struct ProtocolFixture : SimFixture {
    ProtocolFixture() { EXPECT_TRUE(link.EnterProgramMode()); }
    const ProtocolErrors& errors() { return box.device().errors(); }
};

// Each block builds its own box because the counts add up: a second mistake in the same block is
// expected as 2, not as 1.
TEST(SimulatedDevice, FlagsTheProgrammersMistakes) {
    {
        ProtocolFixture f;
        // Command codes end at 8, so 9 is the first unknown one, and 63 is the highest that six
        // bits can hold.
        f.link.TransferBits(9, 6);
        EXPECT_EQ(f.errors().unknownCommands, 1);
        f.link.TransferBits(63, 6);
        EXPECT_EQ(f.errors().unknownCommands, 2);
    }
    {
        ProtocolFixture f;
        f.box.setRTS(true); // the clock
        f.box.setDTR(false);
        EXPECT_EQ(f.errors().dataChangedWhileClockHigh, 1);
    }
    {
        ProtocolFixture f;
        // A load frame has 22 bits: six of command, the start bit 6, the data in bits 7 to 20 and
        // the stop bit 21. A load sends its stop bit as 0, so setting bit 21 spoils that bit
        // alone.
        f.link.TransferBits(loadFrame(DeviceCommand::LoadProgramWord, 0x1234) | 1u << 21, 22);
        EXPECT_EQ(f.errors().badStartOrStopBits, 1);
    }
    {
        ProtocolFixture f;
        f.link.send(DeviceCommand::EraseStep1);
        f.link.send(DeviceCommand::EraseStep2);
        f.link.send(DeviceCommand::BeginProgramming); // without its load at 0x2007
        EXPECT_EQ(f.errors().eraseSequence, 1);
        // With a data load in front, the two steps and BeginProgramming form a valid erase of data
        // memory, so the one further error comes from the command after it.
        f.link.load(DeviceCommand::LoadDataByte, 0x3FFF);
        f.link.send(DeviceCommand::EraseStep1);
        f.link.send(DeviceCommand::EraseStep2);
        f.link.send(DeviceCommand::BeginProgramming);
        // Outlasts the small device's erase cycle of 1800 us, so that the next command is wrong
        // for its place in the sequence and not for coming too early.
        f.link.WaitMs(2);
        f.link.send(DeviceCommand::IncrementAddress); // not closed by EraseStep1, EraseStep2
        EXPECT_EQ(f.errors().eraseSequence, 2);
    }
    {
        VirtualClock clock;
        SimulatedBox box(clock);
        box.open(1);
        box.setRTS(true);
        EXPECT_EQ(box.device().errors().clockWithoutVoltage, 1);
    }
}

TEST(SimulatedDevice, ACommandDuringTheWriteCycleSpoilsTheWord) {
    SimDeviceSpec spec = SimFixture::smallDevice();
    spec.writeCycleMicros = 3000; // longer than the table's 2 ms
    SimFixture f(spec);
    f.showImage(SimFixture::testImage());
    WriteOptions o;
    o.verifyDuringProgram = true;
    f.ops.WriteDevice1Click(o);
    EXPECT_EQ(f.sink.historyLines.back(), "... aborted, nr. retries = 2");
    EXPECT_TRUE(f.sink.hasProgress("ERROR, writing address 0000"));
    // Three fits one first try and the two retries in the history, each followed too soon by the
    // command that reads the word back.
    EXPECT_EQ(f.box.device().errors().commandsDuringWriteCycle, 3);
    // The test image has 0x0055 in word 0, not the blank 0x3FFF, so a word left blank would also
    // count as spoilt.
    EXPECT_NE(f.box.device().program()[0], SimFixture::testImage().program[0]);
}

// A device table entry whose write cycle is 4 ms, written through a box whose memory file gives the
// device's own cycle times: the default is fast enough; a slower device is spoilt as a real one would be,
// while the write, which reads nothing back, cannot tell.
struct CycleCase {
    const char* label;
    const char* fileLines;
    // Whether the device's cycle ends within the 4 ms that the programmer waits. The verify, the
    // memories and both of the device's counters must agree with it.
    bool cyclesCompleted;
};

const CycleCase cycleCases[] = {
    {"no cycles line: the 2 ms default", "", true},
    {"a device as fast as its entry", "cycles write=4 erase=4\r\n", true},
    {"a device slower than its entry", "cycles write=8 erase=8\r\n", false},
};

TEST(SimulatedDevice, ItsCycleTimesComeFromTheMemoryFile) {
    for (const CycleCase& c : cycleCases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        dir.write("device.hex", std::string(c.fileLines) + ":00000001FF\r\n");
        SimDeviceSpec spec = SimFixture::smallDevice();
        // smallDevice sets 1500 and 1800 us. The row without a cycles line is about the default of
        // 2 ms, so both times go back to it before the file is read.
        spec.writeCycleMicros = SimDeviceSpec{}.writeCycleMicros;
        spec.eraseCycleMicros = SimDeviceSpec{}.eraseCycleMicros;
        SimFixture f(spec);
        std::string error;
        ASSERT_TRUE(f.box.keepMemoriesIn(dir / "device.hex", error)) << error;
        f.device.wait = 4;
        f.showImage(SimFixture::testImage());
        WriteOptions o;
        o.verifyAfterProgram = true;
        f.ops.WriteDevice1Click(o);
        EXPECT_TRUE(f.sink.hasHistory("... ok"));
        EXPECT_EQ(f.sink.hasHistory("... Verify Ok"), c.cyclesCompleted);
        EXPECT_EQ(sameOnDevice(f.deviceImage(), SimFixture::testImage()), c.cyclesCompleted);
        EXPECT_EQ(f.box.device().interruptedCycles() == 0, c.cyclesCompleted);
        EXPECT_EQ(f.box.device().errors().commandsDuringWriteCycle == 0, c.cyclesCompleted);
    }
}

TEST(SimulatedDevice, ACodeProtectedDeviceReadsZeroUntilErased) {
    SimFixture f;
    ImageSet image = SimFixture::testImage();
    image.config[7] = 0x3F01;
    // Puts the image straight into the memories, past the programmer, so the device is protected
    // before its first read.
    f.putOnDevice(image);
    f.ops.ReadDevice1Click();
    EXPECT_TRUE(f.sink.hasHistory("... done"));
    // The device holds 0x0178 in word 1 and 20 in data byte 1, so these zeros come from the
    // protection and not from the cells.
    EXPECT_EQ(f.images[0].program[1], 0);
    EXPECT_EQ(f.images[0].data[1], 0);
    EXPECT_EQ(f.images[0].config[7], 0x3F01) << "the configuration stays readable";
    f.ops.EraseDevice1Click();
    EXPECT_FALSE(f.box.device().isProtected());
    f.ops.ReadDevice1Click();
    // The blank value, unlike zero, shows that the cells can be read again and that the erase has
    // cleared them.
    EXPECT_EQ(f.images[0].program[1], 0x3FFF);
}

TEST(SimulatedDevice, AReadAcrossTheWrapOfTheTickCounter) {
    // Starts 1500 ms before the 32-bit millisecond counter reaches its last value. The product
    // needs 64 bits, hence the cast. SimFixture makes its clock without a start time, so the parts
    // are wired by hand here.
    VirtualClock clock((uint64_t{0xFFFFFFFF} - 1500) * 1000);
    SimulatedBox box(clock, SimFixture::smallDevice());
    RecordingSink sink;
    Link link(box, clock, sink);
    ImageBuffer images;
    DeviceParams device = SimFixture::smallParams();
    DeviceOperations ops(link, sink, images, device);
    link.CalibrateDelay();
    box.device().program()[0] = 0x0123;
    ops.ReadDevice1Click();
    // Each read sends a burst of 917 ms, so two of them are sure to pass the 1500 ms left before
    // the wrap.
    ops.ReadDevice1Click();
    EXPECT_LT(clock.ticks(), 10'000u) << "the counter has wrapped";
    EXPECT_EQ(sink.historyLines,
              (std::vector<std::string>{"", "Device Read", "... done", "", "Device Read", "... done"}));
    EXPECT_EQ(images[0].program[0], 0x0123);
}

TEST(SimDeviceFile, TheMemoriesAsAHexFileOfTheirOwn) {
    SimDeviceSpec spec;
    spec.programWords = 12;
    spec.dataBytes = 2;
    SimulatedDevice device(spec);
    // Addresses in the file count bytes, two to a word with the low byte first. Word 9 is
    // therefore the 2301 in the record at 0x0010, which starts at word 8; the blank row of words 0
    // to 7 is left out.
    device.program()[9] = 0x0123;
    device.data()[1] = 0x45;
    // The configuration words stand at 0x4000, which is word 0x2000, and the data bytes at 0x4200,
    // one to a word, so 0x45 appears as 4500. Each record ends in the two's complement of its byte
    // sum: the first one adds up to 0x3F6, whose low byte F6 gives 0A.
    EXPECT_EQ(simDeviceText(device), "cycles write=2 erase=2\r\n"
                                     ":08001000FF3F2301FF3FFF3F0A\r\n"
                                     ":10400000FF3FFF3FFF3FFF3FFF3FFF3F6205FF3F97\r\n"
                                     ":04420000FF00450076\r\n"
                                     ":00000001FF\r\n");
    SimulatedDevice back(spec);
    std::string error;
    ASSERT_TRUE(readSimDeviceText(simDeviceText(device), back, error)) << error;
    EXPECT_EQ(back.program(), device.program());
    EXPECT_EQ(back.data(), device.data());
    EXPECT_EQ(back.config(), device.config());
}

// The memory file is one a user may edit, in an editor that writes its own line ends; its cycles line
// may be left out.
TEST(SimDeviceFile, ReadsTheSameMemoriesWhateverItsLineEnds) {
    SimDeviceSpec spec;
    spec.programWords = 24;
    spec.dataBytes = 2;
    // Words 1 and 17 lie in the first and third rows of eight, so the text has two program records
    // with a gap between their addresses.
    SimulatedDevice device(spec);
    device.program()[1] = 0x0123;
    device.program()[17] = 0x0456;
    device.config()[7] = 0x0789;
    device.data()[1] = 0x45;
    const std::string crLf = simDeviceText(device);
    const std::string records = crLf.substr(crLf.find("\r\n") + 2);
    // Gives line i the ending ends[i % ends.size()]. The text must consist of whole CR LF lines,
    // since `end + 2` counts on a line end being found.
    auto withLineEnds = [](const std::string& text, const std::vector<std::string>& ends) {
        std::string result;
        size_t line = 0;
        for (size_t start = 0; start < text.size(); ++line) {
            const size_t end = text.find("\r\n", start);
            result += text.substr(start, end - start) + ends[line % ends.size()];
            start = end + 2;
        }
        return result;
    };
    const std::pair<const char*, std::string> shapes[] = {
        {"CR LF", crLf},
        {"line feeds", withLineEnds(crLf, {"\n"})},
        {"carriage returns alone", withLineEnds(crLf, {"\r"})},
        {"carriage returns alone, no cycles line", withLineEnds(records, {"\r"})},
        {"a mix", withLineEnds(crLf, {"\n", "\r", "\r\n"})},
        {"no line end after the last line", crLf.substr(0, crLf.size() - 2)},
    };
    for (const auto& [label, text] : shapes) {
        SCOPED_TRACE(label);
        // A fresh device for each shape, so that no value can be left over from the shape before.
        SimulatedDevice back(SimDeviceSpec{spec.programWords, spec.dataBytes});
        std::string error;
        if (!readSimDeviceText(text, back, error)) {
            // A plain failure and `continue`, where ASSERT would end the test and leave the
            // remaining shapes untried.
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_EQ(back.program(), device.program());
        EXPECT_EQ(back.config(), device.config());
        EXPECT_EQ(back.data(), device.data());
    }
}

struct CyclesLineCase {
    const char* label;
    const char* line;
    uint32_t writeMicros; // 0 with an error
    uint32_t eraseMicros;
    // Empty when the line is accepted. Zero in writeMicros cannot tell that, because write=0 is a
    // valid time.
    const char* error;
};

// Times are in milliseconds and kept in whole microseconds: 0.25 becomes 250, while 1.0001 would
// need a tenth of a microsecond and is refused. The 1800 in some rows is smallDevice's own erase
// time.
const CyclesLineCase cyclesLineCases[] = {
    {"both times", "cycles write=4 erase=12", 4000, 12000, ""},
    {"decimals", "cycles erase=0.25 write=1.5", 1500, 250, ""},
    {"one left out keeps the device's", "cycles write=0", 0, 1800, ""},
    {"the longest", "cycles write=1000", 1'000'000, 1800, ""},
    {"too long", "cycles write=1000.001", 0, 0, "line 1: the write cycle is not a time of 0 to 1000 ms"},
    {"four decimals", "cycles erase=1.0001", 0, 0, "line 1: the erase cycle is not a time of 0 to 1000 ms"},
    {"no number", "cycles write=", 0, 0, "line 1: the write cycle is not a time of 0 to 1000 ms"},
    {"a sign", "cycles write=-1", 0, 0, "line 1: the write cycle is not a time of 0 to 1000 ms"},
    {"another word", "cycles read=2", 0, 0,
     "line 1: the cycles line takes write=MS and erase=MS, not 'read=2'"},
};

TEST(SimDeviceFile, ALineOfItsOwnGivesTheCycleTimes) {
    for (const CyclesLineCase& c : cyclesLineCases) {
        SCOPED_TRACE(c.label);
        SimulatedDevice device(SimFixture::smallDevice());
        device.program()[0] = 0x0123;
        std::string error;
        const std::string text = std::string(c.line) + "\r\n:00000001FF\r\n";
        EXPECT_EQ(readSimDeviceText(text, device, error), *c.error == 0);
        EXPECT_EQ(error, c.error);
        if (*c.error) {
            EXPECT_EQ(device.spec().writeCycleMicros, 1500u) << "nothing taken from a file that is refused";
            EXPECT_EQ(device.program()[0], 0x0123);
            continue;
        }
        EXPECT_EQ(device.spec().writeCycleMicros, c.writeMicros);
        EXPECT_EQ(device.spec().eraseCycleMicros, c.eraseMicros);
        // Starts with the default 2 ms for both cycles, which no accepted row uses, so matching
        // times must have come from the text.
        SimulatedDevice back(SimDeviceSpec{});
        ASSERT_TRUE(readSimDeviceText(simDeviceText(device), back, error)) << error;
        EXPECT_EQ(back.spec().writeCycleMicros, c.writeMicros) << "written back as read";
        EXPECT_EQ(back.spec().eraseCycleMicros, c.eraseMicros);
    }
}

TEST(SimDeviceFile, KeepsTheDeviceFromOneRunToTheNext) {
    ScratchDir dir;
    const std::string file = dir / "device.hex";
    std::string error;
    {
        SimFixture f;
        ASSERT_TRUE(f.box.keepMemoriesIn(file, error)) << error;
        f.ops.ReadDevice1Click();
        EXPECT_FALSE(fileExists(file)) << "an unchanged fresh device writes no file";
        f.showImage(SimFixture::testImage());
        f.ops.WriteDevice1Click(WriteOptions{});
        ASSERT_TRUE(fileExists(file)) << "written when the port closed";
    }
    SimFixture next;
    ASSERT_TRUE(next.box.keepMemoriesIn(file, error)) << error;
    // Compared before any read, so the memories were filled by keepMemoriesIn; the read after it
    // checks the same contents through the link.
    EXPECT_TRUE(sameOnDevice(next.deviceImage(), SimFixture::testImage()));
    next.ops.ReadDevice1Click();
    EXPECT_TRUE(sameOnDevice(next.images[0], SimFixture::testImage()));
}

// A memory file that cannot be written (its folder missing here) loses what the device was given at the
// end of the run: each operation that changed the device says so as it leaves programming mode.
TEST(SimDeviceFile, AFileThatCannotBeWrittenIsSaidAfterTheWrite) {
    ScratchDir dir;
    const std::string file = dir / "missing/device.hex";
    SimFixture f;
    std::string error;
    // A file that does not exist yet is no error, even with its folder missing. The trouble shows
    // when there is something to write.
    ASSERT_TRUE(f.box.keepMemoriesIn(file, error)) << error;
    f.ops.ReadDevice1Click();
    EXPECT_EQ(f.box.fileError(), "") << "a read changes nothing to keep";
    f.showImage(SimFixture::testImage());
    f.ops.WriteDevice1Click(WriteOptions{});
    // rfind from position 0 tests for a prefix; the reason that follows it is left open.
    ASSERT_EQ(f.box.fileError().rfind("simulated device file '" + file + "': ", 0), 0u) << f.box.fileError();
    EXPECT_TRUE(f.sink.hasHistory("... " + f.box.fileError()));
    EXPECT_TRUE(f.sink.hasHistory("... ok")) << "the device itself took the image";
    EXPECT_FALSE(fileExists(file));
}

TEST(SimDeviceFile, AFileThatIsNotSoundIsNeitherUsedNorOverwritten) {
    ScratchDir dir;
    const std::string file = dir / "device.hex";
    // The bytes add up to 0x69, so the right checksum would be 97.
    const std::string bad = ":0300000011223398\r\n";
    dir.write("device.hex", bad);
    {
        SimFixture f;
        std::string error;
        EXPECT_FALSE(f.box.keepMemoriesIn(file, error));
        EXPECT_EQ(error, "simulated device file '" + file + "': line 1: the checksum is wrong");
        // With the file refused the port does not open, so no operation can change the device and
        // then save it over the user's file.
        f.ops.ReadDevice1Click();
        EXPECT_TRUE(f.sink.hasHistory("ERROR, couldn't find commport COM2"));
    }
    // Checked after the fixture is gone, so a write during its destruction would be noticed too.
    EXPECT_EQ(readText(file), bad);

    SimulatedDevice device(SimFixture::smallDevice());
    std::string error;
    // The second record starts at byte 0x0100, which is word 128, the first one past the end. The
    // first record is sound and would set word 0 to 0x0001, so the blank word 0 below shows that a
    // file is taken whole or not at all.
    EXPECT_FALSE(readSimDeviceText(":020000000100FD\r\n:020100000100FC\r\n", device, error))
        << "beyond 128 words";
    EXPECT_EQ(error, "line 2: a byte lies outside the device's memories");
    EXPECT_EQ(device.program()[0], 0x3FFF) << "nothing taken from a file that is refused";
}

} // namespace
