// Two builder controls in one process, as an IDE makes them for two projects or two devices: each keeps
// its own device, signals, symbols, pages, paths, host and notifications, whatever the other does at the
// same moment, and the library counts both.
#include "StimforgeDlg.h"

#include "BuilderFixture.h"
#include "ComServer.h"
#include "MemoryControlView.h"
#include "PinRegActionsPage.h"
#include "ScratchDir.h"
#include "SignalPicker.h"

#include <gtest/gtest.h>

#include <functional>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// A file dialog that lets something else happen while it is open, then answers from its script.
class OpenFileDialog : public FileDialog {
public:
    ScriptedFileDialog script;
    std::function<void()> whileOpen;

    // The action runs before the script answers, so whatever it changes is already in place when
    // the waiting control gets its path. std::exchange empties whileOpen first, so the action runs
    // once, even if it opens this same dialog again.
    std::optional<std::string> run(const FileDialogRequest& request) override {
        if (std::function<void()> action = std::exchange(whileOpen, nullptr))
            action();
        return script.run(request);
    }
};

// One control with doubles of its own: the host, the simulator, the boxes, the dialogs and the window.
struct Side : BuilderDoubles {
    OpenFileDialog dialogs;
    MemoryControlView view;
    std::shared_ptr<MemoryToolWindowSite> site = std::make_shared<MemoryToolWindowSite>();
    // Declared after the dialogs, the view and the site, so the control is destroyed before them.
    std::unique_ptr<StimforgeDlg> dlg;
    std::string registerName;

    // The ASSERT macros leave only this function when they fail; the test that called it carries
    // on. The stim and the host's names must be set before the call, as they are handed over or
    // copied here.
    void start(const std::string& keyStore) {
        dlg = std::make_unique<StimforgeDlg>(UiServices{messages, dialogs, picker, clock}, view, keyStore);
        ASSERT_EQ(dlg->Initialize(host, stim), hresult::ok);
        ASSERT_EQ(dlg->Attach(site), hresult::ok);
        // The attach hands the control the project's interface, which serves the device from now on.
        site->project->deviceName = host->deviceName;
        site->project->symbols = host->symbols;
        // Comes after the copies above, so the check finds the project naming the same device as
        // the host given to Initialize.
        ASSERT_EQ(dlg->CheckDevice(), hresult::ok);
    }
    MemoryGrid& actions() { return view.site(0).memoryGrid(PinRegActionsPage::kActionsGridId); }
    // Adds the register as a new column through the picker, then types into row 2: the time 10 in
    // column 0 and the value in column 1. The answer is queued before the mouse press because the
    // picker opens during it. A first page of another type makes the dynamic_cast throw.
    void enterData(const std::string& value) {
        auto& page = dynamic_cast<PinRegActionsPage&>(dlg->core().page(0));
        const std::string name = registerName;
        picker.answer([name](SignalPicker& p) {
            p.addNames({name});
            return true;
        });
        actions().pressMouse(0, page.addColumn(), 400, 5);
        ASSERT_TRUE(actions().type(2, 0, "10"));
        ASSERT_TRUE(actions().type(2, 1, value));
    }
    std::string cell(int row, int column) { return actions().text(row, column); }
};

struct TwoControls : ::testing::Test {
    ScratchDir scratch;
    Side a;
    Side b;

    TwoControls() {
        a.registerName = "PORTA";
        // The second control's device has other registers, pins and program symbols.
        b.host->deviceName = "QVF628";
        b.host->symbols = {{"start", 1}, {"tick", 1}};
        b.stim = std::make_shared<MemoryStimCtrl>();
        b.stim->setNames(SignalCatalog::kPinIdType, std::vector<std::string>{"RC0", "RC1"});
        b.stim->setNames(SignalCatalog::kSingleBitIdType, std::vector<std::string>{"RC0", "RC1"});
        b.stim->setNames(SignalCatalog::kRegisterIdType, std::vector<StimSignal>{{"PORTC", 8}});
        b.stim->setFieldType("PORTC", 120, 8);
        b.stim->setFieldType("PORTC.RC", 101, 8);
        b.registerName = "PORTC";
    }
    // Both controls get the same key store path, so they share that much on disk. The scratch
    // directory is declared before the sides and so outlives them.
    void startBoth() {
        a.start(scratch / "keystore");
        b.start(scratch / "keystore");
    }
};

TEST_F(TwoControls, EachShowsSavesAndGeneratesItsOwnWork) {
    // Taken before any control is made, so the test compares differences and does not depend on
    // what else is alive in the process.
    const long before = ServerCounts::liveObjects();
    startBoth();
    EXPECT_EQ(ServerCounts::liveObjects(), before + 2);
    EXPECT_EQ(a.dlg->core().device().name, "QVF381");
    EXPECT_EQ(b.dlg->core().device().name, "QVF628");
    EXPECT_TRUE(a.dlg->core().catalog().IsProgramSymbol("main"));
    EXPECT_FALSE(a.dlg->core().catalog().IsProgramSymbol("tick"));
    EXPECT_TRUE(b.dlg->core().catalog().IsProgramSymbol("tick"));
    EXPECT_FALSE(b.dlg->core().catalog().IsProgramSymbol("main"));

    a.enterData("5A");
    b.enterData("C3");
    const std::string savedB = scratch / "b.swk";
    b.dialogs.script.answer(savedB);
    b.dlg->command(StimforgeDlg::kSaveCommand);
    ASSERT_TRUE(fileExists(savedB));
    b.messages.answer(MessageAnswer::No);
    // Empties the second control after its save. The C3 checked further down can then come only
    // from the file it loads.
    b.dlg->SetWorkbookModeParam(0, nullptr);
    // Forgets the messages so far, so the check for an empty list below covers just the load made
    // during the other control's dialog.
    b.messages.clear();
    EXPECT_FALSE(b.dlg->core().anyPageHasData());

    // While the first control's TSL dialog is open, the second loads its workbook.
    const std::string tsl = scratch / "a.tsl";
    MemoryPathProvider loaded;
    loaded.path = savedB;
    // The lambda holds references to the loaded path and the second control, both of which outlive
    // the generate command that runs it.
    a.dialogs.whileOpen = [&] { b.dlg->SetWorkbookModeParam(2, &loaded); };
    a.dialogs.script.answer(tsl);
    a.dlg->command(StimforgeDlg::kGenerateCommand);

    const std::string text = readText(tsl);
    EXPECT_NE(text.find("configuration for \"qvf381\" is"), std::string::npos) << text;
    // 5A is 01011010 in binary, and the RA field takes its low five bits, 11010.
    EXPECT_NE(text.find("PORTA.RA <= B\"11010\";"), std::string::npos) << text;
    EXPECT_EQ(text.find("PORTC"), std::string::npos) << text;
    // Generating to a.tsl gives the first control the workbook path a.swk. That is why its save
    // below has no file dialog answer queued.
    EXPECT_EQ(a.dlg->core().workbookPath(), scratch / "a.swk");
    EXPECT_EQ(b.dlg->core().workbookPath(), savedB);
    EXPECT_EQ(b.cell(0, 1), "PORTC");
    EXPECT_EQ(b.cell(2, 1), "C3");
    EXPECT_EQ(a.cell(2, 1), "5A");
    EXPECT_EQ(b.site->project->captions.back(), StimforgeDlg::shortenCaption(savedB));
    EXPECT_EQ(a.site->project->captions.back(), StimforgeDlg::shortenCaption(scratch / "a.swk"));
    EXPECT_TRUE(b.messages.shown().empty());

    const std::string savedA = scratch / "a.swk";
    a.messages.answer(MessageAnswer::Ok);
    a.dlg->command(StimforgeDlg::kSaveCommand);
    EXPECT_NE(readText(savedA).find("## DEVICE:  QVF381"), std::string::npos);
    EXPECT_NE(readText(savedB).find("## DEVICE:  QVF628"), std::string::npos);
    EXPECT_EQ(readText(savedB).find("PORTA"), std::string::npos);
}

TEST_F(TwoControls, NotificationsAndDeviceChangesReachOnlyTheirControl) {
    startBoth();
    a.enterData("5A");
    b.enterData("C3");
    EXPECT_EQ(a.site->source->subscribers(), 1u);
    EXPECT_EQ(b.site->source->subscribers(), 1u);

    a.site->project->symbols.push_back({"later", 1});
    // Read just before the notification, so one request more by the second control would show as a
    // difference.
    const int requestsOfB = b.site->project->symbolRequests;
    a.site->source->raise(4);
    EXPECT_TRUE(a.dlg->core().catalog().IsProgramSymbol("later"));
    EXPECT_FALSE(b.dlg->core().catalog().IsProgramSymbol("later"));
    EXPECT_EQ(b.site->project->symbolRequests, requestsOfB);

    // The first control's device changes and its pages are reset; the second keeps its own.
    a.site->project->deviceName = "QVF777";
    // Queued before the check because the question comes up inside the call, while the page still
    // holds 5A.
    a.messages.answer(MessageAnswer::No);
    EXPECT_EQ(a.dlg->CheckDevice(), hresult::ok);
    EXPECT_EQ(a.dlg->core().device().name, "QVF777");
    EXPECT_FALSE(a.dlg->core().anyPageHasData());
    // The second control is checked too, to show that it compares against its own project and
    // finds no change.
    EXPECT_EQ(b.dlg->CheckDevice(), hresult::ok);
    EXPECT_EQ(b.dlg->core().device().name, "QVF628");
    EXPECT_EQ(b.cell(2, 1), "C3");
    EXPECT_TRUE(b.messages.shown().empty());
}

TEST_F(TwoControls, OneGoesAndTheOtherWorksOnUntilItGoesToo) {
    const long before = ServerCounts::liveObjects();
    startBoth();
    a.enterData("5A");
    b.enterData("C3");
    // The window's end is reported before the control is released. The side still holds the site,
    // so the subscriber count can be read after the control has gone.
    a.dlg->windowDestroyed();
    a.dlg.reset();
    EXPECT_EQ(ServerCounts::liveObjects(), before + 1);
    // One living control is enough to keep the library loaded.
    EXPECT_EQ(ServerCounts::canUnloadNow(), hresult::falseResult);
    EXPECT_EQ(b.site->source->subscribers(), 1u);
    EXPECT_EQ(a.site->source->subscribers(), 0u);

    b.site->source->raise(6);
    const std::string tsl = scratch / "b.tsl";
    b.dialogs.script.answer(tsl);
    b.dlg->command(StimforgeDlg::kGenerateCommand);
    EXPECT_NE(readText(tsl).find("configuration for \"qvf628\" is"), std::string::npos);
    // C3 is 11000011 in binary, and the RC field is eight bits wide, so the whole value appears.
    EXPECT_NE(readText(tsl).find("PORTC.RC <= B\"11000011\";"), std::string::npos) << readText(tsl);

    // And a new one made after it starts afresh.
    Side c;
    c.registerName = "PORTA";
    c.start(scratch / "keystore");
    EXPECT_FALSE(c.dlg->core().anyPageHasData());
    EXPECT_TRUE(c.dlg->core().workbookPath().empty());
    // The second and the third control are alive now; the first was already taken off the count.
    EXPECT_EQ(ServerCounts::liveObjects(), before + 2);
    // Released by hand, because the fixture would destroy its sides only after the last count is
    // read.
    b.dlg.reset();
    c.dlg.reset();
    EXPECT_EQ(ServerCounts::liveObjects(), before);
}

} // namespace
