// The builder driven by the keyboard alone: TAB and Shift+TAB through the tab strip, every page's controls
// and the builder's buttons; the Clock page's groups reached and used without a mouse; the grid showing
// its cursor as soon as it has the focus.
#include "BuilderFixture.h"
#include "ClockStimulusPage.h"
#include "PinRegActionsPage.h"
#include "QtGrid.h"
#include "QtUserActions.h"
#include "SignalPickerWindow.h"
#include "Workbook.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>

using namespace stimforge;
using stimforge::testing::BuilderFixture;
using stimforge::testing::waitForMnemonicClick;

class BuilderKeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BuilderFixture> builder;

    QTabBar* strip() const { return builder->window()->tabWidget()->tabBar(); }
    static QString nameOf(QWidget* widget) {
        if (!widget)
            return QStringLiteral("(none)");
        if (qobject_cast<QTabBar*>(widget))
            return QStringLiteral("strip");
        return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                              : widget->objectName();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // Presses TAB (or Shift+TAB) `count` times and names where the focus stood after each.
    QString walk(int count, bool backwards = false) {
        QStringList seen;
        for (int i = 0; i < count; ++i) {
            press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            seen << nameOf(QApplication::focusWidget());
        }
        return seen.join(' ');
    }
    QtGrid* grid(int tab, int id) const { return builder->page(tab)->qtGrid(id); }
    // Keys typed one at a time to whatever has the focus: the first opens a cell's editor, which takes
    // the rest.
    void typeKeys(const QString& keys) {
        for (QChar key : keys) {
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
            QCoreApplication::processEvents();
        }
    }
    // A key pressed as a user presses it: what it set going (an editor's Return commits its text only
    // once the event loop runs) has happened before the next key.
    void settle(Qt::Key key) {
        press(key);
        QCoreApplication::processEvents();
    }
    // The texts of rows from..to of a grid, cells separated by "|", rows by newlines.
    static QString rowTexts(QtGrid* g, int from, int to) {
        QStringList rows;
        for (int r = from; r <= to; ++r) {
            QStringList cells;
            for (int c = 0; c < g->columns(); ++c)
                cells << QString::fromStdString(g->text(r, c));
            rows << cells.join('|');
        }
        return rows.join('\n');
    }
    // Presses the key and names the modal dialog it opened (closed again at once), or "(none)".
    QString dialogOpenedBy(Qt::Key key) {
        QString opened = QStringLiteral("(none)");
        {
            // A key that opens nothing returns at once and leaves the wait to go with the scope.
            HelperScope scope;
            onNextModal<QDialog>([&opened](QDialog* dialog) {
                opened = QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            });
            press(key);
        }
        return activate(builder->window()) ? opened : QStringLiteral("(the builder stayed inactive)");
    }

    // Whether the cell is drawn in the highlight colour (which the style may shade), looked at above its
    // text.
    static bool highlighted(QtGrid* g, int row, int column) {
        const QRect cell = g->cellRect(row, column);
        const QColor shown = g->viewport()->grab().toImage().pixelColor(cell.left() + 2, cell.top() + 3);
        const QColor highlight = g->palette().color(QPalette::Active, QPalette::Highlight);
        return std::abs(shown.hsvHue() - highlight.hsvHue()) <= 10 &&
               shown.hsvSaturation() >= highlight.hsvSaturation() / 2;
    }

private Q_SLOTS:
    void init() {
        builder = std::make_unique<BuilderFixture>();
        QVERIFY(builder->shown());
    }
    void cleanup() { builder.reset(); }

    void tabWalksAPageFromTheStripToTheButtonsAndShiftTabBack_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("stops");
        QTest::newRow("Pin / Register Actions") << 0 << "grid545 id547 id243 grid524";
        QTest::newRow("Advanced Pin / Register") << 1 << "grid540 grid542";
        QTest::newRow("Clock Stimulus") << 2 << "grid507";
        QTest::newRow("Register Injection") << 3 << "grid506";
        QTest::newRow("Register Trace") << 4 << "grid531";
    }
    void tabWalksAPageFromTheStripToTheButtonsAndShiftTabBack() {
        QFETCH(int, tab);
        QFETCH(QString, stops);
        builder->window()->selectTab(tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(strip()));
        const QString buttons = "id466 id543 id468 id2 id216";
        const QString forward = stops + " " + buttons + " strip";
        const int steps = static_cast<int>(forward.count(' ')) + 1;
        QCOMPARE(walk(steps), forward);
        QStringList back = forward.split(' ');
        std::reverse(back.begin(), back.end());
        back.removeFirst();
        back << "strip";
        QCOMPARE(walk(steps, true), back.join(' '));
    }

    void theClockGroupsAreReachedAndUsedWithTheKeyboardAlone() {
        // The Clock tab is chosen on the strip, and TAB goes into its grid.
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        QCOMPARE(builder->window()->currentTab(), 2);
        QCOMPARE(walk(1), QString("grid507"));
        QtGrid* clock = grid(2, ClockStimulusPage::kGridId);
        // To the Begin cell of the second row; Return there opens the Begin group.
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Right);
        QCOMPARE(clock->cursorRow(), 2);
        QCOMPARE(clock->cursorColumn(), ClockStimulusPage::kBegin);
        press(Qt::Key_Return);
        // The group is one stop at its chosen kind ("PC = blink"), then the box of the kind; the End
        // group is closed.
        QCOMPARE(walk(3), QString("id482 id515 id466"));
        // An arrow key chooses the next kind; its edit takes the value and TAB hands it to the cell.
        QCOMPARE(walk(2, true), QString("id515 id482"));
        press(Qt::Key_Down);
        QCOMPARE(nameOf(QApplication::focusWidget()), QString("id483"));
        QCOMPARE(walk(1), QString("id255"));
        QTest::keyClicks(QApplication::focusWidget(), "250");
        QCOMPARE(walk(1), QString("id466"));
        QCOMPARE(clock->text(2, ClockStimulusPage::kBegin), std::string("250 cyc"));
        // Back into the grid, to the End cell, whose group opens as well.
        QCOMPARE(walk(3, true), QString("id255 id483 grid507"));
        press(Qt::Key_Right);
        press(Qt::Key_Return);
        QCOMPARE(walk(5), QString("id483 id255 id490 id256 id466"));
    }

    void f4PressesTheButtonOfTheColumnThatAddsSignalsAndOfAFileColumn() {
        // The Pin / Register Actions page: the column after the signals.
        QCOMPARE(walk(4), QString("grid545 id547 id243 grid524"));
        QtGrid* actions = grid(0, PinRegActionsPage::kActionsGridId);
        press(Qt::Key_Down);
        press(Qt::Key_End);
        QCOMPARE(actions->text(0, actions->cursorColumn()), std::string("Click here to Add Signals"));
        QCOMPARE(dialogOpenedBy(Qt::Key_F4), QString("stimforge::SignalPickerWindow"));
        // The Register Injection page: the first move below the rows makes one, the next enters it.
        builder->window()->selectTab(3);
        QCOMPARE(walk(1), QString("grid506"));
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Right);
        QtGrid* files = grid(3, 506);
        QCOMPARE(files->text(files->cursorRow(), files->cursorColumn()), std::string("Browse for Filename"));
        QCOMPARE(dialogOpenedBy(Qt::Key_F4), QString("QFileDialog"));
        // Elsewhere F4 opens nothing.
        press(Qt::Key_Left);
        QCOMPARE(dialogOpenedBy(Qt::Key_F4), QString("(none)"));
    }

    // A dialog opened from a cell with F4 gives the focus back to the grid when it closes, on the cell it
    // was opened from, whichever way it closed.
    void theGridHasTheFocusAgainAfterADialogOfF4() {
        const struct {
            int tab;
            int gridId;
            int down;
            int right; // -1: to the last column
            bool accept;
        } cases[] = {{0, PinRegActionsPage::kActionsGridId, 1, -1, true},
                     {0, PinRegActionsPage::kActionsGridId, 1, -1, false},
                     {1, 540, 2, -1, true},
                     {1, 540, 2, -1, false},
                     {3, 506, 2, 4, false}};
        for (const auto& c : cases) {
            builder->window()->selectTab(c.tab);
            QtGrid* g = grid(c.tab, c.gridId);
            g->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < c.down; ++i)
                press(Qt::Key_Down);
            if (c.right < 0)
                press(Qt::Key_End);
            for (int i = 0; i < c.right; ++i)
                press(Qt::Key_Right);
            const int row = g->cursorRow();
            const int column = g->cursorColumn();
            QVERIFY(!g->isFixedCell(row, column));
            bool opened = false;
            {
                HelperScope scope;
                onNextModal<QDialog>([&opened, &c](QDialog* dialog) {
                    opened = true;
                    c.accept ? dialog->accept() : dialog->reject();
                });
                press(Qt::Key_F4);
            }
            QVERIFY(opened);
            QVERIFY(activate(builder->window()));
            QCOMPARE(nameOf(QApplication::focusWidget()), g->objectName());
            QCOMPARE(g->cursorRow(), row);
            QCOMPARE(g->cursorColumn(), column);
        }
    }

    // Down in a cell being edited ends the edit before the page rules on the move: on the Register Trace
    // page a label emptied so gets "(optional)" as after Return, where the editor used to stay open
    // with the cell unchanged behind it.
    void downInAnEditedCellEndsTheEditBeforeThePageRulesOnTheMove() {
        builder->window()->selectTab(4);
        QCOMPARE(walk(1), QString("grid531"));
        QtGrid* trace = grid(4, 531);
        // The first move below the rows makes one, the next enters it.
        settle(Qt::Key_Down);
        settle(Qt::Key_Down);
        QCOMPARE(trace->cursorRow(), 1);
        typeKeys("lbl");
        settle(Qt::Key_Return);
        QCOMPARE(trace->text(1, 0), std::string("lbl"));
        settle(Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        settle(Qt::Key_Backspace);
        settle(Qt::Key_Down);
        QVERIFY(!trace->isEditing());
        QCOMPARE(trace->text(1, 0), std::string("(optional)"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(trace));
    }

    void theGridShowsItsCursorOnceItHasTheFocus() {
        // Before the user's first move the cursor stands on the grid's first cell, a header cell.
        QtGrid* units = grid(0, PinRegActionsPage::kUnitsGridId);
        QVERIFY(!highlighted(units, 0, 0));
        QCOMPARE(walk(1), QString("grid545"));
        QVERIFY(highlighted(units, units->cursorRow(), units->cursorColumn()));
        // A data cell the cursor stands on shows too, and only while the grid has the focus.
        press(Qt::Key_Right);
        QCOMPARE(units->cursorColumn(), 1);
        QVERIFY(highlighted(units, 0, 1));
        QVERIFY(!highlighted(units, 0, 0));
        QCOMPARE(walk(1), QString("id547"));
        QtGrid* actions = grid(0, PinRegActionsPage::kActionsGridId);
        QVERIFY(!highlighted(actions, actions->cursorRow(), actions->cursorColumn()));
        QCOMPARE(walk(2), QString("id243 grid524"));
        QVERIFY(highlighted(actions, actions->cursorRow(), actions->cursorColumn()));
    }

    void editsByKeyboardLandInTheirCellsAndLoadBackAsShown() {
        // The Pin / Register Actions grid of the loaded workbook: PORTB and RA0, one row at 10 cycles.
        QCOMPARE(walk(4), QString("grid545 id547 id243 grid524"));
        QtGrid* actions = grid(0, PinRegActionsPage::kActionsGridId);
        settle(Qt::Key_Down);
        QCOMPARE(actions->cursorRow(), 2);
        // A second row by typing: its time, then each signal's value, Return ending each edit.
        settle(Qt::Key_Down);
        typeKeys("030");
        settle(Qt::Key_Return);
        settle(Qt::Key_Right);
        typeKeys("a");
        settle(Qt::Key_Return);
        settle(Qt::Key_Right);
        typeKeys("0");
        settle(Qt::Key_Return);
        // A third, and a text the cell refuses, which leaves it as it was.
        settle(Qt::Key_Down);
        settle(Qt::Key_Home);
        typeKeys("50");
        settle(Qt::Key_Return);
        settle(Qt::Key_Right);
        typeKeys("&");
        {
            HelperScope scope;
            onNextModal<QDialog>([](QDialog* dialog) { dialog->accept(); });
            settle(Qt::Key_Return);
        }
        QVERIFY(activate(builder->window()));
        QCOMPARE(rowTexts(actions, 2, 5), QString("10|01|1|\n30|0A|0|\n50|0||\n|||"));
        // The first row goes with the Delete Row button, reached by TAB alone.
        settle(Qt::Key_Up);
        settle(Qt::Key_Up);
        QCOMPARE(actions->cursorRow(), 2);
        QCOMPARE(walk(2), QString("id466 id543"));
        settle(Qt::Key_Space);
        QCOMPARE(rowTexts(actions, 2, 4), QString("30|0A|0|\n50|0||\n|||"));
        // Saved and loaded again, the page shows the same rows.
        Workbook workbook(builder->control().core());
        const std::string saved = workbook.workbookText();
        QVERIFY(workbook.LoadWorkbookText(builder->control().core().workbookPath(), saved));
        QCOMPARE(rowTexts(actions, 0, 4),
                 QString("Time|PORTB|RA0|Click here to Add Signals\n(dec)|(hex)|(bin)|\n"
                         "30|0A|0|\n50|0||\n|||"));
        QCOMPARE(workbook.workbookText(), saved);
    }

    // A button's mnemonic pressed while a cell is being edited: the button acts on what the user typed,
    // which the cell holds once the edit ends, not on the text the cell had before.
    void aMnemonicPressedWhileEditingActsOnTheTypedText() {
        const struct {
            const char* name;
            Qt::Key key;
            const char* rows; // rows 2 to 4 of the Pin / Register Actions grid afterwards
            bool saved;       // the workbook file holds the typed row
        } cases[] = {{"delete row", Qt::Key_D, "10|01|1|\n|||\n|||", false},
                     {"save", Qt::Key_S, "10|01|1|\n30|||\n|||", true}};
        for (const auto& c : cases) {
            init();
            QCOMPARE(walk(4), QString("grid545 id547 id243 grid524"));
            QtGrid* actions = grid(0, PinRegActionsPage::kActionsGridId);
            settle(Qt::Key_Down);
            settle(Qt::Key_Down);
            QCOMPARE(actions->cursorRow(), 3);
            typeKeys("30");
            QVERIFY(actions->isEditing());
            QTest::keyClick(builder->window(), c.key, Qt::AltModifier);
            QVERIFY(waitForMnemonicClick(builder->window()));
            QVERIFY2(!actions->isEditing(), c.name);
            // The user goes on where he was.
            QCOMPARE(nameOf(QApplication::focusWidget()), QString("grid524"));
            QCOMPARE(rowTexts(actions, 2, 4), QString::fromLatin1(c.rows));
            QFile file(QString::fromStdString(builder->control().core().workbookPath()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY2(text.contains("--\n30\n\n\n--\n") == c.saved, qPrintable(text));
            cleanup();
        }
    }

    // Save by its mnemonic while the focus is in a control that applies its value on leaving: the saved
    // workbook holds the value as applied.
    void saveByItsMnemonicTakesTheValueOfTheControlBeingTyped() {
        // The repeat value: "0" becomes "1".
        QCOMPARE(walk(3), QString("grid545 id547 id243"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        typeKeys("0");
        QTest::keyClick(builder->window(), Qt::Key_S, Qt::AltModifier);
        QVERIFY(waitForMnemonicClick(builder->window()));
        QFile file(QString::fromStdString(builder->control().core().workbookPath()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY2(text.contains("## PINREGACTIONS\ncyc\n1\n"), qPrintable(text));
        // The Clock page's cycle edit of the Begin group.
        builder->window()->selectTab(2);
        QCOMPARE(walk(1), QString("grid507"));
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Right);
        press(Qt::Key_Return);
        QCOMPARE(walk(1), QString("id482"));
        press(Qt::Key_Down);
        QCOMPARE(walk(1), QString("id255"));
        QTest::keyClicks(QApplication::focusWidget(), "250");
        QTest::keyClick(builder->window(), Qt::Key_S, Qt::AltModifier);
        QVERIFY(waitForMnemonicClick(builder->window()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains("\nRA2\n250 cyc\n1000 cyc\n"), qPrintable(text));
    }

    // Ctrl+TAB and Ctrl+Shift+TAB switch the page from wherever the focus stands in the builder: a cell
    // being edited ends its edit first, as on leaving the cell, and the page rules on the typed text
    // (a label already in use is refused with its message) before the next page shows.
    void ctrlTabSwitchesThePageFromAnyControl() {
        enum class From { TextCell, ListCell, Button, CycleEdit };
        const struct {
            const char* name;
            From from;
            const char* typed;
            bool backwards;
            int tab;             // the page shown afterwards
            const char* cell;    // the Clock grid's cell (2, 0) afterwards; for CycleEdit the Begin cell
            const char* message; // the message seen, empty for none
        } cases[] = {
            {"a new label", From::TextCell, "lbl", false, 3, "lbl", ""},
            {"a new label, backwards", From::TextCell, "lbl", true, 1, "lbl", ""},
            {"a label in use", From::TextCell, "clk", false, 3, "",
             "TSL Generator: This label is already being used."},
            {"the pin list", From::ListCell, "", false, 3, "", ""},
            {"a button", From::Button, "", false, 3, "", ""},
            {"a button, backwards", From::Button, "", true, 1, "", ""},
            {"the cycle edit", From::CycleEdit, "250", false, 3, "250 cyc", ""},
        };
        for (const auto& c : cases) {
            init();
            builder->window()->selectTab(2);
            QCOMPARE(walk(1), QString("grid507"));
            QtGrid* clock = grid(2, ClockStimulusPage::kGridId);
            settle(Qt::Key_Down);
            settle(Qt::Key_Down);
            switch (c.from) {
            case From::TextCell:
                settle(Qt::Key_Home);
                typeKeys(QString::fromLatin1(c.typed));
                QVERIFY2(clock->isEditing(), c.name);
                break;
            case From::ListCell:
                // The pin list opens at once; Escape closes the list and leaves its editor open.
                settle(Qt::Key_Return);
                QTRY_VERIFY(QApplication::activePopupWidget());
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
                QTRY_VERIFY(!QApplication::activePopupWidget());
                QVERIFY2(clock->isEditing(), c.name);
                break;
            case From::Button:
                QCOMPARE(walk(1), QString("id466"));
                break;
            case From::CycleEdit:
                for (int i = 0; i < 4; ++i)
                    press(Qt::Key_Right);
                press(Qt::Key_Return);
                QCOMPARE(walk(1), QString("id482"));
                press(Qt::Key_Down);
                QCOMPARE(walk(1), QString("id255"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
                typeKeys(QString::fromLatin1(c.typed));
                break;
            }
            QStringList seen;
            {
                HelperScope scope;
                auto answered = answerBox(QMessageBox::Ok, &seen);
                if (c.backwards)
                    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                else
                    press(Qt::Key_Tab, Qt::ControlModifier);
                QCoreApplication::processEvents();
            }
            QVERIFY(activate(builder->window()));
            QVERIFY2(!clock->isEditing(), c.name);
            QVERIFY2(builder->window()->currentTab() == c.tab, c.name);
            QCOMPARE(seen.join('\n'), QString::fromLatin1(c.message));
            const int column = c.from == From::CycleEdit ? ClockStimulusPage::kBegin : 0;
            QCOMPARE(QString::fromStdString(clock->text(2, column)), QString::fromLatin1(c.cell));
            QCOMPARE(nameOf(QApplication::focusWidget()), QString("strip"));
            cleanup();
        }
    }

    // Escape in each of the builder's dialogs and boxes closes it as its Cancel (or No) does: the workbook,
    // the pages, the files and the window stay as they were, and no further dialog follows.
    void escapeInADialogChangesNothing() {
        enum class Opening {
            ExitQuestion,
            OkQuestion,
            OpenRequestQuestion,
            LoadQuestion,
            LoadFileDialog,
            TslFileDialog,
            Picker,
            InjectionFileDialog
        };
        const struct {
            const char* name;
            Opening opening;
            const char* dialogs; // the dialogs met, in order; every one but the last is answered Return
        } cases[] = {
            {"the save question of Exit", Opening::ExitQuestion, "QMessageBox"},
            {"the save question of OK", Opening::OkQuestion, "QMessageBox"},
            {"the save question of the host's Open request", Opening::OpenRequestQuestion, "QMessageBox"},
            {"the question before loading", Opening::LoadQuestion, "QMessageBox"},
            {"the file dialog of loading", Opening::LoadFileDialog, "QMessageBox QFileDialog"},
            {"the file dialog of Generate", Opening::TslFileDialog, "QFileDialog"},
            {"the signal picker", Opening::Picker, "stimforge::SignalPickerWindow"},
            {"the file dialog of an injection", Opening::InjectionFileDialog, "QFileDialog"},
        };
        for (const auto& c : cases) {
            init();
            Workbook workbook(builder->control().core());
            if (c.opening == Opening::InjectionFileDialog) {
                // A row whose file is still to be chosen, its file cell under the cursor.
                builder->window()->selectTab(3);
                QCOMPARE(walk(1), QString("grid506"));
                press(Qt::Key_Down);
                press(Qt::Key_Down);
                for (int i = 0; i < 4; ++i)
                    press(Qt::Key_Right);
            }
            if (c.opening == Opening::Picker) {
                QCOMPARE(walk(4), QString("grid545 id547 id243 grid524"));
                press(Qt::Key_Down);
                press(Qt::Key_End);
            }
            const std::string before = workbook.workbookText();
            const QStringList files =
                QDir(QFileInfo(QString::fromStdString(builder->control().core().workbookPath()))
                         .absolutePath())
                    .entryList(QDir::Files);
            QStringList met;
            const QStringList expected = QString::fromLatin1(c.dialogs).split(' ');
            {
                HelperScope scope;
                std::function<void()> answerNext = [&] {
                    onNextModal<QDialog>([&](QDialog* dialog) {
                        met << QString::fromLatin1(dialog->metaObject()->className());
                        const bool last = met.size() >= expected.size();
                        // The picker is given a signal first: Escape drops it with the rest.
                        if (auto* picker = qobject_cast<SignalPickerWindow*>(dialog)) {
                            picker->availableList()->setFocus();
                            QTest::keyClick(picker->availableList(), Qt::Key_End);
                            QTest::keyClick(picker->availableList(), Qt::Key_Tab);
                            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                            if (picker->selectedList()->count() != 3)
                                met << "(no signal added)";
                        }
                        QWidget* focus = QApplication::focusWidget();
                        QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog,
                                        last ? Qt::Key_Escape : Qt::Key_Return);
                        if (dialog->isVisible()) {
                            met << "(still open)";
                            dialog->reject();
                        } else if (!last) {
                            answerNext();
                        }
                    });
                };
                answerNext();
                switch (c.opening) {
                case Opening::ExitQuestion:
                    QTest::keyClick(strip(), Qt::Key_Escape);
                    break;
                case Opening::OkQuestion:
                    QTest::keyClick(strip(), Qt::Key_Return);
                    break;
                case Opening::OpenRequestQuestion:
                    builder->control().SetWorkbookModeParam(1, nullptr);
                    break;
                case Opening::LoadQuestion:
                case Opening::LoadFileDialog:
                    builder->control().command(StimforgeDlg::kLoadCommand);
                    break;
                case Opening::TslFileDialog:
                    QTest::keyClick(builder->window(), Qt::Key_G, Qt::AltModifier);
                    QTest::qWait(300);
                    break;
                case Opening::Picker:
                case Opening::InjectionFileDialog:
                    press(Qt::Key_F4);
                    break;
                }
                QCoreApplication::processEvents();
            }
            QVERIFY2(activate(builder->window()), c.name);
            QCOMPARE(met, expected);
            QVERIFY2(workbook.workbookText() == before, c.name);
            QVERIFY2(QDir(QFileInfo(QString::fromStdString(builder->control().core().workbookPath()))
                              .absolutePath())
                             .entryList(QDir::Files) == files,
                     c.name);
            QVERIFY2(builder->window()->isVisible(), c.name);
            cleanup();
        }
    }

    void pastedTextsKeepTheirCellOrAreRefusedWhole() {
        // Clipboard texts pasted into a cell's editor: a line end would split the cell on the next load
        // and is refused with the cell kept; a tab stays inside the one cell, whose value rule takes it as
        // any other character that is no hexadecimal digit, and the next cell keeps its value.
        QCOMPARE(walk(4), QString("grid545 id547 id243 grid524"));
        QtGrid* actions = grid(0, PinRegActionsPage::kActionsGridId);
        settle(Qt::Key_Down);
        settle(Qt::Key_Right);
        QCOMPARE(actions->cursorColumn(), 1);
        const struct {
            const char* clipboard;
            const char* kept;
            bool refused;
        } cases[] = {{"1F\n2E", "01", true}, {"2\r\n", "01", true}, {"3\t4", "04", false}};
        for (const auto& c : cases) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
            settle(Qt::Key_Return);
            QVERIFY(actions->isEditing());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
            bool messageShown = false;
            {
                HelperScope scope;
                onNextModal<QDialog>([&messageShown](QDialog* dialog) {
                    messageShown = true;
                    dialog->accept();
                });
                settle(Qt::Key_Return);
            }
            QVERIFY(activate(builder->window()));
            QCOMPARE(messageShown, c.refused);
            QCOMPARE(QString::fromStdString(actions->text(2, 1)), QString::fromLatin1(c.kept));
            QCOMPARE(QString::fromStdString(actions->text(2, 2)), QString("1"));
        }
    }
};

QTEST_MAIN(BuilderKeyboardTest)
#include "BuilderKeyboardTest.moc"
