#pragma once
// The reading of an object image and the checks of a taken one, held apart from the reader: it walks the
// bytes in the order the format gives, one field at a time, with no fast paths, and keeps everything it
// reads in plain containers, so that a test can compare what the reader gives, or what a program says,
// with it. Two limits of our own come on top of the format: what is copied out of a file never exceeds
// its size (a sound file's areas, and a sound library's members, never share bytes), and zero-filled
// contents stay below a cap.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What a reading and the checks after it give: the reader's messages, whether a model came back,
// whether the last message ends the run, and, for a model, the checks' reports.
struct CoffReading {
    std::vector<std::string> messages;
    bool taken = false;
    bool fatal = false;
    std::vector<std::string> checks;
    // Everything the model holds, in plain containers.
    std::vector<std::vector<uint8_t>> entries;
    std::vector<int> kinds;
    std::map<uint32_t, std::string> strings;
    std::map<int, std::string> numbers;
    std::map<std::string, std::vector<uint8_t>> headers;
    std::map<std::string, std::vector<uint8_t>> raw;
    std::map<std::string, std::vector<std::vector<uint8_t>>> lines;
    std::map<std::string, std::vector<std::vector<uint8_t>>> relocs;
};

// What may still be copied out of the file and zero-filled; the members of one library share it.
struct ReadingBudget {
    uint64_t copyLeft;
    uint64_t zeroLeft;
};

// A name as messages show it: control characters as \x and two hexadecimal digits.
std::string shownName(const std::string& name);

class CoffReadingModel {
public:
    CoffReadingModel(const std::vector<uint8_t>& image, std::string name, ReadingBudget& budget);
    CoffReadingModel(const std::vector<uint8_t>& image, std::string name);

    // False when the image lies outside what the model covers (a file without symbols, whose string
    // table is sought where the reader chooses). `verifying` is false for a member of a library, which
    // is not checked.
    bool run(CoffReading& out, bool verifying = true);

    // The image has the older layout: no optional header.
    bool olderLayout() const { return cOld; }

private:
    bool has(uint64_t at, uint64_t length) const { return at + length <= cImage.size(); }
    bool copy(uint64_t bytes);
    bool zeroFill(uint64_t bytes);
    uint32_t u16(uint64_t at) const { return cImage[at] | cImage[at + 1] << 8; }
    uint32_t u32(uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::vector<uint8_t> bytes(uint64_t at, uint64_t length) const;
    bool fail(const std::string& ending, bool fatal = false);
    bool read();
    void readStrings(uint64_t table, uint64_t block);
    void readSymbols(uint32_t symptr, uint32_t nsyms, uint64_t table);
    bool readSection(uint32_t opthdr, uint32_t k);
    void check(const std::string& text);
    void verify();

    const std::vector<uint8_t>& cImage;
    std::string cName;
    CoffReading* cOut = nullptr;
    bool cOld = false;
    bool cStripped = false;
    uint32_t cNextKey = 4;
    ReadingBudget cOwnBudget{};
    ReadingBudget& cBudget;
};
