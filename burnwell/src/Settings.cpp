/*
 * Moves the programmer's options between the Settings struct and the sections of an IniFile, and
 * makes a few texts from them. Loading starts from the defaults, with the window places of the
 * running program, and lays over them what the file holds. Saving fills an empty IniFile with the
 * known keys and then hands it over section by section. Reading and writing name their keys
 * separately, so a key renamed on one side only would quietly load as its default.
 */
#include "Settings.h"

namespace {

constexpr const char* General = "General";
constexpr const char* Comm = "Comm";
constexpr const char* Debug = "Debug";

// Numbers count from 1 in the file and from 0 in the array: "COM3" belongs to portPaths[2].
std::string portKey(int number) {
    return "COM" + std::to_string(number);
}

// Both windows use the same four key names, so only the section keeps their places apart.
void writeWindowPlace(IniFile& ini, const char* section, const WindowPlace& place) {
    ini.writeInteger(section, "top", place.top);
    ini.writeInteger(section, "left", place.left);
    ini.writeInteger(section, "height", place.height);
    ini.writeInteger(section, "width", place.width);
}

} // namespace

std::array<std::string, Settings::PortCount> Settings::defaultPortPaths() {
    // The first four numbers for the board's own ports, the other four for USB adapters.
    return {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",
            "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3"};
}

// Everything not copied from `current` falls back to the member initialisers, the eight port paths
// included. The help and data paths have no initialiser of use and come from `paths`.
Settings Settings::defaults(const AppPaths& paths, const Settings& current) {
    Settings s;
    s.mainWindow = current.mainWindow;
    s.debugWindow = current.debugWindow;
    s.Memo_debug = current.Memo_debug;
    s.Edit_helppath = paths.defaultHelpPath();
    s.Edit_datapath = paths.defaultDataPath();
    return s;
}

// The range test comes before the subtraction, since 0 would turn into a huge index once cast to
// size_t. It also gives "" for both values that mean no port, -1 and NoPort (16).
std::string Settings::portPath(int number) const {
    if (number < 1 || number > PortCount)
        return "";
    return portPaths[static_cast<size_t>(number - 1)];
}

Settings loadSettings(const IniFile& ini, const AppPaths& paths, const Settings& current,
                      const std::vector<std::string>& arguments) {
    // Each field already holds its default here, so most reads below pass the field itself as the
    // fallback.
    Settings s = Settings::defaults(paths, current);
    // Height and width are written for the record only; the window keeps the size it has.
    s.mainWindow.top = ini.readInteger(General, "top", current.mainWindow.top);
    s.mainWindow.left = ini.readInteger(General, "left", current.mainWindow.left);
    s.dtr_data = ini.readBool(General, "dtr_data", s.dtr_data);
    s.dtr_cts = ini.readBool(General, "dtr_cts", s.dtr_cts);
    s.USB_module = ini.readBool(General, "USB_module", s.USB_module);
    s.combo_devices = ini.readInteger(General, "combo_devices", s.combo_devices);
    s.cb_verify_during_prog = ini.readBool(General, "cb_verify_during_prog", s.cb_verify_during_prog);
    s.spin_retries = ini.readInteger(General, "spin_retries", s.spin_retries);
    s.cb_verify_after_prog = ini.readBool(General, "cb_verify_after_prog", s.cb_verify_after_prog);
    s.Edit_helppath = ini.readString(General, "Edit_helppath", s.Edit_helppath);
    // A first argument wins without the file being asked. The struct does not record where the
    // path came from, so saving these settings writes the argument into the file.
    s.Edit_datapath =
        arguments.empty() ? ini.readString(General, "Edit_datapath", s.Edit_datapath) : arguments.front();
    s.cb_check_ID_before_program =
        ini.readBool(General, "cb_check_ID_before_program", s.cb_check_ID_before_program);
    s.cb_bulkerase_before_program =
        ini.readBool(General, "cb_bulkerase_before_program", s.cb_bulkerase_before_program);
    s.cb_fast_FF_program = ini.readBool(General, "cb_fast_FF_program", s.cb_fast_FF_program);
    s.cb_fast_start_stop = ini.readBool(General, "cb_fast_start_stop", s.cb_fast_start_stop);
    s.cb_debug_window = ini.readBool(General, "cb_debug_window", s.cb_debug_window);
    s.cb_fast_RS232_debug = ini.readBool(General, "cb_fast_RS232_debug", s.cb_fast_RS232_debug);

    // A missing key leaves NoPort (16), while a stored -1 stays -1; code that tests for "none" has
    // to accept both.
    s.commport = ini.readInteger(Comm, "commport", s.commport);

    s.debugWindow.top = ini.readInteger(Debug, "top", current.debugWindow.top);
    s.debugWindow.left = ini.readInteger(Debug, "left", current.debugWindow.left);
    s.debugWindow.height = ini.readInteger(Debug, "height", current.debugWindow.height);
    s.debugWindow.width = ini.readInteger(Debug, "width", current.debugWindow.width);
    s.rg_send_format = ini.readInteger(Debug, "rg_send_format", s.rg_send_format);
    // An index outside the two formats would select no format at all.
    if (s.rg_send_format != 0 && s.rg_send_format != 1)
        s.rg_send_format = 0;
    s.Memo_debug = ini.readInteger(Debug, "Memo_debug", current.Memo_debug);

    for (int n = 1; n <= Settings::PortCount; ++n) {
        // The reference is fallback and target at once: without a COM5 key, entry 4 keeps
        // "/dev/ttyUSB0".
        std::string& path = s.portPaths[static_cast<size_t>(n - 1)];
        path = ini.readString(Settings::PortSection, portKey(n), path);
    }
    return s;
}

namespace {

// The order of the calls is the order in which the keys are handed to the file.
void writeSettings(const Settings& s, IniFile& ini) {
    writeWindowPlace(ini, General, s.mainWindow);
    ini.writeBool(General, "dtr_data", s.dtr_data);
    ini.writeBool(General, "dtr_cts", s.dtr_cts);
    ini.writeBool(General, "USB_module", s.USB_module);
    ini.writeInteger(General, "combo_devices", s.combo_devices);
    ini.writeBool(General, "cb_verify_during_prog", s.cb_verify_during_prog);
    ini.writeInteger(General, "spin_retries", s.spin_retries);
    ini.writeBool(General, "cb_verify_after_prog", s.cb_verify_after_prog);
    ini.writeString(General, "Edit_helppath", s.Edit_helppath);
    ini.writeString(General, "Edit_datapath", s.Edit_datapath);
    ini.writeBool(General, "cb_check_ID_before_program", s.cb_check_ID_before_program);
    ini.writeBool(General, "cb_bulkerase_before_program", s.cb_bulkerase_before_program);
    ini.writeBool(General, "cb_fast_FF_program", s.cb_fast_FF_program);
    ini.writeBool(General, "cb_fast_start_stop", s.cb_fast_start_stop);
    ini.writeBool(General, "cb_debug_window", s.cb_debug_window);
    ini.writeBool(General, "cb_fast_RS232_debug", s.cb_fast_RS232_debug);

    ini.writeInteger(Comm, "commport", s.commport);

    writeWindowPlace(ini, Debug, s.debugWindow);
    ini.writeInteger(Debug, "rg_send_format", s.rg_send_format);
    ini.writeInteger(Debug, "Memo_debug", s.Memo_debug);

    for (int n = 1; n <= Settings::PortCount; ++n)
        ini.writeString(Settings::PortSection, portKey(n), s.portPaths[static_cast<size_t>(n - 1)]);
}

} // namespace

// Each section is written afresh in the order of the keys above; the keys and sections of the file that
// the program does not know stay.
void saveSettings(const Settings& s, IniFile& ini) {
    // Holds nothing but the sections written just above, so the loop leaves other sections of
    // `ini` alone.
    IniFile written;
    writeSettings(s, written);
    for (const std::string& section : written.sections())
        ini.takeSection(written, section);
}

// `dtr_cts` tells the input paired with DTR, and RTS gets the other one. With dtr_data false and
// dtr_cts true, data goes out on RTS and returns on DSR, giving "data = RTS / DSR".
std::string lineStatusText(bool dtr_data, bool dtr_cts) {
    if (dtr_data)
        return std::string("data = DTR / ") + (dtr_cts ? "CTS" : "DSR");
    return std::string("data = RTS / ") + (dtr_cts ? "DSR" : "CTS");
}

// The number is shown as it is, so having no port reads "Commport = 16" or "Commport = -1".
std::string commportCaption(int32_t commPortNumber) {
    return "Commport = " + std::to_string(commPortNumber);
}

// Works on a copy of the same length: "a\b" becomes "a/b". On Linux a backslash may be part of a
// file name, and such a name is changed too.
std::string portablePath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}
