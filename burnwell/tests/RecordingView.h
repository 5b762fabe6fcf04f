/*
 * Calls from the flow under test land in public fields that a test reads afterwards, and questions
 * from the flow are answered from fields and callbacks that the test fills beforehand. Values such
 * as the states or the line status keep the last call only, while messages, documents, dialog
 * starts and debug lines pile up in call order. The flow pointer has to be set before a close can
 * succeed, because closeWindow asks the flow whether it may close.
 */
#pragma once
// A MainView for the flow's tests: keeps what the windows would show (the device operations' part as
// RecordingDisplay keeps it), answers the dialogs as the test scripts them, and closes "the window" through
// the flow as the real one does.
#include "DeviceTableDialog.h"
#include "MainFlow.h"
#include "MainView.h"
#include "RecordingDisplay.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class RecordingView : public RecordingDisplay<MainView> {
public:
    // Not owned. While it is null, closeWindow only counts the call and windowClosed stays false.
    MainFlow* flow = nullptr;

    void showCommandStates(const CommandStates& s) override { states = s; }
    void setLineStatusText(const std::string& text) override { lineStatus = text; }
    void showDeviceList(const std::vector<std::string>& names, int selected) override {
        deviceList = names;
        deviceSelected = selected;
    }
    WindowPlace mainWindowPlace() override { return mainPlace; }
    void placeMainWindow(int32_t top, int32_t left) override {
        mainPlace.top = top;
        mainPlace.left = left;
    }
    WindowPlace debugWindowPlace() override { return debugPlace; }
    int32_t debugBoxWidth() override { return debugWidth; }
    void placeDebugWindow(const WindowPlace& place, int32_t width, int32_t format) override {
        debugPlace = place;
        debugWidth = width;
        sendFormat = format;
    }
    // Logs where the dialog would start as "folder|name". A save logs "folder|", so in
    // dialogStarts it looks the same as an open with an empty name.
    std::optional<std::string> chooseFileToOpen(const std::string& folder, const std::string& name) override {
        dialogStarts.push_back(folder + "|" + name);
        return openChoice;
    }
    std::optional<std::string> chooseFileToSave(const std::string& folder) override {
        dialogStarts.push_back(folder + "|");
        return saveChoice;
    }
    bool runSettingsDialog(Settings& settings) override {
        // The script edits a copy, so the caller's settings stay as they were when it returns
        // false. Without a script the dialog returns false.
        Settings edited = settings;
        bool ok = settingsDialog ? settingsDialog(edited) : false;
        if (ok)
            settings = edited;
        return ok;
    }
    bool runDeviceTableDialog(DeviceTableDialog& dialog) override {
        return deviceTableDialog ? deviceTableDialog(dialog) : false;
    }
    void openDocument(const std::string& path) override { documents.push_back(path); }
    void startAutoClose() override { autoCloseStarted = true; }
    void closeWindow() override {
        ++closeCalls;
        if (flow && flow->closeRequested())
            windowClosed = true;
    }

    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showDebugWindow() override { debugVisible = true; }
    void addDebugLine(const std::string& line) override { debugLines.push_back(line); }
    void setSenderTimer(bool on) override { senderTimer = on; }
    void showModeButton(ModeButton button) override { modeButton = button; }
    void setProgrammerSwitch(bool run) override {
        if (onSwitch)
            onSwitch(run);
    }

    std::vector<std::string> deviceList, dialogStarts, documents, messages, debugLines;
    std::string lineStatus;
    // Starts at -2, so a list never shown differs from one shown with index 0 selected.
    int deviceSelected = -2, closeCalls = 0;
    bool autoCloseStarted = false, windowClosed = false, debugVisible = false, senderTimer = false;
    CommandStates states;
    WindowPlace mainPlace{100, 200, 600, 800}, debugPlace{10, 20, 300, 400};
    int32_t debugWidth = 150, sendFormat = -1;
    ModeButton modeButton = ModeButton::None;
    std::optional<std::string> openChoice, saveChoice;
    std::function<bool(Settings&)> settingsDialog;
    std::function<bool(DeviceTableDialog&)> deviceTableDialog;
    std::function<void(bool)> onSwitch;
};
