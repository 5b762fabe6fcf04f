#pragma once
// The component's version strings in the form the module-information entry stores them, four numbers
// separated by commas; workbooks and TSL files carry the file version printed with points.
#include <string>

namespace stimforge {

inline const char* const kFileVersion = "1, 20, 50, 0";
inline const char* const kProductVersion = "1, 20, 50, 0";

// The file version with every blank removed and every comma turned into a point ("1.20.50.0").
std::string printedVersion(const std::string& fileVersion);

} // namespace stimforge
