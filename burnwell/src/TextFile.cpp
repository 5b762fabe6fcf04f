#include "TextFile.h"

#include "FileAccess.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

bool readTextFile(const std::string& path, std::string& text, std::string& error, size_t limit) {
    FileRead read = readFile(path, text, limit);
    if (!read)
        error = read.reason();
    return static_cast<bool>(read);
}

bool writeTextFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    CommitResult result = putFile(path, std::string_view(text));
    if (!result)
        error = result.reason();
    return static_cast<bool>(result);
}

// A folder under the file's name is no file to remove: it stays, and saying so is the failure.
bool removeFileIfPresent(const std::string& path, std::string& error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    error = std::error_code(errno, std::generic_category()).message();
    return false;
}
