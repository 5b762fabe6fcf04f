#pragma once
// The third tab: square-wave clocks on pins. Each row drives one pin low and high for given numbers of
// instruction cycles, starting and stopping on conditions (start of simulation, a program-counter value,
// a cycle count, a level on a pin); the conditions of the current row are edited in the Begin and End
// groups below the grid.
#include "ClockStimulusRows.h"
#include "StimulusPage.h"

#include <string>
#include <vector>

namespace stimforge {

class ClockStimulusPage : public StimulusPage, public ClockConditionHandler {
public:
    static constexpr int kDialogId = 1214;
    static constexpr int kGridId = 507;
    static constexpr int kHelpTopic = 1304;
    static constexpr const char* kSection = "## CLOCK";
    enum Column {
        kLabel = 0,
        kPin,
        kInitial,
        kLowCycles,
        kHighCycles,
        kBegin,
        kEnd,
        kComments,
        kColumnCount
    };

    explicit ClockStimulusPage(BuilderCore& core) : StimulusPage(core) {}

    int pageKind() const override { return kClockPageKind; }
    int dialogId() const override { return kDialogId; }
    std::string caption() const override { return "Clock Stimulus"; }
    int helpTopic() const override { return kHelpTopic; }
    std::string sectionName() const override { return kSection; }

    bool HasData() const override;
    void ResetPage() override;
    bool DeleteRow() override;
    // The used rows below the header as they stand; the section and the TSL are written from them.
    std::vector<ClockRow> readRows() const;
    void SaveSection(std::ostream& out) override;
    void LoadSection(WorkbookReader& in, const std::string& format) override;
    void GenerateTsl(std::ostream& out, int level) override;
    void CollectSharedLabels(std::set<std::string>& labels) override;
    void RefreshSignals() override;
    bool IsLabelInOtherRow(const std::string& label, int row) const override;
    void CollectLabels(std::unordered_set<std::string>& labels) const override;

    // The Begin and End groups.
    void conditionKindClicked(ConditionGroup group, ConditionKind kind) override;
    void pcEntered(ConditionGroup group, const std::string& text, bool chosen) override;
    void cycleEntered(ConditionGroup group, const std::string& text) override;
    void pinEntered(ConditionGroup group, const std::string& pin, bool pinChosen,
                    const std::string& level) override;

    const ConditionGroupState& groupState(ConditionGroup group) const { return cGroups[index(group)]; }
    // The row whose conditions the groups show and edit (-1 for none).
    int conditionRow() const { return cConditionRow; }

protected:
    void setUp(PageSite& site) override;
    void cursorAboutToMove(Grid& grid, int oldRow, int oldColumn, int newRow, int newColumn,
                           bool& cancel) override;
    void cellAboutToBeEdited(Grid& grid, int row, int column, bool& cancel) override;
    void onEditingStarts(Grid& grid, int row, int column, bool& cancel) override;
    void onCellEdited(Grid& grid, int row, int column) override;
    void onMouseMoved(Grid& grid, int button, int shift, int x, int y) override;

private:
    static int index(ConditionGroup group) { return static_cast<int>(group); }
    static int columnOf(ConditionGroup group) { return group == ConditionGroup::Begin ? kBegin : kEnd; }
    static const char* startText(ConditionGroup group);

    void setUpGrid();
    void setUpGroups();
    void showGroup(ConditionGroup group);
    // Shows a Begin or End cell's condition in its group.
    void showCondition(ConditionGroup group, const std::string& text);
    // The group shows the condition of a row's Begin or End cell, disabled when the cell is empty.
    void showRowCondition(Grid& grid, int row, ConditionGroup group);
    void setCondition(ConditionGroup group, const std::string& text);
    void applyPc(ConditionGroup group);
    void applyCycle(ConditionGroup group);
    void applyPin(ConditionGroup group);
    bool hasPin(int row) const;
    int usedRows() const;
    void sendCursor(int row, int column);

    Grid* cGrid = nullptr;
    ClockConditionView* cView = nullptr;
    ConditionGroupState cGroups[2];
    bool cPcChosen[2] = {false, false};
    bool cPinChosen[2] = {false, false};
    int cConditionRow = -1;
    int cEnteredRow = -1;
    int cEnteredColumn = -1;
    // Set while the page moves the cursor itself, so that a grid raising events for that move is let be.
    bool cSendingCursor = false;
};

} // namespace stimforge
