// Cells of a workbook that no page's rule would have let a user type: the TSL generated from them holds
// only what the simulator reads, leaving off a part or refusing a row as the page does for its own cells.
#include "PageDriving.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

using namespace stimforge::test;

namespace {

struct LoadedCase {
    const char* what;
    std::string sections;              // the workbook after its header
    std::vector<std::string> written;  // lines (or parts of lines) the TSL holds
    std::vector<std::string> left;     // texts the TSL does not hold
    std::vector<std::string> warnings; // the messages of the load and the generation, in order
};

struct LoadedCellsTslFixture : BuilderFixture {
    void SetUp() override {
        addProgramCounter(*stim);
        build();
    }
    void run(const std::vector<LoadedCase>& cases) {
        for (const LoadedCase& c : cases) {
            SCOPED_TRACE(c.what);
            build();
            messages.clear();
            ASSERT_TRUE(loadText(workbookHeader() + c.sections));
            const std::string tsl = tslText();
            for (const std::string& line : c.written)
                EXPECT_NE(tsl.find(line), std::string::npos) << line << "\n" << tsl;
            for (const std::string& text : c.left)
                EXPECT_EQ(tsl.find(text), std::string::npos) << text << "\n" << tsl;
            EXPECT_EQ(messages.texts(), c.warnings);
        }
    }
};

std::string actions(const std::string& unit, const std::string& value) {
    return "## PINREGACTIONS\n" + unit + "\nNo Repeat\nTMR0\nOPTION.PS\nRA0\n--\n10\n" + value + "\n" +
           value + "\n1\n--\n&\n";
}

TEST_F(LoadedCellsTslFixture, PinRegisterActionsWriteOnlyUnitsAndValuesTheSimulatorReads) {
    run({
        {"a unit of the list, in capitals",
         actions("MS", "1"),
         {"wait for 10 ms;", "TMR0 <= 16#1#;"},
         {},
         {}},
        {"a unit the list does not hold", actions("foo", "1"), {"wait for 10 ic;"}, {" foo"}, {}},
        {"no unit", actions("", "1"), {"wait for 10 ic;"}, {"10 ;"}, {}},
        {"values of the radix",
         actions("cyc", "101"),
         {"TMR0 <= 16#101#;", "OPTION.PS <= B\"101\";"},
         {},
         {}},
        {"values of no radix", actions("cyc", "zz"), {"RA0 <= '1';"}, {"TMR0 <=", "OPTION.PS <=", "zz"}, {}},
        {"a value with a blank", actions("cyc", "1 2"), {"RA0 <= '1';"}, {"TMR0 <=", "OPTION.PS <="}, {}},
        {"decimal digits for a bit field", actions("cyc", "7"), {"TMR0 <= 16#7#;"}, {"OPTION.PS <="}, {}},
    });
}

TEST_F(LoadedCellsTslFixture, APinRegisterActionsUnitTheListDoesNotHoldIsNotSaved) {
    ASSERT_TRUE(loadText(workbookHeader() + actions("foo", "1")));
    const std::string saved = workbookText();
    EXPECT_NE(saved.find("## PINREGACTIONS\ncyc\nNo Repeat\n"), std::string::npos) << saved;
}

} // namespace
