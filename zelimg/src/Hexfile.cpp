#include "Hexfile.h"

#include "FileInfo.h"
#include "FileIo.h"
#include "LineAlignedBytes.h"
#include "UtAssert.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// The digits of 16 bytes, and their sum; the space for all of them must be there even when fewer are used.
#if defined(__SSE2__)
uint32_t putSixteen(char* p, const uint8_t* bytes) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i highNibbles = _mm_and_si128(_mm_srli_epi16(in, 4), low);
    const __m128i lowNibbles = _mm_and_si128(in, low);
    auto digits = [](__m128i nibbles) {
        __m128i letters =
            _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '9' - 1));
        return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), digits(_mm_unpacklo_epi8(highNibbles, lowNibbles)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), digits(_mm_unpackhi_epi8(highNibbles, lowNibbles)));
    const __m128i sums = _mm_sad_epu8(in, _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#else
uint32_t putSixteen(char* p, const uint8_t* bytes) {
    uint32_t sum = 0;
    for (int group = 0; group < 4; ++group) {
        uint32_t four;
        std::memcpy(&four, bytes + 4 * group, 4);
        uint64_t digits = hexDigitsOf(four);
        std::memcpy(p + 8 * group, &digits, 8);
        sum += (four & 0xFF) + (four >> 8 & 0xFF) + (four >> 16 & 0xFF) + (four >> 24);
    }
    return sum;
}
#endif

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
// An extended address record, and the end record.
constexpr size_t ADDRESS_LINE = 1 + 2 + 4 + 2 + 4 + 2 + 2;
constexpr size_t END_LINE = 1 + 2 + 4 + 2 + 2 + 2;

// The text a streamed file holds before it is stored.
constexpr size_t STREAM_BUFFER = 256 * 1024;

// The most text that `count` bytes (or words, in a file of one byte a word) starting anywhere can take:
// each record of them may need an address record before it.
uint64_t textBound(uint64_t count) {
    return (count / RECORD_BYTES + 2) * (LONGEST_LINE + ADDRESS_LINE);
}

} // namespace

// The text of one HEX file, formatted straight into one buffer that is sized once. Either the buffer has
// room for the whole text, which is bounded before the first record, and the file is put in place from it
// at the end; or the text goes to the file's temporary file each time the buffer fills, so that no more
// fresh memory than the buffer is touched, however large the image.
class Hex::Output {
public:
    Output(std::string name, uint64_t bound, bool streamed)
        : cName(std::move(name)), cCapacity(streamed ? std::min<uint64_t>(bound, STREAM_BUFFER) : bound),
          cText(cCapacity) {
        if (streamed)
            cFile = std::make_unique<StreamedFile>();
    }

    // A streamed file's temporary file beside its target; false after reporting that it cannot be made.
    bool open() { return reportCommitResult(messages(), cFile->open(FileInfo::nativeName(cName))); }

    // `count` bytes taken `Stride` bytes apart from `bytes`, at the 16-bit record address.
    template <size_t Stride> void dataRecord(uint32_t address, const uint8_t* bytes, uint32_t count) {
        char* p = lineSpace();
        *p++ = ':';
        // Count, address and type 0: four bytes, first byte first.
        const uint32_t head = count | (address >> 8 & 0xFF) << 8 | (address & 0xFF) << 16;
        uint64_t digits = hexDigitsOf(head);
        std::memcpy(p, &digits, 8);
        p += 8;
        uint32_t sum = count + (address >> 8 & 0xFF) + (address & 0xFF);
        if (Stride == 1 && count == RECORD_BYTES) {
            // A whole record straight from the bytes: the most of every file.
            sum += putSixteen(p, bytes);
        } else {
            uint8_t record[RECORD_BYTES] = {};
            for (uint32_t k = 0; k < count; ++k)
                record[k] = bytes[k * Stride];
            sum += putSixteen(p, record);
        }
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

    // A finished file held whole, to be put in place.
    PendingFile pending() const { return {cName, ByteView(cText.data(), cUsed), messages()}; }

    // A streamed file finished: the rest of its text stored and the file put in place. False after
    // reporting a failure.
    bool commit() {
        writeOut();
        return reportCommitResult(messages(), cFile->commit());
    }

    // The address whose upper 16 bits went into the last extended address record.
    uint32_t cPrevAddr = 0;

private:
    CommitMessages messages() const {
        std::string shown = printableText(cName);
        return {"Hex::write()", "Could not open hex file '" + shown + "' for writing.",
                [shown](uint64_t) { return "Could not write hex file '" + shown + "'."; }};
    }

    // The data record writes its 16 bytes' digits whole, also for a shorter record, so there is room for a
    // longest line wherever a line begins.
    char* lineSpace() {
        if (cUsed + LONGEST_LINE > cCapacity) {
            ZEL_ASSERT("Hexfile", cFile != nullptr);
            writeOut();
        }
        return cText.chars() + cUsed;
    }

    void lineEnd(char* p) { cUsed = static_cast<size_t>(putLineEnd(p) - cText.chars()); }

    // A failure is kept by the file and reported by commit().
    void writeOut() {
        (void)cFile->append(ByteView(cText.data(), cUsed));
        cUsed = 0;
    }

    std::string cName;
    size_t cCapacity;
    // Starting at a cache line, as the bytes of every file stored from memory do.
    LineAlignedBytes cText;
    std::unique_ptr<StreamedFile> cFile;
    size_t cUsed = 0;
};

bool hexrange_less(const HexRange& a, const HexRange& b) {
    return a.cStart < b.cStart;
}

void HexRange::print(std::ostream& out) const {
    out << "HexRange: cStart=" << hexPrint(cStart, 2) << ", cData=" << '\n';
    Data(size(), bytes()).print(out);
    out << '\n';
}

void Hex::print(std::ostream& out) const {
    out << "Hex: cFileBaseName=" << printableText(cFileBaseName) << ", cRanges:" << '\n';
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

std::vector<std::string> Hex::fileNames(HexFormat format) const {
    if (format == INHX8S)
        return {cFileBaseName + ".hxl", cFileBaseName + ".hxh"};
    return {cFileBaseName + ".hex"};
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
        uint64_t size = range.size();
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
    uint64_t bound = END_LINE + LONGEST_LINE;
    for (const HexRange& range : cRanges)
        bound += textBound(range.size());
    Output out(fileNames(format).front(), bound, true);
    if (!out.open())
        return false;
    sortRanges();
    bool first = true;
    for (const HexRange& range : cRanges) {
        const uint8_t* bytes = range.bytes();
        const uint32_t size = range.size();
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
    return out.commit();
}

bool Hex::writeSplit() {
    uint64_t bound = END_LINE + LONGEST_LINE;
    for (const HexRange& range : cRanges)
        bound += textBound((uint64_t{range.size()} + 1) / 2);
    // The two halves are held whole, so that they can be put in place together.
    const std::vector<std::string> names = fileNames(INHX8S);
    Output low(names[0], bound, false);
    Output high(names[1], bound, false);
    sortRanges();
    bool first = true;
    for (const HexRange& range : cRanges) {
        // A last byte without its high byte gets 0x00, as the selection pads the sections.
        Data padded;
        const uint8_t* bytes = range.bytes();
        if (range.size() % 2) {
            padded = Data(static_cast<uint32_t>(uint64_t{range.size()} + 1));
            std::copy(bytes, bytes + range.size(), padded.bytes());
            bytes = padded.bytes();
        }
        const uint32_t words = static_cast<uint32_t>((uint64_t{range.size()} + 1) / 2);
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
