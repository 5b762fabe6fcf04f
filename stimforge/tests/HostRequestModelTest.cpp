// The control under random sequences of host requests and user edits, from fixed seeds, against a model
// of what each request shows the user, keeps, saves and loses: the questions and messages asked in
// order, the pages' work, the workbook path, the caption and every workbook file on disk.
#include "StimforgeDlg.h"

#include "ControlFixture.h"
#include "MemoryControlView.h"
#include "PinRegActionsPage.h"
#include "ScratchDir.h"
#include "SignalPicker.h"
#include "Workbook.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

using namespace stimforge;
using namespace stimforge::test;

namespace {

const char* const kQuestion = "Do you want to save the current TSL workbook";
const char* const kDeviceChanged = "Device has changed and TSL Generator will be reset.";
const char* const kDeviceChangedSave =
    "Device has changed and TSL Generator will be reset. Do you want to save the current TSL workbook?";
const char* const kOtherDevice =
    "The device in TSL Generator Workbook File does not match the current device selected.";

constexpr int kSeeds = 400;
constexpr int kShards = 4;
constexpr int kSteps = 40;

struct SavedFile {
    std::string device;
    std::string body; // the pages' sections
};

struct HostRequestModel : ControlFixture {
    std::mt19937 random;
    // What the pages, paths and files are according to the model.
    std::string body; // the pages' sections; emptyBody when nothing is entered
    std::string emptyBody;
    std::string path;
    std::string caption;
    std::string device;
    bool askOnClose = true;
    std::map<std::string, SavedFile> disk;
    // What the step is expected to show, and the answers it is given.
    std::vector<std::string> expectedTexts;
    std::string trail;
    int edits = 0;

    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }
    bool hasData() const { return body != emptyBody; }
    std::string bodyOf(const std::string& text) const {
        size_t at = text.find("\n\n", text.find("## DEVICE:"));
        return at == std::string::npos ? text : text.substr(at + 2);
    }
    std::string pagesBody() { return bodyOf(Workbook(dlg->core()).workbookText()); }
    std::string candidatePath() {
        static const char* const names[] = {"a.swk", "b.swk", "c.swk"};
        return scratch / names[pick(3)];
    }

    void say(const std::string& text) { expectedTexts.push_back(text); }
    MessageAnswer answerWith(MessageAnswer answer) {
        messages.answer(answer);
        return answer;
    }
    void saveTo(const std::string& target) {
        disk[target] = {device, body};
        path = target;
    }
    void resetAll() {
        body = emptyBody;
        path.clear();
        caption = "[Untitled]";
    }
    // The save question; false for Cancel.
    bool saveQuestion(bool withCancel) {
        if (!hasData())
            return true;
        say(std::string(kQuestion) + (path.empty() ? "?" : " " + path + "?"));
        MessageAnswer answer = answerWith(pick(3) == 0                 ? MessageAnswer::No
                                          : pick(2) == 0 && withCancel ? MessageAnswer::Cancel
                                                                       : MessageAnswer::Yes);
        if (answer == MessageAnswer::No)
            return true;
        if (answer == MessageAnswer::Cancel)
            return false;
        if (!path.empty()) {
            saveTo(path);
            return true;
        }
        if (pick(3) == 0) {
            files.answer(std::nullopt);
            return false;
        }
        std::string chosen = candidatePath();
        files.answer(chosen);
        saveTo(chosen);
        caption = chosen;
        return true;
    }
    void load(const std::string& from) {
        auto it = disk.find(from);
        if (it == disk.end()) {
            say("Error loading TSL Generator Workbook.");
            return;
        }
        if (it->second.device != device) {
            say(kOtherDevice);
            return;
        }
        body = it->second.body;
        path = from;
        caption = from;
    }

    void edit() {
        auto& page = dynamic_cast<PinRegActionsPage&>(dlg->core().page(0));
        if (actions().text(0, 1) != "PORTA") {
            picker.answer([](SignalPicker& p) {
                p.addNames({"PORTA"});
                return true;
            });
            actions().pressMouse(0, page.addColumn(), 400, 5);
        }
        ++edits;
        ASSERT_TRUE(actions().type(2, 0, std::to_string(10 + edits))) << trail;
        ASSERT_TRUE(actions().type(2, 1, std::to_string(edits % 90 + 1))) << trail;
        body = pagesBody();
    }

    void step() {
        const size_t op = pick(9);
        trail += " " + std::to_string(op);
        switch (op) {
        case 0:
        case 1:
            edit();
            break;
        case 2: { // open a workbook the host names
            MemoryPathProvider provider;
            provider.path = candidatePath();
            if (saveQuestion(true)) {
                resetAll();
                load(*provider.path);
            }
            dlg->SetWorkbookModeParam(2, &provider);
            break;
        }
        case 3: // the load command
            if (saveQuestion(true)) {
                resetAll();
                if (pick(3) == 0) {
                    files.answer(std::nullopt);
                } else {
                    std::string chosen = candidatePath();
                    files.answer(chosen);
                    load(chosen);
                }
            }
            dlg->SetWorkbookModeParam(1, nullptr);
            break;
        case 4: // save
            if (!hasData()) {
                say("Nothing to save. Please define something first.");
            } else if (!path.empty()) {
                saveTo(path);
            } else if (pick(3) == 0) {
                files.answer(std::nullopt);
            } else {
                std::string chosen = candidatePath();
                files.answer(chosen);
                saveTo(chosen);
                caption = chosen;
            }
            dlg->SetWorkbookModeParam(4, nullptr);
            break;
        case 5: // reset
            if (saveQuestion(true))
                resetAll();
            dlg->SetWorkbookModeParam(0, nullptr);
            break;
        case 6: { // the device changes, or is asked again unchanged
            const std::string next = pick(2) ? device : device == "QVF381" ? "QVF404" : "QVF381";
            if (next != device) {
                if (!hasData()) {
                    say(kDeviceChanged);
                } else {
                    say(kDeviceChangedSave);
                    if (answerWith(pick(2) ? MessageAnswer::Yes : MessageAnswer::No) == MessageAnswer::Yes) {
                        if (pick(3) == 0) {
                            files.answer(std::nullopt);
                        } else {
                            std::string chosen = candidatePath();
                            files.answer(chosen);
                            saveTo(chosen);
                        }
                    }
                }
                resetAll();
                device = next;
            }
            host->deviceName = next;
            EXPECT_EQ(dlg->CheckDevice(), hresult::ok) << trail;
            break;
        }
        case 7: { // the host asks whether the window may close
            bool closes = true;
            if (askOnClose) {
                closes = saveQuestion(true);
                askOnClose = !closes;
            }
            EXPECT_EQ(dlg->QueryClose(), closes ? hresult::ok : hresult::falseResult) << trail;
            break;
        }
        default: // the program's symbols change
            dlg->onHostEvent(pick(2) ? 4 : 6);
            break;
        }
    }

    void check() {
        EXPECT_EQ(messages.texts(), expectedTexts) << trail;
        EXPECT_EQ(messages.unusedAnswers(), 0u) << trail;
        EXPECT_EQ(files.unusedAnswers(), 0u) << trail;
        EXPECT_EQ(pagesBody(), body) << trail;
        EXPECT_EQ(dlg->core().workbookPath(), path) << trail;
        EXPECT_EQ(dlg->core().device().name, device) << trail;
        EXPECT_EQ(dlg->askOnClose(), askOnClose) << trail;
        if (!caption.empty()) {
            ASSERT_FALSE(host->captions.empty()) << trail;
            EXPECT_EQ(host->captions.back(), StimforgeDlg::shortenCaption(caption)) << trail;
        }
        for (const auto& [name, file] : disk) {
            std::string text = readText(name);
            EXPECT_NE(text.find("## DEVICE:  " + file.device + "\n"), std::string::npos) << name << trail;
            EXPECT_EQ(bodyOf(text), file.body) << name << trail;
        }
        messages.clear();
        expectedTexts.clear();
    }

    void run(unsigned seed) {
        random.seed(seed);
        host->deviceName = "QVF381";
        start();
        device = host->deviceName;
        path.clear();
        caption.clear();
        askOnClose = true;
        trail.clear();
        expectedTexts.clear();
        emptyBody = body = pagesBody();
        for (int i = 0; i < kSteps && !HasFailure(); ++i) {
            step();
            check();
        }
    }
};

struct HostRequestModelShard : HostRequestModel, ::testing::WithParamInterface<int> {};

TEST_P(HostRequestModelShard, RequestsAskKeepAndSaveAsTheModelSays) {
    for (int seed = GetParam(); seed < kSeeds && !HasFailure(); seed += kShards) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        disk.clear();
        for (const char* name : {"a.swk", "b.swk", "c.swk"})
            std::remove((scratch / name).c_str());
        run(static_cast<unsigned>(seed));
    }
}

INSTANTIATE_TEST_SUITE_P(Stimforge, HostRequestModelShard, ::testing::Range(0, kShards));

} // namespace
