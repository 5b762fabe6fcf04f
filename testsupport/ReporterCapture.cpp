/*
 * Runs code that reports errors or ends the program inside the test's own process. A throwing exit
 * handler turns the end of the program into an exception, and the reporter's modes and counts are
 * saved around the run. captureRun puts a ReporterScope outermost, the output capture inside it
 * and the catch for FatalExit innermost.
 */
#include "ReporterCapture.h"

#include <gtest/gtest.h>

namespace {

void throwExit(int status) {
    throw FatalExit{status};
}

} // namespace

ReporterScope::ReporterScope(bool quiet, bool verbose)
    : cQuiet(Error::cQuiet), cVerbose(Error::cVerbose), cPrevious(Error::setExitHandler(&throwExit)),
      cErrors(Error::errors()), cWarnings(Error::warnings()) {
    Error::quiet(quiet);
    Error::verbose(verbose);
}

ReporterScope::~ReporterScope() {
    Error::setExitHandler(cPrevious);
    Error::quiet(cQuiet);
    Error::verbose(cVerbose);
}

std::string capturedStdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    try {
        body();
    } catch (...) {
        // The text is dropped, but the call is needed: it ends the capture and gives standard
        // output back before the exception travels on.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

CapturedRun captureRun(const std::function<void()>& body) {
    int errors = Error::cErrors, warnings = Error::cWarnings;
    CapturedRun result;
    {
        ReporterScope scope(false, false);
        Error::cErrors = 0;
        Error::cWarnings = 0;
        result.output = capturedStdout([&] {
            // Caught inside the capture, so that what was printed before the end is kept; further
            // out, capturedStdout would discard it.
            try {
                body();
            } catch (const FatalExit& end) {
                result.ended = true;
                result.status = end.status;
            }
        });
        result.errors = Error::cErrors;
        result.warnings = Error::cWarnings;
    }
    Error::cErrors = errors;
    Error::cWarnings = warnings;
    return result;
}
