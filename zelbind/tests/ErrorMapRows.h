#pragma once
// The rows of the error map, as the regions write them, for the tests that read the map a failed link
// leaves.
#include <cstdio>
#include <string>

inline std::string row(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                       const std::string& e, const std::string& f) {
    char text[256];
    std::snprintf(text, sizeof text, "%10s %10s %10s %20s %10s %10s\r\n", a.c_str(), b.c_str(), c.c_str(),
                  d.c_str(), e.c_str(), f.c_str());
    return text;
}

// The two lines that head every group of regions with something to list.
inline const std::string HEADINGS =
    row("Memory", "Start", "End", "Section", "Address", "Size(Bytes)") +
    row("---------", "---------", "---------", "---------", "---------", "---------");
