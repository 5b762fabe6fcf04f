#pragma once
// A raw pseudo terminal whose slave stands for a serial device, for the tests of the system's serial port.
#include <QByteArray>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

// Its slave is the port's device; `master` is -1 when the system has none.
struct PseudoTerminal {
    int master = -1;
    std::string slave;

    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0)
            return;
        if (grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
            closeMaster();
            return;
        }
        slave = ptsname(master);
        termios raw{};
        tcgetattr(master, &raw);
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);
    }
    ~PseudoTerminal() { closeMaster(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The device goes away, as an adapter pulled out.
    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void send(const QByteArray& bytes) const {
        QCOMPARE(write(master, bytes.data(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // The character format the program gave the port.
    termios format() const {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
};
