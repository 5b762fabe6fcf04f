#include "RegisterFilePage.h"

#include "BuilderCore.h"
#include "GridList.h"
#include "ProjectPath.h"
#include "SharedTexts.h"
#include "TextRules.h"
#include "Workbook.h"
#include "WorkbookReader.h"

#include <ostream>

namespace stimforge {

const RegisterFilePageParams RegisterInjectionPage::kParams = {
    kInjectionPageKind,
    kDialogId,
    kGridId,
    kHelpTopic,
    "Register Injection",
    kSection,
    "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|hex|",
    13,
    2,
    0,
    1,
    "Data Filename",
    true,
    true,
    "triggerin",
    "accessin",
    "Register Injection",
};

const RegisterFilePageParams RegisterTracePage::kParams = {
    kTracePageKind,
    kDialogId,
    kGridId,
    kHelpTopic,
    "Register Trace",
    kSection,
    "EMPTY_TIP|EMPTY_TIP|EMPTY_TIP|hex|",
    14,
    5,
    3,
    4,
    "Trace Filename",
    false,
    false,
    "triggerout",
    "accessout",
    "Register Trace",
};

namespace {

const char* const kTriggerList = "Demand|PC = ";
const char* const kRewindList = "No|Yes";
const char* const kFormatList = "Hex\tASCII Hex|Raw\tRaw Image|TSL\tTSL format|Dec\tASCII Decimal";
// Where a row of the oldest layout has its trigger line.
constexpr int kTriggerLine = -1;

} // namespace

RegisterFilePage::RegisterFilePage(BuilderCore& core, const RegisterFilePageParams& params)
    : StimulusPage(core), cParams(params) {}

// --- set-up and reset ---

void RegisterFilePage::setUp(PageSite& site) {
    cGrid = bindGrid(site, cParams.gridId);
    if (!cGrid)
        return;
    setUpGrid();
    setGridReady(true);
    attachTooltip(site, *cGrid, cParams.gridId, cParams.tips);
}

void RegisterFilePage::setUpGrid() {
    struct Layout {
        int column;
        const char* title;
        int width;
    };
    const int format = formatColumn();
    const int comments = commentColumn();
    std::vector<Layout> layout = {
        {kLabel, "Label", 900},       {kRegister, "Register", 900},     {kTrigger, "Trigger", 800},
        {kPcValue, "PC Value", 900},  {kFile, cParams.fileTitle, 2000}, {format, "Format", 750},
        {comments, "Comments", 1500},
    };
    if (cParams.hasRewind)
        layout.push_back({rewindColumn(), "Rewind", 750});
    cGrid->setRows(0);
    cGrid->setColumns(columnCount());
    cGrid->setFixedColumns(0);
    cGrid->setFixedRows(1);
    cGrid->setRows(cParams.rowMinimum);
    for (const Layout& l : layout) {
        cGrid->setText(0, l.column, l.title);
        cGrid->setColumnWidth(l.column, l.width);
    }
    showRegisterList();
    cGrid->setColumnList(kTrigger, kTriggerList);
    cGrid->setColumnAlignment(kPcValue, kAlignRightCentre);
    cGrid->setColumnList(kFile, kCellButtonList);
    cGrid->setColumnList(format, kFormatList);
    if (cParams.hasRewind)
        cGrid->setColumnList(rewindColumn(), kRewindList);
}

// The device's registers as the catalogue holds them now.
void RegisterFilePage::showRegisterList() {
    cGrid->setColumnList(kRegister, catalog().StimNameList(cParams.registerList));
}

void RegisterFilePage::ResetPage() {
    if (!gridReady())
        return;
    cGrid->setRows(1);
    cLastDataRow = 0;
    cGrid->setRows(cParams.rowMinimum);
    cModified = false;
    showRegisterList();
}

// --- rows ---

int RegisterFilePage::UsedRowCount() const {
    for (int r = cGrid ? cGrid->rows() - 1 : -1; r >= 0; --r)
        if (!cGrid->text(r, kFile).empty())
            return r + 1;
    return 1;
}

bool RegisterFilePage::HasData() const {
    return gridReady() && UsedRowCount() > 1;
}

bool RegisterFilePage::DeleteRow() {
    if (!gridReady())
        return false;
    const int row = cGrid->cursorRow();
    // Only a data row goes, and never the only one.
    if (row < 1 || row > cLastDataRow || cLastDataRow <= 1)
        return false;
    cGrid->removeRow(row);
    --cLastDataRow;
    cModified = true;
    if (cGrid->rows() < cParams.rowMinimum)
        cGrid->setRows(cGrid->rows() + 1);
    return true;
}

void RegisterFilePage::AddDataRow(int used) {
    // One spare row stays below the last data row.
    if (used >= cGrid->rows() - 1)
        cGrid->setRows(used + 2);
    cGrid->setText(used, kLabel, kOptional);
    cGrid->setText(used, kRegister, catalog().StimFirstName(cParams.registerList));
    cGrid->setText(used, kTrigger, kDemand);
    cGrid->setText(used, kPcValue, "");
    cGrid->setText(used, kFile, kBrowseForFilename);
    if (cParams.hasRewind)
        cGrid->setText(used, rewindColumn(), "Yes");
    cGrid->setText(used, formatColumn(), "Hex");
    cGrid->setText(used, commentColumn(), kOptional);
    cGrid->setRowData(used, 0);
    cLastDataRow = used;
}

bool RegisterFilePage::IsLabelInOtherRow(const std::string& label, int row) const {
    return gridReady() && isLabelInOtherRowOf(*cGrid, kLabel, label, row);
}

void RegisterFilePage::CollectLabels(std::unordered_set<std::string>& labels) const {
    if (!gridReady())
        return;
    // A row without its file writes no process, so its label names none; nor is the row saved.
    const int used = UsedRowCount();
    for (int r = 1; r < used; ++r)
        if (cGrid->text(r, kFile) != kBrowseForFilename)
            if (std::string label = cGrid->text(r, kLabel); !label.empty())
                labels.insert(std::move(label));
}

// --- editing ---

void RegisterFilePage::cursorAboutToMove(Grid& grid, int oldRow, int oldColumn, int newRow, int,
                                         bool& cancel) {
    if (&grid != cGrid)
        return;
    const int used = UsedRowCount();
    if ((oldColumn == kLabel || oldColumn == commentColumn()) && oldRow >= 1 &&
        grid.text(oldRow, oldColumn).empty())
        grid.setText(oldRow, oldColumn, kOptional);
    // The first move below the last data row makes the next row; the move after it enters it.
    if (newRow > cLastDataRow && grid.text(cLastDataRow, kFile) != kBrowseForFilename)
        AddDataRow(used);
    if (newRow >= used)
        cancel = true;
}

void RegisterFilePage::cellAboutToBeEdited(Grid& grid, int row, int column, bool& cancel) {
    if (&grid != cGrid)
        return;
    // A reset, a load or a deletion leaves the cursor where it stood, which may now be below the rows:
    // an edit there would make a row without its defaults and turn the empty rows above it into rows.
    if (row > cLastDataRow) {
        cancel = true;
        return;
    }
    if (column == kLabel || column == commentColumn()) {
        grid.setEditList("");
        if (grid.text(row, column) == kOptional)
            grid.setText(row, column, "");
    } else if (column == kTrigger) {
        const std::string reg = grid.text(row, kRegister);
        const bool demand = catalog().IsInStimList(reg, cParams.demandList);
        const bool pc = catalog().IsInStimList(reg, cParams.pcList);
        if (demand || pc)
            grid.setColumnList(kTrigger, demand && pc ? kTriggerList : demand ? kDemand : kPcTrigger);
    } else if (column == kPcValue) {
        if (grid.rowData(row) == 1) {
            const std::string& symbols = catalog().ProgramSymbolList();
            grid.setEditList(symbols == "|" ? std::string() : symbols);
            grid.allowTypedText();
        } else {
            grid.setEditList("");
            cancel = true;
        }
    } else if (column == kFile) {
        grid.setEditList("");
        cFileBeforeEdit = grid.text(row, kFile);
    }
}

void RegisterFilePage::listItemChosen(Grid& grid, int row, int column) {
    if (&grid != cGrid)
        return;
    if (column == kTrigger) {
        if (grid.chosenItem() < 0)
            return;
        const std::string trigger = grid.itemText(grid.chosenItem());
        grid.setText(row, kTrigger, trigger);
        grid.setRowData(row, trigger != kDemand ? 1 : 0);
        if (trigger == kDemand)
            grid.setText(row, kPcValue, "");
    } else if (column == kRegister) {
        registerChosen(row);
    }
}

// A register that offers one trigger only takes that trigger.
void RegisterFilePage::registerChosen(int row) {
    const std::string reg = cGrid->text(row, kRegister);
    const bool demand = catalog().IsInStimList(reg, cParams.demandList);
    const bool pc = catalog().IsInStimList(reg, cParams.pcList);
    const std::string trigger = cGrid->text(row, kTrigger);
    if (demand && !pc && trigger == kPcTrigger) {
        cGrid->setText(row, kTrigger, kDemand);
        cGrid->setRowData(row, 0);
        cGrid->setText(row, kPcValue, "");
        cModified = true;
    } else if (!demand && pc && trigger == kDemand) {
        cGrid->setText(row, kTrigger, kPcTrigger);
        cGrid->setRowData(row, 1);
        cModified = true;
    }
}

void RegisterFilePage::onCellEdited(Grid& grid, int row, int column) {
    if (&grid != cGrid)
        return;
    if (column == kPcValue && row > 0) {
        std::string pc = grid.text(row, kPcValue);
        if (!pc.empty()) {
            catalog().NormalizeAddressText(pc);
            grid.setText(row, kPcValue, pc);
        }
        cModified = true;
    } else if (column == kLabel) {
        checkLabel(row);
    } else if (column == kFile) {
        checkTypedFile(row);
    } else {
        cModified = true;
    }
}

// An empty label may stay: leaving the cell shows its placeholder again.
void RegisterFilePage::checkLabel(int row) {
    const LabelCheck check = checkLabelCell(*cGrid, row, kLabel);
    if (check == LabelCheck::Invalid || check == LabelCheck::Kept)
        cModified = true;
}

// A typed file name goes between double quotes in the TSL file; an emptied cell shows its placeholder.
void RegisterFilePage::checkTypedFile(int row) {
    const std::string file = cGrid->text(row, kFile);
    if (!isSafeFileName(file)) {
        const uint64_t resets = core().pageResets();
        showMessage(messages(), kUnsafeFileName, MessageIcon::Error);
        // A request under the box that reset the page or opened another workbook leaves the cell to it.
        if (core().pageResets() != resets)
            return;
        cGrid->setText(row, kFile, isSafeFileName(cFileBeforeEdit) ? cFileBeforeEdit : kBrowseForFilename);
        return;
    }
    if (file.empty())
        cGrid->setText(row, kFile, kBrowseForFilename);
    cModified = true;
}

void RegisterFilePage::cellButtonPressed(Grid& grid, int row, int column) {
    if (&grid == cGrid && column == kFile && row >= 1 && !grid.text(row, kFile).empty())
        chooseFile(row);
}

void RegisterFilePage::chooseFile(int row) {
    const std::string current = cGrid->text(row, kFile);
    const std::string project = core().projectDirectory();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    request.defaultExtension = "txt";
    request.proposedName =
        current == kBrowseForFilename ? std::string() : resolveProjectPath(current, project);
    request.startDirectory = project;
    request.fileMustExist = cParams.fileMustExist;
    request.hideReadOnly = true;
    const uint64_t resets = core().pageResets();
    std::optional<std::string> chosen = core().files().run(request);
    // The host's event loop runs under the dialog: a request that reset the page or opened another
    // workbook meanwhile leaves no row the file was chosen for.
    if (!chosen || chosen->empty() || core().pageResets() != resets)
        return;
    if (!isSafeFileName(*chosen)) {
        showMessage(messages(), kUnsafeFileName, MessageIcon::Error);
        return;
    }
    std::string stored = pathRelativeToProject(*chosen, project);
    // A relative name that a workbook would read as a row or section end, or that reads as the cell's
    // placeholder (a row whose file was never chosen, neither saved nor generated), is kept in full.
    if (!isLoadSafeCellText(stored) || stored == kBrowseForFilename)
        stored = *chosen;
    if (!isLoadSafeCellText(stored)) {
        showMessage(messages(), kUnsafeCellText, MessageIcon::Error);
        return;
    }
    cGrid->setText(row, kFile, stored);
    cModified = true;
}

// --- host events and shared labels ---

void RegisterFilePage::RefreshSignals() {
    if (!gridReady())
        return;
    showRegisterList();
    const int used = UsedRowCount();
    for (int r = 1; r < used; ++r) {
        std::string pc = cGrid->text(r, kPcValue);
        if (pc.empty())
            pc = "0";
        catalog().NormalizeAddressText(pc);
        cGrid->setText(r, kPcValue, pc);
    }
}

void RegisterFilePage::CollectSharedLabels(std::set<std::string>& labels) {
    if (!gridReady())
        return;
    const int used = UsedRowCount();
    for (int r = 1; r < used; ++r) {
        // A row without its file is neither written nor saved: its symbol is no process's condition.
        if (cGrid->text(r, kFile) == kBrowseForFilename)
            continue;
        const std::string pc = cGrid->text(r, kPcValue);
        if (catalog().IsProgramLabel(pc))
            labels.insert(pc);
    }
}

// --- workbook ---

std::vector<int> RegisterFilePage::savedColumns() const {
    std::vector<int> columns = {kRegister, kTrigger, kPcValue, kFile, formatColumn()};
    if (cParams.hasRewind)
        columns.push_back(rewindColumn());
    columns.push_back(commentColumn());
    return columns;
}

std::vector<int> RegisterFilePage::legacyColumns() const {
    std::vector<int> columns = {kRegister, kFile, formatColumn()};
    if (cParams.hasRewind)
        columns.push_back(rewindColumn());
    columns.push_back(kTriggerLine);
    return columns;
}

std::vector<RegisterFileRow> RegisterFilePage::readRows() const {
    std::vector<RegisterFileRow> rows;
    const int used = UsedRowCount();
    for (int r = 1; r < used; ++r)
        rows.push_back({cGrid->text(r, kLabel), cGrid->text(r, kRegister), cGrid->text(r, kTrigger),
                        cGrid->text(r, kPcValue), cGrid->text(r, kFile),
                        cParams.hasRewind ? cGrid->text(r, rewindColumn()) : std::string(),
                        cGrid->text(r, formatColumn()), cGrid->text(r, commentColumn())});
    return rows;
}

void RegisterFilePage::SaveSection(std::ostream& out) {
    writeRegisterFileSection(out, cParams, readRows());
    cModified = false;
}

// The oldest layout's trigger line is "Demand", or a program-counter condition ending in the value.
void RegisterFilePage::readTriggerLine(WorkbookReader& in, int row, const std::string& line) {
    if (line == kDemand) {
        cGrid->setText(row, kTrigger, kDemand);
        cGrid->setText(row, kPcValue, "");
        cGrid->setRowData(row, 0);
        return;
    }
    size_t blank = line.rfind(' ');
    cGrid->setText(row, kTrigger, kPcTrigger);
    cGrid->setText(row, kPcValue,
                   blank == std::string::npos ? std::string() : in.cell(line.substr(blank + 1)));
    cGrid->setRowData(row, 1);
}

void RegisterFilePage::LoadSection(WorkbookReader& in, const std::string& format) {
    if (!gridReady() || format.compare(Workbook::kFormat) > 0 || !in.skipPast(cParams.section))
        return;
    ResetPage();
    const std::vector<int> columns =
        format.compare(Workbook::kLegacyFormat) > 0 ? savedColumns() : legacyColumns();
    int rows = 0;
    std::string line;
    bool more = in.next(line);
    while (more && line != "&") {
        // Rows may come without the "--" between them: a line after a row's last cell is the next label.
        if (line == "--") {
            more = in.next(line);
            continue;
        }
        if (UsedRowCount() >= cGrid->rows() - 1)
            cGrid->setRows(cGrid->rows() + 1);
        const int row = ++rows;
        cGrid->addRow(row, in.cell(line));
        bool sectionEnded = false;
        for (int column : columns) {
            if (!in.next(line) || line == "&") {
                sectionEnded = true;
                break;
            }
            if (column == kTriggerLine) {
                readTriggerLine(in, row, line);
                continue;
            }
            cGrid->setText(row, column, in.cell(line));
            if (column == kTrigger)
                cGrid->setRowData(row, line != kDemand ? 1 : 0);
        }
        // A row without a file name (none given, or the file ends first) has no file chosen yet.
        if (cGrid->text(row, kFile).empty())
            cGrid->setText(row, kFile, kBrowseForFilename);
        if (sectionEnded)
            break;
        more = in.next(line);
    }
    cLastDataRow = rows;
}

// --- TSL ---

void RegisterFilePage::GenerateTsl(std::ostream& out, int level) {
    if (!gridReady())
        return;
    const std::vector<size_t> skipped = writeRegisterFileTsl(out, level, cParams, readRows(), catalog());
    if (!skipped.empty())
        core().warn("The " + std::string(cParams.caption) + " " + rowsAre(skipped) +
                    " not generated: no register is named.");
}

} // namespace stimforge
