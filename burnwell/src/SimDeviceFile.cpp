/*
 * Turns a simulated device into text and back: a line with its write and erase times, then
 * hexadecimal records for program, configuration and data memory. All three memories are laid out
 * as 16-bit words, low byte first, at twice their word address, and a data byte fills the low half
 * of its word. Reading collects everything in a scratch device and local variables, and copies it
 * to the caller's device only when every line was accepted. A failed read therefore leaves that
 * device as it was.
 */
#include "SimDeviceFile.h"

#include "HexRecord.h"
#include "SimulatedDevice.h"
#include "TextFile.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::string_view CyclesKeyword = "cycles";

// Byte addresses, twice the word address: 0x4000 is word 0x2000 and 0x4200 is word 0x2100.
constexpr uint32_t ConfigByteAddress = 0x4000;
constexpr uint32_t DataByteAddress = 0x4200;

// `count` may be at most 8, as the buffer holds 16 bytes. The word 0x3F12 goes out as 12 3F. The
// address is cut to 16 bits, so the memories must lie below 0x10000.
void appendWords(std::string& out, uint32_t byteAddress, const uint16_t* words, size_t count) {
    uint8_t bytes[16];
    for (size_t w = 0; w < count; ++w) {
        bytes[2 * w] = static_cast<uint8_t>(words[w]);
        bytes[2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
    }
    out += formatHexRecord(static_cast<uint16_t>(byteAddress), HexRecord::Data, bytes, 2 * count) + "\r\n";
}

// An even address replaces the low half and an odd one the high half, and the other half stays, so
// a record may start or end in the middle of a word. Storing 0x12 at an odd address turns 0x3FFF
// into 0x12FF.
void storeByte(uint16_t& word, uint32_t address, uint8_t byte) {
    word = address % 2 == 0 ? static_cast<uint16_t>((word & 0xFF00) | byte)
                            : static_cast<uint16_t>((word & 0x00FF) | (byte << 8));
}

// Milliseconds as the cycles line writes them: whole ones, then up to three decimals without trailing zeros.
std::string millisText(uint32_t micros) {
    std::string text = std::to_string(micros / 1000);
    if (const uint32_t rest = micros % 1000) {
        // Adding 1000 keeps the leading zeros: 2050 micros leave 50, which becomes "1050", then
        // "050", then "05", giving "2.05". As the rest is not 0, a digit other than '0' is found.
        std::string fraction = std::to_string(rest + 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text;
}

std::optional<uint32_t> millisValue(std::string_view text) {
    const size_t point = text.find('.');
    // Without a point the position is npos, and the whole text is taken.
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digitsOnly = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Four digits and three decimals stay below 10,000,000 micros, so the sums cannot overflow.
    // "2" and "2.5" pass; "2.", ".5" and "" do not, and a second point fails as a non-digit of the
    // fraction.
    if (whole.empty() || whole.size() > 4 || !digitsOnly(whole) || fraction.size() > 3 ||
        !digitsOnly(fraction) || (point != std::string_view::npos && fraction.empty()))
        return std::nullopt;
    uint32_t micros = 0;
    for (char c : whole)
        micros = micros * 10 + static_cast<uint32_t>(c - '0');
    micros *= 1000;
    // The first decimal is worth 100 micros, the next 10, the last 1: "2.05" gives 2000 + 0 + 50.
    uint32_t scale = 100;
    for (char c : fraction) {
        micros += static_cast<uint32_t>(c - '0') * scale;
        scale /= 10;
    }
    if (micros > SimCycleLimitMicros)
        return std::nullopt;
    return micros;
}

// A blank or the end must follow the keyword; a line such as "cyclesX" goes to the record parser
// instead.
bool isCyclesLine(std::string_view line) {
    return line.substr(0, CyclesKeyword.size()) == CyclesKeyword &&
           (line.size() == CyclesKeyword.size() || line[CyclesKeyword.size()] == ' ');
}

// The words after the keyword, "write=MS" and "erase=MS", into the two times.
bool readCyclesLine(std::string_view line, uint32_t& writeMicros, uint32_t& eraseMicros,
                    std::string& reason) {
    std::string_view rest = line.substr(CyclesKeyword.size());
    while (!rest.empty()) {
        // Blanks after the last word end the loop without an error.
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest = rest.substr(start);
        const std::string_view word = rest.substr(0, rest.find(' '));
        rest = rest.substr(word.size());
        const size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        // A name that is left out keeps the caller's time, and of a repeated name the last one
        // counts.
        uint32_t* target = name == "write" ? &writeMicros : name == "erase" ? &eraseMicros : nullptr;
        // A bare "write" does find a target, so the missing '=' is tested too; npos + 1 would wrap
        // to 0 and the word itself would be read as the time.
        if (!target || equals == std::string_view::npos) {
            reason = "the cycles line takes write=MS and erase=MS, not '" + std::string(word) + "'";
            return false;
        }
        const std::optional<uint32_t> micros = millisValue(word.substr(equals + 1));
        if (!micros) {
            reason = "the " + std::string(name) + " cycle is not a time of 0 to " +
                     std::to_string(SimCycleLimitMicros / 1000) + " ms";
            return false;
        }
        *target = *micros;
    }
    return true;
}

} // namespace

std::string simDeviceText(const SimulatedDevice& device) {
    std::string out = std::string(CyclesKeyword) + " write=" + millisText(device.spec().writeCycleMicros) +
                      " erase=" + millisText(device.spec().eraseCycleMicros) + "\r\n";
    const std::vector<uint16_t>& program = device.program();
    for (size_t start = 0; start < program.size(); start += 8) {
        const size_t count = std::min<size_t>(8, program.size() - start);
        const uint16_t* words = &program[start];
        // Rows of eight words that are all 0x3FFF are left out. On reading, such a row keeps what
        // a newly built SimulatedDevice holds there.
        if (std::any_of(words, words + count, [](uint16_t w) { return w != 0x3FFF; }))
            appendWords(out, static_cast<uint32_t>(2 * start), words, count);
    }
    // Written whatever it holds, unlike the rows of the other two memories.
    appendWords(out, ConfigByteAddress, device.config().data(), device.config().size());
    const std::vector<uint8_t>& data = device.data();
    for (size_t start = 0; start < data.size(); start += 8) {
        const size_t count = std::min<size_t>(8, data.size() - start);
        uint16_t words[8];
        for (size_t k = 0; k < count; ++k)
            words[k] = data[start + k];
        // The bytes were widened to words, so the value that lets a row be skipped is 0xFF here.
        // Byte 8 of the data memory starts the row at 0x4210.
        if (std::any_of(words, words + count, [](uint16_t w) { return w != 0xFF; }))
            appendWords(out, static_cast<uint32_t>(DataByteAddress + 2 * start), words, count);
    }
    out += ":00000001FF\r\n";
    return out;
}

bool readSimDeviceText(std::string_view text, SimulatedDevice& device, std::string& error) {
    // Built from the same spec, so its memories have the sizes of the target's and the copying
    // loops below stay in range.
    SimulatedDevice scratch(device.spec());
    std::vector<uint16_t>& program = scratch.program();
    // Widened to words so that storeByte serves all three memories.
    std::vector<uint16_t> data(scratch.data().begin(), scratch.data().end());
    std::array<uint16_t, 8>& config = scratch.config();
    // Text without a cycles line leaves the device's present times in force.
    uint32_t writeMicros = device.spec().writeCycleMicros;
    uint32_t eraseMicros = device.spec().eraseCycleMicros;
    size_t lineNumber = 0;
    bool ok = true;
    HexRecord record;
    forEachLine(text, [&](std::string_view line) {
        ++lineNumber;
        std::string reason;
        if (isCyclesLine(line)) {
            if (readCyclesLine(line, writeMicros, eraseMicros, reason))
                return true;
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            // Sets the flag and returns it in one step; the flag is what the test after the loop
            // sees.
            return ok = false;
        }
        if (!parseHexRecord(line, record, reason)) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return ok = false;
        }
        // Other record types, the end record among them, must parse but store nothing.
        if (record.type != HexRecord::Data)
            return true;
        for (size_t k = 0; k < record.bytes.size(); ++k) {
            // Added in 32 bits, so a record that runs past 0xFFFF does not wrap round to address
            // 0.
            const uint32_t address = record.address + static_cast<uint32_t>(k);
            const uint32_t word = address / 2;
            if (word < program.size()) {
                // For eight configuration words the next branch takes byte addresses 0x4000 to
                // 0x400F; an address between the memories ends in the error.
                storeByte(program[word], address, record.bytes[k]);
            } else if (address >= ConfigByteAddress && word < ConfigByteAddress / 2 + config.size()) {
                storeByte(config[word - ConfigByteAddress / 2], address, record.bytes[k]);
            } else if (address >= DataByteAddress && word < DataByteAddress / 2 + data.size()) {
                storeByte(data[word - DataByteAddress / 2], address, record.bytes[k]);
            } else {
                error = "line " + std::to_string(lineNumber) + ": a byte lies outside the device's memories";
                return ok = false;
            }
        }
        return true;
    });
    if (!ok)
        return false;
    // Program and configuration words keep 14 bits, so 0xFFFF in the text is stored as 0x3FFF.
    for (size_t i = 0; i < program.size(); ++i)
        device.program()[i] = program[i] & 0x3FFF;
    for (size_t k = 0; k < config.size(); ++k)
        device.config()[k] = config[k] & 0x3FFF;
    // The high byte of each data word is dropped, whatever the text gave for it.
    for (size_t j = 0; j < data.size(); ++j)
        device.data()[j] = static_cast<uint8_t>(data[j]);
    device.setCycleTimes(writeMicros, eraseMicros);
    return true;
}
