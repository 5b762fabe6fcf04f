#pragma once
// The reporter under test: fatal reports and Error::terminate become exceptions, standard output is
// captured, and the reporter's modes are put back afterwards.
#include "UtError.h"

#include <functional>
#include <string>

struct FatalExit {
    int status;
};

// For the life of the scope: Error::terminate throws FatalExit, and the modes are as given.
class ReporterScope {
public:
    explicit ReporterScope(bool quiet = true, bool verbose = false);
    ~ReporterScope();
    ReporterScope(const ReporterScope&) = delete;
    ReporterScope& operator=(const ReporterScope&) = delete;

    int newErrors() const { return Error::errors() - cErrors; }
    int newWarnings() const { return Error::warnings() - cWarnings; }

private:
    bool cQuiet, cVerbose;
    Error::ExitHandler cPrevious;
    int cErrors, cWarnings;
};

// What `body` printed; an exception it throws passes on, the capture ended.
std::string capturedStdout(const std::function<void()>& body);

// What a run of `body` printed and counted, and whether it ended the program and with which status.
struct CapturedRun {
    bool ended = false;
    int status = 0;
    std::string output;
    int errors = 0;
    int warnings = 0;
};

// Runs `body` with the reporter neither quiet nor verbose and counting from 0; the counts are put back.
CapturedRun captureRun(const std::function<void()>& body);
