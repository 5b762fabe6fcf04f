// A cancel in each phase of each operation, and a box that is not there: no success line, no result file,
// the commands enabled again, the port closed and the image as it was.
#include "ScratchDir.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Operation { Read, ReadId, Verify, Erase, Write };

// One row of the table: arm prepares the fixture just before the operation starts, either with a
// cancel at a chosen moment or with a box that does not answer. The options count only for
// Operation::Write.
struct CancelCase {
    const char* label;
    Operation operation;
    WriteOptions options;
    std::function<void(SimFixture&)> arm;
    bool writeSucceeds = false; // the cancel comes in the verify after a good write
};

// The outer lambda copies code and nth, because this function has returned long before the row is
// armed. The inner one holds the fixture by reference, which works because the fixture outlives
// the operation.
std::function<void(SimFixture&)> atCommand(DeviceCommand code, int nth) {
    return [=](SimFixture& f) { f.box.cancelAtCommand(code, nth, [&f] { f.link.cancel(); }); };
}

// For a phase that is told apart by its progress text rather than by a command. The whole line has
// to match, so a changed wording would mean that no cancel comes.
std::function<void(SimFixture&)> atPhase(std::string text) {
    return [=](SimFixture& f) {
        f.sink.onProgressText = [&f, text](const std::string& line) {
            if (line == text)
                f.link.cancel();
        };
    };
}

// The moment is counted from the arming, not from the building of the table: the fixture's clock
// is read when the returned function runs.
std::function<void(SimFixture&)> after(uint64_t micros) {
    return [=](SimFixture& f) { f.box.cancelAt(f.clock.micros() + micros, [&f] { f.link.cancel(); }); };
}

// No cancel is armed here; the operation has to end by itself through the time-out.
std::function<void(SimFixture&)> unplugged() {
    return [](SimFixture& f) { f.box.options().plugged = false; };
}

// Verifying during programming is on in every row built with this, so the write rows differ only
// in the three steps around the programming.
WriteOptions with(bool checkId, bool erase, bool verifyAfter = false) {
    WriteOptions o;
    o.verifyDuringProgram = true;
    o.checkIdBeforeProgram = checkId;
    o.bulkEraseBeforeProgram = erase;
    o.verifyAfterProgram = verifyAfter;
    return o;
}

// Rows are grouped by operation and place the cancel in the voltage burst, in waits, in reads, at
// loads and in write cycles. A command count picks the place within a phase: the tenth
// ReadProgramWord falls inside program memory, not at its start. Times are microseconds, so
// 1'500'000 is 1.5 seconds after the start.
std::vector<CancelCase> cancelCases() {
    using C = DeviceCommand;
    return {
        {"read: the voltage burst", Operation::Read, {}, after(500'000)},
        {"read: program memory", Operation::Read, {}, atCommand(C::ReadProgramWord, 10)},
        {"read: data memory", Operation::Read, {}, atCommand(C::ReadDataByte, 3)},
        {"read: configuration", Operation::Read, {}, atCommand(C::LoadConfiguration, 1)},
        {"read: unplugged box", Operation::Read, {}, unplugged()},
        {"read ID: the word", Operation::ReadId, {}, atCommand(C::ReadProgramWord, 1)},
        {"read ID: unplugged box", Operation::ReadId, {}, unplugged()},
        {"verify: program memory", Operation::Verify, {}, atCommand(C::ReadProgramWord, 10)},
        {"verify: unplugged box", Operation::Verify, {}, unplugged()},
        {"erase: the ID read", Operation::Erase, {}, atCommand(C::ReadProgramWord, 1)},
        {"erase: the wait between mode entries", Operation::Erase, {}, after(1'500'000)},
        {"erase: the bulk erase", Operation::Erase, {}, atCommand(C::EraseStep1, 1)},
        {"erase: data memory", Operation::Erase, {}, atCommand(C::LoadDataByte, 1)},
        {"erase: the erase cycle", Operation::Erase, {}, atCommand(C::BeginProgramming, 1)},
        {"erase: unplugged box", Operation::Erase, {}, unplugged()},
        {"write: the ID check", Operation::Write, with(true, false), atCommand(C::ReadProgramWord, 1)},
        {"write: the wait after the ID check", Operation::Write, with(true, false), after(1'500'000)},
        {"write: the bulk erase", Operation::Write, with(false, true), atCommand(C::EraseStep1, 1)},
        {"write: program memory", Operation::Write, with(false, false), atCommand(C::LoadProgramWord, 3)},
        {"write: data memory", Operation::Write, with(false, false), atCommand(C::LoadDataByte, 2)},
        {"write: a write cycle", Operation::Write, with(false, false), atCommand(C::BeginProgramming, 5)},
        // Word 0, the 16 data bytes, then configuration words 0 to 7.
        {"write: the configuration word's cycle", Operation::Write, with(false, false),
         atCommand(C::BeginProgramming, 1 + 16 + 8)},
        {"write: configuration", Operation::Write, with(false, false), atCommand(C::LoadConfiguration, 1)},
        {"write: the verify after it", Operation::Write, with(false, false, true),
         atPhase("Reading Program Memory ..."), true},
        {"write: unplugged box", Operation::Write, with(true, true, true), unplugged()},
        {"write: a port that does not open", Operation::Write, with(false, false),
         [](SimFixture& f) { f.box.options().portOpens = false; }},
    };
}

// The checks follow directly after this call, so they rely on each click function returning only
// when its operation is over.
void run(SimFixture& f, const CancelCase& c) {
    switch (c.operation) {
    case Operation::Read:
        f.ops.ReadDevice1Click();
        break;
    case Operation::ReadId:
        f.ops.ReadID1Click();
        break;
    case Operation::Verify:
        f.ops.VerifyDevice1Click();
        break;
    case Operation::Erase:
        f.ops.EraseDevice1Click();
        break;
    case Operation::Write:
        f.ops.WriteDevice1Click(c.options);
        break;
    }
}

// Each row gets a fresh folder and fixture, so no cancel, history line or device state reaches the
// next one. The trace label names the row in a failure message.
TEST(Cancel, NoPhaseEndsInSuccessAfterACancel) {
    for (const CancelCase& c : cancelCases()) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        // A result file from an earlier run is there from the start. Its absence after a write
        // therefore shows that it was removed, not merely that none was written.
        dir.write("burnwell.out", "ok\r\n");
        SimFixture f;
        f.ops.setResultFile(dir / "burnwell.out");
        // The device holds something other than the image on the screen: program word 0 and the
        // data bytes are changed. If a cancelled read kept what it had read so far, the comparison
        // with the saved buffer would show it.
        ImageSet old = SimFixture::testImage();
        old.program[0] = 0x0AAA;
        old.data.fill(0);
        f.putOnDevice(old);
        f.showImage(SimFixture::testImage());
        f.images[1].program[0] = 0x1234; // what an earlier verify read
        const ImageBuffer before = f.images;
        f.sink.fileNameBox = "image.hex";
        // Arming comes last, after the device and the image are set up, so that the times of
        // after() count from the start of the operation.
        c.arm(f);
        run(f, c);

        const bool plugged = f.box.options().plugged;
        // Only the row whose cancel comes in the closing verify may show this line, as its write
        // was already complete.
        EXPECT_EQ(f.sink.hasHistory("... ok"), c.writeSucceeds);
        EXPECT_FALSE(f.sink.hasHistory("... done"));
        EXPECT_FALSE(f.sink.hasHistory("... Verify Ok"));
        EXPECT_TRUE(f.sink.questions.empty()) << "nobody is asked after a cancel";
        EXPECT_TRUE(f.sink.commandsEnabled());
        EXPECT_FALSE(f.sink.progressVisible);
        EXPECT_FALSE(f.box.isOpen());
        EXPECT_TRUE(f.images.sets == before.sets) << "no half-read image is kept";
        EXPECT_EQ(f.sink.fileNameBox, "image.hex");
        EXPECT_EQ(f.ops.WriteOk, c.writeSucceeds);
        // In that row WriteOk stays true, so it is VerifyOk that must be false. Both together
        // would mean full success.
        EXPECT_FALSE(f.ops.WriteOk && f.ops.VerifyOk);
        // This holds even for the row with the good write: without a finished verify there is no
        // result file.
        if (c.operation == Operation::Write) {
            EXPECT_FALSE(fileExists(dir / "burnwell.out"));
        }
        // The simulated device counts protocol mistakes, so a cancel must also leave the pins in
        // order. The first note is printed to show what went wrong.
        EXPECT_EQ(f.box.device().errors().total(), 0)
            << (f.box.device().errors().notes.empty() ? "" : f.box.device().errors().notes.front());
        EXPECT_EQ(f.box.device().interruptedCycles(), 0) << "a cancel does not cut a write cycle short";
        // The row with the port that does not open keeps plugged true, so no time-out line is
        // asked of it.
        if (!plugged) {
            EXPECT_TRUE(f.sink.hasHistory("... time-out, no answer from the programmer box on COM2"));
        }
    }
}

// Each operation runs on its own fixture, so the history starts empty. For read, ID read and erase
// the full list is compared, which also rules out any extra line.
TEST(Cancel, TheClosingLinesOfCancelledOperations) {
    SimFixture read;
    read.box.cancelAtCommand(DeviceCommand::ReadDataByte, 1, [&] { read.link.cancel(); });
    read.ops.ReadDevice1Click();
    EXPECT_EQ(read.sink.historyLines,
              (std::vector<std::string>{"", "Device Read", "... Read aborted, image unchanged"}));

    SimFixture id;
    id.box.cancelAtCommand(DeviceCommand::ReadProgramWord, 1, [&] { id.link.cancel(); });
    id.ops.ReadID1Click();
    EXPECT_EQ(
        id.sink.historyLines,
        (std::vector<std::string>{"", "Device-ID Read", "... Device ID not correct", "... ID = FFFFFF"}));

    SimFixture erase;
    erase.box.cancelAtCommand(DeviceCommand::EraseStep2, 1, [&] { erase.link.cancel(); });
    erase.ops.EraseDevice1Click();
    EXPECT_EQ(erase.sink.historyLines, (std::vector<std::string>{"", "Device Erase", "... Erase aborted"}));

    SimFixture write;
    write.showImage(SimFixture::testImage());
    write.box.cancelAtCommand(DeviceCommand::LoadDataByte, 2, [&] { write.link.cancel(); });
    write.ops.WriteDevice1Click(WriteOptions{});
    // The cancel comes at the second data byte, index 1, which the error line reports as address
    // 2101. The missing configuration text shows that the write did not go on to the next memory.
    EXPECT_EQ(write.sink.historyLines.back(), "... aborted, nr. retries = 0");
    EXPECT_TRUE(write.sink.hasProgress("ERROR, writing address 2101"));
    EXPECT_FALSE(write.sink.hasProgress("Writing Configuration and Fuses ..."));

    // The next command starts with the cancel state clear.
    write.ops.ReadDevice1Click();
    EXPECT_EQ(write.sink.historyLines.back(), "... done");
}

} // namespace
