#include "ImageBoxes.h"

#include "TextFile.h"
#include "TextTools.h"

#include <algorithm>

namespace {

std::string wordLine(uint32_t address, const uint16_t* words, size_t count) {
    std::string line = hexText(address, 4) + ":  ";
    for (size_t k = 0; k < count; ++k)
        line += hexText(words[k], 4) + " ";
    return line;
}

// The line from its first character that is not a blank. Blanks before the address field are no part of
// the line: taken as its end, they would make the address the first value and move every value one place
// on. Those after it stay: a line whose values were deleted ("2110:  ") still has its address field.
std::string_view fromAddressField(const std::string& line) {
    std::string_view text = line;
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    return text;
}

// Everything after the first blank, trimmed: the values after the line's address field. A line without a
// blank keeps all of it.
std::string afterAddressField(const std::string& line) {
    const std::string_view text = fromAddressField(line);
    const size_t blank = text.find(' ');
    return trimmed(blank == std::string_view::npos ? text : text.substr(blank + 1));
}

// A line pasted from elsewhere may part its values with tabs, and the one-line configuration box keeps
// the line break of two lines pasted into it; both show as blanks do and part values here too, where a
// token holding one would be unreadable and move the values after it.
std::string withControlsAsBlanks(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }, ' ');
    return text;
}

bool parseHex(const std::string& token, uint32_t& value) {
    if (token.empty())
        return false;
    uint64_t v = 0;
    for (char c : token) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// The address a data line is headed with ("2130:" or "2130"): the field before its first blank, which
// is dropped as its address field, when it reads as a number. A field that is a value (the address typed
// away) reads as one too, and is no address of a line either.
bool dataLineHeader(const std::string& line, uint32_t& address) {
    const std::string_view text = fromAddressField(line);
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return false;
    std::string_view field = text.substr(0, blank);
    if (!field.empty() && field.back() == ':')
        field.remove_suffix(1);
    return parseHex(std::string(field), address);
}

} // namespace

ImageBoxTexts ShowImage(const ImageSet& set, int32_t prog, int32_t data) {
    ImageBoxTexts texts;
    const size_t programGroups =
        static_cast<size_t>(std::clamp<int32_t>(prog, 0, ImageSet::ProgramWords)) / 8;
    const size_t dataGroups = static_cast<size_t>(std::clamp<int32_t>(data, 0, ImageSet::DataBytes)) / 16;
    for (size_t g = 0; g < programGroups; ++g) {
        const uint16_t* words = &set.program[8 * g];
        if (std::any_of(words, words + 8, [](uint16_t w) { return w != ImageSet::BlankWord; }))
            texts.programLines.push_back(wordLine(static_cast<uint32_t>(8 * g), words, 8));
    }
    for (size_t g = 0; g < dataGroups; ++g) {
        std::string line = hexText(static_cast<uint32_t>(ImageSet::DataAddress + 16 * g), 4) + ":  ";
        for (size_t k = 0; k < 16; ++k)
            line += hexText(set.data[16 * g + k], 2) + " ";
        texts.dataLines.push_back(line);
    }
    texts.configLine = wordLine(ImageSet::ConfigAddress, set.config.data(), ImageSet::ConfigWords);
    return texts;
}

uint32_t NextHexToken(std::string& text) {
    if (text.empty())
        return 0;
    std::string token;
    size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        token = trimmed(text.substr(0, blank));
        text = trimmed(text.substr(blank + 1));
    } else {
        token = trimmed(text);
        text.clear();
    }
    uint32_t value;
    return parseHex(token, value) ? value : 0x3FFF;
}

bool TakeEditedImage(const std::string& configText, const std::string& dataText, ImageSet& set,
                     std::string& error) {
    ImageSet edited = set;

    // A missing configuration value must not read as 0: a zero configuration word turns on code
    // protection.
    std::string values = afterAddressField(withControlsAsBlanks(configText));
    for (size_t k = 0; k < ImageSet::ConfigWords; ++k) {
        if (values.empty()) {
            error = "the configuration line holds " + std::to_string(k) + " of its 8 values";
            return false;
        }
        uint32_t value = NextHexToken(values);
        if (value > 0xFFFF) {
            error = "the configuration value " + hexText(value, 4) + " does not fit 16 bits";
            return false;
        }
        edited.config[k] = static_cast<uint16_t>(value);
    }

    const size_t maxLines = ImageSet::DataBytes / 16;
    size_t lineIndex = 0;
    bool tooMany = false, misplaced = false;
    forEachLine(dataText, [&](std::string_view text) {
        if (lineIndex >= maxLines) {
            tooMany = true;
            return false;
        }
        const std::string line = withControlsAsBlanks(std::string(text));
        // A line's bytes go to the place it stands at; one headed with another address (a line deleted,
        // added or moved above it) would put them elsewhere than the box shows.
        const uint32_t place = ImageSet::DataAddress + static_cast<uint32_t>(16 * lineIndex);
        if (uint32_t header; dataLineHeader(line, header) && header != place) {
            error = "line " + std::to_string(lineIndex + 1) + " of the data box is headed " +
                    hexText(header, 4) + " but holds the bytes of " + hexText(place, 4);
            misplaced = true;
            return false;
        }
        std::string rest = afterAddressField(line);
        for (size_t k = 0; k < 16; ++k) {
            // A missing value reads as 0, an invalid one as 0x3FFF, of which the low byte is kept.
            edited.data[16 * lineIndex + k] = static_cast<uint8_t>(NextHexToken(rest));
        }
        ++lineIndex;
        return true;
    });
    if (tooMany) {
        error = "the data box holds more than " + std::to_string(maxLines) + " lines";
        return false;
    }
    if (misplaced)
        return false;
    set = edited;
    return true;
}
