#pragma once
// Runs a built program as a process, the way a user runs it, and captures what it prints.
#include <cstdint>
#include <string>
#include <vector>

struct ProgramRun {
    std::string output;    // standard output
    std::string errorText; // standard error
    int exitCode = -1;     // -1 when it did not exit normally
};

// `arguments` are quoted for the shell one by one. `shellSetup` runs in the same shell first (a limit, a
// trap), and the program starts in `directory`.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& shellSetup = "");
// The same with the arguments as one text, already quoted where needed.
ProgramRun runProgram(const std::string& program, const std::string& arguments, const std::string& directory,
                      const std::string& shellSetup = "");

std::string shellQuoted(const std::string& text);

// Shell set-up that holds a run to `megabytes` of address space and `seconds` of processor time. Under
// the sanitizers, which reserve far more address space than they use, only the time is limited, and more
// loosely, since a sanitized debug build runs several times slower.
std::string resourceLimits(int megabytes, int seconds);

// The total size of the regular files below `directory` whose names are not in `except`.
uintmax_t bytesWrittenBelow(const std::string& directory, const std::vector<std::string>& except);
