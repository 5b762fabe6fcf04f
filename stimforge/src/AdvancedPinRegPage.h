#pragma once
// The second tab: conditional stimulus. The conditions grid below names conditions on signals (a register,
// bit field or pin compared with a value, or any signal, then an optional wait and a report text); the
// triggers grid on top gives each trigger a condition and the values it drives into its signal columns,
// once or again and again after a re-arm delay. The grids and their editing rules are in
// AdvancedPinRegPage.cpp, the workbook section (with the conversion of the oldest workbooks' stimulus
// section) in AdvancedPinRegSection.cpp, the TSL processes in AdvancedPinRegTsl.cpp; the section and the
// TSL are written from the rows the page reads once (AdvancedPinRegRows.h).
#include "AdvancedPinRegRows.h"
#include "StimulusPage.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace stimforge {

struct LegacyStimulus;
struct LegacyStepCells;

class AdvancedPinRegPage : public StimulusPage {
public:
    static constexpr int kDialogId = 1218;
    static constexpr int kTriggersGridId = 540;
    static constexpr int kConditionsGridId = 542;
    static constexpr int kHelpTopic = 1302;
    static constexpr const char* kSection = "## ADVPINREGACTIONS";
    static constexpr const char* kLegacySection = "## STIMULUS";

    // The triggers grid: columns FirstSignal up to the signal-column end minus one are signals.
    struct TriggerColumn {
        enum : int { Enable = 0, Condition, Type, Delay, DelayUnit, FirstSignal };
    };
    struct ConditionColumn {
        enum : int { Name = 0, SignalType, Signal, Comparison, Value, Wait, WaitUnit, Comment, Count };
    };
    // The grid the user works in, for DeleteRow.
    enum ActiveGrid : int { kTriggersActive = 0, kConditionsActive = 1, kNoGridActive = 2 };

    explicit AdvancedPinRegPage(BuilderCore& core) : StimulusPage(core) {}

    int pageKind() const override { return kAdvancedPageKind; }
    int dialogId() const override { return kDialogId; }
    std::string caption() const override { return "Advanced Pin / Register"; }
    int helpTopic() const override { return kHelpTopic; }
    std::string sectionName() const override { return kSection; }

    bool HasData() const override;
    void ResetPage() override;
    bool DeleteRow() override;
    // The signal columns and the used trigger and condition rows as they stand; the section and the TSL
    // are written from them.
    AdvancedPinRegRows readRows() const;
    void SaveSection(std::ostream& out) override;
    void LoadSection(WorkbookReader& in, const std::string& format) override;
    void GenerateTsl(std::ostream& out, int level) override;
    void CollectSharedLabels(std::set<std::string>& labels) override;
    void RefreshSignals() override;
    // Condition names name the page's processes: no other page may use one as a label.
    bool IsLabelInOtherRow(const std::string& label, int row) const override;
    void CollectLabels(std::unordered_set<std::string>& labels) const override;

    // 1 + the last row with a condition (at least 1), and 1 + the last row of type "Any" or with a value
    // or a wait (at least 1).
    int UsedTriggerRows() const;
    int UsedConditionRows() const;

    // --- state, as the page shows it ---
    bool modified() const { return cModified; }
    int activeGrid() const { return cActiveGrid; }
    // The column titled "Click here to Add Signals".
    int signalColumnEnd() const { return cSignalEnd; }
    int lastTriggerRow() const { return cLastTriggerRow; }
    int lastConditionRow() const { return cLastConditionRow; }
    uint64_t conditionCounter() const { return cConditionCounter; }
    // The condition names joined by "|": the Condition column's list.
    std::string conditionNameList() const;
    const std::string& triggerTips() const { return cTriggerTips; }

protected:
    void setUp(PageSite& site) override;
    void cursorAboutToMove(Grid& grid, int oldRow, int oldColumn, int newRow, int newColumn,
                           bool& cancel) override;
    void cellAboutToBeEdited(Grid& grid, int row, int column, bool& cancel) override;
    void cellButtonPressed(Grid& grid, int row, int column) override;
    void listItemChosen(Grid& grid, int row, int column) override;
    void onEditingStarts(Grid& grid, int row, int column, bool& cancel) override;
    void onCellEdited(Grid& grid, int row, int column) override;
    void onMouseMoved(Grid& grid, int button, int shift, int x, int y) override;
    void onMousePressed(Grid& grid, int button, int shift, int x, int y) override;

private:
    // --- grids and rows (AdvancedPinRegPage.cpp) ---
    // Step 1 of the reset: no rows below the headers, no signal columns, no condition names.
    void clearGrids();
    void buildGrids();
    void buildTriggerColumns();
    void buildConditionColumns();
    void setEndColumn(int column);
    void MakeTriggerRow(int row);
    void MakeConditionRow(int row);
    std::string NextConditionName();
    void NoteConditionNumber(const std::string& name);
    // A name for the Condition column's list (shown by showConditionNames).
    void addConditionName(const std::string& name);
    void RemoveConditionName(int row);
    void showConditionNames();
    void shadeNames(int fromRow);
    // Tip list of the triggers grid: an empty name restarts it.
    void SetSignalColumnTip(const std::string& title);
    void showTriggerTips();
    // No condition rows below the header, no condition names.
    void clearConditionRows();

    // --- editing ---
    void triggerCursorRule(int oldRow, int newRow, int newColumn, bool& cancel);
    void conditionCursorRule(int oldRow, int newRow, int newColumn, bool& cancel);
    void activate(int grid);
    void placeCursor(Grid& grid, int row, int column);
    void triggerAboutToBeEdited(int row, int column, bool& cancel);
    void conditionAboutToBeEdited(int row, int column, bool& cancel);
    void triggerEdited(int row, int column);
    void conditionEdited(int row, int column);
    void typeChosen(int row);
    void checkConditionValue(int row);
    bool isProgramCounterValue(const std::string& value) const;
    void setTriggerHover(Grid& grid);
    void chooseSignals();
    void applyChosenSignals(const std::vector<std::string>& titles);

    // --- workbook (AdvancedPinRegSection.cpp) ---
    // The oldest workbooks' stimulus section as triggers and conditions: the signal columns, a trigger per
    // step, then a condition per step from its group's definition.
    void ReadLegacyStimulus(WorkbookReader& in);
    std::unordered_map<std::string, int> addLegacySignalColumns(const std::vector<std::string>& names);
    void addLegacyStepTriggers(const LegacyStimulus& old,
                               const std::unordered_map<std::string, int>& columnOf);
    size_t addLegacyConditions(const LegacyStimulus& old, WorkbookReader& in);
    void addLegacyStep(int row, const LegacyStepCells& cells);
    // The rows and titles after the section line; false when the input ended first.
    bool readSignalTitles(WorkbookReader& in);
    bool readTriggerRows(WorkbookReader& in, std::string& next);
    void readConditionRows(WorkbookReader& in, std::string first);
    void finishLoad();

    Grid* cTriggers = nullptr;
    Grid* cConditions = nullptr;
    GridTooltip* cTriggerTip = nullptr;
    GridTooltip* cConditionTip = nullptr;
    bool cModified = false;
    int cActiveGrid = kNoGridActive;
    int cRememberedRow[2] = {-1, -1};
    bool cPlacingCursor = false;
    std::string cTriggerTips;
    int cSignalEnd = TriggerColumn::FirstSignal;
    int cLastTriggerRow = 0;
    int cLastConditionRow = 0;
    uint64_t cConditionCounter = 1;
    std::vector<std::string> cConditionNames;
    std::unordered_set<std::string> cConditionNameSet;
};

} // namespace stimforge
