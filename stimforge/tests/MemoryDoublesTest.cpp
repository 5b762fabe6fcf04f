// The doubles behave as the interfaces promise: the grid raises a user's events in order, the virtual
// timers tick on their clock, the scripted boxes answer from their script.
#include "EventSinkList.h"
#include "MemoryGrid.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace stimforge;

namespace {

// Records every event as a short line; cancels what it is told to.
class Recorder : public GridListener {
public:
    // Each entry starts with the number its handler writes, so comparing the whole vector checks
    // the order of the events as well as their arguments.
    std::vector<std::string> log;
    bool cancelMove = false;
    bool cancelEdit = false;
    std::string editList;
    // A flag of its own, because an empty editList is a list too: it asks for plain text editing,
    // which must differ from setting none.
    bool setEditList = false;

    void cursorAboutToMove(Grid&, int r0, int c0, int r1, int c1, bool& cancel) override {
        log.push_back("6 " + std::to_string(r0) + "," + std::to_string(c0) + "->" + std::to_string(r1) + "," +
                      std::to_string(c1));
        cancel = cancelMove;
    }
    void cellAboutToBeEdited(Grid& g, int r, int c, bool& cancel) override {
        log.push_back("21 " + std::to_string(r) + "," + std::to_string(c));
        if (setEditList)
            g.setEditList(editList);
        cancel = cancelEdit;
    }
    // Reads the cell at the moment of the event: the old text here, the new one in cellEdited.
    void editingStarts(Grid& g, int r, int c, bool&) override { log.push_back("22 " + g.text(r, c)); }
    void cellEdited(Grid& g, int r, int c) override { log.push_back("24 " + g.text(r, c)); }
    void listItemChosen(Grid& g, int, int) override { log.push_back("50 " + std::to_string(g.chosenItem())); }
    void cellButtonPressed(Grid&, int r, int c) override {
        log.push_back("34 " + std::to_string(r) + "," + std::to_string(c));
    }
    void mouseMoved(Grid& g, int, int, int x, int) override {
        log.push_back("-606 " + std::to_string(g.mouseColumn()) + " x" + std::to_string(x));
    }
};

struct GridFixture : ::testing::Test {
    MemoryGrid grid;
    Recorder events;
    void SetUp() override {
        grid.setColumns(3);
        grid.setRows(4);
        grid.setFixedRows(1);
        grid.selectCell(1, 0);
        // Attached last, so that nothing the setup raises gets into the log; the cursor then
        // stands on 1,0.
        grid.setListener(&events);
    }
};

TEST_F(GridFixture, TypingRaisesMoveEditAndEditedInOrder) {
    grid.setText(2, 1, "old");
    EXPECT_TRUE(grid.type(2, 1, "new"));
    // Typing into 2,1 with the cursor on 1,0 first moves there (6), asks for the edit (21), opens
    // it on the old text (22) and reports the new one (24).
    EXPECT_EQ(events.log, (std::vector<std::string>{"6 1,0->2,1", "21 2,1", "22 old", "24 new"}));
    EXPECT_EQ(grid.cursorRow(), 2);
}

TEST_F(GridFixture, CancelledMoveOrEditLeavesTheCellAlone) {
    events.cancelMove = true;
    EXPECT_FALSE(grid.type(2, 1, "x"));
    events.cancelMove = false;
    events.cancelEdit = true;
    EXPECT_FALSE(grid.type(2, 1, "x"));
    EXPECT_EQ(grid.text(2, 1), "");
    EXPECT_FALSE(grid.type(0, 1, "header")) << "fixed rows are not edited";
}

TEST_F(GridFixture, ChoosingTakesTheCodeOfTheListInUse) {
    // Items are parted by bars, and a code from its text by a tab: item 1 has code b and text
    // "second", and the cell takes the code.
    grid.setColumnList(2, "a\tfirst|b\tsecond|");
    EXPECT_TRUE(grid.choose(1, 2, 1));
    EXPECT_EQ(grid.text(1, 2), "b");
    events.setEditList = true;
    // The event's list now stands in for the column's a and b: z is its item 2, so the log ends
    // with 50 2 and then 24 z.
    events.editList = "x|y|z";
    EXPECT_TRUE(grid.chooseCode(1, 2, "z"));
    EXPECT_EQ(grid.text(1, 2), "z");
    EXPECT_EQ(events.log.back(), "24 z");
    EXPECT_EQ(events.log[events.log.size() - 2], "50 2");
    // The flag is still set, so the empty list reaches the grid and the column's list does not
    // come back in its place.
    events.editList = "";
    EXPECT_FALSE(grid.choose(1, 2, 0)) << "an empty edit list is plain text editing";
}

TEST_F(GridFixture, ButtonsOnlyOnButtonColumns) {
    EXPECT_FALSE(grid.pressButton(1, 1));
    grid.setColumnList(1, "...");
    EXPECT_TRUE(grid.pressButton(2, 1));
    EXPECT_EQ(events.log.back(), "34 2,1");
}

TEST_F(GridFixture, ColumnsMoveWithTheirCellsAndKeys) {
    grid.setText(1, 0, "a");
    grid.setText(1, 1, "b");
    grid.setText(1, 2, "c");
    grid.setColumnKey(2, "C");
    grid.moveColumn(2, 0);
    // Moving column 2 to 0 pushes a and b one place right, and the key C travels along; the move
    // from 0 to 2 undoes it.
    EXPECT_EQ(grid.dump(1, 1), "c|a|b\n");
    EXPECT_EQ(grid.findColumnKey("C"), 0);
    grid.moveColumn(0, 2);
    EXPECT_EQ(grid.dump(1, 1), "a|b|c\n");
    // Columns 0 and 1 were given no key, yet an empty key must not find them.
    EXPECT_EQ(grid.findColumnKey(""), -1);
}

TEST_F(GridFixture, MouseOffTheCellsReportsMinusOne) {
    grid.moveMouse(1, 2, 40, 5);
    grid.moveMouse(9, 9, 41, 5);
    EXPECT_EQ(events.log, (std::vector<std::string>{"-606 2 x40", "-606 -1 x41"}));
}

class Ticks : public TimerTarget {
public:
    std::vector<std::string> log;
    VirtualTimers* timers = nullptr;
    void onTimer(int id) override {
        log.push_back(std::to_string(timers->now()) + ":" + std::to_string(id));
        // Stops its own timer from inside the tick, so advance() must bear a change to its timers
        // while it runs them.
        if (id == 1)
            timers->stop(*this, 1);
    }
};

TEST(VirtualTimers, TicksRepeatUntilStoppedInTimeOrder) {
    VirtualTimers timers;
    Ticks target;
    target.timers = &timers;
    timers.start(target, 1, 1000);
    timers.start(target, 2, 500);
    timers.advance(1600);
    // Timer 1's second tick would fall at 2000, past the 1600, so running() is what shows that it
    // stopped. At 1000 both are due and timer 1 comes first.
    EXPECT_EQ(target.log, (std::vector<std::string>{"500:2", "1000:1", "1000:2", "1500:2"}));
    EXPECT_FALSE(timers.running(target, 1));
    EXPECT_EQ(timers.now(), 1600);
}

TEST(ScriptedMessageBox, UnscriptedQuestionsAnswerTheHarmlessButton) {
    ScriptedMessageBox box;
    // One answer is scripted and q1 uses it up; q2 and q3 fall back to Cancel where there is one,
    // else No.
    box.answer(MessageAnswer::Yes);
    EXPECT_EQ(showMessage(box, "q1", MessageIcon::Question, MessageButtons::YesNo), MessageAnswer::Yes);
    EXPECT_EQ(showMessage(box, "q2", MessageIcon::Question, MessageButtons::YesNoCancel),
              MessageAnswer::Cancel);
    EXPECT_EQ(showMessage(box, "q3", MessageIcon::Question, MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(showMessage(box, "i", MessageIcon::Information), MessageAnswer::Ok);
    EXPECT_EQ(box.shown().front().caption, "TSL Generator");
    EXPECT_EQ(box.texts(), (std::vector<std::string>{"q1", "q2", "q3", "i"}));
}

// A notification source's sinks, named, each noting its name when called.
struct NamedSinks {
    class Sink : public EventSink {
    public:
        Sink(std::string name, NamedSinks& all) : cName(std::move(name)), cAll(all) {}
        void onHostEvent(int) override {
            cAll.log.push_back(cName);
            // The action is taken out of the map before it runs, so it happens once. The local
            // copy also keeps it alive if it destroys this sink or changes onCall, and nothing of
            // the sink is touched after it.
            if (std::function<void()> once = std::exchange(cAll.onCall[cName], nullptr))
                once();
        }

    private:
        std::string cName;
        NamedSinks& cAll;
    };

    EventSinkList list;
    std::map<std::string, std::unique_ptr<Sink>> sinks;
    // What a sink does the first time it is called.
    std::map<std::string, std::function<void()>> onCall;
    std::vector<std::string> log;

    Sink& add(const std::string& name) {
        sinks[name] = std::make_unique<Sink>(name, *this);
        list.subscribe(*sinks[name]);
        return *sinks[name];
    }
    std::vector<std::string> raise() {
        log.clear();
        list.raise(4);
        return log;
    }
};

// A sink's call may unsubscribe sinks (and let them go, as a host closing a project destroys their
// controls) or subscribe new ones: a raise calls only the sinks still subscribed, and new ones from the
// next raise on.
TEST(EventSinkList, SinksChangedDuringARaise) {
    using Names = std::vector<std::string>;
    const struct {
        const char* name;
        std::function<void(NamedSinks&)> inFirstCall;
        Names firstRaise;
        Names secondRaise;
    } cases[] = {
        {"a later sink unsubscribed and destroyed",
         [](NamedSinks& s) {
             // Unsubscribed before it is destroyed, so the list is not left with a dead sink; b's
             // map entry stays, empty.
             s.list.unsubscribe(*s.sinks["b"]);
             s.sinks["b"].reset();
         },
         {"a", "c"},
         {"a", "c"}},
        {"the sink itself unsubscribed",
         [](NamedSinks& s) { s.list.unsubscribe(*s.sinks["a"]); },
         {"a", "b", "c"},
         {"b", "c"}},
        {"every sink unsubscribed",
         [](NamedSinks& s) {
             // Changes the list alone, not the map being walked; a has noted its name already, so
             // the first raise still logs it.
             for (auto& [name, sink] : s.sinks)
                 s.list.unsubscribe(*sink);
         },
         {"a"},
         {}},
        {"a new sink subscribed", [](NamedSinks& s) { s.add("d"); }, {"a", "b", "c"}, {"a", "b", "c", "d"}},
        {"a later sink unsubscribed and subscribed again",
         [](NamedSinks& s) {
             // Subscribed again, b keeps its turn in the raise under way and stands last from the
             // next one.
             s.list.unsubscribe(*s.sinks["b"]);
             s.list.subscribe(*s.sinks["b"]);
         },
         {"a", "b", "c"},
         {"a", "c", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedSinks sinks;
        for (const char* name : {"a", "b", "c"})
            sinks.add(name);
        sinks.onCall["a"] = [&sinks, &c] { c.inFirstCall(sinks); };
        EXPECT_EQ(sinks.raise(), c.firstRaise);
        EXPECT_EQ(sinks.raise(), c.secondRaise);
    }
}

} // namespace
