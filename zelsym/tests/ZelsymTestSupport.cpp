/*
 * Builds the expected results for the converter's tests and normalises or compares actual ones
 * against them. ExpectedImage's setters all write through byte() and return the object, so a test
 * can chain fields onto a zero-filled image. The two mask functions remove run-dependent time
 * text, and listingBanner() writes the same placeholder that maskListingTime() puts in, so masked
 * output can be compared directly. The remaining helpers compare models piece by piece, feed
 * symbol entries to a CoffBuilder, or wrap a captured run.
 */
#include "ZelsymTestSupport.h"

#include "Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

ExpectedImage& ExpectedImage::byte(size_t block, size_t offset, uint8_t value) {
    // Only the whole image is bounds-checked: at() throws std::out_of_range past its end, while an
    // offset of COD_BLOCK_SIZE or more lands in a following block.
    cBytes.at(block * COD_BLOCK_SIZE + offset) = value;
    return *this;
}

ExpectedImage& ExpectedImage::le16(size_t block, size_t offset, uint16_t value) {
    // Low byte first: 0x1234 is stored as 0x34 at offset and 0x12 at offset + 1.
    byte(block, offset, static_cast<uint8_t>(value));
    return byte(block, offset + 1, static_cast<uint8_t>(value >> 8));
}

ExpectedImage& ExpectedImage::be32(size_t block, size_t offset, uint32_t value) {
    // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04.
    for (int k = 0; k < 4; ++k)
        byte(block, offset + k, static_cast<uint8_t>(value >> (24 - 8 * k)));
    return *this;
}

ExpectedImage& ExpectedImage::chars(size_t block, size_t offset, const std::string& text) {
    for (size_t k = 0; k < text.size(); ++k)
        byte(block, offset + k, static_cast<uint8_t>(text[k]));
    return *this;
}

ExpectedImage& ExpectedImage::counted(size_t block, size_t offset, const std::string& text) {
    // The count is a single byte, so the text must be at most 255 characters; 256 would be stored
    // as a count of 0.
    byte(block, offset, static_cast<uint8_t>(text.size()));
    return chars(block, offset + 1, text);
}

ExpectedImage& ExpectedImage::bytes(size_t block, size_t offset, const std::vector<uint8_t>& values) {
    for (size_t k = 0; k < values.size(); ++k)
        byte(block, offset + k, values[k]);
    return *this;
}

ExpectedImage& ExpectedImage::firstDirectory(const std::string& source, const std::string& processor) {
    // Bytes 320 to 329 are not set here, so they stay zero unless a test writes them, which
    // matches an image passed through maskDateTime().
    counted(0, 256, source);
    counted(0, 330, "ZELSYM 3.93");
    counted(0, 362, Version::notice());
    le16(0, 451, 1);
    return counted(0, 453, processor);
}

std::vector<uint8_t> maskDateTime(std::vector<uint8_t> bytes) {
    // The second condition lets an image shorter than 330 bytes pass without an out-of-range
    // write.
    for (size_t k = 320; k < 330 && k < bytes.size(); ++k)
        bytes[k] = 0;
    return bytes;
}

std::string maskListingTime(const std::string& text) {
    const std::string marker = "Listing File Generated: ";
    std::string masked = text;
    // The marker itself stays in the text, so the search resumes one character past its start;
    // otherwise the same line would be found forever.
    for (size_t at = masked.find(marker); at != std::string::npos; at = masked.find(marker, at + 1)) {
        size_t from = at + marker.size();
        size_t end = masked.find("\r\n", from);
        // A last line without CR LF is left unmasked, since its end can't be determined.
        if (end == std::string::npos)
            break;
        masked.replace(from, end - from, "<time>");
    }
    return masked;
}

void expectSameModel(const Cod& actual, const Cod& expected) {
    // ASSERT_EQ on a size returns from this function at once, which keeps the indexing below
    // within both lists; the EXPECT checks let the comparison go on and report further
    // differences.
    ASSERT_EQ(actual.cDirectories.size(), expected.cDirectories.size());
    for (size_t k = 0; k < actual.cDirectories.size(); ++k) {
        Block a, e;
        actual.cDirectories[k].pack(a);
        expected.cDirectories[k].pack(e);
        EXPECT_EQ(std::vector<uint8_t>(a.Bytes, a.Bytes + COD_BLOCK_SIZE),
                  std::vector<uint8_t>(e.Bytes, e.Bytes + COD_BLOCK_SIZE))
            << "directory " << k;
    }
    // Symbols are compared by their packed bytes, in list order, so two lists match only if they
    // would be written identically.
    auto packedSymbols = [](const std::vector<Symbol>& symbols) {
        std::vector<std::vector<uint8_t>> packed;
        for (const Symbol& s : symbols) {
            std::vector<uint8_t> bytes(Symbol::SIZE);
            s.pack(bytes.data());
            packed.push_back(bytes);
        }
        return packed;
    };
    EXPECT_EQ(packedSymbols(actual.cSymbolList), packedSymbols(expected.cSymbolList));
    ASSERT_EQ(actual.cSourceNameList.size(), expected.cSourceNameList.size());
    for (size_t k = 0; k < actual.cSourceNameList.size(); ++k)
        EXPECT_EQ(std::string(actual.cSourceNameList[k].FileName),
                  std::string(expected.cSourceNameList[k].FileName));
    EXPECT_EQ(actual.cLineInfoTables, expected.cLineInfoTables);
    EXPECT_EQ(actual.cMemoryMapLists, expected.cMemoryMapLists);
    EXPECT_EQ(actual.cLongSymbolList, expected.cLongSymbolList);
    ASSERT_EQ(actual.cLocalGroupList.size(), expected.cLocalGroupList.size());
    for (size_t k = 0; k < actual.cLocalGroupList.size(); ++k) {
        EXPECT_EQ(actual.cLocalGroupList[k].StartAddr, expected.cLocalGroupList[k].StartAddr);
        EXPECT_EQ(actual.cLocalGroupList[k].EndAddr, expected.cLocalGroupList[k].EndAddr);
        EXPECT_EQ(packedSymbols(actual.cLocalGroupList[k].Symbols),
                  packedSymbols(expected.cLocalGroupList[k].Symbols));
    }
    EXPECT_EQ(actual.cDebugMsgList, expected.cDebugMsgList);
    ASSERT_EQ(actual.cRawDataMaps.size(), expected.cRawDataMaps.size());
    for (size_t k = 0; k < actual.cRawDataMaps.size(); ++k) {
        ASSERT_EQ(actual.cRawDataMaps[k].size(), expected.cRawDataMaps[k].size()) << "page " << k;
        // With equal sizes already asserted, finding each expected key in the actual map also
        // rules out extra blocks there.
        for (const auto& [key, block] : expected.cRawDataMaps[k]) {
            auto found = actual.cRawDataMaps[k].find(key);
            // Must stop here when the key is absent, because the next check dereferences the
            // iterator.
            ASSERT_NE(found, actual.cRawDataMaps[k].end()) << "page " << k << " slot " << key;
            EXPECT_EQ(0, std::memcmp(found->second.Bytes, block.Bytes, COD_BLOCK_SIZE))
                << "page " << k << " slot " << key;
        }
    }
}

namespace {

const std::string COLUMN_HEADER =
    "Address  Value    Disassembly              Source                                                  "
    "                         File";

} // namespace

// Each text goes under its title in the column header; the columns themselves are pinned by the listing
// written out in full in the listing tests. A text too long for its column would shift the rest of the
// line: such lines are written out in the tests themselves.
std::string bodyLine(const std::string& address, const std::string& value, const std::string& disassembly,
                     const std::string& source, const std::string& file) {
    // Each text is paired with the title of the column after it, because that title's position is
    // where the text's padding must end.
    const std::pair<const std::string*, const char*> columns[] = {
        {&address, "Value"}, {&value, "Disassembly"}, {&disassembly, "Source"}, {&source, "File"}};
    std::string line;
    for (const auto& [text, nextTitle] : columns) {
        const size_t next = COLUMN_HEADER.find(nextTitle);
        line += *text;
        // Strictly less leaves at least one space between columns: "Value" starts at position 9,
        // so an address of 8 characters fits and one of 9 fails the test.
        EXPECT_LT(line.size(), next) << "'" << *text << "' does not fit before " << nextTitle;
        // Normally pads to the next column, such as 4 characters to 9; the size() + 1 term keeps a
        // text that is too long from being cut by resize().
        line.resize(std::max(line.size() + 1, next), ' ');
    }
    return line + file + "\r\n";
}

std::string listingBanner(bool firstPage) {
    std::string banner = firstPage ? "" : "\f\r\n";
    banner += std::string(Version::coff2cod()) + "\r\n" + Version::notice() + "\r\n";
    banner += "Listing File Generated: <time>\r\n\r\n\r\n";
    banner += COLUMN_HEADER + "\r\n";
    banner += "-------  -------  -----------------------  "
              "-----------------------------------------------------------"
              "--------------------  -----\r\n";
    return banner;
}

std::vector<LineInfo> bannerRecords(int banners) {
    // The records are identical copies; 2 banners give 16 and 0 gives an empty list. A negative
    // count would convert to a huge size.
    return std::vector<LineInfo>(8 * banners, LineInfo(0, LineInfo::HEADING, 1, 0));
}

uint32_t sourceFile(CoffBuilder& b, const std::string& name, uint32_t incline, uint8_t flags) {
    // Section number -2 is COFF's debug section, used for entries that have no address.
    uint32_t index = b.symbol(".file", 0, -2, C_FILE);
    aux_file file{};
    file.x_offset = b.string(name);
    file.x_incline = incline;
    file.x_flags = flags;
    // An auxiliary entry belongs to the symbol just before it, so no other symbol may be added
    // between the two calls.
    b.aux(file);
    return index;
}

void endOfFile(CoffBuilder& b) {
    b.symbol(".eof", 0, -2, C_FILE);
}

void listSwitch(CoffBuilder& b, const std::string& name, uint32_t line) {
    // The line number travels in the symbol's value field.
    b.symbol(name, line, -2, C_STAT);
}

CapturedRun captureVerboseRun(const std::function<void()>& body) {
    return captureRun([&] {
        // Set inside the captured callable and before body(), so the setting is already on when
        // the body's first warning comes.
        Error::verbose(true);
        body();
    });
}
