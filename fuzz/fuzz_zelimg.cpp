// Runs the whole HEX converter on arbitrary bytes as its executable, in an empty folder of its own. The
// first byte chooses the format and the ranges of the command line. A run that succeeds leaves sound
// Intel HEX files beside the input; one that fails leaves nothing beside it.
#include "ToolRun.h"

#define main zelimgMain
#include "zelimg.cpp"
#undef main

#include "FileAccess.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

const char* const TARGET = "fuzz_zelimg";

std::vector<std::string> commandLine(uint8_t choice) {
    static const char* const formats[] = {"INHX32", "INHX8M", "INHX8S", "INHX32"};
    std::vector<std::string> words = {"zelimg", "/q", "/a", formats[choice & 3]};
    switch ((choice >> 2) & 3) {
    case 1:
        words.insert(words.end(), {"/r", "0x0-0x7FF"});
        break;
    case 2:
        words.insert(words.end(), {"/r", "0x10-0x1F", "/r", "0x2000-0x2007"});
        break;
    case 3:
        words.insert(words.end(), {"-r", "0x1-0x1"});
        break;
    default:
        break;
    }
    words.push_back("fuzz.cof");
    return words;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Every line a record with its length and checksum right, the last the end-of-file record.
bool soundHexFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0)
            return false;
        unsigned sum = 0;
        std::vector<unsigned> bytes;
        for (size_t i = 1; i < line.size(); i += 2) {
            const int high = hexDigit(line[i]), low = hexDigit(line[i + 1]);
            if (high < 0 || low < 0)
                return false;
            bytes.push_back(static_cast<unsigned>(high * 16 + low));
            sum += bytes.back();
        }
        if (bytes[0] + 5 != bytes.size() || (sum & 0xFF) != 0)
            return false;
        last = line;
    }
    return last == ":00000001FF";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    prepareFuzzing();
    enterEmptyRunFolder(TARGET);
    if (!putFile("fuzz.cof", ByteView(data + 1, size - 1)))
        failRun(TARGET, "the input file cannot be written");
    const int status = runProgram(run, commandLine(data[0]));
    std::vector<std::string> outputs = filesHere();
    outputs.erase(std::remove(outputs.begin(), outputs.end(), "fuzz.cof"), outputs.end());
    if (status != 0 && !outputs.empty())
        failRun(TARGET, "a failed run left a file");
    if (status == 0 && outputs.empty())
        failRun(TARGET, "a run that succeeded wrote nothing");
    for (const std::string& name : outputs)
        if (!soundHexFile(name))
            failRun(TARGET, "a run that succeeded wrote an unsound HEX file");
    return 0;
}
