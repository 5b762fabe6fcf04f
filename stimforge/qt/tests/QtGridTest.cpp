// The grid on QTableWidget driven with the mouse and the keyboard: the events it raises and their order,
// the vetoes, header cells, drop-down lists with codes and shown texts, cell buttons, check boxes, row
// data and colours.
#include "QtGrid.h"
#include "GridCellDelegate.h"
#include "MemoryGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest>

#include <random>
#include <string>
#include <vector>

using namespace stimforge;

namespace {

// Records the events as short lines; cancels, lists and opens editors as it is told.
class Recorder : public GridListener {
public:
    // One line for each event since the last take, led by a number that tells the callback: 6 for
    // a move about to happen, 21 for a cell about to be edited, 22 for the start of editing, 24
    // for an edited cell, 34 for the button, 50 for a chosen item, -605 for a mouse press and -606
    // for a mouse move.
    std::vector<std::string> log;
    // These switches hold until a test changes them; init puts them back to false by assigning a
    // new Recorder.
    bool cancelMove = false;
    bool cancelEdit = false;
    bool startAtOnce = false;
    // Separate from the list itself, so that a test can also hand over an empty list, which
    // differs from setting none.
    bool setList = false;
    std::string list;

    // The line is written whatever the answer, so a refused move still shows in the log.
    void cursorAboutToMove(Grid&, int r0, int c0, int r1, int c1, bool& cancel) override {
        log.push_back("6 " + cell(r0, c0) + "->" + cell(r1, c1));
        cancel = cancelMove;
    }
    // The order matters: the list is set before startEdit, so that the editor opened from within
    // this event is built from it, and the veto is given last.
    void cellAboutToBeEdited(Grid& g, int r, int c, bool& cancel) override {
        log.push_back("21 " + cell(r, c));
        if (setList)
            g.setEditList(list);
        if (startAtOnce)
            g.startEdit();
        cancel = cancelEdit;
    }
    // Logs the text in place of the cell's position, which shows what the cell held before the
    // edit changed it.
    void editingStarts(Grid& g, int r, int c, bool&) override { log.push_back("22 " + g.text(r, c)); }
    // The text is read back from the grid, so the line proves that the new text was already stored
    // when the event came.
    void cellEdited(Grid& g, int r, int c) override {
        log.push_back("24 " + cell(r, c) + " " + g.text(r, c));
    }
    void cellButtonPressed(Grid&, int r, int c) override { log.push_back("34 " + cell(r, c)); }
    void listItemChosen(Grid& g, int, int) override {
        log.push_back("50 " + std::to_string(g.chosenItem()) + " " + g.itemText(g.chosenItem()));
    }
    // The cell is asked of the grid, not taken from the arguments, which checks that the mouse row
    // and column are up to date by the time the event is raised.
    void mousePressed(Grid& g, int button, int, int, int) override {
        log.push_back("-605 " + std::to_string(button) + " " + cell(g.mouseRow(), g.mouseColumn()));
    }
    void mouseMoved(Grid& g, int, int, int, int) override {
        log.push_back("-606 " + cell(g.mouseRow(), g.mouseColumn()));
    }
    static std::string cell(int r, int c) { return std::to_string(r) + "," + std::to_string(c); }
    // Hands out the log and empties it, so that each comparison covers what happened since the one
    // before.
    QString take() {
        std::string out;
        for (const std::string& line : log)
            out += line + "\n";
        log.clear();
        return QString::fromStdString(out);
    }
};

} // namespace

class QtGridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QtGrid> grid;
    Recorder events;

    // Sends the click to the viewport, in whose coordinates cellRect is given. The cell must be in
    // view for the click to hit it.
    void click(int row, int column) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(row, column).center());
    }
    // Types into the current cell as a user does: the first key opens the editor, the rest goes to it.
    void typeText(const QString& text) {
        // The text must not be empty, and its first character must be Latin-1. A failing check
        // here leaves this helper but not the test that called it, which then goes on with the
        // cell unchanged.
        QTest::keyClick(grid.get(), text[0].toLatin1());
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit*>(editor));
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits Return from the event queue.
        QCoreApplication::processEvents();
    }
    // Null when no list is open. An editor that waits for its deferred deletion is still a child
    // of the grid and would be found.
    GridListEditor* listEditor() { return grid->findChild<GridListEditor*>(); }

private Q_SLOTS:
    // Each test starts on a grid of five rows and four columns with row 0 as the header and the
    // cursor on cell 1,0, which is where the expected logs begin.
    void init() {
        grid = std::make_unique<QtGrid>();
        grid->applyGeneralSettings();
        grid->setColumns(4);
        grid->setRows(5);
        grid->setFixedRows(1);
        grid->resize(600, 300);
        grid->show();
        // Clicks and keys need a window that is on screen, so the test waits for it before it
        // takes the focus.
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->activateWindow();
        grid->setFocus();
        grid->selectCell(1, 0);
        // Set after the cursor is placed, so that the setup leaves no events behind. The recorder
        // is then overwritten in place, which keeps its address and with it the listener the grid
        // was given.
        grid->setListener(&events);
        events = Recorder();
    }
    // The recorder is declared after the grid and so would be destroyed before it; dropping the
    // grid here means it does not outlive its listener.
    void cleanup() { grid.reset(); }

    void aClickMovesTheCursorAfterAskingAndStartsAnEdit() {
        click(2, 1);
        QCOMPARE(events.take(), QString("-605 1 2,1\n6 1,0->2,1\n21 2,1\n"));
        QCOMPARE(grid->cursorRow(), 2);
        QCOMPARE(grid->cursorColumn(), 1);
    }

    void aVetoedMoveKeepsTheCursor() {
        events.cancelMove = true;
        click(3, 2);
        QCOMPARE(grid->cursorRow(), 1);
        QTest::keyClick(grid.get(), Qt::Key_Down);
        QCOMPARE(grid->cursorRow(), 1);
        QCOMPARE(events.take(), QString("-605 1 3,2\n6 1,0->3,2\n6 1,0->2,0\n"));
        events.cancelMove = false;
        QTest::keyClick(grid.get(), Qt::Key_Down);
        QCOMPARE(grid->cursorRow(), 2);
    }

    void headerCellsAreNotEnteredButReportThePress() {
        grid->setText(0, 2, "Title");
        click(0, 2);
        QCOMPARE(events.take(), QString("-605 1 0,2\n"));
        QCOMPARE(grid->cursorRow(), 1);
        QTest::keyClick(grid.get(), Qt::Key_Up);
        QCOMPARE(grid->cursorRow(), 1);
        QVERIFY(grid->isFixedCell(0, 2));
        // The header's colour comes from the row's place, without any colour set on the cell.
        QCOMPARE(grid->backColour(0, 2), grid->fixedBackColour());
        QCOMPARE(grid->backColour(1, 2), grid->normalBackColour());
    }

    void typingRaisesTheEditEventsInOrder() {
        grid->setText(1, 0, "old");
        typeText("new");
        QCOMPARE(events.take(), QString("21 1,0\n22 old\n24 1,0 new\n"));
        QCOMPARE(grid->text(1, 0), std::string("new"));
        QVERIFY(!grid->isEditing());
    }

    void aCancelledEditTypesNothing() {
        events.cancelEdit = true;
        QTest::keyClick(grid.get(), Qt::Key_X);
        QVERIFY(!grid->isEditing());
        QCOMPARE(grid->text(1, 0), std::string());
        QCOMPARE(events.take(), QString("21 1,0\n"));
    }

    void tabInAnEditorEndsTheEditBeforeTheCursorMoves() {
        QTest::keyClick(grid.get(), Qt::Key_7);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(events.take(), QString("21 1,0\n22 \n24 1,0 7\n6 1,0->1,1\n"));
        QCOMPARE(grid->cursorColumn(), 1);
    }

    // Every key that ends an edit hands the typed text to the page before the cursor moves on, so that
    // a page deciding on the move sees the cell as the user left it; a move that cannot be made still
    // ends the edit, keeping the text.
    void keysThatEndAnEditCommitBeforeTheCursorMoves_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("cursor");
        const int none = Qt::NoModifier;
        QTest::newRow("Tab") << 1 << 0 << int(Qt::Key_Tab) << none << "21 1,0\n22 \n24 1,0 7\n6 1,0->1,1\n"
                             << "1,1";
        // Qt reports Shift+Tab as the key Backtab together with the Shift modifier, so both are
        // given.
        QTest::newRow("Shift+Tab") << 1 << 1 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
                                   << "21 1,1\n22 \n24 1,1 7\n6 1,1->1,0\n"
                                   << "1,0";
        QTest::newRow("Down") << 1 << 0 << int(Qt::Key_Down) << none << "21 1,0\n22 \n24 1,0 7\n6 1,0->2,0\n"
                              << "2,0";
        QTest::newRow("Up") << 3 << 2 << int(Qt::Key_Up) << none << "21 3,2\n22 \n24 3,2 7\n6 3,2->2,2\n"
                            << "2,2";
        QTest::newRow("Up at the header") << 1 << 2 << int(Qt::Key_Up) << none << "21 1,2\n22 \n24 1,2 7\n"
                                          << "1,2";
        QTest::newRow("Return") << 2 << 1 << int(Qt::Key_Return) << none << "21 2,1\n22 \n24 2,1 7\n"
                                << "2,1";
        QTest::newRow("Escape") << 2 << 1 << int(Qt::Key_Escape) << none << "21 2,1\n22 \n"
                                << "2,1";
    }
    void keysThatEndAnEditCommitBeforeTheCursorMoves() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, log);
        QFETCH(QString, cursor);
        grid->selectCell(row, column);
        // Discards what placing the cursor logged, so the expected text begins with the edit.
        events.take();
        QTest::keyClick(grid.get(), Qt::Key_7);
        QVERIFY(grid->isEditing());
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        // Return is committed from the event queue, so the log is complete only once the queue has
        // run.
        QCoreApplication::processEvents();
        QCOMPARE(events.take(), log);
        QCOMPARE(QStringLiteral("%1,%2").arg(grid->cursorRow()).arg(grid->cursorColumn()), cursor);
        // With the editor closed the focus must be back on the grid; otherwise the user's next key
        // would go nowhere.
        QCOMPARE(QApplication::focusWidget(), grid->isEditing() ? grid->openEditor() : grid.get());
    }

    void aDropDownListShowsTextsAndWritesCodes() {
        // Items are parted by "|", and a tab parts the code stored in the cell from the text
        // shown. An item without a tab, such as "us", is both at once.
        grid->setColumnList(2, "cyc\tInstruction Cycles|ms\tmilliseconds|us");
        grid->selectCell(1, 2);
        grid->setText(1, 2, "cyc");
        QTest::keyClick(grid.get(), Qt::Key_F2);
        GridListEditor* combo = listEditor();
        QVERIFY(combo);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QString("Instruction Cycles"));
        QCOMPARE(combo->itemText(2), QString("us"));
        // The cell holds the code "cyc", and the list opens on the item with that code, not on one
        // whose shown text matches.
        QCOMPARE(combo->currentIndex(), 0);
        // Stands for the user's choice from the open list. Item 1 shows "milliseconds", but the
        // cell receives its code "ms".
        Q_EMIT combo->activated(1);
        QCOMPARE(grid->text(1, 2), std::string("ms"));
        QCOMPARE(events.take(), QString("21 1,2\n22 cyc\n50 1 ms\n24 1,2 ms\n"));
        // The editor goes by a deferred deletion, which must be carried out before the search for
        // it can come back empty.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!listEditor());
    }

    // A text longer than a line edit takes by default (a long comment of a workbook) comes back whole from
    // an editor opened and left with Return, and one typed on to it keeps all of it.
    void aLongTextKeepsAllOfItThroughAnEdit() {
        // These 40003 characters exceed the 32767 that a QLineEdit accepts unless it is told
        // otherwise.
        const std::string longText = std::string(40000, 'c') + "end";
        grid->setText(1, 1, longText);
        grid->selectCell(1, 1);
        QTest::keyClick(grid.get(), Qt::Key_F2);
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(line);
        QCOMPARE(line->text().size(), qsizetype(longText.size()));
        // Moves to the end and drops a selection, so that the "!" is added to the text and does
        // not replace it.
        QTest::keyClick(line, Qt::Key_End);
        QTest::keyClicks(line, "!");
        QTest::keyClick(line, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(grid->text(1, 1), longText + "!");
    }

    void theEditListReplacesTheColumnListForOneEdit() {
        grid->setColumnList(1, "A|B");
        events.setList = true;
        // An empty list set for the edit is still a list set: it overrides "A|B" and gives a plain
        // text editor.
        events.list = "";
        grid->selectCell(1, 1);
        QTest::keyClick(grid.get(), Qt::Key_F2);
        QVERIFY(!listEditor());
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        events.list = "X\tex|Y\twhy";
        QTest::keyClick(grid.get(), Qt::Key_F2);
        QVERIFY(listEditor());
        QCOMPARE(listEditor()->itemText(1), QString("why"));
        // The grid answers with the code of an item, here "X" for item 0, while the editor shows
        // the text, as "why" for item 1.
        QCOMPARE(grid->itemText(0), std::string("X"));
    }

    void startEditOnArrivalOpensTheListAtOnce() {
        grid->setColumnList(3, "Low|High");
        events.startAtOnce = true;
        click(2, 3);
        QCOMPARE(events.take(), QString("-605 1 2,3\n6 1,0->2,3\n21 2,3\n22 \n"));
        QVERIFY(listEditor());
        QVERIFY(grid->isEditing());
    }

    void theCellButtonRaisesItsEvent() {
        // The list "..." is no list of one item: it gives the column's cells a button.
        grid->setColumnList(3, "...");
        QVERIFY(grid->hasCellButton(3));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->buttonRect(2, 3).center());
        QCOMPARE(events.take(), QString("-605 1 2,3\n6 1,0->2,3\n34 2,3\n"));
        // Beside the button the cell is an ordinary one.
        QRect rect = grid->cellRect(3, 3);
        // Three pixels from the left edge is well away from the button, so this press counts as
        // one on the cell and asks for an edit.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 3, rect.center().y()));
        QCOMPARE(events.take(), QString("-605 1 3,3\n6 2,3->3,3\n21 3,3\n"));
        // F4 presses it from the keyboard.
        QTest::keyClick(grid.get(), Qt::Key_F4);
        QCOMPARE(events.take(), QString("34 3,3\n"));
    }

    void checkCellsToggleAsAnEdit() {
        grid->setColumnCheckBoxes(0, true);
        grid->setCheckState(2, 0, kChecked);
        click(2, 0);
        QCOMPARE(grid->checkState(2, 0), int(kUnchecked));
        QCOMPARE(events.take(), QString("-605 1 2,0\n6 1,0->2,0\n21 2,0\n24 2,0 \n"));
        QTest::keyClick(grid.get(), Qt::Key_Space);
        QCOMPARE(grid->checkState(2, 0), int(kChecked));
        // The veto covers check boxes too: the state set by the key before must stay.
        events.cancelEdit = true;
        QTest::keyClick(grid.get(), Qt::Key_Space);
        QCOMPARE(grid->checkState(2, 0), int(kChecked));
    }

    void mouseMovesTellTheCellUnderTheMouse() {
        // The event is built by hand and sent straight to the viewport, so the test does not
        // depend on where the real pointer is.
        QMouseEvent move(QEvent::MouseMove, QPointF(grid->cellRect(3, 2).center()), QPointF(), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        QCOMPARE(grid->mouseRow(), 3);
        QCOMPARE(grid->mouseColumn(), 2);
        QMouseEvent outside(QEvent::MouseMove, QPointF(590, 290), QPointF(), Qt::NoButton, Qt::NoButton,
                            Qt::NoModifier);
        // The grid is cut to two columns and two rows first, so that the point 590,290 lies beside
        // the cells. The grid then reports -1 for both the row and the column.
        grid->setColumns(2);
        grid->setRows(2);
        QApplication::sendEvent(grid->viewport(), &outside);
        QCOMPARE(events.take(), QString("-606 3,2\n-606 -1,-1\n"));
        QCOMPARE(grid->mouseColumn(), -1);
    }

    void closeEditKeepsWhatWasTyped() {
        QTest::keyClick(grid.get(), Qt::Key_4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
        // The edit is closed by the program and committed at once: the text is in the cell without
        // a turn of the event queue.
        grid->closeEdit();
        QCOMPARE(grid->text(1, 0), std::string("42"));
        QCOMPARE(events.take(), QString("21 1,0\n22 \n24 1,0 42\n"));
    }

    void columnsMoveWithTheirCellsAndSettings() {
        grid->setText(1, 0, "a");
        grid->setText(1, 2, "c");
        grid->setColumnKey(2, "C");
        grid->setColumnList(2, "x|y");
        grid->setColumnAlignment(2, kAlignRightCentre);
        // Column 2 goes to the front and pushes column 0 to place 1, so "c" is found at 0 and "a"
        // at 1.
        grid->moveColumn(2, 0);
        QCOMPARE(grid->text(1, 0), std::string("c"));
        QCOMPARE(grid->text(1, 1), std::string("a"));
        QCOMPARE(grid->findColumnKey("C"), 0);
        QCOMPARE(grid->columnListOf(0), std::string("x|y"));
        QCOMPARE(grid->columnAlignmentOf(0), int(kAlignRightCentre));
        QCOMPARE(grid->item(1, 0)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        grid->moveColumn(0, 3);
        QCOMPARE(grid->findColumnKey("C"), 3);
        QCOMPARE(grid->text(1, 3), std::string("c"));
        QCOMPARE(grid->findColumnKey("nothing"), -1);
    }

    // A move rotates the columns between its two places alone: each column's cells, width, settings and
    // style go with it, and a column brought into the header column takes the header's style.
    void aMovedColumnTakesItsCellsWidthAndStyleAlong() {
        // Moving 4 to 1 puts column 4 at place 1 and shifts 1, 2 and 3 one place right, which
        // gives 0, 4, 1, 2, 3, 5. Moving 1 to 4 shifts 2, 3 and 4 left instead.
        const struct {
            int from;
            int to;
            std::vector<int> order; // the former column now at each place
        } cases[] = {
            {4, 1, {0, 4, 1, 2, 3, 5}}, {1, 4, {0, 2, 3, 4, 1, 5}}, {5, 0, {5, 0, 1, 2, 3, 4}},
            {0, 5, {1, 2, 3, 4, 5, 0}}, {2, 3, {0, 1, 3, 2, 4, 5}},
        };
        for (const auto& c : cases) {
            grid = std::make_unique<QtGrid>();
            grid->setColumns(6);
            grid->setRows(4);
            grid->setFixedRows(1);
            grid->setFixedColumns(1);
            for (int column = 0; column < 6; ++column) {
                // Widths from 600 to 1100 and texts such as "4/2" for column 4, row 2, differ from
                // column to column, so a width or cell left behind is noticed.
                grid->setColumnWidth(column, 600 + 100 * column);
                for (int row = 0; row < 4; ++row)
                    grid->setText(row, column, std::to_string(column) + "/" + std::to_string(row));
            }
            // The check boxes, the alignment and the colour sit on different columns, 2, 4 and 5,
            // so a mix-up of one setting is not hidden by another.
            grid->setColumnCheckBoxes(2, true);
            grid->setCheckState(2, 2, kChecked);
            grid->setColumnAlignment(4, kAlignRightCentre);
            grid->setBackColour(3, 5, 3, 5, 0x123456);
            // Read back in pixels before the move, because the width on screen depends on the font
            // and cannot be written down here.
            std::vector<int> widths;
            for (int column = 0; column < 6; ++column)
                widths.push_back(grid->columnWidth(column));

            grid->moveColumn(c.from, c.to);
            const QByteArray label = QByteArray::number(c.from) + " to " + QByteArray::number(c.to);
            for (int at = 0; at < 6; ++at) {
                const int was = c.order[static_cast<size_t>(at)];
                QVERIFY2(grid->columnWidth(at) == widths[static_cast<size_t>(was)], label);
                QVERIFY2(grid->hasCheckBoxesIn(at) == (was == 2), label);
                QVERIFY2(grid->columnAlignmentOf(at) == (was == 4 ? kAlignRightCentre : kAlignLeftCentre),
                         label);
                for (int row = 0; row < 4; ++row) {
                    QVERIFY2(grid->text(row, at) == std::to_string(was) + "/" + std::to_string(row), label);
                    // Whether a cell is a header depends on where it now stands, while its
                    // contents depend on the column it came from.
                    const bool fixed = row == 0 || at == 0;
                    QTableWidgetItem* item = grid->item(row, at);
                    QVERIFY2(bool(item->flags() & Qt::ItemIsEditable) == (!fixed && was != 2), label);
                    // A colour given to the cell itself wins over the header's colour, and that
                    // over the normal one. Moved from 5 to 0, the cell in row 3 keeps 0x123456
                    // inside the header column.
                    const uint32_t colour = was == 5 && row == 3 ? 0x123456
                                            : fixed              ? grid->fixedBackColour()
                                                                 : grid->normalBackColour();
                    QVERIFY2(grid->backColour(row, at) == colour, label);
                    QVERIFY2(item->background().color() == QColor(QRgb(colour)), label);
                    QVERIFY2(grid->checkState(row, at) == (was == 2 && row == 2 ? kChecked : kUnchecked),
                             label);
                    // A header cell is centred whatever alignment its column has; the column keeps
                    // that setting and shows it in its data rows.
                    const Qt::Alignment shown = fixed      ? Qt::AlignCenter
                                                : was == 4 ? Qt::AlignRight | Qt::AlignVCenter
                                                           : Qt::AlignLeft | Qt::AlignVCenter;
                    QVERIFY2(item->textAlignment() == int(shown), label);
                }
            }
        }
    }

    void columnsAddedOneAtATimeAreAllTheUserReaches() {
        // The grid keeps room to grow into; the user sees and reaches only the columns in use.
        for (int c = 5; c <= 9; ++c) {
            grid->setColumns(c);
            grid->setText(1, c - 1, "S" + std::to_string(c - 1));
        }
        QCOMPARE(grid->columns(), 9);
        grid->selectCell(1, 0);
        QTest::keyClick(grid.get(), Qt::Key_End);
        QCOMPARE(grid->cursorColumn(), 8);
        // Already in the last column, the key must not lead into the spare columns the table holds
        // behind it.
        QTest::keyClick(grid.get(), Qt::Key_Right);
        QCOMPARE(grid->cursorColumn(), 8);
        // Two pixels beyond the last column no column is found, although the table may hold more
        // of them.
        QCOMPARE(grid->columnAt(grid->cellRect(1, 8).right() + 2), -1);
        QCOMPARE(grid->text(1, 9), std::string());
        // Cut back and grown again, a column starts empty.
        grid->setColumns(6);
        grid->setColumns(9);
        // Column 5 was the last one kept by the cut to six, so its text survives; columns 6 to 8
        // were cut off and come back empty.
        QCOMPARE(grid->text(1, 5), std::string("S5"));
        QCOMPARE(grid->text(1, 6), std::string());
        QCOMPARE(grid->text(1, 8), std::string());
    }

    // Columns cut off are out of the user's reach and give the cursor back to the last column kept; columns
    // added to a grid of many rows keep every cell, the cursor and the scroll position.
    void cuttingAndGrowingColumnsKeepsCellsCursorAndView() {
        grid->setColumns(6);
        grid->setText(1, 5, "last");
        grid->selectCell(2, 5);
        grid->setColumns(4);
        // The cursor stood in column 5, which is gone: it keeps its row and falls back to column
        // 3, the last one left.
        QCOMPARE(grid->cursorRow(), 2);
        QCOMPARE(grid->cursorColumn(), 3);
        QTest::keyClick(grid.get(), Qt::Key_End);
        QCOMPARE(grid->cursorColumn(), 3);
        QCOMPARE(grid->columnAt(grid->cellRect(1, 3).right() + 2), -1);
        grid->setColumns(6);
        QCOMPARE(grid->text(1, 5), std::string());
        QCOMPARE(grid->columnWidth(5), grid->columnWidth(4));

        grid->setRows(300);
        grid->setColumnCheckBoxes(1, true);
        for (int r = 1; r < 300; ++r) {
            grid->setText(r, 0, std::to_string(r));
            grid->setCheckState(r, 1, r % 3 == 0 ? kChecked : kUnchecked);
        }
        grid->setBackColour(150, 2, 150, 2, 0x00FF00);
        grid->selectCell(250, 2);
        grid->scrollTo(grid->model()->index(250, 2));
        const int scrolled = grid->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        // The base class counts the columns the table really holds, spare ones included, while
        // columns() counts those in use. Asking for one more than it holds forces the table itself
        // to grow.
        const int held = grid->QTableWidget::columnCount();
        grid->setColumns(held + 1);
        QVERIFY(grid->QTableWidget::columnCount() > held);
        QCOMPARE(grid->columns(), held + 1);
        QCOMPARE(grid->cursorRow(), 250);
        QCOMPARE(grid->cursorColumn(), 2);
        QVERIFY(grid->selectionModel()->isSelected(grid->model()->index(250, 2)));
        // Growing the table must not jump back to the top for a user who has scrolled down.
        QCOMPARE(grid->verticalScrollBar()->value(), scrolled);
        for (int r = 1; r < 300; ++r) {
            QCOMPARE(grid->text(r, 0), std::to_string(r));
            QCOMPARE(grid->checkState(r, 1), r % 3 == 0 ? kChecked : kUnchecked);
        }
        QCOMPARE(grid->backColour(150, 2), uint32_t(0x00FF00));
        QVERIFY(grid->isFixedCell(0, 3));
        // Column number held is the first one newly made, so its header and data cells must have
        // been given their styles during the growth.
        QCOMPARE(grid->backColour(0, held), grid->fixedBackColour());
        QCOMPARE(grid->backColour(5, held), grid->normalBackColour());
    }

    void rowsCarryTheirDataAndFirstCell() {
        grid->setRowData(2, 7);
        grid->addRow(2, "new");
        QCOMPARE(grid->rows(), 6);
        QCOMPARE(grid->text(2, 0), std::string("new"));
        QCOMPARE(grid->rowData(2), 0);
        // The row inserted at 2 starts with the data 0, and the former row 2 takes its 7 along to
        // row 3.
        QCOMPARE(grid->rowData(3), 7);
        QCOMPARE(grid->findRow("new", 0, 0), 2);
        QCOMPARE(grid->findRow("new", 0, 3), -1);
        grid->removeRow(2);
        QCOMPARE(grid->rowData(2), 7);
        // Rows outside the grid are tolerated: removing one does nothing, reading one gives an
        // empty text, and writing to one is ignored.
        grid->removeRow(99);
        QCOMPARE(grid->rows(), 5);
        QCOMPARE(grid->text(99, 0), std::string());
        grid->setText(99, 0, "ignored");
    }

    void coloursAreKeptPerCell() {
        grid->setBackColour(1, 1, 2, 2, 0x123456);
        QCOMPARE(grid->backColour(2, 2), uint32_t(0x123456));
        // The colour is packed as red, green and blue from the high byte down: 0x123456 is red
        // 0x12, green 0x34 and blue 0x56.
        QCOMPARE(grid->item(2, 2)->background().color(), QColor(0x12, 0x34, 0x56));
        QCOMPARE(grid->backColour(3, 3), grid->normalBackColour());
        grid->setBackColour(1, 1, 2, 2, grid->normalBackColour());
        QCOMPARE(grid->backColour(1, 1), grid->normalBackColour());
    }

    void widthsAreGivenInTwipsOfTheDialogFont() {
        // A width in twips counts 90 to the average character of the grid's font, so 1440 twips are 16 of
        // them.
        grid->setColumnWidth(1, 1440);
        const QFontMetrics metrics(grid->font());
        const double average =
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
        // One pixel of tolerance, since the average is a fraction and the width a whole number.
        QVERIFY(std::abs(grid->columnWidth(1) - 16 * average) <= 1);
        // The placeholder of a file column still fits beside its button.
        grid->setColumnList(2, "...");
        grid->setColumnWidth(2, 2000);
        QVERIFY(grid->columnWidth(2) > grid->fontMetrics().horizontalAdvance("Browse for Filename") +
                                           grid->buttonRect(1, 2).width());
    }

    void aColumnIsNeverTooNarrowForItsTexts() {
        auto fits = [this](int column, const QString& text) {
            const int needed = grid->fontMetrics().horizontalAdvance(text);
            return grid->columnWidth(column) > needed;
        };
        // A width given before the title, and one given after it.
        grid->setColumnWidth(1, 900);
        grid->setText(0, 1, "Click here to Add Signals");
        QVERIFY(fits(1, "Click here to Add Signals"));
        grid->setText(0, 2, "Low Cycles");
        grid->setColumnWidth(2, 720);
        QVERIFY(fits(2, "Low Cycles"));
        // A text that fits keeps the width given; the text of a data row widens it as a title does.
        grid->setColumnWidth(3, 1440);
        const int given = grid->columnWidth(3);
        grid->setText(0, 3, "Pin");
        QCOMPARE(grid->columnWidth(3), given);
        grid->setText(1, 3, "PC = a_long_program_label");
        QVERIFY(fits(3, "PC = a_long_program_label"));
        // So does what the user types.
        grid->selectCell(2, 0);
        typeText("10-cycle clock on RB1");
        QVERIFY(fits(0, "10-cycle clock on RB1"));
        // A second header row counts too, and a column that is moved keeps its width.
        grid->setFixedRows(2);
        grid->setColumnWidth(0, 300);
        grid->setText(1, 0, "(Radix label)");
        QVERIFY(fits(0, "(Radix label)"));
        const int width = grid->columnWidth(1);
        grid->moveColumn(1, 3);
        QCOMPARE(grid->columnWidth(3), width);
        // A text of a megabyte from a hostile workbook makes no column a million pixels wide.
        grid->setText(0, 2, std::string(1 << 20, 'W'));
        grid->setText(3, 1, std::string(1 << 20, 'W'));
        // The bound is the width of the longest text the grid measures, made of W, with 40 pixels
        // for margins; a text of 1048576 letters must not go beyond it.
        const int capped =
            grid->fontMetrics().horizontalAdvance(QString(QtGrid::kLongestMeasuredText, 'W')) + 40;
        QVERIFY(grid->columnWidth(2) <= capped);
        QVERIFY(grid->columnWidth(1) <= capped);
    }

    void fittedColumnsHoldTheTextsOfEveryRow() {
        // The rows out of view count as much as those in view.
        grid->setRows(200);
        grid->setText(0, 1, "RA0");
        grid->setText(150, 1, "a text far down the column");
        // Starts the column at a generous width, so that the fitting has to set it from the texts
        // and not merely widen it.
        grid->setColumnWidth(1, 5000);
        grid->fitColumnWidths(1, 1);
        const int needed = grid->fontMetrics().horizontalAdvance("a text far down the column");
        QVERIFY(grid->columnWidth(1) > needed);
        QVERIFY(grid->columnWidth(1) < needed + 40);
    }

    void aListEditorShowsItsItemsWholeInANarrowColumn() {
        // The column stands at the grid's right edge.
        grid->setColumnWidth(0, 5000);
        grid->setColumnWidth(3, 300);
        grid->setColumnList(3, "cyc\tInstruction Cycles|h:m:s\tHours:Minutes:Seconds");
        grid->selectCell(1, 3);
        QTest::keyClick(grid.get(), Qt::Key_F2);
        GridListEditor* editor = listEditor();
        QVERIFY(editor);
        QVERIFY(editor->width() >= editor->sizeHint().width());
        QVERIFY(editor->width() > grid->columnWidth(3));
        // At the grid's right edge it reaches to the left instead.
        QVERIFY(grid->viewport()->rect().contains(editor->geometry()));
        QVERIFY(editor->x() < grid->cellRect(1, 3).x());
        grid->closeEdit();
    }

    void cellsKeepBytesThatAreNoUtf8() {
        // A workbook may hold 8-bit text of a code page such as Windows-1252 instead of UTF-8.
        const std::string latin1 = "Temp\xE9rature \xB5s";
        // The bytes E9 and B5 are not valid UTF-8 where they stand, so they are shown as the
        // Latin-1 letters, while text() must still return the original bytes.
        grid->setText(1, 1, latin1);
        QCOMPARE(grid->text(1, 1), latin1);
        QCOMPARE(grid->item(1, 1)->text(), QString::fromUtf8("Temp\u00E9rature \u00B5s"));
        // The literal is split before the "e" because a hex escape takes in whatever hex digits
        // follow: "\x9Fe" would be read as one number.
        grid->setText(1, 2,
                      "Gr\xC3\xBC\xC3\x9F"
                      "e");
        QCOMPARE(grid->item(1, 2)->text(), QString::fromUtf8("Gr\u00FC\u00DFe"));
        QCOMPARE(grid->text(1, 2), std::string("Gr\xC3\xBC\xC3\x9F"
                                               "e"));
        // What the user types replaces them.
        grid->selectCell(1, 1);
        typeText("Cafe");
        QCOMPARE(grid->text(1, 1), std::string("Cafe"));
    }

    void rowsInsertedAmongTheHeaderRowsShiftTheirStyle() {
        grid->setFixedRows(2);
        grid->setText(1, 1, "second title");
        // The number of header rows stays 2, so the new row at 1 becomes a header and the one that
        // stood there slides out to row 2.
        grid->addRow(1, "new title");
        QVERIFY(grid->isFixedCell(1, 1));
        QCOMPARE(grid->backColour(1, 1), grid->fixedBackColour());
        QVERIFY(!(grid->item(1, 1)->flags() & Qt::ItemIsEditable));
        // The former second title row is now the first data row.
        QCOMPARE(grid->text(2, 1), std::string("second title"));
        QCOMPARE(grid->backColour(2, 1), grid->normalBackColour());
        QVERIFY(grid->item(2, 1)->flags() & Qt::ItemIsEditable);
        // Taking away the first title moves the rest up, and "second title" is a header again,
        // with its colour and without the editable flag.
        grid->removeRow(0);
        QCOMPARE(grid->text(1, 1), std::string("second title"));
        QCOMPARE(grid->backColour(1, 1), grid->fixedBackColour());
        QVERIFY(!(grid->item(1, 1)->flags() & Qt::ItemIsEditable));
    }

    void hoverShowsAPointingHand() {
        grid->setHover(1);
        QCOMPARE(grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
        grid->setHover(0);
        QCOMPARE(grid->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    // The operations the pages call, in random order on this grid and on the grid in memory that the
    // pages' tests run on: both hold the same cells, keys, row data, check states and colours after every
    // step, whatever rows and columns came and went or moved.
    void pageOperationsLeaveTheSameCellsAsTheGridInMemory() {
        // Without a listener nothing can veto or interfere; this test compares contents, not
        // events.
        grid->setListener(nullptr);
        MemoryGrid memory;
        // The fixed seed gives the same steps in each run, so a failure can be repeated.
        std::mt19937 random(20261221);
        // A number from 0 to n - 1, or 0 when n is 0 or less, which avoids a remainder by zero.
        auto below = [&random](int n) {
            return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n));
        };
        std::vector<Grid*> both{grid.get(), &memory};
        for (Grid* g : both) {
            // The grid from init already has rows and columns, so both are emptied first to start
            // from the same state.
            g->setRows(0);
            g->setColumns(0);
            g->setColumns(4);
            g->setRows(6);
            g->setFixedRows(1);
            g->setColumnCheckBoxes(0, true);
        }
        int serial = 0;
        for (int step = 0; step < 3000; ++step) {
            const int rows = memory.rows();
            const int columns = memory.columns();
            // The bound includes the row count itself, so some calls name a row just past the end;
            // both grids must treat these alike. The same holds for the column.
            const int r = below(rows + 1);
            const int c = below(columns + 1);
            // The pages move only the columns right of the first, their check boxes staying in column 0.
            const int from = 1 + below(columns - 1);
            const int to = 1 + below(columns - 1);
            // The number rises with each step, so a stale text cannot pass for the new one.
            const std::string text = "t" + std::to_string(++serial);
            // The numbers 9, 10 and 11 have no case of their own and fall to setText, which makes
            // up about a quarter of the steps. The random numbers are drawn before the loop over
            // the grids, so both receive the same call.
            const int op = below(12);
            std::string what = std::to_string(op) + " " + std::to_string(r) + "," + std::to_string(c);
            // A change of -2 to 2 rows or columns; the calls below keep at least one.
            const int grown = below(5) - 2;
            for (Grid* g : both) {
                switch (op) {
                case 0:
                    g->setRows(std::max(1, rows + grown));
                    break;
                case 1:
                    g->setColumns(std::max(1, columns + grown));
                    break;
                case 2:
                    g->moveColumn(from, to);
                    break;
                case 3:
                    g->addRow(r, text);
                    break;
                case 4:
                    g->removeRow(r);
                    break;
                case 5:
                    g->setColumnKey(c, text);
                    break;
                case 6:
                    g->setRowData(r, serial);
                    break;
                case 7:
                    g->setCheckState(r, 0, serial % 2 ? kChecked : kUnchecked);
                    break;
                case 8:
                    g->setBackColour(r, c, r + 1, c, 0x102030u + static_cast<uint32_t>(serial));
                    break;
                default:
                    g->setText(r, c, text);
                    break;
                }
            }
            QCOMPARE(grid->rows(), memory.rows());
            QCOMPARE(grid->columns(), memory.columns());
            for (int row = 0; row < memory.rows(); ++row) {
                QCOMPARE(grid->rowData(row), memory.rowData(row));
                QVERIFY2(grid->checkState(row, 0) == memory.checkState(row, 0),
                         (what + " row " + std::to_string(row)).c_str());
                for (int column = 0; column < memory.columns(); ++column) {
                    QVERIFY2(grid->text(row, column) == memory.text(row, column),
                             (what + " cell " + std::to_string(row) + "," + std::to_string(column)).c_str());
                    // The two grids name an uncoloured cell differently: the one on screen answers
                    // with its header or normal colour. Colours are therefore compared where one
                    // was set.
                    if (memory.backColour(row, column) != MemoryGrid::kNormalColour)
                        QCOMPARE(grid->backColour(row, column), memory.backColour(row, column));
                }
            }
            // Keys are compared by the place at which each grid finds them, which also covers the
            // columns that have no key.
            for (int column = 0; column < memory.columns(); ++column) {
                const std::string key = memory.columnKey(column);
                QCOMPARE(grid->findColumnKey(key), memory.findColumnKey(key));
            }
        }
    }
};

// Supplies main with the application object that widgets need. The include after it brings in the
// code generated by moc, which is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(QtGridTest)
#include "QtGridTest.moc"
