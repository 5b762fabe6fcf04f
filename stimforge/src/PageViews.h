#pragma once
// The small views a page drives besides its grids: the tooltip window of a grid, the Begin and End groups
// of the Clock Stimulus page and the repeat controls of the Pin / Register Actions page. Pages keep the
// state; a view shows what it is given and passes the user's input back to its handler. MemoryPageSite.h
// has in-memory versions.
#include <string>
#include <vector>

namespace stimforge {

// --- tooltips ---

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool contains(ScreenPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// The tracking tooltip of one grid; positions are screen coordinates.
class TooltipWindow {
public:
    virtual ~TooltipWindow() = default;
    virtual ScreenPoint pointer() = 0; // the mouse pointer
    virtual ScreenRect pageRect() = 0; // the page window, the area tips are shown in
    virtual int tipWidth(const std::string& text) = 0;
    // Shows the tip with its top left corner at (x, y), or moves it there.
    virtual void show(const std::string& text, int x, int y) = 0;
    virtual void hide() = 0;
    virtual bool visible() = 0;
};

// --- the Clock Stimulus page's Begin and End groups ---

enum class ConditionGroup { Begin = 0, End = 1 };

// The radio buttons of a group: "At Start" (Begin) or "Never" (End), "PC", "Cycle", "Pin".
enum class ConditionKind { StartOrNever = 0, ProgramCounter = 1, Cycle = 2, Pin = 3 };

// What one group shows. While `enabled`, the four radio buttons and the value controls of the chosen kind
// (the program-counter box; the cycle edit; the pin and level boxes) take input; all others are disabled.
struct ConditionGroupState {
    ConditionKind kind = ConditionKind::StartOrNever;
    bool enabled = false;
    std::vector<std::string> pcItems;    // program symbols, an editable sorted list
    std::vector<std::string> pinItems;   // the device's pins
    std::vector<std::string> levelItems; // "Low", "High"
    std::string pcText;                  // "hex/label"
    std::string cycleText;               // "decimal"
    std::string pinText;
    std::string levelText;
};

// The user's input in the groups, passed back to the page. Value controls report when they lose the focus
// or a list item is chosen (`chosen` tells which of the two: a chosen item is taken as it is).
class ClockConditionHandler {
public:
    virtual ~ClockConditionHandler() = default;
    virtual void conditionKindClicked(ConditionGroup group, ConditionKind kind) = 0;
    virtual void pcEntered(ConditionGroup group, const std::string& text, bool chosen) = 0;
    virtual void cycleEntered(ConditionGroup group, const std::string& text) = 0;
    virtual void pinEntered(ConditionGroup group, const std::string& pin, bool pinChosen,
                            const std::string& level) = 0;
};

class ClockConditionView {
public:
    virtual ~ClockConditionView() = default;
    virtual void setHandler(ClockConditionHandler* handler) = 0;
    virtual void showGroup(ConditionGroup group, const ConditionGroupState& state) = 0;
    // Gives the focus to the group's chosen radio button.
    virtual void focusKindButton(ConditionGroup group) = 0;
};

// --- the Pin / Register Actions page's "Repeat after" check box and its edit ---

class RepeatHandler {
public:
    virtual ~RepeatHandler() = default;
    virtual void repeatToggled(bool on) = 0;
    // The edit lost the focus holding `text`.
    virtual void repeatEditLeft(const std::string& text) = 0;
};

class RepeatView {
public:
    virtual ~RepeatView() = default;
    virtual void setHandler(RepeatHandler* handler) = 0;
    // The check box, and the edit (enabled while checked) with its text.
    virtual void showRepeat(bool checked, const std::string& text) = 0;
};

} // namespace stimforge
