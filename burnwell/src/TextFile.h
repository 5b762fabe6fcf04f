#pragma once
// The programmer's text files (device table, settings, HEX files, result file, the simulated device's
// memories) on the shared file layer, with a failure's reason as a text for the programmer's messages.
#include <cstddef>
#include <string>
#include <string_view>

// Reads a regular file of at most `limit` bytes into `text`. False, with a reason in `error` ("the file
// does not exist", "it is larger than 4194304 bytes", ...), when it cannot be read whole.
bool readTextFile(const std::string& path, std::string& text, std::string& error, size_t limit);

// Replaces the file with `text`, which appears under its name only complete; a link is written through,
// the mode kept, and a file the user may not write refused. False, with a reason, when it was not
// written; an old file of that name is then left as it was.
bool writeTextFileAtomically(const std::string& path, const std::string& text, std::string& error);

// Removes a file; a file that does not exist is no failure.
bool removeFileIfPresent(const std::string& path, std::string& error);

// The text split into lines at '\n', a '\r' before it dropped; a line break at the end opens no further
// line, so "a\r\nb\r\n" and "a\nb" both give two lines.
template <class Sink> void forEachLine(std::string_view text, Sink sink) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start && text[stop - 1] == '\r' && end != std::string::npos)
            --stop;
        if (!sink(text.substr(start, stop - start)))
            return;
        start = next;
    }
}
