/*
 * Reduces the shared file layer's results to plain success or failure, and adds path helpers that
 * answer with false or empty text.
 */
#include "AtomicWrite.h"

#include "FileAccess.h"

#include <filesystem>

namespace stimforge {

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    return static_cast<bool>(putFile(path, std::string_view(bytes)));
}

bool readWholeFile(const std::string& path, std::string& bytes, uint64_t limit) {
    return static_cast<bool>(readFile(path, bytes, limit));
}

bool fileExists(const std::string& path) {
    // The error_code overload makes a failed lookup count as false instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

std::string withExtension(const std::string& path, const std::string& extension) {
    size_t nameStart = path.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t point = path.rfind('.');
    // For "a.b/run" the point at 1 lies before nameStart 4, so the result is empty.
    if (point == std::string::npos || point < nameStart)
        return std::string();
    return path.substr(0, point) + extension;
}

} // namespace stimforge
