#pragma once
// The programmer's text files (device table, settings, HEX files, result file, the simulated device's
// memories) on the shared file layer, with a failure's reason as a text for the programmer's messages,
// split into lines as every program splits them (TextLines.h).
#include "TextLines.h"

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

// Removes a file (a symbolic link itself, never a folder); a file that does not exist is no failure.
bool removeFileIfPresent(const std::string& path, std::string& error);
