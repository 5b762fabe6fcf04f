#pragma once
// Shared set-up of the fuzz targets: the reporter stays silent, a fatal report unwinds back to the target
// instead of ending the process, so that the fuzzer can go on with the next input, and what a target
// allocates for one input is held to a budget.
#include "AllocationScope.h"
#include "ReadBudget.h"
#include "ReadOutcome.h"
#include "UtError.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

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

// A reader that gives no model must say why: a failure without a message is a finding.
template <class Model> std::unique_ptr<Model> modelOf(ReadOutcome<Model> outcome, const char* target) {
    if (!outcome && outcome.messages.empty()) {
        std::fprintf(stderr, "%s: the reader failed without a message\n", target);
        std::abort();
    }
    return std::move(outcome.model);
}

// Runs `body`; a fatal report is an accepted outcome for hostile input.
template <class Body> void runGuarded(Body body) {
    try {
        body();
    } catch (const FatalReport&) {
    }
}

// What reading and writing an input of `size` bytes may allocate at its peak: a small multiple of the
// input, the zero-filled contents that the readers allow, and the moved file names of the older layout
// (each at most 4096 characters, one per 36 bytes of input).
inline size_t allocationBudget(size_t size, int copies) {
    size_t fill = ReadBudget::LIBRARY_ZERO_FILL + ReadBudget::OBJECT_ZERO_FILL;
    return copies * (64 * size + 2 * fill + 4097 * (size / 36 + 1)) + (1u << 20);
}

// Ends the run as a finding when the scope allocated more than the budget.
inline void checkAllocationCost(const AllocationScope& scope, size_t size, int copies, const char* target) {
    if (scope.peak() <= allocationBudget(size, copies))
        return;
    std::fprintf(stderr, "%s: %zu bytes of input made a peak of %zu allocated bytes\n", target, size,
                 scope.peak());
    std::abort();
}
