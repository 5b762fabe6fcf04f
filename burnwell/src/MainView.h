#pragma once
// What the program flow shows on and asks of the main window, its dialogs and the debug window. The Qt
// program implements it on its windows; tests record it.
#include "CommandGate.h"
#include "RunMode.h"
#include "Settings.h"
#include "UserSink.h"

#include <optional>
#include <string>
#include <vector>

class DeviceTableDialog;

// The History box, the progress window, message boxes, the image boxes and the verify panel are the
// device operations' (UserDisplay); the commands are switched through the flow's gate instead.
class MainView : public RunModeView, public UserDisplay {
public:
    // One History for both: a window's history() serves RunMode's lines and the operations' alike.
    using UserDisplay::history;

    // The enabled state of the commands.
    virtual void showCommandStates(const CommandStates& states) = 0;
    // Status-bar panel 0.
    virtual void setLineStatusText(const std::string& text) = 0;
    // The device list: its items and the selected one (-1 for none).
    virtual void showDeviceList(const std::vector<std::string>& names, int selected) = 0;

    // The places of the windows, as the settings keep them.
    virtual WindowPlace mainWindowPlace() = 0;
    virtual void placeMainWindow(int32_t top, int32_t left) = 0;
    virtual WindowPlace debugWindowPlace() = 0;
    virtual int32_t debugBoxWidth() = 0;
    virtual void placeDebugWindow(const WindowPlace& place, int32_t boxWidth, int32_t sendFormat) = 0;

    // The modal dialogs. The file dialogs return the chosen path, or nothing after Cancel.
    virtual std::optional<std::string> chooseFileToOpen(const std::string& folder,
                                                        const std::string& name) = 0;
    virtual std::optional<std::string> chooseFileToSave(const std::string& folder) = 0;
    // The settings dialog on `settings`, which it changes only when it ends with OK.
    virtual bool runSettingsDialog(Settings& settings) = 0;
    // The device table dialog on the grid of `dialog`; true when it ends with OK.
    virtual bool runDeviceTableDialog(DeviceTableDialog& dialog) = 0;

    // Opens a document with the desktop's program for its type, without waiting.
    virtual void openDocument(const std::string& path) = 0;
    // Timer_auto_stop: closes the main window shortly (the flow's autoStopTimer).
    virtual void startAutoClose() = 0;
    // Closes the main window as if the user had (the flow's closeRequested decides).
    virtual void closeWindow() = 0;
};
