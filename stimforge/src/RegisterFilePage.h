#pragma once
// The fourth and fifth tabs: a register fed from a data file (Register Injection) or written to a trace
// file (Register Trace), each time the program reads or writes it ("Demand") or when the program counter
// reaches an address or label ("PC = "). One grid row is one file. The two pages are one class: the trace
// page has no Rewind column, other name lists, a row minimum of 14, its own section and its own TSL
// calls; RegisterFilePageParams holds what differs.
#include "RegisterFileRows.h"
#include "StimulusPage.h"

#include <string>
#include <vector>

namespace stimforge {

class RegisterFilePage : public StimulusPage {
public:
    // Columns both pages share; Rewind (injection only), Format and Comments follow (rewindColumn()...).
    enum Column : int { kLabel = 0, kRegister, kTrigger, kPcValue, kFile };
    static constexpr const char* kDemand = "Demand";
    static constexpr const char* kPcTrigger = "PC = ";

    RegisterFilePage(BuilderCore& core, const RegisterFilePageParams& params);

    int pageKind() const override { return cParams.pageKind; }
    int dialogId() const override { return cParams.dialogId; }
    std::string caption() const override { return cParams.caption; }
    int helpTopic() const override { return cParams.helpTopic; }
    std::string sectionName() const override { return cParams.section; }

    bool HasData() const override;
    void ResetPage() override;
    bool DeleteRow() override;
    // The used rows below the header as they stand, also those without a file; the section and the TSL
    // are written from them.
    std::vector<RegisterFileRow> readRows() const;
    void SaveSection(std::ostream& out) override;
    void LoadSection(WorkbookReader& in, const std::string& format) override;
    void GenerateTsl(std::ostream& out, int level) override;
    void CollectSharedLabels(std::set<std::string>& labels) override;
    void RefreshSignals() override;
    bool IsLabelInOtherRow(const std::string& label, int row) const override;
    void CollectLabels(std::unordered_set<std::string>& labels) const override;

    // 1 + the last row whose file cell is not empty (the header's counts: at least 1).
    int UsedRowCount() const;
    int lastDataRow() const { return cLastDataRow; }
    bool modified() const { return cModified; }
    int columnCount() const { return cParams.hasRewind ? 8 : 7; }
    int rewindColumn() const { return cParams.hasRewind ? 5 : -1; }
    int formatColumn() const { return cParams.hasRewind ? 6 : 5; }
    int commentColumn() const { return columnCount() - 1; }

protected:
    void setUp(PageSite& site) override;
    void cursorAboutToMove(Grid& grid, int oldRow, int oldColumn, int newRow, int newColumn,
                           bool& cancel) override;
    void cellAboutToBeEdited(Grid& grid, int row, int column, bool& cancel) override;
    void cellButtonPressed(Grid& grid, int row, int column) override;
    void listItemChosen(Grid& grid, int row, int column) override;
    void onCellEdited(Grid& grid, int row, int column) override;

private:
    void setUpGrid();
    void showRegisterList();
    void AddDataRow(int used);
    void checkLabel(int row);
    void checkTypedFile(int row);
    void chooseFile(int row);
    void registerChosen(int row);
    // The cells of a saved row after its label, in file order (a saved row and one of the oldest layout).
    std::vector<int> savedColumns() const;
    std::vector<int> legacyColumns() const;
    void readTriggerLine(WorkbookReader& in, int row, const std::string& line);

    const RegisterFilePageParams& cParams;
    Grid* cGrid = nullptr;
    bool cModified = false;
    int cLastDataRow = 0;
    // The file cell's text when its editor opened, to put back a refused name.
    std::string cFileBeforeEdit;
};

class RegisterInjectionPage final : public RegisterFilePage {
public:
    static constexpr int kDialogId = 1108;
    static constexpr int kGridId = 506;
    static constexpr int kHelpTopic = 1305;
    static constexpr const char* kSection = "## STIMULUSFILE";
    static const RegisterFilePageParams kParams;

    explicit RegisterInjectionPage(BuilderCore& core) : RegisterFilePage(core, kParams) {}
};

class RegisterTracePage final : public RegisterFilePage {
public:
    static constexpr int kDialogId = 1109;
    static constexpr int kGridId = 531;
    static constexpr int kHelpTopic = 1306;
    static constexpr const char* kSection = "## RESPONSEFILE";
    static const RegisterFilePageParams kParams;

    explicit RegisterTracePage(BuilderCore& core) : RegisterFilePage(core, kParams) {}
};

} // namespace stimforge
