// Workbooks whose cells hold anything a file may hold, made at random from fixed seeds for all five pages:
// each loads, its TSL file reads as TSL the simulator knows (ReadableTsl.h), and saving, loading and saving
// again gives the same workbook, whose TSL reads too.
#include "PageDriving.h"
#include "ReadableTsl.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

#include <random>

using namespace stimforge::test;

namespace {

// Texts a typed cell never holds but a file may, beside the ones the pages' own lists and rules give.
const std::vector<std::string> kHostile = {
    "",           " ",           "zz",
    "1 2",        "TMR 0",       "begin",
    "a--b",       "x\"y",        "-1",
    "0x1A",       "FOO",         "7",
    "2a",         "q#",          "1:xx",
    "parsec",     "PC = ",       "PC = 1 2",
    "PC = zz x",  "abc cyc",     " is High",
    "FOO is Low", "RA1 is",      "COND 1",
    "\t",         "\xE9t\xE9",   "99999999999999999999",
    "X",          "x",           "h:m:s",
    "CYC",        "ms",          "PC = main",
    "12 cyc",     "RB2 is High", "Always",
};

struct Cells {
    std::mt19937 engine;
    explicit Cells(uint32_t seed) : engine(seed) {}
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine); }
    // One of `valid`, or now and then a text no page rule gives.
    std::string of(const std::vector<std::string>& valid) {
        return below(4) == 0 ? kHostile[below(kHostile.size())] : valid[below(valid.size())];
    }
};

const std::vector<std::string> kSignals = {"PORTA", "PORTB",     "TMR0",     "ADRES",      "RA0",
                                           "RB3",   "OPTION.PS", "PORTB.RB", "INTCON.T0IF"};
const std::vector<std::string> kValues = {"0", "1", "1A", "5", "101", "X", "ff", "00000001"};
const std::vector<std::string> kUnits = {"cyc", "h:m:s", "ms", "us", "ns"};
const std::vector<std::string> kNumbers = {"0", "1", "10", "30", "1:30", "250"};

std::string pinRegActions(Cells& c, bool repeatLine) {
    std::string out = "## PINREGACTIONS\n" + c.of(kUnits) + "\n";
    if (repeatLine)
        out += c.of({"No Repeat", "5", "1:00"}) + "\n";
    const size_t signals = c.below(4);
    for (size_t s = 0; s < signals; ++s)
        out += c.of(kSignals) + "\n";
    out += "--\n";
    for (size_t r = c.below(4); r > 0; --r) {
        out += c.of(kNumbers) + "\n";
        for (size_t s = 0; s < signals; ++s)
            out += c.of(kValues) + "\n";
        out += "--\n";
    }
    return out + "&\n";
}

std::string advanced(Cells& c) {
    std::vector<std::string> names;
    for (size_t n = 1 + c.below(3); n > 0; --n)
        names.push_back(c.of({"COND" + std::to_string(names.size() + 1)}));
    std::string out = "## ADVPINREGACTIONS\n";
    const size_t signals = c.below(4);
    for (size_t s = 0; s < signals; ++s)
        out += c.of(kSignals) + "\n";
    out += "--\n";
    for (size_t r = c.below(4); r > 0; --r) {
        out += c.of({"1", "1", "0"}) + "\n" + c.of(names) + "\n" + c.of({"Cont", "1x"}) + "\n" +
               c.of(kNumbers) + "\n" + c.of(kUnits) + "\n";
        for (size_t s = 0; s < signals; ++s)
            out += c.of(kValues) + "\n";
        out += "--\n";
    }
    out += "&\n--\n";
    for (const std::string& name : names)
        out += name + "\n" + c.of({"SFR", "Bit", "Pin", "Any"}) + "\n" + c.of(kSignals) + "\n" +
               c.of({"=", "!=", "<=", ">=", "<", ">"}) + "\n" + c.of(kValues) + "\n" + c.of(kNumbers) + "\n" +
               c.of(kUnits) + "\n" + c.of({"", "say \"go\""}) + "\n--\n";
    return out + "&\n";
}

std::string clock(Cells& c) {
    const std::vector<std::string> begins = {"Always", "PC = main", "PC = 1A0", "12 cyc", "RB2 is High"};
    const std::vector<std::string> ends = {"Never", "PC = loop_start", "PC = 7F", "100 cyc", "RA3 is Low"};
    std::string out = "## CLOCK\n";
    for (size_t r = c.below(4); r > 0; --r)
        out += c.of({"clk" + std::to_string(r), ""}) + "\n" + c.of({"RA1", "RB0"}) + "\n" + c.of(begins) +
               "\n" + c.of(ends) + "\n" + c.of({"Low", "High", "Set Low"}) + "\n" + c.of({"5", "1"}) + "\n" +
               c.of({"7", "2"}) + "\n" + c.of({"", "a clock"}) + "\n--\n";
    return out + "&\n";
}

std::string registerFile(Cells& c, bool injection) {
    std::string out = injection ? "## STIMULUSFILE\n" : "## RESPONSEFILE\n";
    for (size_t r = c.below(4); r > 0; --r) {
        out += c.of({"(optional)", "inj" + std::to_string(r)}) + "\n" + c.of({"TMR0", "PORTB"}) + "\n" +
               c.of({"Demand", "PC = "}) + "\n" + c.of({"", "1A0", "main"}) + "\n" +
               c.of({"/w/data.txt", "Browse for Filename"}) + "\n" + c.of({"Hex", "Raw", "TSL", "Dec"}) +
               "\n";
        if (injection)
            out += c.of({"Yes", "No"}) + "\n";
        out += c.of({"(optional)", "reads"}) + "\n--\n";
    }
    return out + "&\n";
}

// The oldest layout: a stimulus section that the Advanced page turns into triggers and conditions, then
// the other pages' sections; their rows of that layout are left to the tests of those pages.
std::string legacyStimulus(Cells& c) {
    std::string out = "## CONFIG\nanything\n&\n## STIMULUS\n";
    const size_t signals = 1 + c.below(3);
    std::vector<std::string> names;
    for (size_t s = 0; s < signals; ++s) {
        names.push_back(c.of(kSignals));
        out += names.back() + "\nx\n";
    }
    out += "--\n&\n";
    const size_t groups = 1 + c.below(2);
    for (size_t g = 0; g < groups; ++g) {
        for (size_t step = 1 + c.below(2); step > 0; --step) {
            out += c.of(kNumbers) + "\n";
            for (const std::string& name : names)
                out += name + " <= " + c.of(kValues) + "\n";
            out += "--\n";
        }
        out += "&\n";
    }
    out += "--\n";
    for (size_t g = 0; g < groups; ++g)
        out += c.of({"start", "late", "COND1"}) + "\n" + c.of(kSignals) + " " +
               c.of({"==", "!=", "<=", ">="}) + " " + c.of(kValues) + "\n" + c.of({"No", "50 cyc", "2 x"}) +
               "\n" + c.of({"", "a \"step\""}) + "\n" + c.of({"0", "3", "6", "8", "9", "-1"}) + "\n--\n";
    return out + "&\n";
}

std::string randomWorkbook(uint32_t seed) {
    Cells c(seed);
    if (c.below(5) == 0)
        return workbookHeader("v1.10.00") + legacyStimulus(c) + clock(c);
    // A workbook of format v1.20.00 has no repeat line.
    const bool repeatLine = c.below(4) != 0;
    const std::string actions = pinRegActions(c, repeatLine);
    return workbookHeader(repeatLine ? "v1.20.50" : "v1.20.00") + actions + advanced(c) + clock(c) +
           registerFile(c, true) + registerFile(c, false);
}

struct LoadedCellsFixture : BuilderFixture {
    void SetUp() override {
        addProgramCounter(*stim);
        build();
    }
    void check(uint32_t seed) {
        const std::string file = randomWorkbook(seed);
        SCOPED_TRACE(file);
        build();
        ASSERT_TRUE(loadText(file));
        const std::string tsl = tslText();
        EXPECT_EQ(ReadableTsl().firstProblem(tsl), "") << tsl;
        const std::string saved = workbookText();
        build();
        ASSERT_TRUE(loadText(saved));
        EXPECT_EQ(workbookText(), saved);
        // The TSL may differ: a row without a file is not saved, but its label and program counter
        // counted as used. It reads all the same.
        EXPECT_EQ(ReadableTsl().firstProblem(tslText()), "");
    }
};

struct LoadedCellsShard : LoadedCellsFixture, testing::WithParamInterface<uint32_t> {};

constexpr uint32_t kShards = 4;
constexpr uint32_t kSeedsPerShard = 60;

TEST_P(LoadedCellsShard, RandomWorkbooksGenerateReadableTslAndLoadAgainAsSaved) {
    for (uint32_t i = 0; i < kSeedsPerShard; ++i) {
        const uint32_t seed = GetParam() * kSeedsPerShard + i;
        SCOPED_TRACE("seed " + std::to_string(seed));
        check(seed);
        if (HasFatalFailure() || HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LoadedCellsShard, testing::Range(0u, kShards));

} // namespace
