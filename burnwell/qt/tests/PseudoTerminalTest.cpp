// The main window on the system's serial port, a pseudo terminal standing for the device: RunMode's
// terminal, a device operation on a port without modem lines, ports that cannot be opened and a port
// that goes away while it is in use. Every failure is said and leaves the window usable.
#include "PseudoTerminal.h"
#include "DebugWindow.h"
#include "QtHarness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSerialPort>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the program sent through `pty`, as hexadecimal bytes; waits for `count` of them (at most 5 s).
QString received(const PseudoTerminal& pty, size_t count, QtHarness& h) {
    QByteArray bytes;
    for (int i = 0; i < 500 && static_cast<size_t>(bytes.size()) < count; ++i) {
        h.pumpMs(10);
        pollfd p{pty.master, POLLIN, 0};
        char buffer[4096];
        if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(pty.master, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, n);
        }
    }
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The settings of a window whose COM1 is `path`.
void useAsCom1(QtHarness& h, const std::string& path, const std::string& general = "") {
    h.dir.write("burnwell.ini",
                "[General]\r\n" + general + "[Comm]\r\ncommport=1\r\n[Ports]\r\nCOM1=" + path + "\r\n");
}

bool historyHas(MainWindow& w, const QString& line) {
    return boxText(&w, "Memo_history").split('\n').contains(line);
}

QStringList historyFrom(MainWindow& w, const QString& title) {
    QStringList lines = boxText(&w, "Memo_history").split('\n');
    const qsizetype at = lines.lastIndexOf(title);
    return at < 0 ? QStringList() : lines.mid(at);
}

void typeLine(DebugWindow& d, const QString& line) {
    auto* send = d.findChild<QPlainTextEdit*>("Memo_send");
    send->setFocus();
    QTest::keyClicks(send, line);
    QTest::keyClick(send, Qt::Key_Return);
}

void chooseFormat(DebugWindow& d, const QString& name) {
    for (auto* button : d.findChildren<QRadioButton*>())
        if (button->text() == name)
            button->click();
}

// What `pty` got, as runs of equal bytes ("2048 A, 3 B"); waits for `count` bytes (at most 5 s).
QString receivedRuns(const PseudoTerminal& pty, size_t count, QtHarness& h) {
    QStringList runs;
    QString last;
    int length = 0;
    for (const QString& byte : received(pty, count, h).split(' ', Qt::SkipEmptyParts)) {
        if (byte != last && length > 0) {
            runs << QString("%1 %2").arg(length).arg(QChar(last.toInt(nullptr, 16)));
            length = 0;
        }
        last = byte;
        ++length;
    }
    if (length > 0)
        runs << QString("%1 %2").arg(length).arg(QChar(last.toInt(nullptr, 16)));
    return runs.join(", ");
}

bool isUsable(MainWindow& w) {
    return !w.flow().isBusy() && w.findChild<QToolButton*>("sb_read")->isEnabled() &&
           w.findChild<QToolButton*>("SpeedButton1")->isEnabled();
}

} // namespace

class PseudoTerminalTest : public QObject {
    Q_OBJECT

private slots:
    // The device path typed in the port dialog for the chosen number is the one RunMode opens, at the fast
    // rate of the settings; typed lines go out as their bytes, arriving bytes are shown in hexadecimal, a
    // long block cut after 300 bytes.
    void runModeTalksThroughThePortTheDialogChose() {
        PseudoTerminal pty;
        if (pty.master < 0)
            QSKIP("no pseudo terminal on this system");
        QtHarness h("[General]\r\ncb_fast_RS232_debug=1\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        auto settings = onNextModal([&](QWidget* settingsDialog) {
            onNextModal([&](QWidget* port) {
                auto* path = port->findChild<QComboBox*>("combo_device_path");
                QVERIFY(activate(port));
                path->lineEdit()->setFocus();
                path->lineEdit()->selectAll();
                QTest::keyClicks(path->lineEdit(), QString::fromStdString(pty.slave));
                QTest::keyClick(path->lineEdit(), Qt::Key_Tab);
                QVERIFY(port->findChild<QRadioButton*>("rb_comm1")->isChecked());
                QVERIFY(clickChild(port, "BitBtn_ok"));
            });
            QVERIFY(clickChild(settingsDialog, "knop_commport"));
            QVERIFY(clickChild(settingsDialog, "BitBtn1"));
        });
        w.findChild<QAction*>("Settings1")->trigger();
        QVERIFY(*settings);
        QCOMPARE(w.flow().settings().portPath(1), pty.slave);

        QVERIFY(clickChild(&w, "SpeedButton1"));
        QVERIFY(w.flow().runMode().active());
        QVERIFY(h.port.isOpen());
        const termios format = pty.format();
        QCOMPARE(cfgetospeed(&format), speed_t(B115200));
        QCOMPARE(format.c_cflag & (CSIZE | CSTOPB | PARENB), tcflag_t(CS8 | CSTOPB));

        DebugWindow& d = w.debugWindow();
        typeLine(d, "41 42 $43 zz 1FF");
        QCOMPARE(received(pty, 5, h), QString("41 42 43 00 FF"));
        chooseFormat(d, "String");
        typeLine(d, "AB");
        QCOMPARE(received(pty, 2, h), QString("41 42"));

        pty.send(QByteArray("\x00\x41\x7F\x80\xFF", 5));
        QTRY_VERIFY_WITH_TIMEOUT(d.receivedText().endsWith("\n 00 41 7F 80 FF"), 5000);
        QByteArray block;
        for (int i = 0; i < 400; ++i)
            block.append(char(i));
        pty.send(block);
        QTRY_VERIFY_WITH_TIMEOUT(d.receivedText().split('\n').size() >= 3, 5000);
        const QString shown = d.receivedText().split('\n')[2];
        QCOMPARE(shown, ' ' + QString::fromLatin1(block.left(300).toHex(' ').toUpper()));

        QVERIFY(clickChild(&w, "sb_stop"));
        QVERIFY(!w.flow().runMode().active());
        QVERIFY(!h.port.isOpen());
        QCOMPARE(h.port.format().baudRate, 1200u);
        QVERIFY(isUsable(w));
    }

    // At 1200 baud a long line fills the output; the next one waits for room, and one typed meanwhile goes
    // out after it. A line that finds no room within 2 s is not sent, and the History says so.
    void typedLinesKeepTheirOrderAndOneNotTakenIsSaid_data() {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<bool>("taken");
        QTest::newRow("room is made in time") << 150 << true;
        QTest::newRow("no room in time") << 500 << false;
    }
    void typedLinesKeepTheirOrderAndOneNotTakenIsSaid() {
        QFETCH(int, waiting);
        QFETCH(bool, taken);
        PseudoTerminal pty;
        if (pty.master < 0)
            QSKIP("no pseudo terminal on this system");
        QtHarness h;
        h.dir.write("burnwell.ini",
                    "[Comm]\r\ncommport=1\r\n[Debug]\r\nrg_send_format=1\r\n[Ports]\r\nCOM1=" + pty.slave +
                        "\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        QVERIFY(clickChild(&w, "SpeedButton1"));
        QVERIFY(w.flow().runMode().active());
        auto* send = w.debugWindow().findChild<QPlainTextEdit*>("Memo_send");
        send->setFocus();
        send->setPlainText(QString(2048, 'A'));
        send->moveCursor(QTextCursor::End);
        QTest::keyClick(send, Qt::Key_Return);
        send->insertPlainText(QString(waiting, 'B'));
        // Typed at the first turn of the events, which is in the wait of the line before.
        bool typedMeanwhile = false;
        QTimer::singleShot(0, send, [&] {
            send->insertPlainText("\nxyz");
            QTest::keyClick(send, Qt::Key_Return);
            typedMeanwhile = true;
        });
        QTest::keyClick(send, Qt::Key_Return);
        QVERIFY(typedMeanwhile);
        const int bs = taken ? waiting : 0;
        QCOMPARE(receivedRuns(pty, size_t(2048 + bs + 3), h),
                 taken ? QString("2048 A, %1 B, 1 x, 1 y, 1 z").arg(bs) : QString("2048 A, 1 x, 1 y, 1 z"));
        QCOMPARE(historyHas(w, "... line not sent whole, COM1 took no more output for 2 s"), !taken);
        QVERIFY(clickChild(&w, "sb_stop"));
        QVERIFY(isUsable(w));
    }

    // Keys typed while a line waits for room in the output go on a line of their own: the Enter after
    // them sends them alone, not the waiting line again with them.
    void keysTypedWhileALineWaitsGoOnANewLine() {
        PseudoTerminal pty;
        if (pty.master < 0)
            QSKIP("no pseudo terminal on this system");
        QtHarness h;
        h.dir.write("burnwell.ini",
                    "[Comm]\r\ncommport=1\r\n[Debug]\r\nrg_send_format=1\r\n[Ports]\r\nCOM1=" + pty.slave +
                        "\r\n");
        MainWindow& w = h.start({"", "KM14T128"});
        QVERIFY(clickChild(&w, "SpeedButton1"));
        auto* send = w.debugWindow().findChild<QPlainTextEdit*>("Memo_send");
        send->setFocus();
        send->setPlainText(QString(2048, 'A'));
        send->moveCursor(QTextCursor::End);
        QTest::keyClick(send, Qt::Key_Return);
        QTest::keyClicks(send, QString(150, 'B'));
        bool typedMeanwhile = false;
        QTimer::singleShot(0, send, [&] {
            QTest::keyClicks(send, "xyz");
            QTest::keyClick(send, Qt::Key_Return);
            typedMeanwhile = true;
        });
        QTest::keyClick(send, Qt::Key_Return);
        QVERIFY(typedMeanwhile);
        QCOMPARE(receivedRuns(pty, size_t(2048 + 150 + 3), h), QString("2048 A, 150 B, 1 x, 1 y, 1 z"));
        QCOMPARE(send->toPlainText(), QString(2048, 'A') + '\n' + QString(150, 'B') + "\nxyz\n");
        QVERIFY(clickChild(&w, "sb_stop"));
        QVERIFY(isUsable(w));
    }

    // A pseudo terminal has no modem lines: setting and reading them fail, the box never answers, and the
    // operation says so and reads nothing.
    void aReadOnAPortWithoutModemLinesTimesOut() {
        PseudoTerminal pty;
        if (pty.master < 0)
            QSKIP("no pseudo terminal on this system");
        QtHarness h;
        useAsCom1(h, pty.slave);
        MainWindow& w = h.start({"", "KM14T128"});
        QVERIFY(clickChild(&w, "sb_read"));
        QCOMPARE(historyFrom(w, "Device Read"),
                 (QStringList{"Device Read", "... time-out, no answer from the programmer box on COM1",
                              "... Read aborted, image unchanged"}));
        QVERIFY(!h.port.isOpen());
        QVERIFY(isUsable(w));
    }

    // What a user is told when COM1 stands for a device that cannot be opened; RunMode stays off and the
    // next command tries again.
    void aPortThatCannotBeOpenedIsSaid_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("no such device") << "missing";
        QTest::newRow("held by another program") << "held";
        QTest::newRow("not permitted") << "forbidden";
    }
    void aPortThatCannotBeOpenedIsSaid() {
        QFETCH(QString, why);
        PseudoTerminal pty;
        if (pty.master < 0)
            QSKIP("no pseudo terminal on this system");
        QtHarness h;
        std::string path = pty.slave;
        QString reason;
        QSerialPort other(QString::fromStdString(pty.slave));
        if (why == "missing") {
            path = h.dir / "no-such-tty";
            reason = "No such file or directory";
        } else if (why == "held") {
            QVERIFY(other.open(QIODevice::ReadWrite));
            reason = "Permission error while locking the device";
        } else {
            QCOMPARE(chmod(pty.slave.c_str(), 0), 0);
            reason = "Permission denied";
        }
        useAsCom1(h, path);
        MainWindow& w = h.start({"", "KM14T128"});
        // The superuser opens any device; the user the system keeps for nobody may not.
        const bool asNobody = why == "forbidden" && geteuid() == 0;
        if (asNobody)
            QCOMPARE(seteuid(65534), 0);
        for (const char* button : {"SpeedButton1", "sb_read"}) {
            QStringList seen;
            auto shown = answerBox(QMessageBox::Ok, &seen);
            QVERIFY(clickChild(&w, button));
            QVERIFY(*shown);
            QCOMPARE(seen,
                     QStringList{"Burnwell: Couldn't find commport, COM1\ncheck: Tools/Settings/Commport"});
            QVERIFY(historyHas(w, "ERROR, couldn't find commport COM1"));
            QVERIFY(historyHas(w, QString::fromStdString("... COM1 = " + path + ": ") + reason));
            QVERIFY(!w.flow().runMode().active());
            QVERIFY(!h.port.isOpen());
            QVERIFY(isUsable(w));
        }
        if (asNobody)
            QCOMPARE(seteuid(0), 0);
        QVERIFY(historyHas(w, "... Read aborted, image unchanged"));
    }

    // The device goes away while RunMode has the port: the port is closed (not read again and again for
    // ever) and the History says so, a typed line goes nowhere, RunMode stops, and starting it again says
    // that the port cannot be opened.
    void aPortThatGoesAwayInRunModeIsClosed() {
        PseudoTerminal pty;
        if (pty.master < 0)
            QSKIP("no pseudo terminal on this system");
        QtHarness h;
        useAsCom1(h, pty.slave);
        MainWindow& w = h.start({"", "KM14T128"});
        QVERIFY(clickChild(&w, "SpeedButton1"));
        QVERIFY(w.flow().runMode().active());
        pty.send("A");
        QTRY_VERIFY_WITH_TIMEOUT(w.debugWindow().receivedText().endsWith("\n 41"), 5000);
        pty.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!h.port.isOpen(), 2000);
        const QString wentAway =
            QString::fromStdString("... COM1 = " + pty.slave + ": the device went away, the port is closed");
        QVERIFY(historyHas(w, wentAway));
        typeLine(w.debugWindow(), "42");
        QVERIFY(clickChild(&w, "sb_stop"));
        QVERIFY(!w.flow().runMode().active());
        QVERIFY(isUsable(w));

        QStringList seen;
        auto shown = answerBox(QMessageBox::Ok, &seen);
        QVERIFY(clickChild(&w, "SpeedButton1"));
        QVERIFY(*shown);
        QCOMPARE(seen, QStringList{"Burnwell: Couldn't find commport, COM1\ncheck: Tools/Settings/Commport"});
        QVERIFY(
            historyHas(w, QString::fromStdString("... COM1 = " + pty.slave + ": No such file or directory")));
        QVERIFY(!w.flow().runMode().active());
        QVERIFY(isUsable(w));
    }

    // The device goes away while a read waits for the box: the History says so, the read ends with its
    // time-out, not with a wait for ever, and the image stays as it was.
    void aPortThatGoesAwayDuringAReadEndsIt() {
        PseudoTerminal pty;
        if (pty.master < 0)
            QSKIP("no pseudo terminal on this system");
        QtHarness h;
        useAsCom1(h, pty.slave);
        MainWindow& w = h.start({"", "KM14T128"});
        const std::string slave = pty.slave;
        whileWatching(
            [&] {
                if (pty.master >= 0 && h.port.isOpen())
                    pty.closeMaster();
            },
            [&] { QVERIFY(clickChild(&w, "sb_read")); });
        QVERIFY(pty.master < 0);
        const QStringList lines = historyFrom(w, "Device Read");
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1], QString::fromStdString("... COM1 = " + slave +
                                                  ": the device went away, the port is closed"));
        QVERIFY2(lines[2].startsWith("... time-out, "), qPrintable(lines[2]));
        QCOMPARE(lines[3], QString("... Read aborted, image unchanged"));
        QVERIFY(!h.port.isOpen());
        QVERIFY(isUsable(w));
    }
};

QTEST_MAIN(PseudoTerminalTest)
#include "PseudoTerminalTest.moc"
