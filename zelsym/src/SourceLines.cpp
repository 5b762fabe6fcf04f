#include "SourceLines.h"

#include "FileInfo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Not filled with zeros, which cost a good part of what the lines of a short file take: the read-ahead
// after the characters read is given a value at each read, so that nothing read past them is unset.
SourceLines::SourceLines() : cBuffer(LineAlignedBytes::LINE_BYTES + BUFFER_BYTES + READ_AHEAD) {
    std::memset(cBuffer.chars(), 0, READ_AHEAD);
}

SourceLines::~SourceLines() {
    if (cFd >= 0)
        ::close(cFd);
}

bool SourceLines::open(const std::string& fileName) {
    const std::string name = FileInfo::nativeName(fileName);
    // Non-blocking, so that opening a pipe does not wait for a writer; it is refused just after.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    cFd = fd;
    return true;
}

bool SourceLines::fill() {
    if (cAtEnd)
        return false;
    // What is left moves to the front by whole cache lines, and the buffer takes a buffer's length from it.
    const size_t front = cBegin % LineAlignedBytes::LINE_BYTES;
    if (cBegin != front) {
        std::memmove(cBuffer.chars() + front, cBuffer.chars() + cBegin, cEnd - cBegin);
        cEnd -= cBegin - front;
        cBegin = front;
    }
    while (cEnd < cBegin + BUFFER_BYTES) {
        ssize_t n = ::read(cFd, cBuffer.chars() + cEnd, cBegin + BUFFER_BYTES - cEnd);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            cAtEnd = true;
            return false;
        }
        cEnd += static_cast<size_t>(n);
        std::memset(cBuffer.chars() + cEnd, 0, READ_AHEAD);
        return true;
    }
    return true;
}

std::string_view SourceLines::takePiece(bool& ends) {
    for (;;) {
        const char* begin = cBuffer.chars() + cBegin;
        const size_t available = cEnd - cBegin;
        const char* newline = findLineEnd(begin, available);
        if (newline || cAtEnd) {
            size_t length = newline ? static_cast<size_t>(newline - begin) : available;
            cBegin += newline ? length + 1 : length;
            if (length > 0 && begin[length - 1] == '\r')
                --length;
            ends = true;
            return {begin, length};
        }
        if (available == BUFFER_BYTES) {
            // A '\r' at the end of the buffer may stand just before the line end: it waits for the next
            // piece.
            size_t length = begin[available - 1] == '\r' ? available - 1 : available;
            cBegin += length;
            ends = false;
            return {begin, length};
        }
        fill();
    }
}

bool SourceLines::nextLineAfterMore(std::string_view& piece) {
    std::string_view rest;
    while (cInLine && nextPiece(rest)) {
    }
    if (takeWholeLine(piece))
        return true;
    if (cFd < 0 || (cBegin == cEnd && !fill()))
        return false;
    bool ends = false;
    piece = takePiece(ends);
    cInLine = !ends;
    return true;
}

bool SourceLines::nextPiece(std::string_view& piece) {
    if (!cInLine)
        return false;
    bool ends = false;
    piece = takePiece(ends);
    cInLine = !ends;
    return !piece.empty() || !ends;
}
