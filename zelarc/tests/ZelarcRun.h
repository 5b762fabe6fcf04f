#pragma once
// Runs the built librarian as a process in a directory of its own and captures what it prints.
#include "ScratchDir.h"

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
    const std::filesystem::path dir() const { return cWork.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir() / name; }

    // The program writes nothing to standard error; anything there is a sanitizer's or runtime's report,
    // and fails the test.
    RunResult run(const std::vector<std::string>& args) const;

    // The names of all files below the directory, relative to it, sorted, with '/' as separator.
    std::vector<std::string> files() const { return cWork.files(); }

private:
    ScratchDir cWork;
};

// The banner that every run prints unless quiet, and the summary it ends with.
std::string banner();
std::string summary(int errors);
