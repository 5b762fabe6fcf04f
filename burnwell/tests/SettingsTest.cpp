/*
 * Checks how the settings are filled from an INI text and written back to one, all in memory,
 * without files or windows. loadSettings gets the parsed text, the program's paths, the settings
 * in force and the arguments; the settings in force supply the window places the text lacks. Two
 * sets of values serve the tests: current() stands for the windows before a load, and changed()
 * for settings to be saved. Most tests go one way only, and the round trip joins both.
 */
#include "Settings.h"

#include <gtest/gtest.h>

namespace {

// The folder ends in a slash because the default help path is made by appending "help/" to it.
const AppPaths Paths{"/opt/burnwell/", "burnwell"};

// No two of these numbers are equal, so a place taken from the wrong window or the wrong field
// shows up in the comparison.
Settings current() {
    Settings s;
    s.mainWindow = {10, 20, 300, 400};
    s.debugWindow = {30, 40, 200, 500};
    s.Memo_debug = 250;
    return s;
}

TEST(Settings, MissingFileGivesTheDefaultsAndTheWindowsKeepTheirPlaces) {
    // An IniFile with nothing parsed into it stands for the missing file.
    Settings s = loadSettings(IniFile(), Paths, current(), {});
    EXPECT_EQ(s.mainWindow, (WindowPlace{10, 20, 300, 400}));
    EXPECT_EQ(s.debugWindow, (WindowPlace{30, 40, 200, 500}));
    EXPECT_EQ(s.Memo_debug, 250);
    EXPECT_TRUE(s.dtr_data);
    EXPECT_TRUE(s.dtr_cts);
    EXPECT_FALSE(s.USB_module);
    EXPECT_EQ(s.combo_devices, 0);
    EXPECT_FALSE(s.cb_verify_during_prog);
    EXPECT_EQ(s.spin_retries, 3);
    EXPECT_FALSE(s.cb_verify_after_prog);
    EXPECT_EQ(s.Edit_helppath, "/opt/burnwell/help/");
    EXPECT_EQ(s.Edit_datapath, "/opt/burnwell/");
    EXPECT_FALSE(s.cb_check_ID_before_program);
    EXPECT_FALSE(s.cb_bulkerase_before_program);
    EXPECT_TRUE(s.cb_fast_FF_program);
    EXPECT_TRUE(s.cb_fast_start_stop);
    EXPECT_TRUE(s.cb_debug_window);
    EXPECT_FALSE(s.cb_fast_RS232_debug);
    // The default 16 is none of the eight ports with a path, which is why portPath(16) below is
    // empty.
    EXPECT_EQ(s.commport, 16);
    EXPECT_EQ(commportCaption(s.commport), "Commport = 16");
    EXPECT_EQ(s.rg_send_format, 0);
    EXPECT_EQ(s.portPath(1), "/dev/ttyS0");
    EXPECT_EQ(s.portPath(4), "/dev/ttyS3");
    EXPECT_EQ(s.portPath(5), "/dev/ttyUSB0");
    EXPECT_EQ(s.portPath(8), "/dev/ttyUSB3");
    EXPECT_EQ(s.portPath(16), "");
}

// Every flag is the opposite of its default and the numbers differ from theirs too. A key that is
// not written, or not read, would fall back and fail the round trip.
Settings changed() {
    Settings s = current();
    s.mainWindow = {-5, 7, 480, 640};
    s.dtr_data = false;
    s.dtr_cts = false;
    s.USB_module = true;
    s.combo_devices = -1;
    s.cb_verify_during_prog = true;
    s.spin_retries = 9;
    s.cb_verify_after_prog = true;
    s.Edit_helppath = "C:\\burn\\help\\";
    s.Edit_datapath = "/home/u/blink.hex";
    s.cb_check_ID_before_program = true;
    s.cb_bulkerase_before_program = true;
    s.cb_fast_FF_program = false;
    s.cb_fast_start_stop = false;
    s.cb_debug_window = false;
    s.cb_fast_RS232_debug = true;
    s.commport = 6;
    s.debugWindow = {1, 2, 3, 4};
    s.rg_send_format = 1;
    s.Memo_debug = 123;
    // The array counts from 0, so this is COM6 in the file.
    s.portPaths[5] = "sim:/tmp/device.hex";
    return s;
}

TEST(Settings, WrittenFileHasTheKeysInOrderWithCrLf) {
    IniFile ini;
    saveSettings(changed(), ini);
    // The comparison is of the exact text: flags as 0 and 1, a blank line between sections but
    // none after the last, and backslashes in a path written as they are.
    EXPECT_EQ(ini.text(), "[General]\r\n"
                          "top=-5\r\n"
                          "left=7\r\n"
                          "height=480\r\n"
                          "width=640\r\n"
                          "dtr_data=0\r\n"
                          "dtr_cts=0\r\n"
                          "USB_module=1\r\n"
                          "combo_devices=-1\r\n"
                          "cb_verify_during_prog=1\r\n"
                          "spin_retries=9\r\n"
                          "cb_verify_after_prog=1\r\n"
                          "Edit_helppath=C:\\burn\\help\\\r\n"
                          "Edit_datapath=/home/u/blink.hex\r\n"
                          "cb_check_ID_before_program=1\r\n"
                          "cb_bulkerase_before_program=1\r\n"
                          "cb_fast_FF_program=0\r\n"
                          "cb_fast_start_stop=0\r\n"
                          "cb_debug_window=0\r\n"
                          "cb_fast_RS232_debug=1\r\n"
                          "\r\n"
                          "[Comm]\r\n"
                          "commport=6\r\n"
                          "\r\n"
                          "[Debug]\r\n"
                          "top=1\r\n"
                          "left=2\r\n"
                          "height=3\r\n"
                          "width=4\r\n"
                          "rg_send_format=1\r\n"
                          "Memo_debug=123\r\n"
                          "\r\n"
                          "[Ports]\r\n"
                          "COM1=/dev/ttyS0\r\n"
                          "COM2=/dev/ttyS1\r\n"
                          "COM3=/dev/ttyS2\r\n"
                          "COM4=/dev/ttyS3\r\n"
                          "COM5=/dev/ttyUSB0\r\n"
                          "COM6=sim:/tmp/device.hex\r\n"
                          "COM7=/dev/ttyUSB2\r\n"
                          "COM8=/dev/ttyUSB3\r\n");
}

TEST(Settings, RoundTripKeepsEverythingButTheMainWindowSize) {
    IniFile ini;
    saveSettings(changed(), ini);
    IniFile reread;
    // The text goes through a second IniFile, so nothing can pass from the save to the load except
    // what was written.
    reread.parse(ini.text());
    Settings s = loadSettings(reread, Paths, current(), {});
    Settings expected = changed();
    // The size is written for the record only; the window keeps the size it has.
    expected.mainWindow.height = 300;
    // 300 and 400 are the size from current(); the 480 and 640 in the file are ignored. Top and
    // left do come from the file, so they keep the values of changed().
    expected.mainWindow.width = 400;
    EXPECT_EQ(s, expected);
}

// The program's keys are written in their order, each section where the file has it; what the program
// does not know stays, after them.
TEST(Settings, SavingKeepsTheKeysAndSectionsTheProgramDoesNotKnow) {
    IniFile ini;
    // "old" stands before the program's key and TOP is in capitals, so the test sees both the new
    // order and the match in any letter case. [Ports] is missing and has to be added at the end.
    ini.parse("[Mine]\r\nx=y\r\n[Comm]\r\nold=2\r\ncommport=1\r\n[General]\r\nmine=1\r\nTOP=3\r\n"
              "[Debug]\r\nmine=keep\r\n");
    saveSettings(changed(), ini);
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Mine", "Comm", "General", "Debug", "Ports"}));
    EXPECT_EQ(ini.keys("Comm"), (std::vector<std::string>{"commport", "old"}));
    EXPECT_EQ(ini.readInteger("Comm", "commport", 0), 6);
    std::vector<std::string> general = ini.keys("General");
    // The key is now spelt as the program writes it; the old TOP=3 is replaced, not kept beside
    // it.
    EXPECT_EQ(general.front(), "top");
    EXPECT_EQ(general.back(), "mine");
    EXPECT_EQ(ini.readInteger("General", "top", 0), -5);
    EXPECT_EQ(ini.keys("Debug").back(), "mine");
    EXPECT_EQ(ini.readString("Mine", "x", ""), "y");
}

TEST(Settings, MalformedValuesTakeTheirDefaults) {
    IniFile ini;
    // Not every value here is bad: $10 is hexadecimal and gives 16, and a flag of 2 counts as
    // true. The section names in small letters must be found as well.
    ini.parse("[general]\n"
              "TOP=abc\n"
              "left=$10\n"
              "DTR_DATA=no\n"
              "dtr_cts=0\n"
              "spin_retries=99999999999\n"
              "combo_devices=\n"
              "cb_fast_FF_program=2\n"
              "[comm]\n"
              "commport=COM3\n"
              "[debug]\n"
              "rg_send_format=7\n"
              "width=-\n");
    Settings s = loadSettings(ini, Paths, current(), {});
    // For a window the default is its present place, here 10 from current(), and likewise 500 for
    // the width of the debug window below.
    EXPECT_EQ(s.mainWindow.top, 10);
    EXPECT_EQ(s.mainWindow.left, 16);
    EXPECT_TRUE(s.dtr_data);
    EXPECT_FALSE(s.dtr_cts);
    EXPECT_EQ(s.spin_retries, 3);
    EXPECT_EQ(s.combo_devices, 0);
    EXPECT_TRUE(s.cb_fast_FF_program);
    EXPECT_EQ(s.commport, 16);
    // 7 is a proper integer but no known format, so it is replaced by 0.
    EXPECT_EQ(s.rg_send_format, 0);
    EXPECT_EQ(s.debugWindow.width, 500);
}

TEST(Settings, FirstArgumentIsTheDataPathWhateverTheFileSays) {
    IniFile ini;
    ini.parse("[General]\r\nEdit_datapath=/old/file.hex\r\n");
    // The same file is read twice, first without arguments, to show that its path is used when
    // nothing overrides it.
    EXPECT_EQ(loadSettings(ini, Paths, current(), {}).Edit_datapath, "/old/file.hex");
    EXPECT_EQ(loadSettings(ini, Paths, current(), {"new.hex", "QVF381"}).Edit_datapath, "new.hex");
}

TEST(Settings, LineStatusTextNamesTheDataOutputAndItsInput) {
    // The second flag does not name the input directly: equal flags give CTS and different ones
    // DSR, so (false, false) reads CTS.
    EXPECT_EQ(lineStatusText(true, true), "data = DTR / CTS");
    EXPECT_EQ(lineStatusText(true, false), "data = DTR / DSR");
    EXPECT_EQ(lineStatusText(false, true), "data = RTS / DSR");
    EXPECT_EQ(lineStatusText(false, false), "data = RTS / CTS");
}

TEST(Settings, BackslashesInAPathAreDirectorySeparators) {
    // Each doubled backslash in the source is one character, so the text keeps its length; the
    // drive letter stays.
    EXPECT_EQ(portablePath("C:\\burn\\help\\"), "C:/burn/help/");
    EXPECT_EQ(portablePath("/usr/share"), "/usr/share");
}

} // namespace
