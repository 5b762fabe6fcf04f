// The image boxes: the exact texts shown, the token reader, and the parser of the edited boxes.
#include "ImageBoxes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The counts passed to ShowImage set how much of the image is laid out: 24 program words make
// three groups of 8, and 32 data bytes make two lines of 16. Words 1 and 18 fall in the groups at
// 0000 and 0010, so the group at 0008 holds nothing but 3FFF and gets no line. Each expected text
// ends in a blank, since a blank follows every value, the last one included.
TEST(ImageBoxes, ShowImageLinesEndInABlankAndSkipBlankProgramGroups) {
    ImageSet set;
    set.program[1] = 0x283F;
    set.program[18] = 0xFFFF; // shown with all 16 bits
    for (size_t j = 0; j < 32; ++j)
        set.data[j] = static_cast<uint8_t>(j);
    set.config = {1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x0562, 0x3FF1};
    ImageBoxTexts texts = ShowImage(set, 24, 32);
    EXPECT_EQ(texts.programLines,
              (std::vector<std::string>{"0000:  3FFF 283F 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF ",
                                        "0010:  3FFF 3FFF FFFF 3FFF 3FFF 3FFF 3FFF 3FFF "}));
    EXPECT_EQ(texts.dataLines,
              (std::vector<std::string>{"2100:  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ",
                                        "2110:  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "}));
    EXPECT_EQ(texts.configLine, "2000:  0001 0002 0003 0004 3FFF 3FFF 0562 3FF1 ");

    // A group that is not full is dropped: 7 words are one short of a program line and 15 bytes
    // one short of a data line. Word 1 is still 283F here, so the missing program line comes from
    // the count and not from blank words.
    ImageBoxTexts small = ShowImage(set, 7, 15);
    EXPECT_TRUE(small.programLines.empty());
    EXPECT_TRUE(small.dataLines.empty());
}

// NextHexToken cuts the token it reads off the string it is given, so a case states both the value
// returned and the text left for the next call.
struct TokenCase {
    const char* text;
    uint32_t value;
    const char* rest;
};

// An exhausted text reads as 0, while a token that is not a hexadecimal number, or is above 32
// bits, reads as 3FFF. The size is judged by value and not by length: ten digits with leading
// zeros still give 1. A tab does not end a token here, so "1\t2" is one invalid token and leaves
// "3".
const TokenCase tokenCases[] = {
    {"", 0, ""},
    {"3FFF", 0x3FFF, ""},
    {"12  34 ", 0x12, "34"},
    {" 12", 0x3FFF, "12"}, // the part before the first blank is the token, even when empty
    {"zz 1", 0x3FFF, "1"},
    {"$12", 0x3FFF, ""},
    {"FFFFFFFF", 0xFFFFFFFF, ""},
    {"100000000", 0x3FFF, ""},
    {"0000000001", 1, ""},
    {"1\t2 3", 0x3FFF, "3"},
};

TEST(ImageBoxes, NextHexTokenTakesOneBlankSeparatedToken) {
    for (const TokenCase& c : tokenCases) {
        // A fresh copy for each case, because the call shortens its argument.
        std::string text = c.text;
        EXPECT_EQ(NextHexToken(text), c.value) << "'" << c.text << "'";
        EXPECT_EQ(text, c.rest) << "'" << c.text << "'";
    }
}

TEST(ImageBoxes, TakesTheEditedConfigurationAndDataBoxes) {
    ImageSet set;
    set.program[0] = 0x1111;
    std::string error;
    // The ninth configuration value, 9999, is ignored. The data box counts as two lines: its final
    // line break opens no third one, which is why byte 32 keeps the FF it had.
    ASSERT_TRUE(TakeEditedImage("2000:  0001 2 zz 4 3FFF 3FFF 0562 3FF1 9999", "2100:  01 1FF zz\n2110:\n",
                                set, error))
        << error;
    EXPECT_EQ(set.config, (std::array<uint16_t, 8>{1, 2, 0x3FFF, 4, 0x3FFF, 0x3FFF, 0x0562, 0x3FF1}));
    EXPECT_EQ(set.data[0], 0x01);
    EXPECT_EQ(set.data[1], 0xFF) << "the low byte of 1FF";
    EXPECT_EQ(set.data[2], 0xFF) << "an invalid token";
    EXPECT_EQ(set.data[3], 0x00) << "a missing value";
    EXPECT_EQ(set.data[16], 0xFF) << "a line without a blank: its address field is the first token";
    EXPECT_EQ(set.data[17], 0x00);
    EXPECT_EQ(set.data[32], 0xFF) << "beyond the box's lines";
    EXPECT_EQ(set.program[0], 0x1111) << "the program-memory box is never parsed";
}

// For NextHexToken a leading blank ends an empty token. If TakeEditedImage did not drop the blanks
// first, the address field would be read as the first value and the others would move up by one
// place.
TEST(ImageBoxes, BlanksBeforeTheAddressFieldMoveNoValue) {
    const std::string config = "2000:  0001 0002 0003 0004 3FFF 3FFF 0562 3FF1 ";
    const std::string data = "2100:  01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 ";
    const std::string second = "2110:  01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 ";
    ImageSet expected;
    std::string error;
    ASSERT_TRUE(TakeEditedImage(config, data, expected, error)) << error;
    for (const char* before : {" ", "  ", "\t", " \t "}) {
        SCOPED_TRACE(testing::Message() << "'" << before << "'");
        ImageSet set;
        ASSERT_TRUE(TakeEditedImage(before + config, before + data + "\n" + before + second, set, error))
            << error;
        EXPECT_EQ(set.config, expected.config);
        // Checked against literal bytes at both ends of each line, so a shift by one value would
        // show: byte 15 would hold 0F instead of 10, for example.
        EXPECT_EQ(set.data[0], 0x01);
        EXPECT_EQ(set.data[15], 0x10);
        EXPECT_EQ(set.data[16], 0x01);
        EXPECT_EQ(set.data[31], 0x10);
    }
}

struct RefusedCase {
    const char* label;
    std::string config;
    std::string data;
    const char* error;
};

// Every line ends in CR LF, the last one too, so the 64-line text also shows that a final line
// break is not counted as a 65th line.
std::string dataLines(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%04zX:  00\r\n", 0x2100 + 16 * i);
        text += line;
    }
    return text;
}

// A configuration line that is accepted, so that a refusal in a case using it can come only from
// its data box.
const char* const GoodConfig = "2000:  0001 0002 0003 0004 3FFF 3FFF 0562 3FF1 ";

const RefusedCase refusedCases[] = {
    {"two configuration values", "2000:  3FFF 3FFF", "", "the configuration line holds 2 of its 8 values"},
    {"an empty configuration box", "", "", "the configuration line holds 0 of its 8 values"},
    {"a configuration value above 16 bits", "2000:  1 2 3 4 10000 6 7 8", "",
     "the configuration value 10000 does not fit 16 bits"},
    {"65 data lines", GoodConfig, dataLines(65), "the data box holds more than 64 lines"},
};

TEST(ImageBoxes, MalformedBoxesLeaveTheImageAsItWas) {
    for (const RefusedCase& c : refusedCases) {
        ImageSet set;
        // Neither value is what a box of these cases would store first (3FFF or 0001 for the word,
        // 00 for the byte), so a refusal that came after a partial write would be noticed.
        set.config[0] = 0x0007;
        set.data[0] = 0x42;
        const ImageSet before = set;
        std::string error;
        EXPECT_FALSE(TakeEditedImage(c.config, c.data, set, error)) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_TRUE(set == before) << c.label;
    }
    // The largest box that is taken: 64 lines of 16 bytes, up to the line headed 24F0.
    ImageSet set;
    std::string error;
    EXPECT_TRUE(TakeEditedImage(GoodConfig, dataLines(64), set, error)) << "64 lines and a final line break";
}

// Data boxes as a user leaves them after editing the lines shown: each either read with every byte at the
// address its line is headed with, or refused.
struct EditedDataCase {
    const char* label;
    std::string config;
    std::string data;
    const char* error; // empty: taken
};

// The separator stands twice after the address and once after each value. With first equal to the
// low byte of the address minus 2100, as in dataLine(0x2110, 0x10), data byte j gets the value j,
// which the test of these cases relies on.
std::string dataLine(uint32_t address, uint8_t first, const char* separator = " ") {
    char head[8];
    std::snprintf(head, sizeof head, "%04X:", address);
    std::string line = std::string(head) + separator + separator;
    for (unsigned k = 0; k < 16; ++k) {
        char value[4];
        // The mask keeps the value at two digits when first + k passes FF, so it fits the buffer
        // with its terminator.
        std::snprintf(value, sizeof value, "%02X", (first + k) & 0xFF);
        line += std::string(value) + separator;
    }
    return line;
}

const EditedDataCase editedDataCases[] = {
    {"the lines as shown", GoodConfig, dataLine(0x2100, 0x00) + "\n" + dataLine(0x2110, 0x10), ""},
    {"a line pasted with tabs", GoodConfig, dataLine(0x2100, 0x00) + "\n" + dataLine(0x2110, 0x10, "\t"), ""},
    {"tabs and blanks mixed", GoodConfig,
     dataLine(0x2100, 0x00, " \t") + "\n" + dataLine(0x2110, 0x10, "\t "), ""},
    {"the configuration line pasted with tabs", "2000:\t0001\t0002\t0003\t0004\t3FFF\t3FFF\t0562\t3FF1",
     dataLine(0x2100, 0x00) + "\n" + dataLine(0x2110, 0x10), ""},
    {"the configuration line pasted with the line after it",
     "2000:  0001 0002 0003 0004 3FFF 3FFF 0562 3FF1\r\n2100:  00 01 02 03",
     dataLine(0x2100, 0x00) + "\n" + dataLine(0x2110, 0x10), ""},
    {"headed in lower case", GoodConfig,
     dataLine(0x2100, 0x00) + "\n" + "2110:  10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f", ""},
    {"headed without a colon", GoodConfig,
     dataLine(0x2100, 0x00) + "\n" + "2110 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F", ""},
    {"a line whose address was typed away", GoodConfig,
     dataLine(0x2100, 0x00) + "\n" + "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F",
     "line 2 of the data box is headed 0010 but holds the bytes of 2110"},
    {"a line deleted above the last", GoodConfig,
     dataLine(0x2100, 0x00) + "\n" + dataLine(0x2110, 0x10) + "\n" + dataLine(0x2130, 0x30),
     "line 3 of the data box is headed 2130 but holds the bytes of 2120"},
    {"a line copied into the middle", GoodConfig,
     dataLine(0x2100, 0x00) + "\n" + dataLine(0x2100, 0x00) + "\n" + dataLine(0x2110, 0x10),
     "line 2 of the data box is headed 2100 but holds the bytes of 2110"},
    {"an empty line added in the middle", GoodConfig,
     dataLine(0x2100, 0x00) + "\n\n" + dataLine(0x2110, 0x10),
     "line 3 of the data box is headed 2110 but holds the bytes of 2120"},
    {"two lines swapped", GoodConfig, dataLine(0x2110, 0x10) + "\n" + dataLine(0x2100, 0x00),
     "line 1 of the data box is headed 2110 but holds the bytes of 2100"},
    {"a line whose values were all deleted, below a deleted line", GoodConfig,
     dataLine(0x2100, 0x00) + "\n" + "2120:  ",
     "line 2 of the data box is headed 2120 but holds the bytes of 2110"},
};

// A line whose values a user deleted keeps the blanks after its address field: the address is no value.
TEST(ImageBoxes, ALineWithItsAddressFieldAloneReadsAsMissingValues) {
    const struct {
        const char* label;
        std::string config;
        std::string data;
        const char* error; // empty: taken, data bytes 16 to 31 all 0
    } cases[] = {
        {"two blanks after the address field", GoodConfig, dataLine(0x2100, 0x00) + "\n2110:  ", ""},
        {"one blank, then a line break", GoodConfig, dataLine(0x2100, 0x00) + "\n2110: \n", ""},
        {"a tab after the address field", GoodConfig, dataLine(0x2100, 0x00) + "\n2110:\t", ""},
        {"the configuration line's address field alone", "2000:  ", "",
         "the configuration line holds 0 of its 8 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ImageSet set;
        // 77 is neither the 0 of a missing value nor the FF of an invalid one, so zeros in bytes
        // 16 to 31 prove that the line was read and its values taken as missing.
        set.data.fill(0x77);
        std::string error;
        const bool taken = TakeEditedImage(c.config, c.data, set, error);
        EXPECT_EQ(taken ? "" : error, std::string(c.error));
        // A refused case has no bytes to compare; its error text is the whole check.
        if (!taken)
            continue;
        for (size_t j = 16; j < 32; ++j)
            EXPECT_EQ(set.data[j], 0) << "data byte " << j;
    }
}

TEST(ImageBoxes, EditedDataLinesKeepTheirBytesAtTheirAddresses) {
    for (const EditedDataCase& c : editedDataCases) {
        SCOPED_TRACE(c.label);
        ImageSet set;
        // The lines of the accepted cases hold 00 to 1F, so a byte still at 77 was not written.
        set.data.fill(0x77);
        const ImageSet before = set;
        std::string error;
        const bool taken = TakeEditedImage(c.config, c.data, set, error);
        // The error text is compared only after a refusal; what the string holds after a success
        // is left open.
        EXPECT_EQ(taken ? "" : error, std::string(c.error));
        if (!taken) {
            EXPECT_TRUE(set == before) << "a refused box changes nothing";
            continue;
        }
        // Accepted cases carry the same eight configuration values, whether parted by blanks or
        // tabs or followed by a pasted data line, so one expectation serves them all.
        EXPECT_EQ(set.config, (std::array<uint16_t, 8>{1, 2, 3, 4, 0x3FFF, 0x3FFF, 0x0562, 0x3FF1}));
        for (size_t j = 0; j < 32; ++j)
            EXPECT_EQ(set.data[j], j) << "data byte " << j;
        EXPECT_EQ(set.data[32], 0x77) << "past the box's lines";
    }
}

} // namespace
