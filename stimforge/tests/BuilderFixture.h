#pragma once
// A builder core on doubles, as a test drives it: scripted boxes, dialogs and picker, a fixed clock,
// virtual timers, a stimulus controller and host with a small device, and pages created on in-memory
// sites. Tests of other pages can add theirs with `addPage`.
#include "BuilderCore.h"
#include "MemoryHost.h"
#include "MemoryPageSite.h"
#include "PageRegistry.h"
#include "ScriptedUi.h"
#include "StimulusPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace stimforge::test {

// The device of the tests: pins RA0..RA4 and RB0..RB7, the registers PORTA, PORTB, TRISA, TMR0, OPTION,
// INTCON, ADRES (12 bits), the bit fields PORTA.RA (5 bits), PORTB.RB (8), OPTION.PS (3) and
// INTCON.T0IF (one bit), and the program symbols main, loop_start and isr.
void fillStimCtrl(MemoryStimCtrl& stim);
void fillHost(MemoryHost& host);

// The doubles of the builder's services as every test of the control and its pages has them: scripted
// boxes, dialogs and picker, the clock fixed at 2026-03-07 09:05:02, and the stimulus controller and the
// host of the test device.
struct BuilderDoubles {
    ScriptedMessageBox messages;
    ScriptedFileDialog files;
    ScriptedSignalPicker picker;
    FixedClock clock;
    std::shared_ptr<MemoryStimCtrl> stim = std::make_shared<MemoryStimCtrl>();
    std::shared_ptr<MemoryHost> host = std::make_shared<MemoryHost>();

    BuilderDoubles();
    UiServices services() { return UiServices{messages, files, picker, clock}; }
    // A core on these doubles for the test device, without pages.
    std::unique_ptr<BuilderCore> makeCore();
};

// The test device's catalogue in a core without pages: for what the pages write from their rows.
struct RowsFixture : ::testing::Test, BuilderDoubles {
    std::unique_ptr<BuilderCore> core = makeCore();
    const SignalCatalog& catalog() const { return core->catalog(); }
};

struct BuilderFixture : ::testing::Test, BuilderDoubles {
    VirtualTimers timers;
    // Sites outlive the pages on them.
    std::vector<std::unique_ptr<MemoryPageSite>> sites;
    std::unique_ptr<BuilderCore> core;

    // Control ids that the sites made from now on lack.
    std::set<int> missingGrids;

    // Makes the core and its pages (the standard ones when `factories` is empty), in place of any before.
    void build(const std::vector<PageFactory>& factories = {});
    // A page made by `factory`, appended in tab order, on a site of its own.
    StimulusPage& addPage(const PageFactory& factory);
    MemoryPageSite& site(size_t tab) { return *sites.at(tab); }
    template <class Page> Page& page() { return dynamic_cast<Page&>(core->page(tabOf<Page>())); }
    template <class Page> MemoryPageSite& siteOf() { return *sites[tabOf<Page>()]; }
    // The grid of a control id on the page's site.
    template <class Page> MemoryGrid& gridOf(int controlId) { return siteOf<Page>().memoryGrid(controlId); }

    // The picker's next run: `chosen` added to what it holds selected, then OK.
    void pickerAdds(const std::vector<std::string>& chosen);
    // The picker's next run: the selection replaced by `chosen`, then OK; `offered`, when given, receives
    // the names it held selected.
    void pickerReplacesWith(const std::vector<std::string>& chosen,
                            std::vector<std::string>* offered = nullptr);
    // Presses the cell button of a file cell and picks `path` in the file dialog.
    void pickFile(MemoryGrid& grid, int row, int column, const std::string& path);

    std::string workbookText();
    std::string tslText(const std::string& path = "/work/out/stim.tsl");
    // Loads a workbook from text; the messages shown are checked by the caller.
    bool loadText(const std::string& text, const std::string& path = "/work/in/loaded.swk");

private:
    template <class Page> size_t tabOf() {
        for (size_t tab = 0; tab < core->pageCount(); ++tab)
            if (dynamic_cast<Page*>(&core->page(tab)))
                return tab;
        throw std::runtime_error("no such page");
    }
};

// Lines joined with "\n" after each.
std::string lines(std::initializer_list<const char*> all);

} // namespace stimforge::test
