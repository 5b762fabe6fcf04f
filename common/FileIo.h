#pragma once
// Whole files in and out. Every input is read whole into memory; every output is made whole in memory, or
// piece by piece in a temporary file beside it, and then put in place in one step, so that a file appears
// under its name only complete.
#include "ByteView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Reads a whole regular file into memory. False when it cannot be opened or read, or is no regular file
// (a directory, a device, a pipe), or is too large for the formats' 32-bit positions.
bool readWholeFile(const std::string& fileName, std::vector<uint8_t>& bytes);

// How putting a file in place ended.
struct CommitResult {
    enum Outcome { Done, CannotOpen, CannotWrite };
    Outcome outcome = Done;
    // With CannotWrite: how many of the bytes were stored before the failure.
    uint64_t written = 0;
    explicit operator bool() const { return outcome == Done; }
};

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

// Puts `bytes` in place as the file `target`: a temporary file with a short name beside the target is
// written, closed and checked, then renamed over the target. A target that is a symbolic link is
// followed, and the file it names is replaced in its own folder. An existing target keeps its mode (and
// its owner where that is allowed); a new one gets the mode that the umask leaves of 0666. A target that
// its user may not write, a directory or anything else that is no regular file is refused. Whatever
// fails, the old target stays as it was and no temporary file is left behind, also when the run is ended
// by SIGINT, SIGTERM or SIGHUP meanwhile. The first form reports nothing.
CommitResult putFile(const std::string& target, ByteView bytes);
bool commitFile(const std::string& target, ByteView bytes, const CommitMessages& messages);

// An output made piece by piece and put in place as putFile puts one: open() resolves the target and
// makes the temporary file beside it, refusing what putFile refuses; append() stores the next bytes there
// at once, so that memory does not grow with the output; commit() closes and checks the file and renames
// it over the target. Until commit() succeeds the target stays as it was, and an object destroyed before
// (or a run ended by a signal meanwhile) leaves no temporary file. After a failure every later call gives
// that failure again, and the temporary file is already gone; after commit() the next output begins with
// open().
class StreamedFile {
public:
    StreamedFile();
    ~StreamedFile();
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    CommitResult open(const std::string& target);
    // With CannotWrite, `written` is the offset of the first byte that was not stored.
    CommitResult append(ByteView bytes);
    CommitResult commit();

private:
    struct State;
    std::unique_ptr<State> cState;
};

// Reports a failed result as commitFile does; true for a result without failure.
bool reportCommitResult(const CommitMessages& messages, const CommitResult& result);

// Files that must change as a whole (the two halves of a split HEX image): every file is written and
// checked before any is put in place, and when one cannot be put in place the ones already replaced get
// their old contents back (or are removed when they did not exist before). Reports the first failure.
bool commitFiles(const std::vector<PendingFile>& files);

// Test seam: the function that puts a finished temporary file in place (std::rename unless replaced).
// Returns the previous one.
using RenameFunction = int (*)(const char* from, const char* to);
RenameFunction setRenameFunction(RenameFunction rename);
