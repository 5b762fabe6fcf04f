#include "ProgramRun.h"

#include "ScratchDir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& shellSetup) {
    std::string text;
    for (const std::string& argument : arguments)
        text += " " + shellQuoted(argument);
    return runProgram(program, text, directory, shellSetup);
}

ProgramRun runProgram(const std::string& program, const std::string& arguments, const std::string& directory,
                      const std::string& shellSetup) {
    // Standard error goes to a file beside the scratch directory, never into the directory under test.
    ScratchDir errors;
    std::string errorFile = errors / "stderr.txt";
    std::string command = shellSetup + " cd " + shellQuoted(directory) + " && " + shellQuoted(program) + " " +
                          arguments + " 2>" + shellQuoted(errorFile);
    ProgramRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errorText = readText(errorFile);
    return run;
}

std::string resourceLimits(int megabytes, int seconds) {
#if !defined(__SANITIZE_ADDRESS__)
    std::string limits = "ulimit -t " + std::to_string(seconds) + ";";
    limits += " ulimit -v " + std::to_string(megabytes * 1024) + ";";
#else
    // A sanitized debug build runs several times slower and reserves far more address space than it uses:
    // the time limit still stops a run that would not end, and the memory limit cannot apply.
    std::string limits = "ulimit -t " + std::to_string(seconds * 5) + ";";
    (void)megabytes;
#endif
    return limits;
}

uintmax_t bytesWrittenBelow(const std::string& directory, const std::vector<std::string>& except) {
    uintmax_t total = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
        std::string name = entry.path().lexically_relative(directory).generic_string();
        if (entry.is_regular_file(ignored) && std::find(except.begin(), except.end(), name) == except.end())
            total += entry.file_size(ignored);
    }
    return total;
}
