/*
 * Splits a whole text into line positions once, at construction, and then serves the lines through
 * one cursor that reading and skipping share. Cell texts pass through a filter that blanks
 * structure text, and a running total of cells refuses more once the file's budget is spent.
 */
#include "WorkbookReader.h"

#include "TextLines.h"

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

WorkbookReader::WorkbookReader(std::string text) : cText(std::move(text)) {
    // Offsets are stored rather than the views, which point into cText: they stay valid when a
    // reader is copied or moved, where pointers might not.
    forEachLine(cText, [&](std::string_view line) {
        cLines.push_back({static_cast<size_t>(line.data() - cText.data()), line.size()});
        return true;
    });
}

bool WorkbookReader::next(std::string& line) {
    line.clear();
    if (atEnd())
        return false;
    line.assign(cText, cLines[cLine].begin, cLines[cLine].length);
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
    const size_t startLine = cLine;
    std::string line;
    while (next(line))
        if (line == wanted)
            return true;
    cLine = startLine;
    return false;
}

std::string WorkbookReader::cell(const std::string& text, size_t line) {
    if (!isWorkbookStructureText(text))
        return text;
    cLeftOut.push_back(line);
    return std::string();
}

bool WorkbookReader::takeCells(uint64_t count) {
    // The count is compared with what is left, not added first, so a huge one cannot wrap round;
    // cCells never exceeds mostCells(), so the subtraction cannot wrap either.
    if (!cCellsExhausted && count > mostCells() - cCells)
        cCellsExhausted = true;
    if (cCellsExhausted)
        return false;
    cCells += count;
    return true;
}

} // namespace stimforge
