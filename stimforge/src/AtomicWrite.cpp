#include "AtomicWrite.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace stimforge {

namespace {

std::string temporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return target + ".tmp" + std::to_string(static_cast<unsigned long long>(stamp) % 1000000007ull) + "_" +
           std::to_string(counter++);
}

} // namespace

bool writeFileAtomically(const std::string& requested, const std::string& bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (requested.empty())
        return false;
    // A link is followed: the file it names is replaced in its own folder, and the link stays.
    std::string path = requested;
    if (fs::is_symlink(requested, ec)) {
        fs::path resolved = fs::weakly_canonical(requested, ec);
        if (ec)
            return false;
        path = resolved.string();
    }
    fs::file_status old = fs::status(path, ec);
    bool replacing = fs::exists(old);
    if (replacing && !fs::is_regular_file(old))
        return false;
    std::string temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporary = temporaryNameFor(path);
        // "x": never reuse a file that happens to exist under the temporary name.
        file = std::fopen(temporary.c_str(), "wbx");
        if (!file && errno != EEXIST)
            break;
    }
    if (!file)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok && !std::ferror(file);
    ok = std::fclose(file) == 0 && ok;
    if (ok && replacing) {
        // The replaced file keeps its permissions.
        fs::permissions(temporary, old.permissions(), ec);
    }
    if (ok) {
        std::filesystem::rename(temporary, path, ec);
        ok = !ec;
    }
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    std::error_code ec;
    // A device may never end and a pipe waits for its writer: only regular files are read.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, file);
        bytes.append(chunk, n);
        if (n < sizeof chunk) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    return ok;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

std::string withExtension(const std::string& path, const std::string& extension) {
    size_t nameStart = path.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t point = path.rfind('.');
    if (point == std::string::npos || point < nameStart)
        return std::string();
    return path.substr(0, point) + extension;
}

} // namespace stimforge
