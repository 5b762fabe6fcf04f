#pragma once
// The platform-free heart of the builder control: what the pages reach through the control (the signal
// catalogue, the device, the host and the desktop services, the other pages) and what the workbook and
// the TSL generator share (the pages in tab order, the workbook and TSL paths). The builder control of the
// desktop owns one and adds the commands, the persisted state and the host contract around it.
#include "HostInterfaces.h"
#include "SignalCatalog.h"
#include "UiServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace stimforge {

class StimulusPage;

class BuilderCore {
public:
    explicit BuilderCore(UiServices services);
    ~BuilderCore();
    BuilderCore(const BuilderCore&) = delete;
    BuilderCore& operator=(const BuilderCore&) = delete;

    // --- desktop services ---
    MessageBox& messages() const { return cServices.messages; }
    FileDialog& files() const { return cServices.files; }
    SignalPickerDialog& picker() const { return cServices.picker; }
    WallClock& clock() const { return cServices.clock; }

    // --- host ---
    void setStimCtrl(std::shared_ptr<StimCtrl> stimCtrl) { cStimCtrl = std::move(stimCtrl); }
    StimCtrl* stimCtrl() const { return cStimCtrl.get(); }
    const std::shared_ptr<StimCtrl>& sharedStimCtrl() const { return cStimCtrl; }
    void setHost(std::shared_ptr<HostServices> host) { cHost = std::move(host); }
    HostServices* host() const { return cHost.get(); }
    // The project's folder from the host's project service; empty when there is none.
    std::string projectDirectory() const;
    // Tells the host's modified-flag service that the project is saved.
    void notifyNotModified() const;

    DeviceProperties& device() { return cDevice; }
    const DeviceProperties& device() const { return cDevice; }
    SignalCatalog& catalog() { return cCatalog; }
    const SignalCatalog& catalog() const { return cCatalog; }

    // --- pages, in tab order ---
    StimulusPage& addPage(std::unique_ptr<StimulusPage> page);
    // Drops every page (a control whose page set could not be made complete stays without pages).
    void clearPages() { cPages.clear(); }
    // Hands every page over to the caller; the core is then without pages, as after clearPages.
    std::vector<std::unique_ptr<StimulusPage>> takePages() { return std::exchange(cPages, {}); }
    size_t pageCount() const { return cPages.size(); }
    StimulusPage& page(size_t tab) const { return *cPages.at(tab); }
    // The first page of a kind (PageKind), or null.
    StimulusPage* pageOfKind(int kind) const;
    bool anyPageHasData() const;
    // ResetPage of every page in tab order; the paths stay.
    void resetPages();
    // How often the pages were reset (also for every workbook loaded): an answer of a dialog opened on
    // the pages of one count belongs to no pages of another.
    uint64_t pageResets() const { return cPageResets; }

    // --- paths ---
    const std::string& workbookPath() const { return cWorkbookPath; }
    const std::string& tslPath() const { return cTslPath; }
    // The workbook path set by saving or loading; the TSL path follows it (the same path with ".tsl" for
    // its extension) when its file name has an extension.
    void adoptWorkbookPath(const std::string& path);
    // The workbook path named after a generated TSL file: the user never chose it, so the first save to it
    // asks before it overwrites a file.
    void deriveWorkbookPath(const std::string& path);
    bool workbookPathDerived() const { return cWorkbookPathDerived; }
    void clearWorkbookPath();
    void setTslPath(const std::string& path) { cTslPath = path; }
    // The FORMAT text of the workbook loaded last.
    const std::string& workbookFormat() const { return cWorkbookFormat; }
    void setWorkbookFormat(const std::string& format) { cWorkbookFormat = format; }

    // --- the tool window's caption ---
    // The control installs a handler (which shortens the text and hands it to the host); without one the
    // text goes to the host unchanged.
    void setCaptionHandler(std::function<void(const std::string&)> handler) {
        cCaptionHandler = std::move(handler);
    }
    void showCaption(const std::string& text) const;

    // --- warnings of a generation ---
    // A page tells the user here what it leaves out of the TSL. While a generation holds the warnings
    // they wait for its text to be made: the host's event loop runs under a box, and a request then could
    // reset or replace the pages still to be written.
    void warn(const std::string& text);
    void holdWarnings() { cWarningsHeld = true; }
    // The warnings held since holdWarnings, in order; later ones are shown at once again.
    std::vector<std::string> releaseWarnings();

    // The component's file version as workbooks and TSL files carry it ("not available" when unknown).
    const std::string& componentVersion() const { return cVersion; }
    void setComponentVersion(std::string version) { cVersion = std::move(version); }

private:
    UiServices cServices;
    std::shared_ptr<StimCtrl> cStimCtrl;
    std::shared_ptr<HostServices> cHost;
    DeviceProperties cDevice;
    SignalCatalog cCatalog;
    std::vector<std::unique_ptr<StimulusPage>> cPages;
    std::string cWorkbookPath;
    std::string cTslPath;
    bool cWorkbookPathDerived = false;
    std::string cWorkbookFormat;
    std::function<void(const std::string&)> cCaptionHandler;
    std::string cVersion;
    uint64_t cPageResets = 0;
    bool cWarningsHeld = false;
    std::vector<std::string> cHeldWarnings;
};

} // namespace stimforge
