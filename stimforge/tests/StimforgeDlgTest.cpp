// The builder control as the host and the user drive it: the save question and the commands that ask it,
// the persisted stream, the caption, the device check and the host's contracts, with the pages on
// in-memory windows and scripted boxes and dialogs.
#include "StimforgeDlg.h"

#include "BuilderFixture.h"
#include "ControlFixture.h"
#include "KeyStore.h"
#include "MemoryControlView.h"
#include "PinRegActionsPage.h"
#include "ScratchDir.h"
#include "SignalPicker.h"
#include "StreamHeader.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// The question for a workbook without a path. With a path, the path stands between "workbook" and
// the question mark, so tests of that case build their own text.
const char* const kQuestion = "Do you want to save the current TSL workbook?";

TEST_F(ControlFixture, InitializeMakesThePagesInTabOrderAndSelectsTheFirst) {
    start();
    ASSERT_GE(dlg->core().pageCount(), 2u);
    EXPECT_EQ(view.tabTexts.at(0), "Pin / Register Actions");
    // One tab for each page: tab numbers are used as page indexes elsewhere, so the two counts
    // must agree.
    EXPECT_EQ(view.tabTexts.size(), dlg->core().pageCount());
    EXPECT_EQ(view.currentTab(), 0);
    EXPECT_TRUE(dlg->core().page(0).gridReady());
    EXPECT_FALSE(dlg->core().anyPageHasData());
    EXPECT_EQ(dlg->core().device().name, host->deviceName);
    // The host holds its properties as plain numbers; the cast brings the highest address to the
    // unsigned 64-bit type the device record uses.
    EXPECT_EQ(dlg->core().device().highestAddress, static_cast<uint64_t>(host->deviceProperties[5]));
    std::string name;
    EXPECT_EQ(dlg->GetWindowName(name), hresult::ok);
    EXPECT_EQ(name, "TSL Workbook");
    // The variant without a parameter is refused even for a mode number that SetWorkbookModeParam
    // carries out.
    EXPECT_EQ(dlg->SetWorkbookMode(1), hresult::notImplemented);
}

// The save question as Exit asks it: by the answer, whether there is a workbook path, and whether the
// save then works. A save that fails answers Cancel, so Exit stops and the data stays.
TEST_F(ControlFixture, SaveQuestionTable) {
    // One row is one way through the question. The first fields set up the answer, the path and
    // the save; exits is the expected outcome, and the checks on callback, host, data and caption
    // all follow from it.
    struct Case {
        const char* name;
        bool withPath;
        MessageAnswer answer;
        bool dialogChoosesFile; // the save dialog (only without a path)
        bool saveFails;
        bool exits;
    };
    // No exits without saving and Cancel stays. Yes exits only when a file was written, so a
    // cancelled file dialog and a failed save both count as Cancel, with or without a path.
    const Case cases[] = {
        {"no", false, MessageAnswer::No, false, false, true},
        {"cancel", false, MessageAnswer::Cancel, false, false, false},
        {"yes, path, saved", true, MessageAnswer::Yes, false, false, true},
        {"yes, path, save fails", true, MessageAnswer::Yes, false, true, false},
        {"yes, no path, dialog ok", false, MessageAnswer::Yes, true, false, true},
        {"yes, no path, dialog cancelled", false, MessageAnswer::Yes, false, false, false},
        {"yes, no path, dialog ok, save fails", false, MessageAnswer::Yes, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback and the host outlive the control of one row, so their counters go back to
        // zero before the next; the checks below expect exactly 0 or 1.
        callback->calls = 0;
        host->closeRequests = 0;
        start();
        enterData();
        std::string good = scratch / "good.swk";
        // The folder in this path does not exist, so the file cannot be created and the save fails
        // without any special switch.
        std::string bad = scratch / "missing-folder/bad.swk";
        std::string target = c.saveFails ? bad : good;
        // An earlier row may have left this file behind. Removing it makes its presence below
        // prove that this row saved.
        std::remove(good.c_str());
        if (c.withPath) {
            // Gives the workbook a path without writing a file, so the only write in the row is
            // the one the question leads to.
            dlg->core().adoptWorkbookPath(target);
        }
        // Answers are queued before the command, because the box is asked and answered inside the
        // command call.
        messages.answer(c.answer);
        if (c.dialogChoosesFile)
            files.answer(target);
        dlg->command(StimforgeDlg::kExitCommand);

        std::string expectedQuestion =
            c.withPath ? "Do you want to save the current TSL workbook " + target + "?" : kQuestion;
        // The first box must exist before its fields are read, so this check ends the test instead
        // of letting the next lines index an empty list.
        ASSERT_FALSE(messages.shown().empty());
        EXPECT_EQ(messages.shown()[0].text, expectedQuestion);
        EXPECT_EQ(messages.shown()[0].buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(messages.shown()[0].caption, "TSL Generator");
        // A file is expected only for Yes, with a save that works and a target from either source.
        // For "dialog cancelled" the answer is Yes and nothing fails, but there is neither a path
        // nor a choice, so this is false.
        bool saved = c.answer == MessageAnswer::Yes && !c.saveFails && (c.withPath || c.dialogChoosesFile);
        EXPECT_EQ(::fileExists(good), saved);
        if (c.saveFails) {
            // The error box comes after the question, so it is the last text, not the first.
            EXPECT_EQ(messages.texts().back(), "Error saving TSL Generator Workbook.");
        }
        // Leaving does both: it calls back once and asks the host to close once. Staying must do
        // neither.
        EXPECT_EQ(callback->calls, c.exits ? 1 : 0);
        EXPECT_EQ(host->closeRequests, c.exits ? 1 : 0);
        // The data and the wish to ask on closing go together here: an exit clears both, a stop
        // keeps both. QueryClose and the OK command differ, since they keep the data.
        EXPECT_EQ(dlg->core().anyPageHasData(), !c.exits);
        EXPECT_EQ(dlg->askOnClose(), !c.exits);
        if (c.exits) {
            EXPECT_EQ(host->captions.back(), "[Untitled]");
        }
        if (c.answer == MessageAnswer::Yes && !c.withPath) {
            // Only a Yes without a path opens a file dialog, once, and with no name to propose.
            ASSERT_EQ(files.requests().size(), 1u);
            EXPECT_EQ(files.requests()[0].filters[0].description, "TSL Generator Workbook Files (*.swk)");
            EXPECT_EQ(files.requests()[0].proposedName, "");
        }
        // A fresh script drops the recorded requests and unused answers; otherwise the check for
        // exactly one request would count those of earlier rows.
        files = ScriptedFileDialog();
    }
}

// The commands that leave the data stop when Yes ends in a failed save, as Exit does.
TEST_F(ControlFixture, ResetAndDetachKeepTheDataWhenTheSaveFails) {
    start();
    enterData();
    dlg->core().adoptWorkbookPath(scratch / "no-such-folder/x.swk");
    messages.answer(MessageAnswer::Yes);
    // Mode 0 is the reset. It takes no parameter, so a null pointer is accepted, and here the
    // failed save must stop it before a page is emptied.
    dlg->SetWorkbookModeParam(0, nullptr);
    EXPECT_TRUE(dlg->core().anyPageHasData());
    EXPECT_EQ(messages.texts().back(), "Error saving TSL Generator Workbook.");

    auto site = std::make_shared<MemoryToolWindowSite>();
    dlg->Attach(site);
    messages.answer(MessageAnswer::Yes);
    // Detach still answers ok and still unsubscribes when the save fails; what the failure
    // prevents is the reset of the pages.
    EXPECT_EQ(dlg->Detach(), hresult::ok);
    EXPECT_TRUE(dlg->core().anyPageHasData());
    EXPECT_EQ(site->source->subscribers(), 0u);
}

// With empty pages there is nothing to lose, so Exit goes straight to the callback and the close
// request.
TEST_F(ControlFixture, ExitWithoutDataAsksNothing) {
    start();
    dlg->command(StimforgeDlg::kExitCommand);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(host->closeRequests, 1);
}

TEST_F(ControlFixture, CloseQueryKeepsTheWindowOnCancelAndAsksOnce) {
    start();
    enterData();
    messages.answer(MessageAnswer::Cancel);
    // falseResult tells the caller to keep the window. The control must go on asking, since the
    // user has settled nothing yet.
    EXPECT_EQ(dlg->QueryClose(), hresult::falseResult);
    EXPECT_TRUE(dlg->askOnClose());
    messages.answer(MessageAnswer::No);
    // No settles the matter without dropping the data: askOnClose goes false, so the next query
    // answers ok without a box while the pages are still filled.
    EXPECT_EQ(dlg->QueryClose(), hresult::ok);
    EXPECT_FALSE(dlg->askOnClose());
    // Removes the earlier questions, so an empty list below shows that the second query was
    // silent.
    messages.clear();
    EXPECT_EQ(dlg->QueryClose(), hresult::ok);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(dlg->core().anyPageHasData());

    int flag = 0;
    // The flag starts at 0, so reading 1 proves it was written. A null pointer is refused with
    // invalidArgument rather than written through.
    EXPECT_EQ(dlg->QueryCloseFlag(&flag), hresult::ok);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(dlg->QueryCloseFlag(nullptr), hresult::invalidArgument);
    unsigned char record[44] = {};
    EXPECT_EQ(dlg->PassRecord(record), hresult::ok);
    uint32_t size = 0;
    // The first four bytes of the record carry its own size, 44. They are copied out because a
    // byte array need not be aligned for a 32-bit read.
    std::memcpy(&size, record, 4);
    EXPECT_EQ(size, 44u);
    EXPECT_EQ(host->passedRecords, 1);
}

// The OK command asks the same question as Exit but ends differently: after No it closes the
// parent window and leaves the pages filled, where Exit empties them.
TEST_F(ControlFixture, OkClosesTheParentUnlessCancelled) {
    start();
    enterData();
    messages.answer(MessageAnswer::Cancel);
    dlg->command(StimforgeDlg::kOkCommand);
    EXPECT_EQ(view.parentCloses, 0);
    messages.answer(MessageAnswer::No);
    dlg->command(StimforgeDlg::kOkCommand);
    EXPECT_EQ(view.parentCloses, 1);
    EXPECT_FALSE(dlg->askOnClose());
    EXPECT_TRUE(dlg->core().anyPageHasData());
}

TEST_F(ControlFixture, SaveCommandAsksForAPathOnceThenSavesToIt) {
    start();
    // An empty workbook is refused before a path is asked for; no dialog answer is queued at this
    // point.
    dlg->command(StimforgeDlg::kSaveCommand);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Nothing to save. Please define something first."});
    EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Information);

    enterData();
    std::string path = scratch / "first.swk";
    // One answer for two save commands: the first takes the path from the dialog, the second has
    // to use the path it remembered.
    files.answer(path);
    dlg->command(StimforgeDlg::kSaveCommand);
    ASSERT_TRUE(::fileExists(path));
    EXPECT_EQ(dlg->core().workbookPath(), path);
    EXPECT_EQ(host->captions.back(), StimforgeDlg::shortenCaption(path));
    // The save tells the host exactly once that the document is no longer modified.
    EXPECT_EQ(host->modifiedCalls, std::vector<bool>{false});

    // With the file gone, its return shows that the second save really wrote it.
    std::remove(path.c_str());
    dlg->command(StimforgeDlg::kSaveCommand);
    EXPECT_TRUE(::fileExists(path));
    EXPECT_EQ(files.requests().size(), 1u);
}

TEST_F(ControlFixture, LoadCommandAsksBeforeItOverwritesAndProposesThePath) {
    start();
    enterData();
    std::string path = scratch / "kept.swk";
    files.answer(path);
    dlg->command(StimforgeDlg::kSaveCommand);
    // Kept to show at the end that loading a workbook does not rewrite its file.
    const std::string saved = fileText("kept.swk");

    messages.clear();
    messages.answer(MessageAnswer::Cancel);
    dlg->command(StimforgeDlg::kLoadCommand);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Loading will overwrite existing workbook. OK to proceed?"});
    EXPECT_EQ(messages.shown()[0].buttons, MessageButtons::OkCancel);
    // Still the one request made by the save: Cancel stops the load before the open dialog
    // appears.
    EXPECT_EQ(files.requests().size(), 1u);

    // An edit that is not in the file. After the load, row 3 must be empty again while row 2 has
    // its saved "5A", which shows that the load replaces the page and does not merge into it.
    ASSERT_TRUE(actions().type(3, 0, "20"));
    messages.answer(MessageAnswer::Ok);
    files.answer(path);
    dlg->command(StimforgeDlg::kLoadCommand);
    ASSERT_EQ(files.requests().size(), 2u);
    EXPECT_EQ(files.requests()[1].kind, FileDialogRequest::Kind::Open);
    // The open dialog starts from the current workbook path, here the one set by the save.
    EXPECT_EQ(files.requests()[1].proposedName, path);
    EXPECT_EQ(actions().text(3, 0), "");
    EXPECT_EQ(actions().text(2, 1), "5A");
    EXPECT_EQ(dlg->core().workbookPath(), path);
    EXPECT_EQ(saved, fileText("kept.swk"));
}

TEST_F(ControlFixture, WorkbookModesLoadSaveResetAndExit) {
    start();
    enterData();
    std::string path = scratch / "mode.swk";
    files.answer(path);
    // Mode 4 saves. The workbook has no path yet, so this takes the queued dialog answer, and the
    // path stays with the workbook for the reset below.
    dlg->SetWorkbookModeParam(4, nullptr);
    ASSERT_TRUE(::fileExists(path));

    // Reset: asks (the workbook has a path), then empties every page and the path.
    messages.answer(MessageAnswer::No);
    EXPECT_EQ(dlg->SetWorkbookModeParam(0, nullptr), hresult::ok);
    EXPECT_FALSE(dlg->core().anyPageHasData());
    EXPECT_EQ(dlg->core().workbookPath(), "");
    EXPECT_EQ(host->captions.back(), "[Untitled]");

    // Mode 2 loads the provider's path and shows it.
    MemoryPathProvider provider;
    provider.path = path;
    // Mode 2 has no other source for the path, so a null provider is an invalid argument, unlike
    // the modes that accept null.
    EXPECT_EQ(dlg->SetWorkbookModeParam(2, nullptr), hresult::invalidArgument);
    EXPECT_EQ(dlg->SetWorkbookModeParam(2, &provider), hresult::ok);
    EXPECT_EQ(actions().text(2, 1), "5A");
    EXPECT_EQ(host->captions.back(), StimforgeDlg::shortenCaption(path));

    // Mode 1: Cancel to the question leaves everything; otherwise reset, then the open dialog.
    messages.answer(MessageAnswer::Cancel);
    dlg->SetWorkbookModeParam(1, nullptr);
    EXPECT_TRUE(dlg->core().anyPageHasData());
    // Only the save under mode 4 has opened a dialog so far: after Cancel, mode 1 must not reach
    // its own.
    EXPECT_EQ(files.requests().size(), 1u);
    messages.answer(MessageAnswer::No);
    // The reset inside mode 1 empties the pages first, so the "5A" found afterwards can come only
    // from the file chosen here.
    files.answer(path);
    dlg->SetWorkbookModeParam(1, nullptr);
    EXPECT_EQ(files.requests().size(), 2u);
    EXPECT_EQ(actions().text(2, 1), "5A");

    messages.answer(MessageAnswer::No);
    // Mode 3 is Exit: the same question, then the callback and the emptied pages.
    dlg->SetWorkbookModeParam(3, nullptr);
    EXPECT_EQ(callback->calls, 1);
    EXPECT_FALSE(dlg->core().anyPageHasData());
}

TEST_F(ControlFixture, CaptionShortensBetweenTheFirstAndLastSeparator) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // What lies between the first and last separator becomes three dots only if that makes the
    // text shorter: "abc" is as long as the dots and stays, "abcd" is replaced. Both kinds of
    // separator work, and a text with one separator or none is left alone.
    const Case cases[] = {
        {"C:\\work\\stim\\2026\\clock.swk", "C:\\...\\clock.swk"},
        {"/home/user/work/clock.swk", "/.../clock.swk"},
        {"C:\\abc\\clock.swk", "C:\\abc\\clock.swk"},
        {"C:\\abcd\\clock.swk", "C:\\...\\clock.swk"},
        {"clock.swk", "clock.swk"},
        {"[Untitled]", "[Untitled]"},
        {"/clock.swk", "/clock.swk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StimforgeDlg::shortenCaption(c.text), c.shown) << c.text;
}

TEST_F(ControlFixture, DeviceChangeWithAndWithoutData) {
    start();
    // The same name changes nothing.
    EXPECT_EQ(dlg->CheckDevice(), hresult::ok);
    EXPECT_TRUE(messages.shown().empty());

    // With empty pages there is nothing to decide, so the user is only told of the change and the
    // new name is taken over.
    host->deviceName = "QVF404";
    EXPECT_EQ(dlg->CheckDevice(), hresult::ok);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Device has changed and TSL Generator will be reset."});
    EXPECT_EQ(dlg->core().device().name, "QVF404");

    enterData();
    messages.clear();
    // Now there is data, so the notice and the save question share one box. It offers Yes and No
    // without Cancel, because the device has already changed in the host.
    host->deviceName = "QVF381";
    std::string path = scratch / "before-change.swk";
    messages.answer(MessageAnswer::Yes);
    files.answer(path);
    EXPECT_EQ(dlg->CheckDevice(), hresult::ok);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Device has changed and TSL Generator will be reset. "
                                       "Do you want to save the current TSL workbook?"});
    EXPECT_EQ(messages.shown()[0].buttons, MessageButtons::YesNo);
    // Saved under the device it was made for, then reset.
    EXPECT_NE(fileText("before-change.swk").find("## DEVICE:  QVF404\n"), std::string::npos);
    EXPECT_FALSE(dlg->core().anyPageHasData());
    // The reset after the change drops the path as well, so a later save asks again instead of
    // writing over the file kept for the old device.
    EXPECT_EQ(dlg->core().workbookPath(), "");

    enterData();
    host->deviceName = "QVF404";
    // No gives up the data: the pages are reset and no file is asked for.
    messages.answer(MessageAnswer::No);
    dlg->CheckDevice();
    EXPECT_FALSE(dlg->core().anyPageHasData());

    host->hasDevice = false;
    // A host without a device is a failure of its own, told by the result code and the error text
    // and not taken for a change of name.
    EXPECT_EQ(dlg->CheckDevice(), hresult::noDevice);
    EXPECT_EQ(dlg->errorDescription(), "TSL Generator - No device");
}

TEST_F(ControlFixture, DeviceChangeKeepsThePagesWhenTheSaveFails) {
    start();
    enterData();
    host->deviceName = "QVF404";
    messages.answer(MessageAnswer::Yes);
    // The file cannot be created in a folder that does not exist. The reset must then be left out,
    // as the pages hold the only copy of the data.
    files.answer(scratch / "no-such-folder/x.swk");
    dlg->CheckDevice();
    EXPECT_EQ(messages.texts().back(), "Error saving TSL Generator Workbook.");
    EXPECT_TRUE(dlg->core().anyPageHasData());
}

TEST_F(ControlFixture, StreamCodec) {
    // Three 32-bit fields, low byte first: a reserved zero, the marker 65000 (hexadecimal FDE8, so
    // the bytes E8 FD 00 00) and the path length. The explicit 12 is needed because the text holds
    // zero bytes, at which a plain literal would end.
    EXPECT_EQ(encodeStimfrgStream(""), std::string("\0\0\0\0\xE8\xFD\0\0\0\0\0\0", 12));
    // The length field is 6 for "/a.swk", written as the escape \6, and the whole stream is 12 + 6
    // = 18 bytes.
    EXPECT_EQ(encodeStimfrgStream("/a.swk"), std::string("\0\0\0\0\xE8\xFD\0\0\6\0\0\0/a.swk", 18));
    EXPECT_EQ(decodeStimfrgStream(encodeStimfrgStream("/w/x.swk")), "/w/x.swk");

    // Builds a stream from raw field values, so the cases below can hold markers and lengths that
    // the encoder would not write.
    auto stream = [](uint32_t reserved, uint32_t marker, uint32_t n, const std::string& tail) {
        std::string out;
        // Low byte first, as in the encoder: the shift binds tighter than the mask, so 65000 gives
        // E8 at shift 0 and FD at shift 8.
        for (uint32_t v : {reserved, marker, n})
            for (int s = 0; s < 32; s += 8)
                out += static_cast<char>(v >> s & 0xFF);
        return out + tail;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* path;
    };
    // A refused stream gives an empty path. Markers from 60001 to 69999 are accepted, and a length
    // may be less than the bytes that follow but not more. The huge length plus the 12 header
    // bytes would wrap to 11 in 32 bits and seem to fit. The 40000 bytes are all there, so that
    // row is refused by the limit alone.
    const Case cases[] = {
        {"reserved field ignored", stream(77, 65000, 3, "a.b"), "a.b"},
        {"lowest marker", stream(0, 60001, 3, "a.b"), "a.b"},
        {"highest marker", stream(0, 69999, 3, "a.b"), "a.b"},
        {"marker below", stream(0, 60000, 3, "a.b"), ""},
        {"marker above", stream(0, 70000, 3, "a.b"), ""},
        {"n = 0", stream(0, 65000, 0, ""), ""},
        {"surplus bytes", stream(0, 65000, 1, "ab"), "a"},
        {"n past the end", stream(0, 65000, 4, "a.b"), ""},
        {"huge n", stream(0, 65000, 0xFFFFFFFFu, "a.b"), ""},
        {"n above the limit", stream(0, 65000, 40000, std::string(40000, 'p')), ""},
        {"short header", std::string("\0\0\0\0\xE8\xFD", 6), ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeStimfrgStream(c.bytes), c.path) << c.name;
}

TEST_F(ControlFixture, PersistedStreamRoundTripsTheWorkbookPath) {
    start();
    enterData();
    std::string path = scratch / "kept.swk";
    files.answer(path);
    dlg->command(StimforgeDlg::kSaveCommand);
    auto storage = std::make_shared<MemoryStorage>();
    EXPECT_EQ(dlg->InitNew(storage), hresult::ok);
    // A control takes its storage once: a second InitNew is refused, and so is a second Load
    // further down.
    EXPECT_EQ(dlg->InitNew(storage), hresult::alreadyInitialized);
    EXPECT_EQ(dlg->IsDirty(), hresult::ok);
    EXPECT_EQ(dlg->Save(storage.get(), true), hresult::ok);
    // The stream holds just the path of the workbook, not its contents, so the workbook file must
    // still exist when the stream is loaded.
    EXPECT_EQ(storage->streams.at("StimfrgStream"), encodeStimfrgStream(path));
    EXPECT_FALSE(dlg->dirty());

    // A later control loads it: the workbook comes back with its caption.
    dlg.reset();
    host->captions.clear();
    start();
    // Starting may set a caption of its own. Clearing the list again leaves the one caption that
    // Load sets, which the last check compares exactly.
    host->captions.clear();
    EXPECT_EQ(dlg->Load(storage), hresult::ok);
    EXPECT_EQ(dlg->Load(storage), hresult::alreadyInitialized);
    EXPECT_EQ(actions().text(2, 1), "5A");
    EXPECT_EQ(host->captions, std::vector<std::string>{StimforgeDlg::shortenCaption(path)});
}

TEST_F(ControlFixture, UntitledStreamLoadsAsUntitledWithFailure) {
    auto storage = std::make_shared<MemoryStorage>();
    // A well-formed stream with an empty path, as an untitled workbook leaves it. Load answers
    // fail because there is no file to open, yet the caption is still set.
    storage->streams["StimfrgStream"] = encodeStimfrgStream("");
    start();
    EXPECT_EQ(dlg->Load(storage), hresult::fail);
    EXPECT_EQ(host->captions.back(), "[Untitled]");

    // A stream that cannot be opened loads nothing, successfully.
    make();
    EXPECT_EQ(dlg->Load(std::make_shared<MemoryStorage>()), hresult::ok);
}

TEST_F(ControlFixture, StreamLoadedBeforeInitializeDefersTheWorkbook) {
    start();
    enterData();
    std::string path = scratch / "deferred.swk";
    files.answer(path);
    dlg->command(StimforgeDlg::kSaveCommand);
    dlg.reset();

    auto storage = std::make_shared<MemoryStorage>();
    storage->streams["StimfrgStream"] = encodeStimfrgStream(path);
    // The first control has used this view, so a new one starts without its tabs and windows.
    view = MemoryControlView();
    host->captions.clear();
    make();
    EXPECT_EQ(dlg->Load(storage), hresult::ok);
    // Without pages there is nowhere to put the workbook, so Load just remembers the path and
    // still answers ok. No caption is shown until the workbook has been loaded.
    EXPECT_EQ(dlg->pendingPath(), path);
    EXPECT_EQ(dlg->core().pageCount(), 0u);
    EXPECT_TRUE(host->captions.empty());

    // The device must be known before the workbook's header can be checked against it.
    dlg->core().device().name = host->deviceName;
    EXPECT_EQ(dlg->Initialize(host, stim), hresult::ok);
    // Initialize makes the pages, loads the remembered path and forgets it. The load leaves the
    // control not dirty, since nothing differs from the stream it came from.
    EXPECT_FALSE(dlg->pendingPath());
    EXPECT_FALSE(dlg->dirty());
    EXPECT_EQ(actions().text(2, 1), "5A");
    EXPECT_EQ(host->captions.back(), StimforgeDlg::shortenCaption(path));
    EXPECT_EQ(view.currentTab(), 0);
}

TEST_F(ControlFixture, SavingTheStreamOfAnUntitledWorkbookAsksOnce) {
    start();
    enterData();
    MemoryStorage storage;
    // The box has no Cancel here, since the host is already saving. After No the stream is written
    // with an empty path and the control stops asking on close.
    messages.answer(MessageAnswer::No);
    EXPECT_EQ(dlg->Save(&storage, true), hresult::ok);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(messages.shown()[0].buttons, MessageButtons::YesNo);
    EXPECT_FALSE(dlg->askOnClose());
    EXPECT_EQ(storage.streams.at("StimfrgStream"), encodeStimfrgStream(""));

    // A write that fails is reported and leaves the state dirty.
    storage.failWrites = true;
    dlg->IsDirty();
    EXPECT_EQ(dlg->Save(&storage, true), hresult::fail);
    EXPECT_TRUE(dlg->dirty());
    // Still the one question from the first save: the second asks nothing, and the failed write is
    // told by the result code without a box.
    EXPECT_EQ(messages.shown().size(), 1u);
}

TEST_F(ControlFixture, AttachSubscribesAndDetachAsksResetsAndLetsGo) {
    start();
    auto site = std::make_shared<MemoryToolWindowSite>();
    fillHost(*site->project);
    // The project gets the device name already in use, so attaching brings no change of device
    // into this test.
    site->project->deviceName = host->deviceName;
    EXPECT_EQ(dlg->Attach(site), hresult::ok);
    EXPECT_EQ(site->source->subscribers(), 1u);
    // Attaching moves the control from the host given at the start to the project of the site; the
    // pointers are compared, not the contents.
    EXPECT_EQ(dlg->core().host(), site->project.get());

    // Host events 4 and 6 re-read the program symbols; others are ignored.
    int before = site->project->symbolRequests;
    site->source->raise(5);
    EXPECT_EQ(site->project->symbolRequests, before);
    site->source->raise(4);
    site->source->raise(6);
    EXPECT_EQ(site->project->symbolRequests, before + 2);

    enterData();
    messages.answer(MessageAnswer::No);
    EXPECT_EQ(dlg->Detach(), hresult::ok);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kQuestion});
    EXPECT_EQ(messages.shown()[0].buttons, MessageButtons::YesNo);
    EXPECT_FALSE(dlg->core().anyPageHasData());
    // Detach has to end the subscription and drop the host together, or a later event would reach
    // a control that has no project to read from.
    EXPECT_EQ(site->source->subscribers(), 0u);
    EXPECT_EQ(dlg->core().host(), nullptr);
    // Without a host, the operations that need one answer their failure.
    EXPECT_EQ(dlg->Close(), hresult::fail);
    EXPECT_EQ(dlg->CheckDevice(), hresult::noDevice);
}

TEST_F(ControlFixture, DeleteRowAndHelpFollowTheCurrentTab) {
    start();
    enterData();
    ASSERT_TRUE(actions().type(3, 0, "20"));
    // The command deletes the row under the cursor. With row 2 gone, the "20" typed in row 3 moves
    // up into its place.
    actions().moveCursor(2, 0);
    dlg->command(StimforgeDlg::kDeleteRowCommand);
    EXPECT_EQ(actions().text(2, 0), "20");

    // Help opens the help file of the key store at the page's topic; nothing without the key.
    dlg->command(StimforgeDlg::kHelpCommand);
    EXPECT_TRUE(view.helpRequests.empty());
    KeyStore store(scratch / "keystore");
    // The key is written after the control was started and after a first help command without
    // effect, so the command must look it up when it runs.
    store.setString(StimforgeDlg::kHelpKey, "Kestrine SIM", "/opt/kestrine/sim-help.htm");
    ASSERT_TRUE(store.save());
    dlg->command(StimforgeDlg::kHelpCommand);
    ASSERT_EQ(view.helpRequests.size(), 1u);
    EXPECT_EQ(view.helpRequests[0].path, "/opt/kestrine/sim-help.htm");
    EXPECT_EQ(view.helpRequests[0].topic, 1301);
    // With no tab selected there is no page to give a topic, so help opens at 1300 instead of the
    // first page's 1301.
    view.selectTab(-1);
    dlg->command(StimforgeDlg::kHelpCommand);
    EXPECT_EQ(view.helpRequests.back().topic, 1300);
}

TEST_F(ControlFixture, TabChangeStopsTheTooltipOfThePageLeft) {
    start();
    MemoryTooltipWindow& tip = view.site(0).memoryTooltip(PinRegActionsPage::kActionsGridId);
    // Resting the mouse on a cell starts a timer, and the tooltip appears once the timers have
    // been moved on. The tip must be seen first, or its absence later would prove nothing.
    actions().moveMouse(2, 0, 30, 30);
    view.timers.advance(1000);
    ASSERT_TRUE(tip.shown);
    dlg->tabChanging(0);
    EXPECT_FALSE(tip.shown);
    // Hiding the tip is not enough: a timer left running could show it again over the next page.
    EXPECT_EQ(view.timers.runningCount(), 0u);
}

TEST_F(ControlFixture, GenerateWritesTheTslFileAndNamesTheWorkbook) {
    start();
    dlg->command(StimforgeDlg::kGenerateCommand);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Nothing to generate. Please define something first."});
    enterData();
    std::string tsl = scratch / "out.tsl";
    files.answer(tsl);
    dlg->command(StimforgeDlg::kGenerateCommand);
    // The bits are the low end of the typed "5A": 01011010 in binary, cut to the five bits of
    // PORTA.RA, is 11010.
    EXPECT_NE(fileText("out.tsl").find("        PORTA.RA <= B\"11010\";\n"), std::string::npos)
        << fileText("out.tsl");
    // The workbook had no path, so it takes the name and folder of the generated file with the
    // workbook extension.
    EXPECT_EQ(dlg->core().workbookPath(), scratch / "out.swk");
    EXPECT_EQ(host->captions.back(), StimforgeDlg::shortenCaption(scratch / "out.swk"));
}

TEST_F(ControlFixture, DestroyedWindowDropsThePagesAndCallsBack) {
    start();
    enterData();
    dlg->windowDestroyed();
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(dlg->core().pageCount(), 0u);
    // A command after the window is gone must do nothing, not even say that there is nothing to
    // save. A second destroy must not call back again.
    dlg->command(StimforgeDlg::kSaveCommand);
    dlg->windowDestroyed();
    EXPECT_EQ(callback->calls, 1);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
