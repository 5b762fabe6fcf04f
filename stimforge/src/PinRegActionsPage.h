#pragma once
// The first tab: a timetable of value changes. Each data row of the actions grid is a point in time, each
// column after the first a signal, each cell the value the signal takes then; the whole table may repeat
// after a period. A one-row grid above it holds the time unit.
#include "PinRegActionsRows.h"
#include "StimulusPage.h"

#include <string>

namespace stimforge {

class PinRegActionsPage : public StimulusPage, public RepeatHandler {
public:
    static constexpr int kDialogId = 1217;
    static constexpr int kActionsGridId = 524;
    static constexpr int kUnitsGridId = 545;
    static constexpr int kHelpTopic = 1301;
    static constexpr const char* kSection = PinRegActionsRows::kSection;
    static constexpr const char* kNoRepeat = PinRegActionsRows::kNoRepeat;

    explicit PinRegActionsPage(BuilderCore& core) : StimulusPage(core) {}

    int pageKind() const override { return kPinRegActionsPageKind; }
    int dialogId() const override { return kDialogId; }
    std::string caption() const override { return "Pin / Register Actions"; }
    int helpTopic() const override { return kHelpTopic; }
    std::string sectionName() const override { return kSection; }

    bool HasData() const override;
    void ResetPage() override;
    bool DeleteRow() override;
    // The unit, the repeat, the signal columns and the used data rows as they stand; the section and the
    // TSL are written from them.
    PinRegActionsRows readRows() const;
    void SaveSection(std::ostream& out) override;
    void LoadSection(WorkbookReader& in, const std::string& format) override;
    void GenerateTsl(std::ostream& out, int level) override;

    // The repeat controls.
    void repeatToggled(bool on) override;
    void repeatEditLeft(const std::string& text) override;

    const std::string& unit() const { return cUnit; }
    bool repeatOn() const { return cRepeatOn; }
    const std::string& repeatValue() const { return cRepeatValue; }
    // The column titled "Click here to Add Signals".
    int addColumn() const { return cAddColumn; }

protected:
    void setUp(PageSite& site) override;
    void cellAboutToBeEdited(Grid& grid, int row, int column, bool& cancel) override;
    void cellButtonPressed(Grid& grid, int row, int column) override;
    void listItemChosen(Grid& grid, int row, int column) override;
    void onEditingStarts(Grid& grid, int row, int column, bool& cancel) override;
    void onCellEdited(Grid& grid, int row, int column) override;
    void onMouseMoved(Grid& grid, int button, int shift, int x, int y) override;
    void onMousePressed(Grid& grid, int button, int shift, int x, int y) override;

private:
    void setUpUnitsGrid();
    // The actions grid with the time column only, its header rows and no data.
    void clearActionsGrid();
    void appendSignalColumn(const std::string& name);
    void appendAddColumn();
    void styleSignalColumn(int column, const std::string& name);
    void refreshTips();
    int usedRows() const;
    void normalizeTime(int row);
    void normalizeRepeat();
    void showRepeat();
    void chooseSignals();
    // The names of the signal columns, left to right.
    std::vector<std::string> signalColumnNames() const;
    void applyChosenSignals(const std::vector<std::string>& names);

    Grid* cActions = nullptr;
    Grid* cUnits = nullptr;
    RepeatView* cRepeatView = nullptr;
    GridTooltip* cTip = nullptr;
    int cAddColumn = 1;
    bool cRepeatOn = false;
    std::string cRepeatValue = "1";
    std::string cUnit = "cyc";
};

} // namespace stimforge
