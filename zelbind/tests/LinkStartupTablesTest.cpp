// What the start-up code and the programmer rely on in an executable, held against a model of our own for
// each core family: the .cinit table (one entry per initialised-data section of nonzero size, in name
// order, with its ROM image's and its data's addresses and its size), the ROM images, the fill sections
// that close every gap of a filled CODEPAGE (and only those gaps), and the stack in the region it asks
// for. Sections never overlap and every one lies inside a region of its memory. Some links are carried on
// through zelimg and zelsym, whose HEX records and COD code blocks must hold the same bytes at the same
// addresses.
#include "CaseName.h"
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Traits of one core family that the model needs. With locationBytes at 2, addresses in program
// memory count 16-bit words; at 1 they count bytes, so the same section takes twice as many
// locations.
struct Core {
    const char* name;
    uint16_t device;
    uint32_t locationBytes; // bytes of one program location
    uint16_t retlw;         // RETLW opcode when images and the table are RETLW words, else 0
    bool longTable;         // 32-bit table fields
};

const Core CORE_14{"Core14", CORE14, 2, 0x3400, false};
const Core CORE_12{"Core12", CORE12, 2, 0x0800, false};
const Core CORE_16{"Core16", CORE16, 2, 0, false};
const Core CORE_16E{"Core16E", CORE16E, 1, 0, true};

// The order of the enumerators matters: commandsOf uses them as indices into its keyword array.
enum class Kind { codePage, dataBank, shareBank, accessBank };

// Both bounds are inclusive, so 0x0 to 0x3F is 64 locations. For a codePage they count program
// locations, not bytes; for the other kinds they count bytes of data memory.
struct Region {
    Kind kind;
    std::string name;
    uint32_t start, end;
    std::string fill; // empty: no FILL
    bool isProtected = false;
};

struct Stack {
    uint32_t size;
    // Name of the region that must hold the stack; when empty, no RAM= is written and the checker
    // expects some dataBank.
    std::string ram;
};

// One link: its regions, stack and other directives, inputs, and the bytes every initialised-data section
// must end with (its contributions in load order).
struct Link {
    std::vector<Region> regions;
    std::optional<Stack> stack;
    std::string directives;
    std::vector<CoffBuilder> objects;
    std::vector<CoffBuilder> members; // of lib.lib, linked after the objects
    // Keyed by section name, initialised data only: ROM data, code and uninitialised data do not
    // belong here. A section that ends up empty still needs an entry, because its presence and its
    // image's are checked although the table leaves it out.
    std::map<std::string, Bytes> data;
};

// Writes the link's command file: regions first, then the stack, then the free directives, which
// may name the regions declared above them.
std::string commandsOf(const Link& link) {
    std::string text;
    const char* keywords[] = {"CODEPAGE", "DATABANK", "SHAREBANK", "ACCESSBANK"};
    for (const Region& r : link.regions) {
        text += std::string(keywords[static_cast<int>(r.kind)]) + " NAME=" + r.name +
                " START=" + hexText(r.start) + " END=" + hexText(r.end);
        if (!r.fill.empty())
            text += " FILL=" + r.fill;
        if (r.isProtected)
            text += " PROTECTED";
        text += "\n";
    }
    if (link.stack) {
        text += "STACK SIZE=" + hexText(link.stack->size);
        if (!link.stack->ram.empty())
            text += " RAM=" + link.stack->ram;
        text += "\n";
    }
    return text + link.directives;
}

// Separates the two address spaces. The same number can be a program location and a data address,
// so every comparison of addresses has to start from this answer.
bool inProgramMemory(const scnhdr& h) {
    return (h.s_flags & (STYP_TEXT | STYP_ROMDATA)) != 0;
}

// Rounds up, because a last half-filled word still occupies its location: 3 bytes of ROM data take
// 2 locations on a core with 2-byte locations and 3 on Core16E. In data memory a location is one
// byte on every core.
uint32_t locationsOf(const Core& core, const scnhdr& h) {
    uint32_t bytes = inProgramMemory(h) ? core.locationBytes : 1;
    return (h.s_size + bytes - 1) / bytes;
}

uint16_t wordAt(const Bytes& bytes, size_t k) {
    return static_cast<uint16_t>(bytes.at(2 * k) | bytes.at(2 * k + 1) << 8);
}

// Bytes stored as program memory holds them: one RETLW word a byte on 12- and 14-bit cores.
std::optional<Bytes> unwrapped(const Core& core, const Bytes& stored) {
    if (core.retlw == 0)
        return stored;
    if (stored.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    for (size_t k = 0; k < stored.size() / 2; ++k) {
        uint16_t word = wordAt(stored, k);
        if ((word & 0xFF00) != core.retlw)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(word));
    }
    return bytes;
}

// Reads an unsigned little-endian field of width bytes, at most 4. A field that runs past the end
// makes at() throw rather than read foreign memory.
uint32_t fieldAt(const Bytes& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int k = 0; k < width; ++k)
        value |= uint32_t{bytes.at(at + k)} << (8 * k);
    return value;
}

// The words of a FILL text, least significant byte first, as one repetition of the pattern.
Bytes patternOf(const std::string& fill) {
    if (fill.size() > 2 && (fill[1] == 'x' || fill[1] == 'X')) {
        std::string digits = fill.substr(2);
        // Pads on the left to whole 16-bit words, and the outer remainder keeps a text of full
        // length from gaining four zeros. "0x12345" becomes 00012345, the words 0x0001 and 0x2345,
        // and so the bytes 01 00 45 23.
        digits.insert(0, (4 - digits.size() % 4) % 4, '0');
        Bytes bytes;
        for (size_t k = 0; k < digits.size(); k += 4) {
            auto word = static_cast<uint16_t>(std::stoul(digits.substr(k, 4), nullptr, 16));
            bytes.push_back(static_cast<uint8_t>(word));
            bytes.push_back(static_cast<uint8_t>(word >> 8));
        }
        return bytes;
    }
    // A decimal text gives a single word and keeps its low 16 bits: "65537" yields 01 00, "300" is
    // 0x012C and yields 2C 01.
    auto value = static_cast<uint16_t>(std::stoul(fill));
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// Compares one linked executable with the Link it was made from. It keeps references only, so the
// core, the link and the Coff must outlive it.
class Checker {
public:
    Checker(const Core& core, const Link& link, const Coff& out) : core(core), link(link), out(out) {}

    // A failed ASSERT leaves only the check it stands in, so the later ones still run and report.
    // None may therefore assume that an earlier one passed.
    void run() {
        everySectionInsideItsMemory();
        filledPagesHaveNoGap();
        fillSectionsHoldThePattern();
        imagesCopyTheirData();
        tableNamesEveryInitialisedSection();
        stackLiesWhereAsked();
        numberingEndsWithTheLinkersSections();
    }

private:
    const Core& core;
    const Link& link;
    const Coff& out;

    // Finds the region of the right memory that holds the whole section, or null when none does; a
    // section that straddles two regions belongs to neither. The pointer refers into link.regions,
    // which lets callers compare regions by address.
    const Region* regionHolding(const scnhdr& h) const {
        uint32_t first = h.s_paddr;
        // A section of no size is treated as one location, so it too must lie in a region. Without
        // the max, an empty section at address 0 would get a last location of 0xFFFFFFFF.
        uint32_t last = first + std::max<uint32_t>(locationsOf(core, h), 1) - 1;
        for (const Region& r : link.regions)
            if ((r.kind == Kind::codePage) == inProgramMemory(h) && first >= r.start && last <= r.end)
                return &r;
        return nullptr;
    }

    Bytes contents(const std::string& name) const { return contentsOf(out, name); }

    void everySectionInsideItsMemory() {
        // First owner of each location, keyed by memory as well as address, because page0 at 0x0
        // to 0x3F and gpr0 at 0x20 to 0x3F overlap in number but not in fact.
        std::map<std::pair<bool, uint32_t>, std::string> owner;
        for (const auto& [name, h] : out.cScnHdr) {
            ASSERT_NE(regionHolding(h), nullptr) << name << " at " << hexText(h.s_paddr);
            for (uint32_t k = 0; k < locationsOf(core, h); ++k) {
                // emplace leaves an existing entry alone, so when the location is taken, at still
                // names the earlier owner for the message. A section of no size claims nothing and
                // can share an address.
                auto [at, fresh] = owner.emplace(std::pair{inProgramMemory(h), h.s_paddr + k}, name);
                EXPECT_TRUE(fresh) << name << " and " << at->second << " share " << hexText(h.s_paddr + k);
            }
        }
    }

    // Demands that each location of a filled page is held by some section, whether code, image,
    // table or fill. Fill laid over a used location is caught by everySectionInsideItsMemory, and
    // fill in a page without FILL by fillSectionsHoldThePattern.
    void filledPagesHaveNoGap() {
        for (const Region& r : link.regions) {
            if (r.kind != Kind::codePage || r.fill.empty())
                continue;
            // One flag a location, indexed from the page's start; the end is inclusive, hence the
            // added 1. regionHolding has already shown that a section lies wholly inside the page,
            // so the index below stays in range.
            std::vector<bool> used(r.end - r.start + 1);
            for (const auto& [name, h] : out.cScnHdr)
                if (regionHolding(h) == &r)
                    for (uint32_t k = 0; k < locationsOf(core, h); ++k)
                        used.at(h.s_paddr + k - r.start) = true;
            for (uint32_t k = 0; k < used.size(); ++k)
                EXPECT_TRUE(used[k]) << r.name << ": location " << hexText(r.start + k) << " left unfilled";
        }
    }

    void fillSectionsHoldThePattern() {
        for (const auto& [name, h] : out.cScnHdr) {
            // rfind with position 0 can match only at the start, which makes this a test for the
            // prefix.
            if (name.rfind(".fill_", 0) != 0)
                continue;
            const Region* r = regionHolding(h);
            ASSERT_TRUE(r && !r->fill.empty()) << name << " outside a filled CODEPAGE";
            EXPECT_EQ(h.s_flags, STYP_TEXT) << name;
            Bytes pattern = patternOf(r->fill);
            Bytes expected;
            // The pattern starts afresh in each fill section, not at the page's start. A hole of 3
            // words under "0x00010002" holds 0001 0002 0001, and on Core16E a hole of odd length
            // stops in mid-word: 5 locations of "0x1122" are 22 11 22 11 22.
            for (size_t k = 0; expected.size() < size_t{locationsOf(core, h)} * core.locationBytes; ++k)
                expected.push_back(pattern[k % pattern.size()]);
            EXPECT_EQ(contents(name), expected) << name;
        }
    }

    void imagesCopyTheirData() {
        for (const auto& [name, bytes] : link.data) {
            ASSERT_TRUE(out.cScnHdr.count(name)) << name;
            // Masked, unlike the image's flags below, because data sections may also carry flags
            // such as STYP_SHARED, STYP_ACCESS or STYP_ABS.
            EXPECT_EQ(out.cScnHdr.at(name).s_flags & STYP_DATA, STYP_DATA) << name;
            EXPECT_EQ(contents(name), bytes) << name;
            // The image is found by the data section's name with _i added, and it must exist even
            // for empty data, where both sides of the last comparison are empty.
            ASSERT_TRUE(out.cScnHdr.count(name + "_i")) << name;
            EXPECT_EQ(out.cScnHdr.at(name + "_i").s_flags, STYP_ROMDATA) << name;
            EXPECT_EQ(unwrapped(core, contents(name + "_i")), bytes) << name << "_i";
        }
    }

    // Decodes the table: a 2-byte count, then for each section the image's address, the data's
    // address and the size, each field width bytes long. The count stays 2 bytes wide even where
    // the other fields take 4.
    void tableNamesEveryInitialisedSection() {
        ASSERT_TRUE(out.cScnHdr.count(".cinit"));
        EXPECT_EQ(out.cScnHdr.at(".cinit").s_flags, STYP_ROMDATA);
        std::optional<Bytes> table = unwrapped(core, contents(".cinit"));
        ASSERT_TRUE(table) << ".cinit is not one RETLW word a byte";
        const int width = core.longTable ? 4 : 2;
        std::vector<std::string> names; // std::map keeps byte order, as the table must
        for (const auto& [name, bytes] : link.data)
            if (!bytes.empty())
                names.push_back(name);
        // Three entries make 2 + 3 * 3 * 2 = 20 bytes with 16-bit fields and 2 + 3 * 3 * 4 = 38
        // with 32-bit ones. With no initialised data the table is just its 2-byte zero count. The
        // exact size also keeps the field reads below in range.
        ASSERT_EQ(table->size(), 2 + names.size() * 3 * width);
        EXPECT_EQ(fieldAt(*table, 0, 2), names.size());
        for (size_t k = 0; k < names.size(); ++k) {
            const size_t at = 2 + k * 3 * width;
            const scnhdr& data = out.cScnHdr.at(names[k]);
            EXPECT_EQ(fieldAt(*table, at, width), out.cScnHdr.at(names[k] + "_i").s_paddr) << names[k];
            EXPECT_EQ(fieldAt(*table, at + width, width), data.s_paddr) << names[k];
            // The size is that of the data in bytes, not of the image, which is twice as long
            // where every byte is a RETLW word.
            EXPECT_EQ(fieldAt(*table, at + 2 * width, width), data.s_size) << names[k];
        }
    }

    void stackLiesWhereAsked() {
        ASSERT_EQ(out.cScnHdr.count(".stack"), link.stack ? 1u : 0u);
        if (!link.stack)
            return;
        const scnhdr& h = out.cScnHdr.at(".stack");
        EXPECT_EQ(h.s_flags, STYP_BSS);
        EXPECT_EQ(h.s_size, link.stack->size);
        const Region* r = regionHolding(h);
        ASSERT_TRUE(r);
        // Without RAM= the stack must be in an ordinary bank, so a place in a shareBank or
        // accessBank fails even if there is room.
        if (link.stack->ram.empty())
            EXPECT_EQ(r->kind, Kind::dataBank);
        else
            EXPECT_EQ(r->name, link.stack->ram);
    }

    // Checks that the linker's own sections come last in section order: the table, the stack if
    // there is one, then the fills numbered from 1 without a break.
    void numberingEndsWithTheLinkersSections() {
        // The order has to come from here and not from a walk sorted by name, which would put
        // .fill_10 before .fill_2.
        std::vector<std::string> order = sectionOrder(out);
        std::vector<std::string> tail{".cinit"};
        if (link.stack)
            tail.push_back(".stack");
        // The number of fills is taken from the output, so this check judges their names and
        // places only; whether there are enough of them is for filledPagesHaveNoGap.
        size_t fills = 0;
        for (const std::string& name : order)
            fills += name.rfind(".fill_", 0) == 0;
        for (size_t k = 1; k <= fills; ++k)
            tail.push_back(".fill_" + std::to_string(k));
        // Must stop the check here, since otherwise the iterator below could point before the
        // beginning of order.
        ASSERT_GE(order.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(order.end() - static_cast<long>(tail.size()), order.end()), tail);
    }
};

CoffBuilder object(const Core& core, const std::string& name) {
    return objectFor(name, core.device);
}

// Gives n rising bytes from a start value, wrapping past 0xFF. Sections given different starts
// hold different bytes, so an image copied from the wrong section shows up: counting(3, 0x80) is
// 80 81 82.
Bytes counting(size_t n, uint8_t from) {
    Bytes bytes(n);
    for (size_t k = 0; k < n; ++k)
        bytes[k] = static_cast<uint8_t>(from + k);
    return bytes;
}

// A code section of `locations` program locations.
Bytes code(const Core& core, uint32_t locations) {
    return Bytes(size_t{locations} * core.locationBytes, 0x11);
}

// One parameter of the suite. make takes the core because section sizes in bytes depend on it,
// which lets one function serve several families.
struct Case {
    const char* name;
    const Core* core;
    std::function<Link(const Core&)> make;
};

// Regions shared by most cases: two program pages, the first filled, two data banks and a shared one.
std::vector<Region> plainRegions(const std::string& fill = "0x1234") {
    return {{Kind::codePage, "page0", 0x0, 0x3F, fill},
            {Kind::codePage, "page1", 0x40, 0x7F, ""},
            {Kind::dataBank, "gpr0", 0x20, 0x3F, ""},
            {Kind::dataBank, "gpr1", 0xA0, 0xBF, ""},
            {Kind::shareBank, "shr", 0x70, 0x7F, ""}};
}

// Each big section takes 0x18 of a bank's 0x20 bytes, so two cannot share a bank. The stack of 8
// then fills one bank exactly, and the 2 bytes of .bss have to go elsewhere.
Link dataInSeveralBanks(const Core& core) {
    Link link{plainRegions(), Stack{0x08, ""}, "", {}, {}, {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".code", STYP_TEXT, 0, code(core, 5));
    a.section(".big0", STYP_DATA, 0, counting(0x18, 0x10));
    a.section(".big1", STYP_DATA, 0, counting(0x18, 0x40));
    a.section(".shared", STYP_DATA | STYP_SHARED, 0, counting(3, 0x80));
    a.section(".rom", STYP_ROMDATA, 0, counting(4, 0x90));
    a.bssSection(".bss", STYP_BSS, 0, 2);
    link.data = {
        {".big0", counting(0x18, 0x10)}, {".big1", counting(0x18, 0x40)}, {".shared", counting(3, 0x80)}};
    link.objects.push_back(a);
    return link;
}

// Byte order of names, an empty section, odd sizes, and a section two files contribute to.
Link namesSizesAndFiles(const Core& core) {
    Link link{plainRegions("0x0001"), std::nullopt, "", {}, {}, {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".idata_a", STYP_DATA, 0, {1});
    a.section(".idata_B", STYP_DATA, 0, {2, 3, 4});
    a.section(".empty", STYP_DATA, 0, {});
    a.section(".two", STYP_DATA, 0, {5, 6, 7});
    a.section(".c", STYP_TEXT, 0, code(core, 3));
    CoffBuilder b = object(core, "b.o");
    b.section(".two", STYP_DATA, 0, {8, 9});
    b.section(".c2", STYP_TEXT, 0, code(core, 1));
    link.objects = {a, b};
    link.data = {{".idata_a", {1}}, {".idata_B", {2, 3, 4}}, {".empty", {}}, {".two", {5, 6, 7, 8, 9}}};
    return link;
}

// Absolute data and code, the table bound to a page, and data from a library member.
Link absoluteAndLibrary(const Core& core) {
    Link link{plainRegions(), Stack{0x04, "shr"}, "SECTION NAME=.cinit ROM=page1\n", {}, {}, {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".fixed", STYP_DATA | STYP_ABS, 0x28, {0xAA, 0xBB});
    a.section(".at", STYP_TEXT | STYP_ABS, 0x10, code(core, 2));
    // Section number 0 makes helper an undefined external. The relocation in .ref needs it, and
    // m.o defines it, which is what brings .libdata into the link.
    uint32_t helper = a.symbol("helper", 0, 0, C_EXT);
    a.section(".ref", STYP_TEXT, 0, code(core, 1));
    a.relocation(".ref", 0, helper, 0, RELOCT_LOW);
    CoffBuilder m = object(core, "m.o");
    int lib = m.section(".libdata", STYP_DATA, 0, {0xC0, 0xC1, 0xC2});
    m.symbol("helper", 0, static_cast<int16_t>(lib), C_EXT);
    link.objects = {a};
    link.members = {m};
    link.data = {{".fixed", {0xAA, 0xBB}}, {".libdata", {0xC0, 0xC1, 0xC2}}};
    return link;
}

// A page that its code fills to the last location gets no fill section; the other filled page is closed.
Link fullPage(const Core& core) {
    Link link{{{Kind::codePage, "page0", 0x0, 0x1F, "0x0102"},
               {Kind::codePage, "page1", 0x20, 0x3F, "0x0304"},
               {Kind::dataBank, "gpr0", 0x20, 0x3F, ""}},
              Stack{0x20, "gpr0"},
              "SECTION NAME=.all ROM=page0\n",
              {},
              {},
              {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".all", STYP_TEXT, 0, code(core, 0x20));
    a.section(".other", STYP_TEXT, 0, code(core, 3));
    link.objects = {a};
    return link;
}

// A page with nothing but the fill, a two-word pattern over holes of odd length, a decimal value, and
// sections of no size, which take no location from the fill.
Link patterns(const Core& core) {
    // With .abs at 0xA and 0xB, the locations from 0xC to 0x1E form a hole of 19, and .mid at the
    // start of the page would leave 7 between them. Both are odd, so the two-word pattern ends
    // half-way.
    Link link{{{Kind::codePage, "page0", 0x0, 0x1E, "0x00010002"},
               {Kind::codePage, "page1", 0x100, 0x104, "255"},
               {Kind::codePage, "page2", 0x200, 0x2FF, ""},
               {Kind::dataBank, "gpr0", 0x20, 0x3F, ""}},
              Stack{0x01, ""},
              "SECTION NAME=.cinit ROM=page2\nSECTION NAME=.mid ROM=page0\n",
              {},
              {},
              {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".mid", STYP_TEXT, 0, code(core, 3));
    a.section(".abs", STYP_TEXT | STYP_ABS, 0xA, code(core, 2));
    a.section(".none", STYP_TEXT, 0, {});
    // Lies in the middle of page1 yet marks no location as used, so the fill has to cover 0x102 as
    // well.
    a.section(".nothing", STYP_ROMDATA | STYP_ABS, 0x102, {});
    a.section(".v", STYP_DATA, 0, {7});
    link.objects = {a};
    link.data = {{".v", {7}}};
    return link;
}

// Every section in byte-addressed program memory: code on even locations, odd gaps before it filled.
Link oddGaps(const Core& core) {
    // The page has 33 locations. On Core16E the sections take 1, 3 and 4, the image 3 and the
    // table 2 + 12 = 14, which is 25 in all and leaves 8 to the fill.
    Link link{{{Kind::codePage, "page0", 0x0, 0x20, "0xABCD"}, {Kind::dataBank, "gpr0", 0x20, 0x3F, ""}},
              std::nullopt,
              "",
              {},
              {},
              {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".r1", STYP_ROMDATA, 0, {1});
    a.section(".r3", STYP_ROMDATA, 0, {1, 2, 3});
    a.section(".code", STYP_TEXT, 0, code(core, 4));
    a.section(".d", STYP_DATA, 0, {9, 8, 7});
    link.objects = {a};
    link.data = {{".d", {9, 8, 7}}};
    return link;
}

// The stack in an access bank, with data beside it.
Link stackInAccessBank(const Core& core) {
    // The stack takes 0x30 of the 0x40 bytes in acc, which leaves room for .near but not for the
    // 0x40 bytes of .far. No page has a FILL, so any fill section at all would be a failure.
    Link link{{{Kind::codePage, "page0", 0x0, 0x7F, ""},
               {Kind::accessBank, "acc", 0x0, 0x3F, ""},
               {Kind::dataBank, "gpr1", 0x100, 0x1FF, ""}},
              Stack{0x30, "acc"},
              "",
              {},
              {},
              {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".code", STYP_TEXT, 0, code(core, 2));
    a.section(".near", STYP_DATA | STYP_ACCESS, 0, {1, 2, 3, 4});
    a.section(".far", STYP_DATA, 0, counting(0x40, 0));
    link.objects = {a};
    link.data = {{".near", {1, 2, 3, 4}}, {".far", counting(0x40, 0)}};
    return link;
}

// More than a hundred gaps: fill sections whose names no longer fit a header.
Link manyGaps(const Core& core) {
    Link link{{{Kind::codePage, "page0", 0x0, 0x1FF, "0x0F0F"},
               {Kind::codePage, "page1", 0x200, 0x2FF, ""},
               {Kind::dataBank, "gpr0", 0x20, 0x3F, ""}},
              std::nullopt,
              "",
              {},
              {},
              {}};
    CoffBuilder a = object(core, "a.o");
    // Each section takes 2 locations out of 4: .a0 is at 2 and 3, .a119 at 0x1DE and 0x1DF. That
    // leaves 120 gaps of two locations and a longer one at the end. The name .fill_100 has 9
    // characters, one more than a COFF header's name field holds.
    for (uint32_t k = 0; k < 120; ++k)
        a.section(".a" + std::to_string(k), STYP_TEXT | STYP_ABS, 4 * k + 2, code(core, 2));
    link.objects = {a};
    return link;
}

// Fill texts of other lengths and a decimal value beyond 16 bits; a protected page is filled too.
Link fillTexts(const Core& core) {
    // The expected patterns are 01 00 45 23 for page0, 0F 00 for page1 and 01 00 for page2. page0
    // has 7 locations, so its two-word pattern cannot come out even there.
    Link link{{{Kind::codePage, "page0", 0x0, 0x6, "0x12345"},
               {Kind::codePage, "page1", 0x10, 0x14, "0xF", true},
               {Kind::codePage, "page2", 0x20, 0x23, "65537"},
               {Kind::codePage, "page3", 0x100, 0x1FF, ""},
               {Kind::dataBank, "gpr0", 0x20, 0x3F, ""}},
              Stack{0x20, ""},
              "",
              {},
              {},
              {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".code", STYP_TEXT, 0, code(core, 2));
    link.objects = {a};
    return link;
}

// Program memory above 64 KB on the byte-addressed core: table fields of 32 bits, HEX upper addresses.
Link highMemory(const Core& core) {
    // The high page has 32 bytes on either side of 0x20000. The code, image and table need 20 + 5
    // + 14 = 39 bytes, so they cannot all stay on one side, and the HEX and COD files need a
    // second upper address.
    Link link{{{Kind::codePage, "low", 0x0, 0x1F, "0xFFFF"},
               {Kind::codePage, "high", 0x1FFE0, 0x2001F, "0x1122"},
               {Kind::dataBank, "gpr0", 0x0, 0x5F, ""}},
              std::nullopt,
              "SECTION NAME=.cinit ROM=high\nSECTION NAME=.d_i ROM=high\nSECTION NAME=.code ROM=high\n",
              {},
              {},
              {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".code", STYP_TEXT, 0, code(core, 0x14));
    a.section(".d", STYP_DATA, 0, counting(5, 0x30));
    link.objects = {a};
    link.data = {{".d", counting(5, 0x30)}};
    return link;
}

// An overlaid data section of two files: the larger contribution sets the size.
Link overlaidData(const Core& core) {
    Link link{plainRegions(), Stack{0x20, "gpr1"}, "", {}, {}, {}};
    CoffBuilder a = object(core, "a.o");
    a.section(".ov", STYP_DATA | STYP_OVERLAY, 0, {1, 2});
    a.section(".code", STYP_TEXT, 0, code(core, 1));
    CoffBuilder b = object(core, "b.o");
    b.section(".ov", STYP_DATA | STYP_OVERLAY, 0, {3, 4, 5});
    link.objects = {a, b};
    // Both contributions start at the same address, so the later file's bytes replace 1 and 2
    // instead of following them. The stack fills gpr1, which leaves gpr0 for .ov.
    link.data = {{".ov", {3, 4, 5}}};
    return link;
}

// A link made at random from the seed: pages with and without fill, banks, a stack or none, and up to
// three objects whose code, ROM data, initialised and uninitialised data sections share names.
Link randomLink(const Core& core, uint32_t seed) {
    // The standard fixes the output of mt19937, and pick uses a plain remainder rather than a
    // library distribution, whose results vary between implementations. A seed therefore gives the
    // same link everywhere, but adding, dropping or moving a pick changes everything drawn after
    // it.
    std::mt19937 random(seed);
    auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    const char* fills[] = {"0x3FFF", "0x00010002", "0x0A0B0C0D0E0F", "300", "0x7"};
    Link link;
    uint32_t start = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t size = 0x40 + pick(0x40);
        // The braces matter: arguments in a braced list are evaluated from left to right, so the
        // picks inside it happen in a fixed order.
        link.regions.push_back({Kind::codePage, "page" + std::to_string(k), start, start + size - 1,
                                pick(3) != 0 ? fills[pick(5)] : "", pick(4) == 0});
        // Leaves up to 7 locations that belong to no page, so pages never overlap and may start on
        // odd locations.
        start += size + pick(8);
    }
    link.regions.push_back({Kind::dataBank, "gpr0", 0x20, 0x5F, ""});
    link.regions.push_back({Kind::dataBank, "gpr1", 0xA0, 0xDF, ""});
    const bool shared = pick(2) != 0;
    if (shared)
        link.regions.push_back({Kind::shareBank, "shr", 0x70, 0x7F, ""});
    if (pick(3) != 0) {
        const char* rams[] = {"", "gpr0", "gpr1", "shr"};
        // With a shared bank the stack is at most 8 bytes, half of shr, because it may be sent
        // there; without one it may reach 0x18. The last name, "shr", can be drawn only when that
        // bank exists.
        link.stack = Stack{1 + pick(shared ? 8 : 0x18), rams[pick(shared ? 4 : 3)]};
    }
    const uint32_t files = 1 + pick(3);
    for (uint32_t f = 0; f < files; ++f) {
        CoffBuilder o = object(core, "f" + std::to_string(f) + ".o");
        std::set<std::string> names; // one section of a name in a file
        for (uint32_t k = 0, n = 1 + pick(4); k < n; ++k) {
            const std::string index = std::to_string(pick(4));
            const uint32_t kind = pick(5);
            const bool inShared = shared && pick(4) == 0;
            // With only four indices, files often meet on a .c, .u, .s or .d name and their
            // contributions must be joined. Shared data gets a prefix of its own, so sections of
            // one name agree in their flags. ROM data names carry the file and the slot, so they
            // are never joined.
            const std::string name = kind == 0   ? ".c" + index
                                     : kind == 1 ? ".r" + std::to_string(f) + "_" + std::to_string(k)
                                     : kind == 2 ? ".u" + index
                                                 : (inShared ? ".s" : ".d") + index;
            if (!names.insert(name).second)
                continue;
            if (kind == 0) {
                // 2, 4 or 6 locations, so that on Core16E, with its one byte a location, the code
                // is still whole instruction words.
                o.section(name, STYP_TEXT, 0, code(core, 2 * (1 + pick(3))));
            } else if (kind == 1) {
                o.section(name, STYP_ROMDATA, 0, counting(1 + pick(7), 0x50));
            } else if (kind == 2) {
                o.bssSection(name, STYP_BSS, 0, 1 + pick(6));
            } else {
                // The size may be 0, which exercises empty sections. The start value tells files
                // and slots apart: slot 2 of file 1 with 3 bytes holds 12 13 14.
                Bytes bytes = counting(pick(inShared ? 3 : 7), static_cast<uint8_t>(0x10 * f + k));
                o.section(name, STYP_DATA | (inShared ? STYP_SHARED : 0), 0, bytes);
                // The index operator creates the entry even when bytes is empty, so the checker
                // still looks for that section and its image. Appending follows the order in which
                // the objects are linked.
                Bytes& all = link.data[name];
                all.insert(all.end(), bytes.begin(), bytes.end());
            }
        }
        link.objects.push_back(o);
    }
    return link;
}

// Captures the seed by value, and each call starts a new generator from it, so both parameterised
// tests see the same link.
std::function<Link(const Core&)> seeded(uint32_t seed) {
    return [seed](const Core& core) { return randomLink(core, seed); };
}

// The pair of core and name must be unique, because nameOf builds the test name from it and gtest
// rejects duplicates.
const Case CASES[] = {
    {"data in several banks", &CORE_14, dataInSeveralBanks},
    {"data in several banks", &CORE_12, dataInSeveralBanks},
    {"data in several banks", &CORE_16, dataInSeveralBanks},
    {"data in several banks", &CORE_16E, dataInSeveralBanks},
    {"names sizes and files", &CORE_14, namesSizesAndFiles},
    {"names sizes and files", &CORE_16, namesSizesAndFiles},
    {"names sizes and files", &CORE_16E, namesSizesAndFiles},
    {"absolute and library", &CORE_14, absoluteAndLibrary},
    {"absolute and library", &CORE_12, absoluteAndLibrary},
    {"absolute and library", &CORE_16E, absoluteAndLibrary},
    {"full page", &CORE_14, fullPage},
    {"full page", &CORE_16E, fullPage},
    {"patterns", &CORE_14, patterns},
    {"patterns", &CORE_16, patterns},
    {"patterns", &CORE_16E, patterns},
    {"odd gaps", &CORE_16E, oddGaps},
    {"odd gaps", &CORE_14, oddGaps},
    {"stack in access bank", &CORE_16, stackInAccessBank},
    {"stack in access bank", &CORE_16E, stackInAccessBank},
    {"many gaps", &CORE_14, manyGaps},
    {"many gaps", &CORE_16E, manyGaps},
    {"fill texts", &CORE_14, fillTexts},
    {"fill texts", &CORE_12, fillTexts},
    {"fill texts", &CORE_16E, fillTexts},
    {"high memory", &CORE_16E, highMemory},
    {"overlaid data", &CORE_14, overlaidData},
    {"overlaid data", &CORE_16E, overlaidData},
    {"random 1", &CORE_14, seeded(1)},
    {"random 2", &CORE_14, seeded(2)},
    {"random 3", &CORE_14, seeded(3)},
    {"random 4", &CORE_12, seeded(4)},
    {"random 5", &CORE_12, seeded(5)},
    {"random 6", &CORE_16, seeded(6)},
    {"random 7", &CORE_16, seeded(7)},
    {"random 8", &CORE_16, seeded(8)},
    {"random 9", &CORE_16E, seeded(9)},
    {"random 10", &CORE_16E, seeded(10)},
    {"random 11", &CORE_16E, seeded(11)},
    {"random 12", &CORE_14, seeded(12)},
};

// gtest finds this by argument-dependent lookup and uses it to print the parameter; it has to stay
// in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.core->name << " " << c.name;
}

std::string nameOf(const testing::TestParamInfo<Case>& info) {
    return caseName(std::string(info.param.core->name) + " " + info.param.name);
}

// gtest constructs a new fixture for each test, so dir and last are never shared between cases.
class StartupTables : public testing::TestWithParam<Case> {
protected:
    // Writes the inputs and the command file, runs the linker and reads the executable back. A
    // failed run is only an EXPECT, because ASSERT cannot be used in a function that returns a
    // value; callers must test the pointer before using it.
    std::unique_ptr<Coff> link(const Link& l) {
        std::vector<std::string> arguments{"/v", "dev.lkr"};
        for (const CoffBuilder& o : l.objects) {
            std::string name = o.build().cFileName;
            dir.write(name, o);
            arguments.push_back(name);
        }
        if (!l.members.empty()) {
            dir.library("lib.lib", l.members);
            arguments.insert(arguments.end(), {"/l", ".", "lib.lib"});
        }
        dir.write("dev.lkr", commandsOf(l));
        last = dir.link(arguments);
        EXPECT_EQ(last.exitCode, 0) << last.output;
        return dir.read();
    }

    LinkDir dir;
    ProgramRun last;
};

// Program memory by byte address, as the HEX records of an INHX32 file give it.
std::map<uint32_t, uint8_t> hexImage(const std::string& text) {
    std::map<uint32_t, uint8_t> image;
    uint32_t upper = 0;
    auto byteAt = [&text](size_t at) {
        return static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16));
    };
    for (size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
        uint8_t count = byteAt(at + 1);
        uint32_t address = uint32_t{byteAt(at + 3)} << 8 | byteAt(at + 5);
        uint8_t type = byteAt(at + 7);
        // An extended address record supplies the upper 16 bits for the data records after it:
        // :020000040002F8 sets upper to 0x20000. Until the first one, upper is 0.
        if (type == 4)
            upper = (uint32_t{byteAt(at + 9)} << 8 | byteAt(at + 11)) << 16;
        if (type == 0)
            for (uint8_t k = 0; k < count; ++k)
                image[upper + address + k] = byteAt(at + 9 + 2 * k);
    }
    return image;
}

uint16_t fieldOf(const Bytes& file, size_t at) {
    return static_cast<uint16_t>(file.at(at) | file.at(at + 1) << 8);
}

// Program memory as the code blocks of a COD file hold it, page by page of 64 KB, and its memory map.
struct CodImage {
    std::map<uint32_t, uint8_t> bytes;
    // First and last byte address of each range, both inclusive.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

// Follows the chain of directory blocks from block 0. Each describes one 64 KB page: 128 block
// numbers of code, the upper half of the address, the next directory, and the first and last block
// of the memory map.
CodImage codImage(const Bytes& file) {
    constexpr size_t BLOCK = 512;
    CodImage cod;
    size_t directory = 0;
    // The bound ends the walk even if the directories form a loop.
    for (int pages = 0; pages < 64; ++pages) {
        const size_t at = directory * BLOCK;
        const uint32_t page = uint32_t{fieldOf(file, at + 439)} << 16;
        // Entry i stands for the 512 bytes at i * 512 in the page, and 0 means there is no block:
        // entry 3 of page 0x20000 covers 0x20600 to 0x207FF. The whole block is copied, including
        // bytes that no section owns.
        for (size_t i = 0; i < 128; ++i)
            if (uint16_t block = fieldOf(file, at + 2 * i))
                for (size_t j = 0; j < BLOCK; ++j)
                    cod.bytes[page + static_cast<uint32_t>(i * BLOCK + j)] = file.at(block * BLOCK + j);
        uint16_t first = fieldOf(file, at + 443), last = fieldOf(file, at + 445);
        // The counter is a size_t because a 16-bit one could never exceed a last block of 0xFFFF.
        // A first block of 0 means that the page has no map.
        for (size_t block = first; first != 0 && block <= last; ++block)
            for (size_t k = 0; k < 128; ++k) {
                uint16_t start = fieldOf(file, block * BLOCK + 4 * k);
                uint16_t end = fieldOf(file, block * BLOCK + 4 * k + 2);
                // A pair of zeros is an unused slot of the map block.
                if (start != 0 || end != 0)
                    cod.ranges.emplace_back(page + start, page + end);
            }
        directory = fieldOf(file, at + 441);
        if (directory == 0)
            break;
    }
    return cod;
}

} // namespace

TEST_P(StartupTables, HoldTheModel) {
    const Case& c = GetParam();
    // Kept in a variable because the checker refers to it after the link has run.
    Link l = c.make(*c.core);
    std::unique_ptr<Coff> out = link(l);
    ASSERT_TRUE(out) << last.output;
    Checker(*c.core, l, *out).run();
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupTables, testing::ValuesIn(CASES), nameOf);

// zelimg and zelsym put every byte of every program-memory section, fill sections, images and the table
// among them, at its location's byte address, and nothing where no section lies.
TEST_P(StartupTables, ReachTheHexAndCodFiles) {
    const Case& c = GetParam();
    std::unique_ptr<Coff> out = link(c.make(*c.core));
    ASSERT_TRUE(out) << last.output;
    ProgramRun hex = runProgram(ZELIMG_PATH, {"/q", "/a", "INHX32", "a.out"}, dir.path());
    ASSERT_EQ(hex.exitCode, 0) << hex.output;
    ProgramRun cod = runProgram(ZELSYM_PATH, std::vector<std::string>{"/q", "a.out"}, dir.path());
    ASSERT_EQ(cod.exitCode, 0) << cod.output;
    std::map<uint32_t, uint8_t> fromHex = hexImage(dir.text("a.hex"));
    CodImage fromCod = codImage(readBytes(dir / "a.cod"));

    // Byte addresses that some program section occupies. Only the HEX image is held against it,
    // since COD blocks always come in whole 512 bytes; for those, the memory map is checked
    // instead.
    std::set<uint32_t> covered;
    for (const auto& [name, h] : out->cScnHdr) {
        if (!inProgramMemory(h))
            continue;
        // Section addresses count locations while both files count bytes: location 0x40 is byte
        // 0x80 on Core14 and byte 0x40 on Core16E.
        const uint32_t base = h.s_paddr * c.core->locationBytes;
        const Bytes bytes = contentsOf(*out, name);
        // Counts whole locations, not s_size, so the second half of a last word is allowed in the
        // HEX file: 3 bytes of ROM data on Core14 cover 4. The values compared below are only
        // those the section itself has.
        for (uint32_t k = 0; k < locationsOf(*c.core, h) * c.core->locationBytes; ++k)
            covered.insert(base + k);
        for (uint32_t k = 0; k < bytes.size(); ++k) {
            ASSERT_TRUE(fromHex.count(base + k)) << name << " byte " << k << " missing from the HEX file";
            EXPECT_EQ(fromHex.at(base + k), bytes[k]) << name << " byte " << k << " in the HEX file";
            ASSERT_TRUE(fromCod.bytes.count(base + k))
                << name << " byte " << k << " missing from the COD file";
            EXPECT_EQ(fromCod.bytes.at(base + k), bytes[k]) << name << " byte " << k << " in the COD file";
        }
        // The map holds one range a page: a section across a 64 KB boundary has two.
        for (uint32_t k = 0; k < bytes.size(); ++k)
            EXPECT_TRUE(
                std::any_of(fromCod.ranges.begin(), fromCod.ranges.end(),
                            [at = base + k](const auto& r) { return r.first <= at && at <= r.second; }))
                << name << " byte " << k << " outside the COD memory map";
    }
    // The reverse direction: a HEX byte outside every section fails here.
    for (const auto& [address, byte] : fromHex)
        EXPECT_TRUE(covered.count(address)) << "HEX byte at " << hexText(address) << " where no section lies";
}

// A command file may declare memory past the 16-bit addresses of a device whose table has 16-bit fields;
// an entry cut to 16 bits would have the start-up code copy the wrong bytes to the wrong place.
TEST(StartupTable, RefusesAnEntryBeyondItsFields) {
    struct Beyond {
        const char* label;
        const Core* core;
        const char* commands;
        const char* message;
    };
    // The table for one section takes 8 bytes: 8 RETLW words on Core14 and Core12, 4 plain words
    // on Core16. Together with the one location of .code that fills page0 exactly in the first
    // case, and puts the image at 0x9 in the second and 0x10005 in the third. The cases overflow
    // the image's address, the data's address, and both.
    const Beyond cases[] = {
        {"Core14 image", &CORE_14,
         "CODEPAGE NAME=page0 START=0x0 END=0x8\nCODEPAGE NAME=high START=0x10000 END=0x100FF\n"
         "DATABANK NAME=gpr0 START=0x20 END=0x6F\nSECTION NAME=.d_i ROM=high\n",
         "section '.d' at 0x00000020 with its ROM image at 0x00010000 and a size of 0x00000003 bytes does "
         "not "
         "fit the 16-bit fields of the '.cinit' table."},
        {"Core12 data", &CORE_12,
         "CODEPAGE NAME=page0 START=0x0 END=0xFF\nDATABANK NAME=high START=0x10010 END=0x1001F\n",
         "section '.d' at 0x00010010 with its ROM image at 0x00000009 and a size of 0x00000003 bytes does "
         "not "
         "fit the 16-bit fields of the '.cinit' table."},
        {"Core16 both", &CORE_16,
         "CODEPAGE NAME=page0 START=0x10000 END=0x100FF\nDATABANK NAME=high START=0x10020 END=0x1003F\n",
         "section '.d' at 0x00010020 with its ROM image at 0x00010005 and a size of 0x00000003 bytes does "
         "not "
         "fit the 16-bit fields of the '.cinit' table."},
    };
    for (const Beyond& c : cases) {
        SCOPED_TRACE(c.label);
        LinkDir dir;
        CoffBuilder a = object(*c.core, "a.o");
        a.section(".code", STYP_TEXT, 0, code(*c.core, 1));
        a.section(".d", STYP_DATA, 0, {1, 2, 3});
        ProgramRun run = dir.linkObjects({a}, c.commands);
        // Compares the whole output, so any further message fails as well.
        EXPECT_EQ(run.output, failure(c.message));
        // A refused link must not leave an executable behind.
        EXPECT_FALSE(dir.has("a.out"));
    }
}
