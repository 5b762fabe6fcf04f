#include "ZelarcRun.h"

#include "FileIo.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string shellQuoted(const std::string& text) {
#ifdef _WIN32
    return "\"" + text + "\"";
#else
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

int exitCodeOf(int status) {
#ifdef _WIN32
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::string readText(const fs::path& path) {
    std::vector<uint8_t> bytes;
    readWholeFile(path.string(), bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

ZelarcWorkDir::ZelarcWorkDir() {
    std::random_device random;
    cRoot =
        fs::temp_directory_path() / ("zelarc-test-" + std::to_string(random()) + std::to_string(random()));
    cWork = cRoot / "work";
    fs::create_directories(cWork);
}

ZelarcWorkDir::~ZelarcWorkDir() {
    std::error_code ignored;
    fs::remove_all(cRoot, ignored);
}

RunResult ZelarcWorkDir::run(const std::vector<std::string>& args) const {
    fs::path out = cRoot / "stdout.txt";
    fs::path err = cRoot / "stderr.txt";
    std::string command = "cd " + shellQuoted(cWork.string()) + " && " + shellQuoted(ZELARC_PATH);
    for (const std::string& arg : args)
        command += " " + shellQuoted(arg);
    command += " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    RunResult result;
    result.exitCode = exitCodeOf(std::system(command.c_str()));
    result.out = readText(out);
    // The program writes nothing to standard error; anything there is a sanitizer's or runtime's report.
    std::string errors = readText(err);
    EXPECT_EQ(errors, "") << command;
    return result;
}

std::vector<std::string> ZelarcWorkDir::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(cWork))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), cWork).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string banner() {
    return std::string(Version::librarian()) + "\n" + Version::notice() + "\n\n";
}

std::string summary(int errors) {
    return "Errors    : " + std::to_string(errors) + "\n\n";
}
