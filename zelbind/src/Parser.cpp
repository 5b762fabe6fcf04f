#include "Parser.h"

#include "FileAccess.h"
#include "FileInfo.h"
#include "TextLines.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <sys/stat.h>

struct Parser::CommandFileLine {
    const std::string& file;
    int line;

    // The place of a line in messages: file, line number and the closing quote.
    std::string place() const { return printableText(file) + ":" + std::to_string(line) + "'"; }
};

struct Parser::ArgumentFlags {
    bool anyArgument = false;
    bool cmdFile = false;
    bool hexFormat = false;
    bool pageLength = false;
    bool noCod = false;
    bool noHex = false;
};

namespace {

// A command file may hold a token of any length; a message quotes only its start, never cut inside a
// UTF-8 character, so that one bad token cannot make a message of megabytes.
constexpr std::size_t QUOTED_TOKEN_LIMIT = 256;

std::string quotedToken(const std::string& token) {
    if (token.size() <= QUOTED_TOKEN_LIMIT)
        return printableText(token);
    std::size_t cut = QUOTED_TOKEN_LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80)
        --cut;
    return printableText(token.substr(0, cut)) + "...";
}

// The value of an option: the characters glued to its letter, else the next argument whatever it is.
std::string optionValue(const std::string& argument, int argc, const char* const* argv, int& index) {
    if (argument.size() > 2)
        return argument.substr(2);
    if (index + 1 < argc) {
        ++index;
        return argv[index] ? argv[index] : "";
    }
    return "";
}

bool isHexFormat(const std::string& value) {
    return value == "INHX8M" || value == "INHX8S" || value == "INHX32";
}

// Only a regular file counts: a directory named like a command file is not an empty one. Asked of every
// argument that begins with '/', so the system is asked directly.
bool isRegularFile(const std::string& name) {
    struct stat info;
    return !name.empty() && isWholeSystemName(name) &&
           ::stat(FileInfo::nativeName(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the argument's first folder, up to its second separator, is a folder of the root: /dev/x.o
// is a path even when x.o is missing, while a value glued to an option letter (/l/usr/lib) begins with
// a folder the root does not hold.
bool startsInRootFolder(const std::string& argument) {
    const std::string::size_type end = argument.find_first_of("/\\", 1);
    struct stat info;
    return end != std::string::npos && ::stat(argument.substr(0, end).c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || FileInfo::isSeparator(directory.back()))
        return directory + name;
    return directory + "/" + name;
}

// Hexadecimal fill patterns are widened to whole 16-bit words: 0x3F becomes 0x003F.
std::string widenFill(std::string value) {
    if (value.size() > 2 && (value[1] == 'x' || value[1] == 'X'))
        while ((value.size() - 2) % 4 != 0)
            value = "0x0" + value.substr(2);
    return value;
}

// Reads name=value attributes to the end of the line. Each of the `known` names may occur once; PROTECTED
// is a flag token, taken only when `protectedFlag` is given. Anything else ends the program with `error`.
std::map<std::string, std::string> readAttributes(std::istream& in, std::initializer_list<const char*> known,
                                                  const std::string& error, bool* protectedFlag = nullptr) {
    std::map<std::string, std::string> attributes;
    std::string token;
    while (in >> token) {
        if (protectedFlag && token == "PROTECTED") {
            if (*protectedFlag)
                Parser::usage(error);
            *protectedFlag = true;
            continue;
        }
        std::string::size_type equals = token.find('=');
        if (equals == std::string::npos || equals + 1 >= token.size())
            Parser::usage(error);
        std::string name = token.substr(0, equals);
        bool isKnown = std::any_of(known.begin(), known.end(), [&](const char* k) { return name == k; });
        if (!isKnown || !attributes.emplace(name, token.substr(equals + 1)).second)
            Parser::usage(error);
    }
    return attributes;
}

std::string valueOr(const std::map<std::string, std::string>& attributes, const char* name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
}

// The next name of a FILES or INCLUDE list; false at the end of the line. A token that is no name (a
// quote left open, an empty pair of quotes) ends the program with `error`: ending the list there would
// drop the names and directives after it without a word.
bool nextName(std::istream& in, std::string& name, const std::string& error) {
    while (in.good() && std::isspace(in.peek()))
        in.get();
    if (in.peek() == std::char_traits<char>::eof())
        return false;
    if (!extractToken(in, name))
        Parser::usage(error);
    return true;
}

void requireClient(bool accepted, const std::string& err) {
    if (!accepted)
        Parser::usage(err);
}

// Keeps the count of open command files right on every way out of one.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : cDepth(depth) { ++cDepth; }
    ~DepthGuard() { --cDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& cDepth;
};

struct HelpLine {
    const char* text;
    int trailingBlanks;
};

constexpr HelpLine HELP_LINES[] = {
    {"Syntax:   zelbind { cmdfile | [objfile] | [libfile] | [option] } ...", 2},
    {"  'cmdfile' is the name of a linker command file.", 14},
    {"       All linker command files must have the extension '.lkr'", 1},
    {"  'objfile' is the name of an assembler or compiler generated object file.", 1},
    {"       All object files must have the extension '.o'.", 10},
    {"  'libfile' is the name of a librarian created library file.", 3},
    {"       All library files must have the extension '.lib'.", 7},
    {"  'option'  is a linker command line option described below.", 3},
    {"", 0},
    {"Linker command line options:", 35},
    {"   /o <filename>   : specify output file 'filename', default is 'a.out'", 2},
    {"   /m <filename>   : create map file 'filename'", 26},
    {"   /l <pathlist>   : list of directories to search for library/object files", 0},
    {"   /k <pathlist>   : list of directories to search for linker command files", 0},
    {"   /n <length>     : number of lines per listing page (0 = no pagination)", 0},
    {"   /h, /?          : show this help screen", 19},
    {"   /a <hexformat>  : specify format of hex programming file", 2},
    {"                     valid formats are INHX8M, INHX8S, INHX32", 0},
    {"   /d              : do not create listing file", 14},
    {"   /w              : do not invoke ZELSYM (no .COD or .LST file)", 0},
    {"   /x              : do not invoke ZELIMG (no .HEX, .HXL, or .HXH file)", 0},
    {"   /q              : quiet mode operation (display no warnings or errors)", 0},
    {"   /v              : verbose mode operation (display all warnings and errors)", 0},
};

} // namespace

// ------------------------------------------------------------------------------------------- command line

void Parser::parse(int argc, const char* const* argv, ParserClient& client) {
    ArgumentFlags flags;
    for (int index = 1; index < argc; ++index) {
        flags.anyArgument = true;
        std::string argument = argv[index] ? argv[index] : "";
        if (isOption(argument))
            parseOption(argument, argc, argv, index, client, flags);
        else
            parseFileArgument(argument, client, flags);
    }
    if (!flags.anyArgument)
        showHelp();
    if (!flags.cmdFile)
        usage("linker command file required.");
    if (flags.hexFormat && flags.noHex)
        Error::report(Error::warning, "Parser::parse()", "'/a' command line option ignored with '/x'");
    if (flags.pageLength && flags.noCod)
        Error::report(Error::warning, "Parser::parse()", "'/n' command line option ignored with '/w'");
}

// Options begin with '-' or '/', as on the command lines of the suite's other programs; an absolute path
// begins with '/' too, so an argument that names an existing regular file, or lies below a folder of
// the root, is taken as a file. A missing /srv/fw/startup.o is then reported as missing, not read as /s.
bool Parser::isOption(const std::string& argument) {
    if (argument.empty())
        return false;
    return argument[0] == '-' ||
           (argument[0] == '/' && !isRegularFile(argument) && !startsInRootFolder(argument));
}

// Only the letter after the '-' or '/' selects the option, lower-cased in the argument itself so that
// messages quote it that way; the rest is the option's value or ignored.
void Parser::parseOption(std::string& argument, int argc, const char* const* argv, int& index,
                         ParserClient& client, ArgumentFlags& flags) {
    if (argument.size() < 2)
        usage("unknown switch: " + printableText(argument));
    argument = optionWord(argument);
    std::string err;
    std::string value;
    switch (argument[1]) {
    case 'o':
        value = optionValue(argument, argc, argv, index);
        if (!isFile(value))
            usage("-o switch requires <filename>");
        requireClient(client.AddOutputFile(value, err), err);
        break;
    case 'm':
        value = optionValue(argument, argc, argv, index);
        if (!isFile(value))
            usage("-m switch requires <filename>");
        requireClient(client.AddMapFile(value, err), err);
        break;
    case 'l':
        addPathList(optionValue(argument, argc, argv, index), "-l switch requires <pathlist>", &client);
        break;
    case 'k':
        addPathList(optionValue(argument, argc, argv, index), "-k switch requires <pathlist>", nullptr);
        break;
    case 'n':
        if (!isNum(optionValue(argument, argc, argv, index)))
            usage("-n switch requires <length>");
        flags.pageLength = true;
        break;
    case 'a':
        if (!isHexFormat(optionValue(argument, argc, argv, index)))
            usage("-a switch requires <hexformat>");
        flags.hexFormat = true;
        break;
    case 'd':
        break;
    case 'w':
        flags.noCod = true;
        break;
    case 'x':
        flags.noHex = true;
        break;
    case 'q':
        Error::quiet(true);
        break;
    case 'v':
        Error::verbose(true);
        break;
    case 's':
        requireClient(client.AddStrip(true, err), err);
        break;
    case 'h':
    case '?':
        showHelp();
    default:
        usage("unknown switch: " + printableText(argument));
    }
}

void Parser::parseFileArgument(const std::string& argument, ParserClient& client, ArgumentFlags& flags) {
    std::string err;
    if (isObjectFile(argument)) {
        requireClient(client.AddObjectFile(argument, err), err);
    } else if (isLibraryFile(argument)) {
        requireClient(client.AddLibraryFile(argument, err), err);
    } else if (isCmdFile(argument)) {
        parseCmdFile(argument, client);
        flags.cmdFile = true;
    } else {
        usage("unrecognized input: " + printableText(argument));
    }
}

// A ';'-separated list of directories, each checked before it is handed to `client` (library paths) or
// kept for the command-file search (no client). The fields are taken one at a time, so that a list of
// many repeats costs no copy of them all; a directory kept for the search before is not kept again.
void Parser::addPathList(const std::string& value, const std::string& error, ParserClient* client) {
    // An empty last field is no directory: a trailing ';' is harmless; an empty field before it, or an
    // empty list, is refused.
    size_t end = value.size();
    if (end > 0 && value.back() == ';')
        --end;
    std::string directory;
    for (size_t begin = 0; begin <= end;) {
        size_t cut = value.find(';', begin);
        if (cut == std::string::npos || cut > end)
            cut = end;
        directory.assign(value, begin, cut - begin);
        begin = cut + 1;
        if (!isDir(directory))
            usage(error);
        if (client) {
            std::string err;
            requireClient(client->AddLibPath(directory, err), err);
        } else if (cLkrPathListings.add(directory)) {
            cLkrPaths.push_back(directory);
        }
    }
}

void Parser::usage(const std::string& message) {
    Error::report(Error::error, "Parser::usage()", message, false);
    Error::terminate(1);
}

void Parser::showHelp() {
    for (const HelpLine& line : HELP_LINES)
        std::printf("%s%s\n", line.text, std::string(line.trailingBlanks, ' ').c_str());
    std::fflush(stdout);
    // The help screen ends the program without the error summary.
    Error::quiet(true);
    Error::terminate(1);
}

bool Parser::isObjectFile(const std::string& name) {
    return isObjectFileName(name);
}

bool Parser::isLibraryFile(const std::string& name) {
    return isLibraryFileName(name);
}

bool Parser::isCmdFile(const std::string& name) {
    return isCommandFileName(name);
}

bool Parser::isFile(const std::string& name) {
    return !FileInfo(name).name().empty();
}

bool Parser::isDir(const std::string& name) {
    return !name.empty();
}

bool Parser::isNum(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// ----------------------------------------------------------------------------------------- command files

// A name with a path is taken as written; a bare name is looked for in the current directory, then in
// the command-file directories known so far. Empty when nothing is found.
std::string Parser::findCmdFile(const std::string& name) {
    if (FileInfo(name).hasPath())
        return isRegularFile(name) ? name : std::string();
    std::string candidate = "./" + name;
    if (isRegularFile(candidate))
        return candidate;
    for (std::optional<size_t> place = cLkrPathListings.nextPlace(name, 0); place;
         place = cLkrPathListings.nextPlace(name, *place + 1)) {
        candidate = joinPath(cLkrPathListings.directory(*place), name);
        if (isRegularFile(candidate))
            return candidate;
    }
    return std::string();
}

void Parser::parseCmdFile(const std::string& name, ParserClient& client) {
    std::string file = findCmdFile(name);
    if (file.empty())
        usage("Could not find linker command file '" + printableText(name) + "'.");
    std::ifstream in(FileInfo::nativeName(file), std::ios::binary);
    if (!in)
        usage("Could not open '" + printableText(file) + "'");
    if (!cCmdFileKeys.insert(absolutePlace(file)).second)
        usage("Multliple inclusion of linker command file '" + printableText(file) + "' ");
    parseCmdStream(in, file, client);
}

void Parser::parseCmdStream(std::istream& in, const std::string& file, ParserClient& client) {
    cCmdFiles.push_back(file);
    DepthGuard depth(cIncludeDepth);

    std::string text;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        // Lines end as in every other text file the programs read: a carriage return alone ends one too,
        // or a comment would take every line after it. The line feed getline took ends the last of them.
        text += '\n';
        forEachLine(text, [&](std::string_view piece) {
            line.assign(piece);
            parseLine(line, CommandFileLine{file, ++lineNumber}, client);
            return true;
        });
    }
    // A read that failed is no end of the file: the declarations after it would be lost unsaid.
    if (in.bad())
        usage("Could not read '" + printableText(file) + "'");
}

void Parser::parseLine(std::string& text, const CommandFileLine& where, ParserClient& client) {
    eatComments(text);
    std::istringstream tokens(text);
    std::string keyword;
    while (tokens >> keyword)
        parseDirective(keyword, tokens, where, client);
}

void Parser::eatComments(std::string& line) {
    std::string::size_type comment = line.find("//");
    if (comment != std::string::npos)
        line.erase(comment);
}

void Parser::parseDirective(const std::string& keyword, std::istream& in, const CommandFileLine& where,
                            ParserClient& client) {
    std::string err;
    if (keyword == "LIBPATH") {
        parsePathDirective(in, "Illegal <libpath> for LIBPATH in '" + where.place(), &client);
    } else if (keyword == "LKRPATH") {
        parsePathDirective(in, "Illegal <lkrpath> for LKRPATH in '" + where.place(), nullptr);
    } else if (keyword == "FILES") {
        parseFiles(in, where, client);
    } else if (keyword == "INCLUDE") {
        parseIncludes(in, where, client);
    } else if (keyword == "DATABANK") {
        requireClient(client.AddDataBank(parseMemory(in, keyword, where.file, where.line, ram), err), err);
    } else if (keyword == "CODEPAGE") {
        requireClient(client.AddCodePage(parseMemory(in, keyword, where.file, where.line, rom), err), err);
    } else if (keyword == "SHAREBANK") {
        requireClient(client.AddShareBank(parseMemory(in, keyword, where.file, where.line, ram), err), err);
    } else if (keyword == "ACCESSBANK") {
        requireClient(client.AddAccessBank(parseMemory(in, keyword, where.file, where.line, ram), err), err);
    } else if (keyword == "SECTION") {
        requireClient(client.AddSectionDesc(parseSection(in, where.file, where.line), err), err);
    } else if (keyword == "STACK") {
        requireClient(client.AddStackDesc(parseStack(in, where.file, where.line), err), err);
    } else if (keyword == "HEAP") {
        requireClient(client.AddMinHeapSize(parseHeap(in, where.file, where.line), err), err);
    } else {
        usage("Unrecognized input in '" + where.place() + ": " + quotedToken(keyword));
    }
}

void Parser::parsePathDirective(std::istream& in, const std::string& error, ParserClient* client) {
    std::string token;
    if (!extractToken(in, token))
        usage(error);
    addPathList(token, error, client);
}

void Parser::parseFiles(std::istream& in, const CommandFileLine& where, ParserClient& client) {
    std::string error = "Illegal <filename> for FILES in '" + where.place();
    std::string name;
    bool any = false;
    while (nextName(in, name, error)) {
        any = true;
        std::string err;
        if (isObjectFile(name))
            requireClient(client.AddObjectFile(name, err), err);
        else if (isLibraryFile(name))
            requireClient(client.AddLibraryFile(name, err), err);
        else
            usage(error);
    }
    if (!any)
        usage(error);
}

void Parser::parseIncludes(std::istream& in, const CommandFileLine& where, ParserClient& client) {
    std::string error = "Illegal <filename> for INCLUDE in '" + where.place();
    std::string name;
    bool any = false;
    while (nextName(in, name, error)) {
        any = true;
        if (!isCmdFile(name))
            usage(error);
        if (cIncludeDepth >= MAX_INCLUDE_DEPTH)
            usage("INCLUDE nested more than " + std::to_string(MAX_INCLUDE_DEPTH) + " levels deep in '" +
                  where.place());
        parseCmdFile(name, client);
    }
    if (!any)
        usage(error);
}

Memory Parser::parseMemory(std::istream& in, const std::string& keyword, const std::string& file, int line,
                           MemType type) {
    std::string error = "Invalid attributes for " + keyword + " in '" + CommandFileLine{file, line}.place();
    bool isProtected = false;
    std::map<std::string, std::string> attributes =
        keyword == "CODEPAGE" ? readAttributes(in, {"NAME", "START", "END", "FILL"}, error, &isProtected)
                              : readAttributes(in, {"NAME", "START", "END"}, error, &isProtected);
    if (!attributes.count("NAME") || !attributes.count("START") || !attributes.count("END"))
        usage(error);
    std::string name = attributes["NAME"];
    uint32_t start = str2ul(attributes["START"]);
    uint32_t end = str2ul(attributes["END"]);
    if (start > end)
        Error::report(Error::error, "Parser::parseMemory()",
                      "region '" + printableText(name) + "' starting location > ending location", true);
    // The location after a region must be addressable, or its size and load positions would wrap.
    if (end == std::numeric_limits<uint32_t>::max())
        Error::report(Error::error, "Parser::parseMemory()",
                      "region '" + printableText(name) + "' ending location must be below 0xffffffff", true);
    bool hasFill = attributes.count("FILL") != 0;
    return Memory(name, start, end, type, isProtected, hasFill, hasFill ? widenFill(attributes["FILL"]) : "");
}

SectionDesc Parser::parseSection(std::istream& in, const std::string& file, int line) {
    std::string error = "Invalid attributes for SECTION in '" + CommandFileLine{file, line}.place();
    std::map<std::string, std::string> attributes = readAttributes(in, {"NAME", "ROM", "RAM"}, error);
    if (!attributes.count("NAME") || (!attributes.count("ROM") && !attributes.count("RAM")))
        usage(error);
    return SectionDesc(attributes["NAME"], valueOr(attributes, "ROM"), valueOr(attributes, "RAM"));
}

StackDesc Parser::parseStack(std::istream& in, const std::string& file, int line) {
    std::string error = "Invalid attributes for STACK in '" + CommandFileLine{file, line}.place();
    std::map<std::string, std::string> attributes = readAttributes(in, {"SIZE", "RAM"}, error);
    if (!attributes.count("SIZE"))
        usage(error);
    return StackDesc(str2ul(attributes["SIZE"]), valueOr(attributes, "RAM"));
}

uint32_t Parser::parseHeap(std::istream& in, const std::string& file, int line) {
    std::string error = "Invalid attributes for HEAP in '" + CommandFileLine{file, line}.place();
    std::map<std::string, std::string> attributes = readAttributes(in, {"MINSIZE"}, error);
    if (!attributes.count("MINSIZE"))
        usage(error);
    return str2ul(attributes["MINSIZE"]);
}
