// zelbind: links object files and libraries into one absolute executable, as the command files describe
// the device's memory.
#include "Linker.h"
#include "OutOfMemory.h"
#include "Parser.h"
#include "ShortRunHeap.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// No return statement follows, so both endings rely on Error::terminate not coming back.
int run(int argc, char** argv) {
    Debug master("debug", 0);
    Linker linker;
    Parser parser;

    // Settled before parsing, because the banner below is printed ahead of parser.parse.
    if (hasQuietArgument(argc, argv))
        Error::quiet(true);
    if (!Error::isQuiet())
        std::printf("%s\n%s\n", Version::linker(), Version::notice());

    parser.parse(argc, argv, linker);
    linker.setCommandFiles({parser.cmdFiles().begin(), parser.cmdFiles().end()});

    std::string err;
    bool linked = linker.run(err);
    // Printed for a failed link too, since the result is examined afterwards.
    if (master)
        linker.print(std::cout);
    if (linked)
        Error::terminate(0);
    // A failure that leaves err empty still ends with status 1, without a report here.
    if (!err.empty())
        Error::report(Error::error, "main()", err, false);
    Error::terminate(1);
}

} // namespace

int main(int argc, char** argv) {
    prepareHeapForShortRun();
    return runEndingOutOfMemory(run, argc, argv);
}
