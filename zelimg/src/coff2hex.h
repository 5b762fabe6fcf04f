#pragma once
// Selection of the program-memory bytes of an executable: the code and ROM-data sections at their byte
// addresses, optionally only the words inside the /r ranges.
#include "AddrRange.h"
#include "Coff.h"
#include "Hexfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Program-memory word addresses from `first` to `last`, both included.
struct WordSpan {
    uint64_t first;
    uint64_t last;
};

class coff2hex {
public:
    coff2hex() = default;

    static bool isValidAddr(uint32_t wordAddress, const AddrRangeList& ranges);

    // Bytes of one program word from the ROM word width in the optional header; 0 when the width is 0.
    static uint32_t bytesPerWord(const Coff& coff);

    // The HEX content beside the executable, owned by this object; its ranges refer to the sections of
    // `coff`, which must outlive it. Null after a reported error: ranges were given and select nothing,
    // the header gives no ROM word width, or a byte lies beyond the 32-bit byte addresses.
    Hex* transform(const Coff& coff, const AddrRangeList& ranges);

private:
    ByteView wholeWords(const Data& bytes, uint32_t bytesPerWord);
    // The section's bytes whole, or only the words of the ascending, disjoint `selected` spans.
    bool addSection(const std::string& name, uint64_t byteAddress, ByteView bytes, uint32_t wordBytes,
                    bool everyWord, const std::vector<WordSpan>& selected);
    static bool fitsByteAddresses(const std::string& name, uint64_t byteAddress, uint64_t count);

    Hex cHex;
    // Sections padded to whole words, which the ranges refer to.
    std::vector<std::unique_ptr<Data>> cPadded;
};

// The executable's directory as typed and its base name: where the HEX files go, without extension.
std::string hexBaseName(const std::string& coffFileName);
