// Images and devices whose sizes do not agree: what a device read leaves of the image it replaces.
#include "SimFixture.h"

#include <gtest/gtest.h>

namespace {

WriteOptions readBackAndVerify() {
    WriteOptions o;
    o.verifyDuringProgram = true;
    o.verifyAfterProgram = true;
    return o;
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
