#pragma once
// File names the Register Injection and Register Trace pages keep: inside the project's folder they are
// stored relative to it, so that a project can move; the stored text is resolved against the folder again
// when a file dialog opens on it. Both "/" and "\" separate folders.
#include <string>

namespace stimforge {

// `path` relative to `projectDir` when it lies inside that folder (the separator after the folder
// dropped); otherwise, also for "/p/proj2/x" under "/p/proj", the path unchanged.
std::string pathRelativeToProject(const std::string& path, const std::string& projectDir);

// A stored file name as a path to open: relative names (also the older form that keeps the separator,
// "\data.txt") are taken inside `projectDir`; absolute ones stay as they are.
std::string resolveProjectPath(const std::string& stored, const std::string& projectDir);

} // namespace stimforge
