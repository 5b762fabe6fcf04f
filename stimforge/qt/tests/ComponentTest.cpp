// The component library as a host and a registering tool use it: its entry points, registration of
// copies of it into a key store in a scratch folder, and the host application's window driving a control
// of the loaded library through a workbook, its persisted state and closing.
#include "ComServer.h"
#include "ComponentEntryPoints.h"
#include "ComponentLibrary.h"
#include "HostWindow.h"
#include "KeyStore.h"
#include "StreamHeader.h"

#include "CoffBuilder.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <filesystem>
#include <functional>

using namespace stimforge;

namespace {

// Registration writes ModulePath, FileVersion and, when there is a signature file, Signature under
// this key; unregistering must remove it.
const std::string kEntry = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\ProcAbout\\Stimforge";

// Answers the next message box with a button once it shows.
void answerBox(QMessageBox::StandardButton button, QStringList* seen, int triesLeft = 300) {
    // Call this before the action that opens the box: a modal box holds its caller in a nested
    // event loop, and only a timer already set can fire there. Each look that finds no box sets
    // the next one, so the default of 300 gives 301 looks 10 ms apart, about three seconds. The
    // lambda copies the pointer, so the list must outlive the looking.
    QTimer::singleShot(10, qApp, [=] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The text is read before the click, because the click ends the box and its owner may
            // then destroy it.
            if (seen)
                *seen << box->text();
            // The button must be one the box offers; QMessageBox::button returns null for any
            // other.
            box->button(button)->click();
        } else if (triesLeft > 0) {
            answerBox(button, seen, triesLeft - 1);
        }
    });
}

// A copy of the component, loaded on its own as a registering tool loads it.
class LoadedCopy {
public:
    // RTLD_NOW resolves all undefined functions here, so a copy with a missing one fails at once
    // and not in the middle of a call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // later.
    explicit LoadedCopy(const std::string& path) : cHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedCopy() {
        if (cHandle)
            dlclose(cHandle);
    }
    // A second owner of the handle would close it twice.
    LoadedCopy(const LoadedCopy&) = delete;
    LoadedCopy& operator=(const LoadedCopy&) = delete;
    bool loaded() const { return cHandle != nullptr; }
    // Looks the entry up by its exported name on each call. An entry the library lacks gives
    // hresult::unexpected, so a test comparing with ok fails instead of calling through null.
    HResult call(const char* entry) const {
        auto function = reinterpret_cast<RegisterFunction>(dlsym(cHandle, entry));
        return function ? function() : hresult::unexpected;
    }

private:
    void* cHandle;
};

} // namespace

// Each test works in its own scratch folder, which holds the key store, the component copies, the
// project and the host's state. The helpers write fixed names inside it, so a later call in the
// same test replaces what an earlier one wrote.
class ComponentTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> scratch;

    // Only forms the path and creates nothing; callers that write make the parent folders
    // themselves. An empty name gives the scratch folder itself.
    std::string inScratch(const std::string& name) const {
        return scratch->filePath(QString::fromStdString(name)).toStdString();
    }
    // The returned path is the very string the tests later expect registration to have written, so
    // it must stay absolute and free of dot segments.
    std::string copyComponent(const std::string& name) {
        std::string target = inScratch(name);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        std::filesystem::copy_file(STIMFORGE_COMPONENT, target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    // Loads the file anew on each call, so a test sees what the library's entry points saved to
    // disk and not an earlier copy in memory.
    KeyStore store() const {
        KeyStore s(KeyStore::defaultPath());
        s.load();
        return s;
    }
    // Writes a small executable with one text section of two words, main at 0 and loop at 1. The
    // path is fixed, so calling it again replaces the program under a running host, which is how
    // the reload tests change it.
    std::string writeProgram(uint16_t processorType = 0x4E01) {
        CoffBuilder exe("program.out");
        exe.flags(F_EXEC).processor(processorType, 14, 8);
        int code = exe.section(".code", STYP_TEXT, 0, words({0x2800, 0x0008}));
        // Symbols refer to their section by the number that adding the section returned, so the
        // section has to come first.
        exe.function("main", 0, static_cast<int16_t>(code));
        exe.symbol("loop", 1, static_cast<int16_t>(code), C_LABEL);
        // A program for another processor gets a third symbol. A host that wrongly took it on
        // reload would show 3 symbols where the tests expect the 2 it had.
        if (processorType != 0x4E01)
            exe.symbol("other", 1, static_cast<int16_t>(code), C_LABEL);
        std::string path = inScratch("project/program.out");
        std::filesystem::create_directories(inScratch("project"));
        exe.writeFile(path);
        return path;
    }
    // Rewrites the default program on every call, so a test that wants another one calls
    // writeProgram after this.
    HostSetup setup(bool withWorkbook) {
        HostSetup s;
        s.programPath = writeProgram();
        s.signalsPath = STIMFORGE_EXAMPLE_SIGNALS;
        // The same folder for every setup in a test: a second window made from setup(false) finds
        // the state the first one left, unless the test gives it a folder of its own.
        s.stateFolder = inScratch("state");
        // Without a workbook the host is named none and has only its state folder to find one by.
        if (withWorkbook) {
            s.workbook = inScratch("project/blink.swk");
            std::filesystem::copy_file(STIMFORGE_EXAMPLE_WORKBOOK, s.workbook,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return s;
    }
    // Clicks a cell of the first page's grid and types a time into it, ending with Return.
    static void typeTime(QWidget* window, int row, const QString& text) {
        // The text must not be empty, as its first character is sent on its own. A failed check
        // here marks the test failed but returns only from this helper, and the caller goes on.
        auto* table = window->findChild<QTableWidget*>("grid524");
        QVERIFY(table);
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the keys below are sent to it.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // An item view takes mouse events on its viewport, and visualRect is in the viewport's
        // coordinates.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 0)).center());
        // The first key goes to the grid, which opens an editor on the cell; the rest go to
        // whatever then has the focus. For "10" the grid gets the 1 and the editor the 0.
        QTest::keyClick(table, text[0].toLatin1());
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Compares the texts exactly, including the ampersand of the mnemonic, and looks one level
    // below the menu bar. Null when nothing matches.
    static QAction* menuAction(QMainWindow& window, const QString& menu, const QString& item) {
        for (QAction* top : window.menuBar()->actions())
            if (top->text() == menu && top->menu())
                for (QAction* action : top->menu()->actions())
                    if (action->text() == item)
                        return action;
        return nullptr;
    }
    static QString cellText(QWidget* window, const char* grid, int row, int column) {
        auto* table = window->findChild<QTableWidget*>(grid);
        QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
        return item ? item->text() : QString("<none>");
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The variable is set in this
    // process, so the component loaded into it finds the same scratch key store as the host code
    // does.
    void init() {
        scratch = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(inScratch("config")));
    }
    // Runs after a failed test too, and removes the folder with all that was written in it.
    void cleanup() { scratch.reset(); }

    void registrationWritesTheKeysWithTheModulesPath() {
        std::string module = copyComponent("lib/Stimforge.so");
        LoadedCopy copy(module);
        QVERIFY(copy.loaded());
        QCOMPARE(copy.call(kRegisterEntry), hresult::ok);
        KeyStore keys = store();
        // The empty name reads the key's default value, where the module's path is kept.
        QCOMPARE(keys.stringValue(StimforgeClass::inprocServerKey(), ""), std::optional<std::string>(module));
        QCOMPARE(keys.stringValue(StimforgeClass::inprocServerKey(), "ThreadingModel"),
                 std::optional<std::string>("Apartment"));
        QCOMPARE(keys.stringValue(kEntry, "ModulePath"), std::optional<std::string>(module));
        QCOMPARE(keys.stringValue(kEntry, "FileVersion"), std::optional<std::string>("1, 20, 50, 0"));
        // No signature file lies beside the copy yet, so registration leaves the value out rather
        // than writing an empty one.
        QVERIFY(!keys.value(kEntry, "Signature"));
        // The registered path wins over the host's own folder, here one that could not supply the
        // library.
        QCOMPARE(ComponentLibrary::locate("", KeyStore::defaultPath(), "/nowhere"), module);

        // With its signature file beside it.
        std::filesystem::path sig = std::filesystem::path(module).replace_extension(".sig");
        QFile file(QString::fromStdString(sig.string()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four bytes, the last not printable, to show that the value is kept as raw data.
        file.write("SIG\x01");
        file.close();
        // The same loaded copy registers again and now picks up the file, so the signature is
        // looked for at each registration and not once at loading.
        QCOMPARE(copy.call(kRegisterEntry), hresult::ok);
        QCOMPARE(store().value(kEntry, "Signature")->data, std::string("SIG\x01"));
    }

    void unregisteringTwiceAnswersTheClassStepBothTimes() {
        LoadedCopy copy(copyComponent("lib/Stimforge.so"));
        QCOMPARE(copy.call(kRegisterEntry), hresult::ok);
        QCOMPARE(copy.call(kUnregisterEntry), hresult::ok);
        // Both the class key and the tool's entry must go; either one left behind would still
        // describe a component that is no longer registered.
        QVERIFY(!store().hasKey(StimforgeClass::classKey()));
        QVERIFY(!store().hasKey(kEntry));
        // There is nothing left to remove, and that still counts as success, so a tool may repeat
        // the step.
        QCOMPARE(copy.call(kUnregisterEntry), hresult::ok);
        // With no registration the answer falls back to the host's folder plus the library's file
        // name, though the test puts no file there.
        QCOMPARE(ComponentLibrary::locate("", KeyStore::defaultPath(), "/opt/k"),
                 std::string("/opt/k/Stimforge.so"));
    }

    void anUnregisteredComponentIsTheOneBesideTheHostElseTheInstalledOne() {
        const std::string bin = inScratch("usr/bin");
        std::filesystem::create_directories(bin);
        const std::string installed = copyComponent("usr/lib/stimforge/Stimforge.so");
        // The last argument is relative to the host's folder and the result is normalised: usr/bin
        // with ../lib/stimforge comes back as usr/lib/stimforge, equal to the path of the copy.
        QCOMPARE(ComponentLibrary::locate("", KeyStore::defaultPath(), bin, "../lib/stimforge"), installed);
        // The installed copy stays in place, so this shows the order of preference and not just
        // that a lone file is found.
        const std::string beside = copyComponent("usr/bin/Stimforge.so");
        QCOMPARE(ComponentLibrary::locate("", KeyStore::defaultPath(), bin, "../lib/stimforge"), beside);
    }

    // The library loaded, and registered, is the file named, however it is named, beside others the
    // loader would try in its place.
    void theLibraryLoadedIsTheOneNamed() {
        const std::string module = copyComponent("lib/Stimforge.so");
        // Decoys with the lib prefix. A search that adds the prefix would find libMissing.so for
        // "lib/Missing.so", which must be refused because no file has that exact name.
        copyComponent("lib/libStimforge.so");
        copyComponent("lib/libMissing.so");
        const QString previous = QDir::currentPath();
        // The names in the table are relative, so the working directory decides what they mean.
        QVERIFY(QDir::setCurrent(QString::fromStdString(inScratch(""))));
        const struct {
            const char* named;
            const char* registered; // or null when it is not loaded
        } cases[] = {
            {"lib/Stimforge.so", "lib/Stimforge.so"},
            {"./lib/../lib/Stimforge.so", "lib/Stimforge.so"},
            {"lib/Missing.so", nullptr},
            {"lib", nullptr},
            {"", nullptr},
        };
        for (const auto& c : cases) {
            // Starts each case with no key store, so the path an earlier case registered cannot
            // satisfy this one.
            std::remove(KeyStore::defaultPath().c_str());
            ComponentLibrary library;
            std::string error;
            const bool loaded = library.load(c.named, error);
            QVERIFY2(loaded == (c.registered != nullptr), c.named);
            if (!loaded) {
                QCOMPARE(error, "'" + std::string(c.named) + "' is not a file");
                continue;
            }
            QCOMPARE(library.registerServer(), hresult::ok);
            // Registration writes the full, normalised path whatever the spelling:
            // "./lib/../lib/Stimforge.so" gives lib/Stimforge.so under the scratch folder.
            QCOMPARE(store().stringValue(StimforgeClass::inprocServerKey(), ""),
                     std::optional<std::string>(inScratch(c.registered)));
            QCOMPARE(store().stringValue(kEntry, "ModulePath"),
                     std::optional<std::string>(inScratch(c.registered)));
        }
        // The scratch folder is removed after the test, so the process must not stay in it.
        QVERIFY(QDir::setCurrent(previous));
    }

    // The host loads a registered module only by the full path registration writes.
    void aRegisteredPathIsTakenOnlyWhenFull() {
        const std::string module = copyComponent("lib/Stimforge.so");
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(inScratch(""))));
        // The refused values each come close to a good one: a relative path that does exist from
        // the working directory, the full path followed by a zero byte and more text, which would
        // look right if read as a C string, and a full path that names a folder.
        const struct {
            std::string registered;
            bool taken;
        } cases[] = {
            {module, true},
            {"lib/Stimforge.so", false},
            {module + std::string("\0", 1) + "/x", false},
            {inScratch("lib"), false},
        };
        for (const auto& c : cases) {
            KeyStore keys(KeyStore::defaultPath());
            // Written straight into the store, since registration itself would write only a full
            // path.
            QVERIFY(keys.setString(StimforgeClass::inprocServerKey(), "", c.registered));
            QVERIFY(keys.save());
            // A refused value is passed over as if nothing were registered, and the host's own
            // folder answers.
            QCOMPARE(ComponentLibrary::locate("", KeyStore::defaultPath(), "/opt/k"),
                     c.taken ? c.registered : std::string("/opt/k/Stimforge.so"));
        }
        QVERIFY(QDir::setCurrent(previous));
    }

    void aModulePathWithoutAPointNamesItsSignatureByAppending() {
        // The point is in the folder's name only. Cutting the whole path at its last point would
        // look for lib.sig, whereas the signature belongs at lib.d/Stimforge.sig.
        std::string module = copyComponent("lib.d/Stimforge");
        QFile sig(QString::fromStdString(module + ".sig"));
        QVERIFY(sig.open(QIODevice::WriteOnly));
        sig.write("S");
        sig.close();
        LoadedCopy copy(module);
        QVERIFY(copy.loaded());
        QCOMPARE(copy.call(kRegisterEntry), hresult::ok);
        QCOMPARE(store().stringValue(kEntry, "ModulePath"), std::optional<std::string>(module));
        QCOMPARE(store().value(kEntry, "Signature")->data, std::string("S"));
    }

    void controlsAreMadeForTheClassAndCountedForUnloading() {
        ComponentLibrary library;
        std::string error;
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        {
            // Opens the library a second time to reach its entry point directly, with arguments
            // that ComponentLibrary::createControl has no parameter for. The loader hands out the
            // same loaded library and counts one more reference.
            void* raw = dlopen(STIMFORGE_COMPONENT, RTLD_NOW | RTLD_LOCAL);
            QVERIFY(raw);
            auto create = reinterpret_cast<CreateControlFunction>(dlsym(raw, kCreateControlEntry));
            IStimforgeDlg* none = nullptr;
            QCOMPARE(create("{00000000-0000-0000-0000-000000000000}", &none), hresult::classNotAvailable);
            // A null place for the result is answered with an error and not written through.
            QCOMPARE(create(StimforgeClass::kClassId, nullptr), hresult::invalidArgument);
            // This reference has to go, or the library would stay mapped after the host lets go of
            // its own and the unloading below would prove nothing.
            dlclose(raw);
        }
        // The two refused requests above must not have been counted as live controls.
        QCOMPARE(library.canUnloadNow(), hresult::ok);
        HResult result = hresult::fail;
        std::unique_ptr<IStimforgeDlg> control = library.createControl(result);
        QCOMPARE(result, hresult::ok);
        QVERIFY(control && control->window());
        QCOMPARE(library.canUnloadNow(), hresult::falseResult);
        control.reset();
        QCOMPARE(library.canUnloadNow(), hresult::ok);
        // Once no control is alive the host lets the library go, and goes on.
        QVERIFY(library.unloadIfUnused());
        // An event or callback still pointing into the unloaded code would be run here, or while
        // the new window is shown, and bring the test down.
        QCoreApplication::processEvents();
        QWidget after;
        after.show();
        QVERIFY(QTest::qWaitForWindowExposed(&after));
    }

    void theHostShowsTheWorkbookKeepsItsPathAndOpensItAgain() {
        ComponentLibrary library;
        std::string error;
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        const std::string workbook = inScratch("project/blink.swk");
        {
            // The inner block destroys this window before the state file is read and the library
            // is asked whether it can go.
            HostWindow window(library, setup(true));
            QVERIFY2(window.start(error), error.c_str());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.windowTitle(), QString("TSL Workbook - /.../blink.swk"));
            // The tool window is never smaller than the builder, and made larger it gives the builder the
            // room; it has no maximise box.
            QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
            auto* builder = window.centralWidget();
            QVERIFY(window.minimumSize().width() >= builder->minimumSizeHint().width());
            QVERIFY(window.maximumSize().width() > window.minimumSize().width());
            window.resize(window.minimumSize() + QSize(200, 100));
            // The 200 extra pixels of width must all reach the builder. Layout follows the resize
            // through the event loop, so the check is retried.
            QTRY_COMPARE(builder->width(), window.minimumSize().width() + 200);
            QCOMPARE(window.host().device->getName(), std::string("QVF381"));
            // The symbols main and loop of the default program.
            QCOMPARE(window.host().symbols.size(), size_t(2));
            QCOMPARE(cellText(&window, "grid524", 2, 1), QString("01"));
            QCOMPARE(window.host().projectDirectory(), std::optional<std::string>(inScratch("project")));
            window.reloadProgram();

            // Closing asks to save the workbook; the answer No keeps the file as it was.
            QStringList seen;
            answerBox(QMessageBox::No, &seen);
            window.close();
            QCOMPARE(seen, QStringList{QString::fromStdString(
                               "Do you want to save the current TSL workbook " + workbook + "?")});
            QVERIFY(!window.control() || !window.isVisible());
        }
        // The state file holds the workbook's path in encoded form; decoding it must give back the
        // full path, not the shortened one in the title.
        QFile saved(QString::fromStdString(inScratch("state/StimfrgStream")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(decodeStimfrgStream(saved.readAll().toStdString()), workbook);
        QCOMPARE(library.canUnloadNow(), hresult::ok);

        // The next run finds the workbook through the stream alone.
        HostWindow again(library, setup(false));
        // This setup names no workbook, but its state folder is the one the first window used.
        QVERIFY2(again.start(error), error.c_str());
        QCOMPARE(again.windowTitle(), QString("TSL Workbook - /.../blink.swk"));
        QCOMPARE(cellText(&again, "grid524", 0, 3), QString("TMR0"));
        // A workbook that has a file is asked about on closing even when nothing was typed, so an
        // answer must be ready or the test would wait in the box.
        answerBox(QMessageBox::No, nullptr);
        again.close();
    }

    // The program read again names a processor the device table lacks: the host reports it and keeps the
    // program it had, its symbols and its device, as the builder was told of them.
    void aProgramRefusedOnReloadLeavesTheHostAsItWas() {
        ComponentLibrary library;
        std::string error;
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        HostWindow window(library, setup(false));
        QVERIFY2(window.start(error), error.c_str());
        const size_t symbols = window.host().symbols.size();
        constexpr uint16_t kUnknownProcessor = 0xFFFF;
        // Checks the premise: if the table ever gained this type, the reload would be accepted and
        // the test would no longer cover a refusal.
        QVERIFY(!HostDevice::byProcessorType(kUnknownProcessor));
        // Replaces the file the host has already read with one of three symbols, so the count
        // taken above tells the kept program from the refused one.
        writeProgram(kUnknownProcessor);
        QStringList seen;
        answerBox(QMessageBox::Ok, &seen);
        window.reloadProgram();
        QCOMPARE(seen, QStringList{"The program's processor type is none of the device table."});
        QVERIFY(window.host().device);
        QCOMPARE(window.host().device->getName(), std::string("QVF381"));
        QCOMPARE(window.host().symbols.size(), symbols);
        QCOMPARE(window.host().projectDirectory(), std::optional<std::string>(inScratch("project")));
    }

    // A signal file holds one device's names: the builder is given them only for that device, however the
    // device is chosen, so that no other device's signals reach its stimulus unsaid.
    void aSignalFileIsTakenOnlyForItsOwnDevice() {
        ComponentLibrary library;
        std::string error;
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        constexpr uint16_t kQvf381 = 0x4E01, kQvf2552x = 0x4E02;
        // The rows show the order of choice: the option wins over the program, as "qvf381" with a
        // QVF2552X program starts as QVF381, and without an option the program decides. Names
        // match whatever their case, and a file with no device line is taken for either device.
        const struct {
            const char* deviceLine; // of the signal file; null for none
            const char* deviceOption;
            uint16_t programProcessor; // 0: no program
            const char* device;        // the host's device, or null when the start is refused
            const char* fileDevice;    // the device the refusal names the file's signals of
        } cases[] = {
            {"QVF381", "", 0, "QVF381", nullptr},
            {"QVF381", "", kQvf381, "QVF381", nullptr},
            {"qvf381", "", kQvf381, "QVF381", nullptr},
            {"QVF381", "qvf381", kQvf2552x, "QVF381", nullptr},
            {nullptr, "QVF2552X", kQvf381, "QVF2552X", nullptr},
            {nullptr, "", kQvf2552x, "QVF2552X", nullptr},
            {"QVF381", "", kQvf2552x, nullptr, "QVF381"},
            {"QVF381", "QVF2552X", 0, nullptr, "QVF381"},
            {"QVF381", "QVF2552X", kQvf381, nullptr, "QVF381"},
            {"KM999", "QVF381", 0, nullptr, "KM999"},
        };
        std::filesystem::create_directories(inScratch("project"));
        const std::string signals = inScratch("project/device.signals");
        for (const auto& c : cases) {
            // Names the failing row, since all rows run in one test function.
            const std::string label = std::string(c.deviceLine ? c.deviceLine : "-") + " / " +
                                      c.deviceOption + " / " + std::to_string(c.programProcessor);
            QFile file(QString::fromStdString(signals));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (c.deviceLine)
                file.write(QByteArray("device ") + c.deviceLine + "\n");
            file.write("pins RA0 RB1\nregisters TMR0:8\n");
            file.close();
            // This has to come before writeProgram below, because setup puts the default program
            // at the same path.
            HostSetup s = setup(false);
            s.signalsPath = signals;
            s.deviceName = c.deviceOption;
            // An empty path stands for no program; the file that setup wrote is still there but is
            // not named to the host.
            s.programPath = c.programProcessor ? writeProgram(c.programProcessor) : std::string();
            HostWindow window(library, s);
            const bool started = window.start(error);
            QVERIFY2(started == (c.device != nullptr), label.c_str());
            if (!started) {
                // The refusal names the option's device as the chosen one when there is an option.
                // The only refused row without one takes its device from a QVF2552X program, hence
                // the fixed name.
                QCOMPARE(error, "The signal file '" + signals + "' holds the signals of the " + c.fileDevice +
                                    ", not of the " + (*c.deviceOption ? c.deviceOption : "QVF2552X") + ".");
                // A refused start must leave no control behind, or the library would count it as
                // in use.
                QVERIFY2(!window.control(), label.c_str());
                continue;
            }
            QCOMPARE(window.host().device->getName(), std::string(c.device));
            // No answer is prepared: an untitled workbook nobody has typed in closes without a
            // question.
            window.close();
        }
    }

    // The program read again is for another device than the signal file's: it is refused as a program
    // for no device is, and the builder keeps the device and symbols it has.
    void aProgramForAnotherDeviceThanTheSignalsIsRefusedOnReload() {
        ComponentLibrary library;
        std::string error;
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        HostWindow window(library, setup(false));
        QVERIFY2(window.start(error), error.c_str());
        QCOMPARE(window.host().symbols.size(), size_t(2));
        // Unlike an unknown type, this one is in the device table, so only the mismatch with the
        // signal file can cause the refusal.
        writeProgram(0x4E02);
        QStringList seen;
        answerBox(QMessageBox::Ok, &seen);
        window.reloadProgram();
        QCOMPARE(seen, QStringList{QString::fromStdString(
                           "The signal file '" + std::string(STIMFORGE_EXAMPLE_SIGNALS) +
                           "' holds the signals of the QVF381, not of the QVF2552X.")});
        QCOMPARE(window.host().device->getName(), std::string("QVF381"));
        // The refused file holds three symbols, so 2 shows that the earlier ones were kept.
        QCOMPARE(window.host().symbols.size(), size_t(2));
        window.close();
    }

    // Two tool windows of one loaded library for two projects: each keeps its own workbook and state,
    // one closed leaves the other working, and once both are gone the library goes and, loaded again,
    // makes a control that works as the first ones did.
    void twoWindowsOfOneLibraryAndTheLibraryLoadedAgain() {
        ComponentLibrary library;
        std::string error;
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        HostSetup first = setup(true);
        HostSetup second = setup(false);
        // With the shared folder the second window would use the first one's stream, and could not
        // start untitled and keep a state of its own.
        second.stateFolder = inScratch("state-2");
        // Held by pointer so that both can be destroyed midway, before the library is unloaded and
        // loaded again.
        auto one = std::make_unique<HostWindow>(library, first);
        auto two = std::make_unique<HostWindow>(library, second);
        QVERIFY2(one->start(error), error.c_str());
        QVERIFY2(two->start(error), error.c_str());
        one->show();
        two->show();
        QVERIFY(QTest::qWaitForWindowExposed(two.get()));
        QCOMPARE(cellText(one.get(), "grid524", 0, 3), QString("TMR0"));
        QCOMPARE(cellText(two.get(), "grid524", 0, 1), QString("Click here to Add Signals"));
        QCOMPARE(two->windowTitle(), QString("TSL Workbook"));

        answerBox(QMessageBox::No, nullptr);
        one->close();
        // The second window's control is still alive, so the library must refuse to go.
        QCOMPARE(library.canUnloadNow(), hresult::falseResult);
        two->workbookRequest(0);
        QCOMPARE(cellText(two.get(), "grid524", 0, 0), QString("Time"));
        two->close();
        one.reset();
        two.reset();
        QFile kept(QString::fromStdString(inScratch("state/StimfrgStream")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(decodeStimfrgStream(kept.readAll().toStdString()), first.workbook);
        // The untitled window writes a state file as well; it decodes to an empty path, and the
        // first window's stream is untouched by it.
        QFile untitled(QString::fromStdString(inScratch("state-2/StimfrgStream")));
        QVERIFY(untitled.open(QIODevice::ReadOnly));
        QCOMPARE(decodeStimfrgStream(untitled.readAll().toStdString()), std::string());

        QCOMPARE(library.canUnloadNow(), hresult::ok);
        QVERIFY(library.unloadIfUnused());
        // Gives events left over from the closed windows a chance to run while the library is
        // gone, before it is loaded again.
        QCoreApplication::processEvents();
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        // The first project's state names its workbook.
        HostWindow again(library, setup(false));
        QVERIFY2(again.start(error), error.c_str());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(cellText(&again, "grid524", 0, 3), QString("TMR0"));
        answerBox(QMessageBox::No, nullptr);
        again.close();
    }

    // The ways of closing the host's window, each first cancelled and then answered No: the window stays
    // with the work after Cancel, and goes after No, asking once; work typed after a Cancel is asked about
    // on the next attempt.
    void everyWayOfClosingAsksOnceAndCancelKeepsTheWork_data() {
        // Each row runs the test function of the same name without _data, with init and cleanup
        // around it.
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("menu Exit") << "menu";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Return") << "return";
    }
    void everyWayOfClosingAsksOnceAndCancelKeepsTheWork() {
        QFETCH(QString, how);
        ComponentLibrary library;
        std::string error;
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        HostWindow window(library, setup(false));
        QVERIFY2(window.start(error), error.c_str());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        typeTime(&window, 2, "10");
        QCOMPARE(cellText(&window, "grid524", 2, 0), QString("10"));
        // Makes one attempt to close in the row's way. Any box it raises is answered by the
        // repeating timer below, so the call returns by itself.
        auto attempt = [&] {
            if (how == "close") {
                window.close();
            } else if (how == "menu") {
                QAction* exit = menuAction(window, "&Workbook", "E&xit");
                QVERIFY(exit);
                exit->trigger();
            } else {
                // The grid keeps its keys; on the tab strip they are the builder's.
                QTabBar* strip = window.findChild<QTabWidget*>("id356")->tabBar();
                strip->setFocus();
                QTest::keyClick(strip, how == "escape" ? Qt::Key_Escape : Qt::Key_Return);
            }
            // Leaves the event loop time to finish a close that was only queued, and to show a
            // second box if one were wrongly raised.
            QTest::qWait(50);
        };
        // No path in the question, since the workbook typed here has never had a file.
        const QString question = "Do you want to save the current TSL workbook?";
        // Every box of the case is answered, and seen, while the case runs.
        QStringList seen;
        // The timer's lambda refers to this variable, so changing it later changes the answer
        // given to the next box.
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        // A repeating timer and not answerBox, which stops after its first box: a second question
        // would be answered too, and would show as an extra entry in the list.
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen << box->text();
                box->button(answer)->click();
            }
        });
        answerer.start(10);
        attempt();
        QTRY_COMPARE(seen, QStringList{question});
        QVERIFY(window.isVisible());
        QCOMPARE(cellText(&window, "grid524", 2, 0), QString("10"));

        // New work after the Cancel, which must bring the question back: a host that remembered it
        // had already asked would close without one.
        typeTime(&window, 3, "20");
        seen.clear();
        answer = QMessageBox::No;
        attempt();
        QTRY_VERIFY(!window.isVisible());
        // About five more turns of the timer, so that a late second question is caught before the
        // list is compared.
        QTest::qWait(50);
        QCOMPARE(seen, QStringList{question});
        // Hiding the window is not enough; the control must have been released as well.
        QVERIFY(!window.control());
    }

    void theHostRefusesWhatItCannotUse() {
        ComponentLibrary library;
        std::string error;
        // A failed load leaves the object usable, as the next line loads the real component into
        // it.
        QVERIFY(!library.load(inScratch("none.so"), error));
        QVERIFY2(library.load(STIMFORGE_COMPONENT, error), error.c_str());
        HostSetup bad = setup(false);
        bad.deviceName = "NOSUCH";
        HostWindow window(library, bad);
        QVERIFY(!window.start(error));
        QCOMPARE(error, std::string("'NOSUCH' is none of the devices of the device table."));
        HostSetup badSignals = setup(false);
        // The program file that setup has just written: it exists and can be read, but it is no
        // signal file.
        badSignals.signalsPath = inScratch("project/program.out");
        HostWindow other(library, badSignals);
        QVERIFY(!other.start(error));
        // Only the start of the message is checked, so the reason after the file's name may change
        // its wording.
        QVERIFY(error.rfind("The signal file '", 0) == 0);
    }
};

// Makes the application object the widgets need and runs the private slots as tests. The moc file
// is included after it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(ComponentTest)
#include "ComponentTest.moc"
