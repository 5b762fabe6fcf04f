// The question on leaving, once answered, is not asked again for the same pages; but the window may stay
// after the answer (the host keeps it when another of its windows refuses to close, or saves its project
// with the builder open), and work typed after it is asked about when the window closes, by the host's
// close query or at detach.
#include "StimforgeDlg.h"

#include "ControlFixture.h"
#include "MemoryControlView.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace stimforge;
using namespace stimforge::test;

namespace {

const char* const kQuestion = "Do you want to save the current TSL workbook";

struct CloseQuestionFixture : ControlFixture {
    std::string savedPath;

    std::string question() const {
        const std::string& path = dlg->core().workbookPath();
        return std::string(kQuestion) + (path.empty() ? "?" : " " + path + "?");
    }
    // Another row of times on the first page, and that row deleted again.
    void addRow() { ASSERT_TRUE(actions().type(3, 0, "20")); }
    void deleteAddedRow() {
        ASSERT_TRUE(actions().moveCursor(3, 0));
        dlg->command(StimforgeDlg::kDeleteRowCommand);
    }
};

TEST_F(CloseQuestionFixture, WorkTypedAfterTheAnswerIsAskedAboutOnClosing) {
    struct Answering {
        const char* name;
        std::function<void(CloseQuestionFixture&)> answer;
    };
    const Answering answerings[] = {
        {"close query answered No",
         [](CloseQuestionFixture& f) {
             f.messages.answer(MessageAnswer::No);
             EXPECT_EQ(f.dlg->QueryClose(), hresult::ok);
         }},
        {"close query answered Yes and saved",
         [](CloseQuestionFixture& f) {
             f.messages.answer(MessageAnswer::Yes);
             f.files.answer(f.savedPath);
             EXPECT_EQ(f.dlg->QueryClose(), hresult::ok);
         }},
        {"host's save answered No",
         [](CloseQuestionFixture& f) {
             MemoryStorage storage;
             f.messages.answer(MessageAnswer::No);
             EXPECT_EQ(f.dlg->Save(&storage, true), hresult::ok);
         }},
        {"host's save answered Yes and saved",
         [](CloseQuestionFixture& f) {
             MemoryStorage storage;
             f.messages.answer(MessageAnswer::Yes);
             f.files.answer(f.savedPath);
             EXPECT_EQ(f.dlg->Save(&storage, true), hresult::ok);
         }},
        {"OK answered No",
         [](CloseQuestionFixture& f) {
             f.messages.answer(MessageAnswer::No);
             f.dlg->command(StimforgeDlg::kOkCommand);
         }},
    };
    enum class After { Nothing, Change, ChangeUndone };
    const struct {
        const char* name;
        After after;
        bool asks;
    } afters[] = {
        {"nothing more", After::Nothing, false},
        {"a row added", After::Change, true},
        {"a row added and deleted", After::ChangeUndone, false},
    };
    for (const Answering& answering : answerings)
        for (const auto& after : afters)
            for (bool byDetach : {false, true}) {
                SCOPED_TRACE(std::string(answering.name) + ", " + after.name +
                             (byDetach ? ", detach" : ", close query"));
                savedPath = scratch / "saved.swk";
                std::remove(savedPath.c_str());
                messages = ScriptedMessageBox();
                files = ScriptedFileDialog();
                start();
                enterData();
                answering.answer(*this);
                ASSERT_FALSE(dlg->askOnClose());
                ASSERT_EQ(messages.unusedAnswers(), 0u);
                ASSERT_EQ(files.unusedAnswers(), 0u);
                messages.clear();
                if (after.after != After::Nothing)
                    addRow();
                if (after.after == After::ChangeUndone)
                    deleteAddedRow();
                const std::string asked = question();
                if (byDetach) {
                    if (after.asks)
                        messages.answer(MessageAnswer::No);
                    EXPECT_EQ(dlg->Detach(), hresult::ok);
                    EXPECT_FALSE(dlg->core().anyPageHasData());
                } else {
                    if (after.asks)
                        messages.answer(MessageAnswer::Cancel);
                    EXPECT_EQ(dlg->QueryClose(), after.asks ? hresult::falseResult : hresult::ok);
                    EXPECT_TRUE(dlg->core().anyPageHasData());
                }
                EXPECT_EQ(messages.texts(),
                          after.asks ? std::vector<std::string>{asked} : std::vector<std::string>{});
                EXPECT_EQ(messages.unusedAnswers(), 0u);
            }
}

// Exit empties the pages before the window goes; a window the host keeps after that asks about what is
// typed into it afterwards.
TEST_F(CloseQuestionFixture, ExitThenNewWorkIsAskedAbout) {
    start();
    enterData();
    messages.answer(MessageAnswer::No);
    dlg->command(StimforgeDlg::kExitCommand);
    ASSERT_FALSE(dlg->core().anyPageHasData());
    messages.clear();
    EXPECT_EQ(dlg->QueryClose(), hresult::ok);
    EXPECT_TRUE(messages.texts().empty());

    enterData();
    messages.answer(MessageAnswer::Cancel);
    EXPECT_EQ(dlg->QueryClose(), hresult::falseResult);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(kQuestion) + "?"});
}

} // namespace
