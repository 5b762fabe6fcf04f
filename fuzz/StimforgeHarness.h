/*
 * Builds a stimulus builder core in memory and opens the standard pages on it, ready for a target
 * to drive. The constructor first fills the control and host doubles, then hands them to the core,
 * refreshes its catalogue, and last creates the pages. Each page gets a site of its own, and the
 * sites share one set of timers.
 */
#pragma once
// A stimulus builder on in-memory doubles with the standard pages, for the workbook fuzz target and the
// seeds written for it. Its device is "QVF381" with a few pins, registers and bit fields.
#include "BuilderCore.h"
#include "MemoryHost.h"
#include "MemoryPageSite.h"
#include "PageRegistry.h"
#include "ScriptedUi.h"
#include "SignalCatalog.h"
#include "StimulusPage.h"

#include <memory>
#include <string>
#include <vector>

struct StimforgeHarness {
    stimforge::ScriptedMessageBox messages;
    stimforge::ScriptedFileDialog files;
    stimforge::ScriptedSignalPicker picker;
    stimforge::FixedClock clock;
    stimforge::VirtualTimers timers;
    std::shared_ptr<stimforge::MemoryStimCtrl> stim = std::make_shared<stimforge::MemoryStimCtrl>();
    std::shared_ptr<stimforge::MemoryHost> host = std::make_shared<stimforge::MemoryHost>();
    // One site per page, in the order the pages are added, so that a tab number indexes both. Held
    // by pointer, a site keeps its address when the vector grows, which matters because create()
    // is given a reference to it.
    std::vector<std::unique_ptr<stimforge::MemoryPageSite>> sites;
    std::unique_ptr<stimforge::BuilderCore> core;

    // The site of the first page of a kind (stimforge::PageKind).
    stimforge::MemoryPageSite& siteOf(int kind) {
        for (size_t tab = 0; tab < core->pageCount(); ++tab)
            if (core->page(tab).pageKind() == kind)
                return *sites[tab];
        // A kind that no page has falls back to the first site, so the list must not be empty.
        return *sites.front();
    }

    StimforgeHarness() {
        using stimforge::SignalCatalog;
        const std::vector<std::string> pins = {"RA0", "RA1", "RB0", "RB1", "RB7"};
        stim->setNames(SignalCatalog::kPinIdType, pins);
        stim->setNames(SignalCatalog::kSingleBitIdType, pins);
        stim->setNames(SignalCatalog::kRegisterIdType, std::vector<std::string>{"PORTA", "TMR0"});
        // The number beside each bit field matches the last argument of its setFieldType call
        // below: 5 for PORTA.RA, 3 for OPTION.PS.
        stim->setNames(SignalCatalog::kBitFieldIdType,
                       std::vector<stimforge::StimSignal>{{"PORTA.RA", 5}, {"OPTION.PS", 3}});
        stim->setFieldType("PORTA", 120, 8);
        stim->setFieldType("TMR0", 120, 8);
        stim->setFieldType("PORTA.RA", 101, 5);
        stim->setFieldType("OPTION.PS", 101, 3);
        stim->setFieldType("PC", 120, 13);
        // The lists of the catalogue that the Advanced, Injection and Trace pages offer.
        for (int idType : {0, 1, 2, 3, 4, 5})
            stim->setNames(idType, std::vector<std::string>{"TMR0", "PORTA"});
        stim->setNames(16, std::vector<std::string>{"PORTA", "TMR0", "PC"});
        stim->setNames(12, std::vector<std::string>{"PORTA.RA", "OPTION.PS"});
        stim->setNames(8, pins);
        host->symbols = {{"main", 1}, {"isr", 1}};
        core =
            std::make_unique<stimforge::BuilderCore>(stimforge::UiServices{messages, files, picker, clock});
        core->setStimCtrl(stim);
        core->setHost(host);
        // Taken from the host, so that both name the same device.
        core->device().name = host->deviceName;
        core->device().dataWidthClass = 1;
        // The last of 2048 addresses counted from 0.
        core->device().highestAddress = 0x7FF;
        core->catalog().RefreshStimNames();
        core->catalog().RefreshProgramSymbols();
        for (const stimforge::PageFactory& factory : stimforge::standardPageFactories()) {
            stimforge::StimulusPage& page = core->addPage(factory(*core));
            sites.push_back(std::make_unique<stimforge::MemoryPageSite>(timers));
            page.create(*sites.back());
        }
    }
    // The core goes first, while the sites, timers and dialog doubles it was set up with still
    // exist.
    ~StimforgeHarness() { core.reset(); }
};
