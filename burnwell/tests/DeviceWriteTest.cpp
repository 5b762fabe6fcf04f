// Writes on the simulated device: round trips under every line-role setting, retries, a stuck word, the
// early stop, the erase sequence and the result file.
#include "HexImage.h"
#include "ScratchDir.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs WriteDevice1Click against a simulated device and checks the lines recorded by the sink, the
// device's contents and cycle counts, and the result file. A test first prepares the device and
// its faults, then calls showImage with what is to be written, then clicks; options decide which
// phases run. The options built here check words while programming, which the retry and stuck-word
// tests depend on, since plain WriteOptions lets a failed word pass. Each fixture is new, so
// counters and logs start afresh.
WriteOptions readBack() {
    WriteOptions o;
    o.verifyDuringProgram = true;
    return o;
}

TEST(DeviceWrite, RoundTripUnderEveryLineRoleSetting) {
    const ImageSet image = SimFixture::testImage();
    // The expected text is made once, before the loops, so that all four role settings are held to
    // the same bytes.
    const std::string hex = hexImageText(image, 128);
    for (bool dtrData : {true, false}) {
        for (bool dtrCts : {true, false}) {
            SCOPED_TRACE(testing::Message() << "dtr_data " << dtrData << ", dtr_cts " << dtrCts);
            SimFixture f;
            f.setRoles(dtrData, dtrCts);
            ImageSet loaded;
            std::string error;
            ASSERT_TRUE(readHexImage(hex, 128, loaded, error)) << error;
            loaded.data = image.data; // data memory travels through the data box
            f.showImage(loaded);
            f.ops.WriteDevice1Click(readBack());
            ASSERT_TRUE(f.sink.hasHistory("... ok"));
            EXPECT_TRUE(sameOnDevice(f.deviceImage(), image));

            // The shown image is blanked first; otherwise a read that did nothing would still
            // match.
            f.images[0].blank();
            f.ops.ReadDevice1Click();
            EXPECT_TRUE(sameOnDevice(f.images[0], image));
            EXPECT_EQ(hexImageText(f.images[0], 128), hex);
            EXPECT_EQ(f.sink.fileNameBox, "Device = KM14T128");
            // The first note is evaluated only when the check fails, so an empty list of notes is
            // never accessed while there are no errors.
            EXPECT_EQ(f.box.device().errors().total(), 0) << f.box.device().errors().notes.front();
        }
    }
}

TEST(DeviceWrite, ReportsItsPhasesAndLeavesTheResultFile) {
    ScratchDir dir;
    SimFixture f;
    f.ops.setResultFile(dir / "burnwell.out");
    f.showImage(SimFixture::testImage());
    f.ops.WriteDevice1Click(readBack());
    // Both NO lines appear because the ID check and the bulk erase are off in these options; the
    // test of a protected device turns them on and expects neither.
    EXPECT_EQ(f.sink.historyLines, (std::vector<std::string>{"", "Device Write", "... NO Device ID check !!!",
                                                             "... NO BULKerase before programming !!!",
                                                             "... many $3FFF, ready !!!", "... ok"}));
    EXPECT_EQ(
        f.sink.progressLines,
        (std::vector<std::string>{"Generating Program Voltage ...", "Writing/Verifying Program Memory ...",
                                  "Writing Configuration and Fuses ...", "Total Retries = 0"}));
    EXPECT_EQ(f.sink.lastBar, 100);
    EXPECT_TRUE(f.ops.WriteOk);
    EXPECT_TRUE(f.ops.VerifyOk);
    EXPECT_EQ(readText(dir / "burnwell.out"), "ok\r\n");
    // However the write ends, the commands must be usable again, the progress display hidden and
    // the port closed. The abort test checks the commands and the port again.
    EXPECT_TRUE(f.sink.commandsEnabled());
    EXPECT_FALSE(f.sink.progressVisible);
    EXPECT_FALSE(f.box.isOpen());
}

TEST(DeviceWrite, ADeviceThatHoldsTheImageTakesNoProgrammingCycles) {
    SimFixture f;
    f.putOnDevice(SimFixture::testImage());
    f.showImage(SimFixture::testImage());
    f.ops.WriteDevice1Click(readBack());
    EXPECT_TRUE(f.sink.hasHistory("... ok"));
    EXPECT_TRUE(f.sink.hasProgress("Total Retries = 0"));
    // A word is programmed only where the device differs from the image, so equal contents cost no
    // cycles in program or data memory.
    EXPECT_EQ(f.box.device().programCycles(), 0);
    EXPECT_EQ(f.box.device().dataCycles(), 0);
    EXPECT_EQ(f.box.device().configCycles(), 8) << "configuration words are always written";
}

TEST(DeviceWrite, AWordTakenAtTheThirdAttemptIsAccepted) {
    SimFixture f;
    // The fault counts attempts, not retries: program word 5 takes the value at its third attempt
    // and data word 2 at its second.
    f.box.device().faults().attemptsNeeded[{SimMemory::Program, 5}] = 3;
    f.box.device().faults().attemptsNeeded[{SimMemory::Data, 2}] = 2;
    f.showImage(SimFixture::testImage());
    WriteOptions o = readBack();
    o.retries = 3;
    f.ops.WriteDevice1Click(o);
    EXPECT_TRUE(f.sink.hasHistory("... ok"));
    // Two retries for the program word and one for the data word: the total runs across both
    // memories.
    EXPECT_TRUE(f.sink.hasProgress("Total Retries = 3"));
    EXPECT_TRUE(sameOnDevice(f.deviceImage(), SimFixture::testImage()));
}

TEST(DeviceWrite, AStuckWordAbortsWithoutLaterPhasesOrResultFile) {
    ScratchDir dir;
    // A result file left from an earlier success is planted, so that its absence at the end proves
    // the failed write removed it.
    dir.write("burnwell.out", "ok\r\n");
    SimFixture f;
    f.ops.setResultFile(dir / "burnwell.out");
    f.box.device().faults().stuck.insert({SimMemory::Program, 7});
    f.showImage(SimFixture::testImage());
    WriteOptions o = readBack();
    // Verify is asked for so that its missing history line shows that an abort skips it.
    o.verifyAfterProgram = true;
    f.ops.WriteDevice1Click(o);
    EXPECT_EQ(f.sink.historyLines.back(), "... aborted, nr. retries = 2");
    EXPECT_FALSE(f.sink.hasHistory("... ok"));
    EXPECT_FALSE(f.sink.hasHistory("Device Verify"));
    EXPECT_EQ(
        f.sink.progressLines,
        (std::vector<std::string>{"Generating Program Voltage ...", "Writing/Verifying Program Memory ...",
                                  "ERROR, writing address 0007", "Number of retries was 2"}));
    // Word 7 fails, so the next one still holds the blank value.
    EXPECT_EQ(f.box.device().program()[8], 0x3FFF) << "the words after it are not touched";
    EXPECT_EQ(f.box.device().dataCycles(), 0);
    EXPECT_FALSE(fileExists(dir / "burnwell.out"));
    EXPECT_FALSE(f.ops.WriteOk);
    EXPECT_TRUE(f.sink.commandsEnabled());
    EXPECT_FALSE(f.box.isOpen());
}

TEST(DeviceWrite, AStuckConfigurationWordShowsBothValues) {
    SimFixture f;
    // Configuration words sit from address 2000 hex, so index 7 is reported as 2007.
    f.box.device().faults().stuck.insert({SimMemory::Config, 7});
    f.showImage(SimFixture::testImage());
    WriteOptions o = readBack();
    // One attempt is still made, and as none follows it the message reports 0 retries.
    o.retries = 0; // behaves like 1
    f.ops.WriteDevice1Click(o);
    const std::vector<std::string>& p = f.sink.progressLines;
    ASSERT_GE(p.size(), 3u);
    // Only the tail is compared, because the lines of the earlier phases come before it.
    EXPECT_EQ(std::vector<std::string>(p.end() - 3, p.end()),
              (std::vector<std::string>{"003FFF 003FF1", "ERROR, writing address 2007",
                                        "Number of retries was 0"}));
}

TEST(DeviceWrite, WithoutReadBackEveryDifferingWordIsWrittenOnceAndTheWriteIsOk) {
    SimFixture f;
    // The same fault that aborts a write with read-back goes unnoticed here, so the write ends as
    // ok although word 7 never took its value.
    f.box.device().faults().stuck.insert({SimMemory::Program, 7});
    f.showImage(SimFixture::testImage());
    f.ops.WriteDevice1Click(WriteOptions{});
    EXPECT_TRUE(f.sink.hasHistory("... ok"));
    EXPECT_TRUE(f.sink.hasProgress("Writing Program Memory ..."));
    // One cycle for each word that differs, 60 in program memory and 16 in data memory, with no
    // second attempt at the stuck word.
    EXPECT_EQ(f.box.device().programCycles(), 60);
    EXPECT_EQ(f.box.device().dataCycles(), 16);
}

struct EarlyStopCase {
    const char* label;
    // Each range includes its first word and excludes its end: {0, 10} is words 0 to 9.
    std::vector<std::pair<uint32_t, uint32_t>> code; // ranges of words holding code
    bool earlyStop;
    size_t wordsHandled;
    // Whether the "many $3FFF" line is expected. The early stop alone does not decide it: a blank
    // image gives it without the option too.
    bool message;
};

// Ten code words and 20 blank ones make 30 handled. With a gap of 30 the limit is passed inside
// the gap, yet handling goes on to the last code word and ends right there at 45, not 20 words
// later. Code in word 127 therefore forces all 128, and a blank image ends at 20.
const EarlyStopCase earlyStopCases[] = {
    {"code then blank: handling ends after the 20th blank word", {{0, 10}}, true, 30, true},
    {"code after a gap of 30 blank words is still written", {{0, 10}, {40, 45}}, true, 45, true},
    {"code in the last word", {{0, 10}, {127, 128}}, true, 128, true},
    {"an all-blank image", {}, true, 20, true},
    {"an all-blank image without the early stop", {}, false, 128, true},
    {"a gap without the early stop", {{0, 10}, {40, 45}}, false, 128, false},
};

TEST(DeviceWrite, TheEarlyStopSkipsOnlyBlankWords) {
    for (const EarlyStopCase& c : earlyStopCases) {
        SCOPED_TRACE(c.label);
        SimFixture f;
        ImageSet image = SimFixture::testImage();
        // Only program memory is blanked; data and configuration keep the test image's values, so
        // the final comparison can show that an early stop does not skip those phases.
        std::fill(image.program.begin(), image.program.end(), 0x3FFF);
        for (auto [from, to] : c.code)
            for (uint32_t i = from; i < to; ++i)
                image.program[i] = static_cast<uint16_t>(0x1000 + i);
        f.showImage(image);
        WriteOptions o; // without read-back, every program word handled is read once
        o.stopAfterBlankWords = c.earlyStop;
        f.ops.WriteDevice1Click(o);
        EXPECT_TRUE(f.sink.hasHistory("... ok"));
        EXPECT_EQ(f.sink.hasHistory("... many $3FFF, ready !!!"), c.message);
        // The bound of 0x2000 keeps reads of configuration words out of the count.
        EXPECT_EQ(f.commands(DeviceCommand::ReadProgramWord, 0x2000), c.wordsHandled);
        EXPECT_TRUE(sameOnDevice(f.deviceImage(), image)) << "data memory and configuration are written too";
    }
}

// The commands of a bulk erase with data memory, as the device took them.
std::vector<std::pair<uint8_t, uint16_t>> eraseSequence() {
    // Each pair is a command code and its data. The address is first moved on by seven steps, then
    // the same five codes run twice with one load between them.
    std::vector<std::pair<uint8_t, uint16_t>> s{{0, 0x3FFF}};
    for (int k = 0; k < 7; ++k)
        s.push_back({6, 0});
    // Each run of five holds a single 8, the command whose wait is measured, so the whole sequence
    // has two waits and two erase cycles.
    for (uint8_t code : {1, 7, 8, 1, 7})
        s.push_back({code, 0});
    s.push_back({3, 0x3FFF});
    for (uint8_t code : {1, 7, 8, 1, 7})
        s.push_back({code, 0});
    return s;
}

TEST(DeviceWrite, IdCheckEraseWriteAndVerifyOfAProtectedDevice) {
    SimFixture f;
    ImageSet old = SimFixture::testImage();
    // The old contents are filled with values of their own, so that leftovers would show in the
    // comparison with the new image.
    for (uint16_t& w : old.program)
        w = 0x0AAA;
    old.data.fill(0x5A);
    old.config[7] = 0x0000; // code protection on
    f.putOnDevice(old);
    f.showImage(SimFixture::testImage());
    WriteOptions o = readBack();
    o.checkIdBeforeProgram = true;
    o.bulkEraseBeforeProgram = true;
    o.verifyAfterProgram = true;
    f.ops.WriteDevice1Click(o);
    // The erase and the verify log their own headings inside the write's history, and "... ok"
    // comes before the verify because the write is judged first.
    EXPECT_EQ(f.sink.historyLines,
              (std::vector<std::string>{"", "Device Write", "", "Device Erase", "... done",
                                        "... many $3FFF, ready !!!", "... ok", "", "Device Verify",
                                        "... Verify Ok"}));
    EXPECT_TRUE(f.ops.WriteOk && f.ops.VerifyOk);
    EXPECT_TRUE(sameOnDevice(f.deviceImage(), SimFixture::testImage()));
    EXPECT_EQ(f.box.device().errors().total(), 0);

    // The exact erase sequence, with the write-cycle time waited after each BeginProgramming.
    const std::vector<SimCommandRecord>& log = f.box.device().commandLog();
    const std::vector<std::pair<uint8_t, uint16_t>> expected = eraseSequence();
    // The search needs the commands in one unbroken run, so an extra command in between fails the
    // test as surely as a missing one.
    auto start = std::search(log.begin(), log.end(), expected.begin(), expected.end(),
                             [](const SimCommandRecord& r, const std::pair<uint8_t, uint16_t>& e) {
                                 return r.code == e.first && r.data == e.second;
                             });
    ASSERT_NE(start, log.end());
    // The loop ends one short of the sequence so that the record after it is always part of the
    // match. The wait is the time from one command to the next, at least 2000 microseconds.
    for (auto it = start; it + 1 != start + static_cast<std::ptrdiff_t>(expected.size()); ++it) {
        if (it->code == 8) {
            EXPECT_GE((it + 1)->micros - it->micros, 2000u);
        }
    }
    EXPECT_EQ(f.box.device().eraseCycles(), 2);

    // ID read, ID read of the erase, erase, write, verify read: each entry waits out the guard.
    const std::vector<uint64_t>& entries = f.box.modeEntries();
    const std::vector<uint64_t>& exits = f.box.modeExits();
    ASSERT_EQ(entries.size(), 6u);
    ASSERT_EQ(exits.size(), 6u);
    // Starts at 1 because the first entry has no exit before it. Each later one must come at least
    // two seconds after the previous exit, also across the change from one operation to the next.
    for (size_t k = 1; k < entries.size(); ++k)
        EXPECT_GE(entries[k] - exits[k - 1], 2'000'000u) << k;
}

TEST(DeviceWrite, AWrongIdAnsweredNoWritesNothing) {
    ScratchDir dir;
    dir.write("burnwell.out", "ok\r\n");
    SimFixture f;
    f.ops.setResultFile(dir / "burnwell.out");
    // This changes the ID the program expects, not the one in the simulated device, so the
    // mismatch lasts through both writes below.
    f.device.ID = 0x0580;
    f.showImage(SimFixture::testImage());
    WriteOptions o = readBack();
    o.checkIdBeforeProgram = true;
    f.ops.WriteDevice1Click(o);
    EXPECT_EQ(f.sink.historyLines, (std::vector<std::string>{"", "Device Write", "... Device ID not correct",
                                                             "... Device ID not correct"}));
    EXPECT_EQ(f.sink.questions, (std::vector<std::string>{"Device ID not correct\rContinue ?"}));
    // Configuration words are written in every write that gets that far, so zero cycles show that
    // none was started.
    EXPECT_EQ(f.box.device().configCycles(), 0);
    EXPECT_FALSE(fileExists(dir / "burnwell.out")) << "deleted when the write started";

    // The mismatch is still there; only the answer differs, and it alone lets the write go on to a
    // new result file.
    f.sink.answer = [](const std::string&) { return Answer::Yes; };
    f.ops.WriteDevice1Click(o);
    EXPECT_TRUE(f.sink.hasHistory("... ok"));
    EXPECT_TRUE(fileExists(dir / "burnwell.out"));
}

TEST(DeviceWrite, AVerifyDifferenceAfterAnOkWriteDeletesTheResultFile) {
    ScratchDir dir;
    SimFixture f;
    f.ops.setResultFile(dir / "burnwell.out");
    ImageSet image = SimFixture::testImage();
    image.program[3] = 0x7FFF; // bits 14 and 15 cannot be stored
    f.showImage(image);
    WriteOptions o;
    o.verifyAfterProgram = true;
    f.ops.WriteDevice1Click(o);
    // Without read-back the lost bit is not seen while writing: 7FFF is stored as 3FFF and the
    // write counts as ok. Only the verify finds it.
    EXPECT_TRUE(f.sink.hasHistory("... ok"));
    EXPECT_TRUE(f.sink.hasHistory("... Verify found 1 errors"));
    // The address comes first, then the image's value, then the one read from the device.
    EXPECT_EQ(f.sink.verifyLines, (std::vector<std::string>{"0003: 7FFF 3FFF"}));
    // The two flags are independent: a failed verify leaves WriteOk set, so WriteOk alone does not
    // mean that the result file exists.
    EXPECT_TRUE(f.ops.WriteOk);
    EXPECT_FALSE(f.ops.VerifyOk);
    EXPECT_FALSE(fileExists(dir / "burnwell.out"));
}

// A folder under the result file's name is not the result file: a failed write leaves it in place and
// says so, where it was removed.
TEST(DeviceWrite, AFailedWriteKeepsAFolderNamedAsTheResultFile) {
    ScratchDir dir;
    dir.makeDir("burnwell.out");
    SimFixture f;
    f.ops.setResultFile(dir / "burnwell.out");
    ImageSet image = SimFixture::testImage();
    image.program[3] = 0x7FFF; // bits 14 and 15 cannot be stored
    f.showImage(image);
    WriteOptions o;
    // The verify difference is used here to reach the deletion of the result file, by the same
    // route as in the test above.
    o.verifyAfterProgram = true;
    f.ops.WriteDevice1Click(o);
    EXPECT_FALSE(f.ops.VerifyOk);
    // The slash binds tighter than the plus, so the path is joined before it goes into the
    // message. The ending is the Linux system's text for the error, not one made by the program.
    EXPECT_TRUE(f.sink.hasHistory("... could not delete the result file " + dir / "burnwell.out" +
                                  ": Is a directory"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "burnwell.out"));
}

} // namespace
