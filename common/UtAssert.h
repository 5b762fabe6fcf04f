#pragma once

// Internal consistency check: active in every build type, unlike assert. It names the source unit and the
// failed expression, then aborts.
[[noreturn]] void zelAssertFailed(const char* expression, const char* unit, int line);

#define ZEL_ASSERT(unit, expression)                                                                         \
    ((expression) ? static_cast<void>(0) : zelAssertFailed(#expression, unit, __LINE__))
