/*
 * Hosts one builder control in a main window. The start method reads the signal file, then the
 * program and device, and only then creates the control, restores its state and attaches the host
 * services. Menu entries are passed on to the control, or reload the program's symbols. Closing
 * asks the control first; finish then saves the state and takes the control down in a fixed order.
 */
#include "HostWindow.h"

#include "ProgramSymbolFile.h"
#include "StreamHeader.h"
#include "WorkbookPath.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>

namespace stimforge {

namespace {

const char* const kHostCaption = "Stimforge";

// Adapts a function to the control's Callback interface.
class HostCallback : public Callback {
public:
    explicit HostCallback(std::function<void()> onCall) : cOnCall(std::move(onCall)) {}
    void DoCallback() override { cOnCall(); }

private:
    std::function<void()> cOnCall;
};

} // namespace

HostWindow::HostWindow(ComponentLibrary& library, HostSetup setup)
    : cLibrary(library), cSetup(std::move(setup)), cHost(std::make_shared<KestrineHost>()),
      cSignals(std::make_shared<SimulatorSignals>()),
      cStorage(std::make_shared<FileStorage>(cSetup.stateFolder)) {
    // Both handlers capture this window, so they must not be called once it is destroyed.
    cHost->captionShown = [this](const std::string& caption) { showCaption(caption); };
    cHost->closeRequested = [this] { requestClose(); };
}

HostWindow::~HostWindow() {
    finish();
}

// Runs at start and again on each reload. A device named in the setup takes precedence; the
// program's processor type counts only when no name is given.
bool HostWindow::readProgram(std::string& error) {
    if (!cSetup.programPath.empty()) {
        std::string reason;
        std::optional<ProgramSymbolFile> program = ProgramSymbolFile::read(cSetup.programPath, reason);
        if (!program) {
            error = "Could not read the program's symbols from '" + cSetup.programPath + "'.\n" + reason;
            return false;
        }
        // A program refused leaves the host as it was: the builder keeps the symbols and the device it
        // was told of.
        const bool deviceFromProgram = cSetup.deviceName.empty();
        // May be empty without harm when a device is named, since it is then not used.
        const std::optional<HostDevice> programDevice = HostDevice::byProcessorType(program->processorType());
        if (deviceFromProgram && !programDevice) {
            error = "The program's processor type is none of the device table.";
            return false;
        }
        // The dereference relies on the check above, which has already returned if the type gave
        // no device.
        if (deviceFromProgram && !signalsAreFor(*programDevice, error))
            return false;
        // Reached only when the program's checks have passed, so a refused program does not
        // replace the symbols.
        cHost->symbols = program->symbols();
        cHost->projectFolder = std::filesystem::absolute(cSetup.programPath).parent_path().string();
        if (deviceFromProgram)
            cHost->device = programDevice;
    }
    if (!cSetup.deviceName.empty()) {
        const std::optional<HostDevice> named = HostDevice::byName(cSetup.deviceName);
        if (!named) {
            error = "'" + cSetup.deviceName + "' is none of the devices of the device table.";
            return false;
        }
        if (!signalsAreFor(*named, error))
            return false;
        cHost->device = named;
    }
    return true;
}

// The signal file holds the names of the device it names: given to the builder for another device, they
// would be offered and generated as that device's, which has other signals or none of those names.
bool HostWindow::signalsAreFor(const HostDevice& device, std::string& error) const {
    const std::string& named = cSignals->device();
    // A signal file that names no device is accepted for any.
    if (named.empty())
        return true;
    const std::optional<HostDevice> own = HostDevice::byName(named);
    // Compares table indices, not text, so a different spelling of the same device still matches.
    // A name the table lacks matches none.
    if (own && own->procIndex() == device.procIndex())
        return true;
    error = "The signal file '" + cSetup.signalsPath + "' holds the signals of the " + named +
            ", not of the " + device.getName() + ".";
    return false;
}

// False means the window has no usable control and the error tells why. A device that fails
// CheckDevice only brings a warning, and start goes on.
bool HostWindow::start(std::string& error) {
    if (!cSetup.signalsPath.empty()) {
        std::string reason;
        std::optional<SimulatorSignals> read = SimulatorSignals::read(cSetup.signalsPath, reason);
        if (!read) {
            error = "The signal file '" + cSetup.signalsPath + "': " + reason + ".";
            return false;
        }
        *cSignals = std::move(*read);
        // With neither a device nor a program given, the signal file decides the device. The name
        // is kept in the setup, so later reloads use it too.
        if (cSetup.deviceName.empty() && cSetup.programPath.empty())
            cSetup.deviceName = cSignals->device();
    }
    if (!readProgram(error))
        return false;
    HResult result = hresult::ok;
    cControl = cLibrary.createControl(result);
    if (!cControl) {
        error = "The component could not make a builder control (result " + std::to_string(result) + ").";
        return false;
    }
    // The IDE's order: the state first, then the tool window and its device, then the services.
    cControl->SetCloseCallback(std::make_shared<HostCallback>([this] { requestClose(); }));
    // Without a saved stream, as on a first run, the control starts from fresh state but still
    // gets the storage.
    if (cStorage->hasStream(StreamHeader::kStreamName))
        cControl->persistence().Load(cStorage);
    else
        cControl->persistence().InitNew(cStorage);
    cControl->toolWindow().GetWindowName(cWindowName);
    setWindowTitle(QString::fromStdString(cWindowName));
    cControl->toolWindow().Attach(cHost);
    if (!succeeded(cControl->toolWindow().CheckDevice()))
        QMessageBox::warning(this, kHostCaption, QString::fromStdString(cControl->errorDescription()));
    cControl->Initialize(cHost, cSignals);
    // The main window takes ownership of its central widget, which is why finish has to take it
    // back before the control goes.
    setCentralWidget(static_cast<QWidget*>(cControl->window()));
    buildMenus();
    // Comes last, when the control has its state, device and services. The outcome does not affect
    // start's result.
    if (!cSetup.workbook.empty())
        openWorkbook(cSetup.workbook);
    return true;
}

void HostWindow::buildMenus() {
    QMenu* workbook = menuBar()->addMenu("&Workbook");
    workbook->addAction("&Open...", this, [this] { workbookRequest(1); });
    workbook->addAction("&Save", this, [this] { workbookRequest(4); });
    workbook->addAction("&Reset", this, [this] { workbookRequest(0); });
    workbook->addSeparator();
    workbook->addAction("E&xit", this, [this] { workbookRequest(3); });
    QMenu* program = menuBar()->addMenu("&Program");
    program->addAction("&Reload Symbols", this, [this] { reloadProgram(); });
}

void HostWindow::openWorkbook(const std::string& path) {
    if (!cControl)
        return;
    // The provider lives on the stack, so the pointer is valid for this call only.
    WorkbookPath provider(path);
    cControl->SetWorkbookModeParam(2, &provider);
}

void HostWindow::workbookRequest(unsigned mode) {
    if (cControl)
        cControl->SetWorkbookModeParam(mode, nullptr);
}

void HostWindow::reloadProgram() {
    std::string error;
    if (!readProgram(error)) {
        QMessageBox::warning(this, kHostCaption, QString::fromStdString(error));
        return;
    }
    // Raised after readProgram has replaced the symbols, so that whoever responds reads the new
    // ones.
    cHost->raise(4);
    if (cControl && !succeeded(cControl->toolWindow().CheckDevice()))
        QMessageBox::warning(this, kHostCaption, QString::fromStdString(cControl->errorDescription()));
}

// A window name of "A" and a caption of "B" give "A - B"; the name is the one start fetched from
// the tool window.
void HostWindow::showCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(cWindowName + " - " + caption));
}

// The request can come from inside a call of the control, and closing destroys the control.
// Waiting for the event loop lets that call return first.
void HostWindow::requestClose() {
    QTimer::singleShot(0, this, &QWidget::close);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // The control can refuse the close, which leaves everything running. It is not asked again
    // once finish has begun.
    if (!cFinished && cControl && cControl->closeQuery().QueryClose() != hresult::ok) {
        event->ignore();
        return;
    }
    finish();
    event->accept();
}

// Called from both closeEvent and the destructor; the second call does nothing. It also does
// nothing when start never made a control.
void HostWindow::finish() {
    if (cFinished || !cControl)
        return;
    // Set before the save, because the warning box runs its own event loop and a second close
    // arriving there must not enter the teardown again.
    cFinished = true;
    // Saving needs the control still attached and alive, so it comes first. A failure is reported,
    // but the teardown continues.
    if (!succeeded(cControl->persistence().Save(cStorage.get(), true)))
        QMessageBox::warning(this, kHostCaption,
                             QString::fromStdString("The builder's state could not be written to '" +
                                                    cStorage->streamPath(StreamHeader::kStreamName) + "'."));
    cControl->toolWindow().Detach();
    // The control's window goes with the control, not with this window.
    takeCentralWidget();
    // Destroyed last, after the host is detached and the window released; otherwise the main
    // window would hold a widget that is already gone.
    cControl.reset();
}

} // namespace stimforge
