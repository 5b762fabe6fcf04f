/*
 * Decides which folder holds the settings, result file and device table, and prepares it.
 * AppPlace::ofProcess collects the program's path and the environment, locateAppPaths derives an
 * AppPaths from them without changing the disk, and provideUserFiles then makes the folder and
 * copies the table. The path getters simply append names, so folders must already end in a slash.
 */
#include "AppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* ConfigFolderName = "burnwell";

// Works on the text alone and follows no links: "/opt/a/../b" becomes "/opt/b/", and an empty path
// becomes "/".
std::string withSlash(const fs::path& folder) {
    std::string text = folder.lexically_normal().string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::string environmentValue(const char* name) {
    // An unset variable yields a null pointer, which a std::string must not be built from; unset
    // and empty look alike to callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// $XDG_CONFIG_HOME when it is absolute (a relative one is to be ignored), else ~/.config.
fs::path configHome(const AppPlace& place) {
    if (!place.configHome.empty() && place.configHome.front() == '/')
        return place.configHome;
    return fs::path(place.home) / ".config";
}

} // namespace

std::string AppPaths::settingsFile() const {
    return folder + executable + ".ini";
}

std::string AppPaths::resultFile() const {
    return folder + executable + ".out";
}

std::string AppPaths::deviceTableFile() const {
    return folder + "KmcDefs.ini";
}

std::string AppPaths::defaultHelpPath() const {
    return helpFolder.empty() ? folder + "help/" : helpFolder;
}

std::string AppPaths::defaultDataPath() const {
    return dataFolder.empty() ? folder : dataFolder;
}

AppPlace AppPlace::ofProcess(const std::string& executablePath, const std::string& installedData) {
    AppPlace place{executablePath, installedData, environmentValue("XDG_CONFIG_HOME"),
                   environmentValue("HOME")};
    // Without HOME the password database is asked; if that has no entry either, home stays empty.
    if (place.home.empty()) {
        if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
            place.home = user->pw_dir;
    }
    return place;
}

bool isWritableFolder(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // access() grants root nearly everything, so the mode bits are tested too: a folder of mode
    // 0555 counts as read-only for root as well.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(folder.c_str(), W_OK) == 0;
}

AppPaths locateAppPaths(const AppPlace& place) {
    const fs::path executable(place.executablePath);
    const fs::path ownFolder = executable.parent_path();
    // From "/opt/x/bin", "../share/burnwell" gives "/opt/x/share/burnwell"; an absolute
    // installedData replaces the program's folder altogether.
    const fs::path dataFolder = (ownFolder / place.installedData).lexically_normal();
    std::error_code ec;
    const bool installed = !place.installedData.empty() && fs::is_directory(dataFolder, ec);

    AppPaths paths;
    paths.executable = executable.filename().string();
    // An installed layout uses the configuration folder even when the program's own folder is
    // writable.
    if (!installed && isWritableFolder(ownFolder.string())) {
        paths.folder = withSlash(ownFolder);
        paths.helpFolder = paths.folder + "help/";
        paths.dataFolder = paths.folder;
        return paths;
    }
    paths.folder = withSlash(configHome(place) / ConfigFolderName);
    paths.helpFolder = withSlash((installed ? dataFolder : ownFolder) / "help");
    paths.dataFolder = place.home.empty() ? paths.folder : withSlash(place.home);
    if (installed)
        paths.defaultDeviceTable = (dataFolder / "KmcDefs.ini").string();
    return paths;
}

bool provideUserFiles(const AppPaths& paths, std::string& error) {
    std::error_code ec;
    const fs::path folder(paths.folder);
    // Only a folder made here gets its permissions set; an existing one keeps those it has.
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            error = "The folder '" + paths.folder + "' could not be made: " + ec.message();
            return false;
        }
        // The settings name the user's ports: a folder of the user's alone.
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    const fs::path table(paths.deviceTableFile());
    // symlink_status does not follow links, so even a dangling link counts as the user's table and
    // is left alone. Having nothing to copy is success.
    if (paths.defaultDeviceTable.empty() || fs::exists(fs::symlink_status(table, ec)) ||
        !fs::is_regular_file(paths.defaultDeviceTable, ec))
        return true;
    fs::copy_file(paths.defaultDeviceTable, table, ec);
    // copy_file carries the source's permissions over, so a read-only installed table would
    // otherwise give the user a copy that can't be edited.
    if (!ec)
        fs::permissions(table, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) {
        error = "The device table could not be copied to '" + table.string() + "': " + ec.message();
        return false;
    }
    return true;
}
