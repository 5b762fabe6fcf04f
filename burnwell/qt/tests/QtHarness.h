#pragma once
// The real main window on the simulated box, for QTest on the offscreen platform: its files in a scratch
// folder, COM1 a "sim:" port, and a virtual clock whose every pump also turns the Qt event loop, so that
// seconds of programming pass quickly and the windows stay live meanwhile.
#include "MainWindow.h"
#include "QtUserActions.h"
#include "RoutedPort.h"
#include "ScratchDir.h"
#include "VirtualClock.h"

#include <QApplication>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QtHarness {
public:
    static constexpr const char* DeviceTable = "[KM14T128]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=128\r\n"
                                               "data=16\r\nprot=2\r\nwait=10\r\n"
                                               "[KM14A64]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=64\r\n"
                                               "data=16\r\nprot=1\r\nwait=10\r\n";

    explicit QtHarness(const std::string& settings = "");
    ~QtHarness();

    // Makes the main window as the program does and waits for its first activation to end.
    MainWindow& start(std::vector<std::string> arguments = {});
    MainWindow& window() { return *cWindow; }
    SimulatedBox& box();
    // A HEX file of a few program words and the configuration word 0x3FF4.
    std::string hexFile(const std::string& name = "image.hex");
    // Pumps the virtual clock (and so the events) for `ms` of its time.
    void pumpMs(int ms);

    // The helpers' timers of this test go with it.
    HelperScope helpers;
    ScratchDir dir;
    AppPaths paths;
    VirtualClock clock;
    RoutedPort port;

private:
    std::unique_ptr<MainWindow> cWindow;
};

// The application's font at `points` (0: the platform's) while it lives and as it was afterwards, also
// when a failed check ends the test early.
class ApplicationFontAt {
public:
    explicit ApplicationFontAt(int points) : cBefore(QApplication::font()) {
        QFont font = cBefore;
        if (points > 0)
            font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~ApplicationFontAt() { QApplication::setFont(cBefore); }
    ApplicationFontAt(const ApplicationFontAt&) = delete;
    ApplicationFontAt& operator=(const ApplicationFontAt&) = delete;

private:
    QFont cBefore;
};
