// zelimg: an executable's program memory as Intel HEX files beside it.
#include "Coff.h"
#include "FileInfo.h"
#include "Hexfile.h"
#include "OutOfMemory.h"
#include "ShortRunHeap.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"
#include "coff2hex.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const USAGE = "Usage: zelimg [/a <hexformat>] [/r 0xBBBB-0xEEEE]... [/q] <coffFile>\n"
                          "   where, <hexformat> is {INHX32, INHX8S, INHX8M} \n"
                          "          0xBBBB is the beginning program memory address of a range to include\n"
                          "          0xEEEE is the ending program memory address of a range to include\n"
                          "   If no /r option is present, all rom sections will be included.\n";
const char* const RANGE_REFUSAL = "/r requires 0xBBBB-0xEEEE where 0xEEEE >= 0xBBBB";
const char* const FORMAT_REFUSAL = "-a switch requires {INHX32, INHX8S, INHX8M}";

struct Options {
    Hex::HexFormat format = Hex::INHX32;
    AddrRangeList ranges;
    std::string coffFile;
    // An empty argument is a file name too, so the name alone cannot tell whether one was given.
    bool hasCoffFile = false;
};

bool parseRange(const std::string& value, AddrRangeList& ranges) {
    // An empty field stands for 0, so that "-0x10" is the range from 0 to 0x10.
    std::list<std::string> fields = split(value, '-');
    uint32_t start = 0, end = 0;
    if (fields.size() != 2 || !parseWholeNumber(fields.front(), start) ||
        !parseWholeNumber(fields.back(), end))
        return false;
    if (end < start)
        return false;
    ranges.emplace_back(start, end);
    return true;
}

bool parseFormat(const std::string& value, Hex::HexFormat& format) {
    if (value == "INHX8M")
        format = Hex::INHX8M;
    else if (value == "INHX8S")
        format = Hex::INHX8S;
    else if (value == "INHX32")
        format = Hex::INHX32;
    else
        return false;
    return true;
}

// Null when the command line is sound, else the text that refuses it.
const char* parseArguments(int argc, char** argv, Options& options) {
    for (int k = 1; k < argc; ++k) {
        std::string word = optionWord(argv[k]);
        bool hasValue = k + 1 < argc;
        if (word == "-r" || word == "/r") {
            if (!hasValue)
                return USAGE;
            if (!parseRange(argv[++k], options.ranges))
                return RANGE_REFUSAL;
        } else if (word == "-q" || word == "/q") {
            // taken by the first scan
        } else if (word == "-v" || word == "/v") {
            Error::verbose(true);
        } else if (word == "-a" || word == "/a") {
            if (!hasValue || !parseFormat(argv[++k], options.format))
                return FORMAT_REFUSAL;
        } else if (!options.hasCoffFile) {
            options.coffFile = argv[k];
            options.hasCoffFile = true;
        } else {
            return USAGE;
        }
    }
    return options.hasCoffFile ? nullptr : USAGE;
}

// An executable named as its own HEX file would be lost to it; and where the two halves of a split image
// reach one file (one name a link to the other), the second would take the first's place.
void refuseReplacingInput(const Hex& hex, const Options& options) {
    const std::vector<std::string> outputs = hex.fileNames(options.format);
    for (size_t k = 0; k < outputs.size(); ++k) {
        const std::string& output = outputs[k];
        if (isSameFile(output, options.coffFile))
            Error::report(Error::error, "main()",
                          "Hex file '" + printableText(output) + "' would replace the input file '" +
                              printableText(options.coffFile) + "'.",
                          true);
        for (size_t earlier = 0; earlier < k; ++earlier)
            if (isSameFile(output, outputs[earlier]))
                Error::report(Error::error, "main()",
                              "Hex file '" + printableText(output) + "' would replace the Hex file '" +
                                  printableText(outputs[earlier]) + "'.",
                              true);
    }
}

// The split files hold the low and the high byte of each two-byte program word. Program memory of one
// byte a location (8-bit) has no such halves, nor has one of other widths, whose bytes the halves would
// put at other addresses or leave out. A missing width is the selection's to refuse.
bool splitFormatFits(const Coff& coff) {
    const uint32_t wordBytes = coff2hex::bytesPerWord(coff);
    return wordBytes == 2 || wordBytes == 0;
}

} // namespace

namespace {

int run(int argc, char** argv) {
    if (hasQuietArgument(argc, argv))
        Error::quiet(true);
    if (!Error::isQuiet())
        std::printf("%s\n%s\n", Version::coff2hex(), Version::notice());

    Options options;
    if (const char* refusal = parseArguments(argc, argv, options)) {
        if (!Error::isQuiet())
            std::printf("%s\n", refusal);
        return 1;
    }

    std::unique_ptr<Coff> coff = Coff::make(options.coffFile);
    // A model whose sections do not match their numbers would be converted with contents that belong
    // to another section number.
    if (!coff || !coff->checkSectionCounts("main()"))
        Error::terminate(1);
    if (options.format == Hex::INHX8S && !splitFormatFits(*coff))
        Error::report(Error::error, "main()", "split hex file format not supported for this family", true);

    coff2hex selection;
    Hex* hex = selection.transform(*coff, options.ranges);
    if (hex)
        refuseReplacingInput(*hex, options);
    if (!hex || !hex->write(options.format))
        Error::terminate(1);
    coff.reset();
    Error::terminate(0);
}

} // namespace

int main(int argc, char** argv) {
    prepareHeapForShortRun();
    return runEndingOutOfMemory(run, argc, argv);
}
