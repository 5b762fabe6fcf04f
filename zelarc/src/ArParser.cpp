/*
 * Turns the librarian's command line into a single AddCommand call on the client. parse reads
 * options up to the first command letter, then the library, then the members, and checks every
 * name before the client hears of any. Errors go through usage and showHelp, which do not return,
 * so the code after such a call can rely on the condition it tested.
 */
#include "ArParser.h"

#include "FileInfo.h"
#include "UtError.h"
#include "UtMisc.h"

#include <cstdio>
#include <optional>

namespace {

const char* const USAGE_LINE = "Usage:  zelarc [/q] /{ctdrx} LIBRARY [MEMBER...] ";

const char* const HELP_SCREEN[] = {
    "Syntax:   zelarc [/q] /{ctdrxh} LIBRARY [MEMBER...]  ", "  /q      : quiet mode                       ",
    "  /c      : create library LIBRARY           ",         "  /t      : list library LIBRARY             ",
    "  /d      : delete MEMBER from LIBRARY       ",         "  /r      : add or replace MEMBER in LIBRARY ",
    "  /x      : extract MEMBER from LIBRARY      ",         "  /h, /?  : show this help screen            ",
};

// The word must be exactly two characters and the letter's case must match: "-c" and "/c" are the
// same option, while "/cx" is none.
bool isOption(const std::string& word, char letter) {
    return word.size() == 2 && (word[0] == '-' || word[0] == '/') && word[1] == letter;
}

std::optional<ArParserClient::Command> commandOf(const std::string& word) {
    if (isOption(word, 'c'))
        return ArParserClient::Create;
    if (isOption(word, 't'))
        return ArParserClient::List;
    if (isOption(word, 'd'))
        return ArParserClient::Delete;
    if (isOption(word, 'r'))
        return ArParserClient::Replace;
    if (isOption(word, 'x'))
        return ArParserClient::Extract;
    return std::nullopt;
}

} // namespace

void ArParser::parse(int argc, char** argv, ArParserClient& client) {
    int next = 1;
    std::optional<ArParserClient::Command> command;
    // Stops at the first command, so /q counts only before it: for "/q /t LIB" the loop ends with
    // next at 3, the library's index. Later words are taken as file names.
    while (next < argc && !command) {
        std::string word = optionWord(argv[next++]);
        if (isOption(word, 'q')) {
            Error::quiet(true);
            continue;
        }
        command = commandOf(word);
        // Help requests have no branch of their own: /h and /? arrive here like any unknown word,
        // and the program ends.
        if (!command)
            showHelp();
    }
    if (!command) {
        if (!Error::isQuiet())
            showHelp();
        return;
    }

    // The count is tested first, so argv[next] is read only when there is such a word.
    if (next >= argc || !isArchiveFile(argv[next]))
        usage("library filename is required");
    std::string library = argv[next++];

    std::list<std::string> members;
    // The list may stay empty, and names keep their order and duplicates; judging that is left to
    // the client.
    for (; next < argc; ++next) {
        if (!isObjectFile(argv[next]))
            usage("invalid object filename");
        members.push_back(argv[next]);
    }

    std::string err;
    // A refusal ends the program with the client's text, or with the usage line when the client
    // left `err` empty.
    if (!client.AddCommand(*command, library, members, err))
        usage(err);
}

void ArParser::usage(const std::string& message) {
    Error::report(Error::error, "ArParser::usage()", message.empty() ? USAGE_LINE : message);
    Error::terminate(1);
}

void ArParser::showHelp() {
    for (const char* line : HELP_SCREEN)
        std::printf("%s\n", line);
    std::printf("\n");
    Error::end(1);
}

bool ArParser::isObjectFile(const std::string& name) {
    return isObjectFileName(name);
}

bool ArParser::isArchiveFile(const std::string& name) {
    return isLibraryFileName(name);
}

bool ArParser::isFile(const std::string& name) {
    return !FileInfo(name).name().empty();
}

// Accepts decimal digits only: "12" passes, while "", "-1" and "1.5" do not. The length is not
// limited, so a passing text may still be too large for an int.
bool ArParser::isNum(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}
