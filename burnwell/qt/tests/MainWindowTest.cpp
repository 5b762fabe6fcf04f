// The main window driven as a user would, on the simulated box: open a HEX file, choose a device, write,
// read, verify and erase; cancel through the progress window; the verify panel; RunMode's debug window.
#include "DebugWindow.h"
#include "ProgressWindow.h"
#include "QtHarness.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    static bool historyHas(MainWindow& w, const QString& line) {
        return boxText(&w, "Memo_history").split('\n').contains(line);
    }
    static void chooseDevice(MainWindow& w, const QString& name) {
        auto* combo = w.findChild<QComboBox*>("combo_devices");
        QVERIFY(combo);
        combo->setFocus();
        while (combo->currentText() != name && combo->currentIndex() < combo->count() - 1)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentText() != name && combo->currentIndex() > 0)
            QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(combo->currentText(), name);
    }

private slots:
    void captionsAndStartTexts() {
        QtHarness h;
        MainWindow& w = h.start();
        QCOMPARE(w.windowTitle(), QString("Roverkit Burnwell  (V1.9)"));
        QCOMPARE(boxText(&w, "Edit_filename"), QString("Edit_filename"));
        QVERIFY(boxText(&w, "Memo1").startsWith("Memo1\ndelay of 1000*delay(100) = "));
        QCOMPARE(boxText(&w, "memo3"), QString("memo3"));
        QCOMPARE(boxText(&w, "Memo_data"), QString("DATA  $00 ... $3F"));
        const std::pair<const char*, const char*> hints[] = {
            {"OpenBtn", "Open file"},     {"SaveBtn", "Save file"},       {"sb_read", "Read Device"},
            {"sb_ID", "Read device-ID"},  {"sb_verify", "Verify Device"}, {"sb_write", "Write Device"},
            {"sb_erase", "Erase Device"}, {"InfoBtn", "Program Help"},    {"SpeedButton1", "Start RunMode"},
            {"sb_stop", "Stop RunMode"},
        };
        for (auto [name, hint] : hints) {
            auto* button = w.findChild<QToolButton*>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->toolTip(), QString(hint));
        }
        QCOMPARE(w.findChild<QToolButton*>("BitBtn1")->text(), QString("Send inc(x)"));
        QStringList labels;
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
        chooseDevice(w, "KM14T128");
        QVERIFY(historyHas(w, "Device Changed = KM14T128"));

        auto opened = onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QString("OpenDialog1"));
            QVERIFY(chooseInFileDialog(dialog, QString::fromStdString(hex)));
        });
        QVERIFY(clickChild(&w, "OpenBtn"));
        QVERIFY(*opened);
        QCOMPARE(boxText(&w, "Edit_filename"), QString::fromStdString(hex));
        QVERIFY(boxText(&w, "Memo1").startsWith("0000:  2804 0000 1683 3001 0086 2805 3FFF 3FFF "));

        QVERIFY(clickChild(&w, "sb_write"));
        QVERIFY(historyHas(w, "Device Write"));
        QVERIFY(historyHas(w, "... ok"));
        QCOMPARE(h.box().device().program()[2], uint16_t(0x1683));
        QCOMPARE(h.box().device().config()[7], uint16_t(0x3FF4));
        QVERIFY(!w.progressWindow().isVisible());

        QVERIFY(clickChild(&w, "sb_read"));
        QCOMPARE(boxText(&w, "Edit_filename"), QString("Device = KM14T128"));
        QVERIFY(boxText(&w, "Memo1").startsWith("0000:  2804 0000 1683 3001 0086 2805 3FFF 3FFF "));
        QCOMPARE(boxText(&w, "memo3"), QString("2000:  3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 0562 3FF4 "));

        QVERIFY(clickChild(&w, "sb_verify"));
        QVERIFY(historyHas(w, "... Verify Ok"));
        QVERIFY(!w.findChild<QWidget*>("Panel_error")->isVisible());

        QVERIFY(clickChild(&w, "sb_erase"));
        QVERIFY(historyHas(w, "Device Erase"));
        QCOMPARE(h.box().device().program()[2], uint16_t(0x3FFF));

        // The image still holds the file; the erased device differs in six words and the configuration word.
        QVERIFY(clickChild(&w, "sb_verify"));
        QVERIFY(historyHas(w, "... Verify found 7 errors"));
        QWidget* panel = w.findChild<QWidget*>("Panel_error");
        QVERIFY(panel->isVisible());
        const QStringList lines = boxText(&w, "Memo_error").split('\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QString("0000: 2804 3FFF"));
        QCOMPARE(lines[6], QString("2007: 3FF4 3FFF"));
        QVERIFY(clickChild(&w, "knop_hide_verify_errors"));
        QVERIFY(!panel->isVisible());
    }

    void theVerifyPanelLeavesTheImageBoxesReadable() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        QVERIFY(clickChild(&w, "sb_verify")); // the blank device differs from the file
        QVERIFY(w.findChild<QWidget*>("Panel_error")->isVisible());
        // Every line of the three boxes fits their width: no word beside a difference is cut off.
        auto linesFit = [&w] {
            for (const char* name : {"Memo1", "Memo_data"}) {
                auto* box = w.findChild<QPlainTextEdit*>(name);
                const int room = box->viewport()->width() - 2 * int(box->document()->documentMargin());
                for (const QString& line : box->toPlainText().split('\n'))
                    if (box->fontMetrics().horizontalAdvance(line) > room)
                        return false;
            }
            auto* config = w.findChild<QLineEdit*>("memo3");
            return config->fontMetrics().horizontalAdvance(config->text()) <=
                   config->contentsRect().width() - 4;
        };
        QTRY_VERIFY(linesFit());
    }

    void windowPlacesFromTheSettingsStayOnTheScreen() {
        // Far-off places and a huge debug window, as a damaged or hostile settings file may hold.
        QtHarness h("[General]\r\ntop=2000000000\r\nleft=-2000000000\r\n"
                    "[Debug]\r\ntop=-5000\r\nleft=90000\r\nheight=2000000000\r\nwidth=2000000000\r\n");
        MainWindow& w = h.start();
        const QRect screen = w.screen()->availableGeometry();
        QVERIFY(screen.contains(w.frameGeometry().topLeft()));
        DebugWindow& d = w.debugWindow();
        QVERIFY(d.width() <= screen.width() && d.height() <= screen.height());
        QVERIFY(screen.contains(d.frameGeometry().topLeft()));
        // A place that is on the screen is kept as given and read back as it was saved.
        w.resize(400, 300);
        w.placeMainWindow(30, 40);
        QTRY_COMPARE(w.mainWindowPlace().top, 30);
        QCOMPARE(w.mainWindowPlace().left, 40);
    }

    void closingTheProgressWindowCancels() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        h.box().device().program()[5] = 0x1234;
        bool closedIt = false;
        whileWatching(
            [&] {
                if (!closedIt && w.progressWindow().text().contains("Reading Program Memory ...")) {
                    closedIt = true;
                    w.progressWindow().close();
                }
            },
            [&] { QVERIFY(clickChild(&w, "sb_read")); });
        QVERIFY(closedIt);
        QVERIFY(historyHas(w, "... Read aborted, image unchanged"));
        QVERIFY(!historyHas(w, "... done"));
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
        QCOMPARE(disabledDuring.size(), 13);
        QVERIFY(w.findChild<QWidget*>("sb_read")->isEnabled());
        QVERIFY(w.findChild<QAction*>("Settings1")->isEnabled());
    }

    void closingTheMainWindowDuringAWriteUnwindsThenSaves() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        QFile::remove(QString::fromStdString(h.paths.settingsFile()));
        bool asked = false;
        whileWatching(
            [&] {
                if (!asked && w.progressWindow().text().contains("Writing Program Memory ...")) {
                    asked = true;
                    w.close();
                    QVERIFY(w.isVisible());
                }
            },
            [&] { QVERIFY(clickChild(&w, "sb_write")); });
        QVERIFY(asked);
        QVERIFY(w.flow().isClosed());
        QVERIFY(!w.isVisible());
        QVERIFY(!historyHas(w, "... ok"));
        QVERIFY(QFile::exists(QString::fromStdString(h.paths.settingsFile())));
        QVERIFY(!QFile::exists(QString::fromStdString(h.paths.resultFile())));
    }

    void batchWriteClosesTheWindowByItself() {
        QtHarness h;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "km14t128", "Program"});
        QTRY_VERIFY_WITH_TIMEOUT(w.flow().isClosed(), 5000);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.flow().exitStatus(), 0);
        QFile result(QString::fromStdString(h.paths.resultFile()));
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("ok\r\n"));
    }

    void idMismatchAsksAndNoStopsTheWrite() {
        QtHarness h("[General]\r\ncb_check_ID_before_program=1\r\n");
        h.box().device().config()[6] = 0x1111;
        const std::string hex = h.hexFile();
        MainWindow& w = h.start({hex, "KM14T128"});
        QString question;
        auto answered = onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            question = box->text();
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
        QVERIFY(!w.findChild<QToolButton*>("sb_read")->isEnabled());
        QVERIFY(w.findChild<QToolButton*>("sb_stop")->isEnabled());
        auto* send = w.debugWindow().findChild<QPlainTextEdit*>("Memo_send");
        send->setFocus();
        QTest::keyClicks(send, "41 42 $43");
        QTest::keyClick(send, Qt::Key_Return);
        // The bytes take their wire time on the virtual clock, the polling timer its 100 ms of real time.
        h.pumpMs(300);
        QTRY_VERIFY_WITH_TIMEOUT(boxText(&w.debugWindow(), "Memo_debug").endsWith("\n 41 42 43"), 5000);
        QVERIFY(clickChild(&w, "sb_stop"));
        QVERIFY(!w.flow().runMode().active());
        QVERIFY(!h.port.isOpen());
        QCOMPARE(h.port.format().baudRate, 1200u);
        QVERIFY(w.findChild<QToolButton*>("sb_read")->isEnabled());
    }

    void debugWindowSavesAndClears() {
        QtHarness h;
        MainWindow& w = h.start();
        DebugWindow& d = w.debugWindow();
        d.addLine(" 00 41");
        QVERIFY(d.saveTo(QString::fromStdString(h.dir / "debug.txt")));
        QFile saved(QString::fromStdString(h.dir / "debug.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("Memo_debug\r\n 00 41\r\n"));
        QVERIFY(clickChild(&d, "knop_clear"));
        QCOMPARE(d.receivedText(), QString());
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
        QFile::remove(opened);
        QString error;
        auto shown = onNextModal([&](QWidget* modal) {
            error = qobject_cast<QMessageBox*>(modal)->text();
            static_cast<QDialog*>(modal)->accept();
        });
        QVERIFY(clickChild(&w, "InfoBtn"));
        QVERIFY(*shown);
        QCOMPARE(error, QString("Helpfile not found,\nBurnwell_software.htm\nCheck settings \"Help Path\""));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
