// The program started where it may not write its own folder, or from an installed layout: its settings,
// device table and result file are in the configuration folder, and so is what it keeps for the next start.
#include "ProgramRun.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Port COM1 is the simulated box, whose device keeps its memories in device.hex beside the settings.
const char* const SettingsText = "[General]\r\nspin_retries=5\r\n[Comm]\r\ncommport=1\r\n"
                                 "[Ports]\r\nCOM1=sim:device.hex\r\n";
const char* const DeviceTableText = "[QVF381]\r\nID=$0560\r\nIDmask=$3FE0\r\nprog=$800\r\ndata=$80\r\n";
const char* const HexText = ":100000000134003411340034B0340034023400348C\r\n:00000001FF\r\n";

class UserFilesStart : public ::testing::Test {
protected:
    UserFilesStart() {
        dir.makeDir("home");
        dir.write("image.hex", HexText);
    }
    ~UserFilesStart() override {
        std::error_code ignored;
        fs::permissions(dir / "prog/bin", fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    // A copy of the program in prog/bin.
    std::string install(bool readOnly) {
        dir.makeDir("prog/bin");
        const std::string program = dir / "prog/bin/burnwell";
        fs::copy_file(BURNWELL_PATH, program);
        if (readOnly)
            fs::permissions(dir / "prog/bin", fs::perms::owner_read | fs::perms::owner_exec);
        return program;
    }

    ProgramRun batchWrite(const std::string& program) {
        return batchWriteWith(
            program, "export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + shellQuoted(dir / "config") +
                         " HOME=" + shellQuoted(dir / "home") + ";");
    }

    // The same with `environment` set up in front.
    ProgramRun batchWriteWith(const std::string& program, const std::string& environment) {
        // A batch write that fails leaves the window open: the time limit ends it.
        return runProgram("timeout", {"90", program, dir / "image.hex", "qvf381", "program"}, dir.path(),
                          environment);
    }

    std::string config(const std::string& name) const { return dir / ("config/burnwell/" + name); }

    ScratchDir dir;
};

TEST_F(UserFilesStart, AReadOnlyFolderKeepsItsFilesInTheConfigurationFolder) {
    const std::string program = install(true);
    dir.write("config/burnwell/burnwell.ini", SettingsText);
    dir.write("config/burnwell/KmcDefs.ini", DeviceTableText);

    ProgramRun first = batchWrite(program);
    EXPECT_EQ(first.exitCode, 0) << first.output << first.errorText;
    EXPECT_EQ(readText(config("burnwell.out")), "ok\r\n");
    EXPECT_TRUE(fileExists(config("device.hex")));
    const std::string saved = readText(config("burnwell.ini"));
    EXPECT_NE(saved.find("spin_retries=5"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Edit_datapath=" + (dir / "image.hex")), std::string::npos) << saved;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "prog/bin"), fs::directory_iterator()), 1);

    // The next start finds what the first one kept: the port, the options, the device.
    fs::remove(config("burnwell.out"));
    ProgramRun second = batchWrite(program);
    EXPECT_EQ(second.exitCode, 0) << second.output << second.errorText;
    EXPECT_EQ(readText(config("burnwell.out")), "ok\r\n");
    EXPECT_NE(readText(config("burnwell.ini")).find("spin_retries=5"), std::string::npos);
    EXPECT_EQ(readText(config("KmcDefs.ini")), DeviceTableText);
}

TEST_F(UserFilesStart, AnInstalledProgramCopiesTheDeviceTableAndFindsItsHelp) {
    const std::string program = install(false);
    dir.write("prog/share/burnwell/KmcDefs.ini", DeviceTableText);
    dir.write("config/burnwell/burnwell.ini", SettingsText);

    ProgramRun first = batchWrite(program);
    EXPECT_EQ(first.exitCode, 0) << first.output << first.errorText;
    EXPECT_EQ(readText(config("KmcDefs.ini")), DeviceTableText); // copied from the installed one
    EXPECT_EQ(readText(config("burnwell.out")), "ok\r\n");
    EXPECT_NE(readText(config("burnwell.ini")).find("Edit_helppath=" + (dir / "prog/share/burnwell/help/")),
              std::string::npos);
    EXPECT_FALSE(fileExists(dir / "prog/bin/burnwell.ini"));
}

// A build script names the HEX file as it likes: relative to its own working folder, with blanks, or
// with bytes that are no UTF-8 (a name of an older system). The file it names is the one written.
TEST_F(UserFilesStart, ABatchWriteReadsTheFileItIsNamedBy) {
    struct Case {
        const char* what;
        const char* file;      // below the scratch folder
        const char* argument;  // as given to the program
        const char* directory; // the working folder, below the scratch folder
    };
    const Case cases[] = {
        {"relative to another working folder", "hex/image.hex", "../hex/image.hex", "work"},
        {"with blanks", "my hex/an image.hex", "../my hex/an image.hex", "work"},
        {"not UTF-8", "hex/caf\xe9 \xff.hex", "caf\xe9 \xff.hex", "hex"},
    };
    const std::string program = install(false);
    dir.write("prog/bin/KmcDefs.ini", DeviceTableText);
    dir.makeDir("work");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("prog/bin/burnwell.ini", SettingsText);
        fs::remove(dir / "prog/bin/burnwell.out");
        fs::remove(dir / "prog/bin/device.hex");
        dir.write(c.file, HexText);
        ProgramRun run = runProgram("timeout", {"90", program, c.argument, "qvf381", "program"},
                                    dir / c.directory, "export QT_QPA_PLATFORM=offscreen;");
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errorText;
        EXPECT_EQ(readText(dir / "prog/bin/burnwell.out"), "ok\r\n");
        EXPECT_NE(readText(dir / "prog/bin/device.hex").find(":100000000134003411340034B0340034023400348C"),
                  std::string::npos);
    }
}

// A caller reads the result file: a run that ends before its window is up must not leave the "ok" of an
// earlier run there, as if it had written the device.
TEST_F(UserFilesStart, ABatchRunThatCannotShowItsWindowLeavesNoEarlierOk) {
    struct Case {
        const char* what;
        const char* environment;
    };
    const Case cases[] = {
        {"a window system that is not there", "export QT_QPA_PLATFORM=no-such-window-system;"},
        {"no display to show the window on",
         "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME; export QT_QPA_PLATFORM=xcb;"},
    };
    const std::string program = install(false);
    dir.write("prog/bin/burnwell.ini", SettingsText);
    dir.write("prog/bin/KmcDefs.ini", DeviceTableText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("prog/bin/burnwell.out", "ok\r\n");
        const std::string environment =
            std::string(c.environment) + " export HOME=" + shellQuoted(dir / "home") + ";";
        ProgramRun run = batchWriteWith(program, environment);
        EXPECT_NE(run.exitCode, 0) << run.output << run.errorText;
        EXPECT_FALSE(fileExists(dir / "prog/bin/burnwell.out"));
        EXPECT_FALSE(fileExists(dir / "prog/bin/device.hex")); // the device was never reached
    }
}

// A copy kept in a folder of its own name, given an image of its own name on the command line: the
// settings, device table and result file are the ones beside the program, and the image is the one named.
TEST_F(UserFilesStart, NamesOfAnyBytesReachTheFilesTheyName) {
    struct Case {
        const char* what;
        std::string folder;
        std::string image;
    };
    const Case cases[] = {
        {"a Latin-1 byte, no UTF-8", "prog\xE9", "im\xE9.hex"},
        {"UTF-8 above 0x7F", "\xC3\xA9tude", "\xC3\xA9tude.hex"},
        {"blanks and quotes", "my 'q\" dir", "a \"b\" 'c'.hex"},
        {"a leading '-'", "-prog", "-image.hex"},
        {"a name of 255 bytes", "long", std::string(251, 'n') + ".hex"},
        {"plain ASCII", "plain", "image.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.makeDir(c.folder);
        const std::string folder = dir / c.folder;
        fs::copy_file(BURNWELL_PATH, folder + "/burnwell");
        dir.write(c.folder + "/burnwell.ini", SettingsText);
        dir.write(c.folder + "/KmcDefs.ini", DeviceTableText);
        dir.write(c.folder + "/" + c.image, HexText);
        const std::string environment =
            "export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + shellQuoted(dir / "config") +
            " HOME=" + shellQuoted(dir / "home") + ";";
        const std::string image = folder + "/" + c.image;
        ProgramRun run = runProgram("timeout", {"90", folder + "/burnwell", image, "qvf381", "program"},
                                    dir.path(), environment);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errorText;
        EXPECT_EQ(readText(folder + "/burnwell.out"), "ok\r\n");
        EXPECT_TRUE(fileExists(folder + "/device.hex"));
        EXPECT_NE(readText(folder + "/burnwell.ini").find("Edit_datapath=" + image + "\r\n"),
                  std::string::npos);
        EXPECT_FALSE(fileExists(config("burnwell.ini")));
    }
}

} // namespace
