#pragma once
// The main window "Roverkit Burnwell  (V1.9)": menu, tool bar, the image boxes, the History, the status
// bar and the verify panel, with the progress window, the debug window and the dialogs it owns. The
// program flow behind it is the Qt-free MainFlow; the window shows what it is told and forwards the
// user's actions.
#include "FocusKeeper.h"
#include "MainFlow.h"
#include "MainView.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class Clock;
class DebugWindow;
class DeviceTableWindow;
class Port;
class ProgressWindow;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;
class RoutedPort;
class SettingsDialog;

class MainWindow : public QMainWindow, public MainView {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Roverkit Burnwell  (V1.9)";

    MainWindow(Port& port, Clock& clock, AppPaths paths, std::vector<std::string> arguments,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    MainFlow& flow() { return *cFlow; }
    ProgressWindow& progressWindow() { return *cProgress; }
    DebugWindow& debugWindow() { return *cDebug; }
    // How a document is opened; the desktop's program for its type unless replaced (tests do).
    void setDocumentOpener(std::function<bool(const QString&)> opener) { cOpenDocument = std::move(opener); }
    // Whether History lines also go to standard output, for callers that run the program in batch mode.
    void setHistoryEcho(bool on) { cHistoryEcho = on; }
    // Brings the window to the front, restoring it when minimised (a second start asked for it).
    void bringToFront();

    // MainView
    void history(const std::string& line) override;
    void showProgress() override;
    void hideProgress() override;
    void progressText(const std::string& line) override;
    void progressBar(int percent) override;
    Answer askWarning(const std::string& text) override;
    void showError(const std::string& text) override;
    void clearImageBoxes() override;
    void showImageBoxes(const ImageBoxTexts& texts) override;
    void setFileNameBox(const std::string& text) override;
    void addProgramBoxLine(const std::string& line) override;
    std::string configBoxText() override;
    std::string dataBoxText() override;
    void showVerifyPanel(const std::vector<std::string>& lines) override;
    void hideVerifyPanel() override;
    void showCommandStates(const CommandStates& states) override;
    void setLineStatusText(const std::string& text) override;
    void showDeviceList(const std::vector<std::string>& names, int selected) override;
    WindowPlace mainWindowPlace() override;
    void placeMainWindow(int32_t top, int32_t left) override;
    WindowPlace debugWindowPlace() override;
    int32_t debugBoxWidth() override;
    void placeDebugWindow(const WindowPlace& place, int32_t boxWidth, int32_t sendFormat) override;
    std::optional<std::string> chooseFileToOpen(const std::string& folder, const std::string& name) override;
    std::optional<std::string> chooseFileToSave(const std::string& folder) override;
    bool runSettingsDialog(Settings& settings) override;
    bool runDeviceTableDialog(DeviceTableDialog& dialog) override;
    void openDocument(const std::string& path) override;
    void startAutoClose() override;
    void closeWindow() override;
    void showMessage(const std::string& text) override;
    void showDebugWindow() override;
    void addDebugLine(const std::string& line) override;
    void setSenderTimer(bool on) override;
    void showModeButton(ModeButton button) override;
    void setProgrammerSwitch(bool runPosition) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildToolBar();
    void buildBoxes();
    void buildImageBoxes();
    void buildVerifyPanel();
    void buildHistory();
    void arrangeBoxes();
    void buildStatusBar();
    void setTabOrderByReading();
    void applyCommandStates(const CommandStates& states);
    QToolButton* toolButton(const char* name, const char* hint, QAction* action);

    Port& cPort;
    Clock& cClock;
    AppPaths cPaths;
    std::unique_ptr<MainFlow> cFlow;
    std::function<bool(const QString&)> cOpenDocument;
    bool cHistoryEcho = false;

    // Created with the main window, in the order of the program's start.
    DeviceTableWindow* cDeviceTable = nullptr;
    SettingsDialog* cSettingsDialog = nullptr;
    ProgressWindow* cProgress = nullptr;
    DebugWindow* cDebug = nullptr;

    QAction* cOpen = nullptr;
    QAction* cSave = nullptr;
    QAction* cExit = nullptr;
    QMenu* cCommands = nullptr;
    QAction* cRead = nullptr;
    QAction* cReadId = nullptr;
    QAction* cVerify = nullptr;
    QAction* cWrite = nullptr;
    QAction* cErase = nullptr;
    QAction* cSettings = nullptr;
    QAction* cKmcDefinitions = nullptr;
    QAction* cHelp = nullptr;
    QToolButton* cOpenButton = nullptr;
    QToolButton* cSaveButton = nullptr;
    QToolButton* cReadButton = nullptr;
    QToolButton* cIdButton = nullptr;
    QToolButton* cVerifyButton = nullptr;
    QToolButton* cWriteButton = nullptr;
    QToolButton* cEraseButton = nullptr;
    QToolButton* cInfoButton = nullptr;
    QComboBox* cDevices = nullptr;
    QToolButton* cRunButton = nullptr;
    QToolButton* cStopButton = nullptr;
    QToolButton* cSendButton = nullptr;
    QToolButton* cLineTestButton = nullptr;

    QLineEdit* cFileName = nullptr;
    QPlainTextEdit* cProgramBox = nullptr;
    QLineEdit* cConfigBox = nullptr;
    QPlainTextEdit* cDataBox = nullptr;
    QGroupBox* cHistoryPanel = nullptr;
    QPlainTextEdit* cHistory = nullptr;
    QWidget* cVerifyPanel = nullptr;
    QPlainTextEdit* cVerifyList = nullptr;
    QPushButton* cHideVerify = nullptr;
    QLabel* cStatusLines = nullptr;
    QLabel* cStatusSecond = nullptr;

    // The progress window has the keyboard while an operation runs, if the main window had it.
    bool cProgressHasKeyboard = false;
    FocusKeeper cFocus;

    QTimer cAutoStop;
    QTimer cSender;
    bool cActivated = false;
};
