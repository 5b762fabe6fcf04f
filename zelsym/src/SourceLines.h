#pragma once
// A source file read a line at a time through a buffer of fixed size, so that memory does not grow with
// the file. A line ends at '\n', and a '\r' just before it is no part of the line; the last line needs no
// line end. A line longer than the buffer comes in pieces: nextLine() gives its first piece, nextPiece()
// the ones after it, so that the line can be passed on whole without being held whole.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class SourceLines {
public:
    static constexpr size_t BUFFER_BYTES = 64 * 1024;
    // Every piece is followed in memory by at least this many readable characters, of the file or not,
    // so that a caller may take a column's width from a piece's start in one go, and the search for a
    // line end may look at 16 characters at a time.
    static constexpr size_t READ_AHEAD = 96;

    SourceLines();
    ~SourceLines();
    SourceLines(const SourceLines&) = delete;
    SourceLines& operator=(const SourceLines&) = delete;

    // Only a regular file is opened: a device or a pipe is no source file. False when it cannot be.
    bool open(const std::string& fileName);

    // The first piece of the next line, the rest of the line before it passed over; false after the last
    // line. A read error ends the file like its end.
    bool nextLine(std::string_view& piece);
    // The next piece of the current line; false when the line has no more.
    bool nextPiece(std::string_view& piece);
    // Whether the current line may have pieces after the last one given.
    bool hasMorePieces() const { return cInLine; }

private:
    // The next piece of the current line, and whether the line ends with it.
    std::string_view takePiece(bool& ends);
    // More bytes after the ones not yet taken; false at the end of the file.
    bool fill();

    int cFd = -1;
    std::unique_ptr<char[]> cBuffer;
    size_t cBegin = 0;
    size_t cEnd = 0;
    bool cAtEnd = false;
    bool cInLine = false;
};
