#include "WorkbookReader.h"

namespace stimforge {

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
    return true;
}

bool WorkbookReader::nextNonEmpty(std::string& line) {
    while (next(line))
        if (!line.empty())
            return true;
    return false;
}

bool WorkbookReader::skipPast(const std::string& wanted) {
    size_t start = cPos;
    std::string line;
    while (next(line))
        if (line == wanted)
            return true;
    cPos = start;
    return false;
}

} // namespace stimforge
