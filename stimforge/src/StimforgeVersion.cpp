/*
 * Builds a dotted version string by copying characters, skipping spaces and replacing commas.
 */
#include "StimforgeVersion.h"

namespace stimforge {

std::string printedVersion(const std::string& fileVersion) {
    std::string out;
    for (char c : fileVersion) {
        if (c == ' ')
            continue;
        out += c == ',' ? '.' : c;
    }
    return out;
}

} // namespace stimforge
