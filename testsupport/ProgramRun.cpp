/*
 * Runs programs through the shell and functions in a forked child, and measures files so that a
 * test can tell what a run changed. A run is one command line: the set-up text, a change of
 * directory, the quoted program, its arguments and a redirection of standard error. Standard
 * output comes back through the pipe, and the error text is read from its file once the shell has
 * ended. Limits from resourceLimits go in as set-up text, while runInChild sets its own on the
 * child.
 */
#include "ProgramRun.h"

#include "ScratchDir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives '', which still
// counts as an argument.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& shellSetup) {
    std::string text;
    for (const std::string& argument : arguments)
        text += " " + shellQuoted(argument);
    return runProgram(program, text, directory, shellSetup);
}

ProgramRun runProgram(const std::string& program, const std::string& arguments, const std::string& directory,
                      const std::string& shellSetup) {
    // Standard error goes to a file beside the scratch directory, never into the directory under test.
    ScratchDir errors;
    std::string errorFile = errors / "stderr.txt";
    // The set-up text needs its own closing separator, as resourceLimits gives it. It comes first
    // so that the program inherits its limits, and && keeps the program from starting in the wrong
    // directory when cd fails.
    std::string command = shellSetup + " cd " + shellQuoted(directory) + " && " + shellQuoted(program) + " " +
                          arguments + " 2>" + shellQuoted(errorFile);
    ProgramRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Complete only now, since pclose has waited for the shell to end.
    run.errorText = readText(errorFile);
    return run;
}

std::string resourceLimits(int megabytes, int seconds) {
#if !defined(__SANITIZE_ADDRESS__)
    std::string limits = "ulimit -t " + std::to_string(seconds) + ";";
    // ulimit -v counts in units of 1024 bytes, so 64 megabytes become 65536.
    limits += " ulimit -v " + std::to_string(megabytes * 1024) + ";";
#else
    // A sanitized debug build runs several times slower and reserves far more address space than it uses:
    // the time limit still stops a run that would not end, and the memory limit cannot apply.
    std::string limits = "ulimit -t " + std::to_string(seconds * 5) + ";";
    (void)megabytes;
#endif
    return limits;
}

int runInChild(int megabytes, const std::function<int()>& body) {
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        // The cast comes before the shift, so that 4096 megabytes do not overflow an int.
        rlimit limit{rlim_t(megabytes) << 20, rlim_t(megabytes) << 20};
        if (megabytes > 0)
            ::setrlimit(RLIMIT_AS, &limit);
#else
        (void)megabytes;
#endif
        int status = -1;
        try {
            status = body();
        } catch (...) {
            status = -1;
        }
        // _exit runs no exit handlers and flushes nothing, hence the flush here. 255 is kept for
        // failure, so only results from 0 to 254 come back unchanged.
        std::fflush(nullptr);
        ::_exit(status < 0 ? 255 : status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// The digest goes over the file's data and skips its holes (which read as zeros), so that a sparse file
// of gigabytes is looked at in a moment: FNV-1a over each data area's offset and its bytes.
FileState fileState(const std::string& path) {
    FileState state;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return state;
    struct stat info {};
    ::fstat(fd, &info);
    state.exists = true;
    state.size = static_cast<uint64_t>(info.st_size);
    uint64_t digest = 14695981039346656037ull;
    auto mix = [&digest](uint64_t value) { digest = (digest ^ value) * 1099511628211ull; };
    std::vector<unsigned char> chunk(1 << 20);
    off_t at = 0;
    while (at < info.st_size) {
        // Fails when only a hole is left before the end; the size still accounts for that hole.
        off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0)
            break;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0)
            hole = info.st_size;
        // With the offset mixed in, equal bytes at another place give another digest.
        mix(static_cast<uint64_t>(data));
        for (off_t pos = data; pos < hole;) {
            size_t want = static_cast<size_t>(std::min<off_t>(hole - pos, static_cast<off_t>(chunk.size())));
            ssize_t n = ::pread(fd, chunk.data(), want, pos);
            if (n <= 0)
                break;
            for (ssize_t k = 0; k < n; ++k)
                mix(chunk[static_cast<size_t>(k)]);
            pos += n;
        }
        at = hole;
    }
    ::close(fd);
    state.digest = digest;
    return state;
}

void writeSparseFile(const std::string& path, const std::string& head, uint64_t size) {
    // The head must be written first, as resizing then extends the file with zeros; a size below
    // the head's length would cut it.
    writeText(path, head);
    std::filesystem::resize_file(path, size);
}

uintmax_t bytesWrittenBelow(const std::string& directory, const std::vector<std::string>& except) {
    uintmax_t total = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
        // Names in `except` are matched as paths relative to `directory` with forward slashes:
        // sub/a.txt, not a.txt.
        std::string name = entry.path().lexically_relative(directory).generic_string();
        if (entry.is_regular_file(ignored) && std::find(except.begin(), except.end(), name) == except.end())
            total += entry.file_size(ignored);
    }
    return total;
}
