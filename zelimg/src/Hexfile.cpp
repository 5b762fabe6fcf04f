#include "Hexfile.h"

#include "FileIo.h"
#include "UtAssert.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

static_assert(std::endian::native == std::endian::little, "digits are stored as little-endian words");

constexpr uint32_t RECORD_BYTES = 16;

// The eight upper-case hex digits of four bytes, first byte first, as one 64-bit value in memory order:
// each byte is spread to two lanes that hold one nibble each, and each nibble becomes its digit.
uint64_t hexDigitsOf(uint32_t fourBytes) {
    uint64_t lanes = fourBytes;
    lanes = (lanes | lanes << 16) & 0x0000FFFF0000FFFFull;
    lanes = (lanes | lanes << 8) & 0x00FF00FF00FF00FFull;
    uint64_t nibbles = (lanes >> 4 & 0x000F000F000F000Full) | (lanes & 0x000F000F000F000Full) << 8;
    uint64_t isLetter = (nibbles + 0x0606060606060606ull) >> 4 & 0x0101010101010101ull;
    return nibbles + 0x3030303030303030ull + isLetter * ('A' - '9' - 1);
}

char* putByte(char* p, uint32_t byte) {
    uint64_t digits = hexDigitsOf(byte & 0xFF);
    std::memcpy(p, &digits, 2);
    return p + 2;
}

// The digits of 16 bytes; the space for all of them must be there even when fewer are used.
void putSixteen(char* p, const uint8_t* bytes) {
    for (int group = 0; group < 4; ++group) {
        uint32_t four;
        std::memcpy(&four, bytes + 4 * group, 4);
        uint64_t digits = hexDigitsOf(four);
        std::memcpy(p + 8 * group, &digits, 8);
    }
}

char* putLineEnd(char* p) {
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
}

// The two's complement of the sum's low byte.
uint32_t checksum(uint32_t sum) {
    return (0x100 - (sum & 0xFF)) & 0xFF;
}

// ':', count, address, type, 16 data bytes, checksum, CR LF.
constexpr size_t LONGEST_LINE = 1 + 2 + 4 + 2 + 2 * RECORD_BYTES + 2 + 2;
constexpr size_t FIRST_CAPACITY = 1 << 16;

} // namespace

// The text of one HEX file: records are formatted straight into a buffer that grows in large steps, and
// the whole text is put in place at the end.
class Hex::Output {
public:
    explicit Output(std::string name) : cName(std::move(name)) {}

    // `count` bytes taken `Stride` bytes apart from `bytes`, at the 16-bit record address.
    template <size_t Stride> void dataRecord(uint32_t address, const uint8_t* bytes, uint32_t count) {
        char* p = lineSpace();
        *p++ = ':';
        p = putByte(p, count);
        p = putByte(p, address >> 8);
        p = putByte(p, address);
        p = putByte(p, 0);
        uint32_t sum = count + (address >> 8) + (address & 0xFF);
        uint8_t record[RECORD_BYTES] = {};
        for (uint32_t k = 0; k < count; ++k) {
            record[k] = bytes[k * Stride];
            sum += record[k];
        }
        putSixteen(p, record);
        p = putByte(p + 2 * count, checksum(sum));
        lineEnd(p);
    }

    void extendedAddressRecord(uint32_t upper) {
        char* p = lineSpace();
        static constexpr char head[] = ":02000004";
        p = std::copy(head, head + sizeof head - 1, p);
        p = putByte(p, upper >> 8);
        p = putByte(p, upper);
        p = putByte(p, checksum(2 + 4 + (upper >> 8) + (upper & 0xFF)));
        lineEnd(p);
    }

    void endRecord() {
        char* p = lineSpace();
        static constexpr char end[] = ":00000001FF";
        lineEnd(std::copy(end, end + sizeof end - 1, p));
    }

    // The finished file, to be put in place.
    PendingFile pending() {
        cText.resize(cUsed);
        std::string name = cName;
        std::string shown = printableText(name);
        return {name,
                ByteView(reinterpret_cast<const uint8_t*>(cText.data()), cText.size()),
                {"Hex::write()", "Could not open hex file '" + shown + "' for writing.",
                 [shown](uint64_t) { return "Could not write hex file '" + shown + "'."; }}};
    }

    // The address whose upper 16 bits went into the last extended address record.
    uint32_t cPrevAddr = 0;

private:
    char* lineSpace() {
        if (cText.size() - cUsed < LONGEST_LINE)
            cText.resize(std::max(FIRST_CAPACITY, 2 * cText.size()));
        return cText.data() + cUsed;
    }

    void lineEnd(char* p) { cUsed = static_cast<size_t>(putLineEnd(p) - cText.data()); }

    std::string cName;
    std::string cText;
    size_t cUsed = 0;
};

bool hexrange_less(const HexRange& a, const HexRange& b) {
    return a.cStart < b.cStart;
}

void HexRange::print(std::ostream& out) const {
    out << "HexRange: cStart=" << hexPrint(cStart, 2) << ", cData=" << '\n';
    cData.print(out);
    out << '\n';
}

void Hex::print(std::ostream& out) const {
    out << "Hex: cFileBaseName=" << cFileBaseName << ", cRanges:" << '\n';
    for (const HexRange& range : cRanges)
        range.print(out);
}

// Stable, so that the files do not depend on how the sort treats ranges that start together.
void Hex::sortRanges() {
    std::stable_sort(cRanges.begin(), cRanges.end(), hexrange_less);
}

bool Hex::make(const std::string& /*fileName*/, HexFormat /*format*/) {
    return false;
}

bool Hex::write(HexFormat format) {
    if (format != INHX8M && format != INHX8S && format != INHX32)
        return false;
    checkAddressLimit(format);
    return format == INHX8S ? writeSplit() : writeSingle(format);
}

// The 8-bit formats carry 16-bit record addresses only (byte addresses in INHX8M, word addresses in
// INHX8S). Checking every range first means no file is begun that could not be finished.
void Hex::checkAddressLimit(HexFormat format) const {
    if (format == INHX32)
        return;
    for (const HexRange& range : cRanges) {
        uint64_t size = range.cData.size();
        if (size == 0)
            continue;
        uint64_t last = format == INHX8S ? range.cStart / 2 + (size + 1) / 2 - 1 : range.cStart + size - 1;
        if (last > 0xFFFF)
            Error::report(
                Error::error, "Hex::write()",
                "Selected hex format does not support byte addresses above 64kb; use INHX32 format!", true);
    }
}

void Hex::doLinearAddressRecord(Output& out, uint32_t address, HexFormat format, bool first) {
    if (first)
        out.cPrevAddr = address;
    ZEL_ASSERT("Hexfile", format == INHX32 || address <= 0xFFFF);
    if (format == INHX32 && (first || (address >> 16) != (out.cPrevAddr >> 16))) {
        out.cPrevAddr = address;
        out.extendedAddressRecord(address >> 16);
    }
}

bool Hex::writeSingle(HexFormat format) {
    Output out(cFileBaseName + ".hex");
    sortRanges();
    bool first = true;
    for (const HexRange& range : cRanges) {
        const uint8_t* bytes = range.cData.bytes();
        const uint32_t size = range.cData.size();
        uint32_t address = range.cStart;
        for (uint32_t i = 0; i < size;) {
            doLinearAddressRecord(out, address, format, first);
            first = false;
            uint32_t count = std::min(RECORD_BYTES - address % RECORD_BYTES, size - i);
            out.dataRecord<1>(address & 0xFFFF, bytes + i, count);
            i += count;
            address += count;
        }
    }
    out.endRecord();
    PendingFile file = out.pending();
    return commitFile(file.target, file.bytes, file.messages);
}

bool Hex::writeSplit() {
    Output low(cFileBaseName + ".hxl");
    Output high(cFileBaseName + ".hxh");
    sortRanges();
    bool first = true;
    for (const HexRange& range : cRanges) {
        // A last byte without its high byte gets 0x00, as the selection pads the sections.
        Data padded;
        const Data* data = &range.cData;
        if (data->size() % 2) {
            padded = range.cData;
            padded.append(Data(1));
            data = &padded;
        }
        const uint8_t* bytes = data->bytes();
        const uint32_t words = data->size() / 2;
        uint32_t word = range.cStart / 2;
        for (uint32_t k = 0; k < words;) {
            doLinearAddressRecord(low, word, INHX8S, first);
            doLinearAddressRecord(high, word, INHX8S, first);
            first = false;
            uint32_t count = std::min(RECORD_BYTES - word % RECORD_BYTES, words - k);
            low.dataRecord<2>(word & 0xFFFF, bytes + 2 * size_t{k}, count);
            high.dataRecord<2>(word & 0xFFFF, bytes + 2 * size_t{k} + 1, count);
            k += count;
            word += count;
        }
    }
    low.endRecord();
    high.endRecord();
    // The two halves of one image change together or not at all.
    return commitFiles({low.pending(), high.pending()});
}
