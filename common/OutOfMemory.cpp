/*
 * Runs a program's body and ends the run when std::bad_alloc escapes it; other exceptions and its
 * result pass through.
 */
#include "OutOfMemory.h"

#include "ReadingNote.h"
#include "UtError.h"

#include <new>

void endOutOfMemory() {
    Error::report(Error::error, "main()", outOfMemoryMessage());
    Error::terminate(1);
}

int runEndingOutOfMemory(int (*body)(int argc, char** argv), int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        endOutOfMemory();
    }
}
