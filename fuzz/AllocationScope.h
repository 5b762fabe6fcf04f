#pragma once
// What a fuzz target allocates through operator new while a scope lives (fuzz/AllocationCounter.cpp, in
// every target).
#include <cstddef>

// The most bytes allocated at once (and not yet freed) while the object lives.
class AllocationScope {
public:
    AllocationScope();
    size_t peak() const;

private:
    size_t cBase;
};
