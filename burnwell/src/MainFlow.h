#pragma once
// The main window's program flow without its widgets: the first activation (settings, command-line echo,
// device selection, the port lines set low, calibration, the image, the batch write), the handlers of the
// menus and tool buttons, the line test, help, and closing. Every handler that keeps the events turning
// holds the flow busy; a close asked for meanwhile cancels the running command and is carried out when
// the handler has unwound.
#include "CommandGate.h"
#include "DeviceOperations.h"
#include "DeviceParams.h"
#include "ImageBuffer.h"
#include "Link.h"
#include "MainView.h"
#include "RunMode.h"
#include "Settings.h"
#include "UserSink.h"

#include <functional>
#include <string>
#include <vector>

class Clock;
class DeviceTable;
class Port;

class MainFlow {
public:
    static constexpr const char* HelpFile = "Burnwell_software.htm";
    static constexpr uint32_t StartPauseMs = 1000;
    static constexpr uint32_t LineTestCycleMs = 8000;
    static constexpr int NoPortNumber = 16;

    MainFlow(Port& port, Clock& clock, MainView& view, AppPaths paths, std::vector<std::string> arguments);
    MainFlow(const MainFlow&) = delete;
    MainFlow& operator=(const MainFlow&) = delete;

    // The command line asks for a batch write: a third argument "program" in any letter case.
    static bool isBatchWrite(const std::vector<std::string>& arguments);
    // A batch run deletes the result file before anything else can end it, and a second start before it
    // hands over to the running instance, so that its caller never reads an earlier "ok".
    static void forgetEarlierResult(const std::vector<std::string>& arguments, const AppPaths& paths);

    // The windows are made: the device table dialog's creation fills the device list.
    void create();
    // The main window's activation; only the first does something.
    void FormActivate();

    void Open1Click();
    void Save1Click();
    void ReadDevice1Click();
    void ReadID1Click();
    void VerifyDevice1Click();
    void WriteDevice1Click();
    void EraseDevice1Click();
    void knop_hide_verify_errorsClick();
    void Settings1Click();
    void KMCdefinitions1Click();
    // The user picked entry `index` of the device list (-1 for none).
    void combo_devicesChange(int index);
    void Help1Click();
    // The line test: reads three words with inverted levels every 8 s until it is cancelled.
    void SpeedButton2Click();
    // RunMode's tool buttons, the test sender and the debug window's send box.
    void SpeedButton1Click();
    void sb_stopClick();
    void BitBtn1Click();
    void Timer1Timer();
    void Memo_sendKeyPress(const std::string& lastLine);
    void setHaltDebug(bool halt) { cRunMode.setHaltDebug(halt); }
    const RunMode& runMode() const { return cRunMode; }
    // rg_send_format of the debug window.
    void sendFormatChanged(int32_t format) { cSettings.rg_send_format = format; }

    // The user closed the progress window: the running command is cancelled.
    void progressClosed();
    // FormClose: true when the window may close now; during a command the close waits until it unwound.
    bool closeRequested();
    // Timer_auto_stop's first tick.
    void autoStopTimer();
    bool isClosed() const { return cClosed; }
    // 0 after a batch write that closed the program by itself, 1 after any other batch run, 0 otherwise.
    int exitStatus() const;

    const Settings& settings() const { return cSettings; }
    const ImageBuffer& images() const { return cImages; }
    ImageBuffer& images() { return cImages; }
    const DeviceParams& device() const { return cDevice; }
    const std::vector<std::string>& deviceNames() const { return cDeviceNames; }
    int deviceIndex() const { return cDeviceIndex; }
    const CommandGate& gate() const { return cGate; }
    bool isBusy() const { return cBusy > 0; }
    Link& link() { return cLink; }
    DeviceOperations& operations() { return cOps; }
    const AppPaths& paths() const { return cPaths; }

private:
    // The UserSink of the core: the view, with the commands switched through the gate.
    class Sink : public UserSink {
    public:
        Sink(UserDisplay& view, CommandGate& gate) : cView(view), cGate(gate) {}
        void history(const std::string& line) override { cView.history(line); }
        void showProgress() override { cView.showProgress(); }
        void hideProgress() override { cView.hideProgress(); }
        void progressText(const std::string& line) override { cView.progressText(line); }
        void progressBar(int percent) override { cView.progressBar(percent); }
        Answer askWarning(const std::string& text) override { return cView.askWarning(text); }
        void showError(const std::string& text) override { cView.showError(text); }
        void disableCommands() override { cGate.disable(); }
        void enableCommands() override { cGate.enable(); }
        void clearImageBoxes() override { cView.clearImageBoxes(); }
        void showImageBoxes(const ImageBoxTexts& texts) override { cView.showImageBoxes(texts); }
        void setFileNameBox(const std::string& text) override { cView.setFileNameBox(text); }
        void addProgramBoxLine(const std::string& line) override { cView.addProgramBoxLine(line); }
        std::string configBoxText() override { return cView.configBoxText(); }
        std::string dataBoxText() override { return cView.dataBoxText(); }
        void showVerifyPanel(const std::vector<std::string>& lines) override { cView.showVerifyPanel(lines); }
        void hideVerifyPanel() override { cView.hideVerifyPanel(); }

    private:
        UserDisplay& cView;
        CommandGate& cGate;
    };

    // Holds the flow busy while a handler runs; the last one to end carries out a close asked for
    // meanwhile.
    class Busy {
    public:
        explicit Busy(MainFlow& flow);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        MainFlow& cFlow;
    };

    // The settings read afresh and applied; with `sayWhenNotRead`, a file that could not be read is said
    // in the History.
    void loadSettingsFile(bool sayWhenNotRead);
    // The settings taken from `ini` as from the file, and the windows, line roles and device list set
    // from them.
    void applySettings(const IniFile& ini);
    bool saveSettingsFile();
    // Why a file that could not be read is not saved over.
    static std::string keptFileText(const std::string& path, const std::string& reason);
    Settings currentSettings();
    void applyPortNumber();
    void echoCommandLine();
    void selectStartDevice();
    void setPortLinesLow();
    // An open port gets both lines low, then closes: the box is left without voltage on its pins.
    void closePortWithLinesLow();
    void pauseAtStart();
    bool loadStartImage();
    // Reads a HEX file into set 0 and shows it; false (the user told why) when it could not be read.
    bool loadImageFile(const std::string& path);
    // The device table read afresh and its devices listed, none of them chosen; a file that could not be
    // read is said in the History.
    void loadDeviceList(DeviceTable& table, DeviceTableDialog& dialog);
    void batchWrite(bool imageLoaded);
    void showDeviceList();
    int indexOfDevice(const std::string& name) const;
    // The settings keep the chosen device by its place in the list that a start reads from the device
    // table file, which the list after the device table dialog's OK need not be.
    int placeAtStart(int index) const;
    int indexOfPlaceAtStart(int place) const;
    WriteOptions writeOptions() const;
    bool mayStart() const;
    // A command on the device runs only when no other command and no run mode hold the programmer, and
    // holds the flow busy while it runs.
    bool mayUseDevice() const;
    void runDeviceCommand(const std::function<void()>& command);
    void runLineTest();

    MainView& cView;
    AppPaths cPaths;
    std::vector<std::string> cArguments;
    CommandGate cGate;
    Sink cSink;
    Clock& cClock;
    Link cLink;
    ImageBuffer cImages;
    DeviceParams cDevice;
    DeviceOperations cOps;
    Settings cSettings;
    RunMode cRunMode;
    std::vector<std::string> cDeviceNames;
    int cDeviceIndex = -1;
    std::vector<std::string> cNamesAtStart; // the device list as the next start reads it
    bool cFirstActivation = true;
    int cBusy = 0;
    bool cClosePending = false;
    bool cClosed = false;
    bool cAutoClosed = false;
};
