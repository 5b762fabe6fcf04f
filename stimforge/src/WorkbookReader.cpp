#include "WorkbookReader.h"

#include <algorithm>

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
    const size_t end = std::min(cText.find_first_of("\r\n", cPos), cText.size());
    line.assign(cText, cPos, end - cPos);
    cPos = end == cText.size() ? end : afterLineEnd(end);
    ++cLine;
    return true;
}

size_t WorkbookReader::afterLineEnd(size_t end) {
    if (cText[end] == '\n')
        return end + 1;
    if (end < cLoneReturnsBegin || end >= cLoneReturnsEnd) {
        const size_t after = std::min(cText.find_first_not_of('\r', end), cText.size());
        if (after < cText.size() && cText[after] == '\n')
            return after + 1;
        cLoneReturnsBegin = end;
        cLoneReturnsEnd = after;
    }
    return end + 1;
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
