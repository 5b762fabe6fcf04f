#include "WorkbookReader.h"

namespace stimforge {

namespace {

// The lines a load looks for by name: the sections of the pages, the oldest workbooks' stimulus section
// and the configuration section that their loading skips.
const char* const kSectionNames[] = {
    "## PINREGACTIONS", "## ADVPINREGACTIONS", "## STIMULUS", "## CLOCK",
    "## STIMULUSFILE",  "## RESPONSEFILE",     "## CONFIG",
};

} // namespace

bool isWorkbookStructureText(const std::string& text) {
    if (text == "--" || text == "&" || text.find_first_of("\r\n") != std::string::npos)
        return true;
    for (const char* name : kSectionNames)
        if (text == name)
            return true;
    return false;
}

bool WorkbookReader::next(std::string& line) {
    line.clear();
    if (atEnd())
        return false;
    size_t end = cText.find('\n', cPos);
    size_t stop = end == std::string::npos ? cText.size() : end;
    size_t length = stop - cPos;
    // Every "\r" before the line end belongs to it, so that a line read and written again reads the same.
    while (length > 0 && cText[cPos + length - 1] == '\r')
        --length;
    line.assign(cText, cPos, length);
    cPos = end == std::string::npos ? cText.size() : end + 1;
    ++cLine;
    return true;
}

bool WorkbookReader::nextNonEmpty(std::string& line) {
    while (next(line))
        if (!line.empty())
            return true;
    return false;
}

bool WorkbookReader::skipPast(const std::string& wanted) {
    const size_t start = cPos;
    const size_t startLine = cLine;
    std::string line;
    while (next(line))
        if (line == wanted)
            return true;
    cPos = start;
    cLine = startLine;
    return false;
}

std::string WorkbookReader::cell(const std::string& text, size_t line) {
    if (!isWorkbookStructureText(text))
        return text;
    cLeftOut.push_back(line);
    return std::string();
}

} // namespace stimforge
