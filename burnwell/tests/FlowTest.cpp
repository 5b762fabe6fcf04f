/*
 * Drives a MainFlow through its start, its click handlers and its closing, with a FlowFixture
 * supplying a temporary folder, a recording view, a simulated programmer box and a clock. A test
 * first writes the files the start will read and sets the faults, then calls activate, and only
 * then clicks; a dialog's answer is a callback or choice stored in the view before the click that
 * opens it. Results are read back from the history and error lines, the simulated device's memory
 * and the files on disk. Tests build their own fixture, and loops build a fresh one per case where
 * a case would leave state behind.
 */
#include "AsciiText.h"
#include "FlowFixture.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace {

// The third argument is compared as a whole word: "PROGRAM" counts, "programs" does not, and two
// arguments are no batch however they read. A prefix match here would start a write nobody asked
// for.
TEST(MainFlow, BatchWriteIsTheThirdArgumentInAnyLetterCase) {
    EXPECT_TRUE(MainFlow::isBatchWrite({"a.hex", "KM14T128", "program"}));
    EXPECT_TRUE(MainFlow::isBatchWrite({"a.hex", "KM14T128", "PROGRAM"}));
    EXPECT_FALSE(MainFlow::isBatchWrite({"a.hex", "KM14T128"}));
    EXPECT_FALSE(MainFlow::isBatchWrite({"a.hex", "KM14T128", "programs"}));
}

// The echo must be the very first thing in the history, so anything logged earlier during the
// start breaks this test. The name is echoed as typed, km14a64, while the selection reports the
// table's spelling, KM14A64.
TEST(MainFlow, FirstActivationEchoesTheCommandLineSelectsTheDeviceAndShowsTheImage) {
    FlowFixture f;
    std::string hex = f.hexFile();
    MainFlow& flow = f.activate({hex, "km14a64"});
    EXPECT_EQ(std::vector<std::string>(f.view.historyLines.begin(), f.view.historyLines.begin() + 6),
              (std::vector<std::string>{"--- commandline ---", "par1=" + hex, "par2=km14a64",
                                        "-------------------", "", ""}));
    EXPECT_TRUE(f.view.hasHistory("Device Changed = KM14A64"));
    EXPECT_EQ(flow.deviceIndex(), 0); // the list is sorted: KM14A64, KM14T128
    EXPECT_EQ(flow.device().prog, 64);
    EXPECT_EQ(f.view.fileNameBox, hex);
    ASSERT_FALSE(f.view.programLines.empty());
    // A row shows eight words in hexadecimal after the address of its first one; the trailing
    // blank belongs to the format and is compared too.
    EXPECT_EQ(f.view.programLines[0], "0000:  2804 0000 1683 3001 0086 2805 3FFF 3FFF ");
    EXPECT_EQ(f.view.configText, "2000:  3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FF4 ");
    // A file named on the command line also becomes the stored data path, the same setting that
    // Open1Click changes.
    EXPECT_EQ(flow.settings().Edit_datapath, hex);
    EXPECT_EQ(f.view.lineStatus, "data = DTR / CTS");
    EXPECT_TRUE(f.view.states.deviceCommands);
}

// Names reach the History from the command line, the device table and the program's folder: a line end
// in one split its line, and what followed it read as a line of the History (and of standard output,
// which a batch caller reads) of its own. They show their control characters as messages do; a device
// name comes from a line of its file and so holds no line end.
TEST(MainFlow, ControlCharactersOfNamesInTheHistoryAreEscaped) {
    // One name with its escaped form. fitsALine tells whether the name can stand as a section
    // header in the device table; a name with a CR or LF cannot, so the device part is left out
    // for it.
    struct Case {
        std::string name;
        std::string shown;
        bool fitsALine;
    };
    const Case cases[] = {
        {"plain", "plain", true},
        {"a\n... ok", "a\\x0a... ok", false},
        {"a\r\nDevice Write", "a\\x0d\\x0aDevice Write", false},
        {"lone\rreturn", "lone\\x0dreturn", false},
        {"ESC\x1b[2J", "ESC\\x1b[2J", true},
        {"TAB\tDEL\x7f", "TAB\\x09DEL\\x7f", true},
    };
    for (const Case& c : cases) {
        // The trace uses the escaped form as well, so a failing case does not break up the test's
        // own output.
        SCOPED_TRACE(printableText(c.name));
        {
            // No file of that name is created: the echo does not depend on the HEX file being
            // readable.
            FlowFixture f;
            f.activate({c.name + ".hex", c.name});
            EXPECT_EQ(std::vector<std::string>(f.view.historyLines.begin(), f.view.historyLines.begin() + 4),
                      (std::vector<std::string>{"--- commandline ---", "par1=" + c.shown + ".hex",
                                                "par2=" + c.shown, "-------------------"}));
        }
        if (c.fitsALine) {
            FlowFixture f;
            // The raw name goes into the section header. The device keeps these raw bytes as its
            // name, and only the history line shows them escaped, so escaping must happen at
            // output and not when the table is read.
            f.dir.write("KmcDefs.ini",
                        "[" + c.name + "]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=64\r\ndata=16\r\n");
            MainFlow& flow = f.activate();
            EXPECT_EQ(flow.device().name, c.name);
            EXPECT_TRUE(f.view.hasHistory("Device Changed = " + c.shown));
        }
        {
            // Folders where the program's files should be: none of them can be read or removed.
            FlowFixture f;
            f.dir.makeDir(c.name);
            for (const char* file : {"KmcDefs.ini", "burnwell.ini", "burnwell.out"})
                f.dir.makeDir(c.name + "/" + file);
            // The paths are replaced before activate, because the start already reads the device
            // table and the settings from them.
            f.paths = AppPaths{f.dir / c.name + "/", "burnwell"};
            MainFlow& flow = f.activate();
            flow.WriteDevice1Click();
            // Only the folder's own name needs escaping here; the rest of the path appears
            // unchanged in the messages.
            const std::string folder = f.dir.path() + "/" + c.shown + "/";
            EXPECT_TRUE(
                f.view.hasHistory("Device table not read from " + folder +
                                  "KmcDefs.ini: it is not a regular file. The device list stays empty "
                                  "and the file is kept as it is."));
            EXPECT_TRUE(f.view.hasHistory("Settings not read from " + folder +
                                          "burnwell.ini: it is not a regular file. The defaults are used and "
                                          "the file is kept as it is."));
            EXPECT_TRUE(f.view.hasHistory("... could not delete the result file " + folder +
                                          "burnwell.out: Is a directory"));
        }
    }
}

TEST(MainFlow, TheDeviceArgumentFindsASectionWrittenInLowerCase) {
    // Both spellings must reach the one section, which keeps its lower case as the device's name.
    // A failed search would fall back to the first device, KM14A64 with prog 64, and so fail the
    // checks on prog 32 and data 0.
    for (const char* argument : {"km14b32", "KM14B32"}) {
        SCOPED_TRACE(argument);
        FlowFixture f;
        f.dir.write("KmcDefs.ini", std::string(FlowFixture::DeviceTableText) +
                                       "[km14b32]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=32\r\ndata=0\r\n");
        MainFlow& flow = f.activate({"none.hex", argument});
        EXPECT_EQ(flow.device().name, "km14b32");
        EXPECT_EQ(flow.device().prog, 32);
        EXPECT_EQ(flow.device().data, 0);
    }
}

// The stored combo_devices value is an index into the sorted list, not into the order of the file:
// 1 means KM14T128, behind KM14A64.
TEST(MainFlow, WithoutArgumentsThereIsNoEchoAndTheStoredDeviceIsChosen) {
    FlowFixture f;
    f.dir.write("burnwell.ini", "[General]\r\ncombo_devices=1\r\n");
    MainFlow& flow = f.activate();
    EXPECT_FALSE(f.view.hasHistory("--- commandline ---"));
    EXPECT_EQ(flow.deviceIndex(), 1);
    EXPECT_EQ(flow.device().name, "KM14T128");
    // No file is named: the boxes keep their texts but for the calibration lines.
    EXPECT_EQ(f.view.fileNameBox, "");
    ASSERT_EQ(f.view.programLines.size(), 2u);
    // rfind(text, 0) looks for the text at position 0 only, so a result of 0 means "starts with".
    // The figure behind the prefix is a calibration result and is deliberately left unchecked.
    EXPECT_EQ(f.view.programLines[0].rfind("delay of 1000*delay(100) = ", 0), 0u);
    EXPECT_EQ(f.view.programLines[1].rfind("delay preset = ", 0), 0u);
}

// Covers both ways to a bad selection: a name that is not in the table, and no name at all with
// the stored index -1. Both end at index 0 with a known device, so the commands never work with a
// device lacking a table entry.
TEST(MainFlow, UnknownDeviceNameOrStoredIndexSelectsTheFirstDevice) {
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"none.hex", "NOSUCH"}, std::vector<std::string>{}}) {
        FlowFixture f;
        f.dir.write("burnwell.ini", "[General]\r\ncombo_devices=-1\r\n");
        MainFlow& flow = f.activate(arguments);
        EXPECT_EQ(flow.deviceIndex(), 0);
        EXPECT_TRUE(f.view.hasHistory("Device Changed = KM14A64"));
        EXPECT_TRUE(flow.device().known);
    }
}

// The port number comes from the [Comm] section. After the start the port is not open and the
// simulated device has logged no command, so merely starting the program does nothing to a chip in
// the socket.
TEST(MainFlow, StartSetsThePortLinesLowOnTheSettingsPort) {
    FlowFixture f;
    f.dir.write("burnwell.ini", "[General]\r\nUSB_module=1\r\n[Comm]\r\ncommport=3\r\n");
    MainFlow& flow = f.activate();
    EXPECT_EQ(flow.link().portNumber(), 3);
    EXPECT_FALSE(f.box.isOpen());
    EXPECT_EQ(f.box.device().commandLog().size(), 0u);
}

// A batch success must show in four places at once: the history, the device's memory, the result
// file and the exit status. The batch word is given in capitals to take the same route as a
// caller's script might.
TEST(MainFlow, SuccessfulBatchWriteClosesByItselfWithOk) {
    FlowFixture f;
    std::string hex = f.hexFile();
    MainFlow& flow = f.activate({hex, "km14t128", "PROGRAM"});
    EXPECT_TRUE(f.view.hasHistory("Device Write"));
    EXPECT_TRUE(f.view.hasHistory("... ok"));
    EXPECT_TRUE(f.view.autoCloseStarted);
    EXPECT_FALSE(f.view.windowClosed);
    // The timer's tick is called by hand to separate the two stages: the successful write only
    // arms the closing, and the window goes away when the tick comes.
    flow.autoStopTimer();
    EXPECT_TRUE(f.view.windowClosed);
    EXPECT_TRUE(f.deviceHoldsImage());
    EXPECT_EQ(f.box.device().errors().total(), 0);
    std::string text, error;
    ASSERT_TRUE(readTextFile(f.resultFile(), text, error, 100));
    EXPECT_EQ(text, "ok\r\n");
    EXPECT_EQ(flow.exitStatus(), 0);
    EXPECT_TRUE(std::filesystem::exists(f.paths.settingsFile()));
}

TEST(MainFlow, EveryFailingBatchKeepsTheWindowOpenWithoutOk) {
    // The points at which a batch can fail. The last two differ from the others: the programming
    // itself works, and the failure lies in storing its outcome.
    enum Fault {
        MissingFile,
        BadFile,
        NoPort,
        BoxSilent,
        StuckWord,
        VerifyDifference,
        ResultFileUnwritable,
        DeviceFileUnwritable
    };
    for (Fault fault : {MissingFile, BadFile, NoPort, BoxSilent, StuckWord, VerifyDifference,
                        ResultFileUnwritable, DeviceFileUnwritable}) {
        SCOPED_TRACE(fault);
        FlowFixture f;
        // MissingFile passes a path that was never created. For the other faults the good file is
        // made first, and BadFile then overwrites that same file with a record whose data are not
        // hexadecimal digits.
        std::string hex = fault == MissingFile ? f.dir / "missing.hex" : f.hexFile();
        if (fault == BadFile)
            f.dir.write("image.hex", ":10000000ZZ\r\n");
        if (fault == NoPort)
            f.box.options().portOpens = false;
        if (fault == BoxSilent)
            f.box.options().plugged = false;
        // This fault and VerifyDifference use the same stuck word and differ only in the setting,
        // so the error is met by the check during programming in one case and by the check
        // afterwards in the other. Word 2 suits both because the image holds 1683 there, not a
        // blank.
        if (fault == StuckWord) {
            f.dir.write("burnwell.ini", "[General]\r\ncb_verify_during_prog=1\r\n");
            f.box.device().faults().stuck.insert({SimMemory::Program, 2});
        }
        if (fault == VerifyDifference) {
            f.dir.write("burnwell.ini", "[General]\r\ncb_verify_after_prog=1\r\n");
            f.box.device().faults().stuck.insert({SimMemory::Program, 2});
        }
        std::string error;
        // An "ok" of an earlier run is planted first. If a failing run left it in place, a batch
        // caller would take the failure for a success.
        writeTextFileAtomically(f.resultFile(), "ok\r\n", error);
        if (fault == ResultFileUnwritable) {
            // The write itself succeeds, but its "ok" cannot be left for the caller.
            std::filesystem::remove(f.resultFile());
            // This turns the result file's name into a folder with something in it, so a plain
            // delete cannot remove it and no file can be put in its place.
            f.dir.write("burnwell.out/keep", "");
        }
        if (fault == DeviceFileUnwritable) {
            // The simulated device takes the image, but its memory file's folder is gone: the image is
            // lost at the end of the run.
            ASSERT_TRUE(f.box.keepMemoriesIn(f.dir / "gone/device.hex", error)) << error;
        }
        MainFlow& flow = f.activate({hex, "KM14T128", "program"});
        EXPECT_FALSE(f.view.autoCloseStarted);
        EXPECT_FALSE(f.view.windowClosed);
        // Asks for a regular file instead of mere existence, since in the ResultFileUnwritable
        // case a folder rightly still bears this name.
        EXPECT_FALSE(std::filesystem::is_regular_file(f.resultFile()));
        // The history may say "... ok" for the device and the batch still counts as failed.
        // Closing by itself therefore cannot be tied to that line alone.
        if (fault == ResultFileUnwritable || fault == DeviceFileUnwritable) {
            EXPECT_TRUE(f.view.hasHistory("... ok"));
        }
        if (fault == MissingFile || fault == BadFile) {
            EXPECT_TRUE(f.view.hasHistory("... no HEX file loaded, Write aborted"));
        }
        // A silent box must be reported neither as a finished write nor as a write without bulk
        // erase; the second message would point the user at the device instead of the connection.
        if (fault == BoxSilent) {
            EXPECT_FALSE(f.view.hasHistory("... ok"));
            EXPECT_FALSE(f.view.hasHistory("... NO BULKerase before programming !!!"));
        }
        // Nothing closes the window in a failing batch, so the test does it as a user would. The
        // status must be 1 even then: the way the window was closed does not turn a failure into a
        // success.
        f.view.closeWindow();
        EXPECT_TRUE(f.view.windowClosed);
        EXPECT_EQ(flow.exitStatus(), 1);
    }
}

// Works from the arguments and paths alone, with no flow activated, so it can be called ahead of
// any MainFlow. The first call has no batch word and must leave the file; the second has it, in
// mixed case, and must delete the file.
TEST(MainFlow, SecondBatchStartDeletesTheResultFileBeforeHandingOver) {
    FlowFixture f;
    std::string error;
    writeTextFileAtomically(f.resultFile(), "ok\r\n", error);
    MainFlow::forgetEarlierResult({"a.hex", "KM14T128"}, f.paths);
    EXPECT_TRUE(std::filesystem::exists(f.resultFile()));
    MainFlow::forgetEarlierResult({"a.hex", "KM14T128", "Program"}, f.paths);
    EXPECT_FALSE(std::filesystem::exists(f.resultFile()));
}

// A file name alone asks for no batch write, so ending without having written anything is not a
// failure and gives status 0, unlike the batch cases above.
TEST(MainFlow, InteractiveUseEndsWithZero) {
    FlowFixture f;
    MainFlow& flow = f.activate({f.hexFile()});
    f.view.closeWindow();
    EXPECT_EQ(flow.exitStatus(), 0);
}

TEST(MainFlow, HelpFindsTheDocumentWithAndWithoutATrailingDelimiter) {
    FlowFixture f;
    f.dir.write("docs/Burnwell_software.htm", "<html></html>");
    MainFlow& flow = f.activate();
    // The third spelling uses backslashes both between the folders and at the end. All three must
    // come out as the same path, with one delimiter before the file name.
    for (std::string helpPath : {f.dir / "docs", f.dir / "docs/", f.dir.path() + "\\docs\\"}) {
        // Cleared in each round so that the count of 1 below speaks of this click only.
        f.view.documents.clear();
        f.view.settingsDialog = [&](Settings& s) {
            s.Edit_helppath = helpPath;
            return true;
        };
        // The help path goes in through the settings dialog, so the test also shows that an
        // accepted path is used by the very next Help click, without a restart.
        flow.Settings1Click();
        flow.Help1Click();
        ASSERT_EQ(f.view.documents.size(), 1u) << helpPath;
        EXPECT_EQ(f.view.documents[0], f.dir / "docs/Burnwell_software.htm");
    }
    f.view.settingsDialog = [&](Settings& s) {
        s.Edit_helppath = f.dir / "nothing";
        return true;
    };
    flow.Settings1Click();
    f.view.documents.clear();
    flow.Help1Click();
    // A file that does not exist is not handed on for opening; the user gets the error text
    // instead, whose lines are separated by "\r".
    EXPECT_TRUE(f.view.documents.empty());
    EXPECT_EQ(f.view.errors.back(),
              "Helpfile not found,\rBurnwell_software.htm\rCheck settings \"Help Path\"");
}

TEST(MainFlow, CommandsStayDisabledThroughNestedOperations) {
    FlowFixture f;
    // Both settings make the write run further operations before it programs: an ID check and a
    // bulk erase. Each of them ends while the write is still going, which is the moment when
    // commands could wrongly come back.
    f.dir.write("burnwell.ini",
                "[General]\r\ncb_bulkerase_before_program=1\r\ncb_check_ID_before_program=1\r\n");
    MainFlow& flow = f.activate({f.hexFile(), "KM14T128"});
    std::vector<CommandStates> seen;
    // The states are copied from inside the running write, as they are back to normal once the
    // click returns. The progress line chosen comes after the erase has ended.
    f.view.onProgressText = [&](const std::string& line) {
        if (line == "Writing Program Memory ...")
            seen.push_back(f.view.states);
    };
    flow.WriteDevice1Click();
    // Guards the access below and shows that the progress line came up once; without it a changed
    // text would leave the test with nothing to look at.
    ASSERT_EQ(seen.size(), 1u);
    // The erase inside the write has ended; nothing that disturbs the write is enabled again.
    CommandStates none{false, false, false, false, false, false, false};
    EXPECT_EQ(seen[0], none);
    EXPECT_TRUE(f.view.hasHistory("... ok"));
    // When the outermost operation ends, the states equal a default-made CommandStates again, so
    // nothing stays disabled.
    EXPECT_EQ(f.view.states, CommandStates{});
}

TEST(MainFlow, ClosingDuringAnOperationCancelsItThenSavesAndCloses) {
    FlowFixture f;
    MainFlow& flow = f.activate({f.hexFile(), "KM14T128"});
    // Removed after the start, so that finding the file at the end proves that the closing wrote
    // it.
    std::filesystem::remove(f.paths.settingsFile());
    bool refusedAtFirst = false;
    // The close request arrives in the middle of the read. It is refused at first and nothing is
    // saved yet, because the operation must unwind before the window may go.
    f.view.onProgressText = [&](const std::string& line) {
        if (line == "Reading Data Memory ...") {
            f.view.closeWindow();
            refusedAtFirst = !f.view.windowClosed;
            EXPECT_FALSE(std::filesystem::exists(f.paths.settingsFile()));
        }
    };
    // A copy, not a reference: it is compared after the cancelled read, which must leave set 0 as
    // it was and not partly filled with device words.
    ImageSet before = flow.images()[0];
    flow.ReadDevice1Click();
    EXPECT_TRUE(refusedAtFirst);
    EXPECT_TRUE(f.view.windowClosed);
    // The test asks once, so the second call is made by the flow itself after the read has
    // stopped. The user need not close the window twice.
    EXPECT_EQ(f.view.closeCalls, 2);
    EXPECT_FALSE(f.view.hasHistory("... done"));
    EXPECT_TRUE(flow.images()[0] == before);
    EXPECT_TRUE(std::filesystem::exists(f.paths.settingsFile()));
    EXPECT_FALSE(f.box.isOpen());
}

TEST(MainFlow, LineTestReadsIntoAScratchSetAndStopsWhenTheProgressWindowCloses) {
    FlowFixture f;
    // The line test inverts every level: a box that inverts them too answers it.
    f.box.options().inverting = true;
    MainFlow& flow = f.activate({f.hexFile(), "KM14T128"});
    // Marks the first program word, so that each completed read leaves a "$000123" line in the
    // history that can be counted.
    f.box.device().program()[0] = 0x0123;
    ImageSet before = flow.images()[0];
    int cycles = 0;
    uint64_t pumpsBefore = f.clock.pumps();
    // The progress window is closed as the third cycle begins. The flow must notice this before
    // that cycle reads anything: three cycles start, but only two leave their readings.
    f.view.onProgressText = [&](const std::string& line) {
        if (line == "Generating Program Voltage ..." && ++cycles == 3)
            flow.progressClosed();
    };
    flow.SpeedButton2Click();
    EXPECT_EQ(cycles, 3);
    // The lines stay inverted on the link after the test has stopped.
    EXPECT_TRUE(flow.link().invertLines());
    EXPECT_TRUE(flow.images()[0] == before);
    // Two cycles read three words each; the window's events kept turning in the 8 s pauses.
    EXPECT_EQ(std::count(f.view.historyLines.begin(), f.view.historyLines.end(), "$000123"), 2);
    // Two pauses of 8 s make 16 s, so the limit of 16,000,000 amounts to a million event rounds
    // per simulated second. A pause that simply blocked would leave the count far below it and the
    // window frozen.
    EXPECT_GT(f.clock.pumps() - pumpsBefore, 16'000'000u);
    EXPECT_FALSE(f.view.progressVisible);
    EXPECT_TRUE(f.view.states.deviceCommands);
}

// The same edits run through both endings. After Cancel the old values must hold although the
// dialog has written to the Settings it was handed, so the flow may take these over only when the
// dialog returns true.
TEST(MainFlow, SettingsDialogOkSavesAndReloadsCancelChangesNothing) {
    FlowFixture f;
    MainFlow& flow = f.activate();
    // The same edits, ended with Cancel and then with OK.
    auto editAndEndWith = [](bool ok) {
        // The inner lambda captures ok by value, since it is called after editAndEndWith has
        // returned and its parameter no longer exists.
        return [ok](Settings& s) {
            s.dtr_data = false;
            s.commport = 5;
            s.spin_retries = 7;
            return ok;
        };
    };
    f.view.settingsDialog = editAndEndWith(false);
    flow.Settings1Click();
    EXPECT_TRUE(flow.settings().dtr_data);
    EXPECT_EQ(flow.settings().spin_retries, 3);
    f.view.settingsDialog = editAndEndWith(true);
    flow.Settings1Click();
    // After OK the values must have arrived in the settings, the status text, the link and the
    // file. With dtr_data false the status changes from "DTR / CTS" to "RTS / DSR".
    EXPECT_FALSE(flow.settings().dtr_data);
    EXPECT_EQ(f.view.lineStatus, "data = RTS / DSR");
    EXPECT_FALSE(flow.link().dtrData());
    EXPECT_EQ(flow.link().portNumber(), 5);
    // Read with a separate IniFile, so the check sees what is on disk and not what the flow holds
    // in memory.
    IniFile ini;
    std::string error;
    ASSERT_TRUE(ini.load(f.paths.settingsFile(), error));
    EXPECT_EQ(ini.readInteger("General", "spin_retries", 0), 7);
    EXPECT_EQ(ini.readInteger("Comm", "commport", 0), 5);
}

TEST(MainFlow, ASettingsFileThatCannotBeWrittenIsReported) {
    FlowFixture f;
    MainFlow& flow = f.activate();
    // The folder takes the settings file's name only after the start, so reading went normally and
    // just the saving at closing fails.
    f.dir.makeDir("burnwell.ini");
    f.view.closeWindow();
    ASSERT_FALSE(f.view.errors.empty());
    EXPECT_EQ(f.view.errors.back().rfind("The settings could not be saved:\r", 0), 0u);
    // A failed save is reported but does not keep the window open; otherwise the user could not
    // leave the program.
    EXPECT_TRUE(flow.isClosed());
}

// The settings the user accepted are the ones in force, also when the file could not take them: the
// reload after OK must not bring back what the file held, or the defaults for a file it cannot read.
TEST(MainFlow, SettingsOkThatCannotBeSavedKeepsTheAcceptedSettings) {
    FlowFixture f;
    MainFlow& flow = f.activate();
    f.dir.makeDir("burnwell.ini");
    f.view.settingsDialog = [](Settings& s) {
        s.dtr_data = false;
        s.commport = 5;
        s.spin_retries = 7;
        return true;
    };
    flow.Settings1Click();
    ASSERT_FALSE(f.view.errors.empty());
    EXPECT_EQ(f.view.errors.back().rfind("The settings could not be saved:\r", 0), 0u);
    // The accepted values are checked where they are used as well as where they are held: a reload
    // that fell back would show in the link's port and line choice and in the status text, not
    // just in the settings.
    EXPECT_EQ(flow.settings().spin_retries, 7);
    EXPECT_EQ(flow.settings().commport, 5);
    EXPECT_FALSE(flow.link().dtrData());
    EXPECT_EQ(f.view.lineStatus, "data = RTS / DSR");
    EXPECT_EQ(flow.link().portNumber(), 5);
}

TEST(MainFlow, DeviceTableDialogOkStoresUpperCaseNamesAndCancelKeepsTheSelection) {
    FlowFixture f;
    MainFlow& flow = f.activate({"", "KM14T128"});
    ASSERT_EQ(flow.deviceIndex(), 1);
    // Adds a row and then cancels. The row lives in the dialog alone, so neither the list nor the
    // selection may change.
    f.view.deviceTableDialog = [](DeviceTableDialog& d) {
        d.knop_addClick();
        d.rows().back()[0] = "ab12";
        return false;
    };
    flow.KMCdefinitions1Click();
    EXPECT_EQ(flow.deviceIndex(), 1);
    EXPECT_EQ(f.view.deviceList, (std::vector<std::string>{"KM14A64", "KM14T128"}));

    f.view.deviceTableDialog = [](DeviceTableDialog& d) {
        d.knop_addClick();
        // The cells follow the grid's columns, with the name first and ProgSize at index 3. The
        // blanks around the name and its lower case are there on purpose: " ab12 " must be stored
        // as AB12.
        d.rows().back() = {" ab12 ", "$1", "$3FFF", "$100", "$10", "1", "5"};
        return true;
    };
    flow.KMCdefinitions1Click();
    // The new device goes to the end although AB12 sorts before KM14A64. Existing indexes
    // therefore stay valid, and index 1 is still KM14T128.
    EXPECT_EQ(f.view.deviceList, (std::vector<std::string>{"KM14A64", "KM14T128", "AB12"}));
    EXPECT_EQ(flow.deviceIndex(), 1);
    EXPECT_EQ(flow.device().name, "KM14T128");
    IniFile table;
    std::string error;
    ASSERT_TRUE(table.load(f.paths.deviceTableFile(), error));
    // The number is kept as it was typed, "$100", and not rewritten as 256.
    EXPECT_EQ(table.readString("AB12", "prog", ""), "$100");
}

// The device table is edited by hand as well: what its users wrote beside the keys stays where it was.
TEST(MainFlow, DeviceTableDialogOkKeepsTheTablesComments) {
    FlowFixture f;
    // One comment stands before the first section and one after the last key, the two places where
    // text belongs to no key and is easily lost when a table is rewritten.
    f.dir.write("KmcDefs.ini", std::string("; the lab's devices\r\n") + FlowFixture::DeviceTableText +
                                   "; ProgSize from the data sheet, rev. B\r\n");
    MainFlow& flow = f.activate({"", "KM14T128"});
    f.view.deviceTableDialog = [](DeviceTableDialog& d) {
        // Row 0 is no device, so a device's row is its list index plus one: KM14T128 with index 1
        // stands in row 2.
        d.rows()[2][3] = "$800"; // KM14T128's ProgSize
        return true;
    };
    flow.KMCdefinitions1Click();
    const std::string text = readText(f.paths.deviceTableFile());
    // The comment must still be directly followed by [KM14T128], which also shows that the file
    // keeps its own section order and is not put into the sorted order of the list.
    EXPECT_EQ(text.rfind("; the lab's devices\r\n[KM14T128]\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("prog=$800\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; ProgSize from the data sheet, rev. B\r\n"), std::string::npos) << text;
}

// A table that could not be saved is the table of before: the device list and the chosen device stay as
// they were, and no device typed in the dialog is chosen with the defaults that a missing section reads.
TEST(MainFlow, DeviceTableDialogOkThatCannotSaveKeepsTheListAndTheDevice) {
    FlowFixture f;
    MainFlow& flow = f.activate({"", "KM14T128"});
    ::chmod(f.paths.deviceTableFile().c_str(), 0444);
    f.view.deviceTableDialog = [](DeviceTableDialog& d) {
        // The size is edited before the insertion, which moves KM14T128 from row 2 to row 3. Had
        // the flow taken over the dialog's rows, list index 1 would now mean KM14A64, and the
        // checks on the name would fail.
        d.rows()[2][3] = "$800"; // KM14T128's ProgSize
        d.rows().insert(d.rows().begin() + 1, {"AB12", "$1", "$3FFF", "$100", "$10", "1", "5"});
        return true;
    };
    flow.KMCdefinitions1Click();
    ASSERT_FALSE(f.view.errors.empty());
    EXPECT_EQ(f.view.errors.back().rfind("The device table could not be saved:\r", 0), 0u);
    EXPECT_EQ(f.view.deviceList, (std::vector<std::string>{"KM14A64", "KM14T128"}));
    EXPECT_EQ(flow.deviceNames(), (std::vector<std::string>{"KM14A64", "KM14T128"}));
    EXPECT_EQ(flow.deviceIndex(), 1);
    EXPECT_EQ(flow.device().name, "KM14T128");
    // The program size is still 128 and not the $800, or 2048, typed in the dialog: a table that
    // was not saved changes nothing in memory either.
    EXPECT_EQ(flow.device().prog, 128);
    EXPECT_EQ(readText(f.paths.deviceTableFile()), FlowFixture::DeviceTableText);
}

// What OK writes is the table the device list then chooses from: a device named in the dialog is chosen
// with the values typed for it, never with the defaults of a section the file does not hold, and a row
// never replaces the values of another device.
struct TableEditCase {
    const char* label;
    DeviceTableDialog::Row typed; // a row added after the two devices of the table
    std::vector<std::string> list;
    const char* error;  // empty: saved
    int32_t chosenProg; // the new row's device chosen after OK, or with an error KM14A64's prog
};

// Names are judged after clean-up. A line break becomes a blank, giving "KM 20"; a ']' would end
// the section header early and is refused; "km14a64" in capitals equals the name in row 1, so rows
// 1 and 3 clash. In this last case the typed $2000 must not reach KM14A64, whose size stays 64.
const TableEditCase tableEditCases[] = {
    {"a new name",
     {"km20x", "$560", "$3FE0", "$20", "$10", "2", "3"},
     {"KM14A64", "KM14T128", "KM20X"},
     "",
     0x20},
    {"a name holding a line break",
     {"km\n20", "$560", "$3FE0", "$20", "$10", "2", "3"},
     {"KM14A64", "KM14T128", "KM 20"},
     "",
     0x20},
    {"a name holding a bracket",
     {"km]20", "$560", "$3FE0", "$20", "$10", "2", "3"},
     {"KM14A64", "KM14T128"},
     "The device table could not be saved:\rThe device name KM]20 in row 3 holds a ']', which the device "
     "table file cannot keep",
     64},
    {"the name of another device",
     {"km14a64", "$560", "$3FE0", "$2000", "$10", "2", "3"},
     {"KM14A64", "KM14T128"},
     "The device table could not be saved:\rThe device KM14A64 is named in rows 1 and 3; give each "
     "device one row",
     64},
};

TEST(MainFlow, DeviceTableDialogOkWritesTheTableTheListChoosesFrom) {
    for (const TableEditCase& c : tableEditCases) {
        SCOPED_TRACE(c.label);
        FlowFixture f;
        MainFlow& flow = f.activate({"", "KM14T128"});
        f.view.deviceTableDialog = [&c](DeviceTableDialog& d) {
            // Writes to the row that knop_addClick reports instead of assuming a position, so the
            // typed cells land in the row just added.
            d.rows()[d.knop_addClick().row] = c.typed;
            return true;
        };
        flow.KMCdefinitions1Click();
        EXPECT_EQ(f.view.deviceList, c.list);
        EXPECT_EQ(flow.device().name, "KM14T128");
        // An expected text that is not empty means that OK must fail: the file is unchanged byte
        // for byte, and the first device is then chosen to show that its values were not
        // overwritten.
        if (*c.error) {
            ASSERT_FALSE(f.view.errors.empty());
            EXPECT_EQ(f.view.errors.back(), c.error);
            EXPECT_EQ(readText(f.paths.deviceTableFile()), FlowFixture::DeviceTableText);
            flow.combo_devicesChange(0);
        } else {
            EXPECT_TRUE(f.view.errors.empty());
            // The new device stands behind the two old ones, at index 2. It must carry the typed
            // $20, that is 32, and not a default.
            flow.combo_devicesChange(2);
        }
        EXPECT_TRUE(flow.device().known);
        EXPECT_EQ(flow.device().prog, c.chosenProg);
        EXPECT_EQ(flow.device().data, 16);

        // The table read at the next start shows the same devices.
        FlowFixture again;
        again.dir.write("KmcDefs.ini", readText(f.paths.deviceTableFile()));
        const std::string chosen = flow.device().name;
        // Chosen by name, because the index may differ now: a new start sorts the sections, and
        // "KM 20" then comes before "KM14A64", since a blank sorts before a digit.
        MainFlow& next = again.activate({"", chosen});
        EXPECT_EQ(next.device().name, chosen);
        EXPECT_EQ(next.device().prog, c.chosenProg);
    }
}

// The list keeps the dialog's order until the next start sorts the file's sections, old ones among them:
// the device chosen after the dialog is the one the settings bring back, then and at the next start.
TEST(MainFlow, TheDeviceChosenAfterTheDeviceTableDialogIsTheOneTheNextStartChooses) {
    // edit changes the dialog's rows, list is the device list expected right after OK, and chosen
    // is the device then selected, which both the reload and the next start must find again.
    struct Case {
        const char* label;
        std::function<void(DeviceTableDialog&)> edit;
        std::vector<std::string> list;
        const char* chosen;
    };
    // In both cases the index alone would mislead. AB12 is at index 2 after the dialog but at 0
    // once sorted, where 2 is KM14T128. After the rename the file still has KM14A64, so KM14T128
    // moves from index 1 to 2 and index 1 would choose KM14A64.
    const Case cases[] = {
        {"a device added goes last in the list",
         [](DeviceTableDialog& d) {
             d.rows()[d.knop_addClick().row] = {"ab12", "$1", "$3FFF", "$20", "$10", "1", "5"};
         },
         {"KM14A64", "KM14T128", "AB12"},
         "AB12"},
        {"a renamed device keeps its old section in the file",
         [](DeviceTableDialog& d) { d.rows()[1][0] = "KM14A32"; },
         {"KM14A32", "KM14T128"},
         "KM14T128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FlowFixture f;
        // No device is named here or at the second start, as a name on the command line would
        // override the stored choice that is being tested.
        MainFlow& flow = f.activate({""});
        f.view.deviceTableDialog = [&c](DeviceTableDialog& d) {
            c.edit(d);
            return true;
        };
        flow.KMCdefinitions1Click();
        ASSERT_EQ(f.view.deviceList, c.list);
        // The index is worked out from the expected list, which contains the chosen name in both
        // cases; the assertion above has made sure that the view shows this same list.
        flow.combo_devicesChange(
            static_cast<int>(std::find(c.list.begin(), c.list.end(), c.chosen) - c.list.begin()));
        ASSERT_EQ(flow.device().name, c.chosen);

        // OK without any edit still saves and reloads the settings. The reload must find the
        // chosen device in the list as it stands now, not as it will be once sorted.
        f.view.settingsDialog = [](Settings&) { return true; };
        flow.Settings1Click();
        EXPECT_EQ(flow.device().name, c.chosen);
        // The closing comes before the files are copied, so the next start gets what a finished
        // run leaves behind.
        ASSERT_TRUE(flow.closeRequested());

        FlowFixture again;
        again.dir.write("KmcDefs.ini", readText(f.paths.deviceTableFile()));
        // The settings keep their file name in the new folder, which is where the second flow
        // looks for them.
        again.dir.write(std::filesystem::path(f.paths.settingsFile()).filename().string(),
                        readText(f.paths.settingsFile()));
        MainFlow& next = again.activate({""});
        EXPECT_EQ(next.device().name, c.chosen);
    }
}

// OK writes every key of every row: a table of many short sections, read at start, grows past what the
// program reads. It is not written then, and the next start still has its devices.
TEST(MainFlow, DeviceTableDialogOkThatWouldWriteAnUnreadableTableKeepsTheTable) {
    FlowFixture f;
    std::string table = FlowFixture::DeviceTableText;
    // A section such as "[D0]" has no keys and takes 6 to 10 bytes, in all 688,890 bytes for the
    // 70,000. Once the keys are written out, an average of 60 bytes per section makes 4,200,000,
    // which is already past the limit of 4,194,304.
    for (int i = 0; i < 70000; ++i)
        table += "[D" + std::to_string(i) + "]\r\n";
    // The table must be readable at the start; otherwise the device list would be empty and the
    // test would not reach the growth it is about.
    ASSERT_LT(table.size(), IniFile::SizeLimit);
    f.dir.write("KmcDefs.ini", table);
    MainFlow& flow = f.activate({"", "KM14T128"});
    ASSERT_EQ(flow.deviceNames().size(), 70002u);
    f.view.deviceTableDialog = [](DeviceTableDialog& d) {
        // Changing a single cell is enough, since the growth comes from writing out the keys of
        // the untouched rows.
        d.rows()[1][3] = "$20";
        return true;
    };
    flow.KMCdefinitions1Click();
    ASSERT_FALSE(f.view.errors.empty());
    EXPECT_EQ(f.view.errors.back(),
              "The device table could not be saved:\rit would be larger than the 4194304 "
              "bytes that are read back");
    // The size is judged before the file is replaced, so the old text is still there in full,
    // short sections included.
    EXPECT_EQ(readText(f.paths.deviceTableFile()), table);
    EXPECT_EQ(flow.device().name, "KM14T128");
    EXPECT_EQ(flow.device().prog, 128);
    EXPECT_EQ(flow.deviceNames().size(), 70002u);
}

TEST(MainFlow, OpenAndSaveGoThroughTheDataPathAndRefuseMalformedBoxes) {
    FlowFixture f;
    std::string hex = f.hexFile();
    MainFlow& flow = f.activate({"", "KM14T128"});
    // Stands for the file picked in the open dialog. The flow must treat it like a file from the
    // command line: load it, show its name and store it as the data path.
    f.view.openChoice = hex;
    flow.Open1Click();
    EXPECT_EQ(flow.settings().Edit_datapath, hex);
    EXPECT_EQ(f.view.fileNameBox, hex);
    EXPECT_EQ(f.view.programLines[0], "0000:  2804 0000 1683 3001 0086 2805 3FFF 3FFF ");

    f.view.saveChoice = f.dir / "saved.hex";
    flow.Save1Click();
    // The save dialog starts in the folder taken from the data path, with nothing proposed after
    // the '|'.
    EXPECT_EQ(f.view.dialogStarts.back(), f.dir.path() + "|");
    std::string text, error;
    ASSERT_TRUE(readTextFile(f.dir / "saved.hex", text, error, 10000));
    // The last argument is the program size of KM14T128, so the saved text must equal the image
    // written for 128 words.
    EXPECT_EQ(text, hexImageText(FlowFixture::programImage(), 128));

    // Saving depends on what the boxes show. A configuration line with two of its eight values
    // cannot be completed by guessing, so the save is refused before a file is created.
    f.view.configText = "2000:  3FFF 3FFF";
    f.view.saveChoice = f.dir / "refused.hex";
    size_t errorsBefore = f.view.errors.size();
    flow.Save1Click();
    ASSERT_GT(f.view.errors.size(), errorsBefore);
    EXPECT_EQ(f.view.errors.back(),
              "The image boxes cannot be saved:\rthe configuration line holds 2 of its 8 values");
    EXPECT_FALSE(std::filesystem::exists(f.dir / "refused.hex"));
}

} // namespace

namespace {

// What a device may hold that a HEX file carries: every program word (the last one included), the ID
// locations with all 14 bits, and the configuration word.
ImageSet everyWordUsed() {
    // The low byte of word i is 0x5C ^ i, so all 128 words differ and a shifted or swapped word is
    // noticed. Word 0 is 3A5C, word 1 is 3B5D, and word 127 is 0x4523 cut to 14 bits, 0523. No
    // word equals 3FFF, so none could be taken for an unused one.
    ImageSet set;
    for (uint32_t i = 0; i < 128; ++i)
        set.program[i] = static_cast<uint16_t>((0x3A5C ^ (i * 0x0101)) & 0x3FFF);
    // Entries 4 and 5 stay at 3FFF and are the two that the round trip does not compare.
    set.config = {0x3AB1, 0x0001, 0x2F0E, 0x3FF0, 0x3FFF, 0x3FFF, 0x0562, 0x3FF4};
    return set;
}

// A file of the device read back, as the formats that a programmer takes: as saved, with an extended
// address record in front (a 32-bit file), and with its records in the opposite order.
struct SavedFileCase {
    const char* label;
    // Takes the text as the flow saved it and returns the text to be loaded instead.
    std::function<std::string(const std::string&)> rewrite;
};

std::vector<SavedFileCase> savedFileCases() {
    return {
        {"as saved", [](const std::string& text) { return text; }},
        {"with an extended address record",
         [](const std::string& text) { return ":020000040000FA\r\n" + text; }},
        {"records in the opposite order",
         [](const std::string& text) {
             // The lines are copied into strings before they are joined backwards. The end record
             // then comes first, so a reader that stops there would load nothing.
             std::vector<std::string> records;
             forEachLine(text, [&](std::string_view line) {
                 records.emplace_back(line);
                 return true;
             });
             std::string out;
             for (auto it = records.rbegin(); it != records.rend(); ++it)
                 out += *it + "\r\n";
             return out;
         }},
    };
}

} // namespace

TEST(MainFlow, ADeviceReadSavedLoadedAndWrittenBackHoldsEveryWordItHeld) {
    for (const SavedFileCase& c : savedFileCases()) {
        SCOPED_TRACE(c.label);
        FlowFixture f;
        MainFlow& flow = f.activate({"", "KM14T128"});
        const ImageSet original = everyWordUsed();
        SimulatedDevice& device = f.box.device();
        // Only the first 128 words are filled, which is the whole program memory of the chosen
        // KM14T128.
        std::copy(original.program.begin(), original.program.begin() + 128, device.program().begin());
        device.config() = original.config;

        flow.ReadDevice1Click();
        ASSERT_TRUE(f.view.hasHistory("... done"));
        f.view.saveChoice = f.dir / "device.hex";
        flow.Save1Click();
        ASSERT_TRUE(f.view.errors.empty()) << f.view.errors.front();
        // Rewritten under the same name, so that Open loads the changed form through the ordinary
        // path.
        f.dir.write("device.hex", c.rewrite(readText(f.dir / "device.hex")));

        // Another device, already holding other words everywhere.
        std::fill(device.program().begin(), device.program().end(), 0x0123);
        device.config() = {5, 6, 7, 8, 0x3FFF, 0x3FFF, 0x0562, 0x3FFB};
        f.view.openChoice = f.dir / "device.hex";
        flow.Open1Click();
        ASSERT_TRUE(f.view.errors.empty()) << f.view.errors.front();
        flow.WriteDevice1Click();
        ASSERT_TRUE(f.view.hasHistory("... ok"));

        for (uint32_t i = 0; i < 128; ++i)
            ASSERT_EQ(device.program()[i], original.program[i]) << "program word " << i;
        // Leaves out entries 4 and 5, which hold 3FFF both before and after and would prove
        // nothing.
        for (uint32_t k : {0u, 1u, 2u, 3u, 6u, 7u})
            EXPECT_EQ(device.config()[k], original.config[k]) << "configuration word " << k;
    }
}

namespace {

// Ways the chosen device becomes smaller than an image already loaded for it.
struct ShrinkCase {
    const char* label;
    // A plain function pointer is enough because the lambdas in the table capture nothing; what
    // they need is passed in.
    void (*shrink)(FlowFixture& f, MainFlow& flow);
};

// Sends a new ProgSize for row 2, KM14T128, through the dialog and OK, so the flow takes it over
// as from a user. The same helper also makes the device larger, and its callback stays installed
// in the view afterwards.
void setProgSizeOfT128(FlowFixture& f, MainFlow& flow, const char* size) {
    f.view.deviceTableDialog = [size](DeviceTableDialog& d) {
        d.rows()[2][3] = size;
        return true;
    };
    flow.KMCdefinitions1Click();
}

const ShrinkCase shrinkCases[] = {
    {"another device chosen in the list", [](FlowFixture&, MainFlow& flow) { flow.combo_devicesChange(0); }},
    {"the device's ProgSize made smaller in the device table dialog",
     [](FlowFixture& f, MainFlow& flow) { setProgSizeOfT128(f, flow, "64"); }},
};

} // namespace

TEST(MainFlow, AnImageLoadedForALargerDeviceIsNotWrittenInPart) {
    for (const ShrinkCase& c : shrinkCases) {
        SCOPED_TRACE(c.label);
        FlowFixture f;
        ImageSet image = FlowFixture::programImage();
        // Word 100 exists in a device of 128 words but not in one of 64, whose last word is 63.
        // The expected message calls it 0064, which is 100 in hexadecimal and not the size of the
        // smaller device.
        image.program[100] = 0x1111;
        f.dir.write("image.hex", hexImageText(image, 128));
        MainFlow& flow = f.activate({"", "KM14T128"});
        f.view.openChoice = f.dir / "image.hex";
        flow.Open1Click();
        ASSERT_TRUE(f.view.errors.empty()) << f.view.errors.front();

        c.shrink(f, flow);
        ASSERT_EQ(flow.device().prog, 64);
        // Emptied so that the whole history can be compared: the two clicks must add these six
        // lines and nothing else.
        f.view.historyLines.clear();
        flow.WriteDevice1Click();
        flow.VerifyDevice1Click();
        const std::string past = "... the image holds program word 0064, past the device's program memory";
        EXPECT_EQ(f.view.historyLines,
                  (std::vector<std::string>{"", "Device Write", past + ", Write aborted", "", "Device Verify",
                                            past + ", Verify aborted"}));
        // Counts from the beginning of the run, so the refusal must come before the port is used
        // at all, not after an erase.
        EXPECT_TRUE(f.box.sentBytes().empty()) << "the device was not touched";
        EXPECT_FALSE(fileExists(f.resultFile()));

        // The device the image was loaded for takes all of it.
        setProgSizeOfT128(f, flow, "128");
        flow.combo_devicesChange(1);
        flow.WriteDevice1Click();
        EXPECT_TRUE(f.view.hasHistory("... ok"));
        EXPECT_EQ(f.box.device().program()[100], 0x1111);
    }
}

namespace {

// Ways set 0 comes to hold words of the larger device: its file opened, or the device read.
struct LargerImageCase {
    const char* label;
    // Fills set 0 while the larger device is still chosen; both ways leave 0x1111 in program word
    // 100.
    void (*fill)(FlowFixture& f, MainFlow& flow);
};

const LargerImageCase largerImageCases[] = {
    {"a file opened",
     [](FlowFixture& f, MainFlow& flow) {
         ImageSet image = FlowFixture::programImage();
         image.program[100] = 0x1111;
         f.dir.write("image.hex", hexImageText(image, 128));
         f.view.openChoice = f.dir / "image.hex";
         flow.Open1Click();
     }},
    {"the device read",
     [](FlowFixture& f, MainFlow& flow) {
         // The word is set in the simulated chip itself, so it reaches set 0 only through a real
         // read.
         f.box.device().program()[100] = 0x1111;
         flow.ReadDevice1Click();
     }},
};

} // namespace

TEST(MainFlow, AnImageHeldForALargerDeviceIsNotSavedInPart) {
    for (const LargerImageCase& source : largerImageCases) {
        // Pairs both sources with both ways of shrinking, four runs in all, since the refusal must
        // depend on what set 0 holds and not on how it got there.
        for (const ShrinkCase& c : shrinkCases) {
            SCOPED_TRACE(std::string(source.label) + ", " + c.label);
            FlowFixture f;
            MainFlow& flow = f.activate({"", "KM14T128"});
            source.fill(f, flow);
            ASSERT_TRUE(f.view.errors.empty()) << f.view.errors.front();
            ASSERT_EQ(flow.images()[ImageBuffer::FileSet].program[100], 0x1111);

            c.shrink(f, flow);
            ASSERT_EQ(flow.device().prog, 64);
            // A file already exists under the chosen name, holding only an end record. The refusal
            // must come before this file is opened for writing, or the old content would be lost.
            f.dir.write("saved.hex", ":00000001FF\r\n");
            f.view.saveChoice = f.dir / "saved.hex";
            flow.Save1Click();
            EXPECT_EQ(f.view.errors, (std::vector<std::string>{
                                         "The image cannot be saved:\rit holds program word 0064, past the "
                                         "device's program memory"}));
            EXPECT_EQ(readText(f.dir / "saved.hex"), ":00000001FF\r\n") << "the old file is kept";

            // Saved for the device it was made for, all of it comes back.
            setProgSizeOfT128(f, flow, "128");
            flow.combo_devicesChange(1);
            // The save choice is still set, so this click overwrites the same file that the
            // refused one had to leave alone.
            flow.Save1Click();
            ImageSet back;
            std::string error;
            ASSERT_TRUE(readHexImage(readText(f.dir / "saved.hex"), 128, back, error)) << error;
            EXPECT_EQ(back.program[100], 0x1111);
        }
    }
}

// A device of more than 0x2000 program words: its words 0x2000 to 0x2007 have no place in a HEX file,
// whose configuration record stands there.
TEST(MainFlow, ProgramWordsInTheConfigurationWordsPlaceAreNotSavedInPart) {
    FlowFixture f;
    // The first record has four bytes at byte address 3FFE, which is word 1FFF, with the low byte
    // first: word 1FFF becomes 0001 and word 2000 becomes 0002. One word thus lies just below the
    // configuration words' place and one on its first address.
    f.dir.write("large.hex", ":043FFE0001000200BC\r\n:00000001FF\r\n");
    MainFlow& flow = f.activate({"", "KM14T128"});
    // Enlarged before the file is opened, so that 0x2000, or 8192, lies inside the 16384 program
    // words and is loaded as program and not as configuration.
    setProgSizeOfT128(f, flow, "16384");
    ASSERT_EQ(flow.device().prog, 16384);
    f.view.openChoice = f.dir / "large.hex";
    flow.Open1Click();
    ASSERT_TRUE(f.view.errors.empty()) << f.view.errors.front();
    // Makes sure that the word went into the program memory; otherwise the refusal below would not
    // be about the clash of addresses.
    ASSERT_EQ(flow.images()[ImageBuffer::FileSet].program[0x2000], 0x0002);

    f.dir.write("saved.hex", ":00000001FF\r\n");
    f.view.saveChoice = f.dir / "saved.hex";
    flow.Save1Click();
    EXPECT_EQ(f.view.errors,
              (std::vector<std::string>{"The image cannot be saved:\rit holds program word 2000, "
                                        "where a HEX file keeps the configuration words"}));
    EXPECT_EQ(readText(f.dir / "saved.hex"), ":00000001FF\r\n") << "the old file is kept";

    // Without that word, the rest is saved.
    flow.images()[ImageBuffer::FileSet].program[0x2000] = ImageSet::BlankWord;
    f.view.errors.clear();
    flow.Save1Click();
    EXPECT_TRUE(f.view.errors.empty());
    ImageSet back;
    std::string error;
    ASSERT_TRUE(readHexImage(readText(f.dir / "saved.hex"), 16384, back, error)) << error;
    // Word 1FFF is the last one before the configuration words. That it comes back shows that the
    // refusal begins exactly at 2000 and not earlier.
    EXPECT_EQ(back.program[0x1FFF], 0x0001);
}
