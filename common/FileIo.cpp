#include "FileIo.h"

#include "FileInfo.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>

bool readWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::string fileName = FileInfo::nativeName(name);
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec))
        return false;
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f)
        return false;
    // One read of the size the file says it has; a file that grows meanwhile is read on in chunks.
    std::error_code sizeError;
    uintmax_t expected = std::filesystem::file_size(fileName, sizeError);
    if (!sizeError && expected < (uintmax_t{1} << 32)) {
        bytes.resize(static_cast<size_t>(expected));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
    uint8_t chunk[65536];
    bool ok = !std::ferror(f);
    while (ok && !std::feof(f)) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        ok = !std::ferror(f);
    }
    std::fclose(f);
    return ok;
}

namespace {

std::string temporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return target + ".tmp" + std::to_string(static_cast<unsigned long long>(stamp) % 1000000007ull) + "_" +
           std::to_string(counter++);
}

} // namespace

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(const std::string& targetName) {
    discard();
    const std::string target = FileInfo::nativeName(targetName);
    cTarget = target;
    std::error_code ec;
    if (target.empty() || std::filesystem::is_directory(target, ec))
        return false;
    for (int attempt = 0; attempt < 16 && !cFile; ++attempt) {
        cTempName = temporaryNameFor(target);
        // "x": never reuse a file that happens to exist under the temporary name.
        cFile = std::fopen(cTempName.c_str(), "wbx");
        if (!cFile && errno != EEXIST)
            break;
    }
    if (!cFile) {
        cTempName.clear();
        return false;
    }
    std::setvbuf(cFile, nullptr, _IOFBF, 1 << 16);
    return true;
}

bool AtomicFile::commit() {
    if (!cFile)
        return false;
    bool ok = std::fflush(cFile) == 0 && !std::ferror(cFile);
    ok = std::fclose(cFile) == 0 && ok;
    cFile = nullptr;
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(cTempName, cTarget, ec);
        ok = !ec;
    }
    if (!ok)
        std::remove(cTempName.c_str());
    cTempName.clear();
    return ok;
}

void AtomicFile::discard() {
    if (cFile) {
        std::fclose(cFile);
        cFile = nullptr;
    }
    if (!cTempName.empty()) {
        std::remove(cTempName.c_str());
        cTempName.clear();
    }
}

bool writeWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    AtomicFile out;
    if (!out.open(fileName))
        return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size())
        return false;
    return out.commit();
}
