#pragma once
// The builder control as the host sets it up, on in-memory windows with scripted boxes and dialogs.
#include "BuilderFixture.h"
#include "MemoryControlView.h"
#include "PinRegActionsPage.h"
#include "ScratchDir.h"
#include "SignalPicker.h"
#include "StimforgeDlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace stimforge::test {

struct ControlFixture : ::testing::Test, BuilderDoubles {
    ScratchDir scratch;
    MemoryControlView view;
    std::shared_ptr<MemoryCallback> callback = std::make_shared<MemoryCallback>();
    std::unique_ptr<StimforgeDlg> dlg;

    ControlFixture() { host->projectFolder.reset(); }
    // The boxes and dialogs the control is made with: the scripted ones, unless a fixture puts its own.
    virtual UiServices controlServices() { return services(); }

    void make() {
        dlg = std::make_unique<StimforgeDlg>(controlServices(), view, scratch / "keystore");
        dlg->SetCloseCallback(callback);
    }
    // A control as the host sets it up: created, initialised, its device read.
    void start() {
        // The pages of a former control live on the view's sites: that control goes first.
        dlg.reset();
        view = MemoryControlView();
        make();
        ASSERT_EQ(dlg->Initialize(host, stim), hresult::ok);
        ASSERT_EQ(dlg->CheckDevice(), hresult::ok);
        messages.clear();
        host->captions.clear();
    }
    MemoryGrid& actions() { return view.site(0).memoryGrid(PinRegActionsPage::kActionsGridId); }
    // A signal column and one row of the Pin / Register Actions page.
    void enterData() {
        PinRegActionsPage& page = dynamic_cast<PinRegActionsPage&>(dlg->core().page(0));
        picker.answer([](SignalPicker& p) {
            p.addNames({"PORTA"});
            return true;
        });
        actions().pressMouse(0, page.addColumn(), 400, 5);
        ASSERT_TRUE(actions().type(2, 0, "10"));
        ASSERT_TRUE(actions().type(2, 1, "5A"));
        ASSERT_TRUE(dlg->core().anyPageHasData());
    }
    std::string fileText(const std::string& name) { return readText(scratch / name); }
};

} // namespace stimforge::test
