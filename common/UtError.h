#pragma once
#include <sstream>
#include <string>

// The process-wide reporter: every user-visible error and warning is counted and printed here, and every
// console program ends through Error::terminate.
class Error {
public:
    enum Type { error = 0, warning = 1 };

    static int cWarnings;
    static int cErrors;
    static bool cVerbose;
    static bool cQuiet;

    static void verbose(bool on) { cVerbose = on; }
    static void quiet(bool on) { cQuiet = on; }
    static bool isQuiet() { return cQuiet; }
    static int errors() { return cErrors; }
    static int warnings() { return cWarnings; }

    // `where` names the reporting operation for the reader of the code; it is never printed.
    static void report(Type type, const std::string& where, const std::string& text, bool fatal = false);
    // The message is the stream's text up to its first NUL; the stream is emptied.
    static void report(Type type, const std::string& where, std::ostringstream& text, bool fatal = false);

    // Prints the summary (unless quiet) and ends the process with `status`, or with 1 when an error was
    // counted.
    [[noreturn]] static void terminate(int status);
    // Ends the process with `status` without the summary, as after a help screen, which reports nothing.
    [[noreturn]] static void end(int status);

    // The function that ends the process; std::exit unless a harness (tests, fuzzers) installs one of its
    // own, which must not return. Returns the previous one.
    using ExitHandler = void (*)(int status);
    static ExitHandler setExitHandler(ExitHandler handler);

private:
    static ExitHandler cExitHandler;
};
