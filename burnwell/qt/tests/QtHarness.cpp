/*
 * Builds a complete program environment in a scratch folder and drives a real MainWindow in it.
 * The constructor writes the device table and settings there, and start() then makes the window on
 * the shared port, clock and paths. The port looks its path up in that window's settings, so COM1
 * has no path until start() has run.
 */
#include "QtHarness.h"

#include "HexImage.h"

#include <QApplication>
#include <QTest>

namespace {

// The offscreen platform says so each time a window is raised or sized; that is no finding of a test.
QtMessageHandler gPreviousHandler = nullptr;

void quietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith("This plugin does not support"))
        return;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

} // namespace

QtHarness::QtHarness(const std::string& settings)
    : clock(3'600'000'000ull, 50),
      port([this](
               int number) { return cWindow ? cWindow->flow().settings().portPath(number) : std::string(); },
           dir.path() + "/", clock) {
    dir.write("KmcDefs.ini", DeviceTable);
    // `settings` lands behind the [Ports] section, so text without a section heading of its own
    // adds ports.
    dir.write("burnwell.ini", "[Comm]\r\ncommport=1\r\n[Ports]\r\nCOM1=sim:device.hex\r\n" + settings);
    paths = AppPaths{dir.path() + "/", "burnwell"};
    port.setFormat(PortFormat{1200, 8, Parity::None, 2});
    clock.setEventPump([] { QCoreApplication::processEvents(); });
    // Installed once per process: a second installation would store the filter as its own
    // predecessor, and it would call itself without end.
    static const bool quiet = [] {
        gPreviousHandler = qInstallMessageHandler(quietPlatformNotes);
        return true;
    }();
    (void)quiet;
}

QtHarness::~QtHarness() {
    if (cWindow && !cWindow->flow().isClosed())
        cWindow->close();
    cWindow.reset();
}

MainWindow& QtHarness::start(std::vector<std::string> arguments) {
    cWindow = std::make_unique<MainWindow>(port, clock, paths, std::move(arguments));
    cWindow->setDocumentOpener([](const QString&) { return true; });
    cWindow->show();
    // The first activation runs from the event loop and pumps the clock through its start pause.
    QTest::qWait(1);
    // Gives up after 2000 rounds of 5 ms, about 10 s, and returns the window even if it is still
    // busy.
    for (int i = 0; i < 2000 && (cWindow->flow().isBusy() || cWindow->flow().gate().operationRunning()); ++i)
        QTest::qWait(5);
    return *cWindow;
}

SimulatedBox& QtHarness::box() {
    return *port.simulatedBox("sim:device.hex");
}

std::string QtHarness::hexFile(const std::string& name) {
    ImageSet set;
    const uint16_t code[] = {0x2804, 0x0000, 0x1683, 0x3001, 0x0086, 0x2805};
    for (size_t i = 0; i < std::size(code); ++i)
        set.program[i] = code[i];
    set.config[7] = 0x3FF4;
    dir.write(name, hexImageText(set, 128));
    return dir / name;
}

void QtHarness::pumpMs(int ms) {
    // Virtual time: 3 ms ends 3000 microseconds from now, and 0 returns without a pump.
    const uint64_t end = clock.micros() + static_cast<uint64_t>(ms) * 1000;
    while (clock.micros() < end)
        clock.pump();
}
