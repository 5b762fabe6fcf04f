#pragma once
// Helpers of the HEX converter's tests: scratch directories, file texts, fatal reports as exceptions and
// runs of the built program.
#include "UtError.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A fresh directory for one test, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return cPath; }
    std::string operator/(const std::string& name) const { return cPath + "/" + name; }
    // The paths of the files and directories inside, relative and sorted.
    std::vector<std::string> entries() const;

private:
    std::string cPath;
};

struct FatalExit {
    int status;
};

// Quiet reporting, and Error::terminate throws FatalExit, for the life of the scope.
class FatalScope {
public:
    explicit FatalScope(bool quiet = true);
    ~FatalScope();

private:
    bool cQuiet;
    Error::ExitHandler cPrevious;
};

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

// HEX file text: the lines, each ended by CR LF.
std::string hexText(std::initializer_list<const char*> lines);

// Bytes first, first + 1, ... (modulo 256).
std::vector<uint8_t> byteSequence(uint8_t first, size_t count);

struct ProgramRun {
    std::string output;
    int exitCode;
};

// Runs `program` with `arguments` (already quoted for the shell) in `directory`, capturing standard output;
// `shellSetup` runs in the same shell first.
ProgramRun runProgram(const std::string& program, const std::string& arguments, const std::string& directory,
                      const std::string& shellSetup = "");
