/*
 * Hands names, with each '\' made '/', to readFile, putFile and putFiles, and reduces their
 * results to a bool. A failed write is reported here before false is returned. A failed read
 * returns false with no report, so its caller has to say what went wrong.
 */
#include "FileIo.h"

#include "FileInfo.h"
#include "ReadingNote.h"
#include "UtError.h"

#include <climits>
#include <new>

namespace {

bool reported(const CommitMessages& messages, const CommitResult& result) {
    if (result)
        return true;
    // An empty cannotWrite must not be called, as std::function would throw, so cannotOpen serves
    // then too.
    bool writeFailed = result.outcome == CommitResult::CannotWrite && messages.cannotWrite;
    Error::report(Error::error, messages.where,
                  writeFailed ? messages.cannotWrite(result.written) : messages.cannotOpen);
    return false;
}

// A file too large for memory is no file that cannot be opened: it ends the run with its own message.
template <class Buffer> bool readWhole(const std::string& name, Buffer& bytes) {
    ReadingNote note(name);
    // A file of 4294967295 bytes is still taken; one byte more gives TooLarge, hence false.
    FileRead read = readFile(FileInfo::nativeName(name), bytes, UINT32_MAX);
    if (read.outcome == FileRead::NoMemory)
        throw std::bad_alloc();
    return static_cast<bool>(read);
}

} // namespace

bool readWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
    return readWhole(name, bytes);
}

bool readWholeFile(const std::string& name, FileBytes& bytes) {
    return readWhole(name, bytes);
}

bool commitFile(const std::string& target, ByteView bytes, const CommitMessages& messages) {
    return reported(messages, putFile(FileInfo::nativeName(target), bytes));
}

bool reportCommitResult(const CommitMessages& messages, const CommitResult& result) {
    return reported(messages, result);
}

bool commitFiles(const std::vector<PendingFile>& files) {
    std::vector<PendingBytes> pending;
    pending.reserve(files.size());
    for (const PendingFile& file : files)
        pending.push_back({FileInfo::nativeName(file.target), file.bytes});
    GroupResult group = putFiles(pending);
    // pending keeps the order of files, so failed indexes both; it is read only after a failure.
    return group || reported(files[group.failed].messages, group.result);
}
