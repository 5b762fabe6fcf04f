/*
 * Fills the in-memory controller and host with one small device, builds a core on them and sets
 * its pages on in-memory sites. `BuilderDoubles` fills the doubles once, and `makeCore` passes
 * them to a new core and loads its catalogue. `build` then adds pages one by one, and page and
 * site share an index, which the lookups by tab rely on. Picker and file answers are queued first
 * and used when a later press opens the dialog. Workbook and TSL calls work on the core as it
 * stands at that moment.
 */
#include "BuilderFixture.h"

#include "SignalCatalog.h"
#include "SignalPicker.h"
#include "TslFile.h"
#include "Workbook.h"

namespace stimforge::test {

void fillStimCtrl(MemoryStimCtrl& stim) {
    const std::vector<std::string> pins = {"RA0", "RA1", "RA2", "RA3", "RA4", "RB0", "RB1",
                                           "RB2", "RB3", "RB4", "RB5", "RB6", "RB7"};
    stim.setNames(SignalCatalog::kPinIdType, pins);
    stim.setNames(SignalCatalog::kSingleBitIdType, pins);
    stim.setNames(SignalCatalog::kRegisterIdType, std::vector<StimSignal>{{"PORTA", 8},
                                                                          {"PORTB", 8},
                                                                          {"TRISA", 8},
                                                                          {"TMR0", 8},
                                                                          {"OPTION", 8},
                                                                          {"INTCON", 8},
                                                                          {"ADRES", 12}});
    stim.setNames(
        SignalCatalog::kBitFieldIdType,
        std::vector<StimSignal>{{"PORTA.RA", 5}, {"PORTB.RB", 8}, {"OPTION.PS", 3}, {"INTCON.T0IF", 1}});
    for (const char* reg : {"PORTA", "PORTB", "TRISA", "TMR0", "OPTION", "INTCON"})
        stim.setFieldType(reg, 120, 8);
    stim.setFieldType("ADRES", 121, 12);
    stim.setFieldType("PORTA.RA", 101, 5);
    stim.setFieldType("PORTB.RB", 101, 8);
    // This field and ADCON.CHS below have a type but are in none of the name lists set here.
    stim.setFieldType("TRISA.TRISA", 101, 5);
    stim.setFieldType("OPTION.PS", 101, 3);
    stim.setFieldType("ADCON.CHS", 101, 4);
    stim.setFieldType("INTCON.T0IF", 100, 1);
    // The nine lists of the catalogue (idTypes 0, 2, 4, 1, 3, 5, 16, 12, 8).
    stim.setNames(0, std::vector<std::string>{"TMR0", "PORTB"});
    stim.setNames(2, std::vector<std::string>{"PORTA", "PORTB"});
    stim.setNames(4, std::vector<std::string>{"TMR0", "PORTA", "PORTB"});
    stim.setNames(1, std::vector<std::string>{"TMR0"});
    stim.setNames(3, std::vector<std::string>{"PORTB"});
    stim.setNames(5, std::vector<std::string>{"TMR0", "PORTB"});
    stim.setNames(16, std::vector<std::string>{"PORTA", "PORTB", "TMR0"});
    stim.setNames(12, std::vector<std::string>{"PORTA.RA", "OPTION.PS"});
    stim.setNames(8, pins);
    for (const char* word : {"process", "begin", "end", "wait", "loop", "is", "for", "until"})
        stim.addReservedWord(word);
}

void fillHost(MemoryHost& host) {
    // The last name holds a "|", which the other three, plain identifiers, do not.
    host.symbols = {{"main", 1}, {"loop_start", 1}, {"isr", 2}, {"bad|name", 1}};
    host.projectFolder = "/work/project";
}

// The controller and host already exist here through their member initialisers, so a fixture that
// derives from this can call `makeCore` in its own initialisers.
BuilderDoubles::BuilderDoubles() {
    fillStimCtrl(*stim);
    fillHost(*host);
    clock.time = {2026, 3, 7, 9, 5, 2};
}

std::unique_ptr<BuilderCore> BuilderDoubles::makeCore() {
    auto core = std::make_unique<BuilderCore>(services());
    core->setStimCtrl(stim);
    core->setHost(host);
    // The device data is taken from the host at this point; a test that wants another device must
    // change the host before the core is made.
    core->device().name = host->deviceName;
    core->device().dataWidthClass = host->deviceProperties[93];
    core->device().lowestAddress = static_cast<uint64_t>(host->deviceProperties[4]);
    core->device().highestAddress = static_cast<uint64_t>(host->deviceProperties[5]);
    core->setComponentVersion("1.20.50.0");
    // The lists are refreshed last, when the controller and host they come from are set.
    core->catalog().RefreshStimNames();
    core->catalog().RefreshProgramSymbols();
    return core;
}

void BuilderFixture::build(const std::vector<PageFactory>& factories) {
    // The core goes before the sites, because its pages still stand on them.
    core.reset();
    sites.clear();
    core = makeCore();
    for (const PageFactory& factory : factories.empty() ? standardPageFactories() : factories)
        addPage(factory);
}

StimulusPage& BuilderFixture::addPage(const PageFactory& factory) {
    StimulusPage& page = core->addPage(factory(*core));
    sites.push_back(std::make_unique<MemoryPageSite>(timers));
    // A copy, so a later change of the set affects the sites made after it and not this one. It
    // must be in place before `create`, when the page is put on its site.
    sites.back()->missingGrids = missingGrids;
    page.SetStimCtrl(stim);
    page.create(*sites.back());
    return page;
}

void BuilderFixture::pickerAdds(const std::vector<std::string>& chosen) {
    // The names are captured by value, since the answer runs when the picker opens, after this
    // call has returned.
    picker.answer([chosen](SignalPicker& p) {
        p.addNames(chosen);
        return true;
    });
}

void BuilderFixture::pickerReplacesWith(const std::vector<std::string>& chosen,
                                        std::vector<std::string>* offered) {
    // `offered` is captured as a pointer and written during the picker's run, so the caller's
    // vector must live until then.
    picker.answer([chosen, offered](SignalPicker& p) {
        std::vector<std::string> held;
        // The held names are gathered first, because removing them changes the selection being
        // walked.
        for (const PickedSignal& s : p.selected())
            held.push_back(s.name);
        if (offered)
            *offered = held;
        p.removeNames(held);
        p.addNames(chosen);
        return true;
    });
}

void BuilderFixture::pickFile(MemoryGrid& grid, int row, int column, const std::string& path) {
    // Queued before the press, which opens the dialog.
    files.answer(path);
    ASSERT_TRUE(grid.pressButton(row, column));
}

std::string BuilderFixture::workbookText() {
    return Workbook(*core).workbookText();
}

std::string BuilderFixture::tslText(const std::string& path) {
    return TslGenerator(*core).tslText(path);
}

bool BuilderFixture::loadText(const std::string& text, const std::string& path) {
    return Workbook(*core).LoadWorkbookText(path, text);
}

// The last line gets its line break too: "a" and "b" give "a\nb\n", and an empty list gives an
// empty string.
std::string lines(std::initializer_list<const char*> all) {
    std::string out;
    for (const char* line : all) {
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace stimforge::test
