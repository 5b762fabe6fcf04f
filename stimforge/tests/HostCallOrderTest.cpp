// The builder control driven by its host in orders the host may choose: requests before the first
// workbook, host events and requests that arrive while a question of another request is open, failed
// saves in the middle of a request, and the host's storage saved and completed while the pages hold
// work.
#include "StimforgeDlg.h"

#include "AdvancedPinRegPage.h"
#include "BuilderFixture.h"
#include "ClockStimulusPage.h"
#include "ControlFixture.h"
#include "MemoryControlView.h"
#include "PageDriving.h"
#include "PinRegActionsPage.h"
#include "RegisterFilePage.h"
#include "ScratchDir.h"
#include "SharedTexts.h"
#include "SignalPicker.h"
#include "StreamHeader.h"
#include "TslFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// The scripted boxes, with one host call that runs while a chosen box is open (the host's event loop
// goes on under a modal box).
class InterruptedMessageBox : public MessageBox {
public:
    explicit InterruptedMessageBox(ScriptedMessageBox& answers) : cAnswers(answers) {}
    // `call` runs while the box numbered `box` (from 0, counted from now on) is open.
    void interrupt(size_t box, std::function<void()> call) {
        cBox = box;
        cCall = std::move(call);
    }
    MessageAnswer show(const std::string& caption, const std::string& text, MessageButtons buttons,
                       MessageIcon icon) override {
        if (cCall && cBox-- == 0) {
            auto call = std::move(cCall);
            cCall = nullptr;
            call();
        }
        return cAnswers.show(caption, text, buttons, icon);
    }

private:
    ScriptedMessageBox& cAnswers;
    size_t cBox = 0;
    std::function<void()> cCall;
};

struct HostOrderFixture : ControlFixture {
    InterruptedMessageBox boxes{messages};
    InterruptedFileDialog dialogs{files};

    // The control goes before the boxes it was made with.
    ~HostOrderFixture() override { dlg.reset(); }
    UiServices controlServices() override { return UiServices{boxes, dialogs, picker, clock}; }
    std::string savedWorkbook(const std::string& name) {
        std::string path = scratch / name;
        files.answer(path);
        dlg->command(StimforgeDlg::kSaveCommand);
        EXPECT_TRUE(::fileExists(path));
        return path;
    }
    MemoryGrid& advanced() { return view.site(1).memoryGrid(AdvancedPinRegPage::kTriggersGridId); }
    // A signal column and a trigger on COND1 on the Advanced Pin / Register page.
    void enterTrigger(const char* signal) {
        picker.answer([signal](SignalPicker& p) {
            p.addNames({signal});
            return true;
        });
        advanced().pressMouse(0, AdvancedPinRegPage::TriggerColumn::FirstSignal, 400, 5);
        ASSERT_TRUE(edit(advanced(), 1, AdvancedPinRegPage::TriggerColumn::Condition, "=COND1"));
    }
};

// Pages kept through a failed save at a device change are still the former device's work: saved, they
// name that device, and the next device check asks about them again.
TEST_F(HostOrderFixture, PagesKeptAtADeviceChangeStayTheFormerDevicesWork) {
    start();
    enterData();
    const std::string former = host->deviceName;
    host->deviceName = "QVF404";
    messages.answer(MessageAnswer::Yes);
    files.answer(scratch / "no-such-folder/lost.swk");
    EXPECT_EQ(dlg->CheckDevice(), hresult::ok);
    ASSERT_TRUE(dlg->core().anyPageHasData());
    EXPECT_EQ(dlg->core().device().name, former);

    // The save is tried again once its folder is there.
    const std::string path = scratch / "no-such-folder/lost.swk";
    std::filesystem::create_directory(scratch / "no-such-folder");
    dlg->command(StimforgeDlg::kSaveCommand);
    ASSERT_TRUE(::fileExists(path));
    EXPECT_NE(readText(path).find("## DEVICE:  " + former + "\n"), std::string::npos);

    messages.clear();
    messages.answer(MessageAnswer::No);
    EXPECT_EQ(dlg->CheckDevice(), hresult::ok);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Device has changed and TSL Generator will be reset. "
                                       "Do you want to save the current TSL workbook?"});
    EXPECT_FALSE(dlg->core().anyPageHasData());
    EXPECT_EQ(dlg->core().device().name, "QVF404");
}

// The host saves its storage and completes the save with a new one that names the same workbook: what
// was typed since the workbook was last saved stays on the pages. A stream naming another workbook
// loads it.
TEST_F(HostOrderFixture, CompletingTheHostsSaveKeepsWhatWasTypedSince) {
    start();
    enterData();
    std::string path = savedWorkbook("shown.swk");
    ASSERT_TRUE(actions().type(3, 0, "20"));
    auto storage = std::make_shared<MemoryStorage>();
    ASSERT_EQ(dlg->InitNew(storage), hresult::ok);
    ASSERT_EQ(dlg->Save(storage.get(), false), hresult::ok);
    EXPECT_TRUE(messages.shown().empty());

    auto saved = std::make_shared<MemoryStorage>();
    saved->streams = storage->streams;
    host->captions.clear();
    EXPECT_EQ(dlg->SaveCompleted(saved), hresult::ok);
    EXPECT_EQ(actions().text(3, 0), "20");
    EXPECT_EQ(dlg->core().workbookPath(), path);
    EXPECT_FALSE(dlg->dirty());

    // Another workbook named by the stream replaces the pages.
    std::string other = scratch / "other.swk";
    writeText(other, readText(path));
    auto named = std::make_shared<MemoryStorage>();
    named->streams[StreamHeader::kStreamName] = encodeStimfrgStream(other);
    EXPECT_EQ(dlg->SaveCompleted(named), hresult::ok);
    EXPECT_EQ(actions().text(3, 0), "");
    EXPECT_EQ(actions().text(2, 1), "5A");
    EXPECT_EQ(dlg->core().workbookPath(), other);
    EXPECT_EQ(host->captions.back(), StimforgeDlg::shortenCaption(other));
}

// A host request that empties the pages while the save question of another request is open: Yes to
// the question then writes no empty workbook, neither over the workbook's file nor into a new one.
TEST_F(HostOrderFixture, YesAfterTheHostEmptiedThePagesSavesNothing) {
    struct Case {
        const char* name;
        std::function<void(HostOrderFixture&)> hostCall; // while the question is open
        bool hostCallAsks;                               // answered No, before the question is answered
        std::function<void(HostOrderFixture&)> request;
    };
    const auto exitCommand = [](HostOrderFixture& f) { f.dlg->command(StimforgeDlg::kExitCommand); };
    const auto resetRequest = [](HostOrderFixture& f) { f.dlg->SetWorkbookModeParam(0, nullptr); };
    const auto closeQuery = [](HostOrderFixture& f) { EXPECT_EQ(f.dlg->QueryClose(), hresult::ok); };
    const auto windowGone = [](HostOrderFixture& f) { f.dlg->windowDestroyed(); };
    const auto deviceChange = [](HostOrderFixture& f) {
        f.host->deviceName = "QVF404";
        f.dlg->CheckDevice();
    };
    const auto detach = [](HostOrderFixture& f) { f.dlg->Detach(); };
    const Case cases[] = {
        {"window destroyed under exit", windowGone, false, exitCommand},
        {"window destroyed under reset", windowGone, false, resetRequest},
        {"device changed under exit", deviceChange, true, exitCommand},
        {"device changed under the close query", deviceChange, true, closeQuery},
        {"detached under reset", detach, true, resetRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        enterData();
        std::string path = savedWorkbook("work.swk");
        const std::string work = readText(path);
        std::string elsewhere = scratch / "elsewhere.swk";
        std::remove(elsewhere.c_str());
        boxes.interrupt(0, [this, &c] { c.hostCall(*this); });
        if (c.hostCallAsks)
            messages.answer(MessageAnswer::No);
        messages.answer(MessageAnswer::Yes);
        files.answer(elsewhere);
        c.request(*this);
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        EXPECT_EQ(readText(path), work);
        EXPECT_FALSE(::fileExists(elsewhere));
        host->deviceName = "QVF381";
        files = ScriptedFileDialog();
        messages = ScriptedMessageBox();
    }
}

// A host request that empties the pages while the file dialog of a save or a generation is open: the
// path chosen then gets no empty workbook or stimulus, and a file already there keeps what it holds.
TEST_F(HostOrderFixture, APathChosenAfterTheHostEmptiedThePagesGetsNothing) {
    struct Request {
        const char* name;
        std::vector<MessageAnswer> answers; // before the dialog opens
        std::function<void(HostOrderFixture&)> make;
    };
    struct HostCall {
        const char* name;
        bool asks; // answered No
        std::function<void(HostOrderFixture&)> call;
    };
    const Request requests[] = {
        {"save command", {}, [](HostOrderFixture& f) { f.dlg->command(StimforgeDlg::kSaveCommand); }},
        {"save request", {}, [](HostOrderFixture& f) { f.dlg->SetWorkbookModeParam(4, nullptr); }},
        {"Yes to exit",
         {MessageAnswer::Yes},
         [](HostOrderFixture& f) { f.dlg->command(StimforgeDlg::kExitCommand); }},
        {"Yes to reset",
         {MessageAnswer::Yes},
         [](HostOrderFixture& f) { f.dlg->SetWorkbookModeParam(0, nullptr); }},
        {"Yes to detach", {MessageAnswer::Yes}, [](HostOrderFixture& f) { f.dlg->Detach(); }},
        {"Yes to a device change",
         {MessageAnswer::Yes},
         [](HostOrderFixture& f) {
             f.host->deviceName = "QVF404";
             f.dlg->CheckDevice();
         }},
        {"generate command", {}, [](HostOrderFixture& f) { f.dlg->command(StimforgeDlg::kGenerateCommand); }},
    };
    const HostCall hostCalls[] = {
        {"window destroyed", false, [](HostOrderFixture& f) { f.dlg->windowDestroyed(); }},
        {"reset", true, [](HostOrderFixture& f) { f.dlg->SetWorkbookModeParam(0, nullptr); }},
        {"device changed", true,
         [](HostOrderFixture& f) {
             f.host->deviceName = "QVF404";
             f.dlg->CheckDevice();
         }},
    };
    for (const Request& request : requests)
        for (const HostCall& hostCall : hostCalls) {
            SCOPED_TRACE(std::string(request.name) + " / " + hostCall.name);
            host->deviceName = "QVF381";
            start();
            enterData();
            const std::string chosen = scratch / "chosen.file";
            writeText(chosen, "kept\n");
            for (MessageAnswer answer : request.answers)
                messages.answer(answer);
            if (hostCall.asks)
                messages.answer(MessageAnswer::No);
            dialogs.interrupt([this, &hostCall] { hostCall.call(*this); });
            files.answer(chosen);
            request.make(*this);
            EXPECT_EQ(files.unusedAnswers(), 0u);
            EXPECT_EQ(readText(chosen), "kept\n");
            files = ScriptedFileDialog();
            messages = ScriptedMessageBox();
        }
}

// The first save to the workbook path that a generation named asks before it replaces the file there;
// a host request that opens another workbook while that question is open leaves the other workbook
// where it is shown, and Yes then writes neither the former pages nor the new ones over the file.
TEST_F(HostOrderFixture, TheReplaceQuestionOfANamedWorkbookOutlivedByAnotherWorkbook) {
    start();
    enterData();
    const std::string other = savedWorkbook("other.swk");
    const std::string otherText = readText(other);
    start();
    enterData();
    ASSERT_TRUE(actions().type(3, 0, "20"));
    files.answer(scratch / "stim.tsl");
    dlg->command(StimforgeDlg::kGenerateCommand);
    const std::string named = scratch / "stim.swk";
    ASSERT_EQ(dlg->core().workbookPath(), named);
    writeText(named, "kept\n");

    MemoryPathProvider provider;
    provider.path = other;
    boxes.interrupt(0, [this, &provider] { dlg->SetWorkbookModeParam(2, &provider); });
    messages.answer(MessageAnswer::No);  // the open request's save question
    messages.answer(MessageAnswer::Yes); // replace the named file
    dlg->command(StimforgeDlg::kSaveCommand);
    EXPECT_EQ(messages.unusedAnswers(), 0u);
    EXPECT_EQ(readText(named), "kept\n");
    EXPECT_EQ(readText(other), otherText);
    EXPECT_EQ(dlg->core().workbookPath(), other);
    EXPECT_EQ(actions().text(3, 0), "");
    EXPECT_EQ(host->captions.back(), StimforgeDlg::shortenCaption(other));
}

// The host opens another workbook or resets while the signal picker of the Pin / Register Actions page is
// open: what the user chose there was chosen for the columns the page had then, and OK leaves the page
// as the host's request made it instead of dropping its columns.
TEST_F(HostOrderFixture, PickerOutlivedByAHostRequestLeavesThePageAsTheRequestMadeIt) {
    struct Case {
        const char* name;
        bool opensOther;
        const char* otherColumn; // the signal column of the other workbook
    };
    // The other workbook may have the very columns the choice was made for: its page is still not the
    // one the user chose for.
    const Case cases[] = {{"another workbook opened", true, "PORTB"},
                          {"another workbook of the same columns opened", true, "PORTA"},
                          {"reset", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        picker.answer([&c](SignalPicker& p) {
            p.addNames({c.opensOther ? c.otherColumn : "PORTB"});
            return true;
        });
        actions().pressMouse(0, 1, 400, 5);
        ASSERT_TRUE(actions().type(2, 0, "10"));
        ASSERT_TRUE(actions().type(2, 1, "7"));
        const std::string other = savedWorkbook("other.swk");
        start();
        enterData();
        MemoryPathProvider provider;
        provider.path = other;
        picker.answer([this, &c, &provider](SignalPicker& p) {
            messages.answer(MessageAnswer::No);
            dlg->SetWorkbookModeParam(c.opensOther ? 2 : 0, &provider);
            p.addNames({"TMR0"});
            return true;
        });
        auto& page = dynamic_cast<PinRegActionsPage&>(dlg->core().page(0));
        actions().pressMouse(0, page.addColumn(), 400, 5);
        EXPECT_EQ(actions().text(0, 1), c.opensOther ? c.otherColumn : kClickToAddSignals);
        EXPECT_EQ(actions().text(2, 1), c.opensOther ? "07" : "");
        EXPECT_EQ(page.addColumn(), c.opensOther ? 2 : 1);
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        messages = ScriptedMessageBox();
    }
}

// The same for the Advanced Pin / Register page's picker: a choice made for the signal columns the page
// had when the picker opened is not applied over the columns of a workbook the host opened meanwhile,
// nor put on a page the host reset.
TEST_F(HostOrderFixture, AdvancedPickerOutlivedByAHostRequestLeavesThePageAsTheRequestMadeIt) {
    struct Case {
        const char* name;
        bool opensOther;
    };
    const Case cases[] = {{"another workbook opened", true}, {"reset", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        enterTrigger("PORTB");
        ASSERT_TRUE(edit(advanced(), 1, AdvancedPinRegPage::TriggerColumn::FirstSignal, "7"));
        const std::string other = savedWorkbook("other.swk");
        start();
        enterTrigger("TMR0");
        MemoryPathProvider provider;
        provider.path = other;
        picker.answer([this, &c, &provider](SignalPicker& p) {
            messages.answer(MessageAnswer::No);
            dlg->SetWorkbookModeParam(c.opensOther ? 2 : 0, &provider);
            p.addNames({"PORTA"});
            return true;
        });
        advanced().pressMouse(0, AdvancedPinRegPage::TriggerColumn::FirstSignal, 400, 5);
        const int first = AdvancedPinRegPage::TriggerColumn::FirstSignal;
        EXPECT_EQ(advanced().text(0, first), c.opensOther ? "PORTB" : kClickToAddSignals);
        EXPECT_EQ(advanced().text(1, first), c.opensOther ? "07" : "");
        EXPECT_EQ(advanced().columns(), first + (c.opensOther ? 2 : 1));
        EXPECT_EQ(dlg->core().anyPageHasData(), c.opensOther);
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        messages = ScriptedMessageBox();
    }
}

// A warning of the generation (here: an Advanced Pin / Register process without a wait) is a box under
// which the host's event loop runs. A request that resets the pages, opens another workbook or takes
// the window while it is open leaves the TSL file as the pages were when the file name was chosen,
// instead of the pages written after the box coming from what the request left.
TEST_F(HostOrderFixture, AGenerationWarningOutlivedByAHostRequestWritesThePagesOfTheAnswer) {
    struct Case {
        const char* name;
        bool asks; // the save question of the request, answered No
        std::function<void(HostOrderFixture&, MemoryPathProvider&)> call;
    };
    const Case cases[] = {
        {"reset", true,
         [](HostOrderFixture& f, MemoryPathProvider&) { f.dlg->SetWorkbookModeParam(0, nullptr); }},
        {"another workbook opened", true,
         [](HostOrderFixture& f, MemoryPathProvider& other) { f.dlg->SetWorkbookModeParam(2, &other); }},
        {"window destroyed", false,
         [](HostOrderFixture& f, MemoryPathProvider&) { f.dlg->windowDestroyed(); }},
    };
    using TC = AdvancedPinRegPage::TriggerColumn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        enterData();
        MemoryPathProvider other;
        other.path = savedWorkbook("other.swk");
        start();
        enterTrigger("TMR0");
        ASSERT_TRUE(edit(advanced(), 1, TC::Type, "=Cont"));
        ASSERT_TRUE(edit(advanced(), 1, TC::FirstSignal, "5"));
        MemoryGrid& clock = view.site(2).memoryGrid(ClockStimulusPage::kGridId);
        ASSERT_TRUE(clock.chooseCode(1, ClockStimulusPage::kPin, "RB0"));
        ASSERT_TRUE(clock.chooseCode(1, ClockStimulusPage::kInitial, "Low"));
        ASSERT_TRUE(clock.type(1, ClockStimulusPage::kLowCycles, "1"));
        ASSERT_TRUE(clock.type(1, ClockStimulusPage::kHighCycles, "1"));
        EXPECT_FALSE(clock.openAndClose(1, ClockStimulusPage::kBegin));
        EXPECT_FALSE(clock.openAndClose(1, ClockStimulusPage::kEnd));
        const std::string chosen = scratch / "stim.tsl";
        const std::string expected = TslGenerator(dlg->core()).tslText(chosen);
        ASSERT_NE(expected.find("RB0"), std::string::npos) << expected;
        messages = ScriptedMessageBox();

        if (c.asks)
            messages.answer(MessageAnswer::No);
        boxes.interrupt(0, [this, &c, &other] { c.call(*this, other); });
        files.answer(chosen);
        dlg->command(StimforgeDlg::kGenerateCommand);
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        EXPECT_EQ(readText(chosen), expected);
        files = ScriptedFileDialog();
        messages = ScriptedMessageBox();
        std::remove(chosen.c_str());
    }
}

// A cell text refused as a workbook line ("--") is a box too: a request that opens another workbook or
// resets while it is open leaves the cell as the request made it, instead of putting the text the cell
// held before the edit into the other workbook's cell.
TEST_F(HostOrderFixture, ARefusedCellTextOutlivedByAHostRequestLeavesTheCellAsTheRequestMadeIt) {
    struct Case {
        const char* name;
        bool opensOther;
    };
    const Case cases[] = {{"another workbook opened", true}, {"reset", false}};
    const int first = AdvancedPinRegPage::TriggerColumn::FirstSignal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        enterTrigger("TMR0");
        ASSERT_TRUE(edit(advanced(), 1, first, "7"));
        MemoryPathProvider other;
        other.path = savedWorkbook("other.swk");
        start();
        enterTrigger("TMR0");
        ASSERT_TRUE(edit(advanced(), 1, first, "5"));
        messages.answer(MessageAnswer::No);
        boxes.interrupt(0, [this, &c, &other] { dlg->SetWorkbookModeParam(c.opensOther ? 2 : 0, &other); });
        ASSERT_TRUE(edit(advanced(), 1, first, "--"));
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        EXPECT_EQ(advanced().text(0, first), c.opensOther ? "TMR0" : kClickToAddSignals);
        EXPECT_EQ(advanced().text(1, first), c.opensOther ? "07" : "");
        EXPECT_EQ(dlg->core().anyPageHasData(), c.opensOther);
        messages = ScriptedMessageBox();
    }
}

// A cell text refused as a workbook line is back to what the cell held before its box opens: a request
// under the box that saves the workbook writes no line that reads back as the end of a row or section,
// and a host event that normalises the program-counter values finds the former value, not the refused
// text, which it would turn into an address of its own.
TEST_F(HostOrderFixture, ARefusedCellTextIsPutBackBeforeAHostRequestUnderItsBox) {
    struct Case {
        const char* name;
        int column;
        const char* refused;
        const char* former;
        bool saves; // the request saves the workbook; else it is a host event
    };
    const Case cases[] = {
        {"label, saved", RegisterFilePage::kLabel, "--", "lab", true},
        {"comment, saved", 7, "&", "note", true},
        {"file, saved", RegisterFilePage::kFile, "## RESPONSEFILE", "", true},
        {"program counter, host event", RegisterFilePage::kPcValue, "--", "1A0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        MemoryGrid& injection = view.site(3).memoryGrid(RegisterInjectionPage::kGridId);
        ASSERT_TRUE(enter(injection, 1, RegisterFilePage::kRegister));
        ASSERT_TRUE(edit(injection, 1, RegisterFilePage::kRegister, "=PORTB"));
        ASSERT_TRUE(edit(injection, 1, RegisterFilePage::kTrigger, "=PC = "));
        ASSERT_TRUE(edit(injection, 1, RegisterFilePage::kPcValue, "1A0"));
        const std::string file = scratch / "in.txt";
        files.answer(file);
        ASSERT_TRUE(injection.pressButton(1, RegisterFilePage::kFile));
        ASSERT_TRUE(edit(injection, 1, RegisterFilePage::kLabel, "lab"));
        ASSERT_TRUE(edit(injection, 1, 7, "note"));
        const std::string path = savedWorkbook("work.swk");
        const std::string saved = readText(path);
        const std::string former = c.column == RegisterFilePage::kFile ? file : c.former;
        ASSERT_EQ(injection.text(1, c.column), former);
        boxes.interrupt(0, [this, &c] {
            if (c.saves)
                dlg->SetWorkbookModeParam(4, nullptr);
            else
                dlg->onHostEvent(4);
        });
        ASSERT_TRUE(edit(injection, 1, c.column, c.refused));
        EXPECT_EQ(messages.texts(), std::vector<std::string>{kUnsafeCellText});
        EXPECT_EQ(injection.text(1, c.column), former);
        EXPECT_EQ(readText(path), saved);
        messages = ScriptedMessageBox();
    }
}

// The Register Injection page's file dialog outlived by a request that resets or opens another workbook:
// the file chosen was chosen for a row of the former page and goes into no row of the page the request
// made.
TEST_F(HostOrderFixture, AFileDialogOutlivedByAHostRequestLeavesTheRowAsTheRequestMadeIt) {
    struct Case {
        const char* name;
        bool opensOther;
    };
    const Case cases[] = {{"another workbook opened", true}, {"reset", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        enterData();
        MemoryPathProvider other;
        other.path = savedWorkbook("other.swk");
        start();
        enterData();
        MemoryGrid& injection = view.site(3).memoryGrid(RegisterInjectionPage::kGridId);
        ASSERT_TRUE(enter(injection, 1, RegisterFilePage::kRegister));
        messages.answer(MessageAnswer::No);
        dialogs.interrupt([this, &c, &other] { dlg->SetWorkbookModeParam(c.opensOther ? 2 : 0, &other); });
        const std::string chosen = scratch / "in.txt";
        files.answer(chosen);
        ASSERT_TRUE(injection.pressButton(1, RegisterFilePage::kFile));
        EXPECT_EQ(files.unusedAnswers(), 0u);
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        EXPECT_NE(injection.text(1, RegisterFilePage::kFile), chosen);
        EXPECT_EQ(dlg->core().page(3).HasData(), false);
        EXPECT_EQ(dlg->core().anyPageHasData(), c.opensOther);
        files = ScriptedFileDialog();
        messages = ScriptedMessageBox();
    }
}

// A label or file name refused on the Register Injection page is a box too: a request that opens another
// workbook or resets while it is open leaves the cell as the request made it, instead of emptying the
// other workbook's label or putting the former file name over its file.
TEST_F(HostOrderFixture, ARefusedLabelOrFileOutlivedByAHostRequestLeavesTheCellAsTheRequestMadeIt) {
    struct Case {
        const char* name;
        int column;
        const char* refused;
        bool opensOther;
    };
    const Case cases[] = {
        {"label, another workbook opened", RegisterFilePage::kLabel, "1ab", true},
        {"label, reset", RegisterFilePage::kLabel, "1ab", false},
        {"file, another workbook opened", RegisterFilePage::kFile, "x\"y", true},
        {"file, reset", RegisterFilePage::kFile, "x\"y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        MemoryGrid* injection = &view.site(3).memoryGrid(RegisterInjectionPage::kGridId);
        ASSERT_TRUE(enter(*injection, 1, RegisterFilePage::kRegister));
        files.answer(std::string(scratch / "other.txt"));
        ASSERT_TRUE(injection->pressButton(1, RegisterFilePage::kFile));
        ASSERT_TRUE(edit(*injection, 1, RegisterFilePage::kLabel, "lab"));
        ASSERT_TRUE(dlg->core().page(3).HasData());
        MemoryPathProvider other;
        other.path = savedWorkbook("other.swk");
        start();
        injection = &view.site(3).memoryGrid(RegisterInjectionPage::kGridId);
        ASSERT_TRUE(enter(*injection, 1, RegisterFilePage::kRegister));
        files.answer(std::string(scratch / "mine.txt"));
        ASSERT_TRUE(injection->pressButton(1, RegisterFilePage::kFile));
        ASSERT_TRUE(edit(*injection, 1, RegisterFilePage::kLabel, "mine"));
        std::string made;
        messages.answer(MessageAnswer::No);
        boxes.interrupt(0, [&] {
            dlg->SetWorkbookModeParam(c.opensOther ? 2 : 0, &other);
            made = injection->text(1, c.column);
        });
        ASSERT_TRUE(edit(*injection, 1, c.column, c.refused));
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        EXPECT_EQ(injection->text(1, c.column), made);
        EXPECT_EQ(dlg->core().page(3).HasData(), c.opensOther);
        messages = ScriptedMessageBox();
    }
}

} // namespace
