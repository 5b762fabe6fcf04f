#pragma once
// The console programs' files: whole-file reading and atomic replacement (FileAccess.h) with names that
// may use '\' between folders, and failures reported through the reporter in each output's own words.
#include "FileAccess.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads a whole regular file into memory. False when it cannot be opened or read, or is no regular file
// (a directory, a device, a pipe), or is too large for the formats' 32-bit positions.
bool readWholeFile(const std::string& fileName, std::vector<uint8_t>& bytes);
bool readWholeFile(const std::string& fileName, FileBytes& bytes);

// The reports of one output file: the operation that reports, the text when the file cannot be created
// or replaced, and the text when the bytes from a given offset on could not be stored.
struct CommitMessages {
    std::string where;
    std::string cannotOpen;
    std::function<std::string(uint64_t offset)> cannotWrite;
};

// One file of a group that changes together.
struct PendingFile {
    std::string target;
    ByteView bytes;
    CommitMessages messages;
};

// putFile, and its failure reported in the output's words.
bool commitFile(const std::string& target, ByteView bytes, const CommitMessages& messages);
// A failed result reported as commitFile reports it; true for a result without failure.
bool reportCommitResult(const CommitMessages& messages, const CommitResult& result);
// putFiles, and the first failure reported.
bool commitFiles(const std::vector<PendingFile>& files);
