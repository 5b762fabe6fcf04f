#pragma once
// A fresh directory for one test, removed with everything in it at the end.
#include <string>
#include <vector>

class ScratchDir {
public:
    // With `makeCurrent`, the directory is also the current one for the life of the object.
    explicit ScratchDir(bool makeCurrent = false);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return cPath; }
    std::string operator/(const std::string& name) const { return cPath + "/" + name; }

    // The files and directories inside, relative, sorted, with '/' between directories.
    std::vector<std::string> entries() const;
    // Only the regular files among them.
    std::vector<std::string> files() const;

    // Writes `text` to `name` (relative to the directory), making its parent directories.
    void write(const std::string& name, const std::string& text) const;
    void makeDir(const std::string& name) const;

private:
    std::string cPath;
    std::string cPrevious;
};

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);
