#pragma once
// The Clock Stimulus page's "Begin" and "End" groups: four radio buttons each ("At Start" or "Never",
// "PC", "Cycle", "Pin"), the program-counter box ("hex/label"), the cycle edit ("decimal") and the pin
// and level boxes with "is" between them. They show what the page gives them and pass the user's clicks,
// choices and edits back to it.
#include "PageViews.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace stimforge {

class ClockConditionGroups : public QObject, public ClockConditionView {
    Q_OBJECT
public:
    struct Group {
        QGroupBox* box = nullptr;
        std::array<QRadioButton*, 4> kinds{}; // by ConditionKind
        QComboBox* pc = nullptr;
        QLineEdit* cycle = nullptr;
        QComboBox* pin = nullptr;
        QComboBox* level = nullptr;
        bool pinChosen = false;
        std::string pcChosenText;
    };

    // Makes both groups as children of `page`; the page window places their boxes.
    explicit ClockConditionGroups(QWidget& page);

    Group& group(ConditionGroup g) { return cGroups[static_cast<size_t>(g)]; }

    void setHandler(ClockConditionHandler* handler) override { cHandler = handler; }
    void showGroup(ConditionGroup g, const ConditionGroupState& state) override;
    void focusKindButton(ConditionGroup g) override;

private:
    void build(ConditionGroup g, QWidget& page);
    void wire(ConditionGroup g);
    void passPin(ConditionGroup g, bool chosen);

    std::array<Group, 2> cGroups;
    ClockConditionHandler* cHandler = nullptr;
    // Set while the page's state is shown, so that showing it is not taken for the user's input.
    bool cShowing = false;
};

} // namespace stimforge
