// The settings, port and device table dialogs keep what OK takes and restore what Cancel leaves; the port
// dialog probes and tests the lines of a simulated box.
#include "DeviceTableWindow.h"
#include "PortDialogWindow.h"
#include "QtHarness.h"
#include "SettingsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTest>
#include <QThread>

class DialogsTest : public QObject {
    Q_OBJECT

private:
    static IniFile settingsFile(QtHarness& h) {
        IniFile ini;
        std::string error;
        ini.load(h.paths.settingsFile(), error);
        return ini;
    }

    // The width in which a line edit draws its text, as the edit itself works it out for its painting.
    static int textRoom(const QLineEdit& edit) {
        QStyleOptionFrame option;
        option.initFrom(&edit);
        option.rect = edit.rect();
        option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QMargins margins = edit.textMargins();
        constexpr int EditsOwnMargin = 2; // each side, inside the style's contents
        return edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).width() -
               margins.left() - margins.right() - 2 * EditsOwnMargin;
    }

private slots:
    void settingsDialogOkKeepsAndCancelRestores() {
        QtHarness h;
        MainWindow& w = h.start();
        auto edited = onNextModal([](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QString("Program Settings"));
            QCOMPARE(modal->findChild<QPushButton*>("knop_commport")->text(), QString("Commport = 1"));
            QCOMPARE(modal->findChild<QCheckBox*>("cb_fast_RS232_debug")->text(),
                     QString("Fast RS232 debugging (115,200  instead of 1200)"));
            modal->findChild<QCheckBox*>("cb_verify_after_prog")->setChecked(true);
            modal->findChild<QSpinBox*>("spin_retries")->setValue(5);
            QVERIFY(clickChild(modal, "BitBtn1"));
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*edited);
        QVERIFY(w.flow().settings().cb_verify_after_prog);
        QCOMPARE(w.flow().settings().spin_retries, 5);
        QCOMPARE(settingsFile(h).readInteger("General", "spin_retries", 0), 5);

        auto cancelled = onNextModal([](QWidget* modal) {
            QVERIFY(modal->findChild<QCheckBox*>("cb_verify_after_prog")->isChecked());
            QCOMPARE(modal->findChild<QSpinBox*>("spin_retries")->value(), 5);
            modal->findChild<QCheckBox*>("cb_verify_after_prog")->setChecked(false);
            modal->findChild<QSpinBox*>("spin_retries")->setValue(9);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*cancelled);
        QVERIFY(w.flow().settings().cb_verify_after_prog);
        QCOMPARE(w.flow().settings().spin_retries, 5);
        // Shown again, the dialog has the kept values, not those of the cancelled edit.
        auto again = onNextModal([](QWidget* modal) {
            QCOMPARE(modal->findChild<QSpinBox*>("spin_retries")->value(), 5);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*again);
    }

    // The help and data paths of a project folder deep in a user's home show whole in the settings dialog,
    // at its first size and at its least, at the platform's font and a larger one: they showed only their
    // last twenty or so characters.
    void settingsDialogShowsItsPathsWhole_data() {
        QTest::addColumn<int>("points");
        QTest::addRow("the platform's font") << 0;
        QTest::addRow("14 points") << 14;
    }
    void settingsDialogShowsItsPathsWhole() {
        QFETCH(int, points);
        const ApplicationFontAt font(points);
        QStringList cut;
        {
            QtHarness h("[General]\r\nEdit_helppath=/home/engineer/thermostat/help/\r\n"
                        "Edit_datapath=/home/engineer/thermostat/build/release.hex\r\n");
            MainWindow& w = h.start();
            auto shown = onNextModal([&](QWidget* modal) {
                for (bool least : {false, true}) {
                    if (least)
                        modal->resize(1, 1);
                    QCoreApplication::processEvents();
                    for (const char* name : {"Edit_helppath", "Edit_datapath"}) {
                        auto* edit = modal->findChild<QLineEdit*>(name);
                        const int needs = edit->fontMetrics().horizontalAdvance(edit->text());
                        if (needs > textRoom(*edit))
                            cut << QString("%1 at the %2 size: %3 > %4")
                                       .arg(name, least ? "least" : "first")
                                       .arg(needs)
                                       .arg(textRoom(*edit));
                    }
                }
                QTest::keyClick(modal, Qt::Key_Escape);
            });
            w.findChild<QAction*>("Settings1")->trigger();
            QVERIFY(*shown);
        }
        QCOMPARE(cut, QStringList());
    }

    // The device path behind the chosen port, as long as a serial adapter's name by its id, shows whole in
    // the port dialog at its first size and at its least, at the platform's font and a larger one.
    void portDialogShowsTheDevicePathWhole_data() {
        QTest::addColumn<int>("points");
        QTest::addRow("the platform's font") << 0;
        QTest::addRow("14 points") << 14;
    }
    void portDialogShowsTheDevicePathWhole() {
        QFETCH(int, points);
        const ApplicationFontAt font(points);
        QStringList cut;
        {
            QtHarness h;
            const QString path = "sim:usb-serial-programmer-rev-b-port0.hex";
            h.dir.write("burnwell.ini",
                        "[Comm]\r\ncommport=1\r\n[Ports]\r\nCOM1=" + path.toStdString() + "\r\n");
            MainWindow& w = h.start();
            QString shownPath;
            auto settings = onNextModal([&](QWidget* settingsDialog) {
                onNextModal([&](QWidget* port) {
                    auto* edit = port->findChild<QComboBox*>("combo_device_path")->lineEdit();
                    shownPath = edit->text();
                    for (bool least : {false, true}) {
                        if (least)
                            port->resize(1, 1);
                        QCoreApplication::processEvents();
                        const int needs = edit->fontMetrics().horizontalAdvance(edit->text());
                        if (needs > textRoom(*edit))
                            cut << QString("at the %1 size: %2 > %3")
                                       .arg(least ? "least" : "first")
                                       .arg(needs)
                                       .arg(textRoom(*edit));
                    }
                    QTest::keyClick(port, Qt::Key_Escape);
                });
                QVERIFY(clickChild(settingsDialog, "knop_commport"));
                QTest::keyClick(settingsDialog, Qt::Key_Escape);
            });
            w.findChild<QAction*>("Settings1")->trigger();
            QVERIFY(*settings);
            QCOMPARE(shownPath, path);
        }
        QCOMPARE(cut, QStringList());
    }

    void portDialogChoosesPortAndRolesThroughTheSettings() {
        QtHarness h("[Ports]\r\nCOM2=sim:second.hex\r\nCOM3=/nonexistent/tty\r\n");
        MainWindow& w = h.start();
        bool portDialogSeen = false;
        auto settings = onNextModal([&](QWidget* settingsDialog) {
            onNextModal([&](QWidget* port) {
                portDialogSeen = true;
                QCOMPARE(port->windowTitle(), QString("Select  Commport"));
                QVERIFY(port->findChild<QRadioButton*>("rb_comm1")->isEnabled());
                QVERIFY(port->findChild<QRadioButton*>("rb_comm2")->isEnabled());
                QVERIFY(!port->findChild<QRadioButton*>("rb_comm3")->isEnabled());
                QVERIFY(port->findChild<QRadioButton*>("rb_comm1")->isChecked());
                QVERIFY(clickChild(port, "rb_comm2"));
                QVERIFY(clickChild(port, "rb_DTR_clock"));
                QVERIFY(clickChild(port, "rb_DTR_DSR"));
                QCOMPARE(port->findChild<QCheckBox*>("cb_dtr")->text(), QString("DTR (clock)"));
                QCOMPARE(port->findChild<QLabel*>("Label_RTS_DSR")->text(), QString("RTS = CTS"));
                QVERIFY(clickChild(port, "BitBtn_ok"));
            });
            QVERIFY(clickChild(settingsDialog, "knop_commport"));
            QCOMPARE(settingsDialog->findChild<QPushButton*>("knop_commport")->text(),
                     QString("Commport = 2"));
            QVERIFY(clickChild(settingsDialog, "BitBtn1"));
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*settings);
        QVERIFY(portDialogSeen);
        QCOMPARE(w.flow().settings().commport, 2);
        QVERIFY(!w.flow().settings().dtr_data);
        QVERIFY(!w.flow().settings().dtr_cts);
        QCOMPARE(w.findChild<QLabel*>("StatusBar1_panel0")->text(), QString("data = RTS / CTS"));
        QCOMPARE(w.flow().link().portNumber(), 2);

        // Cancel in the port dialog changes nothing.
        auto unchanged = onNextModal([&](QWidget* settingsDialog) {
            onNextModal([](QWidget* port) {
                QVERIFY(clickChild(port, "rb_comm1"));
                QVERIFY(clickChild(port, "BitBtn_cancel"));
            });
            QVERIFY(clickChild(settingsDialog, "knop_commport"));
            QCOMPARE(settingsDialog->findChild<QPushButton*>("knop_commport")->text(),
                     QString("Commport = 2"));
            QVERIFY(clickChild(settingsDialog, "BitBtn1"));
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*unchanged);
        QCOMPARE(w.flow().settings().commport, 2);
    }

    // Paths in the settings file are bytes; OK on both dialogs, the port's path box visited and left as
    // it was, keeps each one byte for byte.
    void okKeepsPathsOfAnyBytes_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("a Latin-1 byte, no UTF-8") << QByteArray("\xE9tude");
        QTest::newRow("bytes of broken UTF-8") << QByteArray("a\xC3\xC3\xA9\xFF\x80z");
        QTest::newRow("UTF-8 above 0x7F") << QByteArray("\xC3\xA9tude");
        QTest::newRow("blanks and quotes") << QByteArray("my 'q\" name");
        QTest::newRow("a leading '-'") << QByteArray("-name");
        QTest::newRow("a name of 255 bytes") << QByteArray(255, 'n');
        QTest::newRow("plain ASCII") << QByteArray("name");
    }
    void okKeepsPathsOfAnyBytes() {
        QFETCH(QByteArray, name);
        const std::string folder = "/tmp/" + name.toStdString();
        const std::string help = folder + "/help/";
        const std::string data = folder + "/" + name.toStdString() + ".hex";
        const std::string port = "sim:" + name.toStdString() + ".hex";
        QtHarness h("[General]\r\nEdit_helppath=" + help + "\r\nEdit_datapath=" + data +
                    "\r\n[Ports]\r\nCOM2=" + port + "\r\n");
        MainWindow& w = h.start();
        QCOMPARE(w.flow().settings().Edit_datapath, data);
        QCOMPARE(w.flow().settings().portPaths[1], port);
        auto edited = onNextModal([&](QWidget* settingsDialog) {
            onNextModal([&](QWidget* portDialog) {
                QVERIFY(clickChild(portDialog, "rb_comm2"));
                auto* path = portDialog->findChild<QComboBox*>("combo_device_path");
                path->lineEdit()->setFocus();
                emit path->lineEdit()->editingFinished();
                QVERIFY(clickChild(portDialog, "BitBtn_ok"));
            });
            QVERIFY(clickChild(settingsDialog, "knop_commport"));
            QVERIFY(clickChild(settingsDialog, "BitBtn1"));
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*edited);
        QCOMPARE(w.flow().settings().Edit_helppath, help);
        QCOMPARE(w.flow().settings().Edit_datapath, data);
        QCOMPARE(w.flow().settings().portPaths[1], port);
        const IniFile saved = settingsFile(h);
        QCOMPARE(saved.readString("General", "Edit_helppath", ""), help);
        QCOMPARE(saved.readString("General", "Edit_datapath", ""), data);
        QCOMPARE(saved.readString("Ports", "COM2", ""), port);
    }

    // A path typed over is taken as typed.
    void okTakesATypedPath() {
        QtHarness h("[General]\r\nEdit_datapath=/tmp/\xE9tude.hex\r\n");
        MainWindow& w = h.start();
        auto edited = onNextModal([&](QWidget* settingsDialog) {
            settingsDialog->findChild<QLineEdit*>("Edit_datapath")->setText("/tmp/other.hex");
            QVERIFY(clickChild(settingsDialog, "BitBtn1"));
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*edited);
        QCOMPARE(w.flow().settings().Edit_datapath, std::string("/tmp/other.hex"));
    }

    // No port chosen and none of the eight opens: every port button is disabled, and the device is given
    // in the path box, which names the number it stands for; OK keeps it as the port of the next command.
    void aDeviceIsGivenWhenNoPortOpensAndNoneIsChosen_data() {
        QTest::addColumn<QString>("commport");
        QTest::newRow("none in the file") << "";
        QTest::newRow("none chosen before") << "commport=-1\r\n";
    }
    void aDeviceIsGivenWhenNoPortOpensAndNoneIsChosen() {
        QFETCH(QString, commport);
        QtHarness h;
        std::string ports;
        for (int n = 1; n <= Settings::PortCount; ++n)
            ports += "COM" + std::to_string(n) + "=" + (h.dir / "gone") + std::to_string(n) + "\r\n";
        h.dir.write("burnwell.ini", "[Comm]\r\n" + commport.toStdString() + "[Ports]\r\n" + ports);
        MainWindow& w = h.start({"", "KM14T128"});
        auto settings = onNextModal([&](QWidget* settingsDialog) {
            onNextModal([&](QWidget* port) {
                for (auto* button : port->findChildren<QRadioButton*>(QRegularExpression("^rb_comm")))
                    QVERIFY(!button->isEnabled() && !button->isChecked());
                auto* path = port->findChild<QComboBox*>("combo_device_path");
                QVERIFY(path->isEnabled());
                QCOMPARE(port->findChild<QLabel*>("label_device_path")->text(), QString("Device of Comm 1"));
                QCOMPARE(path->currentText(), QString::fromStdString(h.dir / "gone1"));
                QVERIFY(activate(port));
                path->lineEdit()->setFocus();
                path->lineEdit()->selectAll();
                QTest::keyClicks(path->lineEdit(), "sim:device.hex");
                QTest::keyClick(path->lineEdit(), Qt::Key_Tab);
                QVERIFY(port->findChild<QRadioButton*>("rb_comm1")->isEnabled());
                QVERIFY(port->findChild<QRadioButton*>("rb_comm1")->isChecked());
                QCOMPARE(path->currentText(), QString("sim:device.hex"));
                QVERIFY(port->findChild<QCheckBox*>("cb_connect")->isEnabled());
                QVERIFY(clickChild(port, "BitBtn_ok"));
            });
            QVERIFY(clickChild(settingsDialog, "knop_commport"));
            QCOMPARE(settingsDialog->findChild<QPushButton*>("knop_commport")->text(),
                     QString("Commport = 1"));
            QVERIFY(clickChild(settingsDialog, "BitBtn1"));
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*settings);
        QCOMPARE(w.flow().settings().commport, 1);
        QCOMPARE(w.flow().settings().portPath(1), std::string("sim:device.hex"));
        QCOMPARE(settingsFile(h).readString("Ports", "COM1", ""), std::string("sim:device.hex"));
        QCOMPARE(w.flow().link().portNumber(), 1);
        h.box().device().program()[2] = 0x1234;
        QVERIFY(clickChild(&w, "sb_read"));
        QVERIFY(boxText(&w, "Memo1").startsWith("0000:  3FFF 3FFF 1234 "));
    }

    // The test sender keeps the port open and opens it again on its ticks, also while the settings dialog is
    // up; the command after OK must still use the port chosen there.
    void aPortChosenWhileTheSenderRunsIsTheOneTheNextReadUses() {
        QtHarness h("[Ports]\r\nCOM2=sim:second.hex\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        h.box().device().program()[3] = 0x1111;
        h.port.simulatedBox("sim:second.hex")->device().program()[3] = 0x2222;
        QVERIFY(clickChild(&w, "BitBtn1"));
        w.flow().Timer1Timer();
        QVERIFY(h.port.isOpen());
        auto settings = onNextModal([&](QWidget* settingsDialog) {
            onNextModal([&](QWidget* port) {
                QVERIFY(clickChild(port, "rb_comm2"));
                QVERIFY(clickChild(port, "BitBtn_ok"));
            });
            QVERIFY(clickChild(settingsDialog, "knop_commport"));
            w.flow().Timer1Timer(); // a tick of the sender while the dialog is up
            QVERIFY(clickChild(settingsDialog, "BitBtn1"));
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*settings);
        QVERIFY(clickChild(&w, "BitBtn1"));
        QCOMPARE(w.flow().link().portNumber(), 2);
        QVERIFY(clickChild(&w, "sb_read"));
        QVERIFY(boxText(&w, "Memo1").startsWith("0000:  3FFF 3FFF 3FFF 2222 "));
    }

    // Without a mouse: "send $FF" pressed with the space bar keeps the focus through its send, so that the
    // next space bar sends again; the button, disabled while it sent, had passed the focus on to the DTR
    // role "Data", where the next arrow key changed the line roles.
    void theSendButtonHasTheFocusAgainAfterItsSend() {
        QtHarness h;
        Settings settings;
        settings.commport = 1;
        settings.portPaths[0] = "sim:device.hex";
        PortDialogWindow dialog(settings, h.dir.path() + "/", h.clock);
        dialog.show();
        QVERIFY(activate(&dialog));
        auto* connect = dialog.findChild<QCheckBox*>("cb_connect");
        connect->setFocus();
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        QVERIFY(connect->isChecked());
        auto* send = dialog.findChild<QPushButton*>("sb_sendFF");
        QVERIFY(send->isEnabled());
        send->setFocus();
        // The 1000 bytes take seconds on a wire, and the line timer shows the dialog's state meanwhile; the
        // simulated box takes them at once, so the send is held past one tick of that timer.
        bool held = false;
        bool disabledWhileSending = false;
        whileWatching(
            [&] {
                if (!held && dialog.model().state().sendFFDown) {
                    held = true;
                    QThread::msleep(2 * PortDialog::TimerMs);
                }
                disabledWhileSending = disabledWhileSending || !send->isEnabled();
            },
            [&] { QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space); });
        QVERIFY(held);
        QVERIFY(disabledWhileSending);
        QVERIFY(send->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(send));
        QVERIFY(dialog.findChild<QRadioButton*>("rb_DTR_data")->isChecked());
        connect->setFocus();
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
    }

    void portDialogLineTestsShowTheBoxsEcho() {
        QtHarness h;
        Settings settings;
        settings.commport = 1;
        settings.portPaths[0] = "sim:device.hex";
        PortDialogWindow dialog(settings, h.dir.path() + "/", h.clock);
        dialog.show();
        auto* connect = dialog.findChild<QCheckBox*>("cb_connect");
        QVERIFY(connect->isEnabled());
        QTest::mouseClick(connect, Qt::LeftButton);
        QVERIFY(connect->isChecked());
        QTest::mouseClick(dialog.findChild<QCheckBox*>("cb_dtr"), Qt::LeftButton);
        auto* cts = dialog.findChild<QLabel*>("panel_CTS");
        auto* dsr = dialog.findChild<QLabel*>("Panel_DSR");
        QTRY_COMPARE_WITH_TIMEOUT(cts->text(), QString("CTS +"), 2000);
        QCOMPARE(dsr->text(), QString("DSR -"));
        QTest::mouseClick(connect, Qt::LeftButton);
        QCOMPARE(cts->text(), QString("CTS"));
        QVERIFY(!dialog.findChild<QCheckBox*>("cb_dtr")->isEnabled());
    }

    void deviceTableDialogStoresTypedRowsAndCancelRestores() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        auto* devices = w.findChild<QComboBox*>("combo_devices");
        QCOMPARE(devices->currentText(), QString("KM14T128"));

        bool lastColumnShown = false;
        Qt::WindowFlags flags;
        auto added = onNextModal([&](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QString("KMC definitions"));
            flags = modal->windowFlags();
            auto* grid = modal->findChild<QTableWidget*>("grid");
            QCOMPARE(grid->rowCount(), 2);
            QCOMPARE(grid->horizontalHeaderItem(3)->text(), QString("ProgSize"));
            // All seven columns are in view, the last one too.
            lastColumnShown =
                grid->columnViewportPosition(6) + grid->columnWidth(6) <= grid->viewport()->width();
            QVERIFY(clickChild(modal, "knop_add"));
            QCOMPARE(grid->rowCount(), 3);
            QCOMPARE(grid->currentRow(), 2);
            QCOMPARE(grid->currentColumn(), 0);
            // Typing starts an edit; Enter walks to the next column.
            const char* cells[] = {"km20x", "$560", "$3FE0", "$80", "$10", "2", "12"};
            for (const char* cell : cells) {
                // Each key goes where the focus is, as it would from the keyboard.
                for (const char* c = cell; *c; ++c)
                    QTest::keyClick(QApplication::focusWidget(), *c);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            // Enter in the last column of the last row appended a row.
            QCOMPARE(grid->rowCount(), 4);
            QVERIFY(clickChild(modal, "knop_ok"));
        });
        w.findChild<QAction*>("KMCdefinitions1")->trigger();
        QVERIFY(*added);
        QVERIFY(lastColumnShown);
        // Neither minimise nor maximise; the close button is named, or the desktop adds every button.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY((flags & Qt::CustomizeWindowHint) && (flags & Qt::WindowCloseButtonHint));
        QCOMPARE(devices->count(), 3);
        QCOMPARE(devices->itemText(2), QString("KM20X"));
        QCOMPARE(devices->currentText(), QString("KM14T128"));
        IniFile table;
        std::string error;
        QVERIFY(table.load(h.paths.deviceTableFile(), error));
        QCOMPARE(table.readString("KM20X", "prog", ""), std::string("$80"));
        QCOMPARE(table.readString("KM20X", "wait", ""), std::string("12"));

        auto cancelled = onNextModal([](QWidget* modal) {
            auto* grid = modal->findChild<QTableWidget*>("grid");
            QCOMPARE(grid->rowCount(), 3);
            grid->item(0, 0)->setText("");
            QVERIFY(clickChild(modal, "knop_cancel"));
        });
        w.findChild<QAction*>("KMCdefinitions1")->trigger();
        QVERIFY(*cancelled);
        QCOMPARE(devices->count(), 3);
        QCOMPARE(devices->currentText(), QString("KM14T128"));
    }

    // OK with two rows naming one device says so and keeps the dialog open with what was typed; once
    // the name is mended OK saves, and the other device keeps its values.
    void deviceTableDialogRefusesOneNameInTwoRows() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        QStringList seen;
        bool stayedOpen = false;
        QString keptName;
        auto edited = onNextModal([&](QWidget* modal) {
            auto* grid = modal->findChild<QTableWidget*>("grid");
            QVERIFY(clickChild(modal, "knop_add"));
            const char* cells[] = {"km14a64", "$560", "$3FE0", "$2000", "$10", "2", "12"};
            for (int c = 0; c < 7; ++c)
                grid->item(2, c)->setText(cells[c]);
            auto answered = answerBox(QMessageBox::Ok, &seen);
            QVERIFY(clickChild(modal, "knop_ok"));
            QVERIFY(*answered);
            stayedOpen = modal->isVisible();
            keptName = grid->item(2, 0)->text();
            grid->item(2, 0)->setText("km20x");
            QVERIFY(clickChild(modal, "knop_ok"));
        });
        w.findChild<QAction*>("KMCdefinitions1")->trigger();
        QVERIFY(*edited);
        QVERIFY(stayedOpen);
        QCOMPARE(keptName, QString("km14a64"));
        QCOMPARE(seen, QStringList{"KMC definitions: The device KM14A64 is named in rows 1 and 3; give each "
                                   "device one row"});
        IniFile table;
        std::string error;
        QVERIFY(table.load(h.paths.deviceTableFile(), error));
        QCOMPARE(table.readString("KM14A64", "prog", ""), std::string("64"));
        QCOMPARE(table.readString("KM20X", "prog", ""), std::string("$2000"));
        QCOMPARE(w.findChild<QComboBox*>("combo_devices")->count(), 3);
    }

    // A table edited by hand in an 8-bit character set: OK writes a name and a value whose bytes are not
    // UTF-8 back as the file holds them, in their own section, beside a value typed in another row.
    void deviceTableDialogKeepsBytesThatAreNotUtf8() {
        QtHarness h;
        const std::string name = "KM\xB5"
                                 "20";
        const std::string value = "12 \xB5s";
        h.dir.write("KmcDefs.ini", std::string(QtHarness::DeviceTable) + "[" + name +
                                       "]\r\nprog=$80\r\nwait=" + value + "\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        auto edited = onNextModal([&](QWidget* modal) {
            auto* grid = modal->findChild<QTableWidget*>("grid");
            QCOMPARE(grid->rowCount(), 3);
            grid->item(1, 6)->setText("4");
            QVERIFY(clickChild(modal, "knop_ok"));
        });
        w.findChild<QAction*>("KMCdefinitions1")->trigger();
        QVERIFY(*edited);
        IniFile table;
        std::string error;
        QVERIFY(table.load(h.paths.deviceTableFile(), error));
        QCOMPARE(table.sections(), (std::vector<std::string>{"KM14T128", "KM14A64", name}));
        QVERIFY(table.readString(name, "wait", "") == value);
        QCOMPARE(table.readString(name, "prog", ""), std::string("$80"));
        QCOMPARE(table.readString("KM14T128", "wait", ""), std::string("4"));
        QCOMPARE(w.findChild<QComboBox*>("combo_devices")->count(), 3);
    }

    // A table edited by hand with a name and a value of 100 000 characters: the dialog opens at a width
    // the screen's pixels can hold (it was millions of pixels wide and took gigabytes), and OK writes both
    // back whole.
    void deviceTableDialogWithAHugeNameOpensAtABoundedWidth() {
        QtHarness h;
        const std::string name(100000, 'W');
        const std::string value(100000, '9');
        h.dir.write("KmcDefs.ini",
                    std::string(QtHarness::DeviceTable) + "[" + name + "]\r\nprog=" + value + "\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        int width = 0;
        int roomForTexts = 0;
        auto shown = onNextModal([&](QWidget* modal) {
            width = modal->width();
            roomForTexts = 7 * modal->fontMetrics().horizontalAdvance(QString(32, 'W'));
            QVERIFY(clickChild(modal, "knop_ok"));
        });
        w.findChild<QAction*>("KMCdefinitions1")->trigger();
        QVERIFY(*shown);
        QVERIFY2(width < 2 * roomForTexts, qPrintable(QString::number(width)));
        IniFile table;
        std::string error;
        QVERIFY(table.load(h.paths.deviceTableFile(), error));
        QCOMPARE(table.sections().size(), size_t{3});
        QVERIFY(table.readString(name, "prog", "") == value);
        QCOMPARE(table.readString("KM14T128", "prog", ""), std::string("128"));
    }

    // At the user's larger font the grid is as wide as its headings and values need, at the size the dialog
    // opens with and at its least: no heading and no device name is cut.
    void deviceTableColumnsShowTheirTextsWholeAtEveryFont_data() {
        QTest::addColumn<int>("points");
        QTest::addRow("the platform's font") << 0;
        for (int points : {14, 16})
            QTest::addRow("%d points", points) << points;
    }
    void deviceTableColumnsShowTheirTextsWholeAtEveryFont() {
        QFETCH(int, points);
        const ApplicationFontAt font(points);
        QStringList cut;
        {
            QtHarness h;
            MainWindow& w = h.start({"", "KM14T128"});
            auto shown = onNextModal([&](QWidget* modal) {
                auto* grid = modal->findChild<QTableWidget*>("grid");
                const QAbstractItemView* view = grid;
                for (bool least : {false, true}) {
                    if (least)
                        modal->resize(1, 1);
                    QCoreApplication::processEvents();
                    for (int c = 0; c < grid->columnCount(); ++c) {
                        const int needs = std::max(grid->horizontalHeader()->sectionSizeHint(c),
                                                   view->sizeHintForColumn(c));
                        if (grid->columnWidth(c) < needs)
                            cut << QString("%1 at the %2 size: %3 < %4")
                                       .arg(grid->horizontalHeaderItem(c)->text(), least ? "least" : "first")
                                       .arg(grid->columnWidth(c))
                                       .arg(needs);
                    }
                }
                QTest::keyClick(modal, Qt::Key_Escape);
            });
            w.findChild<QAction*>("KMCdefinitions1")->trigger();
            QVERIFY(*shown);
        }
        QCOMPARE(cut, QStringList());
    }

    // A device name of some length widens its own column only: the dialog opens within the screen, its
    // buttons in reach, at fonts from smaller to larger than the platform's, and still cuts no text.
    void deviceTableDialogWithALongNameOpensWithinTheScreen_data() {
        QTest::addColumn<int>("points");
        for (int points : {7, 9, 11})
            QTest::addRow("%d points", points) << points;
    }
    void deviceTableDialogWithALongNameOpensWithinTheScreen() {
        QFETCH(int, points);
        const ApplicationFontAt font(points);
        QtHarness h;
        h.dir.write("KmcDefs.ini", std::string(QtHarness::DeviceTable) + "[KM16F877A-I/P]\r\nprog=$80\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        QRect frame, screen;
        QStringList cut;
        auto shown = onNextModal([&](QWidget* modal) {
            QCoreApplication::processEvents();
            frame = modal->frameGeometry();
            screen = modal->screen()->availableGeometry();
            auto* grid = modal->findChild<QTableWidget*>("grid");
            const QAbstractItemView* view = grid;
            for (int c = 0; c < grid->columnCount(); ++c)
                if (grid->columnWidth(c) <
                    std::max(grid->horizontalHeader()->sectionSizeHint(c), view->sizeHintForColumn(c)))
                    cut << grid->horizontalHeaderItem(c)->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        w.findChild<QAction*>("KMCdefinitions1")->trigger();
        QVERIFY(*shown);
        QVERIFY2(
            screen.contains(frame),
            qPrintable(
                QString("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        QCOMPARE(cut, QStringList());
    }

    // A device added to the table with a name longer than those the list first showed is shown whole in
    // the tool bar's device list, not cut to the width the list had at the start.
    void aDeviceAddedToTheTableShowsWholeInTheDeviceList() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        auto added = onNextModal([](QWidget* modal) {
            auto* grid = modal->findChild<QTableWidget*>("grid");
            QVERIFY(clickChild(modal, "knop_add"));
            const char* cells[] = {"km14t128-extended", "$560", "$3FE0", "$80", "$10", "2", "12"};
            for (int c = 0; c < 7; ++c)
                grid->item(grid->rowCount() - 1, c)->setText(cells[c]);
            QVERIFY(clickChild(modal, "knop_ok"));
        });
        w.findChild<QAction*>("KMCdefinitions1")->trigger();
        QVERIFY(*added);
        auto* devices = w.findChild<QComboBox*>("combo_devices");
        QTRY_COMPARE(devices->count(), 3);
        QCoreApplication::processEvents();
        QStyleOptionComboBox option;
        option.initFrom(devices);
        const int room =
            devices->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, devices)
                .width();
        for (int i = 0; i < devices->count(); ++i)
            QVERIFY2(devices->fontMetrics().horizontalAdvance(devices->itemText(i)) <= room,
                     qPrintable(devices->itemText(i)));
    }

    // Without a mouse: a value typed into a cell, TAB out of the cell's editor and the grid to the buttons
    // and back, and OK pressed with the space bar keep the typed value.
    void deviceTableDialogIsUsedFromTheKeyboard() {
        QtHarness h;
        MainWindow& w = h.start({"", "KM14T128"});
        QStringList forward, backward;
        bool startsInGrid = false;
        bool editing = false;
        auto typed = onNextModal([&](QWidget* modal) {
            auto* grid = modal->findChild<QTableWidget*>("grid");
            startsInGrid = QApplication::focusWidget() == grid;
            grid->setCurrentCell(0, 6);
            for (const char* c = "25"; *c; ++c)
                QTest::keyClick(QApplication::focusWidget(), *c);
            editing = QApplication::focusWidget() != grid;
            auto walk = [&](Qt::KeyboardModifiers modifiers) {
                QStringList names;
                for (int i = 0; i < 12; ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
                    names << QApplication::focusWidget()->objectName();
                    if (QApplication::focusWidget() == grid)
                        break;
                }
                return names;
            };
            forward = walk(Qt::NoModifier);
            backward = walk(Qt::ShiftModifier);
            for (int i = 0; i < 12 && QApplication::focusWidget()->objectName() != "knop_ok"; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            // Still open, the dialog would hold the test.
            if (modal->isVisible())
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        w.findChild<QAction*>("KMCdefinitions1")->trigger();
        QVERIFY(*typed);
        QVERIFY(startsInGrid);
        QVERIFY(editing);
        QCOMPARE(forward, (QStringList{"Memo1", "knop_add", "knop_ok", "knop_cancel", "grid"}));
        QCOMPARE(backward, (QStringList{"knop_cancel", "knop_ok", "knop_add", "Memo1", "grid"}));
        IniFile table;
        std::string error;
        QVERIFY(table.load(h.paths.deviceTableFile(), error));
        QCOMPARE(table.readString("KM14A64", "wait", ""), std::string("25"));
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
