#include "FileInfo.h"

#include "DirInfo.h"
#include "UtMisc.h"

#include <algorithm>
#include <filesystem>

FileInfo::FileInfo(const std::string& fileName) {
    std::string name = fileName;
    std::string::size_type slash = fileName.find_last_of("/\\");
    if (slash != std::string::npos) {
        // A name directly under the root keeps the root as its path, so that it is never looked up
        // relative to the current directory.
        cPath = slash == 0 ? std::string(1, '/') : fileName.substr(0, slash);
        name = fileName.substr(slash + 1);
    }
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) {
        cBaseName = name;
    } else {
        cBaseName = name.substr(0, dot);
        cExt = name.substr(dot);
    }
}

std::string FileInfo::fullName() const {
    if (!cPath.empty() && isSeparator(cPath.back()))
        return cPath + name();
    return cPath + "/" + name();
}

bool FileInfo::pathExists() const {
    return hasPath() && DirInfo(cPath).dirExists();
}

bool FileInfo::fileExists() const {
    if (!hasName())
        return false;
    std::error_code ignored;
    return std::filesystem::exists(nativeName(hasPath() ? fullName() : name()), ignored);
}

bool FileInfo::hasExtension(const std::string& extension) const {
    return name().size() > extension.size() && equalsIgnoreCase(cExt, extension);
}

bool isObjectFileName(const std::string& name) {
    return FileInfo(name).hasExtension(".o");
}

bool isLibraryFileName(const std::string& name) {
    return FileInfo(name).hasExtension(".lib");
}

bool isCommandFileName(const std::string& name) {
    return FileInfo(name).hasExtension(".lkr");
}

std::string FileInfo::nativeName(std::string fileName) {
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    return fileName;
}

void FileInfo::print(std::ostream& out) const {
    out << "path()='" << path() << "' " << '\n';
    out << "name()='" << name() << "' " << '\n';
    out << "ext()='" << ext() << "' " << '\n';
    out << "fullName()='" << fullName() << "' " << '\n';
    out << "hasName()=" << hasName() << '\n';
    out << "hasPath()=" << hasPath() << '\n';
    out << "pathExists()=" << pathExists() << '\n';
    out << "fileExists()=" << fileExists() << std::endl;
}
