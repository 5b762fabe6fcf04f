// Reads, ID reads, verifies and erases on the simulated device.
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A complete read on the simulated device, checked at each place it surfaces: the history, the
// progress lines, the image slot, the boxes, the file name box, the bar and the commands.
TEST(DeviceRead, ReadsEveryMemoryAndShowsIt) {
    SimFixture f;
    f.putOnDevice(SimFixture::testImage());
    f.ops.ReadDevice1Click();
    EXPECT_EQ(f.sink.historyLines, (std::vector<std::string>{"", "Device Read", "... done"}));
    EXPECT_EQ(f.sink.progressLines,
              (std::vector<std::string>{"Generating Program Voltage ...", "Reading Program Memory ...",
                                        "Reading Data Memory ...", "Reading Configuration and Fuses ..."}));
    EXPECT_TRUE(sameOnDevice(f.images[0], SimFixture::testImage()));
    // The eight configuration words start at 2000, so the seventh, 0562, is the word at 2006 that
    // ID checks use. It appears here unmasked, and the space after the last word belongs to the
    // expected text.
    EXPECT_EQ(f.sink.boxes.configLine, "2000:  0001 0002 0003 0004 3FFF 3FFF 0562 3FF1 ");
    EXPECT_EQ(f.sink.boxes.programLines.size(), 8u);
    EXPECT_EQ(f.sink.fileNameBox, "Device = KM14T128");
    EXPECT_EQ(f.sink.lastBar, 100);
    EXPECT_TRUE(f.sink.commandsEnabled());
}

TEST(DeviceRead, AWrongIdIsReported) {
    SimFixture f;
    // The device holds 0562, which the mask turns into 0560, so an expected ID of 0580 cannot
    // match. The mismatch is only reported: the read still runs on to "... done".
    f.device.ID = 0x0580;
    f.ops.ReadDevice1Click();
    EXPECT_EQ(f.sink.historyLines,
              (std::vector<std::string>{"", "Device Read", "... Device ID not correct", "... done"}));
}

TEST(DeviceRead, ReadIdShowsTheMaskedWord) {
    SimFixture f;
    f.ops.ReadID1Click();
    // The word in the device is 0562; the mask clears bit 1, which leaves the 0560 shown.
    EXPECT_EQ(f.sink.historyLines, (std::vector<std::string>{"", "Device-ID Read", "... ID = 0560"}));

    SimFixture closed;
    closed.box.options().portOpens = false;
    closed.ops.ReadID1Click();
    // A port that does not open passes through the same ID check and display, so two more lines
    // follow the port error. FFFFFF has six digits and cannot be mistaken for a 16-bit word read
    // from a device.
    EXPECT_EQ(closed.sink.historyLines,
              (std::vector<std::string>{"", "Device-ID Read", "ERROR, couldn't find commport COM2",
                                        "... Device ID not correct", "... ID = FFFFFF"}));
    EXPECT_TRUE(closed.sink.commandsEnabled());
}

TEST(DeviceRead, ADeviceWithoutDataMemoryReadsNoDataBytes) {
    SimDeviceSpec spec = SimFixture::smallDevice();
    // The simulated device and the parameters the program works from are separate, so both sizes
    // must be 0. The specification has to be changed before the fixture is built from it.
    spec.dataBytes = 0;
    SimFixture f(spec);
    f.device.data = 0;
    f.ops.ReadDevice1Click();
    EXPECT_EQ(f.commands(DeviceCommand::ReadDataByte), 0u);
    EXPECT_TRUE(f.sink.hasHistory("... done"));
}

// One verify, described by how image and device differ. The test puts the program differences in
// first and then calls the change, which may be null when nothing else differs.
struct VerifyCase {
    const char* label;
    int programDifferences;
    void (*change)(ImageSet& image, ImageSet& device);
    std::vector<std::string> extraLines; // after the program-word lines
    const char* outcome;
};

// The cases sit on the limits of the comparison. Twenty differences are still counted, the
// twenty-first aborts, and a wrong device ID counts as one of them. An ID location compares by its
// low four bits, so 3FF2 equals 0002, while word 7 compares in all 16 bits, so FFF1 differs from
// 3FF1.
const VerifyCase verifyCases[] = {
    {"no difference", 0, nullptr, {}, "... Verify Ok"},
    {"exactly 20", 20, nullptr, {}, "... Verify found 20 errors"},
    {"21", 21, nullptr, {}, "... more than 20 errors, Aborted"},
    {"ID locations differing above bit 3",
     0,
     [](ImageSet& i, ImageSet&) { i.config[1] = 0x3FF2; },
     {},
     "... Verify Ok"},
    {"configuration word 7 differing in bits 14 and 15",
     0,
     [](ImageSet& i, ImageSet&) { i.config[7] = 0xFFF1; },
     {"2007: FFF1 3FF1"},
     "... Verify found 1 errors"},
    {"the image's word 6 is not compared",
     0,
     [](ImageSet& i, ImageSet&) { i.config[6] = 0x0001; },
     {},
     "... Verify Ok"},
    {"a data byte and an ID location",
     1,
     [](ImageSet& i, ImageSet&) {
         // Data bytes are listed from 2100, so index 4 becomes 2104; configuration word 2 becomes
         // 2002. With the one program word that makes the three errors expected.
         i.data[4] = 0x00;
         i.config[2] = 0x0005;
     },
     {"2104: 0000 0047", "2002: 0005 0003"},
     "... Verify found 3 errors"},
    {"20 words and a wrong device ID: more than 20",
     20,
     [](ImageSet&, ImageSet& d) { d.config[6] = 0x0582; },
     {},
     "... more than 20 errors, Aborted"},
    {"a wrong device ID shows both words",
     0,
     [](ImageSet&, ImageSet& d) { d.config[6] = 0x0582; },
     {"2006: 0562 0582"},
     "... Verify found 1 errors"},
};

TEST(DeviceVerify, ListsAtMostTwentyDifferences) {
    for (const VerifyCase& c : verifyCases) {
        SCOPED_TRACE(c.label);
        SimFixture f;
        ImageSet image = SimFixture::testImage();
        ImageSet device = image;
        for (int i = 0; i < c.programDifferences; ++i)
            device.program[static_cast<size_t>(i)] ^= 0x0100;
        if (c.change)
            c.change(image, device);
        f.putOnDevice(device);
        f.images[0] = image;
        f.ops.VerifyDevice1Click();
        std::vector<std::string> expected;
        // With 21 differences the list still ends at twenty lines, addresses 0000 to 0013; the
        // next one only changes the outcome.
        for (int i = 0; i < std::min(c.programDifferences, 20); ++i) {
            char line[32];
            // The image's word stands on the left and the device's on the right, so swapping the
            // two would fail here.
            std::snprintf(line, sizeof line, "%04X: %04X %04X", i, image.program[static_cast<size_t>(i)],
                          device.program[static_cast<size_t>(i)]);
            expected.push_back(line);
        }
        expected.insert(expected.end(), c.extraLines.begin(), c.extraLines.end());
        EXPECT_EQ(f.sink.verifyLines, expected);
        std::vector<std::string> history{"", "Device Verify"};
        if (!f.device.matchesId(device.config[6]))
            history.push_back("... Device ID not correct"); // from the read
        history.push_back(c.outcome);
        EXPECT_EQ(f.sink.historyLines, history);
        const bool ok = std::string(c.outcome) == "... Verify Ok";
        EXPECT_EQ(f.ops.VerifyOk, ok);
        EXPECT_EQ(f.sink.verifyVisible, !ok);
    }
}

TEST(DeviceVerify, AVerifyWithoutACompleteReadSaysSo) {
    SimFixture f;
    // This slot equals the image on purpose: a verify that compared it after a failed read would
    // find no difference and report Ok.
    f.images[1] = SimFixture::testImage(); // what an earlier read left behind
    f.images[0] = SimFixture::testImage();
    f.box.options().plugged = false;
    f.ops.VerifyDevice1Click();
    EXPECT_EQ(f.sink.historyLines,
              (std::vector<std::string>{"", "Device Verify",
                                        "... time-out, no answer from the programmer box on COM2",
                                        "... Device not read completely, Verify aborted"}));
    EXPECT_FALSE(f.ops.VerifyOk);
    EXPECT_FALSE(f.sink.verifyVisible);
}

// The verify panel lists the differences of the verify that ran last: one that cannot read the device, or
// refuses the image, leaves no list of an earlier verify on show as if it were its own.
TEST(DeviceVerify, AnAbortedVerifyLeavesNoEarlierListOnShow) {
    // The two aborts come at different points: one when the read gets no answer, the other because
    // word 200 lies past the device's 128 program words.
    const std::pair<const char*, std::function<void(SimFixture&)>> aborts[] = {
        {"no answer from the box", [](SimFixture& f) { f.box.options().plugged = false; }},
        {"an image past the device", [](SimFixture& f) { f.images[0].program[200] = 0x0123; }},
    };
    for (const auto& [label, abort] : aborts) {
        SCOPED_TRACE(label);
        SimFixture f;
        ImageSet device = SimFixture::testImage();
        device.program[5] ^= 0x0100;
        f.putOnDevice(device);
        f.images[0] = SimFixture::testImage();
        f.ops.VerifyDevice1Click();
        // The list must be on show before the abort, or finding it hidden afterwards would prove
        // nothing.
        ASSERT_TRUE(f.sink.verifyVisible);
        ASSERT_EQ(f.sink.verifyLines.size(), 1u);

        abort(f);
        f.ops.VerifyDevice1Click();
        EXPECT_FALSE(f.ops.VerifyOk);
        EXPECT_FALSE(f.sink.verifyVisible) << "the earlier verify's list is still on show";
    }
}

TEST(DeviceErase, ErasesProgramConfigurationAndWithProtocolTwoDataMemory) {
    for (int prot : {1, 2}) {
        SCOPED_TRACE(prot);
        SimFixture f;
        f.device.prot = prot;
        f.putOnDevice(SimFixture::testImage());
        f.ops.EraseDevice1Click();
        EXPECT_EQ(f.sink.historyLines, (std::vector<std::string>{"", "Device Erase", "... done"}));
        // The progress lines are the same for both protocols: "Erasing Data Memory ..." appears
        // with protocol 1 too, although its data bytes stay.
        EXPECT_EQ(
            f.sink.progressLines,
            (std::vector<std::string>{"Generating Program Voltage ...", "Generating Program Voltage ...",
                                      "Bulk Erase ...", "Erasing Data Memory ..."}));
        // The erased device must equal a newly made image except for word 6, the device ID, which
        // survives the erase.
        ImageSet expected;
        expected.config[6] = 0x0562;
        if (prot != 2)
            expected.data = SimFixture::testImage().data;
        EXPECT_TRUE(sameOnDevice(f.deviceImage(), expected));
        EXPECT_EQ(f.box.device().errors().total(), 0);
    }
}

TEST(DeviceErase, RefusesAnUnknownDeviceAndAWrongId) {
    SimFixture unknown;
    // An unknown device is refused before anything is sent, yet the history still closes with "...
    // done", which an aborted write does not add.
    unknown.device.known = false;
    unknown.ops.EraseDevice1Click();
    EXPECT_EQ(
        unknown.sink.historyLines,
        (std::vector<std::string>{"", "Device Erase", "... Device unknown, Erase aborted", "... done"}));
    EXPECT_TRUE(unknown.box.sentBytes().empty()) << "the port was never used";

    SimFixture wrong;
    wrong.device.ID = 0x0580;
    wrong.putOnDevice(SimFixture::testImage());
    wrong.ops.EraseDevice1Click();
    // The ID line appears twice, first from the check itself and then as the reason for the abort.
    EXPECT_EQ(wrong.sink.historyLines,
              (std::vector<std::string>{"", "Device Erase", "... Device ID not correct",
                                        "... Device ID not correct, Erase aborted", "... done"}));
    EXPECT_TRUE(sameOnDevice(wrong.deviceImage(), SimFixture::testImage()));
}

TEST(DeviceWrite, AnUnknownDeviceOrMalformedBoxesLeaveEverythingAsItWas) {
    SimFixture unknown;
    unknown.device.known = false;
    unknown.showImage(SimFixture::testImage());
    unknown.ops.WriteDevice1Click(WriteOptions{});
    EXPECT_EQ(unknown.sink.historyLines,
              (std::vector<std::string>{"", "Device Write", "... Device unknown, Write aborted"}));
    EXPECT_TRUE(unknown.box.sentBytes().empty());
    EXPECT_TRUE(unknown.sink.commandsEnabled());

    SimFixture boxes;
    boxes.showImage(SimFixture::testImage());
    // The eighth value is left off, so the boxes cannot be turned into an image.
    boxes.sink.configText = "2000:  0001 0002 0003 0004 3FFF 3FFF 0562";
    // This copy shows that refused boxes leave the loaded image unchanged, not partly overwritten.
    const ImageSet before = boxes.images[0];
    boxes.ops.WriteDevice1Click(WriteOptions{});
    EXPECT_EQ(boxes.sink.historyLines,
              (std::vector<std::string>{
                  "", "Device Write", "... the configuration line holds 7 of its 8 values, Write aborted"}));
    EXPECT_EQ(boxes.sink.errors,
              (std::vector<std::string>{
                  "The image boxes cannot be written:\rthe configuration line holds 7 of its 8 values"}));
    EXPECT_TRUE(boxes.images[0] == before);
    EXPECT_TRUE(boxes.box.sentBytes().empty());
    // The boxes are checked before the port is opened, so a refusal leaves nothing to close.
    EXPECT_FALSE(boxes.box.isOpen());
    EXPECT_TRUE(boxes.sink.commandsEnabled());
}

} // namespace
