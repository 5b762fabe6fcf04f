/*
 * Writes a failed check to standard error and aborts, flushing standard output first because abort
 * need not.
 */
#include "UtAssert.h"

#include <cstdio>
#include <cstdlib>

void zelAssertFailed(const char* expression, const char* unit, int line) {
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, unit, line);
    std::abort();
}
