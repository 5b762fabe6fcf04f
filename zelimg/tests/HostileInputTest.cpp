// Small hostile executables cost the built converter small memory, time and output: each case runs it
// under a memory and time limit and checks its end, its message and what it wrote.
#include "CaseName.h"
#include "CoffBuilder.h"
#include "HostileImages.h"
#include "ZelimgTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct HostileCase {
    const char* label;
    std::vector<uint8_t> (*image)(); // written as the input; none: the input names a device
    const char* message;             // a line the run must print
    uintmax_t maxOutputBytes;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.label;
}

const HostileCase hostileCases[] = {
    {"file names of 200 KB that run on", [] { return hostile::runOnFileNames(5600); },
     "Error - Coff file 'in.cof' missing optional file header.\n", 0},
    {"file names of 1 MB that run on", [] { return hostile::runOnFileNames(29000); },
     "Error - Coff file 'in.cof' missing optional file header.\n", 0},
    {"a second .code of 16 MB fill", [] { return hostile::twinSections(16u << 20); },
     "Error - Coff file 'in.cof', cScnHdr.size() != cScnNum.size() . \n", 0},
    {"a device as the executable", nullptr, "Error - Could not open Coff file '/dev/zero' for reading.\n", 0},
};

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, CostsLittleAndEndsWithAnError) {
    const HostileCase& c = GetParam();
    ScratchDir dir;
    std::string input = "/dev/zero";
    if (c.image) {
        input = "in.cof";
        ASSERT_TRUE(writeBytes(dir / input, c.image()));
    }
    ProgramRun run = runProgram(ZELIMG_PATH, {input}, dir.path(), resourceLimits(256, 5));
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errorText;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_LE(bytesWrittenBelow(dir.path(), {"in.cof"}), c.maxOutputBytes);
}

INSTANTIATE_TEST_SUITE_P(zelimg, Hostile, testing::ValuesIn(hostileCases), ByLabel());

} // namespace
