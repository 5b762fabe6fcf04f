#pragma once
// The lines of a workbook being loaded, read one at a time from a whole file held in memory and split as
// every text file is (TextLines.h): files written with CR LF, or with a carriage return alone, read the
// same, and a last line without a line end is a line too. Sections of the pages read from the same reader
// in tab order, each going on where the previous one stopped; the lines whose text a page left out of its
// cells are noted here, for the load to report them together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stimforge {

// Texts that a workbook reads as its structure wherever they stand alone on a line: "--" ends a row, "&"
// a section, the name of a section ("## CLOCK", ...) is where a page looks for its rows, and a line break
// splits a text into two lines. No cell may hold one, or the file would not read back as it was saved.
bool isWorkbookStructureText(const std::string& text);

class WorkbookReader {
public:
    // The grid cells the budget grants any file, beside two for each of its lines. Signal columns times
    // rows would otherwise turn a few hundred kilobytes of short rows and names into gigabytes; the pages
    // write a line for every cell of their rows, so that a workbook they saved stays within the budget
    // whatever its size.
    static constexpr uint64_t kBaseCells = 1u << 20;

    explicit WorkbookReader(std::string text);

    // The next line; false at the end of the input (the line is then empty).
    bool next(std::string& line);
    // The next line that is not empty; false at the end.
    bool nextNonEmpty(std::string& line);
    bool atEnd() const { return cLine >= cLines.size(); }
    // The number of the line read last, from 1 (0 before the first).
    size_t lineNumber() const { return cLine; }

    // Skips lines up to and including the one equal to `line`. When there is none the position stays
    // where it was and the answer is false, so that one missing section costs the sections after it
    // nothing.
    bool skipPast(const std::string& line);

    // A cell's text taken from the line read last (or from line `line`): the text itself, or empty when
    // it is workbook structure, the line then noted as left out.
    std::string cell(const std::string& text) { return cell(text, cLine); }
    std::string cell(const std::string& text, size_t line);
    // The lines left out, in the order noted.
    const std::vector<size_t>& leftOutLines() const { return cLeftOut; }

    // The most cells the pages may make from this file: kBaseCells and two for each of its lines.
    uint64_t mostCells() const { return kBaseCells + 2 * uint64_t{cLines.size()}; }
    // Counts `count` more cells that a page is about to make; false, from then on, once the file would
    // make more than mostCells(): the page stops reading and the load is refused.
    bool takeCells(uint64_t count);
    bool cellsExhausted() const { return cCellsExhausted; }

private:
    struct Line {
        size_t begin;
        size_t length;
    };

    std::string cText;
    std::vector<Line> cLines;
    size_t cLine = 0;
    std::vector<size_t> cLeftOut;
    uint64_t cCells = 0;
    bool cCellsExhausted = false;
};

} // namespace stimforge
