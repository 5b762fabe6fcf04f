// Boxes as a user edits them, made at random from fixed seeds: the shown lines with values typed over,
// deleted or added, in other letter case, with other blanks between them, and now and then a line too
// many. Each is checked against what its values make: the refusal and the image as it was, or every
// configuration word and data byte.
#include "ImageBoxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>

namespace {

// A value as typed, with what it reads as: nullopt for a token that is not a hexadecimal number.
struct Token {
    std::string text;
    std::optional<uint32_t> value;
};

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

Token randomToken(std::mt19937& rng, int digits) {
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    switch (pick(12)) {
    case 0:
        return {"zz", std::nullopt};
    case 1:
        return {"1G", std::nullopt};
    case 2:
        return {"$1", std::nullopt};
    case 3:
        return {"\xC3\xA9", std::nullopt};
    case 4:
        return {"100000000", std::nullopt}; // more than 32 bits
    case 5: {
        const uint32_t v = static_cast<uint32_t>(rng());
        return {hex(v, 8), v};
    }
    case 6: {
        const uint32_t v = pick(0x20000);
        std::string text = hex(v, 1);
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return {text, v};
    }
    default: {
        const uint32_t v = pick(digits == 2 ? 0x100 : 0x10000);
        return {std::string(pick(3), '0') + hex(v, digits), v};
    }
    }
}

const char* const separators[] = {" ", "  ", "\t", " \t "};

std::string join(const std::string& address, const std::vector<Token>& tokens, std::mt19937& rng) {
    std::string line = address + ":  ";
    for (const Token& t : tokens)
        line += t.text + separators[rng() % std::size(separators)];
    return line;
}

// The shown values of a line, edited: some typed over, the last ones deleted, or some added.
std::vector<Token> editedValues(std::mt19937& rng, size_t count, int digits) {
    std::vector<Token> tokens;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t v = static_cast<uint32_t>(rng() % (digits == 2 ? 0x100 : 0x4000));
        tokens.push_back({hex(v, digits), v});
    }
    if (rng() % 2)
        return tokens;
    for (size_t k = 0; k < count; ++k)
        if (rng() % 6 == 0)
            tokens[k] = randomToken(rng, digits);
    if (rng() % 4 == 0)
        tokens.resize(rng() % (count + 1));
    else if (rng() % 4 == 0)
        tokens.push_back(randomToken(rng, digits));
    return tokens;
}

constexpr uint32_t SeedCount = 3000;
constexpr uint32_t Shards = 3;

class ImageBoxesModelShard : public testing::TestWithParam<uint32_t> {};

TEST_P(ImageBoxesModelShard, EditedBoxesReachTheImageAsTyped) {
    for (uint32_t seed = GetParam(); seed < SeedCount; seed += Shards) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        ImageSet set;
        for (auto& b : set.data)
            b = static_cast<uint8_t>(rng());
        const ImageSet before = set;

        const std::vector<Token> config = editedValues(rng, 8, 4);
        const std::string configText = join("2000", config, rng);
        const size_t lineCount = rng() % 8 == 0 ? 64 + rng() % 2 : rng() % 5;
        std::vector<std::vector<Token>> data;
        std::string dataText;
        for (size_t i = 0; i < lineCount; ++i) {
            data.push_back(editedValues(rng, 16, 2));
            dataText += (i ? "\n" : "") + join(hex(static_cast<uint32_t>(0x2100 + 16 * i), 4), data[i], rng);
        }

        std::string expectedError;
        ImageSet expected = before;
        for (size_t k = 0; k < 8 && expectedError.empty(); ++k) {
            if (k >= config.size())
                expectedError = "the configuration line holds " + std::to_string(k) + " of its 8 values";
            else if (config[k].value && *config[k].value > 0xFFFF)
                expectedError =
                    "the configuration value " + hex(*config[k].value, 4) + " does not fit 16 bits";
            else
                expected.config[k] = static_cast<uint16_t>(config[k].value.value_or(0x3FFF));
        }
        if (expectedError.empty() && lineCount > 64)
            expectedError = "the data box holds more than 64 lines";
        for (size_t i = 0; i < lineCount && i < 64; ++i)
            for (size_t k = 0; k < 16; ++k)
                expected.data[16 * i + k] =
                    k < data[i].size() ? static_cast<uint8_t>(data[i][k].value.value_or(0xFF)) : 0;
        if (!expectedError.empty())
            expected = before;

        std::string error;
        const bool taken = TakeEditedImage(configText, dataText, set, error);
        ASSERT_EQ(taken ? "" : error, expectedError) << configText << "\n" << dataText;
        ASSERT_TRUE(set.config == expected.config) << configText;
        for (size_t j = 0; j < ImageSet::DataBytes; ++j)
            ASSERT_EQ(set.data[j], expected.data[j]) << "data byte " << j << "\n" << dataText;
        ASSERT_TRUE(set.program == before.program) << "the program-memory box is never parsed";
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ImageBoxesModelShard, testing::Range(0u, Shards));

// What is shown reads back as it was: every configuration word and every data byte of the lines shown.
TEST(ImageBoxesModel, TheShownBoxesReadBackWordForWord) {
    const int32_t dataSizes[] = {0, 15, 16, 20, 128, 256, 1024};
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        ImageSet set;
        for (auto& w : set.config)
            w = static_cast<uint16_t>(rng());
        for (auto& b : set.data)
            b = static_cast<uint8_t>(rng());
        const int32_t data = dataSizes[seed % std::size(dataSizes)];
        const ImageBoxTexts texts = ShowImage(set, 1024, data);
        std::string dataText;
        for (size_t i = 0; i < texts.dataLines.size(); ++i)
            dataText += (i ? "\n" : "") + texts.dataLines[i];
        ImageSet back;
        std::string error;
        ASSERT_TRUE(TakeEditedImage(texts.configLine, dataText, back, error)) << error;
        EXPECT_EQ(back.config, set.config);
        const size_t shown = static_cast<size_t>(data / 16 * 16);
        for (size_t j = 0; j < ImageSet::DataBytes; ++j)
            ASSERT_EQ(back.data[j], j < shown ? set.data[j] : 0xFF) << "data byte " << j;
    }
}

} // namespace
