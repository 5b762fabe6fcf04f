#include "FileInfo.h"

#include "DirInfo.h"
#include "FileAccess.h"
#include "UtMisc.h"

#include <algorithm>
#include <filesystem>

namespace {

// A search for one character runs through the bytes at once, where a search for either of two asks of
// each byte whether it is one of them: the programs ask these of every name on their command lines.
bool hasSeparator(std::string_view fileName) {
    return fileName.find('/') != std::string_view::npos || fileName.find('\\') != std::string_view::npos;
}

// The position of the last '/' or '\', or npos.
std::string_view::size_type lastSeparator(std::string_view fileName) {
    const std::string_view::size_type slash = fileName.rfind('/');
    const std::string_view::size_type backslash = fileName.rfind('\\');
    if (slash == std::string_view::npos)
        return backslash;
    return backslash == std::string_view::npos ? slash : std::max(slash, backslash);
}

} // namespace

FileInfo::FileInfo(const std::string& fileName) {
    std::string name = fileName;
    std::string::size_type slash = lastSeparator(fileName);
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
    const std::string systemName = nativeName(hasPath() ? fullName() : name());
    std::error_code ignored;
    return isWholeSystemName(systemName) && std::filesystem::exists(systemName, ignored);
}

bool FileInfo::hasExtension(const std::string& extension) const {
    return hasExtension(name(), extension);
}

bool FileInfo::hasPath(std::string_view fileName) {
    return hasSeparator(fileName);
}

// As FileInfo(fileName).hasExtension(extension), without the copies: the programs ask it of every name
// on their command lines.
bool FileInfo::hasExtension(std::string_view fileName, std::string_view extension) {
    const std::string_view::size_type slash = lastSeparator(fileName);
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::string_view::size_type dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    return name.size() > extension.size() && equalsIgnoreCase(ext, extension);
}

bool isObjectFileName(const std::string& name) {
    return FileInfo::hasExtension(name, ".o");
}

bool isLibraryFileName(const std::string& name) {
    return FileInfo::hasExtension(name, ".lib");
}

bool isCommandFileName(const std::string& name) {
    return FileInfo::hasExtension(name, ".lkr");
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

std::string absolutePlace(const std::string& fileName) {
    return placeOfFile(FileInfo::nativeName(fileName));
}

bool isSameFile(const std::string& output, const std::string& input) {
    return OutputPlace(output).replaces(input);
}

// An empty name is a place that reaches nothing.
OutputPlace::OutputPlace(const std::string& output) : cPlace(FileInfo::nativeName(output)) {}

bool OutputPlace::replaces(const std::string& input) const {
    return cPlace.reaches(FileInfo::nativeName(input));
}

bool OutputPlace::replaces(const std::string& input, const FileIdentity& read) const {
    return read.known ? cPlace.isFile(read) : replaces(input);
}
