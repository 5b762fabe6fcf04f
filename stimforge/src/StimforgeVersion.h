#pragma once
// The component's version strings, as a version resource would carry them.
#include <string>

namespace stimforge {

inline const char* const kFileVersion = "1, 20, 50, 0";
inline const char* const kProductVersion = "1, 20, 50, 0";

// The file version with every blank removed and every comma turned into a point ("1.20.50.0").
std::string printedVersion(const std::string& fileVersion);

} // namespace stimforge
