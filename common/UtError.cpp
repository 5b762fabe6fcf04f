#include "UtError.h"

#include "UtMisc.h"

#include <cstdio>
#include <cstdlib>

int Error::cWarnings = 0;
int Error::cErrors = 0;
bool Error::cVerbose = false;
bool Error::cQuiet = false;
Error::ExitHandler Error::cExitHandler = nullptr;

// Messages quote names taken from files and command lines; no control character of theirs but a line
// end reaches the terminal raw.
void Error::report(Type type, const std::string& /*where*/, const std::string& text, bool fatal) {
    if (type == warning) {
        ++cWarnings;
        if (!cQuiet && cVerbose)
            std::printf("Warning - %s\n", printableMessage(text).c_str());
    } else if (type == error) {
        ++cErrors;
        if (!cQuiet)
            std::printf("Error - %s\n", printableMessage(text).c_str());
    }
    if (!cQuiet)
        std::fflush(stdout);
    if (fatal)
        terminate(1);
}

void Error::report(Type type, const std::string& where, std::ostringstream& text, bool fatal) {
    std::string message = text.str();
    message = message.substr(0, message.find('\0'));
    text.str(std::string());
    text.clear();
    report(type, where, message, fatal);
}

// A run that counted an error has failed, whatever its last step said: a build that goes on after an
// error would go on from outputs the user has been told are wrong.
void Error::terminate(int status) {
    if (status == 0 && cErrors > 0)
        status = 1;
    if (!cQuiet) {
        std::fflush(stdout);
        std::printf("Errors    : %d\n", cErrors);
        if (cVerbose)
            std::printf("Warnings  : %d\n", cWarnings);
        std::printf("\n");
        std::fflush(stdout);
    }
    end(status);
}

// What could not reach standard output (a full disk, a closed descriptor) is lost, be it a library's
// table of contents or the report of the run: the run has failed, and only standard error can say so.
void Error::end(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("Error - Standard output could not be written.\n", stderr);
        if (status == 0)
            status = 1;
    }
    if (cExitHandler)
        cExitHandler(status);
    std::exit(status);
}

Error::ExitHandler Error::setExitHandler(ExitHandler handler) {
    ExitHandler previous = cExitHandler;
    cExitHandler = handler;
    return previous;
}
