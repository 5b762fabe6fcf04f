// Burnwell: programs, reads, verifies and erases Core14 devices through the programmer box on a serial
// port, and talks to the running device in RunMode.
#include "AppPaths.h"
#include "MainWindow.h"
#include "QtClock.h"
#include "ReadingNote.h"
#include "RoutedPort.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The window system is reached when the application is made, and a start without one (no display, a
// platform that is not there) ends the process there: a batch run's result file goes first, so that its
// caller does not read the "ok" of an earlier run. The executable is found as the application finds it
// later, its symbolic links resolved.
void forgetEarlierResult(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!MainFlow::isBatchWrite(arguments))
        return;
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec)
        return;
    MainFlow::forgetEarlierResult(
        arguments, locateAppPaths(AppPlace::ofProcess(executable.string(), BURNWELL_INSTALLED_DATA)));
}

// `argv` as the application left it, its own options taken out. The arguments are kept as their bytes:
// a file name that is no UTF-8 would come back from the application's text as another name.
int run(QApplication& app, int argc, char** argv) {
    app.setApplicationName("Burnwell");

    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const AppPaths paths = locateAppPaths(
        AppPlace::ofProcess(executable.absoluteFilePath().toStdString(), BURNWELL_INSTALLED_DATA));

    // A second start brings the running instance to the front and ends, its command line unread but for
    // the result file that a batch caller would otherwise find.
    // Keyed by the settings file as well: a copy with files of its own is another program, and two that
    // share them are one.
    const QByteArray where =
        QCryptographicHash::hash(QByteArray::fromStdString(paths.settingsFile()), QCryptographicHash::Md5)
            .toHex()
            .left(12);
    SingleInstance instance("Burnwell-" + QString::fromLatin1(where));
    const auto prepare = [&] { MainFlow::prepareHandOver(arguments, paths); };
    // The second check finds an instance started at the same moment, which set itself up first.
    if (instance.handOverToRunning(prepare) || (!instance.listen() && instance.handOverToRunning(prepare)))
        return MainFlow::isBatchWrite(arguments) ? 1 : 0;
    std::string error;
    if (!provideUserFiles(paths, error))
        std::fprintf(stderr, "burnwell: %s\n", error.c_str());

    QtClock clock;
    MainWindow* window = nullptr;
    RoutedPort port(
        [&window](int number) { return window ? window->flow().settings().portPath(number) : ""; },
        paths.folder, clock);
    port.setFormat(PortFormat{1200, 8, Parity::None, 2});
    MainWindow main(port, clock, paths, arguments);
    window = &main;
    main.setHistoryEcho(true);
    QObject::connect(&instance, &SingleInstance::activationRequested, &main, &MainWindow::bringToFront);
    main.show();
    app.exec();
    const int status = main.flow().exitStatus();
    window = nullptr;
    return status;
}

} // namespace

// The files the program reads say so themselves when memory runs out (and the program goes on without
// them); what is left ends here, said on standard error and in a box.
int main(int argc, char** argv) {
    forgetEarlierResult(argc, argv);
    QApplication app(argc, argv);
    try {
        return run(app, argc, argv);
    } catch (const std::bad_alloc&) {
        const std::string message = outOfMemoryMessage();
        std::fprintf(stderr, "burnwell: %s\n", message.c_str());
        QMessageBox::critical(nullptr, "Burnwell", QString::fromStdString(message));
        return 1;
    }
}
