#include "ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little);

// Eight bytes read as one number whose order is theirs: the first byte the most significant. They are
// loaded at once and their order turned; compilers make one instruction of the shifts.
uint64_t bigEndian(const unsigned char* bytes) {
    uint64_t v;
    std::memcpy(&v, bytes, sizeof v);
    v = (v & 0x00000000FFFFFFFFull) << 32 | (v & 0xFFFFFFFF00000000ull) >> 32;
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v & 0xFFFF0000FFFF0000ull) >> 16;
    return (v & 0x00FF00FF00FF00FFull) << 8 | (v & 0xFF00FF00FF00FF00ull) >> 8;
}

} // namespace

// The first 16 bytes are taken at once; a shorter text is padded with zeros, which sort first. A text of
// eight bytes or more is read as two (overlapping) numbers, the bytes that the second read shares with
// the first shifted out.
ByteOrderKey byteOrderKey(std::string_view text, uint32_t number) {
    const size_t size = text.size();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (size >= 16)
        return {bigEndian(bytes), bigEndian(bytes + 8), number};
    if (size > 8)
        return {bigEndian(bytes), bigEndian(bytes + size - 8) << (8 * (16 - size)), number};
    unsigned char head[8] = {};
    if (size != 0)
        std::memcpy(head, bytes, size);
    return {bigEndian(head), 0, number};
}

namespace {

constexpr size_t HEAD_BYTES = 16;
// A group this small is sorted by comparisons: counting its bytes would cost more than comparing them.
constexpr size_t FEW = 64;

// A radix sort on the keys' leading bytes, one byte at a time from the first that the keys of a group do
// not all share. A comparison sort of the many short names of a link mispredicts half its branches; the
// counts do not branch on the bytes.
class ByteOrderSort {
public:
    explicit ByteOrderSort(const std::vector<std::string_view>& texts) : cTexts(texts) {}

    bool operator()(const ByteOrderKey& a, const ByteOrderKey& b) const {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        const std::string_view x = cTexts[a.number];
        const std::string_view y = cTexts[b.number];
        return x.size() > HEAD_BYTES && y.size() > HEAD_BYTES ? x.substr(HEAD_BYTES) < y.substr(HEAD_BYTES)
                                                              : x.size() < y.size();
    }

    // Sorts the keys in keys[0, count) into keys, or into spare[0, count) when `intoSpare`. The keys are
    // spread by one byte into the other array, and each group of one byte is sorted on its own from
    // there, so that a key moves once per byte and is never copied back. Keys that agree in all 16 bytes
    // are ordered by their texts. The keys all share the bytes before `from`: names that differ in
    // digits mostly differ in the next byte too, so it is counted at once, and only when all the keys
    // share it are the bytes they share looked for.
    void sort(ByteOrderKey* keys, ByteOrderKey* spare, size_t count, bool intoSpare, size_t from) const {
        uint32_t counts[256];
        size_t at = count <= FEW ? HEAD_BYTES : from;
        if (at < HEAD_BYTES && !countBytes(keys, count, at, counts)) {
            at = firstDifferingByte(keys, count);
            if (at < HEAD_BYTES)
                countBytes(keys, count, at, counts);
        }
        if (at == HEAD_BYTES) {
            std::sort(keys, keys + count, *this);
            if (intoSpare)
                std::copy(keys, keys + count, spare);
            return;
        }
        // Names use few of the byte values, such as digits: the groups are walked from the least byte
        // met to the greatest.
        unsigned least = 0, greatest = 255;
        while (counts[least] == 0)
            ++least;
        while (counts[greatest] == 0)
            --greatest;
        uint32_t starts[256];
        uint32_t start = 0;
        for (unsigned byte = least; byte <= greatest; ++byte) {
            starts[byte] = start;
            start += counts[byte];
        }
        if (at < 8)
            spread<&ByteOrderKey::high>(keys, spare, count, 56 - 8 * at, starts);
        else
            spread<&ByteOrderKey::low>(keys, spare, count, 56 - 8 * (at - 8), starts);
        size_t begin = 0;
        for (unsigned byte = least; byte <= greatest; ++byte) {
            if (counts[byte] > 1)
                sort(spare + begin, keys + begin, counts[byte], !intoSpare, at + 1);
            else if (counts[byte] == 1 && !intoSpare)
                keys[begin] = spare[begin];
            begin += counts[byte];
        }
    }

private:
    // Counts the keys by their byte `at`; false when they all have the same one.
    static bool countBytes(const ByteOrderKey* keys, size_t count, size_t at, uint32_t (&counts)[256]) {
        std::fill(std::begin(counts), std::end(counts), 0);
        if (at < 8)
            tally<&ByteOrderKey::high>(keys, count, 56 - 8 * at, counts);
        else
            tally<&ByteOrderKey::low>(keys, count, 56 - 8 * (at - 8), counts);
        return counts[byteAt(keys[0], at)] != count;
    }
    static unsigned byteAt(const ByteOrderKey& key, size_t at) {
        return at < 8 ? byteOf(key.high, 56 - 8 * at) : byteOf(key.low, 56 - 8 * (at - 8));
    }
    static unsigned byteOf(uint64_t half, unsigned shift) {
        return static_cast<unsigned>(half >> shift) & 0xFF;
    }
    // The loops over the keys read the half and shift that the byte is in, chosen once per group.
    template <uint64_t ByteOrderKey::*Half>
    static void tally(const ByteOrderKey* keys, size_t count, unsigned shift, uint32_t (&counts)[256]) {
        for (size_t k = 0; k < count; ++k)
            ++counts[byteOf(keys[k].*Half, shift)];
    }
    template <uint64_t ByteOrderKey::*Half>
    static void spread(const ByteOrderKey* keys, ByteOrderKey* into, size_t count, unsigned shift,
                       uint32_t (&starts)[256]) {
        for (size_t k = 0; k < count; ++k)
            into[starts[byteOf(keys[k].*Half, shift)]++] = keys[k];
    }

    // The first of the 16 bytes in which some key differs from the first key, or 16 when none does.
    static size_t firstDifferingByte(const ByteOrderKey* keys, size_t count) {
        uint64_t highs = 0, lows = 0;
        for (size_t k = 1; k < count; ++k) {
            highs |= keys[k].high ^ keys[0].high;
            lows |= keys[k].low ^ keys[0].low;
        }
        if (highs != 0)
            return static_cast<size_t>(std::countl_zero(highs)) / 8;
        return lows != 0 ? 8 + static_cast<size_t>(std::countl_zero(lows)) / 8 : HEAD_BYTES;
    }

    const std::vector<std::string_view>& cTexts;
};

} // namespace

void sortInByteOrder(std::vector<ByteOrderKey>& keys, const std::vector<std::string_view>& texts) {
    std::vector<ByteOrderKey> spare(keys.size());
    ByteOrderSort(texts).sort(keys.data(), spare.data(), keys.size(), false, 0);
}
