// Random HEX files from fixed seeds, read by the image's reader and checked against a small model of what
// their lines make: the first faulty line (the image then as it was) or every word of the image; what the
// boxes show of it; and what a save writes of it, byte for byte, and reads back.
#include "HexImage.h"
#include "ImageBoxes.h"
#include "RecordingSink.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <random>

namespace {

// Sizes around the group of eight words (7 makes no whole group, 9 makes one and a word over) and
// around 0x2000 to 0x2007, where program and configuration addresses meet.
const int32_t progSizes[] = {0, 7, 8, 9, 64, 1000, 1001, 1024, 2048, 0x1FFF, 0x2000, 0x2001, 0x2008, 16384};
const int32_t dataSizes[] = {0, 15, 16, 64, 128, 256, 1024};

// A word of the model: the bytes a record gave it since the blank fill.
struct ModelWord {
    std::optional<uint8_t> low, high;
    // The two halves have different defaults. A low byte 0x33 alone gives 0x0033, a high byte 0xAA
    // alone gives 0xAAFF, and a word that no record touched is 0x3FFF. The high byte is not
    // masked, so a value may exceed 14 bits.
    uint16_t value() const {
        const uint16_t hi = high ? *high : low ? 0 : 0x3F;
        return static_cast<uint16_t>(hi << 8 | (low ? *low : 0xFF));
    }
};

// Holds all 0x4000 program words whatever prog is, as a record that starts below prog may run past
// it. Once faultLine is set, the words hold what was placed up to the fault and are not to be
// compared.
struct Model {
    std::array<ModelWord, 0x4000> program;
    std::array<ModelWord, 8> config;
    size_t faultLine = 0; // 0: the file is sound
};

int digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The fields of a line as bytes (two digits each, after the record mark); nullopt when one is not there
// or is not hexadecimal, or the checksum does not match.
std::optional<std::vector<uint8_t>> recordBytes(const std::string& line) {
    if (line.empty() || line.size() < 3)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    auto take = [&](size_t at) -> bool {
        // The length is tested first, so the two characters are read only when both exist.
        if (at + 2 > line.size() || digit(line[at]) < 0 || digit(line[at + 1]) < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(digit(line[at]) * 16 + digit(line[at + 1])));
        return true;
    };
    for (size_t i = 0; i < 4; ++i)
        if (!take(1 + 2 * i))
            return std::nullopt;
    // The count byte fixes the length: ":0300000011223397" has count 3, so 4 + 3 + 1 = 8 bytes are
    // taken. Characters beyond them are never looked at, which is why text after the checksum is
    // no fault.
    const size_t total = 4 + bytes[0] + 1;
    for (size_t i = 4; i < total; ++i)
        if (!take(1 + 2 * i))
            return std::nullopt;
    // The checksum is part of the sum, so a sound record adds up to a multiple of 256: 03 + 11 +
    // 22 + 33 + 97 (hexadecimal) is 256.
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    if (sum % 256 != 0)
        return std::nullopt;
    return bytes;
}

// Puts the data bytes into the model, a byte address being twice the word address plus 1 for the
// high half. False means that a byte fell outside the memory chosen; the bytes before it stay
// placed. A record with count 0 succeeds at any address.
bool placeRecord(const std::vector<uint8_t>& bytes, int32_t prog, Model& m) {
    const uint32_t address = bytes[1] * 256u + bytes[2];
    const uint32_t first = address / 2;
    // The first word alone chooses the memory for the whole record. With prog 16384, a record from
    // word 0x1FFF goes on into program word 0x2000, while one that starts at word 0x2000 goes to
    // the configuration words.
    const bool toProgram = first < static_cast<uint32_t>(prog) && !(first >= 0x2000 && first < 0x2008);
    for (size_t k = 0; k < bytes[0]; ++k) {
        const uint32_t at = address + static_cast<uint32_t>(k);
        ModelWord* word = nullptr;
        if (toProgram && at / 2 < 0x4000)
            word = &m.program[at / 2];
        else if (!toProgram && at / 2 >= 0x2000 && at / 2 < 0x2008)
            word = &m.config[at / 2 - 0x2000];
        if (!word)
            return false;
        (at % 2 ? word->high : word->low) = bytes[4 + k];
    }
    return true;
}

Model readModel(const std::vector<std::string>& lines, int32_t prog) {
    Model m;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto bytes = recordBytes(lines[i]);
        // Only type 0 places bytes; a record of another type needs just a sound form. An end
        // record does not stop the loop, so a fault in a line after it still counts.
        if (!bytes || (bytes->at(3) == 0 && !placeRecord(*bytes, prog, m))) {
            m.faultLine = i + 1;
            break;
        }
    }
    return m;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// One record of eight words, low byte first. The high byte is cut to six bits both in the text and
// in the sum, so that the checksum fits what is written.
std::string modelRecord(unsigned byteAddress, const uint16_t* words) {
    std::string line = ":10" + hex(byteAddress, 4) + "00";
    unsigned sum = 0x10 + (byteAddress >> 8) + (byteAddress & 0xFF);
    for (size_t w = 0; w < 8; ++w) {
        const unsigned lo = words[w] & 0xFF, hi = (words[w] >> 8) & 0x3F;
        line += hex(lo, 2) + hex(hi, 2);
        sum += lo + hi;
    }
    // The outer remainder turns 256 into 0 when the sum is already a multiple of 256. For eight
    // blank words at 0x4000 the sum is 2624, which leaves 64, so the checksum is 192, or C0.
    return line + hex((256 - sum % 256) % 256, 2) + "\r\n";
}

std::string modelSave(const ImageSet& set, int32_t prog) {
    std::string out;
    // Whole groups only: with prog 1001 the loop writes up to word 999 and word 1000 is dropped.
    for (int32_t g = 0; g < prog / 8; ++g) {
        const uint16_t* words = &set.program[static_cast<size_t>(8 * g)];
        // The test for blank takes the unmasked words. A group whose only other word is 0x7FFF is
        // therefore written, though its record then looks blank.
        bool blank = true;
        for (size_t w = 0; w < 8; ++w)
            blank = blank && words[w] == 0x3FFF;
        // Words 0x2000 to 0x2007 have the byte addresses of the configuration record, so a record
        // for them would be read back as configuration.
        if (!blank && !(8 * g >= 0x2000 && 8 * g < 0x2008))
            out += modelRecord(static_cast<unsigned>(16 * g), words);
    }
    return out + modelRecord(0x4000, set.config.data()) + ":00000001FF\r\n";
}

// Unlike a save, the boxes show words unmasked, with word addresses instead of byte addresses, and
// the group at 0x2000 is not left out. Groups that are blank get no program line, but data lines
// appear for every whole 16 bytes, blank or not.
ImageBoxTexts modelBoxes(const ImageSet& set, int32_t prog, int32_t data) {
    ImageBoxTexts t;
    auto words = [](unsigned address, const uint16_t* w) {
        std::string line = hex(address, 4) + ":  ";
        for (size_t k = 0; k < 8; ++k)
            line += hex(w[k], 4) + " ";
        return line;
    };
    for (int32_t g = 0; g < prog / 8; ++g) {
        const uint16_t* w = &set.program[static_cast<size_t>(8 * g)];
        for (size_t k = 0; k < 8; ++k)
            if (w[k] != 0x3FFF) {
                t.programLines.push_back(words(static_cast<unsigned>(8 * g), w));
                break;
            }
    }
    for (int32_t g = 0; g < data / 16; ++g) {
        std::string line = hex(static_cast<unsigned>(0x2100 + 16 * g), 4) + ":  ";
        for (int32_t k = 0; k < 16; ++k)
            line += hex(set.data[static_cast<size_t>(16 * g + k)], 2) + " ";
        t.dataLines.push_back(line);
    }
    t.configLine = words(0x2000, set.config.data());
    return t;
}

// A random record: mostly sound, at addresses near the memories' edges, now and then with one fault.
std::string randomRecord(std::mt19937& rng, int32_t prog, bool& lowerCase) {
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const uint8_t types[] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
    const uint8_t type = types[pick(10)];
    const uint32_t p = static_cast<uint32_t>(prog);
    const uint32_t bases[] = {0,      2 * p,  2 * p - 2, 0x3FF0, 0x4000,       0x400E,
                              0x4200, 0x7FF0, 0x8000,    0xFFFE, pick(0x10000)};
    // Moves the base by -3 to +2, so records start at odd addresses and just before or after an
    // edge. Unsigned wrap is intended: base 0 less 3 becomes 0xFFFD, and 2 * p - 2 with p 0
    // becomes 0xFFFE.
    uint32_t address = (bases[pick(11)] + pick(6) - 3) & 0xFFFF;
    if (pick(3) == 0)
        address = pick(2 * p + 1) & 0xFFFF;
    const uint32_t count = pick(8) == 0 ? pick(256) : pick(20);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(count), static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address), type};
    // Three bytes in four stay below 0x40, as the high byte of a 14-bit word does; the others give
    // words with bits 14 and 15 set.
    for (uint32_t k = 0; k < count; ++k)
        bytes.push_back(static_cast<uint8_t>(pick(4) == 0 ? pick(256) : pick(0x40)));
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<uint8_t>(256 - sum % 256));
    std::string line = ":";
    for (uint8_t b : bytes)
        line += hex(b, 2);
    if (lowerCase)
        for (char& c : line)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    switch (pick(60)) {
    // The last digit always changes, in lower case too, and by less than 16, so the sum can no
    // longer be a multiple of 256.
    case 0: // a wrong checksum
        line.back() = line.back() == '0' ? '1' : '0';
        break;
    // The new length is at least one character short, so the checksum is never whole; length 0
    // makes an empty line.
    case 1: // a line cut short
        line.resize(pick(static_cast<uint32_t>(line.size())));
        break;
    // Index 0 is spared, so the record mark stays and the fault is in a digit.
    case 2: // a byte that is no hexadecimal digit, or not ASCII
        line[1 + pick(static_cast<uint32_t>(line.size() - 1))] = "G \x80\xFF\t"[pick(5)];
        break;
    // Not a fault: the file must still be accepted.
    case 3: // characters after the checksum
        line += pick(2) ? "  " : "XY";
        break;
    default:
        break;
    }
    return line;
}

struct RandomFile {
    std::vector<std::string> lines;
    std::string text;
};

RandomFile randomFile(std::mt19937& rng) {
    RandomFile f;
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const int32_t prog = progSizes[rng() % std::size(progSizes)];
    bool lowerCase = pick(4) == 0;
    const char* end = pick(2) ? "\r\n" : "\n";
    const uint32_t n = pick(12);
    for (uint32_t i = 0; i < n; ++i)
        f.lines.push_back(pick(80) == 0 ? "" : randomRecord(rng, prog, lowerCase));
    if (pick(2))
        f.lines.push_back(":00000001FF");
    // The text must split into exactly the lines kept in f.lines, because the model counts its
    // faulty line there.
    for (size_t i = 0; i < f.lines.size(); ++i)
        // The last line may lack its end, unless it is empty: then it would be no line.
        f.text += f.lines[i] + (i + 1 < f.lines.size() || f.lines[i].empty() || pick(3) ? end : "");
    return f;
}

constexpr uint32_t SeedCount = 4000;
constexpr uint32_t Shards = 4;

class HexImageModelShard : public testing::TestWithParam<uint32_t> {};

TEST_P(HexImageModelShard, ReadShowAndSaveMatchTheModel) {
    ScratchDir dir;
    const std::string path = dir / "image.hex";
    // Each shard takes every fourth seed from its own number on, so the four cover all 4000 seeds
    // once, 1000 each.
    for (uint32_t seed = GetParam(); seed < SeedCount; seed += Shards) {
        std::mt19937 rng(seed);
        // The order of draws is prog, data, then the file. TheSeedsReachEveryEnding repeats it to
        // get the same files, so a draw added here must be added there.
        const int32_t prog = progSizes[rng() % std::size(progSizes)];
        const int32_t data = dataSizes[rng() % std::size(dataSizes)];
        const RandomFile file = randomFile(rng);
        dir.write("image.hex", file.text);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", prog " + std::to_string(prog));
        const Model model = readModel(file.lines, prog);

        ImageSet set;
        // Marks in all three memories: a refused load must keep them, and an accepted one must
        // replace them with blanks or the file's bytes.
        set.program[3] = 0x1234;
        set.data[5] = 0x55;
        set.config[2] = 0x0042;
        const ImageSet before = set;
        RecordingSink sink;
        const bool loaded = LoadHexFile(path, set, prog, sink);
        ASSERT_EQ(loaded, model.faultLine == 0) << file.text;
        if (!loaded) {
            ASSERT_EQ(sink.errors.size(), 1u);
            const std::string where = "', line " + std::to_string(model.faultLine) + ": ";
            EXPECT_NE(sink.errors[0].find(where), std::string::npos) << sink.errors[0];
            EXPECT_TRUE(set == before) << "a refused file leaves the image as it was";
            EXPECT_EQ(sink.fileNameBox, "");
            continue;
        }
        EXPECT_EQ(sink.fileNameBox, path);
        // Runs over all 0x4000 words, not just prog, to catch bytes of a record that ran past
        // prog.
        for (size_t i = 0; i < 0x4000; ++i)
            ASSERT_EQ(set.program[i], model.program[i].value()) << "program word " << i << "\n" << file.text;
        for (size_t i = 0; i < 8; ++i)
            ASSERT_EQ(set.config[i], model.config[i].value()) << "configuration word " << i;
        // No record reaches data memory, so a load leaves it blank, the 0x55 set above included.
        for (size_t i = 0; i < ImageSet::DataBytes; ++i)
            ASSERT_EQ(set.data[i], 0xFF) << "data byte " << i;

        const ImageBoxTexts shown = ShowImage(set, prog, data), expected = modelBoxes(set, prog, data);
        EXPECT_EQ(shown.programLines, expected.programLines);
        EXPECT_EQ(shown.dataLines, expected.dataLines);
        EXPECT_EQ(shown.configLine, expected.configLine);

        const std::string saved = dir / "saved.hex";
        ASSERT_TRUE(SaveHexFile(saved, set, prog, sink));
        const std::string text = readText(saved);
        ASSERT_EQ(text, modelSave(set, prog));

        ImageSet back;
        ASSERT_TRUE(LoadHexFile(saved, back, prog, sink));
        for (int32_t i = 0; i < 0x4000; ++i) {
            // What survives a save: words in whole groups below prog, outside the configuration
            // words' place, cut to 14 bits. With prog 1001, 1001 / 8 * 8 is 1000, so word 1000
            // comes back blank.
            const bool kept = i < prog / 8 * 8 && !(i >= 0x2000 && i < 0x2008);
            const uint16_t want = kept ? set.program[static_cast<size_t>(i)] & 0x3FFF : 0x3FFF;
            ASSERT_EQ(back.program[static_cast<size_t>(i)], want) << "program word " << i << " read back";
        }
        for (size_t i = 0; i < 8; ++i)
            ASSERT_EQ(back.config[i], set.config[i] & 0x3FFF) << "configuration word " << i << " read back";
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, HexImageModelShard, testing::Range(0u, Shards));

// The random files reach every way a file ends: refused at each kind of fault and read whole.
TEST(HexImageModel, TheSeedsReachEveryEnding) {
    size_t sound = 0, refused = 0, programBeyondProg = 0, config = 0, highBits = 0;
    for (uint32_t seed = 0; seed < SeedCount; ++seed) {
        std::mt19937 rng(seed);
        const int32_t prog = progSizes[rng() % std::size(progSizes)];
        // Stands for the draw of the data size in the test above; without it, the files would not
        // be the ones that test reads.
        rng();
        const RandomFile file = randomFile(rng);
        const Model m = readModel(file.lines, prog);
        if (m.faultLine) {
            ++refused;
            continue;
        }
        ++sound;
        // Words at or past prog can get bytes only from a record that started below prog.
        for (int32_t i = prog; i < 0x4000; ++i)
            programBeyondProg += m.program[static_cast<size_t>(i)].low.has_value();
        for (const ModelWord& w : m.config)
            config += w.low.has_value() || w.high.has_value();
        // Counts words with bit 14 or 15 set; without them the model test would not show that a
        // save masks them.
        for (const ModelWord& w : m.program)
            highBits += w.value() > 0x3FFF && w.value() != 0x3FFF;
    }
    // At least a fifth of the 4000 seeds, more than 800, must end each way, or a change to the
    // generator has made the model test lopsided.
    EXPECT_GT(sound, SeedCount / 5);
    EXPECT_GT(refused, SeedCount / 5);
    EXPECT_GT(programBeyondProg, 0u);
    EXPECT_GT(config, 0u);
    EXPECT_GT(highBits, 0u);
}

} // namespace
