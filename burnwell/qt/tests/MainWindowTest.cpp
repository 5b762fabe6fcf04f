// The main window driven as a user would, on the simulated box: open a HEX file, choose a device, write,
// read, verify and erase; cancel through the progress window; the verify panel; RunMode's debug window.
#include "DebugWindow.h"
#include "ProgressWindow.h"
#include "QtHarness.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>

// Each test builds its own QtHarness, with its own box, port, settings and window, so the tests
// share no fields and can run in any order. The static helpers sit under plain private because
// QtTest runs the private slots; a slot whose name ends in _data is not a test but fills the rows
// for the test of the same name.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // The helpers say what went wrong and return false; the test's QVERIFY around the call then stops it.
    static bool historyHas(MainWindow& w, const QString& line) {
        // Compares whole lines, case included, so "... ok" is not found in "... Verify Ok" and a
        // line with further text behind it does not count either. Tests that expect a line to be
        // absent rely on this.
        return boxText(&w, "Memo_history").split('\n').contains(line);
    }
    // Picks the device with the arrow keys rather than by setting the index, so the list changes
    // as it does under a user's hands. An empty list passes both loops at once, its index being
    // -1, and ends in the warning.
    static bool chooseDevice(MainWindow& w, const QString& name) {
        auto* combo = w.findChild<QComboBox*>("combo_devices");
        if (!combo) {
            qWarning("no device list");
            return false;
        }
        combo->setFocus();
        // The start position is unknown, so the search runs down to the last entry and then up to
        // the first. With five entries, the third current and the first wanted, Down moves the
        // index 2 to 3 to 4, and Up then brings it from 4 back to 0.
        while (combo->currentText() != name && combo->currentIndex() < combo->count() - 1)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentText() != name && combo->currentIndex() > 0)
            QTest::keyClick(combo, Qt::Key_Up);
        if (combo->currentText() != name) {
            qWarning("the device list has no %s", qPrintable(name));
            return false;
        }
        return true;
    }
    // The first line of the image boxes that their width cuts off, or an empty string.
    static QString cutImageLine(MainWindow& w) {
        // Memo1 and Memo_data are multi-line boxes, whose usable width is the viewport less the
        // document margin on both sides. Measuring the text in the box's own font avoids any
        // dependence on scroll bars or on how the box wraps.
        for (const char* name : {"Memo1", "Memo_data"}) {
            auto* box = w.findChild<QPlainTextEdit*>(name);
            const int room = box->viewport()->width() - 2 * int(box->document()->documentMargin());
            for (const QString& line : box->toPlainText().split('\n'))
                if (box->fontMetrics().horizontalAdvance(line) > room)
                    return line;
        }
        // memo3 is a single-line edit without a document margin, so its room is taken from the
        // contents rectangle less four pixels.
        auto* config = w.findChild<QLineEdit*>("memo3");
        if (config->fontMetrics().horizontalAdvance(config->text()) > config->contentsRect().width() - 4)
            return config->text();
        return QString();
    }
    // Whether `line` fits on one line of the History.
    static bool historyShowsWhole(MainWindow& w, const QString& line) {
        // Uses the same measure as the image boxes: viewport width less both document margins. A
        // line exactly as wide as the room counts as whole.
        auto* history = w.findChild<QPlainTextEdit*>("Memo_history");
        return history->fontMetrics().horizontalAdvance(line) <=
               history->viewport()->width() - 2 * int(history->document()->documentMargin());
    }
    // The names (a button without one: its caption) of the widgets that TAB, or Shift+TAB, gives the focus
    // to, from `start` round to it.
    static QStringList focusWalk(QWidget* start, Qt::KeyboardModifiers modifiers) {
        start->setFocus();
        QStringList names;
        // The limit of 40 key presses ends the walk when TAB never comes back to the start, for
        // instance when a box takes the key as text. The longest round expected in these tests is
        // 17 stops and the return, so the limit does not cut a good walk short.
        for (int i = 0; i < 40 && QApplication::focusWidget(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            QWidget* focus = QApplication::focusWidget();
            // Stops before recording the start widget, so the result holds only the stops between
            // leaving it and coming back to it.
            if (!focus || focus == start)
                break;
            auto* button = qobject_cast<QAbstractButton*>(focus);
            names << (focus->objectName().isEmpty() && button ? button->text() : focus->objectName());
        }
        return names;
    }

private slots:
    void captionsAndStartTexts() {
        QtHarness h;
        MainWindow& w = h.start();
        QCOMPARE(w.windowTitle(), QString("Roverkit Burnwell  (V1.9)"));
        QCOMPARE(boxText(&w, "Edit_filename"), QString("Edit_filename"));
        // Only the beginning is compared, because the text goes on with a measured delay that
        // differs from run to run.
        QVERIFY(boxText(&w, "Memo1").startsWith("Memo1\ndelay of 1000*delay(100) = "));
        QCOMPARE(boxText(&w, "memo3"), QString("memo3"));
        QCOMPARE(boxText(&w, "Memo_data"), QString("DATA  $00 ... $3F"));
        const std::pair<const char*, const char*> hints[] = {
            {"OpenBtn", "Open file"},     {"SaveBtn", "Save file"},       {"sb_read", "Read Device"},
            {"sb_ID", "Read device-ID"},  {"sb_verify", "Verify Device"}, {"sb_write", "Write Device"},
            {"sb_erase", "Erase Device"}, {"InfoBtn", "Program Help"},    {"SpeedButton1", "Start RunMode"},
            {"sb_stop", "Stop RunMode"},
        };
        // The buttons are looked up one by one with QVERIFY2, so a missing button is reported by
        // its object name instead of crashing on the next line.
        for (auto [name, hint] : hints) {
            auto* button = w.findChild<QToolButton*>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->toolTip(), QString(hint));
        }
        QCOMPARE(w.findChild<QToolButton*>("BitBtn1")->text(), QString("Send inc(x)"));
        QStringList labels;
        // Gathers the text of every label in the tool bar, so an extra label fails the comparison
        // just as a missing or wrong one does.
        for (QLabel* label : w.findChild<QToolBar*>("ToolBar1")->findChildren<QLabel*>())
            labels << label->text();
        QCOMPARE(labels, QStringList{"Device"});
        QCOMPARE(w.findChild<QToolButton*>("SpeedButton2")->toolTip(), QString());
        QCOMPARE(w.findChild<QLabel*>("StatusBar1_panel0")->text(), QString("data = DTR / CTS"));
        QVERIFY(!w.findChild<QWidget*>("Panel_error")->isVisible());
        QCOMPARE(w.progressWindow().windowTitle(), QString("Action Progress"));
        QCOMPARE(w.debugWindow().windowTitle(), QString("Form_debug"));
    }

    void openChooseWriteReadVerifyErase() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start();
        QVERIFY(chooseDevice(w, "KM14T128"));
        QVERIFY(historyHas(w, "Device Changed = KM14T128"));

        QString dialogName;
        // The file dialog runs its own event loop inside the click on OpenBtn, which does not
        // return until the dialog is closed. The answer must therefore be registered before the
        // click. Any other modal window is closed, so the test fails on its checks instead of
        // hanging, and the flag read after the click tells whether a modal was answered.
        auto opened = onNextModal([&](QWidget* modal) {
            dialogName = modal->objectName();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                QVERIFY(chooseInFileDialog(dialog, QString::fromStdString(hex)));
            else
                modal->close();
        });
        QVERIFY(clickChild(&w, "OpenBtn"));
        QVERIFY(*opened);
        QCOMPARE(dialogName, QString("OpenDialog1"));
        QCOMPARE(boxText(&w, "Edit_filename"), QString::fromStdString(hex));
        // These eight words are the start of the program in the HEX file; the checks on the device
        // after the write and after the erase refer to them by index.
        QVERIFY(boxText(&w, "Memo1").startsWith("0000:  2804 0000 1683 3001 0086 2805 3FFF 3FFF "));

        QVERIFY(clickChild(&w, "sb_write"));
        QVERIFY(historyHas(w, "Device Write"));
        QVERIFY(historyHas(w, "... ok"));
        // Looks into the simulated device itself, not at what the window says. Index 2 is the
        // third word of the Memo1 line, 1683, and index 7 of the configuration words is the one at
        // address 2007, shown last in memo3 as 3FF4.
        QCOMPARE(h.box().device().program()[2], uint16_t(0x1683));
        QCOMPARE(h.box().device().config()[7], uint16_t(0x3FF4));
        QVERIFY(!w.progressWindow().isVisible());

        QVERIFY(clickChild(&w, "sb_read"));
        // After a read, the name box shows the device as the source of the image in place of the
        // file's path.
        QCOMPARE(boxText(&w, "Edit_filename"), QString("Device = KM14T128"));
        QVERIFY(boxText(&w, "Memo1").startsWith("0000:  2804 0000 1683 3001 0086 2805 3FFF 3FFF "));
        QCOMPARE(boxText(&w, "memo3"), QString("2000:  3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 0562 3FF4 "));

        QVERIFY(clickChild(&w, "sb_verify"));
        QVERIFY(historyHas(w, "... Verify Ok"));
        QVERIFY(!w.findChild<QWidget*>("Panel_error")->isVisible());

        QVERIFY(clickChild(&w, "sb_erase"));
        QVERIFY(historyHas(w, "Device Erase"));
        // An erased program word reads 3FFF, all fourteen bits set, where the write had left 1683.
        QCOMPARE(h.box().device().program()[2], uint16_t(0x3FFF));

        // The image still holds the file; the erased device differs in six words and the configuration word.
        QVERIFY(clickChild(&w, "sb_verify"));
        // The words at 0000 to 0005 (2804 0000 1683 3001 0086 2805) all differ from the erased
        // 3FFF, while the file's 3FFF at 0006 and 0007 match it. With the configuration word at
        // 2007 that gives 6 + 1 = 7, one line each in Memo_error, in address order.
        QVERIFY(historyHas(w, "... Verify found 7 errors"));
        QWidget* panel = w.findChild<QWidget*>("Panel_error");
        QVERIFY(panel->isVisible());
        const QStringList lines = boxText(&w, "Memo_error").split('\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QString("0000:    2804  3FFF"));
        QCOMPARE(lines[6], QString("2007:    3FF4  3FFF"));
        QVERIFY(clickChild(&w, "knop_hide_verify_errors"));
        QVERIFY(!panel->isVisible());
    }

    // The program's simulated box keeps nothing of each operation: it kept every byte sent and every entry
    // to and exit from programming mode, and so grew with each of them for as long as the program ran.
    void theProgramsSimulatedBoxGrowsWithNoOperation() {
        QtHarness h;
        const std::string hex = h.hexFile();
        // The arguments stand in the order of the command line: the HEX file, then the device, and
        // in the batch tests a command as the third. The file and device are thus set up without
        // going through the dialog and the list.
        MainWindow& w = h.start({hex, "KM14T128"});
        constexpr int kRounds = 20;
        for (int round = 0; round < kRounds; ++round) {
            QVERIFY(clickChild(&w, "sb_write"));
            QVERIFY(clickChild(&w, "sb_verify"));
        }
        // One "... Verify Ok" for each round proves that all 20 writes and verifies really ran, as
        // does the program word below. Without that, the empty records checked afterwards would
        // mean nothing.
        QCOMPARE(boxText(&w, "Memo_history").split('\n').count("... Verify Ok"), kRounds);
        QCOMPARE(h.box().device().program()[2], uint16_t(0x1683));
        QCOMPARE(h.box().sentBytes().size(), size_t(0));
        QCOMPARE(h.box().modeEntries().size(), size_t(0));
        QCOMPARE(h.box().modeExits().size(), size_t(0));
    }

    // Lines pasted into the configuration and data boxes (a table's cells, parted by tabs) reach the
    // device and the saved file as the boxes show them, and a device read shows them again.
    void pastedBoxLinesReachTheDeviceAndTheFileAsShown() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        // The pasted values differ from those of the HEX file, so finding them later shows that
        // the boxes' text was used. The last two configuration words, 0562 and 3FF4, are kept as a
        // read of the device shows them.
        const struct {
            const char* name;
            QString pasted;
        } pastes[] = {
            {"memo3", "2000:\t0001\t0002\t0003\t0004\t3FFF\t3FFF\t0562\t3FF4"},
            {"Memo_data", "2100:\t01\t02\t03\t04\t05\t06\t07\t08\t09\t0A\t0B\t0C\t0D\t0E\t0F\t10"},
        };
        for (const auto& paste : pastes) {
            QWidget* box = w.findChild<QWidget*>(paste.name);
            QVERIFY2(box, paste.name);
            box->setFocus();
            // Selects everything first, so that the paste replaces the old text instead of being
            // inserted into it.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QApplication::clipboard()->setText(paste.pasted);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            // The box must still hold the tabs as pasted; the text is brought into the usual
            // layout only when a device read or a file fills the box anew.
            QCOMPARE(boxText(&w, paste.name), paste.pasted);
        }

        QString refusal; // a box refused, said in a message box that a user would close
        // Not expected to run. If the write refuses a box's text, the handler keeps the message
        // and closes the box, so that the click below returns and the comparison with an empty
        // string shows the reason.
        auto refused = onNextModal<QMessageBox>(
            [&](QMessageBox* box) {
                refusal = box->text();
                box->close();
            },
            3000);
        QVERIFY(clickChild(&w, "sb_write"));
        QCOMPARE(refusal, QString());
        QVERIFY(historyHas(w, "... ok"));
        // The words at 2000 to 2003 were pasted as 0001 to 0004, so index k holds k + 1. The words
        // behind them are left out of this loop.
        for (size_t k = 0; k < 4; ++k)
            QCOMPARE(h.box().device().config()[k], uint16_t(k + 1));
        // The pasted bytes run from 01 to 10 in hexadecimal, which is 1 to 16, so data byte j
        // holds j + 1; j = 15 gives 16, shown as 10.
        for (size_t j = 0; j < 16; ++j)
            QCOMPARE(h.box().device().data()[j], uint8_t(j + 1));

        const QString saved = QString::fromStdString(h.dir / "saved.hex");
        auto answered = onNextModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                QVERIFY(chooseInFileDialog(dialog, saved));
            else
                modal->close();
        });
        QVERIFY(clickChild(&w, "SaveBtn"));
        QVERIFY(*answered);
        QVERIFY(QFile::exists(saved));

        QVERIFY(clickChild(&w, "sb_read"));
        // A read rewrites the box in the program's own layout: two spaces after the address, one
        // between words and one at the end, with no tabs left. The values must be those pasted.
        QCOMPARE(boxText(&w, "memo3"), QString("2000:  0001 0002 0003 0004 3FFF 3FFF 0562 3FF4 "));
        QCOMPARE(boxText(&w, "Memo_data"),
                 QString("2100:  01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 "));

        auto opened = onNextModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                QVERIFY(chooseInFileDialog(dialog, saved));
            else
                modal->close();
        });
        QVERIFY(clickChild(&w, "OpenBtn"));
        QVERIFY(*opened);
        // Opening the saved file must give the same configuration words as the device read did, so
        // writing to a file and parsing it again lose nothing of what was pasted.
        QCOMPARE(boxText(&w, "memo3"), QString("2000:  0001 0002 0003 0004 3FFF 3FFF 0562 3FF4 "));
        QVERIFY(boxText(&w, "Memo1").startsWith("0000:  2804 0000 1683 3001 0086 2805 3FFF 3FFF "));
    }

    void theVerifyPanelLeavesTheImageBoxesReadable() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        QVERIFY(clickChild(&w, "sb_verify")); // the blank device differs from the file
        QVERIFY(w.findChild<QWidget*>("Panel_error")->isVisible());
        // Every line of the three boxes fits their width: no word beside a difference is cut off.
        QTRY_COMPARE(cutImageLine(w), QString());
    }

    void theVerifyHeadingStandsOverItsColumns() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        QVERIFY(clickChild(&w, "sb_verify"));
        auto* panel = w.findChild<QWidget*>("Panel_error");
        QTRY_VERIFY(panel->isVisible());
        QLabel* heading = nullptr;
        // The heading is found by its text. If its wording or its spacing changes, the check below
        // fails, and the column positions need to be looked at again.
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->text() == "Address  File  Device")
                heading = label;
        QVERIFY(heading);
        auto* list = w.findChild<QPlainTextEdit*>("Memo_error");
        // Columns parted by spaces can line up only when both texts use the same font.
        QCOMPARE(heading->font(), list->font());
        const QString first = list->document()->firstBlock().text();
        // Gives the index of each word's first character. "Address  File  Device" gives 0, 9 and
        // 15, and a list line such as "0000:    2804  3FFF" gives 0, 9 and 15 too: five characters
        // and four spaces, then four characters and two spaces.
        auto wordStarts = [](const QString& text) {
            QList<int> starts;
            for (int i = 0; i < text.size(); ++i)
                if (text[i] != ' ' && (i == 0 || text[i - 1] == ' '))
                    starts << i;
            return starts;
        };
        const QList<int> headingWords = wordStarts(heading->text());
        const QList<int> lineWords = wordStarts(first);
        QCOMPARE(lineWords.size(), 3);
        QCOMPARE(headingWords.size(), 3);
        for (int k = 0; k < 3; ++k) {
            // Where the heading's word is drawn, and where the list's word of that column is.
            const int headingX =
                heading->mapTo(panel, QPoint(heading->contentsRect().left(), 0)).x() +
                std::max(heading->indent(), 0) +
                heading->fontMetrics().horizontalAdvance(heading->text().left(headingWords[k]));
            QTextCursor cursor(list->document());
            // The index within the first line can serve as a position in the document because the
            // first block starts at position 0.
            cursor.setPosition(lineWords[k]);
            const int lineX = list->viewport()->mapTo(panel, list->cursorRect(cursor).topLeft()).x();
            // One pixel of difference is allowed, since the two positions are rounded to whole
            // pixels separately.
            QVERIFY2(
                std::abs(headingX - lineX) <= 1,
                qPrintable(QString("word %1: heading at %2, list at %3").arg(k).arg(headingX).arg(lineX)));
        }
    }

    void theLeastWindowKeepsALineOfEachSideReadable() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        auto* splitter = w.findChild<QSplitter*>();
        QVERIFY(splitter);
        const QString longest = "... Device ID not correct, Erase aborted";
        // The order matters: the panel opened in the second round stays open, so the first round
        // has to be the one without it. The second round also starts from the enlarged window and
        // must shrink it again.
        for (bool verifyShown : {false, true}) {
            if (verifyShown)
                QVERIFY(clickChild(&w, "sb_verify"));
            // Asks for far less than the window can be, so that it stops at its minimum size. The
            // wait of 20 ms then lets the splitter and the boxes take up their new widths before
            // they are measured.
            w.resize(1, 1);
            QTRY_COMPARE(w.size(), w.minimumSize());
            QTest::qWait(20);
            QVERIFY2(historyShowsWhole(w, longest), verifyShown ? "with the verify panel" : "");
            QCOMPARE(cutImageLine(w), QString());

            // A wider window shares its width three to two, as the window first showed it.
            const QList<int> before = splitter->sizes();
            w.resize(w.width() + 500, w.height() + 100);
            // The new sizes must be in place before they are read, since the old ones would pass
            // for the result of a resize that has not yet been laid out.
            QTRY_VERIFY(splitter->sizes() != before);
            const QList<int> after = splitter->sizes();
            QVERIFY(after[0] > before[0] && after[1] > before[1]);
            // Three to two means that the left side has 3/5 of the sum: 600 and 400 pixels, for
            // example, give 0.6. The tolerance of 0.01 leaves room for rounding to whole pixels.
            const double share = double(after[0]) / (after[0] + after[1]);
            QVERIFY2(std::abs(share - 0.6) < 0.01,
                     qPrintable(QString("%1 and %2").arg(after[0]).arg(after[1])));
        }
    }

    void tabWalksEveryControlInReadingOrder() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        // Focus can be followed only in the active window, so the walk must wait for the window to
        // become active.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
        auto* data = w.findChild<QPlainTextEdit*>("Memo_data");
        // Kept to show afterwards that TAB moved on from the data box and was not typed into it,
        // which would also alter the bytes to be written.
        const QString dataText = data->toPlainText();
        // The order from Memo1 on, without Memo1 itself: the image boxes, the History, the tool
        // bar and last the file name. The verify panel is hidden at this point, so its two
        // controls do not appear. A new control that takes TAB has to be added here at its place.
        const QStringList forward = {"memo3",        "Memo_data",     "Memo_history", "OpenBtn",  "SaveBtn",
                                     "sb_read",      "sb_ID",         "sb_verify",    "sb_write", "sb_erase",
                                     "InfoBtn",      "combo_devices", "SpeedButton1", "sb_stop",  "BitBtn1",
                                     "SpeedButton2", "Edit_filename"};
        QWidget* program = w.findChild<QWidget*>("Memo1");
        QCOMPARE(focusWalk(program, Qt::NoModifier), forward);
        QStringList backward = forward;
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(focusWalk(program, Qt::ShiftModifier), backward);
        QCOMPARE(data->toPlainText(), dataText);

        // The verify panel stands between the image boxes and the History.
        QVERIFY(clickChild(&w, "sb_verify"));
        QTRY_VERIFY(w.findChild<QWidget*>("Panel_error")->isVisible());
        // The verify ran with the progress window in front, so the main window is made active
        // again before the next walk.
        w.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
        // Only the first three stops are compared; the rest of the round was covered above. Both
        // directions are tried, as the panel must be linked in correctly on either side.
        QCOMPARE(focusWalk(data, Qt::NoModifier).mid(0, 3),
                 (QStringList{"Memo_error", "knop_hide_verify_errors", "Memo_history"}));
        QCOMPARE(focusWalk(w.findChild<QWidget*>("Memo_history"), Qt::ShiftModifier).mid(0, 3),
                 (QStringList{"knop_hide_verify_errors", "Memo_error", "Memo_data"}));
    }

    void menusAndItemsOpenByTheirLetters() {
        QtHarness h;
        h.dir.write("help/Burnwell_software.htm", "<html></html>");
        MainWindow& w = h.start({"", "KM14T128"});
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
        const std::pair<Qt::Key, const char*> menus[] = {
            {Qt::Key_F, "File1"}, {Qt::Key_C, "Commands1"}, {Qt::Key_T, "Tools1"}};
        for (auto [key, name] : menus) {
            auto* menu = w.findChild<QMenu*>(name);
            QVERIFY2(menu, name);
            QTest::keyClick(&w, key, Qt::AltModifier);
            QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(menu));
            // Each item has a letter of its own in its menu.
            QSet<QString> letters;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator())
                    continue;
                // The mnemonic is the letter marked with & in the item's text and is empty when
                // there is none. The set starts anew for each menu, so the same letter may serve
                // in two menus but not twice in one.
                const QString letter = QKeySequence::mnemonic(item->text()).toString();
                QVERIFY2(!letter.isEmpty(), qPrintable(item->text()));
                QVERIFY2(!letters.contains(letter), qPrintable(item->text()));
                letters << letter;
            }
            // The menu has to be closed before the next Alt+letter, since an open popup takes the
            // keys itself.
            menu->close();
        }
        // An item's letter in its open menu runs it.
        QTest::keyClick(&w, Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_I);
        QTRY_VERIFY(historyHas(w, "Device-ID Read"));
        // The raw word at 2006 appears as 0562 in the configuration box, while this command
        // reports 0560, so the two texts are not interchangeable in a test.
        QTRY_VERIFY(historyHas(w, "... ID = 0560"));
        // Help is an item of the menu bar itself.
        QString opened;
        // The opener stands in for the system's document viewer: it notes the path and returns
        // true, so no program is started by the test.
        w.setDocumentOpener([&](const QString& path) {
            opened = path;
            return true;
        });
        QTest::keyClick(&w, Qt::Key_H, Qt::AltModifier);
        QTRY_COMPARE(opened, QString::fromStdString(h.dir / "help/Burnwell_software.htm"));
    }

    // Without a mouse: a command started with the space bar on its tool button ends with the focus back
    // on that button, so that the next space bar runs the same command again (the button, disabled while
    // the command ran, had passed the focus on to the next control that was enabled: the Help button).
    void aCommandStartedFromTheKeyboardEndsWithTheFocusOnItsButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        const std::pair<const char*, const char*> commands[] = {
            {"sb_read", "Device Read"},   {"sb_ID", "Device-ID Read"},  {"sb_verify", "Device Verify"},
            {"sb_write", "Device Write"}, {"sb_erase", "Device Erase"},
        };
        // The button's name also names the row, so a failure shows which command it was. The title
        // is the History line that the command writes once on each run.
        for (auto [button, title] : commands)
            QTest::newRow(button) << QString(button) << QString(title);
    }
    void aCommandStartedFromTheKeyboardEndsWithTheFocusOnItsButton() {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QtHarness h;
        h.dir.write("help/Burnwell_software.htm", "<html></html>");
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        QString helpOpened;
        w.setDocumentOpener([&](const QString& path) {
            helpOpened = path;
            return true;
        });
        QVERIFY(activate(&w));
        QWidget* start = w.findChild<QWidget*>(button);
        QVERIFY(start);
        start->setFocus();
        // The second round is the real test: the space bar goes to whichever control has the
        // focus, so it repeats the command only if the first round gave the focus back to the
        // button.
        for (int round = 0; round < 2; ++round) {
            // The key goes where the keyboard's focus is.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
            // The progress window was active during the command, so the main window's return to
            // the front may take some event turns. The focus is looked at only after that.
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
            QCOMPARE(QApplication::focusWidget(), start);
        }
        // Two History lines show that both key presses reached the command, and the empty path
        // below shows that neither reached the Help button.
        QCOMPARE(boxText(&w, "Memo_history").split('\n').count(title), 2);
        QCOMPARE(helpOpened, QString());
    }

    // Escape on the progress window, which comes to the front with its operation, cancels it as closing the
    // window does; the main window then has the keyboard again. A keyboard had no way to cancel: the
    // progress window never had the keyboard and took no key.
    void escapeOnTheProgressWindowCancelsTheOperation() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        // A mark in the device's memory that is not in the image. If a cancelled read put any of
        // its words into the window, 1234 would appear in Memo1.
        h.box().device().program()[5] = 0x1234;
        QVERIFY(activate(&w));
        QWidget* read = w.findChild<QWidget*>("sb_read");
        read->setFocus();
        bool pressed = false;
        QWidget* activeWhileReading = nullptr;
        // The first function looks on repeatedly while the second runs the operation, which does
        // not return until it has ended. The pressed flag sends the key only once, and checking it
        // afterwards makes the test fail if the reading text was never seen.
        whileWatching(
            [&] {
                if (pressed || !w.progressWindow().text().contains("Reading Program Memory ..."))
                    return;
                pressed = true;
                activeWhileReading = QApplication::activeWindow();
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
            },
            [&] { QTest::keyClick(read, Qt::Key_Space); });
        QVERIFY(pressed);
        QCOMPARE(activeWhileReading, static_cast<QWidget*>(&w.progressWindow()));
        QVERIFY(historyHas(w, "... Read aborted, image unchanged"));
        QVERIFY(!boxText(&w, "Memo1").contains("1234"));
        QVERIFY(!w.progressWindow().isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
        QCOMPARE(QApplication::focusWidget(), read);
    }

    void aPortThatDoesNotOpenNamesItsDevice() {
        QtHarness h;
        // Has to be written before start(), where the settings take effect. The number 3 becomes
        // the name COM3, and the Ports section maps that name to a path that cannot be opened.
        h.dir.write("burnwell.ini", "[Comm]\r\ncommport=3\r\n[Ports]\r\nCOM3=/nonexistent/tty\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        QString error;
        auto shown = onNextModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                error = box->text();
            modal->close();
        });
        QVERIFY(clickChild(&w, "sb_ID"));
        QVERIFY(*shown);
        QCOMPARE(error, QString("Couldn't find commport, COM3\ncheck: Tools/Settings/Commport"));
        const QStringList history = boxText(&w, "Memo_history").split('\n');
        const qsizetype at = history.indexOf("ERROR, couldn't find commport COM3");
        // indexOf gives -1 when the line is missing, and the line could also be the last one. Both
        // are ruled out before the line after it is read.
        QVERIFY(at >= 0 && at + 1 < history.size());
        // Only the start is fixed, as the reason for the failure that follows the path comes from
        // the system and may be worded differently elsewhere.
        QVERIFY2(history[at + 1].startsWith("... COM3 = /nonexistent/tty: "), qPrintable(history[at + 1]));
    }

    void windowPlacesFromTheSettingsStayOnTheScreen() {
        // Far-off places and a huge debug window, as a damaged or hostile settings file may hold.
        QtHarness h("[General]\r\ntop=2000000000\r\nleft=-2000000000\r\n"
                    "[Debug]\r\ntop=-5000\r\nleft=90000\r\nheight=2000000000\r\nwidth=2000000000\r\n");
        MainWindow& w = h.start();
        const QRect screen = w.screen()->availableGeometry();
        // Only the upper left corner is required here, so that the window can be seen and taken
        // hold of; that the whole frame fits at the first start is a test of its own.
        QVERIFY(screen.contains(w.frameGeometry().topLeft()));
        DebugWindow& d = w.debugWindow();
        QVERIFY(d.width() <= screen.width() && d.height() <= screen.height());
        QVERIFY(screen.contains(d.frameGeometry().topLeft()));
        // A place that is on the screen is kept as given and read back as it was saved.
        w.resize(400, 300);
        // The first argument is the top and the second the left, the reverse of the x, y order
        // that Qt uses. Two different values are used so that a swap would show.
        w.placeMainWindow(30, 40);
        QTRY_COMPARE(w.mainWindowPlace().top, 30);
        QCOMPARE(w.mainWindowPlace().left, 40);
    }

    // The window's first size is bounded by the screen (the offscreen one is narrower than that size), so
    // that its edges and the status bar are in sight on a screen of a large scale too.
    void theWindowStartsWithinTheScreen() {
        QtHarness h;
        MainWindow& w = h.start();
        const QRect screen = w.screen()->availableGeometry();
        QVERIFY2(screen.contains(w.frameGeometry()), qPrintable(QString("%1x%2 on %3x%4")
                                                                    .arg(w.frameGeometry().width())
                                                                    .arg(w.frameGeometry().height())
                                                                    .arg(screen.width())
                                                                    .arg(screen.height())));
        // The status bar's geometry is relative to the main window, so it is moved by the window's
        // own position on the screen. geometry() leaves out the frame and is therefore the right
        // origin, not frameGeometry().
        QVERIFY(screen.contains(w.statusBar()->geometry().translated(w.geometry().topLeft())));
    }

    // The width of the received-data box comes back from the settings as it was saved, whether the debug
    // window was shown in between or not.
    void debugBoxWidthIsSavedAsItWasRead_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }
    void debugBoxWidthIsSavedAsItWasRead() {
        QFETCH(bool, shown);
        QtHarness h("[Debug]\r\ntop=50\r\nleft=60\r\nheight=320\r\nwidth=700\r\nMemo_debug=250\r\n");
        MainWindow& w = h.start();
        if (shown) {
            w.debugWindow().show();
            // Showing the window lays out its boxes for the first time, which could change the
            // width taken from the settings. The test waits until that has happened.
            QVERIFY(QTest::qWaitForWindowExposed(&w.debugWindow()));
        }
        QCOMPARE(w.debugWindow().receivedBoxWidth(), 250);
        w.close();
        IniFile ini;
        std::string error;
        QVERIFY(ini.load(h.paths.settingsFile(), error));
        // The settings are written when the main window closes, so the file is read only after
        // that. The default of -1 tells a missing key from a wrong width.
        QCOMPARE(ini.readInteger("Debug", "Memo_debug", -1), 250);
    }

    void closingTheProgressWindowCancels() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        h.box().device().program()[5] = 0x1234;
        bool closedIt = false;
        whileWatching(
            [&] {
                // The flag is set before close(), so the window is closed only once even if the
                // watcher runs again while the operation is still unwinding.
                if (!closedIt && w.progressWindow().text().contains("Reading Program Memory ...")) {
                    closedIt = true;
                    w.progressWindow().close();
                }
            },
            [&] { QVERIFY(clickChild(&w, "sb_read")); });
        QVERIFY(closedIt);
        QVERIFY(historyHas(w, "... Read aborted, image unchanged"));
        QVERIFY(!historyHas(w, "... done"));
        // A cancelled operation must also clean up: the port is closed and the commands are
        // enabled again, so the next one can start.
        QVERIFY(!h.port.isOpen());
        QVERIFY(w.findChild<QToolButton*>("sb_read")->isEnabled());
        QVERIFY(!boxText(&w, "Memo1").contains("1234"));
    }

    void commandsAreDisabledWhileAnOperationRuns() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        QStringList disabledDuring;
        whileWatching(
            [&] {
                // Takes one sample, at the first look while the progress window is visible. Once
                // the list has an entry, later looks leave it alone, so no name is counted twice.
                if (!w.progressWindow().isVisible() || !disabledDuring.isEmpty())
                    return;
                for (const char* name : {"OpenBtn", "SaveBtn", "sb_read", "sb_write", "SpeedButton1",
                                         "SpeedButton2", "BitBtn1", "sb_stop", "combo_devices"})
                    if (!w.findChild<QWidget*>(name)->isEnabled())
                        disabledDuring << name;
                for (const char* name : {"Settings1", "KMCdefinitions1", "Open1"})
                    if (!w.findChild<QAction*>(name)->isEnabled())
                        disabledDuring << name;
                if (w.findChild<QAction*>("Help1")->isEnabled())
                    disabledDuring << "Help stays";
            },
            [&] { QVERIFY(clickChild(&w, "sb_read")); });
        // Nine widgets, three menu actions and the entry for Help, which must stay enabled: 9 + 3
        // + 1 = 13. A command left enabled or Help being disabled makes the number smaller, so
        // adding a name above means changing it here.
        QCOMPARE(disabledDuring.size(), 13);
        QVERIFY(w.findChild<QWidget*>("sb_read")->isEnabled());
        QVERIFY(w.findChild<QAction*>("Settings1")->isEnabled());
    }

    void closingTheMainWindowDuringAWriteUnwindsThenSaves() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        // Removed beforehand, so that its presence at the end proves that the settings were saved
        // by this close.
        QFile::remove(QString::fromStdString(h.paths.settingsFile()));
        bool asked = false;
        bool openWhileUnwinding = false;
        whileWatching(
            [&] {
                if (!asked && w.progressWindow().text().contains("Writing Program Memory ...")) {
                    asked = true;
                    w.close();
                    // close() is called from within the running write, which cannot simply be
                    // dropped. The window therefore stays visible for now and closes once the
                    // write has returned.
                    openWhileUnwinding = w.isVisible();
                }
            },
            [&] { QVERIFY(clickChild(&w, "sb_write")); });
        QVERIFY(asked);
        QVERIFY(openWhileUnwinding);
        QVERIFY(w.flow().isClosed());
        QVERIFY(!w.isVisible());
        QVERIFY(!historyHas(w, "... ok"));
        QVERIFY(QFile::exists(QString::fromStdString(h.paths.settingsFile())));
        // No command was given at the start, so nobody waits for a result and no result file may
        // appear.
        QVERIFY(!QFile::exists(QString::fromStdString(h.paths.resultFile())));
    }

    void batchWriteClosesTheWindowByItself() {
        QtHarness h;
        const std::string hex = h.hexFile();
        // The device is given in small letters and the command with a capital, unlike in the other
        // tests, to show that neither depends on its case.
        MainWindow& w = h.start({hex, "km14t128", "Program"});
        QTRY_VERIFY_WITH_TIMEOUT(w.flow().isClosed(), 5000);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.flow().exitStatus(), 0);
        QFile result(QString::fromStdString(h.paths.resultFile()));
        QVERIFY(result.open(QIODevice::ReadOnly));
        // The whole file is compared, with its CR LF line end, because another program reads this
        // answer.
        QCOMPARE(result.readAll(), QByteArray("ok\r\n"));
    }

    // A batch write stopped midway, by closing the main window or the progress window, leaves no "ok" for
    // its caller, neither its own nor an earlier run's, and the program ends with 1.
    void aStoppedBatchWriteLeavesNoOkAndEndsWithOne_data() {
        QTest::addColumn<bool>("closeMainWindow");
        QTest::newRow("main window closed") << true;
        QTest::newRow("progress window closed") << false;
    }
    void aStoppedBatchWriteLeavesNoOkAndEndsWithOne() {
        QFETCH(bool, closeMainWindow);
        QtHarness h;
        const std::string hex = h.hexFile();
        // Stands for the answer of an earlier run. If it were left in place, the caller would take
        // it for the success of this write.
        h.dir.write("burnwell.out", "ok\r\n");
        bool stopped = false;
        whileWatching(
            [&] {
                // The batch write runs inside start(), which has not returned yet, so there is no
                // reference to the window. It is looked up among the application's top-level
                // windows and may not exist at the first looks.
                MainWindow* w = nullptr;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* main = qobject_cast<MainWindow*>(top))
                        w = main;
                if (stopped || !w || !w->progressWindow().text().contains("Writing Program Memory ..."))
                    return;
                stopped = true;
                if (closeMainWindow)
                    w->close();
                else
                    w->progressWindow().close();
            },
            [&] {
                h.start({hex, "KM14T128", "program"});
            });
        QVERIFY(stopped);
        MainWindow& w = h.window();
        QVERIFY(historyHas(w, "... aborted, nr. retries = 0"));
        QVERIFY(!historyHas(w, "... ok"));
        QVERIFY(!QFile::exists(QString::fromStdString(h.paths.resultFile())));
        // The two ways of stopping differ here: closing the main window ends the program's flow at
        // once, while closing only the progress window leaves the main window open.
        QCOMPARE(w.flow().isClosed(), closeMainWindow);
        if (!closeMainWindow) {
            // The window stays open to say why; the caller's answer comes when it is closed.
            QVERIFY(w.isVisible());
            w.close();
        }
        QVERIFY(w.flow().isClosed());
        QCOMPARE(w.flow().exitStatus(), 1);
        QVERIFY(!QFile::exists(QString::fromStdString(h.paths.resultFile())));
    }

    void idMismatchAsksAndNoStopsTheWrite() {
        QtHarness h("[General]\r\ncb_check_ID_before_program=1\r\n");
        // Index 6 of the configuration words, address 2006, holds the device ID. 1111 is not that
        // of the chosen device, and the setting given to the harness makes the write check it
        // first.
        h.box().device().config()[6] = 0x1111;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        QString question;
        auto answered = onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            question = box->text();
            // Clicks the button itself, so the answer is a plain No and not whatever closing the
            // box would mean.
            box->button(QMessageBox::No)->click();
        });
        QVERIFY(clickChild(&w, "sb_write"));
        QVERIFY(*answered);
        QCOMPARE(question, QString("Device ID not correct\nContinue ?"));
        QVERIFY(historyHas(w, "... Device ID not correct"));
        QVERIFY(!historyHas(w, "... ok"));
    }

    void runModeShowsReceivedBytesInTheDebugWindow() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        QVERIFY(clickChild(&w, "SpeedButton1"));
        QVERIFY(w.flow().runMode().active());
        QVERIFY(w.debugWindow().isVisible());
        // RunMode holds the port, so the device commands are disabled and Stop is enabled. The end
        // of the test checks that the commands come back.
        QVERIFY(!w.findChild<QToolButton*>("sb_read")->isEnabled());
        QVERIFY(w.findChild<QToolButton*>("sb_stop")->isEnabled());
        auto* send = w.debugWindow().findChild<QPlainTextEdit*>("Memo_send");
        send->setFocus();
        // Hexadecimal numbers may be typed with or without the $ sign: $43 goes out as the same
        // kind of byte as 41 and 42, and the echo shows 41 42 43.
        QTest::keyClicks(send, "41 42 $43");
        QTest::keyClick(send, Qt::Key_Return);
        // The bytes take their wire time on the virtual clock, the polling timer its 100 ms of real time.
        h.pumpMs(300);
        QTRY_VERIFY_WITH_TIMEOUT(boxText(&w.debugWindow(), "Memo_debug").endsWith("\n 41 42 43"), 5000);
        QVERIFY(clickChild(&w, "sb_stop"));
        QVERIFY(!w.flow().runMode().active());
        QVERIFY(!h.port.isOpen());
        // After RunMode the port's format is back at 1200 baud, whatever rate was used while it
        // ran.
        QCOMPARE(h.port.format().baudRate, 1200u);
        QVERIFY(w.findChild<QToolButton*>("sb_read")->isEnabled());
    }

    // What the keys typed in the send box put on the wire, as the device's echo shows it: Return and the
    // keypad's Enter send the last line and start a new one, also with Shift, Ctrl or Alt held; Backspace
    // only edits the line.
    void runModeSendsTheLineTheKeysTyped() {
        // One step of typing: either a text, marked by Key_unknown, or a single key with its
        // modifiers. The loop over the steps chooses between keyClicks and keyClick by that mark.
        struct Key {
            QString text;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        const Key enter{"", Qt::Key_Return, Qt::NoModifier};
        const Key shiftEnter{"", Qt::Key_Return, Qt::ShiftModifier};
        const Key keypadEnter{"", Qt::Key_Enter, Qt::KeypadModifier};
        const Key ctrlEnter{"", Qt::Key_Return, Qt::ControlModifier};
        const Key altEnter{"", Qt::Key_Return, Qt::AltModifier};
        const Key backspace{"", Qt::Key_Backspace, Qt::NoModifier};
        auto typed = [](const char* text) { return Key{text, Qt::Key_unknown, Qt::NoModifier}; };
        // One case: the format to choose, the steps to type and the echo expected. In "Backspace
        // edits", 41 loses its 1 and gains a 3, so only 43 is sent. With "String", AB and CD go
        // out as their character codes, 41 42 and 43 44, and each line is sent only once.
        struct Case {
            const char* what;
            const char* format;
            std::vector<Key> keys;
            QString echoed;
        } cases[] = {
            {"one line", "Hex", {typed("41 42"), enter}, " 41 42"},
            {"the keypad's Enter", "Hex", {typed("7f"), keypadEnter}, " 7F"},
            {"Backspace edits", "Hex", {typed("41"), backspace, typed("3"), enter}, " 43"},
            {"an empty line", "Hex", {enter}, ""},
            {"Shift+Enter, then Enter", "Hex", {typed("41"), shiftEnter, typed("42"), enter}, " 41 42"},
            {"text with Shift+Enter",
             "String",
             {typed("AB"), shiftEnter, typed("CD"), enter},
             " 41 42 43 44"},
            {"text with Ctrl+Enter", "String", {typed("AB"), ctrlEnter, typed("CD"), enter}, " 41 42 43 44"},
            {"text with Alt+Enter", "String", {typed("AB"), altEnter, typed("CD"), enter}, " 41 42 43 44"},
        };
        QtHarness h("[General]\r\ncb_fast_start_stop=1\r\ncb_fast_RS232_debug=1\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        QVERIFY(clickChild(&w, "SpeedButton1"));
        QVERIFY(w.flow().runMode().active());
        DebugWindow& d = w.debugWindow();
        auto* send = d.findChild<QPlainTextEdit*>("Memo_send");
        // Joins the received lines, so that only the bytes and their order count and not where the
        // window starts a new line.
        auto echoed = [&] { return d.receivedText().split('\n').join(""); };
        for (const Case& c : cases) {
            for (auto* button : d.findChildren<QRadioButton*>())
                if (button->text() == c.format)
                    button->click();
            // Clears both boxes before each case, so neither an old echo nor an old line can mix
            // with the new one.
            QVERIFY(clickChild(&d, "knop_clear"));
            send->clear();
            send->setFocus();
            for (const Key& key : c.keys) {
                if (key.key == Qt::Key_unknown)
                    QTest::keyClicks(send, key.text);
                else
                    QTest::keyClick(send, key.key, key.modifiers);
            }
            h.pumpMs(300);
            QTRY_COMPARE_WITH_TIMEOUT(echoed(), c.echoed, 5000);
            // Looks again after a pause, to catch bytes sent twice or too many. For the empty line
            // this is the actual test, since the comparison above holds at once when nothing has
            // arrived yet.
            QTest::qWait(250);
            QVERIFY2(echoed() == c.echoed, c.what);
        }
        QVERIFY(clickChild(&w, "sb_stop"));
    }

    // Closing the main window while RunMode runs, the test sender ticks and a long line waits for room in
    // the output: the window closes, the port is closed, the sender stops and the send format is kept.
    void closingTheWindowInRunModeEndsIt() {
        QtHarness h("[Debug]\r\nrg_send_format=1\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        QVERIFY(clickChild(&w, "SpeedButton1"));
        QVERIFY(w.flow().runMode().active());
        QVERIFY(clickChild(&w, "BitBtn1"));
        QVERIFY(w.flow().runMode().senderRunning());
        auto* send = w.debugWindow().findChild<QPlainTextEdit*>("Memo_send");
        // 3000 characters are more than the output takes at once, so sending them has to wait for
        // room, and events are handled during that wait.
        send->setPlainText(QString(3000, 'A'));
        send->moveCursor(QTextCursor::End);
        send->setFocus();
        // Closed at the first turn of the events, which is in the wait for room.
        QTimer::singleShot(0, &w, [&] { w.close(); });
        QTest::keyClick(send, Qt::Key_Return);
        QVERIFY(w.flow().isClosed());
        QVERIFY(!w.isVisible());
        QVERIFY(!w.debugWindow().isVisible());
        QVERIFY(!h.port.isOpen());
        QVERIFY(!w.flow().runMode().senderRunning());
        // The sender's timer does not open the port again.
        QTest::qWait(300);
        QVERIFY(!h.port.isOpen());
        IniFile ini;
        std::string error;
        QVERIFY(ini.load(h.paths.settingsFile(), error));
        // The format came from the settings as 1 and must be saved as 1 although the window was
        // closed in the middle of sending; -1 would mean that the key was not written.
        QCOMPARE(ini.readInteger("Debug", "rg_send_format", -1), 1);
    }

    void debugWindowSavesAndClears() {
        QtHarness h;
        MainWindow& w = h.start();
        DebugWindow& d = w.debugWindow();
        d.addLine(" 00 41");
        QVERIFY(d.saveTo(QString::fromStdString(h.dir / "debug.txt")));
        QFile saved(QString::fromStdString(h.dir / "debug.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The box starts with its own name as text, so that is the first line of the file. Each
        // line ends with CR LF, the last one included.
        QCOMPARE(saved.readAll(), QByteArray("Memo_debug\r\n 00 41\r\n"));
        QVERIFY(clickChild(&d, "knop_clear"));
        QCOMPARE(d.receivedText(), QString());
        // A cleared box has no lines: the file is empty, not one empty line.
        QVERIFY(d.saveTo(QString::fromStdString(h.dir / "cleared.txt")));
        QFile cleared(QString::fromStdString(h.dir / "cleared.txt"));
        QVERIFY(cleared.open(QIODevice::ReadOnly));
        QCOMPARE(cleared.readAll(), QByteArray());
        d.addLine(" 42");
        QVERIFY(d.saveTo(QString::fromStdString(h.dir / "cleared.txt")));
        // The file is closed and opened again because its first handle had already been read to
        // the end; the new content is then read from the start.
        cleared.close();
        QVERIFY(cleared.open(QIODevice::ReadOnly));
        QCOMPARE(cleared.readAll(), QByteArray(" 42\r\n"));
    }

    // A save that cannot be written is said, and leaves what was there as it was.
    void debugWindowSaveThatFailsIsSaid() {
        QtHarness h;
        MainWindow& w = h.start();
        DebugWindow& d = w.debugWindow();
        d.addLine(" 00 41");
        h.dir.write("plain", "kept");
        QVERIFY(QDir().mkpath(QString::fromStdString(h.dir / "folder")));
        // Three ways to fail: the folder does not exist, a plain file stands where the folder
        // should be, and the target is itself a folder. Each must give exactly one message box and
        // a false result.
        for (const char* name : {"missing/debug.txt", "plain/debug.txt", "folder"}) {
            const QString path = QString::fromStdString(h.dir / name);
            QStringList seen;
            auto shown = answerBox(QMessageBox::Ok, &seen);
            QVERIFY(!d.saveTo(path));
            QVERIFY(*shown);
            QCOMPARE(seen.size(), 1);
            QVERIFY2(seen[0].startsWith("Burnwell: Could not write " + path + ": "), qPrintable(seen[0]));
        }
        // A failed save must not have created the missing folder, and the checks below show that
        // the plain file and the folder are unchanged.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(h.dir / "missing")));
        QFile plain(QString::fromStdString(h.dir / "plain"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QCOMPARE(plain.readAll(), QByteArray("kept"));
        QVERIFY(QFileInfo(QString::fromStdString(h.dir / "folder")).isDir());
    }

    // Hours of received lines keep the newest ones; the box does not grow for ever.
    void debugWindowKeepsTheNewestLines() {
        QtHarness h;
        MainWindow& w = h.start();
        DebugWindow& d = w.debugWindow();
        // Numbers the lines in six hexadecimal digits so that each can be told apart. With the
        // starting text this makes KeptLines + 11 lines, 11 too many, so the starting text and
        // numbers 0 to 9 go. The first one left is number 10, shown as 00000A, and the last is
        // KeptLines + 9.
        for (int i = 0; i < DebugWindow::KeptLines + 10; ++i)
            d.addLine(QString(" %1").arg(i, 6, 16, QChar('0')).toUpper());
        const QStringList lines = d.receivedText().split('\n');
        QCOMPARE(lines.size(), DebugWindow::KeptLines);
        // The first text and the first ten lines went.
        QCOMPARE(lines.front(), QString(" 00000A"));
        QCOMPARE(lines.back(), QString(" %1").arg(DebugWindow::KeptLines + 9, 6, 16, QChar('0')).toUpper());
    }

    // Copy takes the selected lines; with nothing selected, the clipboard keeps what it holds.
    void debugWindowCopiesTheSelection() {
        QtHarness h;
        MainWindow& w = h.start();
        DebugWindow& d = w.debugWindow();
        d.addLine(" 00 41");
        d.addLine(" 42");
        // Puts a known text on the clipboard, so that a copy with nothing selected can be seen to
        // leave it alone rather than replace it with an empty text.
        QApplication::clipboard()->setText("kept");
        QVERIFY(clickChild(&d, "knop_copy"));
        QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
        d.findChild<QPlainTextEdit*>("Memo_debug")->selectAll();
        QVERIFY(clickChild(&d, "knop_copy"));
        QCOMPARE(QApplication::clipboard()->text(), QString("Memo_debug\n 00 41\n 42"));
    }

    void debugWindowPassesTabOnAndTypesItWithControl() {
        QtHarness h;
        MainWindow& w = h.start();
        DebugWindow& d = w.debugWindow();
        d.show();
        d.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&d));
        QWidget* received = d.findChild<QWidget*>("Memo_debug");
        const QStringList forward = focusWalk(received, Qt::NoModifier);
        // The radio button has no object name, so the walk gives its caption, Hex. The format
        // buttons count as one stop, since only that one is listed.
        QCOMPARE(forward, (QStringList{"Memo_send", "Hex", "knop_save", "knop_print", "knop_copy",
                                       "knop_clear", "cb_halt_debug_memo"}));
        // Walking backwards from the same box must pass the same stops in the opposite order, so
        // the reversed list is compared with the forward one.
        QStringList backward = focusWalk(received, Qt::ShiftModifier);
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(backward, forward);
        auto* send = d.findChild<QPlainTextEdit*>("Memo_send");
        send->setFocus();
        QTest::keyClicks(send, "A");
        // TAB alone leaves the send box, so a tab character that is to be sent needs Ctrl+TAB. The
        // text A, tab, B and the unchanged focus show that the key was typed and did not move on.
        QTest::keyClick(send, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(send, "B");
        QCOMPARE(send->toPlainText(), QString("A\tB"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(send));
    }

    void helpOpensTheDocumentOrSaysItIsMissing() {
        QtHarness h;
        h.dir.write("help/Burnwell_software.htm", "<html></html>");
        MainWindow& w = h.start();
        QString opened;
        w.setDocumentOpener([&](const QString& path) {
            opened = path;
            return true;
        });
        QVERIFY(clickChild(&w, "InfoBtn"));
        QCOMPARE(opened, QString::fromStdString(h.dir / "help/Burnwell_software.htm"));
        // With the document gone, the same button must show the message instead. The handler for
        // the box is registered before the click, as the box keeps the click from returning.
        QFile::remove(opened);
        QString error;
        auto shown = onNextModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                error = box->text();
            modal->close();
        });
        QVERIFY(clickChild(&w, "InfoBtn"));
        QVERIFY(*shown);
        QCOMPARE(error, QString("Helpfile not found,\nBurnwell_software.htm\nCheck settings \"Help Path\""));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header, so its generated code must follow the class.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
