// The control's persisted stream as the host hands it back from its project file: damaged, of another
// version or device, loaded before the pages exist and saved again, and the host's storage steps in the
// orders the host may choose.
#include "StimforgeDlg.h"

#include "BuilderFixture.h"
#include "ControlFixture.h"
#include "MemoryControlView.h"
#include "ScratchDir.h"
#include "StreamHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace stimforge;
using namespace stimforge::test;

namespace {

const char* const kUntitled = "[Untitled]";

struct StreamFixture : ControlFixture {
    // The pages' data saved as a workbook at `path`; the control is then started afresh.
    std::string savedWorkbook(const std::string& path) {
        start();
        enterData();
        files.answer(path);
        dlg->command(StimforgeDlg::kSaveCommand);
        EXPECT_TRUE(::fileExists(path)) << path;
        start();
        return path;
    }
    static std::shared_ptr<MemoryStorage> storageHolding(const std::string& bytes) {
        auto storage = std::make_shared<MemoryStorage>();
        storage->streams[StreamHeader::kStreamName] = bytes;
        return storage;
    }
    // A control made as the host makes it before its tool window exists: no pages yet.
    void makeWithoutPages() {
        dlg.reset();
        view = MemoryControlView();
        make();
    }
    // What the host does after a load: the tool window, its device, then Initialize.
    void initialize() {
        dlg->core().device().name = host->deviceName;
        ASSERT_EQ(dlg->Initialize(host, stim), hresult::ok);
    }
};

// Whatever the stream holds, the pages show the workbook it names or none: never another file, and a
// refused stream leaves the control untitled.
TEST_F(StreamFixture, AStreamLoadsTheWorkbookItNamesOrNone) {
    std::string deep = scratch.path();
    while (deep.size() < 600) {
        deep += "/" + std::string(60, 'd');
        std::filesystem::create_directory(deep);
    }
    const std::string named = savedWorkbook(scratch / "named.swk");
    const std::string longName = savedWorkbook(deep + "/\xFF\x80\x01 w.swk");
    host->deviceName = "QVF404";
    const std::string otherDevice = savedWorkbook(scratch / "other-device.swk");
    host->deviceName = "QVF381";

    auto withMarker = [&](uint32_t marker) {
        std::string bytes = encodeStimfrgStream(named);
        for (int shift = 0; shift < 32; shift += 8)
            bytes[4 + static_cast<size_t>(shift / 8)] = static_cast<char>(marker >> shift & 0xFF);
        return bytes;
    };
    struct Case {
        std::string name;
        std::string bytes;
        std::string loaded; // the workbook the pages show, empty for none
        std::string message;
    };
    std::vector<Case> cases = {
        {"sound", encodeStimfrgStream(named), named, ""},
        {"another version's marker", withMarker(61234), named, ""},
        {"a marker of no version", withMarker(12), "", ""},
        {"a path of 600 characters and bytes that are no text", encodeStimfrgStream(longName), longName, ""},
        {"a NUL inside the path", encodeStimfrgStream(named + std::string("\0.old", 5)), "",
         "Error loading TSL Generator Workbook."},
        {"a length larger than the stream", encodeStimfrgStream(named).substr(0, 12) + named.substr(0, 4), "",
         ""},
        {"another device's workbook", encodeStimfrgStream(otherDevice), "",
         "The device in TSL Generator Workbook File does not match the current device selected."},
    };
    const std::string whole = encodeStimfrgStream(named);
    for (size_t size = 0; size < whole.size(); ++size)
        cases.push_back({"cut to " + std::to_string(size) + " bytes", whole.substr(0, size), "", ""});

    for (const Case& c : cases) {
        start();
        const bool loads = !c.loaded.empty();
        EXPECT_EQ(dlg->Load(storageHolding(c.bytes)), loads ? hresult::ok : hresult::fail) << c.name;
        EXPECT_EQ(actions().text(2, 1), loads ? "5A" : "") << c.name;
        EXPECT_EQ(dlg->core().workbookPath(), c.loaded) << c.name;
        EXPECT_EQ(host->captions.back(), loads ? StimforgeDlg::shortenCaption(c.loaded) : kUntitled)
            << c.name;
        EXPECT_EQ(messages.texts(),
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.name;
        EXPECT_EQ(dlg->IsDirty(), loads ? hresult::ok : hresult::falseResult) << c.name;
    }
}

// The host may save its project before the tool window was ever initialised: the state it writes names
// the workbook the stream it loaded named, which the next session then opens.
TEST_F(StreamFixture, SaveBeforeInitializeKeepsTheWorkbookTheStreamNamed) {
    const std::string path = savedWorkbook(scratch / "kept.swk");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"a named workbook", path}, {"an untitled workbook", ""}};
    for (const Case& c : cases) {
        makeWithoutPages();
        ASSERT_EQ(dlg->Load(storageHolding(encodeStimfrgStream(c.path))), hresult::ok) << c.name;
        auto saved = std::make_shared<MemoryStorage>();
        EXPECT_EQ(dlg->Save(saved.get(), false), hresult::ok) << c.name;
        EXPECT_EQ(saved->streams.at(StreamHeader::kStreamName), encodeStimfrgStream(c.path)) << c.name;
        EXPECT_TRUE(messages.shown().empty()) << c.name;

        // The next session loads what was saved.
        makeWithoutPages();
        ASSERT_EQ(dlg->Load(saved), hresult::ok) << c.name;
        initialize();
        EXPECT_EQ(dlg->core().workbookPath(), c.path) << c.name;
        EXPECT_EQ(actions().text(2, 1), c.path.empty() ? "" : "5A") << c.name;
    }
}

// A host that saves its project while the pages are still empty has been asked nothing: the work typed
// after it is asked about when the window closes, and is not dropped without a word.
TEST_F(StreamFixture, AHostSaveOfEmptyPagesStillAsksAboutLaterWork) {
    struct Case {
        const char* name;
        std::function<void(StreamFixture&)> earlySave;
        std::function<HResult(StreamFixture&)> close;
        HResult closed;
        bool dataKept;
    };
    auto initNewAndSave = [](StreamFixture& f) {
        auto storage = std::make_shared<MemoryStorage>();
        ASSERT_EQ(f.dlg->InitNew(storage), hresult::ok);
        ASSERT_EQ(f.dlg->Save(storage.get(), true), hresult::ok);
    };
    auto saveIntoAnother = [](StreamFixture& f) {
        MemoryStorage other;
        ASSERT_EQ(f.dlg->Save(&other, false), hresult::ok);
        ASSERT_EQ(f.dlg->SaveCompleted(nullptr), hresult::ok);
    };
    auto queryClose = [](StreamFixture& f) {
        f.messages.answer(MessageAnswer::Cancel);
        return f.dlg->QueryClose();
    };
    auto detach = [](StreamFixture& f) {
        f.messages.answer(MessageAnswer::Yes);
        f.files.answer(f.scratch / "asked.swk");
        return f.dlg->Detach();
    };
    const Case cases[] = {
        {"InitNew and Save, then the close query", initNewAndSave, queryClose, hresult::falseResult, true},
        {"a Save into another storage, then the close query", saveIntoAnother, queryClose,
         hresult::falseResult, true},
        {"InitNew and Save, then detach", initNewAndSave, detach, hresult::ok, false},
    };
    for (const Case& c : cases) {
        start();
        c.earlySave(*this);
        EXPECT_TRUE(messages.shown().empty()) << c.name;
        enterData();
        EXPECT_EQ(c.close(*this), c.closed) << c.name;
        EXPECT_EQ(messages.shown().size(), 1u) << c.name;
        EXPECT_EQ(dlg->core().anyPageHasData(), c.dataKept) << c.name;
        if (!c.dataKept) {
            EXPECT_NE(fileText("asked.swk").find("5A"), std::string::npos) << c.name;
        }
    }
}

// The host's storage steps in an order it may choose: each Save writes the stream it reports, whichever
// storage it is given, and a completion without a storage keeps the one held.
TEST_F(StreamFixture, HostStorageStepsEachWriteTheWorkbooksName) {
    const std::string path = savedWorkbook(scratch / "steps.swk");
    auto held = std::make_shared<MemoryStorage>();
    ASSERT_EQ(dlg->Load(storageHolding(encodeStimfrgStream(path))), hresult::ok);
    ASSERT_EQ(actions().text(2, 1), "5A");
    MemoryStorage second, third;
    struct Step {
        const char* name;
        std::function<HResult()> run;
        HResult result;
    };
    const Step steps[] = {
        {"Save into a second storage", [&] { return dlg->Save(&second, false); }, hresult::ok},
        {"SaveCompleted with none", [&] { return dlg->SaveCompleted(nullptr); }, hresult::ok},
        {"a second Load while one is held", [&] { return dlg->Load(held); }, hresult::alreadyInitialized},
        {"HandsOffStorage", [&] { return dlg->HandsOffStorage(); }, hresult::ok},
        {"Save after HandsOffStorage", [&] { return dlg->Save(&third, true); }, hresult::ok},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.run(), step.result) << step.name;
        EXPECT_EQ(dlg->IsDirty(), hresult::ok) << step.name;
        EXPECT_EQ(actions().text(2, 1), "5A") << step.name;
        EXPECT_EQ(dlg->core().workbookPath(), path) << step.name;
    }
    EXPECT_EQ(second.streams.at(StreamHeader::kStreamName), encodeStimfrgStream(path));
    EXPECT_EQ(third.streams.at(StreamHeader::kStreamName), encodeStimfrgStream(path));
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
