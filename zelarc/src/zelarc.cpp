// The librarian: creates, lists, edits and extracts libraries of object files.
#include "ArParser.h"
#include "Archiver.h"
#include "OutOfMemory.h"
#include "ShortRunHeap.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"

#include <cstdio>

namespace {

int run(int argc, char** argv) {
    Archiver archiver;
    // Quiet is settled ahead of parsing, because the banner below prints first and a /q may stand
    // last on the line.
    if (hasQuietArgument(argc - 1, argv + 1))
        Error::quiet(true);
    if (!Error::isQuiet())
        std::printf("%s\n%s\n\n", Version::librarian(), Version::notice());
    ArParser parser;
    // Hands the command over through AddCommand, which only stores it; archiver.run() then does
    // the work.
    parser.parse(argc, argv, archiver);
    Error::terminate(archiver.run() ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    prepareHeapForShortRun();
    return runEndingOutOfMemory(run, argc, argv);
}
