/*
 * Gives a test a directory of its own under the system's temporary folder, and small helpers to
 * fill it and look into it. The constructor makes the directory and may enter it; the destructor
 * leaves it and removes it. Both listings share one recursive walk.
 */
#include "ScratchDir.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The random number tells processes apart and the counter tells directories of one process apart:
// with 7 drawn, the names are zel_test_7_0, zel_test_7_1 and so on.
std::string uniqueDirectoryName() {
    static std::atomic<unsigned> counter{0};
    static const unsigned run = std::random_device{}();
    return "zel_test_" + std::to_string(run) + "_" + std::to_string(counter++);
}

std::vector<std::string> below(const std::string& root, bool filesOnly) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (!filesOnly || entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(root).generic_string());
    // The iterator gives no fixed order, so sorting makes lists comparable with ==.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

ScratchDir::ScratchDir(bool makeCurrent) {
    fs::path dir = fs::temp_directory_path() / uniqueDirectoryName();
    fs::remove_all(dir);
    fs::create_directories(dir);
    cPath = dir.string();
    if (makeCurrent) {
        cPrevious = fs::current_path().string();
        fs::current_path(dir);
    }
}

ScratchDir::~ScratchDir() {
    // The overloads that take an error code are used because an exception leaving a destructor
    // would end the test program.
    std::error_code ignored;
    // An empty cPrevious means the current directory was never changed. Going back comes first, so
    // that the process does not stand in a directory being removed.
    if (!cPrevious.empty())
        fs::current_path(cPrevious, ignored);
    fs::remove_all(cPath, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    return below(cPath, false);
}

std::vector<std::string> ScratchDir::files() const {
    return below(cPath, true);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
    fs::path file = fs::path(cPath) / name;
    // For the name "a/b.txt" this makes "a", without which the stream could not open the file.
    fs::create_directories(file.parent_path());
    writeText(file.string(), text);
}

void ScratchDir::makeDir(const std::string& name) const {
    fs::create_directories(fs::path(cPath) / name);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool fileExists(const std::string& path) {
    return fs::exists(path);
}
