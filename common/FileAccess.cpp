#include "FileAccess.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : cFd(fd) {}
    ~FileDescriptor() {
        if (cFd >= 0)
            ::close(cFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return cFd; }
    // Closes now; false when the system reports that not everything reached the file.
    bool close() {
        int fd = cFd;
        cFd = -1;
        return ::close(fd) == 0;
    }

private:
    int cFd;
};

std::string withSystemError(std::string text, int systemError) {
    if (systemError != 0)
        text += std::string(" (") + std::strerror(systemError) + ")";
    return text;
}

} // namespace

// ------------------------------------------------------------------------------------------------ reading

std::string FileRead::reason() const {
    switch (outcome) {
    case Done:
        return std::string();
    case Missing:
        return "the file does not exist";
    case NotRegular:
        return "it is not a regular file";
    case TooLarge:
        return "it is larger than " + std::to_string(limit) + " bytes";
    case CannotOpen:
        return "it cannot be opened for reading";
    case CannotRead:
        return "it cannot be read";
    case NoMemory:
        return "there is not enough memory to read it";
    }
    return std::string();
}

bool FileBytes::makeRoom(size_t size) {
    clear();
    try {
        cBytes = LineAlignedBytes(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    cSize = size;
    return true;
}

namespace {

template <class Buffer> bool makeRoom(Buffer& bytes, size_t size) {
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool makeRoom(FileBytes& bytes, size_t size) {
    return bytes.makeRoom(size);
}

template <class Buffer> void keepFirst(Buffer& bytes, size_t size) {
    bytes.resize(size);
}

void keepFirst(FileBytes& bytes, size_t size) {
    bytes.keepFirst(size);
}

template <class Buffer> void keepIdentity(Buffer&, const struct stat&) {}

void keepIdentity(FileBytes& bytes, const struct stat& info) {
    bytes.setIdentity({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true});
}

// Reads `name` into `bytes`: all of it when `whole`, refusing a file above `limit`; else its first
// `limit` bytes. The bytes are copied, not mapped: a mapped file that another program shortens meanwhile
// ends the run with SIGBUS at the first page past its new end, and mapping saved little (0.3 ms of the
// 14 ms that the COD converter takes for its 4 MB executable).
template <class Buffer>
FileRead readInto(const std::string& name, Buffer& bytes, uint64_t limit, bool whole) {
    bytes.clear();
    if (!isWholeSystemName(name))
        return {FileRead::Missing};
    // Non-blocking, so that opening a pipe does not wait for a writer; it is refused just after.
    FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return {errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::CannotOpen};
    struct stat info;
    if (::fstat(file.get(), &info) != 0)
        return {FileRead::CannotRead};
    if (!S_ISREG(info.st_mode))
        return {FileRead::NotRegular};
    // The size the file had when it was opened; what it grows by meanwhile is not read.
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > limit) {
        if (whole)
            return {FileRead::TooLarge, limit};
        size = limit;
    }
    if (!makeRoom(bytes, static_cast<size_t>(size)))
        return {FileRead::NoMemory};
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            return {FileRead::CannotRead};
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    keepFirst(bytes, done);
    keepIdentity(bytes, info);
    return {};
}

} // namespace

bool isWholeSystemName(std::string_view name) {
    return name.find('\0') == std::string_view::npos;
}

FileRead readFile(const std::string& name, std::string& bytes, uint64_t limit) {
    return readInto(name, bytes, limit, true);
}

FileRead readFile(const std::string& name, std::vector<uint8_t>& bytes, uint64_t limit) {
    return readInto(name, bytes, limit, true);
}

FileRead readFile(const std::string& name, FileBytes& bytes, uint64_t limit) {
    return readInto(name, bytes, limit, true);
}

FileRead readFileStart(const std::string& name, std::string& bytes, uint64_t count) {
    return readInto(name, bytes, count, false);
}

// ------------------------------------------------------------------------- files removed on a signal

namespace {

// Paths that a signal ending the run must clean up: temporary files to remove, and replaced files to put
// back from their saved copies. Plain arrays, so that the handler touches nothing but them.
struct PendingPath {
    // Held: taken by an object that has nothing to clean up yet.
    enum Action : int { Free = 0, Held, Remove, Restore };
    volatile sig_atomic_t action = Free;
    char path[PATH_MAX];
    char restoreTo[PATH_MAX];
};

constexpr int MAX_PENDING = 8;
PendingPath gPending[MAX_PENDING];
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]];

void cleanUpPending() {
    for (PendingPath& pending : gPending) {
        if (pending.action == PendingPath::Remove)
            ::unlink(pending.path);
        else if (pending.action == PendingPath::Restore && ::rename(pending.path, pending.restoreTo) == 0)
            // A second name of a target not replaced yet is renamed onto the same file, which leaves
            // both names: the second one goes.
            ::unlink(pending.path);
        pending.action = PendingPath::Free;
    }
}

// A fatal error ends the run through exit() without destroying the objects still alive, among them an
// output being written: what it left pending is cleaned up as after a signal.
extern "C" void cleanUpAtExit() {
    cleanUpPending();
}

extern "C" void cleanUpAndEnd(int signal) {
    cleanUpPending();
    for (size_t k = 0; k < sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]; ++k) {
        if (CLEANUP_SIGNALS[k] != signal)
            continue;
        // Whoever handled the signal before goes on as it would have; else the run ends by the signal.
        ::sigaction(signal, &gPrevious[k], nullptr);
        if (gPrevious[k].sa_handler != SIG_DFL && gPrevious[k].sa_handler != SIG_IGN &&
            !(gPrevious[k].sa_flags & SA_SIGINFO)) {
            gPrevious[k].sa_handler(signal);
            return;
        }
        ::raise(signal);
    }
}

void installCleanupHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(cleanUpAtExit);
    for (size_t k = 0; k < sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]; ++k) {
        struct sigaction previous;
        if (::sigaction(CLEANUP_SIGNALS[k], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue; // a run started to ignore the signal keeps ignoring it
        gPrevious[k] = previous;
        struct sigaction action {};
        action.sa_handler = cleanUpAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(CLEANUP_SIGNALS[k], &action, nullptr);
    }
}

// One entry of the table for as long as the object lives, taken at once: objects made together (the
// temporary files of a group) would otherwise all take the first free one, and a signal would clean up
// after the last of them only.
class PendingEntry {
public:
    PendingEntry() {
        installCleanupHandlers();
        for (PendingPath& pending : gPending)
            if (pending.action == PendingPath::Free) {
                pending.action = PendingPath::Held;
                cEntry = &pending;
                return;
            }
    }
    ~PendingEntry() {
        if (cEntry)
            cEntry->action = PendingPath::Free;
    }
    PendingEntry(const PendingEntry&) = delete;
    PendingEntry& operator=(const PendingEntry&) = delete;

    void remove(const std::string& path) { set(PendingPath::Remove, path, ""); }
    void restore(const std::string& saved, const std::string& target) {
        set(PendingPath::Restore, saved, target);
    }
    void clear() {
        if (cEntry)
            cEntry->action = PendingPath::Held;
    }

private:
    void set(PendingPath::Action action, const std::string& path, const std::string& restoreTo) {
        if (!cEntry || path.size() >= PATH_MAX || restoreTo.size() >= PATH_MAX)
            return;
        cEntry->action = PendingPath::Held;
        std::memcpy(cEntry->path, path.c_str(), path.size() + 1);
        std::memcpy(cEntry->restoreTo, restoreTo.c_str(), restoreTo.size() + 1);
        cEntry->action = action;
    }

    PendingPath* cEntry = nullptr;
};

// --------------------------------------------------------------------------------------------- writing

RenameFunction gRename = std::rename;

std::string folderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that writing `name` replaces: symbolic links followed to the file they name.
struct Target {
    std::string path;
    bool exists = false;
    struct stat info {};
};

// False, with the system's error number in `error`, when the target may not be replaced.
bool resolveTarget(const std::string& name, Target& target, int& error) {
    std::string path = name;
    error = ENOENT;
    if (path.empty())
        return false;
    for (int links = 0; links < 40; ++links) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                error = errno;
                return false;
            }
            target.path = path;
            return true;
        }
        if (S_ISLNK(info.st_mode)) {
            char text[PATH_MAX];
            ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
            if (n <= 0) {
                error = errno;
                return false;
            }
            std::string link(text, static_cast<size_t>(n));
            path = link[0] == '/' ? link : folderOf(path) + "/" + link;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            error = 0;
            return false;
        }
        // A file that nobody may write is not replaced, nor one that this user may not write.
        if ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
            error = EACCES;
            return false;
        }
        target.path = path;
        target.exists = true;
        target.info = info;
        return true;
    }
    error = ELOOP;
    return false;
}

mode_t modeOfNewFiles() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// While a file is written, a size limit of the run (the shell's ulimit -f) fails the write with EFBIG, as a
// full disk does, instead of its signal ending the run with the failure unsaid and the temporary file left
// behind. A handler of the program's own is left in place.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        cHeld = ::sigaction(SIGXFSZ, nullptr, &cPrevious) == 0 && !(cPrevious.sa_flags & SA_SIGINFO) &&
                cPrevious.sa_handler == SIG_DFL && ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
    }
    ~FileSizeSignalHeld() {
        if (cHeld)
            ::sigaction(SIGXFSZ, &cPrevious, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

private:
    struct sigaction cPrevious {};
    bool cHeld = false;
};

// A temporary file beside its target, written whole and closed, removed again unless it was put in place.
class TemporaryFile {
public:
    CommitResult create(const Target& target) {
        std::string name = folderOf(target.path) + "/.zelXXXXXX";
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return {CommitResult::CannotOpen, 0, errno};
        cName = name;
        cPending.remove(cName);
        cFile = std::make_unique<FileDescriptor>(fd);
        if (target.exists) {
            // The owner cannot be kept by most users, and then the file is simply theirs; its group can be
            // kept by a member of it, so that the mode of before opens it to the same people.
            if (::fchown(fd, target.info.st_uid, target.info.st_gid) != 0)
                (void)!::fchown(fd, static_cast<uid_t>(-1), target.info.st_gid);
            ::fchmod(fd, target.info.st_mode & 07777);
        } else {
            ::fchmod(fd, modeOfNewFiles());
        }
        return {};
    }

    CommitResult append(ByteView bytes) {
        const FileSizeSignalHeld held;
        uint64_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(cFile->get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {CommitResult::CannotWrite, cWritten + done, n < 0 ? errno : ENOSPC};
            done += static_cast<uint64_t>(n);
        }
        cWritten += done;
        return {};
    }

    CommitResult close() {
        if (!cFile->close())
            return {CommitResult::CannotWrite, cWritten ? cWritten - 1 : 0, errno};
        return {};
    }

    CommitResult write(const Target& target, ByteView bytes) {
        CommitResult result = create(target);
        if (result)
            result = append(bytes);
        return result ? close() : result;
    }

    // Renames the file over its target; false leaves the target as it was.
    bool putInPlace(const Target& target) {
        errno = 0;
        if (gRename(cName.c_str(), target.path.c_str()) != 0)
            return false;
        cName.clear();
        cPending.clear();
        return true;
    }

    ~TemporaryFile() {
        cFile.reset();
        if (!cName.empty())
            ::unlink(cName.c_str());
    }

private:
    std::string cName;
    std::unique_ptr<FileDescriptor> cFile;
    uint64_t cWritten = 0;
    PendingEntry cPending;
};

// A second name for a file about to be replaced, under which its old contents stay until the change
// is complete.
class SavedOriginal {
public:
    bool save(const Target& target) {
        std::string name = folderOf(target.path) + "/.zelXXXXXX";
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(name.c_str());
        // A hard link keeps the target in place meanwhile; where the file system has none, the target is
        // moved aside for the moment it takes to put the new file in its place.
        if (::link(target.path.c_str(), name.c_str()) != 0 &&
            ::rename(target.path.c_str(), name.c_str()) != 0)
            return false;
        cName = name;
        cTarget = target.path;
        cPending.restore(cName, cTarget);
        return true;
    }

    // The old contents back under the target's name. When the second name is a hard link of a target
    // that was not replaced, the rename does nothing and the link is removed.
    void putBack() {
        if (cName.empty())
            return;
        ::rename(cName.c_str(), cTarget.c_str());
        ::unlink(cName.c_str());
        cName.clear();
        cPending.clear();
    }

    // A target that did not exist is about to be made: a signal before the whole group is in place
    // removes it again, as a failure does.
    void removeOnSignal(const std::string& target) { cPending.remove(target); }

    // The change is complete: the old contents are no longer needed, not even after a signal, and a file
    // made new stays.
    void discard() {
        if (!cName.empty())
            cPending.remove(cName);
        else
            cPending.clear();
    }

    ~SavedOriginal() {
        if (!cName.empty())
            ::unlink(cName.c_str());
    }

private:
    std::string cName;
    std::string cTarget;
    PendingEntry cPending;
};

} // namespace

std::string CommitResult::reason() const {
    switch (outcome) {
    case Done:
        return std::string();
    case CannotOpen:
        return withSystemError("it cannot be opened for writing", systemError);
    case CannotWrite:
        return withSystemError("it cannot be written", systemError);
    }
    return std::string();
}

CommitResult putFile(const std::string& name, ByteView bytes) {
    Target target;
    int error = 0;
    if (!resolveTarget(name, target, error))
        return {CommitResult::CannotOpen, 0, error};
    TemporaryFile file;
    CommitResult result = file.write(target, bytes);
    if (!result)
        return result;
    if (!file.putInPlace(target))
        return {CommitResult::CannotOpen, 0, errno};
    return {};
}

CommitResult putFile(const std::string& target, std::string_view text) {
    return putFile(target, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

GroupResult putFiles(const std::vector<PendingBytes>& files) {
    const size_t count = files.size();
    std::vector<Target> targets(count);
    std::vector<TemporaryFile> temporaries(count);
    for (size_t k = 0; k < count; ++k) {
        int error = 0;
        if (!resolveTarget(files[k].target, targets[k], error))
            return {k, {CommitResult::CannotOpen, 0, error}};
        CommitResult written = temporaries[k].write(targets[k], files[k].bytes);
        if (!written)
            return {k, written};
    }
    // Every file but the last keeps its old contents under a second name until all are in place.
    std::vector<SavedOriginal> originals(count);
    for (size_t k = 0; k + 1 < count; ++k)
        if (targets[k].exists && !originals[k].save(targets[k]))
            return {k, {CommitResult::CannotOpen, 0, errno}};
    for (size_t k = 0; k < count; ++k) {
        if (!targets[k].exists && k + 1 < count)
            originals[k].removeOnSignal(targets[k].path);
        if (temporaries[k].putInPlace(targets[k]))
            continue;
        const int error = errno;
        for (size_t other = 0; other < count; ++other) {
            if (targets[other].exists)
                originals[other].putBack();
            else if (other < k)
                ::unlink(targets[other].path.c_str());
        }
        return {k, {CommitResult::CannotOpen, 0, error}};
    }
    for (SavedOriginal& original : originals)
        original.discard();
    return {};
}

struct StreamedFile::State {
    Target target;
    std::optional<TemporaryFile> file;
    CommitResult result = {CommitResult::CannotOpen, 0, 0};

    // The first failure stays, and the temporary file goes at once.
    CommitResult keep(CommitResult outcome) {
        result = outcome;
        if (!result)
            file.reset();
        return result;
    }
};

StreamedFile::StreamedFile() : cState(std::make_unique<State>()) {}
StreamedFile::~StreamedFile() = default;

CommitResult StreamedFile::open(const std::string& target) {
    cState = std::make_unique<State>();
    int error = 0;
    if (!resolveTarget(target, cState->target, error))
        return cState->keep({CommitResult::CannotOpen, 0, error});
    cState->file.emplace();
    return cState->keep(cState->file->create(cState->target));
}

CommitResult StreamedFile::append(ByteView bytes) {
    if (!cState->result)
        return cState->result;
    return cState->keep(cState->file->append(bytes));
}

CommitResult StreamedFile::commit() {
    if (!cState->result || !cState->keep(cState->file->close()))
        return cState->result;
    if (!cState->file->putInPlace(cState->target))
        return cState->keep({CommitResult::CannotOpen, 0, errno});
    // The file is in place; another output begins with open().
    cState->file.reset();
    cState->result = {CommitResult::CannotOpen, 0, 0};
    return {};
}

RenameFunction setRenameFunction(RenameFunction rename) {
    RenameFunction previous = gRename;
    gRename = rename ? rename : std::rename;
    return previous;
}

std::string placeOfFile(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
    const std::filesystem::path place = std::filesystem::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : place).string();
}

namespace {

// The name that writing `name` makes or replaces: a symbolic link followed to the name it gives, also
// when that file is not made yet. A chain that cannot be followed leaves the last name reached.
std::string linkTarget(const std::string& name) {
    std::string path = name;
    for (int links = 0; links < 40; ++links) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        char text[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
        if (n <= 0)
            return path;
        std::string link(text, static_cast<size_t>(n));
        path = link[0] == '/' ? link : folderOf(path) + "/" + link;
    }
    return path;
}

} // namespace

WrittenPlace::WrittenPlace(const std::string& name) {
    struct stat info;
    if (!name.empty() && ::stat(name.c_str(), &info) == 0) {
        cExists = true;
        cDevice = static_cast<uint64_t>(info.st_dev);
        cNode = static_cast<uint64_t>(info.st_ino);
    } else if (!name.empty()) {
        cPlace = placeOfFile(linkTarget(name));
    }
}

bool WrittenPlace::reaches(const std::string& other) const {
    if (other.empty() || (!cExists && cPlace.empty()))
        return false;
    struct stat info;
    if (::stat(other.c_str(), &info) == 0)
        return cExists && static_cast<uint64_t>(info.st_dev) == cDevice &&
               static_cast<uint64_t>(info.st_ino) == cNode;
    return !cExists && placeOfFile(linkTarget(other)) == cPlace;
}

bool reachOneFile(const std::string& first, const std::string& second) {
    return WrittenPlace(first).reaches(second);
}
