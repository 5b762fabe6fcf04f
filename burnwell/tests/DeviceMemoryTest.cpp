// Images and devices whose sizes do not agree: what a write and a verify do with words and bytes past the
// device's memories, and what a device read leaves of the image it replaces.
#include "HexImage.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

namespace {

WriteOptions readBackAndVerify() {
    WriteOptions o;
    o.verifyDuringProgram = true;
    o.verifyAfterProgram = true;
    return o;
}

struct EdgeCase {
    const char* label;
    void (*change)(ImageSet& image, std::string& dataBox);
    const char* refusal; // empty: the image lies in the device
};

// The small device: program words 0 to 0x7F, data bytes 0 to 15 (shown as 2100 to 210F).
const EdgeCase edgeCases[] = {
    {"the last program word", [](ImageSet& i, std::string&) { i.program[0x7F] = 0x1234; }, ""},
    {"the last data byte", [](ImageSet& i, std::string&) { i.data[15] = 0x5A; }, ""},
    {"the first word past program memory", [](ImageSet& i, std::string&) { i.program[0x80] = 0x1234; },
     "the image holds program word 0080, past the device's program memory"},
    {"a HEX record from the last program word on, one word longer than the device",
     [](ImageSet& i, std::string&) {
         std::string error;
         ASSERT_TRUE(readHexImage(":0400FE003412341272\r\n", 128, i, error)) << error;
     },
     "the image holds program word 0080, past the device's program memory"},
    {"a word where a larger device has its configuration words",
     [](ImageSet& i, std::string&) { i.program[0x2007] = 0x3FF1; },
     "the image holds program word 2007, past the device's program memory"},
    {"the image's last program word", [](ImageSet& i, std::string&) { i.program[0x3FFF] = 0x0000; },
     "the image holds program word 3FFF, past the device's program memory"},
    {"a data byte past data memory that the data box does not show",
     [](ImageSet& i, std::string&) { i.data[16] = 0x00; },
     "the image holds data byte 2110, past the device's data memory"},
    {"a line typed into the data box after the device's last",
     [](ImageSet&, std::string& box) { box += "\n2110:  12"; },
     "the image holds data byte 2110, past the device's data memory"},
    {"the image's last data byte", [](ImageSet& i, std::string&) { i.data[1023] = 0x00; },
     "the image holds data byte 24FF, past the device's data memory"},
    {"a line of blank bytes after the device's last",
     [](ImageSet&, std::string& box) {
         box += "\n2110: ";
         for (int k = 0; k < 16; ++k)
             box += " FF";
     },
     ""},
};

TEST(DeviceMemory, AnImagePastTheDevicesMemoriesIsNeitherWrittenNorVerified) {
    for (const EdgeCase& c : edgeCases) {
        SCOPED_TRACE(c.label);
        SimFixture f;
        ImageSet image = SimFixture::testImage();
        std::string box;
        c.change(image, box);
        f.showImage(image);
        f.sink.dataText += box;
        f.ops.WriteDevice1Click(readBackAndVerify());
        if (!*c.refusal) {
            EXPECT_TRUE(f.sink.hasHistory("... ok"));
            EXPECT_TRUE(f.sink.hasHistory("... Verify Ok"));
            EXPECT_TRUE(sameOnDevice(f.deviceImage(), f.images[0]));
            continue;
        }
        const std::string refusal = c.refusal;
        EXPECT_EQ(f.sink.historyLines,
                  (std::vector<std::string>{"", "Device Write", "... " + refusal + ", Write aborted"}));
        EXPECT_TRUE(f.box.sentBytes().empty()) << "the device was not touched";
        EXPECT_FALSE(f.ops.WriteOk);
        EXPECT_TRUE(f.sink.commandsEnabled());

        // A device that holds all of the image the device has room for is still not the image.
        f.putOnDevice(f.images[0]);
        f.sink.historyLines.clear();
        f.ops.VerifyDevice1Click();
        EXPECT_EQ(f.sink.historyLines,
                  (std::vector<std::string>{"", "Device Verify", "... " + refusal + ", Verify aborted"}));
        EXPECT_FALSE(f.ops.VerifyOk);
        EXPECT_TRUE(f.sink.commandsEnabled());
    }
}

TEST(DeviceMemory, ADeviceReadKeepsNothingOfTheImageBefore) {
    // A table entry of half the device's program memory and data memory, read over a loaded image that
    // fills the whole device.
    SimFixture f;
    f.device.prog = 64;
    f.device.data = 8;
    ImageSet loaded = SimFixture::testImage();
    for (uint32_t i = 0; i < 128; ++i)
        loaded.program[i] = 0x0AAA;
    f.showImage(loaded);
    f.putOnDevice(SimFixture::testImage());
    f.ops.ReadDevice1Click();
    ASSERT_TRUE(f.sink.hasHistory("... done"));

    ImageSet expected = SimFixture::testImage();
    std::fill(expected.program.begin() + 64, expected.program.end(), ImageSet::BlankWord);
    std::fill(expected.data.begin() + 8, expected.data.end(), ImageSet::BlankByte);
    EXPECT_TRUE(f.images[0] == expected);

    // Written to the whole of another device, the image read is all that reaches it.
    f.device = SimFixture::smallParams();
    f.box.device().blank();
    f.ops.WriteDevice1Click(readBackAndVerify());
    ASSERT_TRUE(f.sink.hasHistory("... ok"));
    EXPECT_TRUE(f.sink.hasHistory("... Verify Ok"));
    EXPECT_TRUE(sameOnDevice(f.deviceImage(), expected));
}

} // namespace
