// Every console program that runs out of memory while it reads ends with a message naming the file and
// exit code 1, leaving the files it would have replaced as they were. Each case runs the built program
// under a memory limit on a sparse input far larger than the limit.
#include "LinkRun.h"

#include <gtest/gtest.h>

namespace {

struct MemoryCase {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;
    const char* input;             // written as a sparse file of 1 GB that begins like an object file
    std::vector<std::string> kept; // earlier outputs that must stay as they were
    const char* message;
};

const MemoryCase memoryCases[] = {
    {"ZelimgExecutable",
     ZELIMG_PATH,
     {"big.out"},
     "big.out",
     {"big.hex"},
     "Error - Not enough memory to read 'big.out'.\n"},
    {"ZelsymExecutable",
     ZELSYM_PATH,
     {"big.out"},
     "big.out",
     {"big.cod", "big.lst"},
     "Error - Not enough memory to read 'big.out'.\n"},
    {"ZelarcLibraryListed",
     ZELARC_PATH,
     {"/t", "big.lib"},
     "big.lib",
     {},
     "Error - Not enough memory to read 'big.lib'.\n"},
    {"ZelarcMemberReplaced",
     ZELARC_PATH,
     {"/r", "kept.lib", "big.o"},
     "big.o",
     {"kept.lib"},
     "Error - Not enough memory to read 'big.o'.\n"},
    {"ZelbindObject",
     ZELBIND_PATH,
     {"big.o", "dev.lkr"},
     "big.o",
     {"a.out"},
     "Error - Not enough memory to read './big.o'.\n"},
};

class OutOfMemory : public testing::TestWithParam<MemoryCase> {};

} // namespace

TEST_P(OutOfMemory, EndsWithTheNameOfTheFileAndKeepsTheOutputs) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    const MemoryCase& c = GetParam();
    LinkDir dir;
    dir.write("dev.lkr", CORE14_LKR);
    dir.library("kept.lib", {objectFor("m.o")});
    for (const std::string& name : c.kept)
        if (name != "kept.lib")
            dir.write(name, "an earlier " + name + "\n");
    std::vector<uint8_t> head = objectFor("big.o").image();
    writeSparseFile(dir / c.input, std::string(head.begin(), head.end()), uint64_t{1} << 30);
    std::vector<std::string> before = dir.files();
    std::vector<FileState> states;
    for (const std::string& name : c.kept)
        states.push_back(fileState(dir / name));

    ProgramRun run = runProgram(c.program, c.arguments, dir.path(), resourceLimits(256, 20));
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errorText;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.errorText, "");
    EXPECT_EQ(dir.files(), before);
    for (size_t k = 0; k < c.kept.size(); ++k)
        EXPECT_EQ(fileState(dir / c.kept[k]), states[k]) << c.kept[k];
}

INSTANTIATE_TEST_SUITE_P(Programs, OutOfMemory, testing::ValuesIn(memoryCases),
                         [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.label; });
