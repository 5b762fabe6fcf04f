// zelbind: links object files and libraries into one absolute executable, as the command files describe
// the device's memory.
#include "Linker.h"
#include "OutOfMemory.h"
#include "Parser.h"
#include "UtDebug.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A link is one short run whose tables grow to megabytes and are freed and made again phase after
// phase. Left to glibc, the first of each size is mapped afresh and unmapped when freed, and the top
// of the heap is given back whenever a phase ends, so every phase pays the page faults again; keeping
// what was freed for the next phase saves about 15% of the faults of a 5,000-object link.
void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    constexpr int LARGEST_HEAP_BLOCK = 32 << 20; // glibc's ceiling for the threshold
    mallopt(M_MMAP_THRESHOLD, LARGEST_HEAP_BLOCK);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

int run(int argc, char** argv) {
    Debug master("debug", 0);
    Linker linker;
    Parser parser;

    if (hasQuietArgument(argc, argv))
        Error::quiet(true);
    if (!Error::isQuiet())
        std::printf("%s\n%s\n", Version::linker(), Version::notice());

    parser.parse(argc, argv, linker);

    std::string err;
    bool linked = linker.run(err);
    if (master)
        linker.print(std::cout);
    if (linked)
        Error::terminate(0);
    if (!err.empty())
        Error::report(Error::error, "main()", err, false);
    Error::terminate(1);
}

} // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    return runEndingOutOfMemory(run, argc, argv);
}
