#pragma once
// Files the builder writes appear under their name only when written completely: the bytes go to a
// temporary file beside the target, checked, closed and then renamed over it. A target that is a link is
// followed; a replaced file keeps its permissions; a target that is no regular file is refused. A failure
// leaves any old file as it was and no temporary file behind.
#include <string>

namespace stimforge {

bool writeFileAtomically(const std::string& path, const std::string& bytes);
// Reads a whole file; false when it cannot be opened or read, or is no regular file (a folder, a device,
// a pipe).
bool readWholeFile(const std::string& path, std::string& bytes);
bool fileExists(const std::string& path);

// The path with the text from the last "." of its file name replaced by `extension` (with its point);
// empty when the file name has no "." (a point in a folder name is no extension).
std::string withExtension(const std::string& path, const std::string& extension);

} // namespace stimforge
