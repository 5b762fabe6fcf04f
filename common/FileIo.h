#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads a whole file into memory. False when it cannot be opened or read.
bool readWholeFile(const std::string& fileName, std::vector<uint8_t>& bytes);

// An output file that appears under its name only when it was written completely: the bytes go to a
// temporary file beside the target, which replaces the target on commit. An AtomicFile that is destroyed
// without a successful commit removes its temporary file and leaves any old target untouched.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Opens the temporary file for binary writing; false when that is not possible.
    bool open(const std::string& target);
    std::FILE* file() const { return cFile; }

    // Flushes, closes and renames; false when any of it failed (the temporary file is then removed).
    bool commit();
    void discard();

    const std::string& target() const { return cTarget; }

private:
    std::string cTarget;
    std::string cTempName;
    std::FILE* cFile = nullptr;
};

// Writes `bytes` to `fileName` through an AtomicFile.
bool writeWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes);
