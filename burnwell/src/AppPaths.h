#pragma once
// Where Burnwell keeps its files. A copy of its own in a folder the user may write keeps them beside its
// executable. An installed program, or a copy in a folder it may not write, keeps them in the user's
// configuration folder instead, where the installed device table is copied on the first start and then
// edited.
#include <string>
#include <utility>

struct AppPaths {
    AppPaths() = default;
    // A program's own folder: its files, help and data path all there.
    AppPaths(std::string ownFolder, std::string executableName)
        : folder(std::move(ownFolder)), executable(std::move(executableName)) {}

    std::string folder;             // the settings', device table's and result file's folder, ending in '/'
    std::string executable;         // the executable's file name, for example "burnwell"
    std::string helpFolder;         // the default Help Path, ending in '/'; empty: "help/" in `folder`
    std::string dataFolder;         // the default Data Path, ending in '/'; empty: `folder`
    std::string defaultDeviceTable; // the installed device table; empty when there is none

    std::string settingsFile() const;    // the executable's name with ".ini", in `folder`
    std::string resultFile() const;      // the executable's name with ".out", in `folder`
    std::string deviceTableFile() const; // "KmcDefs.ini" in `folder`
    std::string defaultHelpPath() const;
    std::string defaultDataPath() const;
};

// What the places depend on, gathered from the process by `ofProcess` and given by hand in tests.
struct AppPlace {
    std::string executablePath; // absolute, symbolic links resolved
    std::string installedData;  // the installed data folder, relative to the executable's folder
    std::string configHome;     // $XDG_CONFIG_HOME; taken only when absolute
    std::string home;           // the user's home folder

    static AppPlace ofProcess(const std::string& executablePath, const std::string& installedData);
};

// The places of the program's files. An executable counts as installed when its installed data folder
// (the help and the default device table) is there; it then keeps its files in the configuration folder
// even where it could write its own folder (a prefix of the user's, say), so that no settings land among
// the installed programs.
AppPaths locateAppPaths(const AppPlace& place);

// Makes the configuration folder when it is missing and copies the installed device table into it when
// the folder has none yet. False, with the reason, when either fails.
bool provideUserFiles(const AppPaths& paths, std::string& error);

// A folder the process may write whose mode lets someone write it: one made read-only counts as such for
// root too, who could write it anyway.
bool isWritableFolder(const std::string& folder);
