#pragma once
// Runs a built program as a process, the way a user runs it, and captures what it prints.
#include <cstdint>
#include <functional>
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

// Runs `body` in a child process held to `megabytes` of address space (0: not held; under the
// sanitizers, which reserve far more address space than they use, never held) and gives back what it
// returned, or -1 when it ended otherwise (a signal, std::bad_alloc). For a program's own code driven in the
// test's process, the way runProgram runs a built program under a limit.
int runInChild(int megabytes, const std::function<int()>& body);

// A file as it is now, to tell afterwards whether it stayed byte for byte as it was: its size and a
// digest of its bytes and where they lie (the holes of a sparse file of gigabytes cost nothing).
struct FileState {
    bool exists = false;
    uint64_t size = 0;
    uint64_t digest = 0;
    bool operator==(const FileState&) const = default;
};
FileState fileState(const std::string& path);
// A file of `size` bytes that begins with `head` and holds zeros after it, without taking their space
// on disk.
void writeSparseFile(const std::string& path, const std::string& head, uint64_t size);

// The total size of the regular files below `directory` whose names are not in `except`.
uintmax_t bytesWrittenBelow(const std::string& directory, const std::vector<std::string>& except);
