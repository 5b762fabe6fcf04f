// stimforge: the host application of the stimulus builder. It plays the IDE: loads the component
// library, gives the builder control the device, the program's symbols and the simulator's signals, and
// keeps the control's state between runs.
#include "ComponentLibrary.h"
#include "FileStorage.h"
#include "HostWindow.h"
#include "KeyStore.h"
#include "ReadingNote.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>

using namespace stimforge;

namespace {

const char* const kUsage =
    "usage: stimforge [--device NAME] [--program FILE] [--signals FILE] [--state FOLDER]\n"
    "                 [--component LIBRARY] [WORKBOOK]\n"
    "       stimforge --register [LIBRARY] | --unregister [LIBRARY]\n";

// What parse makes of the command line. setup goes to the window as it is, and component is the
// library named by --component or after a registration option, empty when none was named.
struct Options {
    HostSetup setup;
    std::string component;
    enum class Action { Run, Register, Unregister, Help } action = Action::Run;
};

// Each value is given once and is not empty, and a registration is all that a command line asking for one
// does: an option the host would otherwise replace or leave out without a word is refused with the usage.
bool parse(int argc, char** argv, Options& options) {
    // The default is set before the loop so that --state can replace it. It is not entered in
    // given, so one --state is still accepted.
    options.setup.stateFolder = FileStorage::defaultFolder();
    std::set<std::string> given;
    bool runOptions = false;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not see the
        // value as an argument of its own. It fails when nothing follows, when the option was
        // given before or when the value is empty.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc || !given.insert(arg).second)
                return false;
            into = argv[++i];
            runOptions = true;
            return !into.empty();
        };
        if (arg == "--device") {
            if (!value(options.setup.deviceName))
                return false;
        } else if (arg == "--program") {
            if (!value(options.setup.programPath))
                return false;
        } else if (arg == "--signals") {
            if (!value(options.setup.signalsPath))
                return false;
        } else if (arg == "--state") {
            if (!value(options.setup.stateFolder))
                return false;
        } else if (arg == "--component") {
            if (!value(options.component))
                return false;
        } else if (arg == "--register" || arg == "--unregister") {
            // Both spellings are entered as '--register', so a second registration option is
            // refused, whether it repeats the first or asks for the opposite.
            if (!given.insert("--register").second)
                return false;
            options.action = arg == "--register" ? Options::Action::Register : Options::Action::Unregister;
            // The library is optional here, so the next argument is taken only when it does not
            // look like an option. It does not set runOptions, whereas --component does and is
            // therefore refused beside a registration.
            if (i + 1 < argc && argv[i + 1][0] != '-')
                options.component = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            // Only noted here and applied after the loop, so a registration option further on
            // cannot override it. An unknown option still makes the whole line fail.
            help = true;
        } else if (!arg.empty() && arg[0] != '-' && options.setup.workbook.empty()) {
            options.setup.workbook = arg;
            runOptions = true;
        } else {
            return false;
        }
    }
    if (help)
        options.action = Options::Action::Help;
    // '--register --device X' is refused here, because a registration would ignore the device.
    // Help is let through with whatever valid options stand beside it.
    return options.action == Options::Action::Run || options.action == Options::Action::Help || !runOptions;
}

std::string programFolder() {
    // On Linux this link leads to the running executable. Where it cannot be read, the current
    // folder stands in, and the error code keeps the failure from throwing.
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// What a registering tool does for a component: load it and call its entry point.
int registration(ComponentLibrary& library, bool enrol) {
    HResult result = enrol ? library.registerServer() : library.unregisterServer();
    if (!succeeded(result)) {
        std::fprintf(stderr, "stimforge: %s of '%s' failed (0x%08X)\n",
                     enrol ? "registration" : "unregistration", library.path().c_str(),
                     static_cast<unsigned>(result));
        return 1;
    }
    std::printf("%s '%s' in '%s'\n", enrol ? "Registered" : "Unregistered", library.path().c_str(),
                KeyStore::defaultPath().c_str());
    return 0;
}

// Reports on stderr alone: main calls this before it makes the QApplication that a message box
// needs.
int registerComponent(const Options& options, const std::string& path) {
    ComponentLibrary library;
    std::string error;
    if (!library.load(path, error)) {
        std::fprintf(stderr, "stimforge: %s\n", error.c_str());
        return 1;
    }
    return registration(library, options.action == Options::Action::Register);
}

int runHost(const Options& options, const std::string& path) {
    ComponentLibrary library;
    std::string error;
    if (!library.load(path, error)) {
        QMessageBox::critical(nullptr, "Stimforge",
                              QString::fromStdString("The component could not be loaded: " + error));
        return 1;
    }
    int status = 0;
    {
        HostWindow window(library, options.setup);
        if (!window.start(error)) {
            QMessageBox::critical(nullptr, "Stimforge", QString::fromStdString(error));
            return 1;
        }
        window.show();
        status = QApplication::exec();
    }
    library.unloadIfUnused();
    return status;
}

// Running out of memory, where no reader said so itself, ends the program with the message.
void sayOutOfMemory(bool inABox) {
    const std::string message = outOfMemoryMessage();
    std::fprintf(stderr, "stimforge: %s\n", message.c_str());
    if (inABox)
        QMessageBox::critical(nullptr, "Stimforge", QString::fromStdString(message));
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string path;
    // Help and registration finish inside this block, before any QApplication is made, so they
    // work without a display.
    try {
        if (!parse(argc, argv, options)) {
            std::fputs(kUsage, stderr);
            return 1;
        }
        if (options.action == Options::Action::Help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        path = ComponentLibrary::locate(options.component, KeyStore::defaultPath(), programFolder(),
                                        STIMFORGE_INSTALLED_COMPONENT);
        if (options.action != Options::Action::Run)
            return registerComponent(options, path);
    } catch (const std::bad_alloc&) {
        sayOutOfMemory(false);
        return 1;
    }
    // Made outside the try block so that it is still alive when the handler below shows its box.
    // As parse has already run, Qt's own options such as -style have been refused as unknown.
    QApplication app(argc, argv);
    try {
        return runHost(options, path);
    } catch (const std::bad_alloc&) {
        sayOutOfMemory(true);
        return 1;
    }
}
