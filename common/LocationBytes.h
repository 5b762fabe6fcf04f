#pragma once
#include <cstdint>

// The bytes that one location of a memory `widthBits` wide takes in a section's data and in the output
// files: the width rounded up to whole bytes (14-bit program words take 2, 8-bit locations 1). Exact for
// every 32-bit width, also one read from a hostile file.
constexpr uint32_t locationBytes(uint32_t widthBits) {
    return widthBits / 8u + (widthBits % 8u != 0 ? 1u : 0u);
}
