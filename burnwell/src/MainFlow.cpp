#include "MainFlow.h"

#include "Clock.h"
#include "DeviceTable.h"
#include "DeviceTableDialog.h"
#include "HexImage.h"
#include "ImageBoxes.h"
#include "IniFile.h"
#include "Port.h"
#include "TextFile.h"
#include "TextTools.h"

#include <filesystem>
#include <system_error>

namespace {

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The folder and the file name with which a file dialog starts from a path of the settings.
void splitForDialog(const std::string& setting, std::string& folder, std::string& name) {
    std::string path = portablePath(setting);
    std::error_code ec;
    if (path.empty() || path.back() == '/' || std::filesystem::is_directory(path, ec)) {
        folder = path;
        name.clear();
        return;
    }
    std::filesystem::path p(path);
    folder = p.parent_path().string();
    name = p.filename().string();
}

} // namespace

MainFlow::Busy::Busy(MainFlow& flow) : cFlow(flow) {
    ++cFlow.cBusy;
}

MainFlow::Busy::~Busy() {
    if (--cFlow.cBusy == 0 && cFlow.cClosePending && !cFlow.cClosed)
        cFlow.cView.closeWindow();
}

MainFlow::MainFlow(Port& port, Clock& clock, MainView& view, AppPaths paths,
                   std::vector<std::string> arguments)
    : cView(view), cPaths(std::move(paths)), cArguments(std::move(arguments)), cSink(view, cGate),
      cClock(clock), cLink(port, clock, cSink), cOps(cLink, cSink, cImages, cDevice),
      cRunMode(cLink, cGate, cSettings, view) {
    cSettings = Settings::defaults(cPaths, cSettings);
    cOps.setResultFile(cPaths.resultFile());
    cLink.setPortNumber(NoPortNumber);
    cGate.setShow([this](const CommandStates& states) { cView.showCommandStates(states); });
    port.setReceiveHandler(
        [this](const uint8_t* bytes, size_t count) { cRunMode.CommPortReceiveData(bytes, count); });
}

bool MainFlow::isBatchWrite(const std::vector<std::string>& arguments) {
    return arguments.size() >= 3 && lowerCase(arguments[2]) == "program";
}

void MainFlow::forgetEarlierResult(const std::vector<std::string>& arguments, const AppPaths& paths) {
    std::string ignored;
    if (isBatchWrite(arguments))
        removeFileIfPresent(paths.resultFile(), ignored);
}

void MainFlow::create() {
    DeviceTable table;
    DeviceTableDialog dialog;
    loadDeviceList(table, dialog);
}

void MainFlow::loadDeviceList(DeviceTable& table, DeviceTableDialog& dialog) {
    std::string error;
    if (!table.load(cPaths.deviceTableFile(), error)) {
        cView.history("");
        cView.history("Device table not read from " + printableText(cPaths.deviceTableFile()) + ": " + error +
                      ". The device list stays empty and the file is kept as it is.");
    }
    cDeviceNames = dialog.LoadDefinitions(table.file());
    cNamesAtStart = cDeviceNames;
    cDeviceIndex = -1;
    showDeviceList();
}

void MainFlow::FormActivate() {
    if (!cFirstActivation)
        return;
    cFirstActivation = false;
    Busy busy(*this);
    cGate.disable();
    const bool batch = isBatchWrite(cArguments);
    // A batch run that never reaches the write must not leave an earlier "ok" for its caller.
    forgetEarlierResult(cArguments, cPaths);
    loadSettingsFile(true);
    echoCommandLine();
    selectStartDevice();
    setPortLinesLow();
    cLink.beginCommand();
    cLink.CalibrateDelay();
    pauseAtStart();
    const bool loaded = loadStartImage();
    cGate.enable();
    if (batch && !cClosePending)
        batchWrite(loaded);
}

void MainFlow::loadSettingsFile(bool sayWhenNotRead) {
    IniFile ini;
    std::string error;
    // A file that cannot be read gives the defaults; it is not replaced either (saveSettingsFile).
    if (!ini.load(cPaths.settingsFile(), error) && sayWhenNotRead) {
        cView.history("");
        cView.history("Settings not read from " + printableText(cPaths.settingsFile()) + ": " + error +
                      ". The defaults are used and the file is kept as it is.");
    }
    applySettings(ini);
}

void MainFlow::applySettings(const IniFile& ini) {
    cSettings = loadSettings(ini, cPaths, currentSettings(), cArguments);
    cView.placeMainWindow(cSettings.mainWindow.top, cSettings.mainWindow.left);
    cLink.setLineRoles(cSettings.dtr_data, cSettings.dtr_cts);
    cView.setLineStatusText(lineStatusText(cSettings.dtr_data, cSettings.dtr_cts));
    cDeviceIndex = indexOfPlaceAtStart(cSettings.combo_devices);
    showDeviceList();
    cView.placeDebugWindow(cSettings.debugWindow, cSettings.Memo_debug, cSettings.rg_send_format);
}

Settings MainFlow::currentSettings() {
    Settings s = cSettings;
    s.mainWindow = cView.mainWindowPlace();
    s.debugWindow = cView.debugWindowPlace();
    s.Memo_debug = cView.debugBoxWidth();
    s.combo_devices = placeAtStart(cDeviceIndex);
    return s;
}

std::string MainFlow::keptFileText(const std::string& path, const std::string& reason) {
    return path + " could not be read (" + reason + "); it is kept as it is.";
}

// What the program does not write itself stays in the file; a file it could not read is not replaced
// by the part of it that the program knows.
bool MainFlow::saveSettingsFile() {
    IniFile ini;
    std::string error;
    if (!ini.load(cPaths.settingsFile(), error)) {
        cView.showError("The settings could not be saved:\r" + keptFileText(cPaths.settingsFile(), error));
        return false;
    }
    saveSettings(currentSettings(), ini);
    if (ini.save(cPaths.settingsFile(), error))
        return true;
    cView.showError("The settings could not be saved:\r" + error);
    return false;
}

void MainFlow::applyPortNumber() {
    const int number = cSettings.commport;
    cLink.setPortNumber(number >= 1 && number <= Settings::PortCount ? number : NoPortNumber);
}

// An argument is shown as messages show names: a line end in it would split its line, and the part
// after it would read as a line of the History of its own (also on standard output, which a batch caller
// reads).
void MainFlow::echoCommandLine() {
    if (cArguments.empty())
        return;
    cView.history("--- commandline ---");
    for (size_t n = 0; n < cArguments.size(); ++n)
        cView.history("par" + std::to_string(n + 1) + "=" + printableText(cArguments[n]));
    cView.history("-------------------");
    cView.history("");
}

// Names in the device table ignore letter case: a section written in lower case is the device a name in
// upper case asks for.
int MainFlow::indexOfDevice(const std::string& name) const {
    for (size_t i = 0; i < cDeviceNames.size(); ++i)
        if (equalsIgnoreCase(cDeviceNames[i], name))
            return static_cast<int>(i);
    return -1;
}

int MainFlow::placeAtStart(int index) const {
    if (index < 0 || index >= static_cast<int>(cDeviceNames.size()))
        return index;
    const std::string& name = cDeviceNames[static_cast<size_t>(index)];
    for (size_t i = 0; i < cNamesAtStart.size(); ++i)
        if (equalsIgnoreCase(cNamesAtStart[i], name))
            return static_cast<int>(i);
    return index;
}

int MainFlow::indexOfPlaceAtStart(int place) const {
    if (place < 0 || place >= static_cast<int>(cNamesAtStart.size()))
        return -1;
    return indexOfDevice(cNamesAtStart[static_cast<size_t>(place)]);
}

void MainFlow::selectStartDevice() {
    int index = cArguments.size() < 2 ? cSettings.combo_devices : indexOfDevice(upperTrimmed(cArguments[1]));
    if (index < 0)
        index = 0;
    cDeviceIndex = index < static_cast<int>(cDeviceNames.size()) ? index : -1;
    showDeviceList();
    combo_devicesChange(cDeviceIndex);
}

void MainFlow::setPortLinesLow() {
    applyPortNumber();
    Port& port = cLink.port();
    port.setDtrOnOpen(cSettings.USB_module);
    if (port.open(cLink.portNumber()))
        closePortWithLinesLow();
}

void MainFlow::closePortWithLinesLow() {
    Port& port = cLink.port();
    if (!port.isOpen())
        return;
    cLink.SetDataLine(false);
    cLink.SetClockLine(false);
    port.close();
}

void MainFlow::pauseAtStart() {
    const uint32_t start = cClock.ticks();
    while (static_cast<uint32_t>(cClock.ticks() - start) <= StartPauseMs && !cClosePending)
        cClock.pump();
}

bool MainFlow::loadStartImage() {
    const std::string path = portablePath(cSettings.Edit_datapath);
    return isRegularFile(path) && loadImageFile(path);
}

bool MainFlow::loadImageFile(const std::string& path) {
    ImageSet& set = cImages[ImageBuffer::FileSet];
    if (!LoadHexFile(path, set, cDevice.prog, cSink))
        return false;
    cView.showImageBoxes(ShowImage(set, cDevice.prog, cDevice.data));
    return true;
}

void MainFlow::batchWrite(bool imageLoaded) {
    if (!imageLoaded) {
        // Writing whatever the image holds would program a device the caller did not ask for.
        cView.history("");
        cView.history("Device Write");
        cView.history("... no HEX file loaded, Write aborted");
        return;
    }
    WriteDevice1Click();
    // A caller that finds no "ok" takes the write as failed: the window stays open to say why.
    if (cOps.WriteOk && cOps.VerifyOk && cOps.resultRecorded() && !cClosePending)
        cView.startAutoClose();
}

void MainFlow::showDeviceList() {
    cView.showDeviceList(cDeviceNames, cDeviceIndex);
}

WriteOptions MainFlow::writeOptions() const {
    WriteOptions o;
    o.checkIdBeforeProgram = cSettings.cb_check_ID_before_program;
    o.bulkEraseBeforeProgram = cSettings.cb_bulkerase_before_program;
    o.verifyDuringProgram = cSettings.cb_verify_during_prog;
    o.retries = cSettings.spin_retries;
    o.stopAfterBlankWords = cSettings.cb_fast_FF_program;
    o.verifyAfterProgram = cSettings.cb_verify_after_prog;
    return o;
}

bool MainFlow::mayStart() const {
    return !cClosed && !cClosePending && !cGate.operationRunning();
}

void MainFlow::Open1Click() {
    if (!mayStart())
        return;
    std::string folder, name;
    splitForDialog(cSettings.Edit_datapath, folder, name);
    std::optional<std::string> chosen = cView.chooseFileToOpen(folder, name);
    if (!chosen)
        return;
    cSettings.Edit_datapath = *chosen;
    loadImageFile(*chosen);
}

void MainFlow::Save1Click() {
    if (!mayStart())
        return;
    std::string folder, name;
    splitForDialog(cSettings.Edit_datapath, folder, name);
    std::optional<std::string> chosen = cView.chooseFileToSave(folder);
    if (!chosen)
        return;
    cSettings.Edit_datapath = *chosen;
    ImageSet& set = cImages[ImageBuffer::FileSet];
    std::string error;
    if (!TakeEditedImage(cView.configBoxText(), cView.dataBoxText(), set, error)) {
        cView.showError("The image boxes cannot be saved:\r" + error);
        return;
    }
    // Words past the device (an image loaded or read for a larger one) are left out of its file: saving
    // it would lose them without a word, while the program box may still show them.
    if (const int32_t word = programWordPastTheDevice(set, cDevice.prog); word >= 0) {
        cView.showError("The image cannot be saved:\rit holds program word " +
                        hexText(static_cast<uint32_t>(word), 4) + ", past the device's program memory");
        return;
    }
    if (const int32_t word = programWordInTheConfigurationPlace(set, cDevice.prog); word >= 0) {
        cView.showError("The image cannot be saved:\rit holds program word " +
                        hexText(static_cast<uint32_t>(word), 4) +
                        ", where a HEX file keeps the configuration words");
        return;
    }
    SaveHexFile(*chosen, set, cDevice.prog, cSink);
}

bool MainFlow::mayUseDevice() const {
    return mayStart() && !cGate.runModeActive();
}

void MainFlow::runDeviceCommand(const std::function<void()>& command) {
    if (!mayUseDevice())
        return;
    Busy busy(*this);
    command();
}

void MainFlow::ReadDevice1Click() {
    runDeviceCommand([this] { cOps.ReadDevice1Click(); });
}

void MainFlow::ReadID1Click() {
    runDeviceCommand([this] { cOps.ReadID1Click(); });
}

void MainFlow::VerifyDevice1Click() {
    runDeviceCommand([this] { cOps.VerifyDevice1Click(); });
}

void MainFlow::WriteDevice1Click() {
    runDeviceCommand([this] { cOps.WriteDevice1Click(writeOptions()); });
}

void MainFlow::EraseDevice1Click() {
    runDeviceCommand([this] { cOps.EraseDevice1Click(); });
}

void MainFlow::knop_hide_verify_errorsClick() {
    cOps.knop_hide_verify_errorsClick();
}

void MainFlow::Settings1Click() {
    if (!mayUseDevice())
        return;
    closePortWithLinesLow();
    Settings edited = currentSettings();
    if (cView.runSettingsDialog(edited)) {
        cSettings = edited;
        if (saveSettingsFile()) {
            loadSettingsFile(false);
        } else {
            // Reloading would bring back what the file held, or the defaults for a file that cannot be
            // read: the accepted settings go through the same load from what would have been written.
            IniFile accepted;
            saveSettings(currentSettings(), accepted);
            applySettings(accepted);
        }
        cLink.port().setDtrOnOpen(cSettings.USB_module);
    }
    // The test sender's ticks open the port again while the dialog is up, on the number of before: closed
    // now, the next command opens the port that the settings name.
    closePortWithLinesLow();
    applyPortNumber();
}

void MainFlow::KMCdefinitions1Click() {
    if (!mayUseDevice())
        return;
    const std::string remembered =
        cDeviceIndex >= 0 ? upperTrimmed(cDeviceNames[static_cast<size_t>(cDeviceIndex)]) : "";
    const std::vector<std::string> previousNames = cDeviceNames;
    const int previousIndex = cDeviceIndex;

    DeviceTable table;
    DeviceTableDialog dialog;
    loadDeviceList(table, dialog);
    auto keepPrevious = [&] {
        cDeviceNames = previousNames;
        cDeviceIndex = previousIndex;
        showDeviceList();
    };
    if (!cView.runDeviceTableDialog(dialog)) {
        // Cancel leaves the device list and the chosen device as they were.
        keepPrevious();
        return;
    }
    if (std::string problem = dialog.problemOfRows(); !problem.empty()) {
        cView.showError("The device table could not be saved:\r" + problem);
        keepPrevious();
        return;
    }
    std::string error;
    const bool readable = table.load(cPaths.deviceTableFile(), error);
    const std::vector<std::string> names = dialog.FormClose(table.file());
    if (!readable || !table.file().save(cPaths.deviceTableFile(), error)) {
        cView.showError("The device table could not be saved:\r" +
                        (readable ? error : keptFileText(cPaths.deviceTableFile(), error)));
        // The file is the table of before: a device typed in the dialog would be chosen with the
        // defaults of a section the file lacks.
        keepPrevious();
        return;
    }
    cDeviceNames = names;
    DeviceTable saved;
    saved.assign(table.file());
    cNamesAtStart = saved.deviceNames();
    cDeviceIndex = indexOfDevice(remembered);
    showDeviceList();
    combo_devicesChange(cDeviceIndex);
}

void MainFlow::combo_devicesChange(int index) {
    cDeviceIndex = index >= 0 && index < static_cast<int>(cDeviceNames.size()) ? index : -1;
    DeviceTable table;
    std::string ignored; // said when the list was loaded
    table.load(cPaths.deviceTableFile(), ignored);
    const std::string name = cDeviceIndex >= 0 ? cDeviceNames[static_cast<size_t>(cDeviceIndex)] : "";
    cDevice = table.choose(name, cDeviceIndex >= 0, cSink);
}

void MainFlow::Help1Click() {
    std::string folder = portablePath(cSettings.Edit_helppath);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string path = folder + HelpFile;
    if (isRegularFile(path)) {
        cView.openDocument(path);
        return;
    }
    cView.showError(std::string("Helpfile not found,\r") + HelpFile + "\rCheck settings \"Help Path\"");
}

void MainFlow::SpeedButton2Click() {
    runDeviceCommand([this] { runLineTest(); });
}

void MainFlow::runLineTest() {
    cGate.disable();
    cView.showModeButton(ModeButton::LineTest);
    cView.showProgress();
    cLink.setInvertLines();
    cLink.beginCommand();
    // The words read go to a set of their own: the image that the next write programs stays as it is.
    ImageSet scratch;
    while (!cLink.isCancelled()) {
        const uint32_t start = cClock.ticks();
        while (!cLink.isCancelled() && static_cast<uint32_t>(cClock.ticks() - start) <= LineTestCycleMs)
            cClock.pump();
        if (cLink.isCancelled() || !cLink.EnterProgramMode())
            break;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t word = cLink.read(DeviceCommand::ReadProgramWord);
            scratch.program[k] = static_cast<uint16_t>(word);
            cView.history("$" + hexText(word, 6));
            cLink.send(DeviceCommand::IncrementAddress);
        }
        cLink.LeaveProgramMode();
    }
    cView.hideProgress();
    cView.showModeButton(ModeButton::None);
    cGate.enable();
}

void MainFlow::SpeedButton1Click() {
    if (!mayStart())
        return;
    Busy busy(*this);
    cRunMode.SpeedButton1Click();
}

void MainFlow::sb_stopClick() {
    if (!mayStart())
        return;
    Busy busy(*this);
    cRunMode.sb_stopClick();
}

void MainFlow::BitBtn1Click() {
    if (cClosed || cGate.operationRunning())
        return;
    cRunMode.BitBtn1Click();
}

void MainFlow::Timer1Timer() {
    if (cClosed || cClosePending)
        return;
    Busy busy(*this);
    cRunMode.Timer1Timer();
}

void MainFlow::Memo_sendKeyPress(const std::string& lastLine) {
    if (cClosed || cGate.operationRunning())
        return;
    cRunMode.Memo_sendKeyPress(lastLine, cSettings.rg_send_format);
}

void MainFlow::progressClosed() {
    cLink.cancel();
}

bool MainFlow::closeRequested() {
    if (cClosed)
        return true;
    cLink.cancel();
    if (cBusy > 0) {
        cClosePending = true;
        return false;
    }
    cClosed = true;
    // The settings are read at the first activation: a window closed before it holds the defaults, which
    // would be written over what the user had set.
    if (!cFirstActivation)
        saveSettingsFile();
    closePortWithLinesLow();
    if (cRunMode.senderRunning())
        cRunMode.BitBtn1Click();
    return true;
}

void MainFlow::autoStopTimer() {
    if (cClosed)
        return;
    cAutoClosed = true;
    cView.closeWindow();
}

int MainFlow::exitStatus() const {
    if (!isBatchWrite(cArguments))
        return 0;
    return cAutoClosed && cClosed ? 0 : 1;
}
