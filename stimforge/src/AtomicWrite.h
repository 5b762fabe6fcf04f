#pragma once
// The builder's files on the shared file layer (FileAccess.h): a file appears under its name only when
// written completely, a link is written through, a replaced file keeps its mode, and a file the user may
// not write or that is no regular file is refused; a failure leaves any old file as it was and no
// temporary file behind.
#include <cstdint>
#include <string>

namespace stimforge {

bool writeFileAtomically(const std::string& path, const std::string& bytes);
// Reads a whole regular file of at most `limit` bytes; false when it is no regular file (a folder, a
// device, a pipe), is larger, or cannot be read or held in memory.
bool readWholeFile(const std::string& path, std::string& bytes, uint64_t limit = UINT32_MAX);
bool fileExists(const std::string& path);

// The path with the text from the last "." of its file name replaced by `extension` (with its point);
// empty when the file name has no "." (a point in a folder name is no extension).
std::string withExtension(const std::string& path, const std::string& extension);

} // namespace stimforge
