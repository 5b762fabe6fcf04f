// Fill sections: every free hole of a CODEPAGE with a FILL value becomes a code section holding the value,
// or the pattern of words repeated, so that the converters program and show those locations like code.
#include "Linker.h"

#include "UtAssert.h"
#include "UtError.h"
#include "UtMisc.h"

namespace {

bool isHexText(const std::string& text) {
    return text.size() > 2 && (text[1] == 'x' || text[1] == 'X');
}

// The bytes of one repetition: each group of four digits a 16-bit word, least significant byte first.
std::vector<uint8_t> patternOf(const std::string& fill) {
    std::vector<uint8_t> bytes;
    if (!isHexText(fill)) {
        uint32_t value = str2ul(fill) & 0xFFFF;
        return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    }
    ZEL_ASSERT("Linker", ((fill.length() - 2) % 4) == 0);
    for (size_t k = 2; k < fill.size(); k += 4) {
        uint32_t word = str2ul("0x" + fill.substr(k, 4)) & 0xFFFF;
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

// Far more than the program memory of any device.
constexpr uint64_t MAX_FILL_BYTES = 16u << 20;

void countLocations(void* total, const std::string& /*memory*/, uint32_t start, uint32_t end,
                    const std::string& /*fill*/) {
    *static_cast<uint64_t*>(total) += uint64_t{end} - start + 1;
}

} // namespace

// A fill section is as large as its hole: a command file of a few lines could ask for gigabytes.
bool Linker::buildOutputHoles(std::string& err) {
    uint64_t bytes = 0;
    for (const Memory& page : cCodePage) {
        uint64_t locations = 0;
        page.fillHoles(&countLocations, &locations);
        bytes += locations * bytesPerLocation(rom);
        if (bytes > MAX_FILL_BYTES) {
            err = "fill sections for memory '" + printableText(page.getName()) + "' would hold more than " +
                  hexPrint(MAX_FILL_BYTES, 4) + " bytes.";
            return false;
        }
    }
    for (const Memory& page : cCodePage)
        page.fillHoles(&Linker::fillCB, this);
    return true;
}

void Linker::fillCB(void* linker, const std::string& memory, uint32_t start, uint32_t end,
                    const std::string& fill) {
    static_cast<Linker*>(linker)->buildOutputHole(memory, start, end, fill);
}

void Linker::buildOutputHole(const std::string& memory, uint32_t start, uint32_t end,
                             const std::string& fill) {
    // No other section has a fill section's name (see verifySectionNames).
    const std::string name = ".fill_" + std::to_string(++cFillCount);
    appendOutputSection(name);
    const uint32_t size = (end - start + 1) * bytesPerLocation(rom);
    const std::vector<uint8_t> pattern = patternOf(fill);
    Data contents(size);
    // A last byte on its own takes the low byte of the word that would come next.
    for (uint32_t k = 0; k < size; ++k)
        contents.bytes()[k] = pattern[k % pattern.size()];
    if (size % pattern.size() != 0)
        Error::report(Error::warning, "Linker::buildOutputHole()",
                      "Fill pattern for memory '" + printableText(memory) +
                          "' doesn't divide evenly into\n          unused program locations.  Last value was "
                          "truncated.");
    cOutput.cRawData[name] = std::move(contents);
    if (name.size() > 8)
        appendString(name);
    scnhdr& h = cOutput.cScnHdr[name];
    nameHeader(h, name);
    h.s_paddr = start;
    h.s_vaddr = 0;
    h.s_flags = STYP_TEXT;
}
