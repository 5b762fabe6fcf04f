#pragma once
// The name of the file being read, kept while it is read, so that running out of memory meanwhile can be
// reported with the name. A note left by an exception stays until the next note is made: the handler
// that catches the exception far from the reader still finds the name.
#include <string>

class ReadingNote {
public:
    explicit ReadingNote(const std::string& name);
    ~ReadingNote();
    ReadingNote(const ReadingNote&) = delete;
    ReadingNote& operator=(const ReadingNote&) = delete;

    // The file being read, or being read when an exception left its reader; empty when there is none.
    static const std::string& current();

private:
    std::string cPrevious;
    int cExceptions;
};

// The message when memory runs out: "Not enough memory to read 'NAME'." with the file of the current note
// (control characters made visible), or "Not enough memory." without one.
std::string outOfMemoryMessage();
