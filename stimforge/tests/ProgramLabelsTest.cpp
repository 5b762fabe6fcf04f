// Program-counter values of a workbook made for another build of the program: a label the program no
// longer has is still written as a label, never inside a hexadecimal literal.
#include "BuilderFixture.h"
#include "PageDriving.h"

#include <gtest/gtest.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// A clock starting at `pc`, an injection at `pc` and an Advanced condition on the program counter at `pc`.
std::string workbookWithProgramCounter(const std::string& pc) {
    return "## TSL Builder Setup File: Do not edit!!\n\n## VERSION: 1.20.50.0\n## FORMAT:  v1.20.50\n"
           "## DEVICE:  QVF381\n\n"
           "## ADVPINREGACTIONS\n--\n1\nCOND1\n1x\n\n\n--\n&\nCOND1\nSFR\nPC\n=\n" +
           pc +
           "\n\ncyc\n\n--\n&\n"
           "## CLOCK\n\nRB1\nPC = " +
           pc +
           "\nNever\nLow\n5\n5\n\n--\n&\n"
           "## STIMULUSFILE\ninj\nTMR0\nPC = \n" +
           pc + "\n/work/project/data.txt\nHex\nYes\n(optional)\n--\n&\n## RESPONSEFILE\n&\n";
}

struct ProgramLabelsFixture : BuilderFixture {
    void SetUp() override {
        addProgramCounter(*stim);
        build();
    }
};

TEST_F(ProgramLabelsFixture, AValueNoAddressReadsAsStaysALabel) {
    const struct {
        const char* pc;
        const char* written;
        bool shared;
    } cases[] = {
        {"main", "main", true},                                      // a symbol of the program
        {"gone", "gone", true},                                      // a label the program no longer has
        {"old_loop2", "old_loop2", true}, {"01A", "16#01A#", false}, // an address
        {"beef", "16#beef#", false},                                 // reads as an address too
    };
    for (const auto& c : cases) {
        messages.clear();
        ASSERT_TRUE(loadText(workbookWithProgramCounter(c.pc))) << c.pc;
        const std::string tsl = tslText();
        const std::string w = c.written;
        for (const std::string& line :
             {"        wait until PC == " + w + ";\n        wait;\n",
              "        wait until PC == " + w + ";\n        loop\n",
              "triggerin(\"/work/project/data.txt\", hex_mode, TMR0, " + w + ", true);\n"})
            EXPECT_NE(tsl.find(line), std::string::npos) << c.pc << ": " << line << "\n" << tsl;
        EXPECT_EQ(tsl.find("    shared label " + w + ";\n") != std::string::npos, c.shared) << c.pc << "\n"
                                                                                            << tsl;
    }
}

} // namespace
