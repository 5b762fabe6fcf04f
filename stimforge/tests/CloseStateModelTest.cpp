// The builder's unsaved work under random sequences from fixed seeds: rows added on four pages and
// deleted again by hand, times changed, the Save command (saved, cancelled, failing), Generate, and the
// ways of leaving (the host's close query and save, Exit, OK, the host's reset, detach), every question
// answered at random. A model of the pages' rows says when there is work, which question each step asks
// and what each answer does: after every step the questions shown, the pages, the files written, the
// close requests and the host's dirty test are held against it. No answer loses work without a question,
// and nothing asks when there is no work or the work was already answered for.
#include "StimforgeDlg.h"

#include "ClockStimulusPage.h"
#include "ControlFixture.h"
#include "MemoryControlView.h"
#include "PageDriving.h"
#include "RegisterFilePage.h"
#include "ScratchDir.h"
#include "Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>

using namespace stimforge;
using namespace stimforge::test;

namespace {

const char* const kQuestion = "Do you want to save the current TSL workbook";
const char* const kNothingToSave = "Nothing to save. Please define something first.";
const char* const kNothingToGenerate = "Nothing to generate. Please define something first.";
const char* const kSaveError = "Error saving TSL Generator Workbook.";

constexpr int kSeeds = 240;
constexpr int kShards = 4;
constexpr int kSteps = 30;

// The tabs the model edits and how many of them.
constexpr std::array<size_t, 4> kTabs = {0, 2, 3, 4};

// A row of the Clock, Injection or Trace page: none, one whose data file is not chosen yet (work, but not
// written into a workbook), or one with its file.
enum class Row { None, NoFile, Full };

// The rows the user has on the pages: the time of the first page's row (0 for none), and the row of the
// Clock, Injection and Trace pages.
struct Pages {
    int time = 0;
    std::array<Row, 3> rows = {Row::None, Row::None, Row::None};
    bool hasWork() const {
        return time != 0 || std::any_of(rows.begin(), rows.end(), [](Row r) { return r != Row::None; });
    }
    // What a workbook saved now would hold.
    bool sameSaved(const Pages& other) const {
        auto kept = [](Row r) { return r == Row::Full; };
        for (size_t k = 0; k < rows.size(); ++k)
            if (kept(rows[k]) != kept(other.rows[k]))
                return false;
        return time == other.time;
    }
};

struct CloseStateModel : ControlFixture {
    std::mt19937 random;
    Pages pages;
    Pages answeredFor; // the pages when the question on leaving was answered
    bool askOnClose = true;
    std::string path;
    std::map<std::string, std::string> disk; // workbook files and the sections they hold
    std::vector<std::string> expected;
    int callbacks = 0;
    int closeRequests = 0;
    int parentCloses = 0;
    int generated = 0;
    std::string trail;
    // Without the control the model runs alone, to count the endings its seeds reach.
    bool live = true;
    std::map<std::string, int> endings;

    void reached(const char* ending) { ++endings[ending]; }
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }
    std::string sections() { return Workbook(dlg->core()).sectionsText(); }
    MemoryGrid& grid(size_t tab) {
        static const int ids[] = {PinRegActionsPage::kActionsGridId, 0, ClockStimulusPage::kGridId,
                                  RegisterInjectionPage::kGridId, RegisterTracePage::kGridId};
        return view.site(tab).memoryGrid(ids[tab]);
    }
    std::string goodPath() {
        static const char* const names[] = {"a.swk", "b.swk"};
        return scratch / names[pick(2)];
    }
    std::string badPath() { return scratch / "no-such-folder/x.swk"; }

    void saveTo(const std::string& target, bool fails) {
        // The path is taken before the file is written, also when that fails.
        path = target;
        if (fails) {
            reached("a save fails");
            expected.push_back(kSaveError);
            return;
        }
        reached("saved");
        if (live)
            disk[target] = sections();
    }
    // A file dialog answered: cancelled, a good file or one that cannot be written. False unless saved.
    bool saveByDialog() {
        const size_t how = pick(4);
        if (how == 0) {
            reached("a save dialog cancelled");
            files.answer(std::nullopt);
            return false;
        }
        const std::string target = how == 1 ? badPath() : goodPath();
        files.answer(target);
        saveTo(target, how == 1);
        return how != 1;
    }
    // The save question, answered at random; false for Cancel (also a failed or cancelled save).
    bool saveQuestion(bool withCancel) {
        if (!pages.hasWork())
            return true;
        expected.push_back(std::string(kQuestion) + (path.empty() ? "?" : " " + path + "?"));
        const size_t a = pick(withCancel ? 3 : 2);
        if (a == 0) {
            reached("No");
            messages.answer(MessageAnswer::No);
            return true;
        }
        if (a == 2) {
            reached("Cancel");
            messages.answer(MessageAnswer::Cancel);
            return false;
        }
        messages.answer(MessageAnswer::Yes);
        if (path.empty())
            return saveByDialog();
        const bool fails = path == badPath();
        saveTo(path, fails);
        return !fails;
    }
    bool asksOnLeaving() {
        if (!askOnClose && !pages.sameSaved(answeredFor)) {
            reached("asked again for work typed after the answer");
            askOnClose = true;
        }
        return askOnClose;
    }
    void answered() {
        askOnClose = false;
        answeredFor = pages;
    }
    void resetAll() {
        pages = Pages();
        path.clear();
    }

    // --- the user's edits ---
    void editFirstPage() {
        static const int times[] = {10, 20, 30};
        const int time = times[pick(3)];
        if (pages.time != 0 && pick(2) == 0) {
            if (live) {
                ASSERT_TRUE(grid(0).moveCursor(2, 0)) << trail;
                view.selectTab(0);
                dlg->command(StimforgeDlg::kDeleteRowCommand);
            }
            pages.time = 0;
            return;
        }
        if (live) {
            ASSERT_TRUE(grid(0).type(2, 0, std::to_string(time))) << trail;
        }
        pages.time = time;
    }
    void editRowPage(size_t which) {
        const size_t tab = kTabs[which + 1];
        Row& row = pages.rows[which];
        if (row != Row::None && pick(2) == 0) {
            if (live) {
                ASSERT_TRUE(enter(grid(tab), 1, 1)) << trail;
                view.selectTab(static_cast<int>(tab));
                dlg->command(StimforgeDlg::kDeleteRowCommand);
            }
            // The register pages keep their only data row.
            if (tab == 2)
                row = Row::None;
        } else if (tab == 2) {
            if (row == Row::None) {
                if (live) {
                    ASSERT_TRUE(edit(grid(tab), 1, ClockStimulusPage::kPin, "=RA0")) << trail;
                }
                row = Row::Full;
            }
        } else if (row == Row::None) {
            if (live) {
                // A click on a cell other than the cursor's (one on the cursor's cell moves nothing).
                MemoryGrid& g = grid(tab);
                ASSERT_TRUE(enter(g, 1, g.cursorColumn() == 0 ? 1 : 0)) << trail;
            }
            row = Row::NoFile;
        } else if (row == Row::NoFile) {
            files.answer(scratch / "data.txt");
            if (live) {
                ASSERT_TRUE(grid(tab).pressButton(1, RegisterFilePage::kFile)) << trail;
            }
            row = Row::Full;
        }
    }
    void command(int id) {
        if (live)
            dlg->command(id);
    }

    // --- commands and requests ---
    void saveCommand() {
        if (!pages.hasWork()) {
            reached("nothing to save");
            expected.push_back(kNothingToSave);
        } else if (!path.empty()) {
            saveTo(path, path == badPath());
        } else {
            saveByDialog();
        }
        command(StimforgeDlg::kSaveCommand);
    }
    void generate() {
        if (!pages.hasWork()) {
            expected.push_back(kNothingToGenerate);
        } else if (pick(3) == 0) {
            files.answer(std::nullopt);
        } else {
            // A name of its own each time, so that no workbook named after it exists.
            const std::string tsl = scratch / ("g" + std::to_string(++generated) + ".tsl");
            files.answer(tsl);
            if (path.empty()) {
                reached("a workbook named after a TSL file");
                path = tsl.substr(0, tsl.size() - 4) + ".swk";
            }
        }
        command(StimforgeDlg::kGenerateCommand);
    }
    void queryClose() {
        bool closes = true;
        if (asksOnLeaving()) {
            closes = saveQuestion(true);
            if (closes)
                answered();
        } else if (pages.hasWork()) {
            reached("closing asks nothing for work answered for");
        }
        if (live) {
            EXPECT_EQ(dlg->QueryClose(), closes ? hresult::ok : hresult::falseResult) << trail;
        }
    }
    void hostSave() {
        if (path.empty() && asksOnLeaving() && pages.hasWork() && saveQuestion(false))
            answered();
        if (live) {
            MemoryStorage storage;
            EXPECT_EQ(dlg->Save(&storage, true), hresult::ok) << trail;
        }
    }
    void exitCommand() {
        if (saveQuestion(true)) {
            reached("exit");
            resetAll();
            answered();
            ++callbacks;
            ++closeRequests;
        }
        command(StimforgeDlg::kExitCommand);
    }
    void okCommand() {
        if (saveQuestion(true)) {
            answered();
            ++parentCloses;
        }
        command(StimforgeDlg::kOkCommand);
    }
    void hostReset() {
        if (saveQuestion(true))
            resetAll();
        if (live)
            dlg->SetWorkbookModeParam(0, nullptr);
    }
    // The last step of a sequence: the pages are emptied unless the question kept them.
    void detach() {
        bool keeps = asksOnLeaving() && !saveQuestion(false);
        if (keeps)
            reached("detach keeps the pages of a failed save");
        else
            resetAll();
        if (live) {
            EXPECT_EQ(dlg->Detach(), hresult::ok) << trail;
        }
    }

    void step() {
        const size_t op = pick(14);
        trail += " " + std::to_string(op);
        switch (op) {
        case 0:
        case 1:
            editFirstPage();
            break;
        case 2:
        case 3:
        case 4:
            editRowPage(op - 2);
            break;
        case 5:
            saveCommand();
            break;
        case 6:
            generate();
            break;
        case 7:
        case 8:
            queryClose();
            break;
        case 9:
            hostSave();
            break;
        case 10:
            exitCommand();
            break;
        case 11:
            okCommand();
            break;
        case 12:
            hostReset();
            break;
        default:
            if (live) {
                EXPECT_EQ(dlg->IsDirty(), pages.hasWork() ? hresult::ok : hresult::falseResult) << trail;
            }
            break;
        }
    }

    void check() {
        if (!live) {
            messages = ScriptedMessageBox();
            files = ScriptedFileDialog();
            expected.clear();
            return;
        }
        EXPECT_EQ(messages.texts(), expected) << trail;
        EXPECT_EQ(messages.unusedAnswers(), 0u) << trail;
        EXPECT_EQ(files.unusedAnswers(), 0u) << trail;
        EXPECT_EQ(dlg->core().anyPageHasData(), pages.hasWork()) << trail;
        for (size_t which = 0; which < 3; ++which)
            EXPECT_EQ(dlg->core().page(kTabs[which + 1]).HasData(), pages.rows[which] != Row::None)
                << which << trail;
        EXPECT_EQ(grid(0).text(2, 0), pages.time ? std::to_string(pages.time) : "") << trail;
        EXPECT_EQ(dlg->core().workbookPath(), path) << trail;
        EXPECT_EQ(dlg->askOnClose(), askOnClose) << trail;
        EXPECT_EQ(callback->calls, callbacks) << trail;
        EXPECT_EQ(host->closeRequests, closeRequests) << trail;
        EXPECT_EQ(view.parentCloses, parentCloses) << trail;
        for (const auto& [name, body] : disk) {
            const std::string text = readText(name);
            EXPECT_EQ(text.substr(text.size() < body.size() ? 0 : text.size() - body.size()), body)
                << name << trail;
        }
        messages.clear();
        expected.clear();
    }

    void run(unsigned seed) {
        random.seed(seed);
        messages = ScriptedMessageBox();
        files = ScriptedFileDialog();
        callback->calls = 0;
        host->closeRequests = 0;
        if (live) {
            for (const char* name : {"a.swk", "b.swk"})
                std::remove((scratch / name).c_str());
            start();
            scratch.write("data.txt", "01\n");
        }
        pages = answeredFor = Pages();
        askOnClose = true;
        path.clear();
        disk.clear();
        expected.clear();
        callbacks = closeRequests = parentCloses = 0;
        trail.clear();
        for (int i = 0; i < kSteps && !HasFailure(); ++i) {
            step();
            check();
        }
        trail += " detach";
        detach();
        check();
    }
};

struct CloseStateModelShard : CloseStateModel, ::testing::WithParamInterface<int> {};

TEST_P(CloseStateModelShard, WorkIsAskedAboutKeptAndSavedAsTheModelSays) {
    for (int seed = GetParam(); seed < kSeeds && !HasFailure(); seed += kShards) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        run(static_cast<unsigned>(seed));
    }
}

INSTANTIATE_TEST_SUITE_P(Stimforge, CloseStateModelShard, ::testing::Range(0, kShards));

TEST_F(CloseStateModel, TheSeedsReachEveryEnding) {
    live = false;
    for (int seed = 0; seed < kSeeds; ++seed)
        run(static_cast<unsigned>(seed));
    for (const char* ending :
         {"No", "Cancel", "saved", "a save fails", "a save dialog cancelled",
          "asked again for work typed after the answer", "closing asks nothing for work answered for",
          "detach keeps the pages of a failed save", "exit", "nothing to save",
          "a workbook named after a TSL file"})
        EXPECT_GE(endings[ending], 10) << ending;
}

} // namespace
