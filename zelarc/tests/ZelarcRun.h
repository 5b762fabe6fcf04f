#pragma once
// Runs the built librarian as a process in a directory of its own and captures what it prints.
#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;
    std::string out;
};

// A fresh working directory for one test, removed afterwards, in which the program is run.
class ZelarcWorkDir {
public:
    ZelarcWorkDir();
    ~ZelarcWorkDir();
    ZelarcWorkDir(const ZelarcWorkDir&) = delete;
    ZelarcWorkDir& operator=(const ZelarcWorkDir&) = delete;

    const std::filesystem::path& dir() const { return cWork; }
    std::filesystem::path operator/(const std::string& name) const { return cWork / name; }

    RunResult run(const std::vector<std::string>& args) const;

    // The names of all files below the directory, relative to it, sorted, with '/' as separator.
    std::vector<std::string> files() const;

private:
    std::filesystem::path cRoot;
    std::filesystem::path cWork;
};

// The banner that every run prints unless quiet, and the summary it ends with.
std::string banner();
std::string summary(int errors);
