#include "ZelimgTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    fs::path dir = fs::temp_directory_path() /
                   ("zelimg_tests_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    cPath = dir.string();
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(cPath, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cPath))
        names.push_back(fs::relative(entry.path(), cPath).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
void throwExit(int status) {
    throw FatalExit{status};
}
} // namespace

FatalScope::FatalScope(bool quiet) : cQuiet(Error::cQuiet), cPrevious(Error::setExitHandler(&throwExit)) {
    Error::quiet(quiet);
}

FatalScope::~FatalScope() {
    Error::setExitHandler(cPrevious);
    Error::quiet(cQuiet);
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

std::string hexText(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

std::vector<uint8_t> byteSequence(uint8_t first, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t k = 0; k < count; ++k)
        bytes[k] = static_cast<uint8_t>(first + k);
    return bytes;
}

ProgramRun runProgram(const std::string& program, const std::string& arguments, const std::string& directory,
                      const std::string& shellSetup) {
    std::string command = shellSetup + " cd '" + directory + "' && '" + program + "' " + arguments;
    ProgramRun run{"", -1};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
