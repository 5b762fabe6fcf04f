/*
 * Turns HEX text into an ImageSet and an ImageSet back into HEX text, with wrappers that do the
 * same for files on disk. Reading parses each line into one reused record, then places a data
 * record's bytes one at a time into program or configuration words; flags kept for the whole text
 * let several records share a word. Writing walks program memory in groups of eight words and ends
 * with the configuration record and the end record. The two search functions find program words
 * that such a save leaves out.
 */
#include "HexImage.h"

#include "HexRecord.h"
#include "TextFile.h"
#include "UserSink.h"

#include <algorithm>
#include <array>

namespace {

// A negative word count becomes 0 and one above 16384 becomes 16384, so the callers' casts to
// unsigned and their indexing of the program array stay in range.
int32_t clampedProg(int32_t prog) {
    return std::clamp<int32_t>(prog, 0, static_cast<int32_t>(ImageSet::ProgramWords));
}

// Which words of the image a record has given a high byte so far.
struct HighBytesGiven {
    // The flags are needed because a blank word already has the high byte 0x3F, which could not be
    // told from one that a record stored.
    std::array<bool, ImageSet::ProgramWords> program{};
    std::array<bool, ImageSet::ConfigWords> config{};
};

// Puts `byte` at byte address `address` of a memory of 16-bit words. A low byte alone makes the whole
// word, with high byte 0; records may come in any order and split a word between them, so a high byte
// that an earlier record gave stays.
void storeByte(uint16_t& word, bool& highGiven, uint32_t address, uint8_t byte) {
    if (address % 2 == 0) {
        word = static_cast<uint16_t>((highGiven ? word & 0xFF00 : 0) | byte);
    } else {
        // A high byte alone leaves the low byte as it was: 0x12 stored into a blank word gives
        // 0x12FF, and a later low byte 0x34 makes it 0x1234.
        word = static_cast<uint16_t>((word & 0x00FF) | (byte << 8));
        highGiven = true;
    }
}

// Word addresses 0x2000 to 0x2007 are the configuration words in a file, also for a device whose program
// memory reaches above them: its program words there are not stored.
bool isConfigWord(uint32_t word) {
    return word >= ImageSet::ConfigAddress && word < ImageSet::ConfigAddress + ImageSet::ConfigWords;
}

bool placeDataRecord(const HexRecord& record, int32_t prog, ImageSet& image, HighBytesGiven& given,
                     std::string& reason) {
    const uint32_t firstWord = record.address / 2u;
    // The first word decides for the whole record, so one that starts below prog may also fill
    // program words at or above it; programWordPastTheDevice finds those that are not blank.
    const bool toProgram = firstWord < static_cast<uint32_t>(prog) && !isConfigWord(firstWord);
    for (size_t k = 0; k < record.bytes.size(); ++k) {
        const uint32_t address = record.address + static_cast<uint32_t>(k);
        const uint32_t word = address / 2;
        if (toProgram && word < ImageSet::ProgramWords) {
            storeByte(image.program[word], given.program[word], address, record.bytes[k]);
        } else if (!toProgram && isConfigWord(word)) {
            const uint32_t c = word - ImageSet::ConfigAddress;
            storeByte(image.config[c], given.config[c], address, record.bytes[k]);
        } else {
            reason = toProgram ? "its bytes run past program memory"
                               : "its bytes lie outside program memory and the configuration words";
            return false;
        }
    }
    return true;
}

} // namespace

bool readHexImage(std::string_view text, int32_t prog, ImageSet& image, std::string& error) {
    prog = clampedProg(prog);
    image.blank();
    size_t lineNumber = 0;
    bool ok = true;
    HexRecord record;
    HighBytesGiven given;
    std::string reason;
    forEachLine(text, [&](std::string_view line) {
        ++lineNumber;
        if (!parseHexRecord(line, record, reason) ||
            (record.type == HexRecord::Data && !placeDataRecord(record, prog, image, given, reason))) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            ok = false;
        }
        return ok;
    });
    return ok;
}

namespace {

std::string wordRecord(uint32_t byteAddress, const uint16_t* words) {
    uint8_t bytes[16];
    for (size_t w = 0; w < 8; ++w) {
        bytes[2 * w] = static_cast<uint8_t>(words[w]);
        // Bits 14 and 15 are dropped here, so a word of 0xFFFF is written as the bytes FF 3F and
        // reads back as 0x3FFF.
        bytes[2 * w + 1] = static_cast<uint8_t>((words[w] >> 8) & 0x3F);
    }
    return formatHexRecord(static_cast<uint16_t>(byteAddress), HexRecord::Data, bytes, 16) + "\r\n";
}

} // namespace

std::string hexImageText(const ImageSet& image, int32_t prog) {
    prog = clampedProg(prog);
    std::string out;
    // The division drops an incomplete last group: a prog of 1020 gives 127 groups, words 0 to
    // 1015.
    for (uint32_t g = 0; g < static_cast<uint32_t>(prog) / 8; ++g) {
        const uint16_t* words = &image.program[8 * g];
        // Testing the first word is enough, as the eight configuration addresses form exactly one
        // group, number 1024.
        if (isConfigWord(8 * g) ||
            std::all_of(words, words + 8, [](uint16_t w) { return w == ImageSet::BlankWord; }))
            continue;
        out += wordRecord(16 * g, words);
    }
    out += wordRecord(2 * ImageSet::ConfigAddress, image.config.data());
    out += ":00000001FF\r\n";
    return out;
}

int32_t programWordPastTheDevice(const ImageSet& image, int32_t prog) {
    for (auto i = static_cast<size_t>(clampedProg(prog)); i < ImageSet::ProgramWords; ++i)
        if (image.program[i] != ImageSet::BlankWord)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t programWordInTheConfigurationPlace(const ImageSet& image, int32_t prog) {
    const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(clampedProg(prog)),
                                            ImageSet::ConfigAddress + ImageSet::ConfigWords);
    // With prog at or below 0x2000 the end is not above the start, so the loop does not run.
    for (uint32_t i = ImageSet::ConfigAddress; i < end; ++i)
        if (image.program[i] != ImageSet::BlankWord)
            return static_cast<int32_t>(i);
    return -1;
}

bool LoadHexFile(const std::string& path, ImageSet& set, int32_t prog, UserSink& sink) {
    std::string text, error;
    if (!readTextFile(path, text, error, HexFileSizeLimit)) {
        sink.showError("Could not read HEX file '" + path + "': " + error + ".");
        return false;
    }
    ImageSet scratch;
    if (!readHexImage(text, prog, scratch, error)) {
        sink.showError("Error in HEX file '" + path + "', " + error + ".");
        return false;
    }
    // This replaces data memory too: the scratch set starts blank and HEX text stores no data
    // bytes, so they all become 0xFF.
    set = scratch;
    sink.setFileNameBox(path);
    return true;
}

bool SaveHexFile(const std::string& path, const ImageSet& set, int32_t prog, UserSink& sink) {
    std::string error;
    if (!writeTextFileAtomically(path, hexImageText(set, prog), error)) {
        sink.showError("Could not write HEX file '" + path + "': " + error + ".");
        return false;
    }
    return true;
}
