#pragma once
#include "FileAccess.h"

#include <ostream>
#include <string>
#include <string_view>

// A file name split at its last directory separator ('/' or '\') into path and name, and the name at its
// last '.' into base name and extension. Joined names use '/'.
class FileInfo {
public:
    explicit FileInfo(const std::string& fileName);

    const std::string& path() const { return cPath; }
    std::string name() const { return cBaseName + cExt; }
    const std::string& basename() const { return cBaseName; }
    const std::string& ext() const { return cExt; }
    std::string fullName() const;

    bool hasPath() const { return !cPath.empty(); }
    bool hasName() const { return !cBaseName.empty(); }
    bool pathExists() const;
    bool fileExists() const;

    void print(std::ostream& out) const;

    static bool isSeparator(char c) { return c == '/' || c == '\\'; }
    // The name as the file system takes it: every '\' becomes '/', which both kinds of system accept.
    static std::string nativeName(std::string fileName);

    // True when the name without its directory ends in `extension` (compared without regard to case) and
    // holds more than the extension.
    bool hasExtension(const std::string& extension) const;
    // The same two questions of a name not split: FileInfo(fileName).hasPath() and .hasExtension().
    static bool hasPath(std::string_view fileName);
    static bool hasExtension(std::string_view fileName, std::string_view extension);

private:
    std::string cPath;
    std::string cBaseName;
    std::string cExt;
};

// The kinds of file that the programs take by their names: object files (".o"), libraries (".lib") and
// linker command files (".lkr").
bool isObjectFileName(const std::string& name);
bool isLibraryFileName(const std::string& name);
bool isCommandFileName(const std::string& name);

// The name made absolute, with the links of its existing folders followed: one key for a file however
// it is reached, made or not.
std::string absolutePlace(const std::string& fileName);

// Whether writing the file `output` names would replace the file `input` names: both reach one existing
// file (through any spelling, link or second hard link, whatever its name), or neither exists and both
// reach one place once the links are followed. An empty name replaces nothing.
bool isSameFile(const std::string& output, const std::string& input);

// isSameFile for one output and many inputs: what the output reaches is found once, and each input then
// costs one look.
class OutputPlace {
public:
    explicit OutputPlace(const std::string& output);
    bool replaces(const std::string& input) const;
    // As replaces(input) for an input whose file was read as `read`: known, it is compared without a
    // look at the input's name.
    bool replaces(const std::string& input, const FileIdentity& read) const;

private:
    WrittenPlace cPlace;
};
