// The control under random sequences of host requests and user edits, from fixed seeds, against a model
// of what each request shows the user, keeps, saves and loses: the questions and messages asked in
// order, the pages' work, the workbook path, the caption and every workbook and TSL file on disk. The
// Generate command runs among them, with a host request that may come while its file dialog is open: its
// file holds, whole, the pages as they are when the name is chosen, or is not written.
#include "StimforgeDlg.h"

#include "ControlFixture.h"
#include "MemoryControlView.h"
#include "PinRegActionsPage.h"
#include "ScratchDir.h"
#include "SignalPicker.h"
#include "TextRules.h"
#include "Workbook.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <utility>

using namespace stimforge;
using namespace stimforge::test;

namespace {

const char* const kQuestion = "Do you want to save the current TSL workbook";
const char* const kDeviceChanged = "Device has changed and TSL Generator will be reset.";
const char* const kDeviceChangedSave =
    "Device has changed and TSL Generator will be reset. Do you want to save the current TSL workbook?";
const char* const kOtherDevice =
    "The device in TSL Generator Workbook File does not match the current device selected.";

const char* const kNothingToGenerate = "Nothing to generate. Please define something first.";

constexpr int kSeeds = 400;
constexpr int kShards = 4;
constexpr int kSteps = 40;

struct SavedFile {
    std::string device;
    std::string body; // the pages' sections
    int work = 0;     // the time of the row typed last, 0 for none
};

struct HostRequestModel : ControlFixture {
    InterruptedFileDialog dialogs{files};
    std::mt19937 random;
    // What the pages, paths and files are according to the model.
    std::string body; // the pages' sections; emptyBody when nothing is entered
    std::string emptyBody;
    std::string path;
    bool derived = false; // the path was named after a TSL file, not chosen
    int work = 0;         // the time of the row typed last on the pages, 0 for none
    std::string caption;
    std::string device;
    bool askOnClose = true;
    std::string answeredBody; // the pages when the question on closing was answered
    std::map<std::string, SavedFile> disk;
    std::map<std::string, SavedFile> tslFiles; // body unused
    MemoryPathProvider underDialog;            // the workbook a request under a dialog opens
    // What the step is expected to show, and the answers it is given.
    std::vector<std::string> expectedTexts;
    std::string trail;
    int edits = 0;

    // The control goes before the dialogs it was made with.
    ~HostRequestModel() override { dlg.reset(); }
    UiServices controlServices() override { return UiServices{messages, dialogs, picker, clock}; }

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
        disk[target] = {device, body, work};
        path = target;
        derived = false;
    }
    // A save to the workbook path: one named after a TSL file asks before it replaces a file there, and
    // No lets the user choose another. False when that choice is cancelled.
    bool saveToPath() {
        if (derived && disk.count(path)) {
            say("The file " + path + " already exists. Do you want to replace it?");
            if (answerWith(pick(2) ? MessageAnswer::Yes : MessageAnswer::No) == MessageAnswer::No) {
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
        }
        saveTo(path);
        return true;
    }
    void resetAll() {
        body = emptyBody;
        work = 0;
        path.clear();
        derived = false;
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
        if (!path.empty())
            return saveToPath();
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
        work = it->second.work;
        path = from;
        derived = false;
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
        work = 10 + edits;
        ASSERT_TRUE(actions().type(2, 0, std::to_string(10 + edits))) << trail;
        ASSERT_TRUE(actions().type(2, 1, std::to_string(edits % 90 + 1))) << trail;
        body = pagesBody();
    }

    // A host request while the Generate file dialog is open; what it asks is answered before the
    // dialog's own answer is given.
    void requestUnderDialog() {
        switch (pick(4)) {
        case 0: // reset
            if (saveQuestion(true))
                resetAll();
            dialogs.interrupt([this] { dlg->SetWorkbookModeParam(0, nullptr); });
            break;
        case 1: // open a workbook the host names
            underDialog.path = candidatePath();
            if (saveQuestion(true)) {
                resetAll();
                load(*underDialog.path);
            }
            dialogs.interrupt([this] { dlg->SetWorkbookModeParam(2, &underDialog); });
            break;
        case 2: // the program's symbols change
            dialogs.interrupt([this] { dlg->onHostEvent(4); });
            break;
        default:
            break;
        }
    }

    void generate() {
        if (!hasData()) {
            say(kNothingToGenerate);
            dlg->command(StimforgeDlg::kGenerateCommand);
            return;
        }
        requestUnderDialog();
        if (pick(4) == 0) {
            files.answer(std::nullopt);
        } else {
            const std::string chosen = scratch / (pick(2) ? "s.tsl" : "t.tsl");
            files.answer(chosen);
            if (!hasData()) {
                say(kNothingToGenerate);
            } else {
                tslFiles[chosen] = {device, "", work};
                if (path.empty()) {
                    path = chosen.substr(0, chosen.size() - 4) + ".swk";
                    derived = true;
                    caption = path;
                }
            }
        }
        dlg->command(StimforgeDlg::kGenerateCommand);
    }

    void step() {
        const size_t op = pick(10);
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
                saveToPath();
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
            // Work typed since the answer (the host kept the window) is asked about again.
            if (!askOnClose && body != answeredBody)
                askOnClose = true;
            if (askOnClose) {
                closes = saveQuestion(true);
                askOnClose = !closes;
                if (closes)
                    answeredBody = body;
            }
            EXPECT_EQ(dlg->QueryClose(), closes ? hresult::ok : hresult::falseResult) << trail;
            break;
        }
        case 8: // the program's symbols change
            dlg->onHostEvent(pick(2) ? 4 : 6);
            break;
        default:
            generate();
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
        for (const char* name : {"s.tsl", "t.tsl"}) {
            const std::string tsl = scratch / name;
            auto it = tslFiles.find(tsl);
            if (it == tslFiles.end()) {
                EXPECT_FALSE(::fileExists(tsl)) << name << trail;
                continue;
            }
            const std::string text = readText(tsl);
            const std::string marker =
                "\"Stimulus actions after " + std::to_string(it->second.work) + " ic\"";
            EXPECT_EQ(text.rfind("// \n// " + tsl + "\n", 0), 0u) << name << trail;
            EXPECT_NE(text.find("testbench for \"" + lowerCase(it->second.device) + "\" is\n"),
                      std::string::npos)
                << name << trail;
            EXPECT_NE(text.find(marker), std::string::npos) << name << trail << "\n" << text;
            EXPECT_EQ(text.find("Stimulus actions after"), text.rfind("Stimulus actions after"))
                << name << trail;
            EXPECT_TRUE(text.ends_with("\nend testbench;\n\n")) << name << trail;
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
        derived = false;
        work = 0;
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
        tslFiles.clear();
        for (const char* name : {"a.swk", "b.swk", "c.swk", "s.swk", "t.swk", "s.tsl", "t.tsl"})
            std::remove((scratch / name).c_str());
        run(static_cast<unsigned>(seed));
    }
}

INSTANTIATE_TEST_SUITE_P(Stimforge, HostRequestModelShard, ::testing::Range(0, kShards));

} // namespace
