// Relocation entries of random types, places and values for Core12, Core14 and Core16 devices, linked by
// the built zelbind and checked against a small model of what each family writes: the words of every
// patched part in the executable, or the message of the first entry the link refuses and no executable.
#include "LinkRun.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

enum class Family { core12, core14, core16 };

struct Device {
    const char* name;
    uint16_t code;
    Family family;
    unsigned pages;
    unsigned banks;
};

// Rows of our device table, chosen for their page and bank counts.
const Device kDevices[] = {
    {"QVF393B", 0x4E04, Family::core14, 1, 1},  {"QVF381", 0x4E01, Family::core14, 1, 2},
    {"QVF404", 0x4E08, Family::core14, 2, 4},   {"QVF664", 0x4E3B, Family::core14, 4, 4},
    {"QVT369", 0x3C04, Family::core12, 1, 1},   {"QVT453B", 0x3C09, Family::core12, 2, 1},
    {"QVT5539X", 0x3C07, Family::core12, 4, 1}, {"QVS2501", 0x6A01, Family::core16, 1, 4},
};

const char* commandsFor(Family family) {
    switch (family) {
    case Family::core12:
        return "CODEPAGE NAME=page0 START=0x0 END=0x1FF\nDATABANK NAME=gpr0 START=0x10 END=0x1F\n";
    case Family::core14:
        return "CODEPAGE NAME=page0 START=0x0 END=0x7FF\nDATABANK NAME=gpr0 START=0x20 END=0x6F\n";
    default:
        return "CODEPAGE NAME=page0 START=0x0 END=0x1FFF\nDATABANK NAME=gpr0 START=0x20 END=0xFF\n";
    }
}

// ---- The model: what one entry writes, from its type and value alone ----

// Bits src.. of value onto bits dst.. of word `index` (0 the entry's word, 1 the word after it).
struct Write {
    unsigned index;
    uint32_t value;
    unsigned src;
    unsigned dst;
    unsigned width;
};

struct Effect {
    std::vector<Write> writes;
    std::optional<std::string> refusal;
};

Write field(uint32_t v, unsigned src, unsigned dst, unsigned width) {
    return {0, v, src, dst, width};
}
Write whole(unsigned index, uint16_t word) {
    return {index, word, 0, 0, 16};
}
bool bit(uint32_t v, unsigned n) {
    return (v >> n) & 1u;
}

const char* const kUnsupported = "unsupported relocation type.";

// Core14: BCF 01 00bb bfff ffff, BSF 01 01bb bfff ffff, MOVLW 11 00xx kkkk kkkk, MOVWF 00 0000 1fff ffff.
uint16_t bitOp14(bool set, unsigned file, unsigned b) {
    return static_cast<uint16_t>((set ? 0x1400 : 0x1000) | b << 7 | file);
}

Effect core14(const Device& device, uint16_t type, uint32_t v) {
    switch (type) {
    case 1:
    case 2:
        return {{field(v, 0, 0, 11)}, {}};
    case 3:
        return {{field(v, 8, 0, 8)}, {}};
    case 4:
        return {{field(v, 0, 0, 8)}, {}};
    case 8:
        return {{field(v, 0, 0, 16)}, {}};
    case 10:
        return {{field(v, 0, 0, 7)}, {}};
    case 6:
        if (device.banks <= 1)
            return {};
        if (device.banks == 2)
            return {{whole(0, bitOp14(bit(v, 7), 3, 5))}, {}};
        return {{whole(0, bitOp14(bit(v, 7), 3, 5)), whole(1, bitOp14(bit(v, 8), 3, 6))}, {}};
    case 9:
        if (device.banks <= 2)
            return {};
        return {{whole(0, bitOp14(bit(v, 8), 3, 7))}, {}};
    case 7:
    case 23:
        return {{whole(0, static_cast<uint16_t>(0x3000 | ((v >> 8) & 0xFF))), whole(1, 0x008A)}, {}};
    case 24:
        if (device.pages <= 1)
            return {};
        if (device.pages == 2)
            return {{whole(0, bitOp14(bit(v, 11), 0x0A, 3))}, {}};
        return {{whole(0, bitOp14(bit(v, 11), 0x0A, 3)), whole(1, bitOp14(bit(v, 12), 0x0A, 4))}, {}};
    }
    return {{}, kUnsupported};
}

// Core16: MOVLW 1011 0000 kkkk kkkk, MOVWF 0000 0001 ffff ffff, MOVLR 1011 101x kkkk xxxx, MOVLB 1011 1000
// xxxx kkkk; banks of 256 bytes, general-purpose registers from offset 0x20 of every bank.
Effect core16(uint16_t type, uint32_t v) {
    const uint32_t bank = (v >> 8) & 0xFFFF;
    switch (type) {
    case 1:
    case 2:
        return {{field(v, 0, 0, 13)}, {}};
    case 3:
        return {{field(v, 8, 0, 8)}, {}};
    case 4:
        return {{field(v, 0, 0, 8)}, {}};
    case 5:
        return {{field(v, 0, 8, 5)}, {}};
    case 8:
        return {{field(v, 0, 0, 16)}, {}};
    case 10:
        return {{field(v, 0, 0, 8)}, {}};
    case 6:
    case 9:
        if ((v & 0xFF) >= 0x20)
            return {{whole(0, static_cast<uint16_t>(0xBA00 | (bank & 0xF) << 4))}, {}};
        return {{whole(0, static_cast<uint16_t>(0xB800 | (bank & 0xF)))}, {}};
    case 7:
    case 23:
        return {{whole(0, static_cast<uint16_t>(0xB000 | ((v >> 8) & 0xFF))), whole(1, 0x0103)}, {}};
    case 12:
        return {{field(bank, 0, 4, 4)}, {}};
    case 13:
        return {{field(bank, 0, 0, 4)}, {}};
    }
    return {{}, kUnsupported};
}

// Core12: BCF 0100 bbbf ffff, BSF 0101 bbbf ffff.
uint16_t bitOp12(bool set, unsigned file, unsigned b) {
    return static_cast<uint16_t>((set ? 0x500 : 0x400) | b << 5 | file);
}

Effect core12(const Device& device, uint16_t type, uint32_t v) {
    switch (type) {
    case 1:
        return {{field(v, 0, 0, 8)}, {}};
    case 2:
        return {{field(v, 0, 0, 9)}, {}};
    case 3:
        return {{field(v, 8, 0, 8)}, {}};
    case 4:
        return {{field(v, 0, 0, 8)}, {}};
    case 8:
        return {{field(v, 0, 0, 16)}, {}};
    case 10:
        return {{field(v, 0, 0, 5)}, {}};
    case 11:
        return {{field(v, 0, 0, 3)}, {}};
    case 6:
    case 9:
        return {{whole(0, bitOp12(bit(v, 5), 4, 5)), whole(1, bitOp12(bit(v, 6), 4, 6))}, {}};
    case 7:
    case 24:
        if (device.pages <= 1)
            return {};
        if (device.pages == 2)
            return {{whole(0, bitOp12(bit(v, 9), 3, 5))}, {}};
        return {{whole(0, bitOp12(bit(v, 9), 3, 5)), whole(1, bitOp12(bit(v, 10), 3, 6))}, {}};
    case 33:
        if (v < 5 || v > 9)
            return {{}, "TRIS argument is out of range (" + hexPrint(v, 4) + " not between 0x05 and 0x09)"};
        return {{field(v, 0, 0, 4)}, {}};
    }
    return {{}, kUnsupported};
}

Effect effectOf(const Device& device, uint16_t type, uint32_t v) {
    switch (device.family) {
    case Family::core12:
        return core12(device, type, v);
    case Family::core14:
        return core14(device, type, v);
    default:
        return core16(type, v);
    }
}

bool acceptedBy(const Device& device, uint16_t type) {
    return !effectOf(device, type, 7).refusal;
}

// ---- One random link ----

// Where a symbol's value comes from: the value itself, or a place that only the link fixes.
enum class Origin { absolute, ownPart, definedInA, sectionAlt, dataOfA };

struct Symbol {
    std::string name;
    Origin origin;
    uint32_t value; // the value, or the location within the place
};

struct Entry {
    uint32_t vaddr;
    uint32_t symbol; // index in its file's symbols
    int16_t offset;
    uint16_t type;
};

struct Part {
    const char* file;
    const char* section;
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
};

// Three parts in the order the linker patches them: a.o's ".code" (section 1), a.o's ".alt" (section 3,
// before ".code" by name), b.o's ".code". a.o also has a 4-byte ".bss" (section 2).
struct Program {
    const Device* device;
    std::vector<Symbol> symbolsA, symbolsB;
    Part parts[3];

    const std::vector<Symbol>& symbolsOf(const Part& part) const {
        return &part == &parts[2] ? symbolsB : symbolsA;
    }
};

// Where the link put the places, read from the executable.
struct Places {
    uint32_t codeA = 0, alt = 0, codeB = 0, bss = 0;
};

const Symbol& symbolOf(const Program& p, const Part& part, const Entry& e) {
    return p.symbolsOf(part)[e.symbol];
}

uint32_t valueOf(const Program& p, const Part& part, const Entry& e, const Places& at) {
    const Symbol& s = symbolOf(p, part, e);
    uint32_t base = 0;
    switch (s.origin) {
    case Origin::absolute:
        break;
    case Origin::ownPart: // a label of its file's ".code"
        base = &part == &p.parts[2] ? at.codeB : at.codeA;
        break;
    case Origin::definedInA:
        base = at.codeA;
        break;
    case Origin::sectionAlt:
        base = at.alt;
        break;
    case Origin::dataOfA:
        base = at.bss;
        break;
    }
    return base + s.value + static_cast<uint32_t>(static_cast<int32_t>(e.offset));
}

// The first write of an effect that lies outside the part's bytes, as the linker words it.
std::optional<std::string> outsideOf(const Effect& effect, const Entry& e, size_t size) {
    for (const Write& w : effect.writes) {
        const uint64_t offset = uint64_t{e.vaddr} + 2u * w.index;
        if (8 * offset + w.dst + w.width > 8 * uint64_t{size}) {
            std::string what = "relocation at offset " + hexPrint(e.vaddr, 4);
            if (w.index)
                what = "the second word of the " + what;
            return what + " lies outside the section's data (" + std::to_string(size) + " bytes).";
        }
    }
    return std::nullopt;
}

void apply(const Effect& effect, const Entry& e, std::vector<uint8_t>& bytes) {
    for (const Write& w : effect.writes) {
        const uint64_t first = 8 * (uint64_t{e.vaddr} + 2u * w.index) + w.dst;
        for (unsigned i = 0; i < w.width; ++i) {
            const uint64_t at = first + i;
            const uint8_t mask = static_cast<uint8_t>(1u << (at % 8));
            if (bit(w.value, w.src + i))
                bytes[at / 8] |= mask;
            else
                bytes[at / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}

std::string prefixOf(const Part& part) {
    return std::string("file './") + part.file + "', section '" + part.section + "', ";
}

// The ending of a link, known before placement: every value an ending depends on is absolute (the
// generator sees to it).
struct Ending {
    std::string kind; // "linked", or what ended the link
    std::string message;
};

Ending endingOf(const Program& p) {
    const Places none;
    if (p.device->family == Family::core12)
        for (const Part& part : p.parts)
            for (const Entry& e : part.entries)
                if (e.type == RELOCT_CALL && valueOf(p, part, e, none) % 512 >= 256)
                    return {"call into the upper half", prefixOf(part) + "performs a call to \n symbol '" +
                                                            symbolOf(p, part, e).name +
                                                            "' which is not in the lower half of a page."};
    for (const Part& part : p.parts)
        for (const Entry& e : part.entries) {
            const Effect effect = effectOf(*p.device, e.type, valueOf(p, part, e, none));
            if (effect.refusal)
                return {*effect.refusal == kUnsupported ? "unsupported type" : "TRIS out of range",
                        prefixOf(part) + *effect.refusal};
            if (auto outside = outsideOf(effect, e, part.bytes.size()))
                return {outside->find("the second") == 0 ? "second word outside" : "outside",
                        prefixOf(part) + *outside};
        }
    return {"linked", ""};
}

// The parts' bytes after every entry, with the places the link chose.
std::vector<std::vector<uint8_t>> patched(const Program& p, const Places& at) {
    std::vector<std::vector<uint8_t>> out;
    for (const Part& part : p.parts) {
        std::vector<uint8_t> bytes = part.bytes;
        for (const Entry& e : part.entries)
            apply(effectOf(*p.device, e.type, valueOf(p, part, e, at)), e, bytes);
        out.push_back(bytes);
    }
    return out;
}

// ---- The generator ----

class Generator {
public:
    explicit Generator(unsigned seed) : cRandom(seed) {}

    Program program() {
        Program p;
        p.device = &kDevices[pick(std::size(kDevices))];
        p.symbolsA = symbols(true);
        p.symbolsB = symbols(false);
        p.parts[0] = part("a.o", ".code", 2 + pick(10));
        p.parts[1] = part("a.o", ".alt", 1 + pick(6));
        p.parts[2] = part("b.o", ".code", 2 + pick(10));
        for (Part& part : p.parts) {
            const size_t count = pick(5);
            for (size_t k = 0; k < count; ++k)
                part.entries.push_back(entry(p, part));
        }
        return p;
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(cRandom); }
    bool chance(unsigned percent) { return pick(100) < percent; }

    uint32_t value() {
        static const uint32_t kEdges[] = {0,           1,           4,           5,      9,       10,
                                          0x1F,        0x20,        0x3F,        0x60,   0x7F,    0x80,
                                          0xFF,        0x100,       0x1FF,       0x200,  0x7FF,   0x800,
                                          0xFFF,       0x1800,      0x1FFF,      0xFFFF, 0x10000, 0x7FFFFFFF,
                                          0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x0320, 0x0310,  0x05A0};
        switch (pick(4)) {
        case 0:
            return static_cast<uint32_t>(pick(0x100));
        case 1:
            return kEdges[pick(std::size(kEdges))];
        case 2:
            return static_cast<uint32_t>(pick(0x2000));
        default:
            return static_cast<uint32_t>(cRandom());
        }
    }

    // Symbols 0 to 2 are absolute, one of them with a name kept in the string table; then the places.
    std::vector<Symbol> symbols(bool inA) {
        std::vector<Symbol> s;
        const std::string file = inA ? "a" : "b";
        // Often near the range of a 4-bit TRIS operand.
        s.push_back(
            {file + "_abs0", Origin::absolute, chance(50) ? static_cast<uint32_t>(3 + pick(9)) : value()});
        // Often at either side of a page's middle or end, for Core12 calls.
        static const uint32_t kHalves[] = {0xFF, 0x100, 0x1FF, 0x200, 0x2FF, 0x300};
        s.push_back(
            {file + "_abs1", Origin::absolute, chance(50) ? kHalves[pick(std::size(kHalves))] : value()});
        s.push_back({file + "_an_absolute_value_named_at_length", Origin::absolute, value()});
        s.push_back({file + "_own", Origin::ownPart, static_cast<uint32_t>(pick(4))});
        s.push_back({"shared", Origin::definedInA, 1});
        s.push_back({"..alt", Origin::sectionAlt, 0});
        if (inA)
            s.push_back({"a_var", Origin::dataOfA, static_cast<uint32_t>(pick(4))});
        return s;
    }

    Part part(const char* file, const char* section, size_t words) {
        Part part{file, section, {}, {}};
        for (size_t k = 0; k < 2 * words; ++k)
            part.bytes.push_back(static_cast<uint8_t>(cRandom()));
        return part;
    }

    uint16_t type(const Device& device) {
        if (chance(2))
            return chance(50) ? uint16_t{0} : static_cast<uint16_t>(cRandom());
        for (;;) {
            const uint16_t t = static_cast<uint16_t>(1 + pick(40));
            if (acceptedBy(device, t) || chance(2))
                return t;
        }
    }

    uint32_t vaddr(size_t size) {
        if (chance(2))
            return chance(50) ? static_cast<uint32_t>(size) : 0xFFFFFFFFu - static_cast<uint32_t>(pick(4));
        if (chance(6))
            return static_cast<uint32_t>(size - 2); // the last word
        if (chance(3))
            return static_cast<uint32_t>(pick(size)); // odd places too
        return static_cast<uint32_t>(2 * pick(size / 2));
    }

    int16_t offset() {
        if (chance(70))
            return 0;
        if (chance(70))
            return static_cast<int16_t>(static_cast<int>(pick(9)) - 4);
        return static_cast<int16_t>(cRandom());
    }

    Entry entry(const Program& p, const Part& part) {
        Entry e{vaddr(part.bytes.size()), 0, offset(), type(*p.device)};
        // A value that decides whether the link goes on must be known before placement.
        const bool decides =
            p.device->family == Family::core12 && (e.type == RELOCT_CALL || e.type == RELOCT_TRIS_4BIT);
        const size_t count = decides ? 3 : p.symbolsOf(part).size();
        e.symbol = static_cast<uint32_t>(pick(count));
        // Most calls on Core12 stay in the lower half, so that most links reach the patchers.
        if (decides && e.type == RELOCT_CALL && chance(80))
            e.offset = 0;
        // And most 4-bit TRIS operands come from the symbol that is often in range.
        if (decides && e.type == RELOCT_TRIS_4BIT && chance(70)) {
            e.symbol = 0;
            e.offset = 0;
        }
        return e;
    }

    std::mt19937 cRandom;
};

// ---- Running it ----

CoffBuilder objectOf(const Program& p, bool isA) {
    CoffBuilder b = objectFor(isA ? "a.o" : "b.o", p.device->code);
    if (isA) {
        b.section(".code", STYP_TEXT, 0, p.parts[0].bytes);
        b.bssSection(".bss", STYP_BSS, 0, 4);
        b.section(".alt", STYP_TEXT, 0, p.parts[1].bytes);
    } else {
        b.section(".code", STYP_TEXT, 0, p.parts[2].bytes);
    }
    for (const Symbol& s : isA ? p.symbolsA : p.symbolsB) {
        switch (s.origin) {
        case Origin::absolute:
            b.symbol(s.name, s.value, -1, C_STAT);
            break;
        case Origin::ownPart:
            b.symbol(s.name, s.value, 1, C_STAT);
            break;
        case Origin::definedInA:
            isA ? b.symbol(s.name, s.value, 1, C_EXT) : b.symbol(s.name, 0, 0, C_EXT);
            break;
        case Origin::sectionAlt:
            b.symbol(s.name, 0, 0, C_EXT);
            break;
        case Origin::dataOfA:
            b.symbol(s.name, s.value, 2, C_STAT);
            break;
        }
    }
    for (const Part* part :
         isA ? std::vector<const Part*>{&p.parts[0], &p.parts[1]} : std::vector<const Part*>{&p.parts[2]})
        for (const Entry& e : part->entries)
            b.relocation(part->section, e.vaddr, e.symbol, e.offset, e.type);
    return b;
}

std::string describe(const Program& p) {
    std::string text = std::string(p.device->name) + ":";
    for (const Part& part : p.parts)
        for (const Entry& e : part.entries)
            text += " " + std::string(part.file) + part.section + "[" + std::to_string(e.vaddr) + "] type " +
                    std::to_string(e.type) + " sym " + std::to_string(e.symbol) + " off " +
                    std::to_string(e.offset) + ";";
    return text;
}

constexpr unsigned kSeeds = 480;
constexpr unsigned kShards = 16;

Program programOf(unsigned seed) {
    return Generator(seed).program();
}

// Where the link put the parts, from the executable's headers: b.o's part follows a.o's in ".code".
Places placesIn(const Coff& out, const Program& p) {
    Places at;
    at.codeA = out.cScnHdr.at(".code").s_paddr;
    at.codeB = at.codeA + static_cast<uint32_t>(p.parts[0].bytes.size() / 2);
    at.alt = out.cScnHdr.at(".alt").s_paddr;
    at.bss = out.cScnHdr.at(".bss").s_paddr;
    return at;
}

std::vector<uint8_t> joined(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

class LinkPatchModel : public testing::TestWithParam<unsigned> {};

TEST_P(LinkPatchModel, PatchedWordsOrTheFirstRefusal) {
    for (unsigned seed = GetParam(); seed < kSeeds; seed += kShards) {
        const Program p = programOf(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + " " + describe(p));
        LinkDir dir;
        const ProgramRun run =
            dir.linkObjects({objectOf(p, true), objectOf(p, false)}, commandsFor(p.device->family));
        const Ending ending = endingOf(p);
        if (ending.kind != "linked") {
            EXPECT_EQ(run.output, failure(ending.message));
            EXPECT_FALSE(dir.has("a.out"));
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::unique_ptr<Coff> out = dir.read();
        ASSERT_TRUE(out);
        const std::vector<std::vector<uint8_t>> parts = patched(p, placesIn(*out, p));
        EXPECT_EQ(contentsOf(*out, ".code"), joined(parts[0], parts[2]));
        EXPECT_EQ(contentsOf(*out, ".alt"), parts[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LinkPatchModel, testing::Range(0u, kShards));

// The seeds reach every ending, every device, and every type each family accepts in a link that goes
// through, so that the shards above test what they claim.
TEST(LinkPatchModelSeeds, ReachEveryEndingDeviceAndType) {
    std::set<std::string> endings, devices;
    std::map<Family, std::set<uint16_t>> typesLinked;
    for (unsigned seed = 0; seed < kSeeds; ++seed) {
        const Program p = programOf(seed);
        const Ending ending = endingOf(p);
        endings.insert(ending.kind);
        devices.insert(p.device->name);
        if (ending.kind == "linked")
            for (const Part& part : p.parts)
                for (const Entry& e : part.entries)
                    typesLinked[p.device->family].insert(e.type);
    }
    EXPECT_EQ(endings, (std::set<std::string>{"linked", "call into the upper half", "unsupported type",
                                              "TRIS out of range", "outside", "second word outside"}));
    EXPECT_EQ(devices.size(), std::size(kDevices));
    for (const Device& device : kDevices)
        for (uint16_t type = 0; type <= 40; ++type) {
            if (acceptedBy(device, type)) {
                EXPECT_TRUE(typesLinked[device.family].count(type)) << device.name << " type " << type;
            }
        }
}

} // namespace
