#pragma once
// Helpers shared by the foundation's tests: capture of standard output and of fatal reports.
#include "UtError.h"

#include <gtest/gtest.h>

#include <string>

struct FatalExit {
    int status;
};

// Turns a fatal report into an exception for the duration of a scope, and restores the reporter's modes.
class ReporterScope {
public:
    ReporterScope(bool quiet = true, bool verbose = false)
        : cQuiet(Error::cQuiet), cVerbose(Error::cVerbose), cPrevious(Error::setExitHandler(&throwExit)) {
        Error::quiet(quiet);
        Error::verbose(verbose);
        cErrors = Error::errors();
        cWarnings = Error::warnings();
    }
    ~ReporterScope() {
        Error::setExitHandler(cPrevious);
        Error::quiet(cQuiet);
        Error::verbose(cVerbose);
    }
    int newErrors() const { return Error::errors() - cErrors; }
    int newWarnings() const { return Error::warnings() - cWarnings; }

private:
    static void throwExit(int status) { throw FatalExit{status}; }
    bool cQuiet, cVerbose;
    Error::ExitHandler cPrevious;
    int cErrors = 0, cWarnings = 0;
};

// Runs `body` with standard output captured; returns what it printed.
template <class Body> std::string capturedStdout(Body body) {
    testing::internal::CaptureStdout();
    try {
        body();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

std::string tempPath(const std::string& name);
