#include "TestSupport.h"

#include "ScratchDir.h"

std::string tempPath(const std::string& name) {
    // One directory per test process, removed when it ends.
    static const ScratchDir dir;
    return dir / name;
}
