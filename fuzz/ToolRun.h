#pragma once
// Shared set-up of the targets that run a whole console program on a fuzzed input file: an empty folder
// of their own, made the current folder and emptied before every run, and the program's run function
// called as its main would call it, its end caught.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// The run works in a folder of its own, removed at the end.
inline void enterEmptyRunFolder(const char* target) {
    static std::filesystem::path folder;
    if (folder.empty()) {
        folder =
            std::filesystem::temp_directory_path() / (std::string(target) + "_" + std::to_string(getpid()));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
            std::filesystem::remove_all(folder, ignored);
        });
    }
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
}

// The names of the files in the current folder, sorted.
inline std::vector<std::string> filesHere() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        if (!entry.is_directory())
            names.push_back(entry.path().lexically_relative(".").string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `run` with the words as its command line, the reporter's counts reset as in a new process; the
// status it ends with.
template <class Run> int runProgram(Run run, std::vector<std::string> words) {
    Error::cErrors = 0;
    Error::cWarnings = 0;
    Error::verbose(false);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    try {
        return run(static_cast<int>(words.size()), argv.data());
    } catch (const FatalReport& report) {
        return report.status;
    }
}

inline void failRun(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}
