#include "ProjectPath.h"

namespace stimforge {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// "/x", "\\server\x" and "C:\x" (or "C:/x") name a file from a root; a single leading "\" is the older
// stored form of a name inside the project.
bool isAbsolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return true;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
        return true;
    bool drive = path.size() >= 3 &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                 path[1] == ':' && isSeparator(path[2]);
    return drive;
}

} // namespace

std::string pathRelativeToProject(const std::string& path, const std::string& projectDir) {
    if (projectDir.empty() || path.size() <= projectDir.size() ||
        path.compare(0, projectDir.size(), projectDir) != 0)
        return path;
    size_t rest = projectDir.size();
    // Only at a folder boundary: the folder's own trailing separator, or one right after it.
    if (!isSeparator(projectDir.back())) {
        if (!isSeparator(path[rest]))
            return path;
        ++rest;
    }
    return rest < path.size() ? path.substr(rest) : path;
}

std::string resolveProjectPath(const std::string& stored, const std::string& projectDir) {
    if (stored.empty() || projectDir.empty() || isAbsolute(stored))
        return stored;
    size_t start = 0;
    while (start < stored.size() && isSeparator(stored[start]))
        ++start;
    std::string joined = projectDir;
    if (!isSeparator(joined.back()))
        joined += '/';
    for (size_t i = start; i < stored.size(); ++i)
        joined += stored[i] == '\\' ? '/' : stored[i];
    return joined;
}

} // namespace stimforge
