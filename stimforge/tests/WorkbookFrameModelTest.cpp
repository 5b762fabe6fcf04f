// Workbook files made at random from fixed seeds, whole or mangled as files come back from elsewhere:
// sections of every page missing, repeated, out of order or unknown ones among them, lines dropped, doubled
// or of any length, any line ends, cut short anywhere, headers of other devices and formats. Each is held
// against a model of the header check (refused with its message, or taken), and a load is held to three
// rules that need no model of the rows: what a builder that held another workbook takes from the file is
// what a new builder takes from it (pages, TSL, messages, paths); a refused file changes nothing; and what
// a load took saves, loads and saves again to the same bytes and the same TSL.
#include "AdvancedPinRegPage.h"
#include "ClockStimulusPage.h"
#include "PageDriving.h"
#include "PinRegActionsPage.h"
#include "RegisterFilePage.h"
#include "TslTestFiles.h"

#include <gtest/gtest.h>

#include <random>

using namespace stimforge;
using namespace stimforge::test;

namespace {

const char* const kMark = "## TSL Builder Setup File: Do not edit!!";
const char* const kNotAWorkbook = "This file does not seem to be an TSL Generator Workbook File.";
const char* const kIncompatible = "Incompatible TSL Generator Workbook File format.";
const char* const kOtherDevice =
    "The device in TSL Generator Workbook File does not match the current device selected.";

struct Dice {
    std::mt19937 engine;
    // False: no cell text that reads as the structure of a workbook ("--", "&", a section's name).
    bool structure = true;
    explicit Dice(uint32_t seed) : engine(seed) {}
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine); }
    bool oneIn(size_t n) { return below(n) == 0; }
    const std::string& of(const std::vector<std::string>& texts) { return texts[below(texts.size())]; }
};

const std::vector<std::string> kSectionNames = {"## PINREGACTIONS", "## ADVPINREGACTIONS", "## CLOCK",
                                                "## STIMULUSFILE",  "## RESPONSEFILE",     "## STIMULUS",
                                                "## CONFIG"};

// Any text a line may hold: the pages' own words, structure, and texts no page writes.
std::string anyText(Dice& d) {
    static const std::vector<std::string> words = {"",
                                                   "--",
                                                   "&",
                                                   "1",
                                                   "0",
                                                   "5",
                                                   "10",
                                                   "1:30",
                                                   "cyc",
                                                   "ms",
                                                   "h:m:s",
                                                   "No Repeat",
                                                   "RA0",
                                                   "RB3",
                                                   "PORTA",
                                                   "TMR0",
                                                   "OPTION.PS",
                                                   "1F",
                                                   "101",
                                                   "X",
                                                   "COND1",
                                                   "COND2",
                                                   "Cont",
                                                   "1x",
                                                   "SFR",
                                                   "Pin",
                                                   "Any",
                                                   "=",
                                                   "PC",
                                                   "main",
                                                   "PC = main",
                                                   "PC = 1A0",
                                                   "Always",
                                                   "Never",
                                                   "12 cyc",
                                                   "40 ic",
                                                   "RB2 is High",
                                                   "Low",
                                                   "High",
                                                   "Set Low",
                                                   "Demand",
                                                   "PC = ",
                                                   "/w/a.txt",
                                                   "Hex",
                                                   "Raw",
                                                   "TSL",
                                                   "Dec",
                                                   "Yes",
                                                   "No",
                                                   "(optional)",
                                                   "Browse for Filename",
                                                   "## FOO",
                                                   "## CLOCKS",
                                                   " ",
                                                   "say \"go\"",
                                                   "\t",
                                                   "\xE9t\xE9",
                                                   "## VERSION: 1",
                                                   "## DEVICE:  QVF381"};
    if (d.oneIn(12) && d.structure)
        return d.of(kSectionNames);
    if (d.oneIn(40))
        return std::string(1 + d.below(3000), static_cast<char>('a' + d.below(26)));
    const std::string& word = d.of(words);
    return d.structure || (word != "--" && word != "&") ? word : "x";
}

std::string rowOf(Dice& d, size_t cells) {
    std::string out;
    for (size_t i = 0; i < cells; ++i)
        out += anyText(d) + "\n";
    return out + "--\n";
}

std::string section(Dice& d, const std::string& name) {
    std::string out = name + "\n";
    if (name == "## PINREGACTIONS") {
        const size_t signals = d.below(4);
        out += d.of({"cyc", "ms", "us"}) + "\n" + d.of({"No Repeat", "5"}) + "\n";
        for (size_t s = 0; s < signals; ++s)
            out += d.of({"RA0", "PORTA", "OPTION.PS", "TMR0"}) + "\n";
        out += "--\n";
        for (size_t r = d.below(4); r > 0; --r)
            out += rowOf(d, 1 + signals);
    } else if (name == "## ADVPINREGACTIONS") {
        const size_t signals = d.below(3);
        for (size_t s = 0; s < signals; ++s)
            out += d.of({"RB1", "TMR0"}) + "\n";
        out += "--\n";
        for (size_t r = d.below(3); r > 0; --r)
            out += d.of({"1", "0"}) + "\n" + d.of({"COND1", "COND2"}) + "\n" + rowOf(d, 3 + signals);
        out += "&\n--\n";
        for (size_t r = d.below(3); r > 0; --r)
            out +=
                d.of({"COND1", "COND2", "COND7"}) + "\n" + d.of({"SFR", "Pin", "Any"}) + "\n" + rowOf(d, 6);
    } else if (name == "## CLOCK") {
        for (size_t r = d.below(4); r > 0; --r)
            out += rowOf(d, 8);
    } else if (name == "## STIMULUSFILE" || name == "## RESPONSEFILE") {
        for (size_t r = d.below(4); r > 0; --r)
            out += rowOf(d, name == "## STIMULUSFILE" ? 8 : 7);
    } else {
        for (size_t r = d.below(4); r > 0; --r)
            out += rowOf(d, 1 + d.below(5));
    }
    return out + "&\n";
}

struct Header {
    std::string text;
    const char* message = nullptr; // the refusal the header earns, none when it is taken
    std::string format;
};

// The header, now and then one that is refused; empty lines between its lines are skipped.
Header header(Dice& d) {
    static const std::vector<std::string> formats = {"v1.00.01", "v1.05.00", "v1.10.00", "v1.10.01",
                                                     "v1.20.00", "v1.20.49", "v1.20.50", "v1.20.50",
                                                     "v1.20.50", "v1.30.00", "v1.20.50 "};
    Header h;
    std::vector<std::string> lines = {kMark, "## VERSION: " + d.of({"1.20.50.0", "", "x"}),
                                      "## FORMAT:  " + d.of(formats), "## DEVICE:  QVF381"};
    switch (d.below(12)) {
    case 0:
        lines[0] = d.of({"## TSL Builder Setup File", " " + lines[0], "x"});
        h.message = kNotAWorkbook;
        break;
    case 1:
        lines[2] = d.of({"## FORMAT:  v1.00.00", "## FORMAT:", "## FORMAT:  v0.9", "## FORMAT:  "});
        h.message = kIncompatible;
        break;
    case 2:
        lines[3] =
            d.of({"## DEVICE:  QVF382", "## DEVICE:  qvf381", "## DEVICE: QVF381", "## DEVICE:  QVF381 "});
        h.message = kOtherDevice;
        break;
    case 3: // cut in the header
        lines.resize(d.below(4));
        h.message = lines.empty() ? kNotAWorkbook : lines.size() < 3 ? kIncompatible : kOtherDevice;
        break;
    default:
        break;
    }
    h.format = lines.size() > 2 && lines[2].size() > 12 ? lines[2].substr(12) : std::string();
    for (const std::string& line : lines) {
        for (size_t e = d.oneIn(3) ? d.below(3) : 0; e > 0; --e)
            h.text += "\n";
        h.text += line + "\n";
    }
    return h;
}

std::string body(Dice& d) {
    std::vector<std::string> names(kSectionNames.begin(), kSectionNames.begin() + 5);
    std::string out;
    if (d.oneIn(3))
        out += "## CONFIG\nanything\n&\n";
    // The builder's order, or a mangled one: some missing, some twice, shuffled, unknown ones among them.
    if (d.oneIn(2)) {
        for (size_t i = d.below(6); i > 0; --i) {
            switch (d.below(4)) {
            case 0:
                names.erase(names.begin() + static_cast<long>(d.below(names.size() + 1) % names.size()));
                break;
            case 1:
                names.push_back(d.of(names));
                break;
            case 2:
                names.insert(names.begin() + static_cast<long>(d.below(names.size())), "## OTHER");
                break;
            default:
                std::shuffle(names.begin(), names.end(), d.engine);
            }
            if (names.empty())
                break;
        }
    }
    for (const std::string& name : names)
        out += section(d, name);
    return out;
}

// Lines dropped, doubled or replaced here and there.
std::string mangled(Dice& d, const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string out;
    for (const std::string& line : lines) {
        switch (d.below(60)) {
        case 0:
            break;
        case 1:
            out += line + "\n" + line + "\n";
            break;
        case 2:
            out += anyText(d) + "\n";
            break;
        default:
            out += line + "\n";
        }
    }
    return out;
}

// The same lines with other line ends: CR LF, CR alone (an empty line after it then ends in CR as well)
// or LF, and sometimes none after the last line.
std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char ch : text)
        out += ch == '\n' ? end : std::string(1, ch);
    return out;
}

struct Sample {
    std::string file;
    Header head;
    size_t headerBytes = 0; // of the header in the file, with its line ends
};

Sample randomFile(uint32_t seed) {
    Dice d(seed);
    Sample s;
    s.head = header(d);
    std::string lines = s.head.text + body(d);
    if (d.oneIn(2))
        lines = s.head.text + mangled(d, lines.substr(s.head.text.size()));
    const std::string end = d.of({"\n", "\r\n", "\r"});
    s.headerBytes = withLineEnds(s.head.text, end).size();
    s.file = withLineEnds(lines, end);
    if (d.oneIn(4))
        s.file.resize(d.below(s.file.size() + 1));
    return s;
}

// What a builder shows of its workbook: the pages as saved, the TSL, the paths.
struct Seen {
    std::string workbook;
    std::string tsl;
    std::string workbookPath;
    std::string tslPath;
    std::vector<std::string> messages;
    std::string pages; // what the pages hold besides what they save: grids, groups, counters
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* out) {
    *out << "workbook " << ::testing::PrintToString(s.workbook) << "\ntsl " << ::testing::PrintToString(s.tsl)
         << "\npaths " << s.workbookPath << " " << s.tslPath << "\nmessages "
         << ::testing::PrintToString(s.messages) << "\npages\n"
         << s.pages;
}

struct FrameModelFixture : BuilderFixture {
    void SetUp() override {
        addProgramCounter(*stim);
        build();
    }
    Seen seen() {
        Seen s;
        s.workbook = workbookText();
        s.workbookPath = core->workbookPath();
        s.tslPath = core->tslPath();
        s.messages = messages.texts();
        s.pages = pagesState();
        s.tsl = tslText();
        return s;
    }
    std::string gridState(MemoryGrid& grid) {
        std::string out = std::to_string(grid.rows()) + "x" + std::to_string(grid.columns()) + "\n";
        for (int c = 0; c < grid.columns(); ++c)
            out += grid.columnList(c) + "|" + grid.columnKey(c) + "|" +
                   std::to_string(grid.columnAlignment(c)) + "\n";
        for (int r = 0; r < grid.rows(); ++r)
            out += std::to_string(grid.rowData(r)) + " ";
        return out + "\n" + grid.dump() + "\n";
    }
    static std::string groupState(const ConditionGroupState& g) {
        return std::to_string(static_cast<int>(g.kind)) + (g.enabled ? "+" : "-") + g.pcText + "/" +
               g.cycleText + "/" + g.pinText + "/" + g.levelText + "\n";
    }
    std::string pagesState() {
        std::string out;
        PinRegActionsPage& pin = page<PinRegActionsPage>();
        out += "pin " + pin.unit() + " " + std::to_string(pin.repeatOn()) + " " + pin.repeatValue() + " " +
               std::to_string(siteOf<PinRegActionsPage>().repeat.checked) + " " +
               siteOf<PinRegActionsPage>().repeat.text + "\n";
        out += gridState(gridOf<PinRegActionsPage>(PinRegActionsPage::kActionsGridId));
        out += gridState(gridOf<PinRegActionsPage>(PinRegActionsPage::kUnitsGridId));
        AdvancedPinRegPage& advanced = page<AdvancedPinRegPage>();
        out += "advanced " + std::to_string(advanced.lastTriggerRow()) + " " +
               std::to_string(advanced.lastConditionRow()) + " " +
               std::to_string(advanced.conditionCounter()) + " " + std::to_string(advanced.modified()) + "\n";
        out += gridState(gridOf<AdvancedPinRegPage>(AdvancedPinRegPage::kTriggersGridId));
        out += gridState(gridOf<AdvancedPinRegPage>(AdvancedPinRegPage::kConditionsGridId));
        out += "clock\n" + groupState(siteOf<ClockStimulusPage>().clockView.group(ConditionGroup::Begin)) +
               groupState(siteOf<ClockStimulusPage>().clockView.group(ConditionGroup::End));
        out += gridState(gridOf<ClockStimulusPage>(ClockStimulusPage::kGridId));
        out += "injection " + std::to_string(page<RegisterInjectionPage>().lastDataRow()) + " " +
               std::to_string(page<RegisterInjectionPage>().modified()) + "\n";
        out += gridState(gridOf<RegisterInjectionPage>(RegisterInjectionPage::kGridId));
        out += "trace " + std::to_string(page<RegisterTracePage>().lastDataRow()) + " " +
               std::to_string(page<RegisterTracePage>().modified()) + "\n";
        out += gridState(gridOf<RegisterTracePage>(RegisterTracePage::kGridId));
        for (size_t tab = 0; tab < core->pageCount(); ++tab)
            out += std::to_string(core->page(tab).HasData());
        return out;
    }
    // Loads `file` into the builder as it stands; what it then shows, with the load's messages.
    std::pair<bool, Seen> load(const std::string& file) {
        messages.clear();
        const bool taken = loadText(file, "/work/in/book.v2.swk");
        return {taken, seen()};
    }

    void check(uint32_t seed) {
        const Sample sample = randomFile(seed);
        SCOPED_TRACE(::testing::PrintToString(sample.file));

        build();
        const auto [taken, fresh] = load(sample.file);
        const bool headerRefused = sample.head.message != nullptr;
        // A format newer than ours is not ours to read; older than the oldest one is not either.
        // The mark is checked first, then the format, then the device.
        const bool formatRefused =
            sample.head.message != kNotAWorkbook &&
            (sample.head.format.compare("v1.00.01") < 0 || sample.head.format.compare("v1.20.50") > 0);
        const bool wholeHeader = sample.file.size() >= sample.headerBytes;
        if (formatRefused && wholeHeader) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(fresh.messages, std::vector<std::string>{kIncompatible});
        } else if (headerRefused && wholeHeader) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(fresh.messages, std::vector<std::string>{sample.head.message});
        } else if (wholeHeader) {
            EXPECT_TRUE(taken);
        }
        if (taken) {
            EXPECT_EQ(fresh.workbookPath, "/work/in/book.v2.swk");
            EXPECT_EQ(fresh.tslPath, "/work/in/book.v2.tsl");
        } else {
            EXPECT_EQ(fresh.messages.size(), 1u);
        }

        // Another workbook first, then this one: nothing of the first may stay.
        build();
        const Sample other = randomFile(seed + 100000);
        loadText(other.file, "/work/first/other.swk");
        messages.clear();
        const Seen before = seen();
        const auto [takenAfter, after] = load(sample.file);
        EXPECT_EQ(takenAfter, taken);
        if (taken) {
            EXPECT_EQ(after, fresh);
        } else {
            Seen unchanged = before;
            unchanged.messages = after.messages;
            EXPECT_EQ(after, unchanged) << "a refused file changes nothing";
            EXPECT_EQ(after.messages, fresh.messages);
        }
        if (!taken)
            return;

        // What was taken saves, loads and saves again as it was.
        build();
        const auto [again, reloaded] = load(fresh.workbook);
        EXPECT_TRUE(again);
        EXPECT_EQ(reloaded.workbook, fresh.workbook);
        // A row that is not saved (no file chosen) may still have counted for a label or a process name
        // of the first TSL; from the saved workbook on, the TSL stays.
        build();
        const auto [once, third] = load(reloaded.workbook);
        EXPECT_TRUE(once);
        EXPECT_EQ(third.workbook, fresh.workbook);
        EXPECT_EQ(third.tsl, reloaded.tsl);
    }
};

// A workbook in the builder's shape, cut short after any line or within one: the pages whose sections
// the cut left whole hold what the whole file gives them, those whose sections it cut off hold nothing,
// and a builder that held another workbook before takes the same.
struct CutFile {
    std::string file;
    std::vector<size_t> sectionStarts; // the byte where each page's section begins, in tab order
};

CutFile builderShaped(uint32_t seed) {
    Dice d(seed);
    d.structure = false;
    CutFile c;
    c.file = workbookHeader(d.of({"v1.20.50", "v1.20.00", "v1.10.01"}).c_str());
    for (size_t tab = 0; tab < 5; ++tab) {
        c.sectionStarts.push_back(c.file.size());
        c.file += section(d, kSectionNames[tab]);
    }
    return c;
}

// The sections of a saved workbook, in tab order.
std::vector<std::string> sectionsOf(const std::string& workbook) {
    std::vector<std::string> sections;
    size_t at = workbook.find(kSectionNames[0]);
    for (size_t tab = 1; tab <= 5; ++tab) {
        const size_t next =
            tab < 5 ? workbook.find("\n" + kSectionNames[tab] + "\n", at) + 1 : workbook.size();
        sections.push_back(workbook.substr(at, next - at));
        at = next;
    }
    return sections;
}

struct CutFileShard : FrameModelFixture, testing::WithParamInterface<uint32_t> {};

TEST_P(CutFileShard, AFileCutShortKeepsTheSectionsBeforeTheCut) {
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t seed = 1000 + GetParam() * 2 + i;
        const CutFile whole = builderShaped(seed);
        SCOPED_TRACE(::testing::PrintToString(whole.file));
        build();
        const std::vector<std::string> empty = sectionsOf(workbookText());
        ASSERT_TRUE(loadText(whole.file));
        const std::vector<std::string> full = sectionsOf(workbookText());
        Dice d(seed);
        for (size_t cut = whole.sectionStarts[0]; cut <= whole.file.size();
             cut += 1 + d.below(std::max<size_t>(8, whole.file.size() / 100))) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            build();
            const auto [taken, fresh] = load(whole.file.substr(0, cut));
            ASSERT_TRUE(taken);
            const std::vector<std::string> sections = sectionsOf(fresh.workbook);
            for (size_t tab = 0; tab < 5; ++tab) {
                const size_t end = tab + 1 < 5 ? whole.sectionStarts[tab + 1] : whole.file.size();
                if (cut >= end) {
                    EXPECT_EQ(sections[tab], full[tab]) << tab;
                } else if (cut <= whole.sectionStarts[tab] + kSectionNames[tab].size()) {
                    EXPECT_EQ(sections[tab], empty[tab]) << tab;
                }
            }
            build();
            loadText(randomFile(seed + 7).file, "/work/first/other.swk");
            EXPECT_EQ(load(whole.file.substr(0, cut)).second, fresh);
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CutFileShard, testing::Range(0u, 10u));

struct FrameModelShard : FrameModelFixture, testing::WithParamInterface<uint32_t> {};

constexpr uint32_t kShards = 6;
constexpr uint32_t kSeedsPerShard = 100;

TEST_P(FrameModelShard, RandomFilesLoadWithNothingOfTheFormerWorkbook) {
    for (uint32_t i = 0; i < kSeedsPerShard; ++i) {
        const uint32_t seed = GetParam() * kSeedsPerShard + i;
        SCOPED_TRACE("seed " + std::to_string(seed));
        check(seed);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, FrameModelShard, testing::Range(0u, kShards));

} // namespace
