#pragma once
// The librarian's command line: one command, the library and the member names, handed to a client.
#include "ArParserClient.h"

#include <string>

class ArParser {
public:
    // Returns only when a command was handed over, or when quiet mode is on and no command was given;
    // every other outcome ends the program.
    void parse(int argc, char** argv, ArParserClient& client);

    // Reports `message` (the usage line when empty) as an error and ends the program with exit code 1.
    [[noreturn]] static void usage(const std::string& message);
    // Prints the help screen and ends the program with exit code 1, without the error summary.
    [[noreturn]] static void showHelp();

    static bool isObjectFile(const std::string& name);
    static bool isArchiveFile(const std::string& name);
    static bool isFile(const std::string& name);
    static bool isNum(const std::string& text);
};
