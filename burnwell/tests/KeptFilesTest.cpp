// The settings file and the device table that the program cannot read whole: said with their name and
// reason, never replaced by the part of them the program knows, also when the user leaves or presses OK.
// Each case runs under a memory limit, with files far larger than the program reads.
#include "FlowFixture.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr uint64_t MB = 1u << 20;

void leave(FlowFixture& f) {
    f.view.closeWindow();
}

void settingsOk(FlowFixture& f) {
    f.view.settingsDialog = [](Settings& s) {
        s.spin_retries = 7;
        return true;
    };
    f.flow->Settings1Click();
}

void deviceTableOk(FlowFixture& f) {
    f.view.deviceTableDialog = [](DeviceTableDialog& d) {
        d.knop_addClick();
        d.rows().back()[0] = "NEW";
        return true;
    };
    f.flow->KMCdefinitions1Click();
}

struct KeptCase {
    const char* label;
    const char* file;
    uint64_t size;
    void (*act)(FlowFixture&);
    const char* history; // "%s" is the file's path
    const char* error;
};

const char* const SettingsNotRead =
    "Settings not read from %s: it is larger than 4194304 bytes. The defaults are used and the file is kept "
    "as it is.";
const char* const SettingsKept = "The settings could not be saved:\r%s could not be read (it is larger than "
                                 "4194304 bytes); it is kept as it is.";
const char* const TableNotRead = "Device table not read from %s: it is larger than 4194304 bytes. The device "
                                 "list stays empty and the file is kept as it is.";
const char* const TableKept = "The device table could not be saved:\r%s could not be read (it is larger than "
                              "4194304 bytes); it is kept as it is.";

const KeptCase keptCases[] = {
    {"SettingsOverTheSizeAtExit", "burnwell.ini", 4 * MB + 1, leave, SettingsNotRead, SettingsKept},
    {"SettingsOfTwoGigabytesAtSettingsOk", "burnwell.ini", 2048 * MB, settingsOk, SettingsNotRead,
     SettingsKept},
    {"DeviceTableOverTheSizeAtOk", "KmcDefs.ini", 4 * MB + 1, deviceTableOk, TableNotRead, TableKept},
    {"DeviceTableOfTwoGigabytesAtOk", "KmcDefs.ini", 2048 * MB, deviceTableOk, TableNotRead, TableKept},
};

std::string withPath(const char* text, const std::string& path) {
    std::string out = text;
    out.replace(out.find("%s"), 2, path);
    return out;
}

bool said(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    std::fprintf(stderr, "not said: %s\n", line.c_str());
    for (const std::string& l : lines)
        std::fprintf(stderr, "  said: %s\n", l.c_str());
    return false;
}

// The case in a child process: 0 when everything held, else what failed on standard error.
int runCase(const KeptCase& c) {
    FlowFixture f;
    const std::string path = f.dir / c.file;
    writeSparseFile(path, "[Mine]\r\nkept=1\r\n", c.size);
    const FileState before = fileState(path);
    f.activate();
    c.act(f);
    bool ok = said(f.view.historyLines, withPath(c.history, path));
    ok = said(f.view.errors, withPath(c.error, path)) && ok;
    if (fileState(path) != before) {
        std::fprintf(stderr, "%s changed\n", path.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}

class KeptFiles : public testing::TestWithParam<KeptCase> {};

} // namespace

TEST_P(KeptFiles, AreSaidAndNeverReplaced) {
    const KeptCase& c = GetParam();
    EXPECT_EQ(runInChild(256, [&] { return runCase(c); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Burnwell, KeptFiles, testing::ValuesIn(keptCases),
                         [](const testing::TestParamInfo<KeptCase>& info) { return info.param.label; });

// Within the size the program reads, leaving keeps every section and key it does not know.
TEST(KeptFiles, KeysAndSectionsTheProgramDoesNotKnowStay) {
    FlowFixture f;
    f.dir.write("burnwell.ini", "[Mine]\r\nx=y\r\n[General]\r\nmine=1\r\nspin_retries=5\r\n");
    f.activate();
    EXPECT_EQ(f.flow->settings().spin_retries, 5);
    f.view.closeWindow();
    EXPECT_TRUE(f.view.errors.empty());
    IniFile ini;
    std::string error;
    ASSERT_TRUE(ini.load(f.paths.settingsFile(), error));
    EXPECT_EQ(ini.readString("Mine", "x", ""), "y");
    EXPECT_EQ(ini.readString("General", "mine", ""), "1");
    EXPECT_EQ(ini.readString("General", "spin_retries", ""), "5");
    EXPECT_EQ(ini.readString("Comm", "commport", ""), "16");
}

// A window closed before its first activation has not read the settings: leaving then leaves the file
// as it was, where it wrote the defaults over what the user had set.
struct UnreadCase {
    const char* label;
    const char* text; // nullptr: no settings file
};

const UnreadCase unreadCases[] = {
    {"a file the user set",
     "[General]\r\nspin_retries=7\r\ncb_fast_FF_program=0\r\n[Comm]\r\ncommport=3\r\n"},
    {"no file", nullptr},
};

TEST(KeptFiles, SettingsNotReadYetAreNotWrittenAtClose) {
    for (const UnreadCase& c : unreadCases) {
        SCOPED_TRACE(c.label);
        FlowFixture f;
        if (c.text)
            f.dir.write("burnwell.ini", c.text);
        f.start();
        f.view.closeWindow();
        EXPECT_TRUE(f.view.windowClosed);
        EXPECT_EQ(fileExists(f.paths.settingsFile()), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(readText(f.paths.settingsFile()), c.text);
        }
        EXPECT_TRUE(f.view.errors.empty());
    }
}
