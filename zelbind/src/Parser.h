#pragma once
// The linker's command line and its linker command files, turned into calls on a ParserClient. Every
// problem ends the program; when parse returns, every argument has been accepted.
#include "DirectoryListings.h"
#include "MemTarg.h"
#include "SecDesc.h"
#include "StkDesc.h"

#include <cstdint>
#include <istream>
#include <list>
#include <set>
#include <string>

// What the parser hands over, one call per declaration in the order met. Each operation answers true, or
// false with its reason in `err`, which ends the program. The arguments are the parser's temporaries.
class ParserClient {
public:
    virtual bool AddMinHeapSize(uint32_t size, std::string& err) = 0;
    virtual bool AddMapFile(const std::string& name, std::string& err) = 0;
    virtual bool AddOutputFile(const std::string& name, std::string& err) = 0;
    virtual bool AddObjectFile(const std::string& name, std::string& err) = 0;
    virtual bool AddLibraryFile(const std::string& name, std::string& err) = 0;
    virtual bool AddCodePage(const Memory& region, std::string& err) = 0;
    virtual bool AddDataBank(const Memory& region, std::string& err) = 0;
    virtual bool AddShareBank(const Memory& region, std::string& err) = 0;
    virtual bool AddAccessBank(const Memory& region, std::string& err) = 0;
    virtual bool AddSectionDesc(const SectionDesc& section, std::string& err) = 0;
    virtual bool AddStackDesc(const StackDesc& stack, std::string& err) = 0;
    virtual bool AddLibPath(const std::string& directory, std::string& err) = 0;
    virtual bool AddStrip(bool strip, std::string& err) = 0;

protected:
    // Nothing is ever destroyed through this interface.
    ~ParserClient() = default;
};

class Parser {
public:
    // How deep INCLUDE may nest command files; the command-line file is the first level.
    static constexpr int MAX_INCLUDE_DEPTH = 32;

    Parser() = default;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void parse(int argc, const char* const* argv, ParserClient& client);
    void parseCmdFile(const std::string& name, ParserClient& client);
    // The lines of a command file that is already open (or held in memory), named `file` in messages.
    void parseCmdStream(std::istream& in, const std::string& file, ParserClient& client);

    [[noreturn]] static void usage(const std::string& message);
    [[noreturn]] static void showHelp();

    static bool isOption(const std::string& argument);
    static bool isObjectFile(const std::string& name);
    static bool isLibraryFile(const std::string& name);
    static bool isCmdFile(const std::string& name);
    static bool isFile(const std::string& name);
    static bool isDir(const std::string& name);
    static bool isNum(const std::string& text);

    static void eatComments(std::string& line);

    Memory parseMemory(std::istream& in, const std::string& keyword, const std::string& file, int line,
                       MemType type);
    SectionDesc parseSection(std::istream& in, const std::string& file, int line);
    StackDesc parseStack(std::istream& in, const std::string& file, int line);
    uint32_t parseHeap(std::istream& in, const std::string& file, int line);

    const std::list<std::string>& cmdFiles() const { return cCmdFiles; }
    const std::list<std::string>& lkrPaths() const { return cLkrPaths; }

private:
    struct ArgumentFlags;
    struct CommandFileLine;

    void parseOption(std::string& argument, int argc, const char* const* argv, int& index,
                     ParserClient& client, ArgumentFlags& flags);
    void parseFileArgument(const std::string& argument, ParserClient& client, ArgumentFlags& flags);
    void addPathList(const std::string& value, const std::string& error, ParserClient* client);
    std::string findCmdFile(const std::string& name);
    // One line of a command file, its comment cut.
    void parseLine(std::string& text, const CommandFileLine& where, ParserClient& client);
    void parseDirective(const std::string& keyword, std::istream& in, const CommandFileLine& where,
                        ParserClient& client);
    void parsePathDirective(std::istream& in, const std::string& error, ParserClient* client);
    void parseFiles(std::istream& in, const CommandFileLine& where, ParserClient& client);
    void parseIncludes(std::istream& in, const CommandFileLine& where, ParserClient& client);

    std::list<std::string> cCmdFiles;
    std::list<std::string> cLkrPaths;
    // The same files as cCmdFiles, by canonical path, so that one file reached under two spellings is
    // still recognised.
    std::set<std::string> cCmdFileKeys;
    int cIncludeDepth = 0;
    DirectoryListings cLkrPathListings;
};
