// The grid tooltip against a model of its own: random sequences of mouse moves and presses, resting times,
// pointer positions in and out of the page, stops, hides, enabling and new tip lists, made from fixed
// seeds; after every step the tip on the screen and the running timers are those the model expects.
#include "GridTooltip.h"
#include "MemoryPageSite.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace stimforge;

namespace {

// The ids a tooltip has when SetTimerIds is not called, as in runSeed, which looks both up in the
// virtual timers after every step.
constexpr int kShowId = 1111;
constexpr int kTickId = 1112;

// What the tooltip should do, written from its rules alone: one show timer and one display tick, at most
// one of them running at a time.
class TipModel {
public:
    // Pointer and page must start with the values the window double starts with. No step changes
    // the page, and a tip may show before the first pointer step.
    ScreenPoint pointer{100, 100};
    ScreenRect page{0, 0, 800, 600};

    bool visible = false;
    std::string text;
    int x = 0;
    int y = 0;
    // Both are absolute times on the model's own clock, not time left.
    long long showDue = -1; // -1: not running
    long long tickDue = -1;

    std::vector<std::string> tips;
    bool enabled = true;

    // How often a tip ended or began each way.
    enum Ending {
        TimedOut,
        Moved,
        Pressed,
        Outside,
        Disabled,
        Stopped,
        ShownText,
        ShownEmpty,
        PastList,
        // Must stay last: it sizes the counters here and in the coverage test.
        kEndings
    };
    int reached[kEndings] = {};

    // Empty fields are dropped, so later tips move down a column: "a||b|" gives "a" for column 0
    // and "b" for column 1. An empty list leaves no tips.
    void setTips(const std::string& list) {
        tips.clear();
        size_t start = 0;
        for (;;) {
            size_t bar = list.find('|', start);
            std::string field =
                list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (!field.empty())
                tips.push_back(field);
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
    // Unlike setTips this keeps empty entries: a column past the end first fills the gap with
    // them. The tip is cut at its first bar, so "hex|rest" is stored as "hex". The column must not
    // be negative.
    void setTip(const std::string& tip, int column) {
        while (static_cast<int>(tips.size()) < column + 1)
            tips.emplace_back();
        tips[column] = tip.substr(0, tip.find('|'));
    }
    void hide() {
        showDue = tickDue = -1;
        if (visible) {
            text.clear();
            visible = false;
        }
    }
    // The text stays as it was, unlike in hide(). That is never compared, since runSeed looks at
    // the text only while a tip is visible.
    void stop() {
        if (visible)
            ++reached[Stopped];
        enabled = false;
        showDue = tickDue = -1;
        visible = false;
    }
    // The column is noted even while disabled, but the position is not. After enabling, an event
    // at the last noted position therefore still counts as standing still and arms nothing.
    void mouse(int button, int mx, int my, int column) {
        mouseColumn = column;
        if (!enabled)
            return;
        // Of the button values the sequences use, 0, 2, 5 and 8 are no presses and go on to the
        // position check.
        if (button == 1 || button == 3 || button == 4 || button == 6 || button == 7 || button == 9) {
            // Counted before hide(), which clears the visible flag.
            reached[Pressed] += visible;
            hide();
        } else if (mx != lastX || my != lastY) {
            reached[Moved] += visible;
            hide();
            // Set after hide() has cleared both timers, which keeps at most one running. Each
            // further move restarts the full second.
            showDue = now + 1000;
        }
        // A press notes its position too, so a later event at the same place does not arm the tip.
        lastX = mx;
        lastY = my;
    }
    // Fires every timer due up to and including the end, setting the clock to each due time so
    // that follow-up timers count from there. After a move at 0, a wait of 7000 shows the tip at
    // 1000, ticks from 1500 to 6000, hides it at that tenth tick and ends at 7000.
    void advance(long long ms) {
        const long long end = now + ms;
        for (;;) {
            long long due = showDue >= 0 ? showDue : tickDue;
            if (due < 0 || due > end)
                break;
            now = due;
            if (showDue >= 0)
                timer(true);
            else
                timer(false);
        }
        now = end;
    }

private:
    bool inside() const {
        return pointer.x >= page.left && pointer.x < page.right && pointer.y >= page.top &&
               pointer.y < page.bottom;
    }
    void timer(bool show) {
        // A window timer fires again after its period until it is killed.
        if (show)
            showDue += 1000;
        else
            tickDue += 500;
        // Checked before the enabled flag, so a disabled tip whose pointer has left the page
        // counts as Outside, not Disabled.
        if (!inside()) {
            reached[Outside] += visible;
            hide();
            return;
        }
        // Disabling by an Enable step hides nothing by itself. A visible tip stays until its next
        // tick, up to 500 ms later, and a pending show timer ends here without a tip.
        if (!enabled) {
            reached[Disabled] += visible;
            hide();
            return;
        }
        if (show) {
            showDue = -1;
            // The show timer is already off, so nothing happens until the next move arms it again.
            if (mouseColumn < 0 || mouseColumn >= static_cast<int>(tips.size())) {
                ++reached[PastList];
                return;
            }
            // An empty entry left by setTip also shows as an empty tip: the window is visible,
            // without text.
            text = tips[mouseColumn] == "EMPTY_TIP" ? std::string() : tips[mouseColumn];
            const int width = static_cast<int>(text.size()) * 7 + 8; // the window double's measure
            // Shifted left to end at the page's right edge. With the pointer at 710, the 23
            // characters of the longest word measure 169, and 710 + 169 is past 800, so x becomes
            // 631. Nothing shifts the tip at the bottom edge.
            x = pointer.x + width > page.right ? page.right - width : pointer.x;
            y = pointer.y + 20;
            visible = true;
            ++reached[text.empty() ? ShownEmpty : ShownText];
            // Ten ticks of 500 from here make up the five seconds.
            elapsed = 0;
            tickDue = now + 500;
        } else {
            elapsed += 500;
            if (elapsed >= 5000) {
                ++reached[TimedOut];
                tickDue = -1;
                hide();
            }
        }
    }

    long long now = 0;
    // Starting at 0,0 means that a first mouse event at 0,0 is no move and arms nothing.
    int lastX = 0;
    int lastY = 0;
    int mouseColumn = -1;
    int elapsed = 0;
};

// The tooltip needs its timer target when it is constructed, so the pointer back to it is set
// afterwards and must be set before time advances.
struct Owner : TimerTarget {
    GridTooltip* tip = nullptr;
    void onTimer(int id) override { tip->OnTimer(id); }
};

const char* const kTipWords[] = {"decimal", "hex", "binary", "EMPTY_TIP", "", "a much longer hint here"};

// The names in Op::describe are indexed by these values and must keep the same order.
enum class Kind { Mouse, Wait, Pointer, Stop, Hide, Enable, Tips, OneTip };

struct Op {
    Kind kind = Kind::Wait;
    int a = 0; // button, milliseconds, pointer x, enabled, column
    int b = 0; // mouse x, pointer y
    int c = 0; // mouse y
    int column = -1;
    std::string text;

    std::string describe() const {
        const char* names[] = {"mouse", "wait", "pointer", "stop", "hide", "enable", "tips", "tip"};
        return std::string(names[static_cast<int>(kind)]) + " " + std::to_string(a) + " " +
               std::to_string(b) + " " + std::to_string(c) + " column " + std::to_string(column) + " '" +
               text + "'";
    }
};

// Gives none to six words, each closed by a bar. The result may be empty, which clears the tips.
std::string randomTips(std::mt19937& random) {
    std::string list;
    const int count = static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
        list += kTipWords[random() % 6];
        list += '|';
    }
    return list;
}

// The same seed must give the same steps, as the shards and the coverage test each build them
// anew. The standard fixes the output of mt19937 but not that of its distributions, hence the
// plain remainder. Adding or reordering a draw changes every sequence after it.
std::vector<Op> sequenceOf(unsigned seed) {
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Op> ops;
    Op first;
    first.kind = Kind::Tips;
    first.text = randomTips(random);
    ops.push_back(first);
    for (int step = 0; step < 300; ++step) {
        Op op;
        // Out of 22: eight mouse events, five waits, three pointer positions, two enables, and one
        // each of stop, hide, a new list and a single tip.
        const int pick = below(22);
        if (pick < 8) {
            const int buttons[] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
            op.kind = Kind::Mouse;
            op.a = buttons[below(12)];
            // Only twelve positions, so that events often repeat the last one and test standing
            // still.
            op.b = below(4);
            op.c = below(3);
            // From -1 to 7, so off the cells and often past the end of the list.
            op.column = below(9) - 1;
        } else if (pick < 13) {
            // Values just below and exactly on the 500 ms tick and the 1000 ms delay test that a
            // timer fires neither early nor late.
            const int waits[] = {1, 250, 499, 500, 999, 1000, 1500, 4000, 5000, 7000};
            op.kind = Kind::Wait;
            op.a = waits[below(10)];
        } else if (pick < 16) {
            op.kind = Kind::Pointer;
            // x runs from -10 to 800 and y from -10 to 620 in steps of 90. Both ends lie outside
            // the page, 800 because the right edge is exclusive.
            op.a = below(10) * 90 - 10;
            op.b = below(8) * 90 - 10;
        } else if (pick == 16) {
            op.kind = Kind::Stop;
        } else if (pick == 17) {
            op.kind = Kind::Hide;
        } else if (pick < 20) {
            op.kind = Kind::Enable;
            // Enables in two of three cases; otherwise a stop would silence much of the sequence
            // after it.
            op.a = below(3) != 0;
        } else if (pick == 20) {
            op.kind = Kind::Tips;
            op.text = randomTips(random);
        } else {
            op.kind = Kind::OneTip;
            op.text = kTipWords[below(6)];
            if (below(2))
                op.text += "|rest";
            op.column = below(8);
        }
        ops.push_back(op);
    }
    return ops;
}

void apply(const Op& op, TipModel& model) {
    switch (op.kind) {
    case Kind::Mouse:
        model.mouse(op.a, op.b, op.c, op.column);
        break;
    case Kind::Wait:
        model.advance(op.a);
        break;
    case Kind::Pointer:
        model.pointer = {op.a, op.b};
        break;
    case Kind::Stop:
        model.stop();
        break;
    case Kind::Hide:
        model.hide();
        break;
    case Kind::Enable:
        model.enabled = op.a != 0;
        break;
    case Kind::Tips:
        model.setTips(op.text);
        break;
    case Kind::OneTip:
        model.setTip(op.text, op.column);
        break;
    }
}

// Must mirror the model's overload step by step. The fourth argument of OnMouse is held at 2 and
// has no counterpart in the model.
void apply(const Op& op, GridTooltip& tip, MemoryTooltipWindow& window, VirtualTimers& timers) {
    switch (op.kind) {
    case Kind::Mouse:
        tip.OnMouse(op.a, op.b, op.c, 2, op.column);
        break;
    case Kind::Wait:
        timers.advance(op.a);
        break;
    case Kind::Pointer:
        window.pointerAt = {op.a, op.b};
        break;
    case Kind::Stop:
        tip.Stop();
        break;
    case Kind::Hide:
        tip.Hide();
        break;
    case Kind::Enable:
        tip.setEnabled(op.a != 0);
        break;
    case Kind::Tips:
        tip.SetColumnTips(op.text);
        break;
    case Kind::OneTip:
        tip.SetColumnTip(op.text, op.column);
        break;
    }
}

// Runs one seed; an empty answer when the tooltip kept to the model all along, else the first step that
// did not.
std::string runSeed(unsigned seed) {
    VirtualTimers timers;
    MemoryTooltipWindow window;
    Owner owner;
    GridTooltip tip(window, timers, owner);
    owner.tip = &tip;
    TipModel model;
    const std::vector<Op> ops = sequenceOf(seed);
    for (size_t step = 0; step < ops.size(); ++step) {
        apply(ops[step], tip, window, timers);
        apply(ops[step], model);
        std::string seen;
        // The first difference found is the one reported. Text and position count only while both
        // sides show a tip.
        if (window.shown != model.visible)
            seen = window.shown ? "shown" : "hidden";
        else if (model.visible && (window.text != model.text || window.x != model.x || window.y != model.y))
            seen = "'" + window.text + "' at " + std::to_string(window.x) + "," + std::to_string(window.y) +
                   " where the model shows '" + model.text + "' at " + std::to_string(model.x) + "," +
                   std::to_string(model.y);
        else if (timers.running(owner, kShowId) != (model.showDue >= 0) ||
                 timers.running(owner, kTickId) != (model.tickDue >= 0))
            seen = "timers differ";
        else if (tip.columnTips() != model.tips)
            seen = "tip list differs";
        // A timer id of another grid is none of this tooltip's business.
        else if (tip.OnTimer(kTickId + 5))
            seen = "took a foreign timer";
        // The seed alone is enough to replay a failure with runSeed.
        if (!seen.empty())
            return "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" +
                   ops[step].describe() + "): " + seen;
    }
    return std::string();
}

constexpr unsigned kSeedsPerShard = 150;
constexpr unsigned kShards = 4;

class GridTooltipModelShard : public ::testing::TestWithParam<unsigned> {};

TEST_P(GridTooltipModelShard, RandomMouseAndTimeKeepToTheModel) {
    // Shard 0 runs seeds 1 to 150 and shard 3 runs 451 to 600, so together they cover the range
    // the coverage test walks.
    const unsigned first = GetParam() * kSeedsPerShard + 1;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
        const std::string failure = runSeed(seed);
        ASSERT_EQ(failure, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, GridTooltipModelShard, ::testing::Range(0u, kShards));

// The seeds reach every ending of a tip: hidden by the display time, a move, a press, the pointer leaving
// the page, a stop or disabling; shown with a text, shown empty, and not shown past the tip list.
TEST(GridTooltipModel, TheSeedsReachEveryEnding) {
    // Only the model runs here. The test guards the generator: if its weights or ranges change so
    // that an ending becomes rare, the comparison above would still pass while testing less.
    std::vector<int> reached(TipModel::kEndings, 0);
    for (unsigned seed = 1; seed <= kShards * kSeedsPerShard; ++seed) {
        TipModel model;
        for (const Op& op : sequenceOf(seed))
            apply(op, model);
        for (int e = 0; e < TipModel::kEndings; ++e)
            reached[e] += model.reached[e];
    }
    for (int e = 0; e < TipModel::kEndings; ++e)
        EXPECT_GT(reached[e], 5) << "ending " << e;
}

} // namespace
