#pragma once
// Text files split into lines the same way by every program that reads one, whatever editor wrote it.
#include <algorithm>
#include <cstddef>
#include <string_view>

// The text split into lines. A line ends at a line feed, at a carriage return alone (the line end of
// some editors, and of a line mended in one in a file of another kind) or at carriage returns just before
// a line feed, however many (a CR LF file converted once more); a line break at the end opens no further
// line, so "a\r\nb\r\n", "a\rb\r" and "a\nb" all give two lines.
template <class Sink> void forEachLine(std::string_view text, Sink sink) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            sink(text.substr(start));
            return;
        }
        const size_t after = std::min(text.find_first_not_of('\r', end), text.size());
        if (!sink(text.substr(start, end - start)))
            return;
        if (after < text.size() && text[after] == '\n') {
            start = after + 1;
            continue;
        }
        // Carriage returns alone: each after the first ends an empty line, which stands where it ends.
        for (size_t k = end + 1; k < after; ++k)
            if (!sink(text.substr(k, 0)))
                return;
        start = after;
    }
}

// The text after the UTF-8 byte order mark that some editors write at the start of a file.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.substr(0, mark.size()) == mark ? text.substr(mark.size()) : text;
}
