/*
 * Reads a simulated device holding a few known values and checks that they reach image set 0; the
 * printed history, progress, program box and error notes help to follow a read that goes wrong.
 */
#include "SimFixture.h"

#include <gtest/gtest.h>

TEST(Smoke, ReadBlankDevice) {
    SimFixture f;
    f.box.device().program()[3] = 0x1234;
    f.box.device().data()[2] = 0x56;
    f.ops.ReadDevice1Click();
    for (auto& l : f.sink.historyLines)
        printf("H: %s\n", l.c_str());
    for (auto& l : f.sink.progressLines)
        printf("P: %s\n", l.c_str());
    for (auto& l : f.sink.programBoxLines)
        printf("B: %s\n", l.c_str());
    for (auto& n : f.box.device().errors().notes)
        printf("E: %s\n", n.c_str());
    EXPECT_EQ(f.images[0].program[3], 0x1234);
    EXPECT_EQ(f.images[0].data[2], 0x56);
    EXPECT_EQ(f.images[0].config[6], 0x0562);
    printf("pumps %llu\n", (unsigned long long)f.clock.pumps());
}
