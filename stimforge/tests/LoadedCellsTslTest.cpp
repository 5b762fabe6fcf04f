// Cells of a workbook that no page's rule would have let a user type: the TSL generated from them holds
// only what the simulator reads, leaving off a part or refusing a row as the page does for its own cells.
#include "PageDriving.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

using namespace stimforge::test;

namespace {

// Runs workbooks with unusual cells through load and generation and compares the TSL with what
// each case expects. Small functions build the sections, one cell to a line, with -- closing a row
// and & a table, so that a case can vary a few cells and keep the rest well formed. run() loads
// each case into a fresh builder, then checks the texts that must be there, those that must not,
// and the exact list of messages. Two tests work without a table, on a saved workbook and on
// repeated labels.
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
            // A new builder keeps the rows of the case before out of this one. The messages are
            // cleared after it, so that only those of the load and the generation are compared.
            build();
            messages.clear();
            ASSERT_TRUE(loadText(workbookHeader() + c.sections));
            const std::string tsl = tslText();
            for (const std::string& line : c.written)
                EXPECT_NE(tsl.find(line), std::string::npos) << line << "\n" << tsl;
            // These are plain substrings sought in the whole text, so a case must pick one that
            // good output does not hold, such as "10 ;" for a unit left blank.
            for (const std::string& text : c.left)
                EXPECT_EQ(tsl.find(text), std::string::npos) << text << "\n" << tsl;
            EXPECT_EQ(messages.texts(), c.warnings);
        }
    }
};

// One row at time 10 for three kinds of signal. The register and the bit field take `value`, while
// RA0 is given 1 whatever the case, so its '1' in the output shows that the row survives when the
// other two are left off.
std::string actions(const std::string& unit, const std::string& value) {
    return "## PINREGACTIONS\n" + unit + "\nNo Repeat\nTMR0\nOPTION.PS\nRA0\n--\n10\n" + value + "\n" +
           value + "\n1\n--\n&\n";
}

TEST_F(LoadedCellsTslFixture, PinRegisterActionsWriteOnlyUnitsAndValuesTheSimulatorReads) {
    // A bad unit becomes ic, as cyc does, and a bad value drops just its own assignment. The radix
    // goes by the signal: 101 is 16#101# for the register and B"101" for the bit field, and 7
    // passes as hex but not as binary.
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
    // The unit is replaced in the workbook too, not just in the TSL. The search spans the lines
    // around it, so cyc must stand in the unit's own place.
    EXPECT_NE(saved.find("## PINREGACTIONS\ncyc\nNo Repeat\n"), std::string::npos) << saved;
}

// An Advanced section with one signal column and one condition; the trigger drives `value` on `title`.
std::string advanced(const std::string& title, const std::string& name, const std::string& value,
                     const std::string& delayUnit, const std::string& condition) {
    // The name stands in the trigger row and again in the condition row, which ties the two
    // together. `condition` ends with a newline, so the one added after it makes a last, empty
    // cell.
    return "## ADVPINREGACTIONS\n" + title + "\n--\n1\n" + name + "\nCont\n100\n" + delayUnit + "\n" + value +
           "\n--\n&\n--\n" + name + "\n" + condition + "\n--\n&\n";
}

// Becomes a wait until TMR0 equals hex 1A and then a wait of 10 ic, apart from the trigger's own
// 100.
const char* const kSfrCondition = "SFR\nTMR0\n=\n1A\n10\ncyc\n";

TEST_F(LoadedCellsTslFixture, AdvancedTriggersWriteOnlyNamesSignalsAndUnitsTheSimulatorReads) {
    const char* const unsignalled =
        "The Advanced Pin / Register condition COND1 names no signal: its triggers are not generated.";
    // How much is lost depends on the cell. A bad value or signal column costs the assignment, a
    // bad name costs the label while the process stays, and an unreadable condition costs the
    // whole process, which would otherwise have nothing to wait for. An unknown program label is
    // kept and declared as shared; a reserved word cannot be.
    run({
        {"a condition the page could have made",
         advanced("TMR0", "COND1", "5", "cyc", kSfrCondition),
         {"    COND1: process is\n", "wait until TMR0 == 16#1A#;", "wait for 10 ic;", "TMR0 <= 16#5#;",
          "wait for 100 ic;", "end process COND1;"},
         {},
         {}},
        {"a value of no radix", advanced("TMR0", "COND1", "zz", "cyc", kSfrCondition), {}, {"TMR0 <="}, {}},
        {"a value holding a #", advanced("TMR0", "COND1", "q#", "cyc", kSfrCondition), {}, {"TMR0 <="}, {}},
        {"a bit field value of no binary digit",
         advanced("OPTION.PS", "COND1", "7", "cyc", kSfrCondition),
         {},
         {"OPTION.PS <="},
         {}},
        {"a signal column of no signal",
         advanced("BOGUS", "COND1", "1", "cyc", kSfrCondition),
         {},
         {"BOGUS"},
         {}},
        {"a condition name with a blank",
         advanced("TMR0", "COND 1", "5", "cyc", kSfrCondition),
         {"    process is\n", "TMR0 <= 16#5#;", "    end process;\n"},
         {"COND 1:", "process COND 1"},
         {}},
        {"a reserved word as a condition name",
         advanced("TMR0", "begin", "5", "cyc", kSfrCondition),
         {"    process is\n", "    end process;\n"},
         {"begin:", "process begin"},
         {}},
        {"a re-arm unit of no time",
         advanced("TMR0", "COND1", "5", "foo", kSfrCondition),
         {"wait for 10 ic;"},
         {" foo"},
         {}},
        {"a wait unit of no time",
         advanced("TMR0", "COND1", "5", "cyc", "SFR\nTMR0\n=\n1A\n10\nparsec\n"),
         {"wait until TMR0 == 16#1A#;", "wait for 100 ic;"},
         {"parsec"},
         {}},
        {"a condition on no signal",
         advanced("TMR0", "COND1", "5", "cyc", "SFR\nBOGUS\n=\n1\n\n\n"),
         {},
         {"process"},
         {unsignalled}},
        {"a comparison of no kind",
         advanced("TMR0", "COND1", "5", "cyc", "SFR\nTMR0\nfoo\n1\n\n\n"),
         {},
         {"process"},
         {unsignalled}},
        {"a compared value of no radix",
         advanced("TMR0", "COND1", "5", "cyc", "SFR\nTMR0\n=\nzz\n\n\n"),
         {},
         {"process"},
         {unsignalled}},
        {"a program label the program lost",
         advanced("TMR0", "COND1", "5", "cyc", "SFR\nPC\n=\ngone\n\n\n"),
         {"wait until PC == gone;", "    shared label gone;\n"},
         {},
         {}},
        {"a reserved word as a program label",
         advanced("TMR0", "COND1", "5", "cyc", "SFR\nPC\n=\nbegin\n\n\n"),
         {},
         {"process", "shared label begin"},
         {unsignalled}},
    });
}

std::string clockRow(const std::string& pin, const std::string& begin, const std::string& end) {
    return "## CLOCK\nclk\n" + pin + "\n" + begin + "\n" + end + "\nLow\n5\n7\n\n--\n&\n";
}

TEST_F(LoadedCellsTslFixture, ClocksWriteOnlyPinsAndConditionsTheSimulatorReads) {
    // A bad pin leaves no process and gives no message, while a bad begin or end costs only that
    // condition. A good end appears twice: "wait until RB2 == '1' for 7 ic" cuts the low time
    // short, and "exit when" then leaves the loop.
    run({
        {"conditions the page could have made",
         clockRow("RA1", "12 cyc", "RB2 is High"),
         {"wait for 12 ic;", "wait until RB2 == '1' for 7 ic;", "exit when RB2 == '1';"},
         {},
         {}},
        {"a pin with a blank", clockRow("R A1", "Always", "Never"), {}, {"process"}, {}},
        {"a register as the pin", clockRow("TMR0", "Always", "Never"), {}, {"process"}, {}},
        {"a program counter of nothing",
         clockRow("RA1", "PC = ", "PC = 1 2"),
         {"clk: process is", "RA1 <= '0';\n            wait for 7 ic;"},
         {"PC =="},
         {}},
        {"a program counter of a reserved word",
         clockRow("RA1", "PC = begin", "Never"),
         {"clk: process is"},
         {"PC ==", "shared label"},
         {}},
        {"cycles of no number",
         clockRow("RA1", "abc cyc", "x cyc"),
         {"clk: process is", "wait for 7 ic;"},
         {"abc", "x ic", "exit when"},
         {}},
        {"a level of no pin",
         clockRow("RA1", " is High", "FOO is Low"),
         {"clk: process is", "wait for 7 ic;"},
         {"wait until", "FOO"},
         {}},
    });
}

std::string injection(const std::string& reg, const std::string& pc) {
    // Both sections get the same register and address. The injection row has one cell more, whose
    // No becomes the false that ends triggerin().
    return "## STIMULUSFILE\ninj\n" + reg + "\nPC = \n" + pc + "\n/w/in.txt\nHex\nNo\n(optional)\n--\n&\n" +
           "## RESPONSEFILE\ntrc\n" + reg + "\nPC = \n" + pc + "\n/w/out.txt\nHex\n(optional)\n--\n&\n";
}

TEST_F(LoadedCellsTslFixture, RegisterFilesWriteOnlyRegistersAndAddressesTheSimulatorReads) {
    const std::vector<std::string> noRegister = {
        "The Register Injection row 1 is not generated: no register is named.",
        "The Register Trace row 1 is not generated: no register is named."};
    // A bad register drops the row with a message; a bad address keeps the row with address 0 and
    // gives none. Addresses are hex without a prefix: 1A0 gives 16#1A0#, but 0x1A gives 16#0#.
    run({
        {"an address",
         injection("TMR0", "1A0"),
         {"triggerin(\"/w/in.txt\", hex_mode, TMR0, 16#1A0#, false);",
          "triggerout(\"/w/out.txt\", hex_mode, TMR0, 16#1A0#);"},
         {},
         {}},
        {"a register with a blank", injection("TMR 0", "1A0"), {}, {"process"}, noRegister},
        {"a register the device does not have", injection("FOO", "1A0"), {}, {"process"}, noRegister},
        {"an address with a blank",
         injection("TMR0", "1 2"),
         {"TMR0, 16#0#, false);", "TMR0, 16#0#);"},
         {"1 2"},
         {}},
        {"an address written with 0x",
         injection("TMR0", "0x1A"),
         {"TMR0, 16#0#, false);", "TMR0, 16#0#);"},
         {"0x1A"},
         {}},
        {"a reserved word as the address",
         injection("TMR0", "begin"),
         {"TMR0, 16#0#, false);"},
         {"TMR0, begin", "shared label"},
         {}},
    });
}

// Typing refuses a label in use; a workbook may give one label to rows of one page or of several.
TEST_F(LoadedCellsTslFixture, ALabelOfAnEarlierProcessIsLeftOff) {
    const std::string clock = "## CLOCK\nclk\nRA1\nAlways\nNever\nLow\n5\n7\n\n--\n"
                              "clk\nRB0\nAlways\nNever\nLow\n5\n7\n\n--\n&\n";
    ASSERT_TRUE(loadText(workbookHeader() + clock + injection("TMR0", "1A0")));
    const std::string tsl = tslText();
    const size_t first = tsl.find("    clk: process is\n");
    ASSERT_NE(first, std::string::npos) << tsl;
    EXPECT_EQ(tsl.find("clk:", first + 8), std::string::npos) << tsl;
    // The closing line must lose the label too: find() and rfind() differ as soon as it occurs
    // twice.
    EXPECT_EQ(tsl.find("end process clk;"), tsl.rfind("end process clk;")) << tsl;
    for (const char* rest : {"RB0 <= '0';", "inj: process is", "trc: process is"})
        EXPECT_NE(tsl.find(rest), std::string::npos) << rest << "\n" << tsl;
    build();
    ASSERT_TRUE(loadText(workbookHeader() +
                         "## STIMULUSFILE\ninj\nTMR0\nDemand\n\n/w/a.txt\nHex\nNo\n(optional)\n--\n"
                         "inj\nTMR0\nDemand\n\n/w/b.txt\nHex\nNo\n(optional)\n--\n&\n"));
    const std::string twice = tslText();
    // Label, process and file name are matched as one run of text, which ties the label to the
    // first row; the second has to open without one.
    EXPECT_NE(twice.find("    inj: process is\n    begin\n        accessin(\"/w/a.txt\""), std::string::npos)
        << twice;
    EXPECT_NE(twice.find("    process is\n    begin\n        accessin(\"/w/b.txt\""), std::string::npos)
        << twice;
}

} // namespace
