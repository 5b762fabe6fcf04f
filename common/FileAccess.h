#pragma once
// Whole files in and out, for every program. An input is read whole into memory, up to a size its reader
// sets; an output is made whole in memory and then put in place in one step, so that a file appears under
// its name only complete. Names are taken as they are given; nothing here prints or ends the program.
#include "ByteView.h"
#include "LineAlignedBytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How reading a file ended.
struct FileRead {
    enum Outcome { Done, Missing, NotRegular, TooLarge, CannotOpen, CannotRead, NoMemory };
    Outcome outcome = Done;
    // With TooLarge: the most the reader takes.
    uint64_t limit = 0;
    explicit operator bool() const { return outcome == Done; }
    // Why the file was not read, for a message: "it is larger than 4194304 bytes".
    std::string reason() const;
};

// The file a name reached when it was read, so that it can be told apart from others without asking the
// system again.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t node = 0;
    bool known = false;
};

// A file's bytes as read, in room that is not made zero first and starts at a cache line, so that reading a
// file of megabytes costs its copy alone and at its full speed.
class FileBytes {
public:
    FileBytes() = default;
    // A moved-from buffer is left empty, not with a size and no bytes.
    FileBytes(FileBytes&& other) noexcept
        : cBytes(std::move(other.cBytes)), cSize(std::exchange(other.cSize, 0)),
          cIdentity(std::exchange(other.cIdentity, FileIdentity())) {}
    FileBytes& operator=(FileBytes&& other) noexcept {
        cBytes = std::move(other.cBytes);
        cSize = std::exchange(other.cSize, 0);
        cIdentity = std::exchange(other.cIdentity, FileIdentity());
        return *this;
    }

    const uint8_t* data() const { return cBytes.data(); }
    uint8_t* data() { return cBytes.data(); }
    size_t size() const { return cSize; }
    bool empty() const { return cSize == 0; }
    void clear() {
        cBytes = LineAlignedBytes();
        cSize = 0;
        cIdentity = FileIdentity();
    }
    // Room for `size` bytes, whatever they were before; false when memory has none.
    bool makeRoom(size_t size);
    // The first `size` bytes stay, the rest is dropped.
    void keepFirst(size_t size) { cSize = size < cSize ? size : cSize; }
    // The file the bytes were read from.
    const FileIdentity& identity() const { return cIdentity; }
    void setIdentity(const FileIdentity& identity) { cIdentity = identity; }

private:
    LineAlignedBytes cBytes;
    size_t cSize = 0;
    FileIdentity cIdentity;
};

// Whether the system takes the name whole: its calls end a name at a NUL byte, so that a name holding
// one (from a command file, say) would reach the file its first part names. Such a name names no file.
bool isWholeSystemName(std::string_view name);

// Reads a whole regular file of at most `limit` bytes. A name that is no whole system name is missing. A
// device, a pipe or a directory is refused without waiting for it; a file larger than the limit is refused
// without reading it, and so is one whose bytes cannot be held in memory. `bytes` is left empty whenever the
// outcome is not Done.
FileRead readFile(const std::string& name, std::string& bytes, uint64_t limit);
FileRead readFile(const std::string& name, std::vector<uint8_t>& bytes, uint64_t limit);
FileRead readFile(const std::string& name, FileBytes& bytes, uint64_t limit);
// The first `count` bytes of a regular file, or all of a shorter one; the rest is never read.
FileRead readFileStart(const std::string& name, std::string& bytes, uint64_t count);

// How putting a file in place ended.
struct CommitResult {
    enum Outcome { Done, CannotOpen, CannotWrite };
    Outcome outcome = Done;
    // With CannotWrite: how many of the bytes were stored before the failure.
    uint64_t written = 0;
    // The system's error number of the step that failed (EACCES for a target that may not be written),
    // or 0.
    int systemError = 0;
    explicit operator bool() const { return outcome == Done; }
    // Why the file was not written, for a message: "it cannot be written (No space left on device)".
    std::string reason() const;
};

// Puts `bytes` in place as the file `target`: a temporary file with a short name beside the target is
// written, closed and checked, then renamed over the target. A target that is a symbolic link is
// followed, and the file it names is replaced in its own folder. An existing target keeps its mode (and
// its owner where that is allowed); a new one gets the mode that the umask leaves of 0666. A target that
// its user may not write, a directory or anything else that is no regular file is refused. Whatever
// fails, the old target stays as it was and no temporary file is left behind, also when the run is ended
// by SIGINT, SIGTERM or SIGHUP or by exit() meanwhile. A write past the file size limit fails as on a full
// disk: the SIGXFSZ that would end the run there is held off while the file is written, unless the run
// handles it itself.
CommitResult putFile(const std::string& target, ByteView bytes);
CommitResult putFile(const std::string& target, std::string_view text);

// An output made piece by piece and put in place as putFile puts one: open() resolves the target and
// makes the temporary file beside it, refusing what putFile refuses; append() stores the next bytes there
// at once, so that memory does not grow with the output; commit() closes and checks the file and renames
// it over the target. Until commit() succeeds the target stays as it was, and an object destroyed before
// (or a run ended by a signal or by exit() meanwhile) leaves no temporary file. After a failure every later
// call gives that failure again, and the temporary file is already gone; after commit() the next output
// begins with open().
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

// One file of a group that changes together.
struct PendingBytes {
    std::string target;
    ByteView bytes;
};

// How putting a group in place ended: the first file that failed and how.
struct GroupResult {
    size_t failed = 0;
    CommitResult result;
    explicit operator bool() const { return static_cast<bool>(result); }
};

// Files that must change as a whole (the two halves of a split HEX image): every file is written and
// checked before any is put in place, and when one cannot be put in place the ones already replaced get
// their old contents back (or are removed when they did not exist before).
GroupResult putFiles(const std::vector<PendingBytes>& files);

// The name made absolute, with the links of its existing folders followed: one key for a file however
// it is reached, made or not.
std::string placeOfFile(const std::string& name);

// The file that writing through one name would replace, found once, so that asking it of many other
// names costs one look at each.
class WrittenPlace {
public:
    explicit WrittenPlace(const std::string& name);
    // Whether the other name reaches the same file: both reach one existing file (through any spelling,
    // symbolic link or second hard link), or neither exists and both lead to one place once the links of
    // their folders, and any link that names a file not made yet, are followed.
    bool reaches(const std::string& other) const;
    // Whether it is the file that was read, known by its identity alone.
    bool isFile(const FileIdentity& file) const {
        return cExists && file.known && file.device == cDevice && file.node == cNode;
    }

private:
    bool cExists = false;
    uint64_t cDevice = 0;
    uint64_t cNode = 0;
    // Where a file not made yet would be made.
    std::string cPlace;
};

// WrittenPlace(first).reaches(second), and false for an empty name.
bool reachOneFile(const std::string& first, const std::string& second);

// Test seam: the function that puts a finished temporary file in place (std::rename unless replaced).
// Returns the previous one.
using RenameFunction = int (*)(const char* from, const char* to);
RenameFunction setRenameFunction(RenameFunction rename);
