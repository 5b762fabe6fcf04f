#include "ReadingNote.h"

#include "AsciiText.h"

#include <exception>

namespace {

std::string& currentName() {
    static std::string name;
    return name;
}

// Notes alive now: a name with none alive is one an exception left behind.
int gLiveNotes = 0;

} // namespace

ReadingNote::ReadingNote(const std::string& name)
    : cPrevious(gLiveNotes > 0 ? currentName() : std::string()), cExceptions(std::uncaught_exceptions()) {
    currentName() = name;
    ++gLiveNotes;
}

ReadingNote::~ReadingNote() {
    --gLiveNotes;
    // Left by an exception: the name stays for whoever catches it.
    if (std::uncaught_exceptions() == cExceptions)
        currentName().swap(cPrevious);
}

const std::string& ReadingNote::current() {
    return currentName();
}

std::string outOfMemoryMessage() {
    const std::string& name = ReadingNote::current();
    if (name.empty())
        return "Not enough memory.";
    return "Not enough memory to read '" + printableText(name) + "'.";
}
