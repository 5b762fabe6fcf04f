// Executables of every core made at random from fixed seeds, with sections at the edges of the address
// space, converted by the built zelimg in every format and read back by a reader of Intel HEX records of
// its own: every line, record length, type, checksum and extended address record is checked, and every
// byte must stand at its address as the executable gives it. Where no run overlaps another, srec_cat reads
// the files too, as a second reader that owes nothing to ours.
#include "AddrRange.h"
#include "CoffBuilder.h"
#include "ZelimgTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

// ---- The reader: Intel HEX text to records, every rule of the record syntax checked. ----

struct Record {
    // 0 for data, 1 for the end record, 4 for an extended linear address; readRecords refuses the
    // rest.
    uint32_t type = 0;
    // Only the 16 bits the record itself carries; placeRecords adds the upper half.
    uint32_t address = 0;
    std::vector<uint8_t> data;
};

int digitOf(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower-case digits are refused too: the files use upper case
}

// The records of a file, or the first rule it breaks in `fault`.
std::vector<Record> readRecords(const std::string& text, std::string& fault) {
    std::vector<Record> records;
    size_t at = 0;
    bool ended = false;
    for (int line = 1; at < text.size(); ++line) {
        const std::string where = "line " + std::to_string(line) + ": ";
        // Only the pair ends a line. A lone LF therefore stays inside the body, where the check
        // for stray CR or LF finds it and reports the line on which the body began.
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            fault = where + "no CR LF at its end";
            return records;
        }
        const std::string body = text.substr(at, end - at);
        at = end + 2;
        // Tested before the body is parsed, so even an empty line after the end record is a fault.
        if (ended) {
            fault = where + "text after the end record";
            return records;
        }
        if (body.find_first_of("\r\n") != std::string::npos) {
            fault = where + "a lone CR or LF";
            return records;
        }
        // The shortest record has a colon and five bytes: count, two of address, type and
        // checksum, which makes 11 characters. A colon plus digit pairs is odd in length, so
        // refusing even lengths also ensures that body[k + 1] exists in the loop below.
        if (body.size() < 11 || body[0] != ':' || body.size() % 2 == 0) {
            fault = where + "not a record: " + body;
            return records;
        }
        std::vector<uint8_t> bytes;
        for (size_t k = 1; k < body.size(); k += 2) {
            int high = digitOf(body[k]), low = digitOf(body[k + 1]);
            if (high < 0 || low < 0) {
                fault = where + "no upper-case hex digits: " + body;
                return records;
            }
            bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        // The count covers the data alone; the other five bytes are the count itself, the address,
        // the type and the checksum.
        if (bytes[0] + 5u != bytes.size()) {
            fault = where + "count does not match the data: " + body;
            return records;
        }
        uint32_t sum = 0;
        for (uint8_t b : bytes)
            sum += b;
        // The checksum byte brings the sum of the whole record to a multiple of 256. For
        // :020000003F2897 that is 0x02 + 0x3F + 0x28 + 0x97 = 0x100.
        if (sum % 256 != 0) {
            fault = where + "checksum wrong: " + body;
            return records;
        }
        Record r;
        r.address = uint32_t{bytes[1]} << 8 | bytes[2];
        r.type = bytes[3];
        // The data lies between the four header bytes and the checksum at the end.
        r.data.assign(bytes.begin() + 4, bytes.end() - 1);
        if (r.type == 1) {
            if (r.address != 0 || !r.data.empty()) {
                fault = where + "end record not :00000001FF";
                return records;
            }
            ended = true;
        } else if (r.type == 4) {
            if (r.address != 0 || r.data.size() != 2) {
                fault = where + "extended linear address record of another shape: " + body;
                return records;
            }
        } else if (r.type != 0) {
            fault = where + "record type " + std::to_string(r.type) + " is never written";
            return records;
        } else if (r.data.empty()) {
            fault = where + "data record without data";
            return records;
        }
        records.push_back(r);
    }
    // Also the fault of an empty file, for which the loop never runs.
    if (!ended)
        fault = "no end record";
    return records;
}

// A data record at its whole unit address (a byte address, or a word address in the split files).
struct Placed {
    uint64_t address;
    std::vector<uint8_t> data;
    bool operator==(const Placed&) const = default;
};

// The data records at their whole addresses. Extended linear address records are allowed only when
// `extended`, and then exactly where the upper 16 bits must be told: before the first data record and
// before each one whose upper bits differ from those of the last such record, never elsewhere.
std::vector<Placed> placeRecords(const std::vector<Record>& records, bool extended, std::string& fault) {
    std::vector<Placed> placed;
    // Whether an extended linear address record has been seen, kept apart from its value because 0
    // is a valid upper half: the first such record may carry 0 without counting as a repeat.
    bool told = false;
    uint32_t upper = 0;
    bool pendingUpper = false;
    for (size_t k = 0; k < records.size(); ++k) {
        const Record& r = records[k];
        if (r.type == 4) {
            if (!extended) {
                fault = "an extended linear address record in a 16-bit format";
                return placed;
            }
            // Both bytes exist because readRecords accepts type 4 only with two data bytes, so
            // call this only on records read without a fault.
            uint32_t value = uint32_t{r.data[0]} << 8 | r.data[1];
            if (k + 1 >= records.size() || records[k + 1].type != 0) {
                fault = "an extended linear address record not followed by data";
                return placed;
            }
            // Equal upper bits are superfluous, since the earlier value still holds. The opposite
            // mistake, a missing record where the upper bits change, cannot be seen here: the data
            // then lands at the wrong whole address and matchesRuns rejects it.
            if (told && value == upper) {
                fault = "an extended linear address record that repeats the upper bits";
                return placed;
            }
            upper = value;
            told = true;
            pendingUpper = true;
        } else if (r.type == 0) {
            // Once one record has told the upper bits they stay in force, so this catches only
            // data that comes before the first of them.
            if (extended && !pendingUpper && !told) {
                fault = "the first data record has no extended linear address record before it";
                return placed;
            }
            pendingUpper = false;
            // In the 16-bit formats upper stays 0 and the address is the record's own. With upper
            // 1 and a record address of 0x0010 the data stands at 0x10010.
            placed.push_back({uint64_t{upper} << 16 | r.address, r.data});
            // A record may fill the rest of a block of 16 but not run into the next. Two bytes at
            // 0x000F give 15 + 2 = 17 and are refused.
            if (r.data.size() > 16 || r.address % 16 + r.data.size() > 16) {
                fault = "a record of " + std::to_string(r.data.size()) + " at " + std::to_string(r.address) +
                        " crosses a boundary of 16";
                return placed;
            }
        }
    }
    return placed;
}

// ---- The model: what the files must hold, from the executable alone. ----

struct ModelSection {
    std::string name;
    uint32_t flags;
    // A word address; modelRuns multiplies it by the bytes per word.
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// Consecutive bytes of one section from a byte address on. Runs of different sections are never
// joined, even when they touch or overlap, because the files are expected to start new records for
// each.
struct ByteRun {
    uint64_t start;
    std::vector<uint8_t> bytes;
};

// The first of the four kinds found in the flags decides, in the order listed. Further bits such
// as STYP_ABS do not matter, and flags with none of the four mean the section is left out.
bool inProgramMemory(uint32_t flags) {
    for (uint32_t kind : {STYP_TEXT, STYP_DATA, STYP_BSS, STYP_ROMDATA})
        if (flags & kind)
            return kind == STYP_TEXT || kind == STYP_ROMDATA;
    return false;
}

// Cuts each section into the runs that the ranges select, or takes it whole when there are no
// ranges. Ranges count words and include both ends: with two bytes a word, eight bytes at word
// 0x10 and the range 0x11-0x12 give one run of four bytes at byte address 0x22.
std::vector<ByteRun> modelRuns(uint32_t wordBytes, const std::vector<ModelSection>& sections,
                               const AddrRangeList& ranges) {
    std::vector<ByteRun> runs;
    for (const ModelSection& s : sections) {
        if (!inProgramMemory(s.flags) || s.bytes.empty())
            continue;
        std::vector<uint8_t> bytes = s.bytes;
        // Two-byte words must be complete, so an odd section gets one zero byte. With one byte a
        // word there is nothing to fill.
        if (wordBytes != 1 && bytes.size() % 2)
            bytes.push_back(0);
        // Starts anew for each section, which keeps the first byte of this one from being appended
        // to the last run of the one before.
        bool open = false;
        for (size_t k = 0; k < bytes.size(); ++k) {
            uint64_t at = uint64_t{wordBytes} * s.address + k;
            uint64_t word = at / wordBytes;
            bool taken = ranges.empty();
            for (const AddrRange& r : ranges)
                taken = taken || (r.cStart <= word && word <= r.cEnd);
            if (taken && !open)
                runs.push_back({at, {}});
            if (taken)
                runs.back().bytes.push_back(bytes[k]);
            open = taken;
        }
    }
    return runs;
}

// A run in the units of one file: its bytes at byte addresses, or in a split file every other byte at
// its word address.
std::vector<Placed> recordsOfRun(const ByteRun& run, int half) {
    // half is -1 for a file with all bytes, 0 for the split file of even byte addresses and 1 for
    // that of the odd ones.
    std::vector<uint8_t> units;
    uint64_t first = run.start;
    if (half < 0) {
        units = run.bytes;
    } else {
        // Halving is exact because runs start on word boundaries: sections do, and ranges select
        // whole words. A run at byte 0x20 with the bytes A, B, C, D gives B and D at word
        // addresses 0x10 and 0x11 for half 1.
        first = run.start / 2;
        for (size_t k = static_cast<size_t>(half); k < run.bytes.size(); k += 2)
            units.push_back(run.bytes[k]);
    }
    std::vector<Placed> records;
    for (size_t k = 0; k < units.size();) {
        uint64_t address = first + k;
        // Each record ends at the next multiple of 16 or with the run. Twenty units at 0x1C become
        // a record of 4 up to 0x20 and one of 16.
        size_t count = std::min<size_t>(16 - address % 16, units.size() - k);
        records.push_back({address, std::vector<uint8_t>(units.begin() + k, units.begin() + k + count)});
        k += count;
    }
    return records;
}

// Whether the file's records are the runs' records, run after run in ascending start order; runs that
// start together may come in either order.
bool matchesRuns(const std::vector<Placed>& actual, std::vector<ByteRun> runs, int half) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const ByteRun& a, const ByteRun& b) { return a.start < b.start; });
    std::vector<std::vector<Placed>> expected;
    for (const ByteRun& run : runs)
        expected.push_back(recordsOfRun(run, half));
    std::vector<bool> used(runs.size(), false);
    // From position `at` in the file, with every run before index `from` consumed.
    std::function<bool(size_t, size_t)> match = [&](size_t at, size_t from) {
        while (from < runs.size() && used[from])
            ++from;
        // Every run is used up, so the file must be too; a surplus data record is a mismatch.
        if (from == runs.size())
            return at == actual.size();
        // Only runs with the start of the first unused one may come next, which keeps the order
        // ascending while ties stay open.
        for (size_t k = from; k < runs.size() && runs[k].start == runs[from].start; ++k) {
            if (used[k])
                continue;
            const std::vector<Placed>& recs = expected[k];
            // The length test must come first, as std::equal would otherwise read past the end of
            // actual.
            if (at + recs.size() > actual.size() ||
                !std::equal(recs.begin(), recs.end(), actual.begin() + at))
                continue;
            used[k] = true;
            if (match(at + recs.size(), from))
                return true;
            // A fitting run can still be the wrong choice. Say one run is X and another with the
            // same start is X then Y, and the file holds X, Y, X: taking the short run first
            // leaves Y, X, which the long one does not match. Giving the run back lets the other
            // order be tried.
            used[k] = false;
        }
        return false;
    };
    return match(0, 0);
}

// ---- Random executables. ----

struct Core {
    const char* name;
    // In bits; rounded up to whole bytes it gives two bytes a word for 12, 14 and 16, and one for
    // 8.
    uint32_t romWidth;
};
const Core CORES[] = {{"Core12", 12}, {"Core14", 14}, {"Core16", 16}, {"Core16E", 8}};

struct ImageCase {
    Core core;
    std::vector<ModelSection> sections;
    AddrRangeList ranges;
};

// A number from 0 to below - 1. below must be at least 1, since 0 would wrap around to the full
// 32-bit range.
uint32_t pick(std::mt19937& rng, uint32_t below) {
    return std::uniform_int_distribution<uint32_t>(0, below - 1)(rng);
}

std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(pick(rng, 256));
    return bytes;
}

// The seed fixes the whole image through the sequence of draws, so adding, removing or reordering
// a pick changes what the seeds produce. The standard leaves the algorithm of
// uniform_int_distribution open, so another standard library may also give other images for the
// same seed.
ImageCase randomImage(unsigned seed) {
    std::mt19937 rng(seed);
    ImageCase c{CORES[pick(rng, 4)], {}, {}};
    const uint32_t wordBytes = (c.core.romWidth + 7) / 8;
    const uint32_t flagChoices[] = {
        STYP_TEXT, STYP_TEXT | STYP_ABS,   STYP_ROMDATA, STYP_TEXT, STYP_DATA, STYP_BSS, STYP_ACTREC,
        0,         STYP_ROMDATA | STYP_ABS};
    // Lengths that are empty, odd, or just around one, two and three full records of 16.
    const uint32_t lengths[] = {0, 1, 2, 3, 15, 16, 17, 31, 33, 47};
    // Word addresses near which the byte addresses cross 64 KiB, 1 MiB and further 64 KiB boundaries.
    const uint64_t byteEdges[] = {0, 0x10000, 0x20000, 0x100000, 0x110000, 0x300000, 0x1000000, 0x80000000};
    const unsigned count = pick(rng, 6);
    for (unsigned n = 0; n < count; ++n) {
        // One section in three has a length below 200, one in twelve has 200 to 999 bytes, and the
        // rest take an entry of the table.
        size_t length = pick(rng, 3) == 0   ? pick(rng, 200)
                        : pick(rng, 8) == 0 ? 200 + pick(rng, 800)
                                            : lengths[pick(rng, std::size(lengths))];
        uint64_t word;
        switch (pick(rng, 4)) {
        case 0: // at the top of the address space: its last byte the last one
            // The padding byte is counted in, so that it takes the last address. Seventeen bytes
            // in two-byte words occupy 18: the word address is 0x7FFFFFF7, and the bytes run from
            // 0xFFFFFFEE to 0xFFFFFFFF.
            word = (0x100000000ull - (length + (wordBytes != 1 && length % 2))) / wordBytes;
            break;
        case 1: // at or a little below or above a boundary of the byte addresses
            // Together with the next line this moves the address by -12 to +11 words around the
            // boundary; a sum below 12 is kept as it is, so nothing wraps below 0.
            word = byteEdges[pick(rng, std::size(byteEdges))] / wordBytes + pick(rng, 24);
            word = word >= 12 ? word - 12 : word;
            break;
        case 2: // next to or over an earlier section
            // n sections exist at this point, so the index drawn always names an earlier one.
            word = c.sections.empty() ? pick(rng, 64) : c.sections[pick(rng, n)].address + pick(rng, 24);
            break;
        default:
            // With two bytes a word, 64 KiB ends at word 0x8000, so these addresses fall on both
            // sides of the limit.
            word = pick(rng, 0x9000);
        }
        // An empty section at the top with one byte a word comes out as 0x100000000, and one
        // placed after a neighbour near the top can pass the end as well; neither would fit the
        // 32-bit address.
        word = std::min<uint64_t>(word, 0xFFFFFFFF);
        uint32_t flags = flagChoices[pick(rng, std::size(flagChoices))];
        c.sections.push_back({".s" + std::to_string(n), flags, static_cast<uint32_t>(word),
                              flags & STYP_BSS ? std::vector<uint8_t>() : randomBytes(rng, length)});
    }
    if (pick(rng, 2) == 0) {
        const unsigned ranges = 1 + pick(rng, 3);
        for (unsigned n = 0; n < ranges; ++n) {
            uint64_t around = c.sections.empty() ? pick(rng, 64) : c.sections[pick(rng, count)].address;
            uint64_t start = around + pick(rng, 16);
            // The range starts up to 8 words before a section's address or up to 7 after it, so it
            // may cut off a section's beginning, its end or both.
            start = start >= 8 ? start - 8 : start;
            uint64_t end = std::min<uint64_t>(start + pick(rng, 24), 0xFFFFFFFF);
            // Now and then a range that reaches an end of the address space, over every later section.
            if (pick(rng, 6) == 0)
                end = 0xFFFFFFFF;
            else if (pick(rng, 6) == 0)
                start = 0;
            c.ranges.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
        }
    }
    return c;
}

// ---- What one conversion must end as. ----

const char* const FORMATS[] = {"INHX8M", "INHX8S", "INHX32"};

enum class Ending { Written, Beyond64K, SplitRefused, NothingSelected, BeyondByteAddresses };

// runs is filled only when the ending is Written.
struct Expected {
    Ending ending;
    std::vector<ByteRun> runs;
};

// The order of the tests is the order in which one refusal hides another. A split format on an
// 8-bit core is refused whatever its sections and ranges are, and a byte address beyond 32 bits
// counts as such even in a 16-bit format, where it would also be above 64 KiB.
Expected expectedOf(const ImageCase& c, const std::string& format) {
    const uint32_t wordBytes = (c.core.romWidth + 7) / 8;
    if (format == "INHX8S" && c.core.romWidth == 8)
        return {Ending::SplitRefused, {}};
    std::vector<ByteRun> runs = modelRuns(wordBytes, c.sections, c.ranges);
    // Only ranges can make an empty selection an error. Without them an executable that has
    // nothing in program memory still converts, to files that hold just the end record.
    if (!c.ranges.empty() && runs.empty())
        return {Ending::NothingSelected, {}};
    uint64_t highestByte = 0;
    // A run has at least one byte, as modelRuns opens it only to add one, so the subtraction
    // cannot wrap.
    for (const ByteRun& run : runs)
        highestByte = std::max<uint64_t>(highestByte, run.start + run.bytes.size() - 1);
    if (highestByte > 0xFFFFFFFF)
        return {Ending::BeyondByteAddresses, {}};
    // Split files count words, so they reach up to byte 0x1FFFF, twice as far as INHX8M.
    const uint64_t highestUnit = format == "INHX8S" ? highestByte / 2 : highestByte;
    if (format != "INHX32" && highestUnit > 0xFFFF)
        return {Ending::Beyond64K, {}};
    return {Ending::Written, runs};
}

bool overlaps(std::vector<ByteRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const ByteRun& a, const ByteRun& b) { return a.start < b.start; });
    // Once the runs are sorted, comparing neighbours is enough: if a run reaches into any later
    // one, it also reaches into the next. Runs that merely touch do not overlap.
    for (size_t k = 1; k < runs.size(); ++k)
        if (runs[k].start < runs[k - 1].start + runs[k - 1].bytes.size())
            return true;
    return false;
}

std::string describe(const ImageCase& c, const std::string& format) {
    std::ostringstream out;
    out << c.core.name << " " << format << ":";
    for (const ModelSection& s : c.sections)
        out << " " << s.name << "(flags 0x" << std::hex << s.flags << " at 0x" << s.address << std::dec
            << ", " << s.bytes.size() << " bytes)";
    for (const AddrRange& r : c.ranges)
        out << std::hex << " /r 0x" << r.cStart << "-0x" << r.cEnd << std::dec;
    return out.str();
}

// ---- The second reader: srec_cat turns a file into S3 records, each with its 32-bit address. ----

bool haveSrecCat() {
    static const bool have = std::system("srec_cat -VERSion > /dev/null 2>&1") == 0;
    return have;
}

// The bytes srec_cat reads from an Intel HEX file, by address; false when it refuses the file.
bool srecCatBytes(const ScratchDir& dir, const std::string& name, std::map<uint64_t, uint8_t>& bytes) {
    const std::string out = dir / (name + ".s3");
    // The four-byte address length makes srec_cat write S3 records, the only kind the loop below
    // reads; with shorter addresses the data would come in other record types and be skipped.
    const std::string command = "srec_cat '" + dir / name + "' -Intel -o '" + out +
                                "' -Motorola -Address_Length=4 -Output_Block_Size=16 2> '" + out + ".err'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << readText(out + ".err");
        return false;
    }
    std::istringstream lines(readText(out));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("S3", 0) != 0)
            continue;
        // The count covers four address bytes, the data and a checksum, so 0x15 means 21 - 5 = 16
        // data bytes. They start at character 12, after the type, the count and eight address
        // digits.
        const size_t count = std::stoul(line.substr(2, 2), nullptr, 16);
        const uint64_t address = std::stoull(line.substr(4, 8), nullptr, 16);
        for (size_t k = 0; k + 5 < count; ++k)
            bytes[address + k] = static_cast<uint8_t>(std::stoul(line.substr(12 + 2 * k, 2), nullptr, 16));
    }
    return true;
}

// The same units as recordsOfRun, but by address alone, without record bounds or order. Runs must
// not overlap, or the later one would replace the bytes of the earlier.
std::map<uint64_t, uint8_t> unitsOf(const std::vector<ByteRun>& runs, int half) {
    std::map<uint64_t, uint8_t> units;
    for (const ByteRun& run : runs)
        for (size_t k = 0; k < run.bytes.size(); ++k)
            if (half < 0)
                units[run.start + k] = run.bytes[k];
            else if ((run.start + k) % 2 == static_cast<uint64_t>(half))
                units[(run.start + k) / 2] = run.bytes[k];
    return units;
}

// ---- One conversion, run and checked. ----

std::string rangeArguments(const AddrRangeList& ranges) {
    std::string arguments;
    for (const AddrRange& r : ranges)
        arguments += " /r " + std::to_string(r.cStart) + "-" + std::to_string(r.cEnd);
    return arguments;
}

// Returns nothing because ASSERT_TRUE may only stand in a void function.
void writeExecutable(const ImageCase& c, const std::string& path) {
    CoffBuilder builder("prog.cof");
    builder.flags(F_EXEC).processor(0x2E14, c.core.romWidth, 8);
    for (const ModelSection& s : c.sections)
        if (s.flags & STYP_BSS)
            builder.bssSection(s.name, s.flags, s.address, 8);
        else
            builder.section(s.name, s.flags, s.address, s.bytes);
    ASSERT_TRUE(builder.writeFile(path));
}

// Checks in stages, each relying on the one before: record syntax, whole addresses, the model's
// runs, then srec_cat. half and extended are those of recordsOfRun and placeRecords.
void checkFile(const ScratchDir& dir, const std::string& name, const std::vector<ByteRun>& runs, int half,
               bool extended) {
    SCOPED_TRACE(name);
    std::string fault;
    const std::vector<Record> records = readRecords(readText(dir / name), fault);
    ASSERT_EQ(fault, "");
    const std::vector<Placed> placed = placeRecords(records, extended, fault);
    ASSERT_EQ(fault, "");
    EXPECT_TRUE(matchesRuns(placed, runs, half)) << placed.size() << " data records";
    // srec_cat refuses a file that holds the end record alone.
    if (!haveSrecCat() || runs.empty() || overlaps(runs))
        return;
    std::map<uint64_t, uint8_t> read;
    ASSERT_TRUE(srecCatBytes(dir, name, read)) << "srec_cat refuses " << name;
    EXPECT_TRUE(read == unitsOf(runs, half)) << "srec_cat reads other bytes from " << name;
}

void convertAndCheck(const ImageCase& c, const std::string& format) {
    SCOPED_TRACE(describe(c, format));
    ScratchDir dir;
    writeExecutable(c, dir / "prog.cof");
    const Expected expected = expectedOf(c, format);
    ProgramRun run =
        runProgram(ZELIMG_PATH, "/a " + format + rangeArguments(c.ranges) + " prog.cof", dir.path());
    // Everything in the directory but the input, so a file that should not be there is noticed
    // too.
    std::vector<std::string> written;
    for (const std::string& name : dir.files())
        if (name != "prog.cof")
            written.push_back(name);
    if (expected.ending != Ending::Written) {
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(written.empty()) << written.front();
        const char* message = expected.ending == Ending::Beyond64K
                                  ? "Error - Selected hex format does not support byte addresses above 64kb; "
                                    "use INHX32 format!\n"
                              : expected.ending == Ending::SplitRefused
                                  ? "Error - split hex file format not supported for this family\n"
                                  : "";
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    if (format == "INHX8S") {
        // The comparison is in order, so it needs dir.files() to list prog.hxh before prog.hxl.
        EXPECT_EQ(written, (std::vector<std::string>{"prog.hxh", "prog.hxl"}));
        checkFile(dir, "prog.hxl", expected.runs, 0, false);
        checkFile(dir, "prog.hxh", expected.runs, 1, false);
    } else {
        EXPECT_EQ(written, std::vector<std::string>{"prog.hex"});
        checkFile(dir, "prog.hex", expected.runs, -1, format == "INHX32");
    }
}

constexpr unsigned kSeedsPerShard = 30;
constexpr unsigned kShards = 10;

class RandomImageReadBack : public testing::TestWithParam<unsigned> {};

TEST_P(RandomImageReadBack, EveryByteStandsAtItsAddress) {
    // Shard 0 takes seeds 1 to 30 and shard 9 takes 271 to 300, with no gap or overlap. The test
    // below walks the same 300.
    const unsigned first = GetParam() * kSeedsPerShard + 1;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const ImageCase c = randomImage(seed);
        for (const char* format : FORMATS)
            convertAndCheck(c, format);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomImageReadBack, testing::Range(0u, kShards));

// The seeds are worth their time only when they reach every ending and every kind of record layout.
TEST(RandomImageReadBack, TheSeedsReachEveryEnding) {
    // Uses only the model and runs no conversion. After a change to randomImage or to the number
    // of seeds, this shows whether the seeds still cover what they should.
    std::set<Ending> endings;
    bool overlapping = false, upperChanges = false, sameStart = false, topByte = false, oddSplit = false;
    for (unsigned seed = 1; seed <= kShards * kSeedsPerShard; ++seed) {
        const ImageCase c = randomImage(seed);
        for (const char* format : FORMATS) {
            const Expected e = expectedOf(c, format);
            endings.insert(e.ending);
            if (e.ending != Ending::Written)
                continue;
            overlapping = overlapping || overlaps(e.runs);
            std::set<uint64_t> starts, uppers;
            for (const ByteRun& run : e.runs) {
                // insert reports false when an earlier run has the same start, the case for which
                // matchesRuns tries both orders.
                sameStart = sameStart || !starts.insert(run.start).second;
                uppers.insert(run.start >> 16);
                topByte = topByte || run.start + run.bytes.size() - 1 == 0xFFFFFFFF;
                // A remainder of 2 means an odd number of words, so each split file gets an odd
                // number of bytes: 6 bytes give 3 and 3.
                oddSplit = oddSplit || (std::string(format) == "INHX8S" && run.bytes.size() % 4 == 2);
            }
            // Asks for runs that start in at least three different 64 KiB blocks, so that the
            // upper bits change more than once.
            upperChanges = upperChanges || (std::string(format) == "INHX32" && uppers.size() > 2);
        }
    }
    EXPECT_EQ(endings, (std::set<Ending>{Ending::Written, Ending::Beyond64K, Ending::SplitRefused,
                                         Ending::NothingSelected, Ending::BeyondByteAddresses}));
    EXPECT_TRUE(overlapping);
    EXPECT_TRUE(upperChanges);
    EXPECT_TRUE(sameStart);
    EXPECT_TRUE(topByte);
    EXPECT_TRUE(oddSplit);
}

// The reader itself: each rule it holds the files to, broken once.
TEST(RandomImageReadBack, TheReaderRefusesBrokenFiles) {
    struct BrokenCase {
        const char* text;
        bool extended;
        // A part of the expected message, enough to tell which rule was hit.
        const char* fault;
    };
    // Where a text breaks several rules, the one tested first must be named: a count of 3 also
    // spoils the checksum, but the count is compared before. Moving checks in readRecords can
    // therefore change these results.
    const BrokenCase cases[] = {
        {":020000003F2897\n:00000001FF\r\n", false, "line 1: a lone CR or LF"},
        {":020000003F2897\r\n:00000001FF", false, "line 2: no CR LF"},
        {":020000003F2898\r\n:00000001FF\r\n", false, "checksum"},
        {":030000003F2897\r\n:00000001FF\r\n", false, "count"},
        {":02000000ab2800\r\n:00000001FF\r\n", false, "upper-case"},
        {":020000003F2897\r\n", false, "no end record"},
        {":00000001FF\r\n:00000001FF\r\n", false, "after the end"},
        {":020000021000EC\r\n:00000001FF\r\n", false, "never written"},
        {":020000040000FA\r\n:020000003F2897\r\n:00000001FF\r\n", false, "16-bit format"},
        {":020000003F2897\r\n:00000001FF\r\n", true, "no extended"},
        {":020000040000FA\r\n:020000040000FA\r\n:020000003F2897\r\n:00000001FF\r\n", true, "not followed"},
        {":020000040000FA\r\n:020000003F2897\r\n:020000040000FA\r\n:020010003F2887\r\n:00000001FF\r\n", true,
         "repeats"},
        {":02000F003F2888\r\n:00000001FF\r\n", false, "crosses"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string fault;
        std::vector<Record> records = readRecords(c.text, fault);
        // Placing is tried only on text that reads without a fault, as placeRecords relies on the
        // checked shape; the address rules are thus reached by well-formed records alone.
        if (fault.empty())
            placeRecords(records, c.extended, fault);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

} // namespace
