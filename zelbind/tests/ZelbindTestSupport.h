#pragma once
// Helpers of the linker's tests: a scratch directory that is also the current one, program ends caught
// as exceptions, and a ParserClient that records every call.
#include "Parser.h"
#include "UtError.h"

#include <functional>
#include <string>
#include <vector>

// A fresh directory for one test, made the current directory for its life and removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return cPath; }
    // Writes `text` to the file `name` (relative to the directory), making its parent directories.
    void write(const std::string& name, const std::string& text) const;
    void makeDir(const std::string& name) const;

private:
    std::string cPath;
    std::string cPrevious;
};

struct ProgramEnd {
    int status;
};

// What a piece of code printed, and whether it ended the program and with which status.
struct RunResult {
    bool ended = false;
    int status = 0;
    std::string output;
    int errors = 0;
    int warnings = 0;
};

// Runs `body` with Error::terminate throwing ProgramEnd and standard output captured. The reporter's modes
// and counts start fresh (not quiet, not verbose, no errors) and are restored afterwards.
RunResult runCaptured(const std::function<void()>& body);

// Records each call as one line of text; refuses the calls named in refusals with the given text.
class RecordingClient : public ParserClient {
public:
    std::vector<std::string> calls;
    std::vector<Memory> regions;
    std::vector<std::pair<std::string, std::string>> refusals;

    bool AddMinHeapSize(uint32_t size, std::string& err) override;
    bool AddMapFile(const std::string& name, std::string& err) override;
    bool AddOutputFile(const std::string& name, std::string& err) override;
    bool AddObjectFile(const std::string& name, std::string& err) override;
    bool AddLibraryFile(const std::string& name, std::string& err) override;
    bool AddCodePage(const Memory& region, std::string& err) override;
    bool AddDataBank(const Memory& region, std::string& err) override;
    bool AddShareBank(const Memory& region, std::string& err) override;
    bool AddAccessBank(const Memory& region, std::string& err) override;
    bool AddSectionDesc(const SectionDesc& section, std::string& err) override;
    bool AddStackDesc(const StackDesc& stack, std::string& err) override;
    bool AddLibPath(const std::string& directory, std::string& err) override;
    bool AddStrip(bool strip, std::string& err) override;

private:
    bool record(const std::string& operation, const std::string& arguments, std::string& err);
    bool recordRegion(const std::string& operation, const Memory& region, std::string& err);
};

// Parser::parse on "zelbind" followed by `arguments`.
RunResult parseArguments(Parser& parser, RecordingClient& client, const std::vector<std::string>& arguments);
