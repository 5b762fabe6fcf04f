#pragma once
// The Intel HEX writer: runs of program-memory bytes at their byte addresses, written as INHX8M, INHX8S
// (a pair of files for the low and the high bytes of the words) or INHX32.
#include "ByteView.h"
#include "Data.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// One run of consecutive bytes; byte k lies at byte address cStart + k. The bytes are its own, or those
// of a buffer that outlives it (a section of the executable), which are then not copied.
class HexRange {
public:
    HexRange() = default;
    HexRange(uint32_t start, Data data) : cStart(start), cData(std::move(data)), cOwned(true) {}
    HexRange(uint32_t start, ByteView bytes) : cStart(start), cView(bytes) {}

    const uint8_t* bytes() const { return cOwned ? cData.bytes() : cView.data(); }
    uint32_t size() const { return cOwned ? cData.size() : static_cast<uint32_t>(cView.size()); }

    void print(std::ostream& out) const;

    uint32_t cStart = 0;

private:
    Data cData;
    ByteView cView;
    bool cOwned = false;
};

bool hexrange_less(const HexRange& a, const HexRange& b);

class Hex {
public:
    enum HexFormat { INHX8M = 0, INHX8S = 1, INHX32 = 2 };

    Hex() = default;

    // Ascending start addresses; ranges that start at the same address keep the order they were added in.
    void sortRanges();

    // Writes cFileBaseName + ".hex" (INHX8M, INHX32) or the pair ".hxl"/".hxh" (INHX8S). A file appears
    // only complete with its end record, and a pair only as a whole. An address the format cannot carry
    // is a fatal error, found before any file is opened. False after a reported error, or silently for a
    // value that is no format.
    bool write(HexFormat format);
    // The files that write(format) puts in place.
    std::vector<std::string> fileNames(HexFormat format) const;

    // Reading HEX files is not supported: always false.
    bool make(const std::string& fileName, HexFormat format);

    void print(std::ostream& out) const;

    std::string cFileBaseName;
    std::vector<HexRange> cRanges;

private:
    class Output;

    void checkAddressLimit(HexFormat format) const;
    bool writeSingle(HexFormat format);
    bool writeSplit();
    static void doLinearAddressRecord(Output& out, uint32_t address, HexFormat format, bool first);
};
