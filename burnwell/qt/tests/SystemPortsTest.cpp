// The program's contact with the system: the serial port on a pseudo terminal, and one running instance.
#include "PseudoTerminal.h"
#include "QtClock.h"
#include "SerialPort.h"
#include "SingleInstance.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class SystemPortsTest : public QObject {
    Q_OBJECT

private slots:
    void serialPortSendsAndPollsOnAPseudoTerminal() {
        PseudoTerminal pty;
        QVERIFY(pty.master >= 0);
        const int master = pty.master;
        const std::string slave = pty.slave;

        QtClock clock;
        SerialPort port([&](int number) { return number == 3 ? slave : std::string(); }, clock);
        port.setFormat(PortFormat{1200, 8, Parity::None, 2});
        QVERIFY(!port.open(2));
        QVERIFY(port.open(3));
        QVERIFY(port.isOpen());
        QVERIFY(port.isPolling());
        QCOMPARE(port.name(3), std::string("COM3"));

        // Ten characters of 11 bits at 1200 baud keep the queue from being empty for about 92 ms.
        const uint8_t bytes[10] = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QVERIFY(port.send(bytes, sizeof bytes));
        QVERIFY(port.outputFree() < port.outputBufferSize());
        QTRY_COMPARE_WITH_TIMEOUT(port.outputFree(), port.outputBufferSize(), 2000);
        uint8_t got[16];
        ssize_t n = read(master, got, sizeof got);
        QCOMPARE(n, ssize_t(10));
        QCOMPARE(got[0], uint8_t(0xFF));

        std::vector<uint8_t> received;
        port.setReceiveHandler(
            [&](const uint8_t* b, size_t count) { received.insert(received.end(), b, b + count); });
        port.pausePolling();
        QVERIFY(!port.isPolling());
        QCOMPARE(write(master, "AB", 2), ssize_t(2));
        QTest::qWait(300);
        QVERIFY(received.empty());
        port.resumePolling();
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), size_t(2), 2000);
        QCOMPARE(received[0], uint8_t('A'));

        port.close();
        QVERIFY(!port.isOpen());
        QVERIFY(!port.send(bytes, 1));
        QCOMPARE(port.lineStatus(), 0u);
    }

    // What the port did before its device went away: each leaves the system's last error another one,
    // by which the hung-up line's empty reads were reported as read errors and read again at once.
    void serialPortClosesWhenItsDeviceGoesAway_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("a modem line set") << "line";
        QTest::newRow("bytes sent") << "send";
        QTest::newRow("bytes received") << "receive";
    }
    void serialPortClosesWhenItsDeviceGoesAway() {
        QFETCH(QString, before);
        PseudoTerminal pty;
        if (pty.master < 0)
            QSKIP("no pseudo terminal on this system");
        QtClock clock;
        SerialPort port([&](int) { return pty.slave; }, clock);
        std::vector<uint8_t> received;
        port.setReceiveHandler(
            [&](const uint8_t* b, size_t count) { received.insert(received.end(), b, b + count); });
        QVERIFY(port.open(1));
        const uint8_t bytes[3] = {1, 2, 3};
        if (before == "line") {
            port.setDTR(true);
            port.lineStatus();
        } else if (before == "send") {
            QVERIFY(port.send(bytes, sizeof bytes));
            QTRY_COMPARE_WITH_TIMEOUT(port.outputFree(), port.outputBufferSize(), 2000);
        } else if (before == "receive") {
            QCOMPARE(write(pty.master, "AB", 2), ssize_t(2));
            QTRY_COMPARE_WITH_TIMEOUT(received.size(), size_t(2), 2000);
        }
        pty.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!port.isOpen(), 2000);
        QVERIFY(!port.isPolling());
        QVERIFY(!port.send(bytes, 1));
        QCOMPARE(port.lineStatus(), 0u);
    }

    void secondStartHandsOverToTheRunningInstance() {
        const QString key = QString("BurnwellTest-%1").arg(QCoreApplication::applicationPid());
        SingleInstance first(key);
        SingleInstance second(key);
        QVERIFY(!second.handOverToRunning());
        QVERIFY(first.listen());
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        bool before = false;
        QVERIFY(second.handOverToRunning([&] { before = true; }));
        QVERIFY(before);
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 3000);
    }

    // Two programs started at the same moment both find no instance running; the one that comes second
    // to set itself up finds the first there, leaves its socket alone and hands over to it, so that a
    // third start still reaches the one that runs.
    void twoStartsAtOnceLeaveOneRunningInstance() {
        const QString key = QString("BurnwellTest-%1-twice").arg(QCoreApplication::applicationPid());
        SingleInstance first(key);
        SingleInstance second(key);
        QVERIFY(!first.handOverToRunning());
        QVERIFY(!second.handOverToRunning());
        QVERIFY(first.listen());
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        QVERIFY(!second.listen());
        QVERIFY(second.handOverToRunning());
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 3000);
        SingleInstance third(key);
        QVERIFY(third.handOverToRunning());
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 2, 3000);
    }
};

QTEST_MAIN(SystemPortsTest)
#include "SystemPortsTest.moc"
