#pragma once
// Result codes of the builder's host-facing operations, with the values of the component model the IDE
// speaks, so that a host can pass them on unchanged.
#include <cstdint>

namespace stimforge {

using HResult = int32_t;

namespace hresult {
constexpr HResult ok = 0;
constexpr HResult falseResult = 1;
constexpr HResult notImplemented = static_cast<HResult>(0x80004001u);
constexpr HResult fail = static_cast<HResult>(0x80004005u);
constexpr HResult unexpected = static_cast<HResult>(0x8000FFFFu);
constexpr HResult accessDenied = static_cast<HResult>(0x80070005u);
constexpr HResult outOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult invalidArgument = static_cast<HResult>(0x80070057u);
constexpr HResult alreadyInitialized = static_cast<HResult>(0x800401F1u);
constexpr HResult noDevice = static_cast<HResult>(0x85DD0068u);
} // namespace hresult

inline bool succeeded(HResult result) {
    return result >= 0;
}

} // namespace stimforge
