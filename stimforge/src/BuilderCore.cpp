/*
 * Holds the state that the pages, the workbook and the TSL generation share, and passes requests
 * on to the host. Without a host, lookups give empty text and notifications do nothing. Pages are
 * owned here in the order they were added, and searches take the first match. Warnings open a
 * message box at once unless held; then they queue until released.
 */
#include "BuilderCore.h"

#include "AtomicWrite.h"
#include "StimforgeVersion.h"
#include "StimulusPage.h"

namespace stimforge {

// The catalogue gets this core before the pages, paths and version are constructed, so its
// constructor must not use them.
BuilderCore::BuilderCore(UiServices services)
    : cServices(services), cCatalog(*this), cVersion(printedVersion(kFileVersion)) {}

// Defined here because destroying the owned pages needs StimulusPage as a complete type.
BuilderCore::~BuilderCore() = default;

std::string BuilderCore::projectDirectory() const {
    if (!cHost)
        return std::string();
    ProjectService* project = cHost->projectService();
    if (!project)
        return std::string();
    return project->projectDirectory().value_or(std::string());
}

void BuilderCore::notifyNotModified() const {
    if (!cHost)
        return;
    if (ModifiedFlagService* flag = cHost->modifiedFlagService())
        flag->setModified(false);
}

StimulusPage& BuilderCore::addPage(std::unique_ptr<StimulusPage> page) {
    cPages.push_back(std::move(page));
    return *cPages.back();
}

StimulusPage* BuilderCore::pageOfKind(int kind) const {
    for (const auto& page : cPages)
        if (page->pageKind() == kind)
            return page.get();
    return nullptr;
}

bool BuilderCore::anyPageHasData() const {
    for (const auto& page : cPages)
        if (page->HasData())
            return true;
    return false;
}

void BuilderCore::warn(const std::string& text) {
    if (cWarningsHeld)
        cHeldWarnings.push_back(text);
    else
        showMessage(messages(), text, MessageIcon::Warning);
}

std::vector<std::string> BuilderCore::releaseWarnings() {
    cWarningsHeld = false;
    // The exchange also empties the queue, so the next held run starts without old warnings.
    return std::exchange(cHeldWarnings, {});
}

void BuilderCore::resetPages() {
    ++cPageResets;
    // The Advanced page names its first condition after no label of the pages behind it; emptied first,
    // their former rows cannot push that name on (COND4 in place of COND1).
    for (auto page = cPages.rbegin(); page != cPages.rend(); ++page)
        (*page)->ResetPage();
}

void BuilderCore::adoptWorkbookPath(const std::string& path) {
    cWorkbookPath = path;
    cWorkbookPathDerived = false;
    // "run.abc" gives "run.tsl"; plain "run" gives empty text, and the earlier TSL path stays.
    std::string tsl = withExtension(path, ".tsl");
    if (!tsl.empty())
        cTslPath = tsl;
}

void BuilderCore::deriveWorkbookPath(const std::string& path) {
    cWorkbookPath = path;
    cWorkbookPathDerived = true;
}

void BuilderCore::clearWorkbookPath() {
    cWorkbookPath.clear();
    cWorkbookPathDerived = false;
}

void BuilderCore::showCaption(const std::string& text) const {
    if (cCaptionHandler)
        cCaptionHandler(text);
    else if (cHost)
        cHost->setCaption(nullptr, text);
}

} // namespace stimforge
