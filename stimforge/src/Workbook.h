#pragma once
// The workbook file (*.swk): a header of six lines (file mark, version, format, device) and one section
// per page in tab order, each written and read by its page. Loading takes a file only when its header is
// sound: a refused file leaves the pages and both paths as they were.
#include "UiServices.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace stimforge {

class BuilderCore;
class WorkbookReader;

class Workbook {
public:
    static constexpr const char* kHeaderLine = "## TSL Builder Setup File: Do not edit!!";
    static constexpr const char* kFormat = "v1.20.50";
    // The oldest format read, and the newest one of the older layout (no Pin / Register Actions section).
    static constexpr const char* kOldestFormat = "v1.00.01";
    static constexpr const char* kLegacyFormat = "v1.10.00";
    // Far more than the pages of a workbook hold; a larger file is refused unread, and pages that would
    // write one are not saved.
    static constexpr uint64_t kLargestFile = 4u << 20;

    explicit Workbook(BuilderCore& core) : cCore(core) {}

    // Writes the workbook to `path` (which becomes the workbook path), tells the host the project is
    // saved and refreshes the program symbols. The first save to a path that Generate derived asks before
    // it overwrites a file (No offers the save dialog). Pages whose workbook would be larger than
    // kLargestFile are not saved, as no load would read them back. False after a message.
    bool SaveWorkbook(const std::string& path);
    // Reads the workbook at `path`. Once the header is accepted every page is reset and reads its section;
    // the path is adopted only then. False after a message, with pages and paths unchanged; a file that
    // is larger than kLargestFile, or more than memory holds, gives the load error too (and the pages of
    // the latter are left reset); so does, with a message of its own and the pages left reset, one whose
    // pages would make more grid cells than WorkbookReader::mostCells() grants it.
    bool LoadWorkbook(const std::string& path);
    // As LoadWorkbook for a file already read (`path` is adopted on success).
    bool LoadWorkbookText(const std::string& path, std::string text);
    // The whole file SaveWorkbook writes.
    std::string workbookText() const;
    // The pages' sections of that file, without its header.
    std::string sectionsText() const;

    void WriteWorkbookHeader(std::ostream& out) const;
    // Checks the header lines (empty lines skipped); false after a message. Sets `format`.
    bool CheckWorkbookHeader(WorkbookReader& in, std::string& format) const;

    // The workbook file dialogs: save (asking before overwriting) and open, starting in the project's
    // folder. Empty when cancelled.
    std::optional<std::string> chooseSavePath(const std::string& proposed) const;
    std::optional<std::string> chooseOpenPath(const std::string& proposed) const;

private:
    bool mayOverwriteDerivedPath(std::string& path) const;
    // A workbook file dialog of `kind`: the workbook filters, proposing `proposed` in the project's folder.
    FileDialogRequest workbookDialog(FileDialogRequest::Kind kind, const std::string& proposed) const;

    BuilderCore& cCore;
};

} // namespace stimforge
