#pragma once
// A source file read a line at a time through a buffer of fixed size, so that memory does not grow with
// the file. A line ends at '\n', and a '\r' just before it is no part of the line; the last line needs no
// line end. A line longer than the buffer comes in pieces: nextLine() gives its first piece, nextPiece()
// the ones after it, so that the line can be passed on whole without being held whole.
#include "LineAlignedBytes.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class SourceLines {
public:
    static constexpr size_t BUFFER_BYTES = 64 * 1024;
    // Every piece is followed in memory by at least this many readable characters, of the file or not,
    // so that a caller may take a column's width from a piece's start in one go, and the search for a
    // line end may look at 32 characters at a time.
    static constexpr size_t READ_AHEAD = 96;
    // The first piece of a line that comes in pieces holds at least this many characters: the buffer
    // less a '\r' that waits for the next piece.
    static constexpr size_t SHORTEST_FIRST_PIECE = BUFFER_BYTES - 1;

    SourceLines();
    ~SourceLines();
    SourceLines(const SourceLines&) = delete;
    SourceLines& operator=(const SourceLines&) = delete;

    // Only a regular file is opened: a device or a pipe is no source file. False when it cannot be.
    bool open(const std::string& fileName);

    // The first piece of the next line, the rest of the line before it passed over; false after the last
    // line. A read error ends the file like its end. Inline, as it runs for every line, and mostly the
    // whole line is in the buffer already.
    bool nextLine(std::string_view& piece) {
        return (!cInLine && takeWholeLine(piece)) || nextLineAfterMore(piece);
    }
    // The next piece of the current line; false when the line has no more.
    bool nextPiece(std::string_view& piece);
    // Whether the current line may have pieces after the last one given.
    bool hasMorePieces() const { return cInLine; }

    // The characters read after the current line, none while it has pieces left: a caller that lists
    // many lines takes the whole ones among them itself, as nextLine would, keeping its place in its own
    // variables, and hands back with passTo() where it stopped. Each is followed by the read-ahead.
    std::string_view unread() { return {cBuffer.chars() + cBegin, cInLine ? 0 : cEnd - cBegin}; }
    // The lines before `at`, a place in what unread() gave, are taken.
    void passTo(const char* at) { cBegin = static_cast<size_t>(at - cBuffer.chars()); }

private:
    // The first '\n' of the `length` characters at `begin`, or null. The search may read up to 31
    // characters past them, which the read-ahead holds.
    static const char* findLineEnd(const char* begin, size_t length) {
        static_assert(READ_AHEAD >= 32);
#if defined(__SSE2__)
        const __m128i newline = _mm_set1_epi8('\n');
        for (size_t at = 0; at < length; at += 32) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at + 16));
            const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, newline))) |
                                   static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, newline)))
                                       << 16;
            if (found != 0) {
                const size_t end = at + static_cast<size_t>(std::countr_zero(found));
                return end < length ? begin + end : nullptr;
            }
        }
        return nullptr;
#else
        return static_cast<const char*>(std::memchr(begin, '\n', length));
#endif
    }
    // The next line when it lies whole in the buffer after the current one.
    bool takeWholeLine(std::string_view& piece) {
        const char* begin = cBuffer.chars() + cBegin;
        const char* newline = findLineEnd(begin, cEnd - cBegin);
        if (!newline)
            return false;
        size_t length = static_cast<size_t>(newline - begin);
        cBegin += length + 1;
        if (length > 0 && begin[length - 1] == '\r')
            --length;
        piece = {begin, length};
        return true;
    }
    // nextLine when the current line has pieces left, or the next one does not lie whole in the buffer.
    bool nextLineAfterMore(std::string_view& piece);
    // The next piece of the current line, and whether the line ends with it.
    std::string_view takePiece(bool& ends);
    // More bytes after the ones not yet taken; false at the end of the file.
    bool fill();

    int cFd = -1;
    // Each of its bytes lies as far into a cache line as its offset in the file does, so that every read
    // lands in room as far into a line as the file's bytes lie in theirs.
    LineAlignedBytes cBuffer;
    size_t cBegin = 0;
    size_t cEnd = 0;
    bool cAtEnd = false;
    bool cInLine = false;
};
