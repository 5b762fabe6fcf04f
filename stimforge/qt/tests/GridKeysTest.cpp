// The grid's cursor keys against a small model of what a user gets: each key moves the cursor among the
// cells a user may enter (never onto a header row or column), stays put at the edge of those cells, and
// asks the page once for every move it makes. Hand-made cases at the edges, then random key sequences.
#include "QtGrid.h"

#include <QApplication>
#include <QtTest>

#include <random>
#include <string>
#include <vector>

using namespace stimforge;

namespace {

struct Cell {
    int row = 0;
    int column = 0;
    bool operator==(const Cell&) const = default;
};

// Counts the moves the grid asks about, and checks that each starts where the cursor stands.
class MoveLog : public GridListener {
public:
    std::vector<std::pair<Cell, Cell>> moves;
    void cursorAboutToMove(Grid&, int r0, int c0, int r1, int c1, bool&) override {
        moves.push_back({{r0, c0}, {r1, c1}});
    }
};

// The keys of the model; every grid in the cases shows all its rows and columns, so a page key goes as far
// as the cells go.
enum class Key { Up, Down, Left, Right, Home, End, CtrlHome, CtrlEnd, PageUp, PageDown };

struct Shape {
    int rows;
    int columns;
    int fixedRows;
    int fixedColumns;
};

// Where a key takes the cursor, from the shape alone.
Cell expected(const Shape& s, Cell at, Key key) {
    const int top = s.fixedRows;
    const int bottom = s.rows - 1;
    const int left = s.fixedColumns;
    const int right = s.columns - 1;
    switch (key) {
    case Key::Up:
        return {std::max(top, at.row - 1), at.column};
    case Key::Down:
        return {std::min(bottom, at.row + 1), at.column};
    case Key::Left:
        return {at.row, std::max(left, at.column - 1)};
    case Key::Right:
        return {at.row, std::min(right, at.column + 1)};
    case Key::Home:
        return {at.row, left};
    case Key::End:
        return {at.row, right};
    case Key::CtrlHome:
        return {top, left};
    case Key::CtrlEnd:
        return {bottom, right};
    case Key::PageUp:
        return {top, at.column};
    case Key::PageDown:
        return {bottom, at.column};
    }
    return at;
}

void press(QWidget* widget, Key key) {
    switch (key) {
    case Key::Up:
        return QTest::keyClick(widget, Qt::Key_Up);
    case Key::Down:
        return QTest::keyClick(widget, Qt::Key_Down);
    case Key::Left:
        return QTest::keyClick(widget, Qt::Key_Left);
    case Key::Right:
        return QTest::keyClick(widget, Qt::Key_Right);
    case Key::Home:
        return QTest::keyClick(widget, Qt::Key_Home);
    case Key::End:
        return QTest::keyClick(widget, Qt::Key_End);
    case Key::CtrlHome:
        return QTest::keyClick(widget, Qt::Key_Home, Qt::ControlModifier);
    case Key::CtrlEnd:
        return QTest::keyClick(widget, Qt::Key_End, Qt::ControlModifier);
    case Key::PageUp:
        return QTest::keyClick(widget, Qt::Key_PageUp);
    case Key::PageDown:
        return QTest::keyClick(widget, Qt::Key_PageDown);
    }
}

const char* nameOf(Key key) {
    static const char* const names[] = {"Up",  "Down",      "Left",     "Right",  "Home",
                                        "End", "Ctrl+Home", "Ctrl+End", "PageUp", "PageDown"};
    return names[static_cast<int>(key)];
}

} // namespace

class GridKeysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QtGrid> grid;
    MoveLog log;

    void build(const Shape& s) {
        grid = std::make_unique<QtGrid>();
        grid->applyGeneralSettings();
        grid->setColumns(s.columns);
        grid->setRows(s.rows);
        grid->setFixedRows(s.fixedRows);
        grid->setFixedColumns(s.fixedColumns);
        for (int c = 0; c < s.columns; ++c)
            grid->setColumnWidth(c, 400);
        grid->resize(grid->columnWidth(0) * s.columns + 40, grid->rowHeight(0) * s.rows + 40);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->activateWindow();
        grid->setFocus();
        grid->setListener(&log);
    }
    Cell cursor() const { return {grid->cursorRow(), grid->cursorColumn()}; }
    static QString where(Cell c) { return QStringLiteral("%1,%2").arg(c.row).arg(c.column); }

    // Presses the key at `from` and checks the cursor's place and the one question the move asked.
    void check(const Shape& s, Cell from, Key key, const QString& context) {
        grid->selectCell(from.row, from.column);
        QCOMPARE(cursor(), from);
        log.moves.clear();
        press(grid.get(), key);
        const Cell want = expected(s, from, key);
        const QString what = context + " " + nameOf(key) + " from " + where(from);
        QVERIFY2(cursor() == want, qPrintable(what + ": at " + where(cursor()) + ", not " + where(want)));
        const size_t asked = want == from ? 0 : 1;
        QVERIFY2(log.moves.size() == asked,
                 qPrintable(what + ": asked " + QString::number(log.moves.size())));
        if (asked)
            QVERIFY2(log.moves[0].first == from && log.moves[0].second == want, qPrintable(what));
    }

private Q_SLOTS:
    void cleanup() { grid.reset(); }

    // The pages' grids: two header rows (Pin / Register Actions), one (the others), and a header column
    // (the time-units grid).
    void keysAtTheEdgesOfTheCellsAUserEnters_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("fixedRows");
        QTest::addColumn<int>("fixedColumns");
        QTest::newRow("two header rows") << 8 << 4 << 2 << 0;
        QTest::newRow("one header row") << 6 << 5 << 1 << 0;
        QTest::newRow("a header column") << 3 << 4 << 0 << 1;
        QTest::newRow("one column") << 5 << 1 << 1 << 0;
    }
    void keysAtTheEdgesOfTheCellsAUserEnters() {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, fixedRows);
        QFETCH(int, fixedColumns);
        const Shape s{rows, columns, fixedRows, fixedColumns};
        build(s);
        const std::vector<Cell> corners = {{fixedRows, fixedColumns},
                                           {fixedRows, columns - 1},
                                           {rows - 1, fixedColumns},
                                           {rows - 1, columns - 1},
                                           {(fixedRows + rows) / 2, (fixedColumns + columns) / 2}};
        for (const Cell& from : corners)
            for (int k = 0; k <= static_cast<int>(Key::PageDown); ++k)
                check(s, from, static_cast<Key>(k), QTest::currentDataTag());
    }

    // A grid of more rows than it shows: the page keys stop at the first and the last data row, and the
    // cursor stays in view.
    void pageKeysInAGridThatScrolls() {
        const Shape s{40, 3, 1, 0};
        build(s);
        grid->resize(grid->width(), grid->rowHeight(0) * 8);
        QCoreApplication::processEvents();
        const struct {
            Cell from;
            Key key;
        } cases[] = {{{3, 1}, Key::PageUp},  {{37, 1}, Key::PageDown}, {{20, 2}, Key::CtrlHome},
                     {{5, 0}, Key::CtrlEnd}, {{1, 0}, Key::Up},        {{39, 2}, Key::Down}};
        for (const auto& c : cases) {
            grid->scrollTo(grid->model()->index(c.from.row, c.from.column));
            check(s, c.from, c.key, QStringLiteral("scrolled"));
            const QRect shown = grid->cellRect(grid->cursorRow(), grid->cursorColumn());
            QVERIFY2(grid->viewport()->rect().contains(shown.center()), nameOf(c.key));
        }
        // A page key far from the edges goes a page and no further than the data rows.
        for (Key key : {Key::PageDown, Key::PageUp}) {
            grid->selectCell(20, 1);
            grid->scrollTo(grid->model()->index(20, 1));
            press(grid.get(), key);
            QVERIFY2(key == Key::PageDown ? cursor().row > 20 : cursor().row < 20, nameOf(key));
            QVERIFY(cursor().row >= 1 && cursor().row < 40);
        }
    }

    void randomKeySequencesFollowTheModel() {
        for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
            std::mt19937 random(seed);
            // The pages' grids always hold a few data rows, and a column besides a header column.
            const int fixedRows = static_cast<int>(random() % 3);
            const int fixedColumns = static_cast<int>(random() % 2);
            const Shape s{fixedRows + 2 + static_cast<int>(random() % 10),
                          fixedColumns + 1 + static_cast<int>(random() % 6), fixedRows, fixedColumns};
            build(s);
            Cell at{s.fixedRows + static_cast<int>(random() % static_cast<unsigned>(s.rows - s.fixedRows)),
                    s.fixedColumns +
                        static_cast<int>(random() % static_cast<unsigned>(s.columns - s.fixedColumns))};
            for (int step = 0; step < 60; ++step) {
                const Key key = static_cast<Key>(random() % (static_cast<unsigned>(Key::PageDown) + 1));
                check(s, at, key, QStringLiteral("seed %1 step %2").arg(seed).arg(step));
                at = cursor();
            }
            grid.reset();
        }
    }
};

QTEST_MAIN(GridKeysTest)
#include "GridKeysTest.moc"
