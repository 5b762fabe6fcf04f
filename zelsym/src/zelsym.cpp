// zelsym: an executable's COD symbolic-debug file and its listing, beside the executable.
#include "Cod.h"
#include "Coff.h"
#include "Coff2Cod.h"
#include "OutOfMemory.h"
#include "ShortRunHeap.h"
#include "UtError.h"
#include "UtMisc.h"
#include "Version.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const char* const USAGE = "Usage: zelsym [-n, /n <listingPageLength>] [-d, /d] [-q, /q] <coffFile>";

struct Options {
    int pageLength = 0;
    bool pageLengthGiven = false;
    bool noListing = false;
    // Apart from the name itself, which may be empty: an empty argument takes the place of the file name.
    bool coffFileGiven = false;
    std::string coffFile;
};

// Optional blanks and sign, then decimal digits; no digits give 0. Values beyond an int are held at its
// limits instead of overflowing.
int pageLengthOf(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        value = std::min<long long>(value * 10 + (*text - '0'), 1LL + INT_MAX);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// False when the command line is to be refused with the usage text.
bool parseArguments(int argc, char** argv, Options& options) {
    for (int k = 1; k < argc; ++k) {
        std::string word = optionWord(argv[k]);
        if (word == "-n" || word == "/n") {
            if (k + 1 >= argc)
                return false;
            options.pageLength = pageLengthOf(argv[++k]);
            options.pageLengthGiven = true;
        } else if (word == "-d" || word == "/d") {
            options.noListing = true;
        } else if (word == "-q" || word == "/q") {
            // taken by the first scan
        } else if (word == "-v" || word == "/v") {
            Error::verbose(true);
        } else if (!options.coffFileGiven) {
            options.coffFile = argv[k];
            options.coffFileGiven = true;
        } else {
            return false;
        }
    }
    return options.coffFileGiven;
}

} // namespace

namespace {

int run(int argc, char** argv) {
    if (hasQuietArgument(argc, argv))
        Error::quiet(true);
    if (!Error::isQuiet())
        std::printf("%s\n%s\n", Version::coff2cod(), Version::notice());

    Options options;
    if (!parseArguments(argc, argv, options)) {
        if (!Error::isQuiet())
            std::printf("%s\n", USAGE);
        return 1;
    }
    if (options.noListing && options.pageLengthGiven)
        Error::report(Error::warning, "main()", "no listing file generated: /n switch ignored");

    std::unique_ptr<Coff> coff(Coff::make(options.coffFile));
    if (!coff)
        Error::terminate(1);
    Coff2Cod converter;
    Cod* cod = converter.transform(*coff, options.pageLength, options.noListing);
    if (!cod)
        Error::terminate(1);
    cod->preWrite();
    if (!cod->write(converter.codFileName()))
        Error::terminate(1);
    coff.reset();
    Error::terminate(0);
}

} // namespace

int main(int argc, char** argv) {
    prepareHeapForShortRun();
    return runEndingOutOfMemory(run, argc, argv);
}
