#pragma once
// The programmer's options as the settings file keeps them: the state of the settings dialog's controls
// (named after them), the line roles and port choice of the port dialog, the places of the main and the
// debug window, and the device path behind each of the port numbers COM1 to COM8.
#include "AppPaths.h"
#include "IniFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct WindowPlace {
    int32_t top = 0;
    int32_t left = 0;
    int32_t height = 0;
    int32_t width = 0;
    bool operator==(const WindowPlace&) const = default;
};

struct Settings {
    static constexpr int PortCount = 8;
    static constexpr int32_t NoPort = 16; // CommPortNumber when the file names none
    static constexpr const char* PortSection = "Ports";

    // General
    WindowPlace mainWindow;
    bool dtr_data = true;
    bool dtr_cts = true;
    bool USB_module = false;
    int32_t combo_devices = 0;
    bool cb_verify_during_prog = false;
    int32_t spin_retries = 3;
    bool cb_verify_after_prog = false;
    std::string Edit_helppath;
    std::string Edit_datapath;
    bool cb_check_ID_before_program = false;
    bool cb_bulkerase_before_program = false;
    bool cb_fast_FF_program = true;
    bool cb_fast_start_stop = true;
    bool cb_debug_window = true;
    bool cb_fast_RS232_debug = false;
    // Comm
    int32_t commport = NoPort; // CommPortNumber: 1 to 8, -1 for none
    // Debug
    WindowPlace debugWindow;
    int32_t rg_send_format = 0; // 0 Hex, 1 String
    int32_t Memo_debug = 0;     // width of the debug window's received-data box
    // Ports: the device path that COMn stands for; "sim:FILE" is the simulated programmer box.
    std::array<std::string, PortCount> portPaths = defaultPortPaths();

    bool operator==(const Settings&) const = default;

    static std::array<std::string, PortCount> defaultPortPaths();
    // The defaults of a missing file, with the window places of `current`.
    static Settings defaults(const AppPaths& paths, const Settings& current);
    // The device path of port `number`, or "" when the number is none of COM1 to COM8.
    std::string portPath(int number) const;
};

// The settings read from `ini`; what the file lacks or holds malformed takes the default, the window
// places that of `current`. A first command-line argument replaces the Data Path.
Settings loadSettings(const IniFile& ini, const AppPaths& paths, const Settings& current,
                      const std::vector<std::string>& arguments);
// Writes the settings into `ini`: the program's keys of General, Comm, Debug and Ports in their order,
// and after them the keys of those sections that the program does not know; other sections stay.
void saveSettings(const Settings& settings, IniFile& ini);

// The text of status-bar panel 0: which output is data and which input it returns on.
std::string lineStatusText(bool dtr_data, bool dtr_cts);
// The caption of the settings dialog's port button.
std::string commportCaption(int32_t commPortNumber);
// A path of the settings with '\' taken as a directory separator too, so that a path kept with
// backslashes still names its folders.
std::string portablePath(const std::string& path);
