#pragma once
// Helpers of the COD converter's tests: devices, byte images at the format's offsets, masks for the date
// and time that every run writes, and a comparison of two models.
#include "Cod.h"
#include "CoffBuilder.h"
#include "ProgramRun.h"
#include "ReporterCapture.h"
#include "ScratchDir.h"

#include <cstdint>
#include <string>
#include <vector>

// Devices of the table, one per family used here.
constexpr uint16_t CORE14_DEVICE = 0x4E01;  // QVF381
constexpr uint16_t CORE12_DEVICE = 0x3C01;  // QVT361
constexpr uint16_t CORE16E_DEVICE = 0x8D01; // QVE333, with the extended mode

// A file image built field by field, independently of the packers under test.
class ExpectedImage {
public:
    explicit ExpectedImage(size_t blocks) : cBytes(blocks * COD_BLOCK_SIZE, 0) {}

    ExpectedImage& byte(size_t block, size_t offset, uint8_t value);
    ExpectedImage& le16(size_t block, size_t offset, uint16_t value);
    ExpectedImage& be32(size_t block, size_t offset, uint32_t value);
    // The characters without a length byte.
    ExpectedImage& chars(size_t block, size_t offset, const std::string& text);
    // A length byte and the characters after it.
    ExpectedImage& counted(size_t block, size_t offset, const std::string& text);
    ExpectedImage& bytes(size_t block, size_t offset, const std::vector<uint8_t>& values);
    // The identification of the first directory: Source, Version, Notice, CodType and Processor.
    ExpectedImage& firstDirectory(const std::string& source, const std::string& processor);

    const std::vector<uint8_t>& image() const { return cBytes; }

private:
    std::vector<uint8_t> cBytes;
};

// The bytes with the first directory's Date, DateLen and Time zeroed.
std::vector<uint8_t> maskDateTime(std::vector<uint8_t> bytes);

// The listing's text with the time of every "Listing File Generated: " line replaced by "<time>".
std::string maskListingTime(const std::string& text);

// Expects the two models to hold the same directories, records and code blocks.
void expectSameModel(const Cod& actual, const Cod& expected);

// A listing's body line as the converter formats it, with its CR LF.
std::string bodyLine(const std::string& address, const std::string& value, const std::string& disassembly,
                     const std::string& source, const std::string& file);
// A listing's banner (the first one without the form feed) with the time masked.
std::string listingBanner(bool firstPage);

// The heading records of `banners` banners in the line table, eight a banner.
std::vector<LineInfo> bannerRecords(int banners);

// Symbol-table entries that steer a listing: a ".file" entry with its aux_file (included at `incline` of the
// including file, 0 for none), the end of a file, and ".list" or ".nolist" at a line.
uint32_t sourceFile(CoffBuilder& b, const std::string& name, uint32_t incline = 0, uint8_t flags = 0);
void endOfFile(CoffBuilder& b);
void listSwitch(CoffBuilder& b, const std::string& name, uint32_t line);

// Runs `body` as captureRun does, with warnings printed.
CapturedRun captureVerboseRun(const std::function<void()>& body);
