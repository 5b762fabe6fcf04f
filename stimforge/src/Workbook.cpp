#include "Workbook.h"

#include "AtomicWrite.h"
#include "BuilderCore.h"
#include "StimulusPage.h"
#include "WorkbookReader.h"

#include <algorithm>
#include <new>
#include <sstream>

namespace stimforge {

namespace {

const char* const kDevicePrefix = "## DEVICE:  ";
const size_t kFormatPrefixLength = 12; // "## FORMAT:  "

// The lines whose texts a load left out of the pages' cells: the first ten by number, then how many more.
std::string leftOutMessage(std::vector<size_t> lines) {
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    const size_t listed = std::min<size_t>(lines.size(), 10);
    std::string numbers;
    for (size_t i = 0; i < listed; ++i)
        numbers += (i == 0                                      ? ""
                    : i + 1 == listed && listed == lines.size() ? " and "
                                                                : ", ") +
                   std::to_string(lines[i]);
    if (listed < lines.size())
        numbers += " and " + std::to_string(lines.size() - listed) + " more";
    if (lines.size() == 1)
        return "The text of line " + numbers +
               " of the workbook was left out, as it would read back as the end of a row or a section or as "
               "a section name; its cell is left empty.";
    return "The texts of lines " + numbers +
           " of the workbook were left out, as they would read back as the end of a row or a section or as "
           "a section name; their cells are left empty.";
}

std::vector<FileFilter> workbookFilters() {
    return {{"TSL Generator Workbook Files (*.swk)", "*.swk"}, {"All Files (*.*)", "*.*"}};
}

} // namespace

void Workbook::WriteWorkbookHeader(std::ostream& out) const {
    out << kHeaderLine << '\n'
        << '\n'
        << "## VERSION: " << cCore.componentVersion() << '\n'
        << "## FORMAT:  " << kFormat << '\n'
        << kDevicePrefix << cCore.device().name << '\n'
        << '\n';
}

std::string Workbook::workbookText() const {
    std::ostringstream out;
    WriteWorkbookHeader(out);
    return out.str() + sectionsText();
}

std::string Workbook::sectionsText() const {
    std::ostringstream out;
    for (size_t tab = 0; tab < cCore.pageCount(); ++tab) {
        StimulusPage& page = cCore.page(tab);
        if (page.gridReady())
            page.SaveSection(out);
    }
    return out.str();
}

bool Workbook::mayOverwriteDerivedPath(std::string& path) const {
    MessageAnswer answer =
        showMessage(cCore.messages(), "The file " + path + " already exists. Do you want to replace it?",
                    MessageIcon::Warning, MessageButtons::YesNo);
    if (answer == MessageAnswer::Yes)
        return true;
    std::optional<std::string> chosen = chooseSavePath(path);
    if (!chosen)
        return false;
    path = *chosen;
    return true;
}

bool Workbook::SaveWorkbook(const std::string& requested) {
    std::string path = requested;
    if (cCore.workbookPathDerived() && path == cCore.workbookPath() && fileExists(path)) {
        if (!mayOverwriteDerivedPath(path))
            return false;
        // The host's event loop runs under the question: a request that reset the pages or opened
        // another workbook meanwhile leaves nothing of the workbook asked about to write.
        if (!cCore.workbookPathDerived() || cCore.workbookPath() != requested || !cCore.anyPageHasData())
            return false;
        if (path != requested)
            cCore.showCaption(path);
    }
    const std::string text = workbookText();
    // A workbook that no load would take back is no saved work: the pages and the file stay as they are.
    if (text.size() > kLargestFile) {
        showMessage(cCore.messages(),
                    "The workbook would be larger than " + std::to_string(kLargestFile) +
                        " bytes, more than a workbook may hold to be loaded again; it was not saved.",
                    MessageIcon::Error);
        return false;
    }
    cCore.adoptWorkbookPath(path);
    if (!writeFileAtomically(path, text)) {
        showMessage(cCore.messages(), "Error saving TSL Generator Workbook.", MessageIcon::Error);
        return false;
    }
    cCore.notifyNotModified();
    cCore.catalog().RefreshProgramSymbols();
    return true;
}

bool Workbook::CheckWorkbookHeader(WorkbookReader& in, std::string& format) const {
    MessageBox& box = cCore.messages();
    std::string line;
    in.nextNonEmpty(line);
    if (line != kHeaderLine) {
        showMessage(box, "This file does not seem to be an TSL Generator Workbook File.", MessageIcon::Error);
        return false;
    }
    in.nextNonEmpty(line); // the version that wrote the file: not compared
    in.nextNonEmpty(line);
    format = line.size() > kFormatPrefixLength ? line.substr(kFormatPrefixLength) : std::string();
    // A format newer than ours may hold sections we would drop; reading it as empty and saving over it
    // would lose them, so it is refused like a format too old.
    if (format.compare(kOldestFormat) < 0 || format.compare(kFormat) > 0) {
        showMessage(box, "Incompatible TSL Generator Workbook File format.", MessageIcon::Error);
        return false;
    }
    in.nextNonEmpty(line);
    if (line != kDevicePrefix + cCore.device().name) {
        showMessage(box,
                    "The device in TSL Generator Workbook File does not match the current device selected.",
                    MessageIcon::Error);
        return false;
    }
    return true;
}

bool Workbook::LoadWorkbook(const std::string& path) {
    try {
        std::string text;
        if (readWholeFile(path, text, kLargestFile))
            return LoadWorkbookText(path, std::move(text));
    } catch (const std::bad_alloc&) {
        // What the pages took of it so far is no workbook.
        cCore.resetPages();
    }
    showMessage(cCore.messages(), "Error loading TSL Generator Workbook.", MessageIcon::Error);
    return false;
}

bool Workbook::LoadWorkbookText(const std::string& path, std::string text) {
    WorkbookReader in(std::move(text));
    std::string format;
    if (!CheckWorkbookHeader(in, format))
        return false;
    // From here the file is taken: no row of the former workbook may mix into it.
    cCore.resetPages();
    if (format.compare(kLegacyFormat) <= 0 && in.skipPast("## CONFIG"))
        in.skipPast("&");
    for (size_t tab = 0; tab < cCore.pageCount(); ++tab) {
        StimulusPage& page = cCore.page(tab);
        if (page.gridReady())
            page.LoadSection(in, format);
    }
    if (in.cellsExhausted()) {
        // What the pages took of it so far is no workbook.
        cCore.resetPages();
        showMessage(cCore.messages(),
                    "The workbook would make more than " + std::to_string(in.mostCells()) +
                        " cells in the pages' grids, more than a workbook may hold; it was not loaded.",
                    MessageIcon::Error);
        return false;
    }
    cCore.adoptWorkbookPath(path);
    cCore.setWorkbookFormat(format);
    if (!in.leftOutLines().empty())
        showMessage(cCore.messages(), leftOutMessage(in.leftOutLines()), MessageIcon::Warning);
    return true;
}

FileDialogRequest Workbook::workbookDialog(FileDialogRequest::Kind kind, const std::string& proposed) const {
    FileDialogRequest request;
    request.kind = kind;
    request.filters = workbookFilters();
    request.defaultExtension = "swk";
    request.proposedName = proposed;
    request.startDirectory = cCore.projectDirectory();
    return request;
}

std::optional<std::string> Workbook::chooseSavePath(const std::string& proposed) const {
    FileDialogRequest request = workbookDialog(FileDialogRequest::Kind::Save, proposed);
    request.askBeforeOverwrite = true;
    return cCore.files().run(request);
}

std::optional<std::string> Workbook::chooseOpenPath(const std::string& proposed) const {
    FileDialogRequest request = workbookDialog(FileDialogRequest::Kind::Open, proposed);
    request.fileMustExist = true;
    return cCore.files().run(request);
}

} // namespace stimforge
