#include "coff2hex.h"

#include "FileInfo.h"
#include "LocationBytes.h"
#include "UtError.h"
#include "UtMisc.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t LAST_BYTE_ADDRESS = 0xFFFFFFFFu;

bool isProgramMemory(const scnhdr& header) {
    Coff::ScnType type = Coff::getScnType(header);
    return type == Coff::code || type == Coff::romdata;
}

// The words of the /r ranges as ascending spans that neither overlap nor touch: sorted and merged once,
// so that each section finds its spans by binary search rather than by a pass over every range.
std::vector<WordSpan> mergedSpans(const AddrRangeList& ranges) {
    std::vector<WordSpan> spans;
    spans.reserve(ranges.size());
    for (const AddrRange& range : ranges)
        if (range.cStart <= range.cEnd)
            spans.push_back({range.cStart, range.cEnd});
    std::sort(spans.begin(), spans.end(),
              [](const WordSpan& a, const WordSpan& b) { return a.first < b.first; });
    std::vector<WordSpan> merged;
    for (const WordSpan& span : spans) {
        if (!merged.empty() && span.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, span.last);
        else
            merged.push_back(span);
    }
    return merged;
}

} // namespace

std::string hexBaseName(const std::string& coffFileName) {
    FileInfo info(coffFileName);
    std::string directory = coffFileName.substr(0, coffFileName.size() - info.name().size());
    return directory + info.basename();
}

bool coff2hex::isValidAddr(uint32_t wordAddress, const AddrRangeList& ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [wordAddress](const AddrRange& range) { return range.contains(wordAddress); });
}

uint32_t coff2hex::bytesPerWord(const Coff& coff) {
    return locationBytes(coff.cOptHdr.rom_width_bits);
}

// The section's bytes as they are in the executable; only when its last word would miss its high byte, a
// copy with a 0x00 appended, kept here.
ByteView coff2hex::wholeWords(const Data& bytes, uint32_t bytesPerWord) {
    if (bytesPerWord == 1 || bytes.size() % 2 == 0)
        return ByteView(bytes.bytes(), bytes.size());
    Data& padded = *cPadded.emplace_back(std::make_unique<Data>(bytes.size() + 1));
    std::copy(bytes.bytes(), bytes.bytes() + bytes.size(), padded.bytes());
    return ByteView(padded.bytes(), padded.size());
}

Hex* coff2hex::transform(const Coff& coff, const AddrRangeList& ranges) {
    cHex = Hex();
    cPadded.clear();
    const uint32_t wordBytes = bytesPerWord(coff);
    if (wordBytes == 0) {
        Error::report(Error::error, "coff2hex::transform()",
                      "Coff file '" + printableText(coff.cFileName) +
                          "' gives no program memory word width.");
        return nullptr;
    }
    const bool everyWord = ranges.empty();
    const std::vector<WordSpan> selected = mergedSpans(ranges);
    for (const auto& [name, header] : coff.cScnHdr) {
        auto raw = coff.cRawData.find(name);
        if (!isProgramMemory(header) || raw == coff.cRawData.end() || raw->second.size() == 0)
            continue;
        uint64_t byteAddress = uint64_t{wordBytes} * header.s_paddr;
        if (!addSection(name, byteAddress, wholeWords(raw->second, wordBytes), wordBytes, everyWord,
                        selected))
            return nullptr;
    }
    if (!everyWord && cHex.cRanges.empty()) {
        Error::report(Error::error, "coff2hex::transform()",
                      "No program memory lies inside the address ranges given with /r.");
        return nullptr;
    }
    cHex.cFileBaseName = hexBaseName(coff.cFileName);
    return &cHex;
}

bool coff2hex::addSection(const std::string& name, uint64_t byteAddress, ByteView bytes, uint32_t wordBytes,
                          bool everyWord, const std::vector<WordSpan>& selected) {
    if (everyWord) {
        if (!fitsByteAddresses(name, byteAddress, bytes.size()))
            return false;
        cHex.cRanges.emplace_back(static_cast<uint32_t>(byteAddress), bytes);
        return true;
    }
    // Both bytes of a word are selected or left out together, so the runs are the selected words.
    const uint64_t firstWord = byteAddress / wordBytes;
    const uint64_t lastWord = firstWord + (bytes.size() - 1) / wordBytes;
    auto span = std::partition_point(selected.begin(), selected.end(),
                                     [firstWord](const WordSpan& s) { return s.last < firstWord; });
    for (; span != selected.end() && span->first <= lastWord; ++span) {
        uint64_t from = (std::max(span->first, firstWord) - firstWord) * wordBytes;
        uint64_t to =
            std::min<uint64_t>((std::min(span->last, lastWord) - firstWord + 1) * wordBytes, bytes.size());
        if (!fitsByteAddresses(name, byteAddress + from, to - from))
            return false;
        cHex.cRanges.emplace_back(static_cast<uint32_t>(byteAddress + from), bytes.sub(from, to - from));
    }
    return true;
}

// Byte addresses are 32-bit in every format; a section placed beyond them cannot be written.
bool coff2hex::fitsByteAddresses(const std::string& name, uint64_t byteAddress, uint64_t count) {
    if (byteAddress + count - 1 <= LAST_BYTE_ADDRESS)
        return true;
    Error::report(Error::error, "coff2hex::transform()",
                  "Section '" + printableText(name) + "' lies beyond the byte addresses of a hex file.");
    return false;
}
