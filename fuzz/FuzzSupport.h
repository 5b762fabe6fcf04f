#pragma once
// Shared set-up of the fuzz targets: the reporter stays silent, and a fatal report unwinds back to the
// target instead of ending the process, so that the fuzzer can go on with the next input.
#include "UtError.h"

struct FatalReport {
    int status;
};

inline void throwOnExit(int status) {
    throw FatalReport{status};
}

inline void prepareFuzzing() {
    static bool ready = false;
    if (!ready) {
        Error::quiet(true);
        Error::setExitHandler(throwOnExit);
        ready = true;
    }
}

// Runs `body`; a fatal report is an accepted outcome for hostile input.
template <class Body> void runGuarded(Body body) {
    try {
        body();
    } catch (const FatalReport&) {
    }
}
