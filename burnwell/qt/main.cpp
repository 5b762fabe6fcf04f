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

// The program's own file by its bytes, as the system names it: a folder name that is not UTF-8 does not
// survive a QString, and the settings, device table and result file beside the program would be looked
// for in another folder. Empty where the system does not tell.
std::string executableFromSystem() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return !ec && self.is_absolute() ? self.string() : std::string();
}

std::string executablePath() {
    if (std::string self = executableFromSystem(); !self.empty())
        return self;
    return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
}

// The arguments as given, Qt's own options taken out by QApplication: a HEX file's name is bytes, which
// QCoreApplication::arguments() would turn into another name where they are not UTF-8.
std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

// The window system is reached when the application is made, and a start without one (no display, a
// platform that is not there) ends the process there: a batch run's result file goes first, so that its
// caller does not read the "ok" of an earlier run.
void forgetEarlierResult(int argc, char** argv) {
    const std::vector<std::string> arguments = programArguments(argc, argv);
    if (!MainFlow::isBatchWrite(arguments))
        return;
    const std::string executable = executableFromSystem();
    if (executable.empty())
        return;
    MainFlow::forgetEarlierResult(arguments,
                                  locateAppPaths(AppPlace::ofProcess(executable, BURNWELL_INSTALLED_DATA)));
}

int run(QApplication& app, int argc, char** argv) {
    app.setApplicationName("Burnwell");

    const std::vector<std::string> arguments = programArguments(argc, argv);
    const AppPaths paths = locateAppPaths(AppPlace::ofProcess(executablePath(), BURNWELL_INSTALLED_DATA));

    // A second start brings the running instance to the front and ends, its command line unread but for
    // the result file that a batch caller would otherwise find.
    // Keyed by the settings file as well: a copy with files of its own is another program, and two that
    // share them are one.
    const QByteArray where =
        QCryptographicHash::hash(QByteArray::fromStdString(paths.settingsFile()), QCryptographicHash::Md5)
            .toHex()
            .left(12);
    SingleInstance instance("Burnwell-" + QString::fromLatin1(where));
    const auto prepare = [&] { MainFlow::forgetEarlierResult(arguments, paths); };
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
