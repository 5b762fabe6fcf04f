/*
 * Checks where the program finds its files and what it sets up at a first start. The AppPlaces
 * cases build a scratch folder tree, pass it to locateAppPaths and compare each resulting path
 * with a table row. The UserFiles tests start from finished paths and let provideUserFiles create
 * the folder and copy the device table. Both work on real files and permissions, so the order of
 * the setup steps matters.
 */
#include "AppPaths.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The folder carries its closing slash, since the file names are expected directly behind it. With
// no installed data folder involved, help and data paths fall under the program's own folder too.
TEST(AppPaths, AProgramsOwnFolderHoldsItsFiles) {
    const AppPaths paths{"/opt/burnwell/", "burnwell"};
    EXPECT_EQ(paths.settingsFile(), "/opt/burnwell/burnwell.ini");
    EXPECT_EQ(paths.resultFile(), "/opt/burnwell/burnwell.out");
    EXPECT_EQ(paths.deviceTableFile(), "/opt/burnwell/KmcDefs.ini");
    EXPECT_EQ(paths.defaultHelpPath(), "/opt/burnwell/help/");
    EXPECT_EQ(paths.defaultDataPath(), "/opt/burnwell/");
}

// One layout of a scratch folder: the executable at prog/bin/burnwell, a home and, where the case says
// so, an installed data folder prog/share/burnwell. Expected paths are relative to the scratch folder;
// an empty expected table means none.
struct PlaceCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    bool installed;
    bool readOnlyBin;
    const char* configHome; // relative to the scratch folder unless it is "rel:" followed by a text
    const char* folder;
    const char* help;
    const char* data;
    const char* table;
};

const PlaceCase PlaceCases[] = {
    {"OwnWritableFolder", false, false, "cfg", "prog/bin/", "prog/bin/help/", "prog/bin/", ""},
    {"ReadOnlyFolder", false, true, "cfg", "cfg/burnwell/", "prog/bin/help/", "home/", ""},
    {"InstalledInAWritablePrefix", true, false, "cfg", "cfg/burnwell/", "prog/share/burnwell/help/", "home/",
     "prog/share/burnwell/KmcDefs.ini"},
    {"InstalledReadOnly", true, true, "cfg", "cfg/burnwell/", "prog/share/burnwell/help/", "home/",
     "prog/share/burnwell/KmcDefs.ini"},
    {"NoConfigHome", false, true, "", "home/.config/burnwell/", "prog/bin/help/", "home/", ""},
    {"RelativeConfigHomeIgnored", false, true, "rel:cfg", "home/.config/burnwell/", "prog/bin/help/", "home/",
     ""},
};

class AppPlaces : public ::testing::TestWithParam<PlaceCase> {
protected:
    // This body runs before the member dir is destroyed, so prog/bin has its write permission back
    // by then; entries cannot be removed from a folder without it. The error_code overload is used
    // because an exception leaving a destructor would end the test program.
    ~AppPlaces() override {
        std::error_code ignored;
        fs::permissions(dir / "prog/bin", fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    ScratchDir dir;
};

TEST_P(AppPlaces, FilesHelpAndDataPath) {
    const PlaceCase& c = GetParam();
    dir.write("prog/bin/burnwell", "");
    dir.makeDir("home");
    if (c.installed)
        dir.write("prog/share/burnwell/KmcDefs.ini", "[QVF381]\r\n");
    // Comes after the executable has been written, as no file could be created in the folder
    // afterwards. The call replaces the whole mode, which leaves the owner read and search rights
    // but no write.
    if (c.readOnlyBin)
        fs::permissions(dir / "prog/bin", fs::perms::owner_read | fs::perms::owner_exec);
    // Three forms: "rel:cfg" is passed on as the bare relative "cfg", "cfg" becomes an absolute
    // path in the scratch folder, and "" stays empty, as if no configuration home were set.
    const std::string configHome = std::string(c.configHome).rfind("rel:", 0) == 0
                                       ? std::string(c.configHome + 4)
                                   : *c.configHome ? dir / c.configHome
                                                   : "";
    const AppPaths paths =
        locateAppPaths({dir / "prog/bin/burnwell", "../share/burnwell", configHome, dir / "home"});

    const std::string root = dir.path() + "/";
    EXPECT_EQ(paths.executable, "burnwell");
    EXPECT_EQ(paths.folder, root + c.folder);
    EXPECT_EQ(paths.settingsFile(), root + c.folder + "burnwell.ini");
    EXPECT_EQ(paths.resultFile(), root + c.folder + "burnwell.out");
    EXPECT_EQ(paths.deviceTableFile(), root + c.folder + "KmcDefs.ini");
    EXPECT_EQ(paths.defaultHelpPath(), root + c.help);
    EXPECT_EQ(paths.defaultDataPath(), root + c.data);
    // An empty table entry must give an empty path, not the scratch root, so root is added only
    // when there is something to add it to.
    EXPECT_EQ(paths.defaultDeviceTable, *c.table ? root + c.table : "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, AppPlaces, ::testing::ValuesIn(PlaceCases),
                         [](const auto& info) { return std::string(info.param.label); });

class UserFiles : public ::testing::Test {
protected:
    // Only the share folder exists at first. Both cfg and cfg/burnwell are missing, so
    // provideUserFiles has to create two levels.
    UserFiles() {
        dir.write("share/KmcDefs.ini", "[QVF381]\r\nprog=$800\r\n");
        paths.folder = dir / "cfg/burnwell/";
        paths.executable = "burnwell";
        paths.defaultDeviceTable = dir / "share/KmcDefs.ini";
    }
    ScratchDir dir;
    AppPaths paths;
    std::string error;
};

TEST_F(UserFiles, TheFirstStartMakesTheFolderAndCopiesTheDeviceTable) {
    ASSERT_TRUE(provideUserFiles(paths, error)) << error;
    // Compared for equality: the new folder gives its owner every right and group and others none.
    EXPECT_EQ(fs::status(dir / "cfg/burnwell").permissions(), fs::perms::owner_all);
    EXPECT_EQ(readText(paths.deviceTableFile()), "[QVF381]\r\nprog=$800\r\n");
    const fs::perms perms = fs::status(paths.deviceTableFile()).permissions();
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
}

TEST_F(UserFiles, ALaterStartKeepsTheEditedTable) {
    // The table differs from the installed one, so a copy made over it would show. The file list
    // below also proves that nothing extra is left behind.
    dir.write("cfg/burnwell/KmcDefs.ini", "[MINE]\r\n");
    ASSERT_TRUE(provideUserFiles(paths, error)) << error;
    EXPECT_EQ(readText(paths.deviceTableFile()), "[MINE]\r\n");
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"cfg/burnwell/KmcDefs.ini", "share/KmcDefs.ini"}));
}

TEST_F(UserFiles, WithoutAnInstalledTableNothingIsCopied) {
    // An empty source path is no failure: the call succeeds and still makes the folder.
    paths.defaultDeviceTable.clear();
    ASSERT_TRUE(provideUserFiles(paths, error)) << error;
    EXPECT_FALSE(fileExists(paths.deviceTableFile()));
    EXPECT_TRUE(fs::is_directory(dir / "cfg/burnwell"));
}

TEST_F(UserFiles, AFolderThatCannotBeMadeIsReported) {
    // A regular file named cfg blocks the creation of cfg/burnwell. The message has to name the
    // folder that was wanted.
    dir.write("cfg", "a file where the folder should be");
    EXPECT_FALSE(provideUserFiles(paths, error));
    EXPECT_NE(error.find(paths.folder), std::string::npos) << error;
}

} // namespace
