#include "TextFile.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

bool readTextFile(const std::string& path, std::string& text, std::string& error, size_t limit) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        error = "the file does not exist";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        error = "it is not a regular file";
        return false;
    }
    uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        error = "its size cannot be read";
        return false;
    }
    if (size > limit) {
        error = "it is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "it cannot be opened for reading";
        return false;
    }
    text.assign(static_cast<size_t>(size), '\0');
    if (size > 0 && !in.read(text.data(), static_cast<std::streamsize>(size))) {
        error = "it cannot be read";
        return false;
    }
    return true;
}

namespace {

// A short name of fixed length beside the target, unlikely to meet another writer's.
fs::path temporaryNameBeside(const fs::path& target) {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<unsigned> digit(0, 35);
    std::string name = ".bw";
    for (int i = 0; i < 8; ++i) {
        unsigned d = digit(generator);
        name += static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    }
    return target.parent_path() / (name + ".tmp");
}

} // namespace

bool writeTextFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const fs::path target(path);
    const fs::path temporary = temporaryNameBeside(target);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "it cannot be opened for writing";
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            error = "it cannot be written";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        error = "it cannot be replaced (" + ec.message() + ")";
        return false;
    }
    return true;
}

bool removeFileIfPresent(const std::string& path, std::string& error) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}
