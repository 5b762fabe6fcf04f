/*
 * Stores each stream as a file of the same name in one folder. Reading, writing and looking up all
 * pass the name through isStreamName before a path is built from it.
 */
#include "FileStorage.h"

#include "AtomicWrite.h"
#include "FileAccess.h"
#include "KeyStore.h"

#include <filesystem>

namespace stimforge {

namespace {

// Stream names are the control's own ("StimfrgStream"); nothing that could leave the folder.
bool isStreamName(const std::string& name) {
    // "a/b" and ".." are refused, while "a..b" passes, as it still names a file within the folder.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

} // namespace

std::string FileStorage::defaultFolder() {
    std::string store = KeyStore::defaultPath();
    if (store.empty())
        return std::string();
    // The state folder lies beside the key store's file: /a/b/keys gives /a/b/state.
    return std::filesystem::path(store).parent_path().string() + "/state";
}

bool FileStorage::hasStream(const std::string& name) const {
    std::error_code ec;
    return isStreamName(name) && std::filesystem::is_regular_file(streamPath(name), ec);
}

std::optional<std::string> FileStorage::readStream(const std::string& name, size_t limit) {
    std::string bytes;
    if (!isStreamName(name) || !readFileStart(streamPath(name), bytes, limit))
        return std::nullopt;
    return bytes;
}

bool FileStorage::writeStream(const std::string& name, const std::string& bytes) {
    // With an empty folder streamPath would yield "/name", a file in the root directory.
    if (cFolder.empty() || !isStreamName(name))
        return false;
    std::error_code ec;
    // The error is not looked at here; the result of the write decides what the caller gets.
    std::filesystem::create_directories(cFolder, ec);
    return writeFileAtomically(streamPath(name), bytes);
}

} // namespace stimforge
