#include "TextFile.h"

#include "FileAccess.h"

#include <filesystem>
#include <system_error>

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

bool removeFileIfPresent(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}
