// Workbooks as whole files: what a save writes, that loading it and saving again gives the same bytes,
// that every older format loads, that refused files change nothing, and how the paths follow each other.
#include "Workbook.h"
#include "AtomicWrite.h"
#include "BuilderFixture.h"
#include "ClockStimulusPage.h"
#include "PinRegActionsPage.h"
#include "ProgramRun.h"
#include "ScratchDir.h"
#include "SignalPicker.h"
#include "TslFile.h"
#include "TslTestFiles.h"
#include "WorkbookReader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include <sys/stat.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

using G = ConditionGroup;
using K = ConditionKind;

// The frame is tested on the two pages whose sections these files spell out; the sections of the other
// three pages, and the five together, have tests of their own.
std::vector<PageFactory> framePages() {
    return {[](BuilderCore& c) -> std::unique_ptr<StimulusPage> {
                return std::make_unique<PinRegActionsPage>(c);
            },
            [](BuilderCore& c) -> std::unique_ptr<StimulusPage> {
                return std::make_unique<ClockStimulusPage>(c);
            }};
}

const std::string kHeader = lines({
    "## TSL Builder Setup File: Do not edit!!",
    "",
    "## VERSION: 1.20.50.0",
    "## FORMAT:  v1.20.50",
    "## DEVICE:  QVF381",
    "",
});

const std::string kFilledSections = lines({
    "## PINREGACTIONS",
    "ms",
    "5",
    "PORTA",
    "RA0",
    "--",
    "10",
    "1F",
    "1",
    "--",
    "30",
    "",
    "0",
    "--",
    "&",
    "## CLOCK",
    "clk1",
    "RB0",
    "Always",
    "Never",
    "Low",
    "3",
    "5",
    "fast \"square\"",
    "--",
    "",
    "RB1",
    "PC = main",
    "40 cyc",
    "High",
    "4",
    "2",
    "",
    "--",
    "",
    "RA0",
    "RB7 is High",
    "PC = 01A",
    "Set Low",
    "1",
    "1",
    "",
    "--",
    "&",
});

const std::string kEmptySections =
    lines({"## PINREGACTIONS", "cyc", "No Repeat", "--", "&", "## CLOCK", "&"});

struct WorkbookFixture : BuilderFixture {
    ScratchDir dir;
    void SetUp() override { build(framePages()); }

    PinRegActionsPage& pin() { return page<PinRegActionsPage>(); }
    ClockStimulusPage& clockPage() { return page<ClockStimulusPage>(); }
    MemoryGrid& actions() { return gridOf<PinRegActionsPage>(PinRegActionsPage::kActionsGridId); }
    MemoryGrid& units() { return gridOf<PinRegActionsPage>(PinRegActionsPage::kUnitsGridId); }
    MemoryGrid& clocks() { return gridOf<ClockStimulusPage>(ClockStimulusPage::kGridId); }
    MemoryClockConditionView& groups() { return siteOf<ClockStimulusPage>().clockView; }

    // Both pages filled as a user fills them; the workbook of it is kHeader + kFilledSections.
    void fillPages() {
        picker.answer([](SignalPicker& p) {
            p.addNames({"PORTA", "RA0"});
            return true;
        });
        actions().pressMouse(0, 1, 400, 5);
        ASSERT_TRUE(units().chooseCode(0, 1, "ms"));
        for (auto [r, c, text] :
             {std::tuple{2, 0, "10"}, {2, 1, "1f"}, {2, 2, "1"}, {3, 0, "30"}, {3, 2, "0"}})
            ASSERT_TRUE(actions().type(r, c, text));
        pin().repeatToggled(true);
        pin().repeatEditLeft("5");

        MemoryGrid& g = clocks();
        auto enter = [&](int row, G group) { g.openAndClose(row, group == G::Begin ? 5 : 6); };
        auto row = [&](int r, const char* pinName, const char* initial, const char* low, const char* high) {
            g.moveCursor(r, 1);
            ASSERT_TRUE(g.chooseCode(r, 1, pinName));
            if (std::string(initial) == "Set Low") // what entering Initial puts in
                ASSERT_TRUE(g.openAndClose(r, 2));
            else
                ASSERT_TRUE(g.chooseCode(r, 2, initial));
            ASSERT_TRUE(g.type(r, 3, low));
            ASSERT_TRUE(g.type(r, 4, high));
        };
        row(1, "RB0", "Low", "5", "3");
        enter(1, G::Begin);
        enter(1, G::End);
        ASSERT_TRUE(g.type(1, 0, "clk1"));
        ASSERT_TRUE(g.type(1, 7, "fast \"square\""));
        row(2, "RB1", "High", "2", "4");
        enter(2, G::Begin);
        groups().click(G::Begin, K::ProgramCounter);
        groups().choosePc(G::Begin, "main");
        enter(2, G::End);
        groups().click(G::End, K::Cycle);
        groups().typeCycle(G::End, "40");
        row(3, "RA0", "Set Low", "1", "1");
        enter(3, G::Begin);
        groups().click(G::Begin, K::Pin);
        groups().choosePin(G::Begin, "RB7", "High");
        enter(3, G::End);
        groups().click(G::End, K::ProgramCounter);
        groups().typePc(G::End, "1a");
    }

    bool save(const std::string& path) { return Workbook(*core).SaveWorkbook(path); }
    bool load(const std::string& path) { return Workbook(*core).LoadWorkbook(path); }
};

TEST_F(WorkbookFixture, SaveWritesHeaderAndSectionsAndLoadGivesTheSameBytesBack) {
    fillPages();
    const std::string path = dir / "book.swk";
    ASSERT_TRUE(save(path));
    EXPECT_EQ(readText(path), kHeader + kFilledSections);
    EXPECT_EQ(core->workbookPath(), path);
    EXPECT_EQ(core->tslPath(), dir / "book.tsl");
    EXPECT_EQ(host->modifiedCalls, std::vector<bool>{false});
    EXPECT_EQ(dir.files(), std::vector<std::string>{"book.swk"}) << "no temporary file stays";

    // Into a new builder, then saved again.
    const std::string tsl = tslText();
    build(framePages());
    messages.clear();
    ASSERT_TRUE(load(path));
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(workbookText(), kHeader + kFilledSections);
    EXPECT_EQ(tslText(), tsl);
    EXPECT_EQ(core->workbookFormat(), "v1.20.50");
    EXPECT_EQ(pin().unit(), "ms");
    EXPECT_TRUE(pin().repeatOn());
    EXPECT_EQ(groups().group(G::End).kind, K::ProgramCounter) << "loaded conditions show in the groups";
}

TEST_F(WorkbookFixture, EmptyPagesWriteEmptySections) {
    EXPECT_EQ(workbookText(), kHeader + kEmptySections);
}

TEST_F(WorkbookFixture, OlderFormatsLoad) {
    const struct {
        const char* label;
        std::string file;
        std::string savedAgain;
    } cases[] = {
        {"v1.20.00: no repeat line",
         lines({"## TSL Builder Setup File: Do not edit!!",
                "## VERSION: 1.2",
                "## FORMAT:  v1.20.00",
                "## DEVICE:  QVF381",
                "## PINREGACTIONS",
                "us",
                "TMR0",
                "--",
                "7",
                "5",
                "--",
                "&",
                "## CLOCK",
                "",
                "RB0",
                "Always",
                "100 ic",
                "High",
                "1",
                "1",
                "",
                "--",
                "&"}),
         kHeader + lines({"## PINREGACTIONS",
                          "us",
                          "No Repeat",
                          "TMR0",
                          "--",
                          "7",
                          "5",
                          "--",
                          "&",
                          "## CLOCK",
                          "",
                          "RB0",
                          "Always",
                          "100 cyc",
                          "High",
                          "1",
                          "1",
                          "",
                          "--",
                          "&"})},
        {"v1.10.00: the configuration section is skipped, no Pin / Register Actions section",
         lines({"## TSL Builder Setup File: Do not edit!!", "## VERSION: 1.1", "## FORMAT:  v1.10.00",
                "## DEVICE:  QVF381", "## CONFIG", "x", "&", "## CLOCK", "c", "RA1", "5 ic", "Never", "Low",
                "2", "2", "", "--", "&"}),
         kHeader + lines({"## PINREGACTIONS", "cyc", "No Repeat", "--", "&", "## CLOCK", "c", "RA1", "5 cyc",
                          "Never", "Low", "2", "2", "", "--", "&"})},
        {"v1.00.01, CR LF lines and empty lines around the header",
         "\r\n\r\n## TSL Builder Setup File: Do not edit!!\r\n\r\n## VERSION: 1.0\r\n\r\n## FORMAT:  "
         "v1.00.01\r\n"
         "\r\n## DEVICE:  QVF381\r\n\r\n## "
         "CLOCK\r\n\r\nRB2\r\nAlways\r\nNever\r\nLow\r\n9\r\n9\r\nx\r\n--\r\n&\r\n",
         kHeader + lines({"## PINREGACTIONS", "cyc", "No Repeat", "--", "&", "## CLOCK", "", "RB2", "Always",
                          "Never", "Low", "9", "9", "x", "--", "&"})},
        {"a section without its closing line keeps the rows read",
         lines({"## TSL Builder Setup File: Do not edit!!", "## VERSION: 1.2", "## FORMAT:  v1.20.50",
                "## DEVICE:  QVF381", "## PINREGACTIONS", "cyc", "No Repeat", "RA0", "--", "4", "1", "--",
                "5"}),
         kHeader + lines({"## PINREGACTIONS", "cyc", "No Repeat", "RA0", "--", "4", "1", "--", "5", "", "--",
                          "&", "## CLOCK", "&"})},
        {"surplus lines of a row are dropped",
         lines({"## TSL Builder Setup File: Do not edit!!",
                "## VERSION: 1.2",
                "## FORMAT:  v1.20.50",
                "## DEVICE:  QVF381",
                "## PINREGACTIONS",
                "cyc",
                "3",
                "RA0",
                "--",
                "4",
                "1",
                "extra",
                "more",
                "--",
                "&",
                "## CLOCK",
                "a",
                "RB0",
                "Always",
                "Never",
                "Low",
                "1",
                "1",
                "",
                "surplus",
                "--",
                "&"}),
         kHeader + lines({"## PINREGACTIONS",
                          "cyc",
                          "3",
                          "RA0",
                          "--",
                          "4",
                          "1",
                          "--",
                          "&",
                          "## CLOCK",
                          "a",
                          "RB0",
                          "Always",
                          "Never",
                          "Low",
                          "1",
                          "1",
                          "",
                          "--",
                          "&"})},
        {"a missing section costs the next one nothing",
         lines({"## TSL Builder Setup File: Do not edit!!", "## VERSION: 1.2", "## FORMAT:  v1.20.50",
                "## DEVICE:  QVF381", "## CLOCK", "", "RB3", "Always", "Never", "High", "2", "3", "", "--",
                "&"}),
         kHeader + lines({"## PINREGACTIONS", "cyc", "No Repeat", "--", "&", "## CLOCK", "", "RB3", "Always",
                          "Never", "High", "2", "3", "", "--", "&"})},
    };
    for (const auto& c : cases) {
        build(framePages());
        EXPECT_TRUE(loadText(c.file)) << c.label;
        EXPECT_TRUE(messages.texts().empty()) << c.label;
        EXPECT_EQ(workbookText(), c.savedAgain) << c.label;
    }
}

// A workbook passed between machines, or mended by hand, may come back with other line ends, also with
// a mix of them: every page reads as it was saved. (Carriage returns just before a line feed are one line
// end, so a mix has no carriage return alone before an empty line that ends in CR LF or LF.)
TEST_F(WorkbookFixture, LoadsTheSamePagesWhateverTheLineEnds) {
    fillPages();
    const std::string saved = workbookText();
    auto withLineEnds = [&](const std::vector<std::string>& ends) {
        std::string text;
        size_t line = 0;
        for (size_t start = 0; start < saved.size(); ++line) {
            const size_t end = saved.find('\n', start);
            const bool emptyNext = saved.compare(end + 1, 1, "\n") == 0;
            const std::string& lineEnd = ends[line % ends.size()];
            text += saved.substr(start, end - start) + (lineEnd == "\r" && emptyNext ? "\r\n" : lineEnd);
            start = end + 1;
        }
        return text;
    };
    const std::pair<const char*, std::string> shapes[] = {
        {"CR LF", withLineEnds({"\r\n"})},
        {"carriage returns alone", withLineEnds({"\r"})},
        {"a mix", withLineEnds({"\r\n", "\r", "\n"})},
        {"another mix", withLineEnds({"\r", "\r\n"})},
        {"no line end after the last line", saved.substr(0, saved.size() - 1)},
    };
    for (const auto& [label, text] : shapes) {
        SCOPED_TRACE(label);
        build(framePages());
        messages.clear();
        EXPECT_TRUE(loadText(text));
        EXPECT_TRUE(messages.texts().empty());
        EXPECT_EQ(workbookText(), saved);
    }
}

TEST_F(WorkbookFixture, ALoadedRowMixesWithNoFormerRow) {
    fillPages();
    ASSERT_TRUE(loadText(kHeader +
                         lines({"## CLOCK", "", "RB5", "Always", "Never", "Low", "1", "1", "", "--", "&"})));
    EXPECT_EQ(workbookText(),
              kHeader + lines({"## PINREGACTIONS", "cyc", "No Repeat", "--", "&", "## CLOCK", "", "RB5",
                               "Always", "Never", "Low", "1", "1", "", "--", "&"}));
}

TEST_F(WorkbookFixture, RefusedWorkbooksChangeNothing) {
    const char* const kNotAWorkbook = "This file does not seem to be an TSL Generator Workbook File.";
    const char* const kIncompatible = "Incompatible TSL Generator Workbook File format.";
    auto file = [](const char* first, const char* format, const char* device) {
        return lines({first, "## VERSION: 1.2", format, device}) + kFilledSections;
    };
    const char* const kOurs = "## TSL Builder Setup File: Do not edit!!";
    const struct {
        const char* label;
        std::string text;
        const char* message;
    } cases[] = {
        {"not a workbook", "hello\n", kNotAWorkbook},
        {"an empty file", "", kNotAWorkbook},
        {"a header with another text",
         file("## TSL Builder Setup File", "## FORMAT:  v1.20.50", "## DEVICE:  QVF381"), kNotAWorkbook},
        {"the old version v1.00.00", file(kOurs, "## FORMAT:  v1.00.00", "## DEVICE:  QVF381"),
         kIncompatible},
        {"a FORMAT line shorter than 12 characters", file(kOurs, "## FORMAT:", "## DEVICE:  QVF381"),
         kIncompatible},
        {"another device", file(kOurs, "## FORMAT:  v1.20.50", "## DEVICE:  QVF382"),
         "The device in TSL Generator Workbook File does not match the current device selected."},
        {"a newer format", file(kOurs, "## FORMAT:  v1.20.51", "## DEVICE:  QVF381"), kIncompatible},
        {"a much newer format", file(kOurs, "## FORMAT:  v2.00.00", "## DEVICE:  QVF381"), kIncompatible},
    };
    for (const auto& c : cases) {
        build(framePages());
        ASSERT_TRUE(actions().type(2, 0, "77"));
        const std::string before = workbookText();
        core->adoptWorkbookPath("/work/kept.swk");
        messages.clear();
        EXPECT_FALSE(loadText(c.text, "/work/refused.swk")) << c.label;
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message}) << c.label;
        EXPECT_EQ(messages.shown().front().icon, MessageIcon::Error);
        EXPECT_EQ(workbookText(), before) << c.label;
        EXPECT_EQ(core->workbookPath(), "/work/kept.swk") << c.label;
        EXPECT_EQ(core->tslPath(), "/work/kept.tsl") << c.label;
    }
}

TEST_F(WorkbookFixture, AFileThatCannotBeReadChangesNothing) {
    core->adoptWorkbookPath("/work/kept.swk");
    EXPECT_FALSE(load(dir / "missing.swk"));
    EXPECT_FALSE(load(dir.path())) << "a folder";
    // A device never ends and a pipe waits for a writer: neither is read as a workbook.
    EXPECT_FALSE(load("/dev/zero"));
    const std::string fifo = dir / "pipe.swk";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(load(fifo));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>(4, "Error loading TSL Generator Workbook.")));
    EXPECT_EQ(core->workbookPath(), "/work/kept.swk");
}

// Far larger files than the builder writes are refused unread, also when their header is sound; each
// load runs under a memory limit that holding the file would break.
TEST_F(WorkbookFixture, AFileLargerThanAnyWorkbookIsRefusedUnread) {
    ASSERT_TRUE(actions().type(2, 0, "77"));
    const std::string before = workbookText();
    core->adoptWorkbookPath("/work/kept.swk");
    for (uint64_t size : {Workbook::kLargestFile + 1, uint64_t{2} << 30}) {
        const std::string path = dir / "large.swk";
        writeSparseFile(path, kHeader + kFilledSections, size);
        messages.clear();
        int status = runInChild(256, [&] {
            bool refused = !load(path);
            return refused &&
                           messages.texts() ==
                               std::vector<std::string>{"Error loading TSL Generator Workbook."} &&
                           workbookText() == before && core->workbookPath() == "/work/kept.swk"
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0) << size;
    }
    std::string largest = kHeader + kFilledSections;
    largest.resize(Workbook::kLargestFile, '\n');
    dir.write("largest.swk", largest);
    EXPECT_TRUE(load(dir / "largest.swk"));
}

// Signal columns times rows are the cells of a grid: a file of a few hundred kilobytes of short rows and
// signal names would make gigabytes of them. Such a file is refused with the reason, each load in a
// child whose memory those cells would exceed; the pages are left reset and the path is kept. A large
// file within the cells loads.
TEST_F(WorkbookFixture, AWorkbookOfMoreCellsThanTheGridsTakeIsRefused) {
    auto repeated = [](const std::string& text, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i)
            out += text;
        return out;
    };
    std::string oldSignals;
    for (size_t i = 0; i < 2000; ++i)
        oldSignals += "S" + std::to_string(i) + "\nunused\n";
    const std::string signals = repeated("RB0\n", 2000);
    const std::string rows = repeated("1\n--\n", 4000);
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"Pin / Register Actions rows",
         workbookHeader() + "## PINREGACTIONS\nms\nNo Repeat\n" + signals + "--\n" + rows + "&\n"},
        {"Advanced Pin / Register triggers",
         workbookHeader() + "## ADVPINREGACTIONS\n" + signals + "--\n" + rows + "&\n--\n&\n"},
        {"signal columns alone",
         workbookHeader() + "## ADVPINREGACTIONS\n" + repeated("RB0\n", 400000) + "--\n&\n--\n&\n"},
        {"the oldest stimulus section",
         workbookHeader("v1.10.00") + "## STIMULUS\n" + oldSignals + "&\n" + rows + "&\n--\n&\n"},
    };
    build();
    const std::string reset = workbookText();
    for (const auto& c : cases) {
        build();
        ASSERT_TRUE(actions().type(2, 0, "77"));
        core->adoptWorkbookPath("/work/kept.swk");
        messages.clear();
        // The budget: a base and two cells for each line.
        const uint64_t lines = static_cast<uint64_t>(std::count(c.text.begin(), c.text.end(), '\n'));
        const std::string refusal =
            "The workbook would make more than " + std::to_string(WorkbookReader::kBaseCells + 2 * lines) +
            " cells in the pages' grids, more than a workbook may hold; it was not loaded.";
        const int status = runInChild(256, [&] {
            const bool refused = !loadText(c.text, "/work/refused.swk");
            return refused && messages.texts() == std::vector<std::string>{refusal} &&
                           workbookText() == reset && core->workbookPath() == "/work/kept.swk"
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0) << c.label;
    }
    build();
    EXPECT_TRUE(loadText(workbookHeader() + "## PINREGACTIONS\nms\nNo Repeat\n" + repeated("RB0\n", 500) +
                         "--\n" + repeated("1\n--\n", 1000) + "&\n"));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{});

    // Pages as they save them, with more cells than the base alone grants: a hundred signals and 10,500
    // rows with a line for every value load, and save again as they were.
    const std::string saved = workbookHeader() + "## PINREGACTIONS\nms\nNo Repeat\n" +
                              repeated("RB0\n", 100) + "--\n" +
                              repeated("1\n" + repeated("\n", 100) + "--\n", 10500) + "&\n";
    build();
    messages.clear();
    EXPECT_TRUE(loadText(saved));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{});
    EXPECT_NE(workbookText().find(repeated("1\n" + repeated("\n", 100) + "--\n", 10500) + "&\n"),
              std::string::npos);
}

TEST_F(WorkbookFixture, AFailedSaveIsReportedAndLeavesNoFile) {
    ASSERT_TRUE(actions().type(2, 0, "1"));
    EXPECT_FALSE(save(dir / "no/such/folder/book.swk"));
    dir.makeDir("taken.swk");
    EXPECT_FALSE(save(dir / "taken.swk"));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>(2, "Error saving TSL Generator Workbook.")));
    EXPECT_EQ(dir.files(), std::vector<std::string>{});
    EXPECT_TRUE(host->modifiedCalls.empty());
}

// Pages that hold more than a workbook may hold to be loaded again (long comments on many clocks) are
// not saved as if they were: the save is refused with the reason, the file saved before stays whole and
// the host is not told the project is saved. Pages just within the size save and load again.
TEST_F(WorkbookFixture, AWorkbookTooLargeToLoadAgainIsNotSaved) {
    const std::string path = dir / "book.swk";
    dir.write("book.swk", kHeader + kFilledSections);
    MemoryGrid& g = clocks();
    const std::string comment(32000, 'c');
    const int rows = static_cast<int>(Workbook::kLargestFile / comment.size()) + 1;
    g.setRows(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        g.setText(r, ClockStimulusPage::kPin, "RB0");
        g.setText(r, ClockStimulusPage::kComments, comment);
    }
    ASSERT_GT(workbookText().size(), Workbook::kLargestFile);
    EXPECT_FALSE(save(path));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{
                                    "The workbook would be larger than 4194304 bytes, more than a workbook "
                                    "may hold to be loaded again; it was not saved."});
    EXPECT_EQ(readText(path), kHeader + kFilledSections);
    EXPECT_TRUE(host->modifiedCalls.empty());

    messages.clear();
    g.setText(rows, ClockStimulusPage::kPin, "");
    ASSERT_LE(workbookText().size(), Workbook::kLargestFile);
    const std::string saved = workbookText();
    ASSERT_TRUE(save(path));
    build(framePages());
    ASSERT_TRUE(load(path));
    EXPECT_EQ(workbookText(), saved);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(WorkbookFixture, ASaveReplacesTheOldFileWhole) {
    const std::string path = dir / "book.swk";
    dir.write("book.swk", std::string(10000, 'x'));
    ASSERT_TRUE(save(path));
    EXPECT_EQ(readText(path), kHeader + kEmptySections);
}

TEST_F(WorkbookFixture, TheTslPathTakesTheExtensionOfTheFileNameOnly) {
    const struct {
        const char* workbook;
        const char* tsl;
    } cases[] = {
        {"/p/my.folder/book.swk", "/p/my.folder/book.tsl"},
        {"/p/my.folder/book", "/p/previous.tsl"}, // no extension: the TSL path stays
        {"C:\\p\\v1.2\\book", "/p/previous.tsl"},
        {"C:\\p\\v1.2\\book.old.swk", "C:\\p\\v1.2\\book.old.tsl"},
    };
    for (const auto& c : cases) {
        core->setTslPath("/p/previous.tsl");
        core->adoptWorkbookPath(c.workbook);
        EXPECT_EQ(core->tslPath(), c.tsl) << c.workbook;
    }
}

TEST_F(WorkbookFixture, TheFirstSaveToAPathGenerateDerivedAsksBeforeOverwriting) {
    ASSERT_TRUE(actions().type(2, 0, "1"));
    std::vector<std::string> captions;
    core->setCaptionHandler([&](const std::string& text) { captions.push_back(text); });
    dir.makeDir("v1.2");
    ASSERT_TRUE(TslGenerator(*core).GenerateTslFile(dir / "v1.2/out.tsl"));
    const std::string derived = dir / "v1.2/out.swk";
    EXPECT_EQ(core->workbookPath(), derived);
    EXPECT_EQ(captions, std::vector<std::string>{derived});
    dir.write("v1.2/out.swk", "someone's file\n");

    // No, then the save dialog cancelled: nothing is written.
    EXPECT_FALSE(save(derived));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"The file " + derived +
                                                         " already exists. Do you want to replace it?"});
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].proposedName, derived);
    EXPECT_EQ(files.requests()[0].filters[0].description, "TSL Generator Workbook Files (*.swk)");
    EXPECT_EQ(readText(derived), "someone's file\n");

    // No, then another name: saved there, and the caption follows.
    messages.clear();
    files.answer(dir / "other.swk");
    EXPECT_TRUE(save(derived));
    EXPECT_EQ(core->workbookPath(), dir / "other.swk");
    EXPECT_EQ(captions.back(), dir / "other.swk");
    EXPECT_EQ(readText(derived), "someone's file\n");

    // Once the user chose a path, saving to it asks nothing.
    messages.clear();
    EXPECT_TRUE(save(dir / "other.swk"));
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(WorkbookFixture, YesToTheQuestionOverwrites) {
    ASSERT_TRUE(actions().type(2, 0, "1"));
    ASSERT_TRUE(TslGenerator(*core).GenerateTslFile(dir / "out.tsl"));
    dir.write("out.swk", "old\n");
    messages.answer(MessageAnswer::Yes);
    EXPECT_TRUE(save(dir / "out.swk"));
    EXPECT_EQ(readText(dir / "out.swk"), workbookText());
    EXPECT_FALSE(core->workbookPathDerived());
}

TEST_F(WorkbookFixture, FileDialogsOfWorkbooks) {
    files.answer(std::string("/chosen.swk"));
    EXPECT_EQ(Workbook(*core).chooseOpenPath("/p/x.swk"), "/chosen.swk");
    const FileDialogRequest& open = files.requests().back();
    EXPECT_EQ(open.kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(open.startDirectory, "/work/project");
    EXPECT_EQ(open.defaultExtension, "swk");
    EXPECT_EQ(open.filters[1].pattern, "*.*");
    EXPECT_FALSE(Workbook(*core).chooseSavePath(""));
    EXPECT_TRUE(files.requests().back().askBeforeOverwrite);
}

} // namespace

namespace {

TEST(AtomicWrite, ALinkIsFollowedAndAReplacedFileKeepsItsMode) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    dir.makeDir("real");
    dir.write("real/book.swk", "old\n");
    fs::permissions(dir / "real/book.swk",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(dir / "real/book.swk", dir / "link.swk");
    ASSERT_TRUE(writeFileAtomically(dir / "link.swk", "new\n"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.swk"));
    EXPECT_EQ(readText(dir / "real/book.swk"), "new\n");
    EXPECT_EQ(fs::status(dir / "real/book.swk").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"link.swk", "real/book.swk"}))
        << "no temporary file stays";
}

} // namespace
