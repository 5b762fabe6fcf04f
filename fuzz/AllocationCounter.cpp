// Every allocation through operator new is counted, so that a fuzz target can hold a reader to a cost in
// proportion to its input: a hostile input that makes a reader allocate far more than it holds is a
// finding like a crash.
#include "AllocationScope.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

size_t gLive = 0;
size_t gPeak = 0;

void* allocate(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    gLive += malloc_usable_size(p);
    if (gLive > gPeak)
        gPeak = gLive;
    return p;
}

void release(void* p) {
    if (!p)
        return;
    gLive -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, size_t) noexcept {
    release(p);
}
void operator delete[](void* p, size_t) noexcept {
    release(p);
}

AllocationScope::AllocationScope() : cBase(gLive) {
    gPeak = gLive;
}

size_t AllocationScope::peak() const {
    return gPeak > cBase ? gPeak - cBase : 0;
}
