#pragma once
// The TSL stimulus file (*.tsl): a comment header, the configuration block with the shared labels and the
// testbench block into which every page writes its processes, and the Generate command that makes it.
#include <iosfwd>
#include <string>
#include <vector>

namespace stimforge {

class BuilderCore;

// Indentation level n (0 to 9) is 4 x n blanks; levels outside are held to that range.
const std::string& tslIndent(int level);
// True for a unit of time the simulator reads after an amount: "ic" (instruction cycles), "fs" to "sec",
// "min" and "hr".
bool isTslTimeUnit(const std::string& unit);

class TslGenerator {
public:
    explicit TslGenerator(BuilderCore& core) : cCore(core) {}

    // The command: "Nothing to generate..." without data, else the TSL save dialog, then GenerateTslFile.
    void Generate();
    // Writes the file (the path becomes the TSL path; an untitled workbook is named after it); false after
    // "Error writing to TSL file.".
    bool GenerateTslFile(const std::string& path);
    // The whole file GenerateTslFile writes for `path`; the pages' warnings are shown after it is made.
    std::string tslText(const std::string& path) const;
    // The same, made with no box open: the pages' warnings are handed back instead of shown.
    std::string tslText(const std::string& path, std::vector<std::string>& warnings) const;

    void WriteTslHeader(std::ostream& out, const std::string& path) const;
    void WriteConfiguration(std::ostream& out, int level) const;
    void WriteTestbench(std::ostream& out, int level) const;

private:
    // True when some page has data; false after "Nothing to generate...".
    bool somethingToGenerate() const;
    void showWarnings(const std::vector<std::string>& warnings) const;

    BuilderCore& cCore;
};

} // namespace stimforge
