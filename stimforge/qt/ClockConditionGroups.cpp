/*
 * Builds the widgets of both condition groups, shows the page's state in them and reports the
 * user's input to the handler. The constructor builds each group before wiring it, because the
 * connections need the finished widgets. User input goes out through Qt signals to the handler,
 * with the group it came from; state comes back through showGroup(). Both directions share
 * cShowing: while it is set, reports from either group are dropped, so a state being shown cannot
 * return as input. Without a handler, input is dropped as well.
 */
#include "ClockConditionGroups.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

namespace stimforge {

namespace {

QStringList qtList(const std::vector<std::string>& items) {
    QStringList out;
    for (const std::string& item : items)
        out << QString::fromStdString(item);
    return out;
}

QStringList itemsOf(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

// The list is rebuilt only when its items differ, so showing the same state again leaves it alone.
// An editable box takes any text, even one missing from its list. A fixed box can only select: for
// a text it lacks, findText() gives -1 and the box ends up with nothing selected.
void fill(QComboBox& box, const std::vector<std::string>& items, const std::string& text) {
    QStringList wanted = qtList(items);
    if (itemsOf(box) != wanted) {
        box.clear();
        box.addItems(wanted);
    }
    QString shown = QString::fromStdString(text);
    if (box.isEditable())
        box.setEditText(shown);
    else
        box.setCurrentIndex(box.findText(shown));
}

} // namespace

// The page is the parent of this object and of both group boxes, so Qt deletes them with it.
ClockConditionGroups::ClockConditionGroups(QWidget& page) : QObject(&page) {
    build(ConditionGroup::Begin, page);
    build(ConditionGroup::End, page);
    wire(ConditionGroup::Begin);
    wire(ConditionGroup::End);
}

void ClockConditionGroups::build(ConditionGroup g, QWidget& page) {
    Group& group = cGroups[static_cast<size_t>(g)];
    const bool begin = g == ConditionGroup::Begin;
    group.box = new QGroupBox(begin ? "Begin" : "End", &page);
    auto* layout = new QGridLayout(group.box);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setVerticalSpacing(2);
    const char* names[] = {begin ? "At Start" : "Never", "PC", "Cycle", "Pin"};
    // The controls are named after their ids in the page's dialog: the radio buttons, then the
    // program-counter box, the cycle edit, the pin box and the level box.
    const std::array<int, 8> ids = begin ? std::array<int, 8>{481, 482, 483, 484, 515, 255, 485, 532}
                                         : std::array<int, 8>{488, 489, 490, 491, 523, 256, 492, 534};
    // The index k is at once the row in the grid, the place in kinds and the ConditionKind value
    // that wire() reports and showGroup() checks. The names must therefore keep the order of that
    // enumeration.
    for (int k = 0; k < 4; ++k) {
        group.kinds[static_cast<size_t>(k)] = new QRadioButton(names[k], group.box);
        layout->addWidget(group.kinds[static_cast<size_t>(k)], k, 0);
    }
    group.pc = new QComboBox(group.box);
    group.pc->setEditable(true);
    // Pressing Return in the box must not add the typed text to the list: the list would no longer
    // equal the page's items, and the next fill() would rebuild it.
    group.pc->setInsertPolicy(QComboBox::NoInsert);
    // A long program symbol scrolls in the box instead of widening the page.
    group.pc->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    group.pc->setMinimumContentsLength(10);
    layout->addWidget(group.pc, 1, 1, 1, 3);
    layout->addWidget(new QLabel("hex/label", group.box), 1, 4);
    group.cycle = new QLineEdit(group.box);
    layout->addWidget(group.cycle, 2, 1, 1, 3);
    layout->addWidget(new QLabel("decimal", group.box), 2, 4);
    group.pin = new QComboBox(group.box);
    group.pin->setEditable(true);
    group.pin->setInsertPolicy(QComboBox::NoInsert);
    // The pin and level boxes show every name of their lists whole.
    group.pin->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(group.pin, 3, 1);
    layout->addWidget(new QLabel("is", group.box), 3, 2);
    group.level = new QComboBox(group.box);
    group.level->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(group.level, 3, 3, 1, 2);
    layout->setColumnStretch(1, 1);
    // This order has to match ids, not the TAB order below: in the Begin group, place 5 is the
    // cycle edit and gives it the name "id255", in the End group "id256".
    const std::array<QWidget*, 8> controls = {group.kinds[0], group.kinds[1], group.kinds[2], group.kinds[3],
                                              group.pc,       group.cycle,    group.pin,      group.level};
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->setObjectName(QStringLiteral("id%1").arg(ids[i]));
    // TAB follows the reading order: each kind, then the value controls it enables.
    const std::array<QWidget*, 8> order = {group.kinds[0], group.kinds[1], group.pc,  group.kinds[2],
                                           group.cycle,    group.kinds[3], group.pin, group.level};
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void ClockConditionGroups::wire(ConditionGroup g) {
    Group& group = cGroups[static_cast<size_t>(g)];
    for (int k = 0; k < 4; ++k) {
        connect(group.kinds[static_cast<size_t>(k)], &QAbstractButton::clicked, this, [this, g, k] {
            if (cHandler && !cShowing)
                cHandler->conditionKindClicked(g, static_cast<ConditionKind>(k));
        });
    }
    // The chosen text is stored before the handler is called, so that a focus change during the
    // call already finds it. After choosing "main", leaving the box with "main" reports nothing,
    // while leaving it with "1a0" reports that text as typed.
    connect(group.pc, &QComboBox::activated, this, [this, g](int index) {
        if (!cHandler || cShowing)
            return;
        Group& gr = cGroups[static_cast<size_t>(g)];
        gr.pcChosenText = gr.pc->itemText(index).toStdString();
        cHandler->pcEntered(g, gr.pcChosenText, true);
    });
    // The line edit exists only because build() made the box editable; for a fixed box lineEdit()
    // would be null.
    connect(group.pc->lineEdit(), &QLineEdit::editingFinished, this, [this, g] {
        if (!cHandler || cShowing)
            return;
        Group& gr = cGroups[static_cast<size_t>(g)];
        std::string text = gr.pc->currentText().toStdString();
        // Leaving the box after choosing from its list is no new input.
        if (text != gr.pcChosenText)
            cHandler->pcEntered(g, text, false);
    });
    connect(group.cycle, &QLineEdit::editingFinished, this, [this, g] {
        if (cHandler && !cShowing)
            cHandler->cycleEntered(g, cGroups[static_cast<size_t>(g)].cycle->text().toStdString());
    });
    connect(group.pin, &QComboBox::activated, this, [this, g](int) { passPin(g, true); });
    connect(group.pin->lineEdit(), &QLineEdit::editingFinished, this, [this, g] { passPin(g, false); });
    // A level is not reported alone: it goes out with the pin text and with the flag that the last
    // pin report stored.
    connect(group.level, &QComboBox::activated, this,
            [this, g](int) { passPin(g, cGroups[static_cast<size_t>(g)].pinChosen); });
}

// Pin and level travel together, so a change of either sends both current texts. The flag tells
// the handler whether the pin came from the list or was typed.
void ClockConditionGroups::passPin(ConditionGroup g, bool chosen) {
    if (!cHandler || cShowing)
        return;
    Group& group = cGroups[static_cast<size_t>(g)];
    group.pinChosen = chosen;
    cHandler->pinEntered(g, group.pin->currentText().toStdString(), chosen,
                         group.level->currentText().toStdString());
}

void ClockConditionGroups::showGroup(ConditionGroup g, const ConditionGroupState& state) {
    Group& group = cGroups[static_cast<size_t>(g)];
    // Disabling a control that has the focus makes it lose it, which can end an edit and fire
    // editingFinished. The flag must stay set until the last setEnabled() below, and an early
    // return in between would leave both groups mute.
    cShowing = true;
    const int chosen = static_cast<int>(state.kind);
    for (int k = 0; k < 4; ++k) {
        QRadioButton* button = group.kinds[static_cast<size_t>(k)];
        QSignalBlocker blocker(button);
        // The four buttons share a parent and so exclude each other: checking the chosen one also
        // clears the one checked before.
        button->setChecked(k == chosen);
        button->setEnabled(state.enabled);
    }
    {
        QSignalBlocker pcBlocker(group.pc);
        QSignalBlocker editBlocker(group.pc->lineEdit());
        // Sorting works on a copy and compares bytes, so "Start" comes before "main". Pins and
        // levels keep the order the page gives.
        std::vector<std::string> sorted = state.pcItems;
        std::sort(sorted.begin(), sorted.end());
        fill(*group.pc, sorted, state.pcText);
    }
    group.cycle->setText(QString::fromStdString(state.cycleText));
    fill(*group.pin, state.pinItems, state.pinText);
    fill(*group.level, state.levelItems, state.levelText);
    // A value control is usable only while its own kind is chosen in an enabled group; with "At
    // Start" or "Never" all four are disabled.
    group.pc->setEnabled(state.enabled && state.kind == ConditionKind::ProgramCounter);
    group.cycle->setEnabled(state.enabled && state.kind == ConditionKind::Cycle);
    group.pin->setEnabled(state.enabled && state.kind == ConditionKind::Pin);
    group.level->setEnabled(state.enabled && state.kind == ConditionKind::Pin);
    cShowing = false;
}

// If no button is checked, the focus stays where it is.
void ClockConditionGroups::focusKindButton(ConditionGroup g) {
    Group& group = cGroups[static_cast<size_t>(g)];
    for (QRadioButton* button : group.kinds)
        if (button->isChecked())
            button->setFocus(Qt::OtherFocusReason);
}

} // namespace stimforge
