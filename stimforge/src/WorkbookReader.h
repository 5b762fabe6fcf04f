#pragma once
// The lines of a workbook being loaded, read one at a time from a whole file held in memory. A line ends
// at "\n"; any "\r" before it belongs to the line end (files written with CR LF read the same), and a last
// line without a line end is a line too. Sections of the pages read from the same reader in tab order,
// each going on where the previous one stopped.
#include <cstddef>
#include <string>

namespace stimforge {

class WorkbookReader {
public:
    explicit WorkbookReader(std::string text) : cText(std::move(text)) {}

    // The next line; false at the end of the input (the line is then empty).
    bool next(std::string& line);
    // The next line that is not empty; false at the end.
    bool nextNonEmpty(std::string& line);
    bool atEnd() const { return cPos >= cText.size(); }

    // Skips lines up to and including the one equal to `line`. When there is none the position stays
    // where it was and the answer is false, so that one missing section costs the sections after it
    // nothing.
    bool skipPast(const std::string& line);

    size_t position() const { return cPos; }
    void setPosition(size_t pos) { cPos = pos < cText.size() ? pos : cText.size(); }

private:
    std::string cText;
    size_t cPos = 0;
};

} // namespace stimforge
