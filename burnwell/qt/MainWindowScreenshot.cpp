// Takes the picture of the main window after a device read that the README shows: the window on a
// simulated device holding a small program, read once, grabbed from the screen. Run it under Xvfb:
//     xvfb-run -a -s "-screen 0 1280x800x24" build/burnwell/qt/burnwell_screenshot
//     docs/burnwell-main-window.png
#include "MainWindow.h"
#include "QtClock.h"
#include "RoutedPort.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void writeFile(const QString& path, const char* text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

// A small program on a 2K-word device: code from 0, a table at the end of the first page.
void fillDevice(SimulatedDevice& device) {
    const std::pair<uint32_t, uint16_t> words[] = {
        {0x000, 0x2004}, {0x001, 0x2800}, {0x004, 0x1683}, {0x005, 0x0186}, {0x006, 0x2008}, {0x007, 0x0008},
        {0x008, 0x0BA0}, {0x009, 0x2808}, {0x00A, 0x0008}, {0x7F0, 0x3400}, {0x7F1, 0x3400},
    };
    for (auto [address, word] : words)
        device.program()[address] = word;
    device.config()[7] = 0x3FF4;
    for (size_t i = 0; i < 8; ++i)
        device.data()[i] = static_cast<uint8_t>(0x10 + i);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: burnwell_screenshot PICTURE.png\n");
        return 1;
    }
    const QString picture = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    writeFile(folder.filePath("KmcDefs.ini"),
              "[QVF381]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=$800\r\ndata=$80\r\nprot=2\r\nwait=10\r\n");
    writeFile(folder.filePath("burnwell.ini"),
              "[General]\r\ntop=40\r\nleft=40\r\ncombo_devices=0\r\n[Comm]\r\ncommport=1\r\n"
              "[Ports]\r\nCOM1=sim:device.hex\r\n");
    AppPaths paths{QDir(folder.path()).absolutePath().toStdString() + "/", "burnwell"};

    QtClock clock;
    MainWindow* window = nullptr;
    RoutedPort port(
        [&window](int number) { return window ? window->flow().settings().portPath(number) : ""; },
        paths.folder, clock);
    port.setFormat(PortFormat{1200, 8, Parity::None, 2});
    fillDevice(port.simulatedBox("sim:device.hex")->device());

    MainWindow main(port, clock, paths, {});
    window = &main;
    main.resize(1000, 620);
    main.show();
    int status = 1;
    // The read follows the first activation, which runs from the event loop once the window is up.
    QTimer wait;
    wait.setInterval(50);
    QObject::connect(&wait, &QTimer::timeout, &main, [&] {
        if (main.flow().isBusy() || main.flow().gate().operationRunning())
            return;
        wait.stop();
        main.flow().ReadDevice1Click();
        QApplication::processEvents();
        const QRect frame = main.frameGeometry();
        const QPixmap shot =
            main.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        status = shot.save(picture) ? 0 : 1;
        window = nullptr;
        main.close();
    });
    wait.start();
    app.exec();
    return status;
}
