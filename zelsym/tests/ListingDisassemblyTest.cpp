// The disassembly column of listings of programs of random words, one program per core family and mode
// and seed, held line by line against a model of the instruction tables that keeps nothing between words:
// two-word instructions, their second words, words that are no instruction, and words met again before
// other next words and at other addresses.
#include "Coff2Cod.h"
#include "DisasmModel.h"
#include "ZelsymTestSupport.h"

#include "dvinst.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Device {
    uint16_t procType;
    uint32_t romWidth;
    bool extended;
    int instSet;
};
constexpr Device DEVICES[] = {
    {CORE14_DEVICE, 14, false, INSTSET_CORE14}, {CORE12_DEVICE, 12, false, INSTSET_CORE12},
    {0x6A01, 16, false, INSTSET_CORE16},        {CORE16E_DEVICE, 8, false, INSTSET_CORE16E},
    {CORE16E_DEVICE, 8, true, INSTSET_CORE16E},
};

// Words a program repeats, two-word instructions and second words among them, and now and then any word.
std::vector<uint16_t> randomWords(std::mt19937& random, size_t count) {
    std::vector<uint16_t> pool;
    for (int i = 0; i < 12; ++i)
        pool.push_back(static_cast<uint16_t>(random()));
    const uint16_t special[] = {0xEF00, 0xEC01, 0xED05, 0xEE1F, 0xC123, 0xEB05, 0xEB85, 0xF000,
                                0xFFFF, 0xF123, 0xE0FF, 0xD3FF, 0xD7FF, 0x245F, 0x6A00, 0x0014,
                                0xE800, 0x000A, 0x0000, 0x0062, 0x0065, 0x0006, 0x3FFF, 0x0100};
    pool.insert(pool.end(), std::begin(special), std::end(special));
    std::vector<uint16_t> words;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t choice = random() % 3;
        if (choice == 0) {
            words.push_back(static_cast<uint16_t>(random()));
        } else {
            const uint32_t at = random() % pool.size();
            words.push_back(pool[at]);
        }
    }
    return words;
}

std::string hexText(uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*lx", width, static_cast<unsigned long>(value));
    return text;
}

// A body line in the listing's format, whose columns a longer text shifts.
std::string formattedLine(const std::string& address, const std::string& value,
                          const std::string& disassembly, const std::string& source,
                          const std::string& file) {
    char line[256];
    std::snprintf(line, sizeof line, "%-6s   %-6s   %-24s %-80s %-s\r\n", address.c_str(), value.c_str(),
                  disassembly.c_str(), source.c_str(), file.c_str());
    return line;
}

// The first line where the listing and the model part, for a readable failure.
std::string firstDifference(const std::string& listing, const std::string& expected) {
    size_t at = 0;
    while (at < listing.size() && at < expected.size() && listing[at] == expected[at])
        ++at;
    const size_t from = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;
    return "listed: " + listing.substr(from, listing.find('\n', from) - from) +
           "\nmodel:  " + expected.substr(from, expected.find('\n', from) - from);
}

constexpr uint32_t kSeedsPerShard = 8;

class ListingDisassembly : public testing::TestWithParam<uint32_t> {};

TEST_P(ListingDisassembly, EveryCodeWordShowsTheModelsLine) {
    const uint32_t first = GetParam() * kSeedsPerShard + 1;
    for (uint32_t seed = first; seed < first + kSeedsPerShard; ++seed) {
        for (const Device& device : DEVICES) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " set " + std::to_string(device.instSet) +
                         (device.extended ? " extended" : ""));
            std::mt19937 random(seed * 7 + static_cast<uint32_t>(device.instSet) +
                                (device.extended ? 100 : 0));
            const uint32_t bytesPerWord = device.romWidth == 8 ? 1 : 2;
            // Near address 0, where branch targets wrap, and across a page of the line tables and the
            // six digits of the address column.
            const uint32_t starts[] = {0, 0x10000 / bytesPerWord - 0x40, 0x1000000 - 0x40};
            const uint32_t startChoice = random() % 3;
            const uint32_t start = starts[startChoice] + (random() % 64) * 2;
            std::vector<uint16_t> words = randomWords(random, 300);
            std::vector<uint8_t> bytes;
            for (uint16_t w : words) {
                bytes.push_back(static_cast<uint8_t>(w));
                bytes.push_back(static_cast<uint8_t>(w >> 8));
            }
            // Now and then data of an odd size: its last word has only its low byte, the high one counts 0.
            if (random() % 2 == 0) {
                const auto stray = static_cast<uint8_t>(random());
                bytes.push_back(stray);
                words.push_back(stray);
            }
            // Source lines of one to three words each.
            std::vector<size_t> firstWordOfLine;
            for (size_t at = 0; at < words.size();) {
                firstWordOfLine.push_back(at);
                const uint32_t taken = 1 + random() % 3;
                at += taken;
            }
            firstWordOfLine.push_back(words.size());

            ScratchDir dir(true);
            std::string source;
            for (size_t line = 0; line + 1 < firstWordOfLine.size(); ++line)
                source += "line " + std::to_string(line + 1) + "\n";
            dir.write("words.asm", source);
            CoffBuilder b("words.cof");
            b.flags(device.extended ? F_EXEC | F_EXTENDED : F_EXEC)
                .processor(device.procType, device.romWidth, 8);
            b.section(".code", STYP_TEXT, start, bytes);
            const uint32_t file = sourceFile(b, "words.asm");
            endOfFile(b);
            const auto locationOf = [&](size_t word) {
                return start + static_cast<uint32_t>(word * 2 / bytesPerWord);
            };
            for (size_t line = 0; line + 1 < firstWordOfLine.size(); ++line)
                for (size_t w = firstWordOfLine[line]; w < firstWordOfLine[line + 1] && w < words.size(); ++w)
                    b.line(".code", file, static_cast<uint16_t>(line + 1), locationOf(w));
            const Coff coff = b.build();

            std::string expected = listingBanner(true);
            int pending = 1;
            for (size_t line = 0; line + 1 < firstWordOfLine.size(); ++line) {
                for (size_t w = firstWordOfLine[line]; w < firstWordOfLine[line + 1] && w < words.size();
                     ++w) {
                    const uint16_t word = words[w];
                    const uint16_t next = w + 1 < words.size() ? words[w + 1] : 0;
                    const uint32_t location = locationOf(w);
                    std::string disassembly;
                    if (pending > 0)
                        --pending;
                    if (pending == 0) {
                        disassembly = "??? Illegal Opcode";
                        if (disasm_model::match(device.instSet, word, device.extended)) {
                            const disasm_model::Line shown = disasm_model::modelLine(
                                device.instSet, location, word, next, device.extended);
                            disassembly = shown.text;
                            pending = shown.wordsUsed;
                        }
                    }
                    const bool firstWord = w == firstWordOfLine[line];
                    expected += formattedLine(hexText(location, 6), hexText(word, 4), disassembly,
                                              firstWord ? "line " + std::to_string(line + 1) : "",
                                              firstWord ? "words.asm" : "");
                }
            }

            Coff2Cod converter;
            Cod* cod = nullptr;
            CapturedRun run = captureVerboseRun([&] { cod = converter.transform(coff, 0, false); });
            ASSERT_NE(cod, nullptr) << run.output;
            const std::string listing = maskListingTime(readText("words.lst"));
            if (listing != expected)
                ADD_FAILURE() << firstDifference(listing, expected);
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ListingDisassembly, testing::Range<uint32_t>(0, 4));

} // namespace
