// Random links of several objects that bring sections of the same names, checked against a small model
// of how same-named sections become one: the first clash of their attributes and its message, or, for a
// link that goes through, each output section's size, kind, flags and start, where every object's part
// lies inside it (its bytes and its symbol), the ROM image of initialised data, and the map file's rows.
#include "LinkRun.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

namespace {

const char* const COMMANDS = "CODEPAGE NAME=page0 START=0x0 END=0x1FF\n"
                             "DATABANK NAME=gpr0 START=0x20 END=0x7F\n"
                             "SHAREBANK NAME=shr START=0x80 END=0xBF\n"
                             "ACCESSBANK NAME=acc START=0xC0 END=0xFF\n";

struct Core {
    uint16_t device;
    uint32_t programBytesPerLocation;
    bool imageDoubles; // every data byte of a ROM image takes a program word
};

const Core CORES[] = {{CORE12, 2, true}, {CORE14, 2, true}, {CORE16, 2, false}, {CORE16E, 1, false}};

constexpr uint32_t KIND_MASK = STYP_TEXT | STYP_DATA | STYP_BSS | STYP_ROMDATA;

bool inProgramMemory(uint32_t flags) {
    return (flags & (STYP_TEXT | STYP_ROMDATA)) != 0 && (flags & (STYP_DATA | STYP_BSS)) == 0;
}

// The kind as the reader ranks the flags: code, then initialised, uninitialised and ROM data.
uint32_t kindOf(uint32_t flags) {
    for (uint32_t kind : {STYP_TEXT, STYP_DATA, STYP_BSS, STYP_ROMDATA})
        if (flags & kind)
            return kind;
    return 0;
}

const char* kindText(uint32_t kind) {
    switch (kind) {
    case STYP_TEXT:
        return "code";
    case STYP_DATA:
        return "idata";
    case STYP_BSS:
        return "udata";
    default:
        return "romdata";
    }
}

struct Part {
    std::string name;
    uint32_t flags;
    uint32_t address;
    std::vector<uint8_t> bytes; // for udata only the count matters
    uint32_t symbolAt;          // locations into the part
};

struct Object {
    std::string file;
    std::vector<Part> parts;
};

struct Merged {
    uint32_t flags = 0; // of the first occurrence
    uint32_t size = 0;
    uint32_t start = 0; // absolute sections
};

struct Case {
    Core core;
    std::vector<Object> objects;
    std::string commands = COMMANDS;
    std::string message; // empty: the link succeeds
    std::map<std::string, Merged> merged;
};

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

// The first disagreement of a later occurrence with the first, in the order the linker checks them.
std::optional<std::string> clash(const Merged& first, Merged& merged, const Part& part) {
    const uint32_t f = first.flags, h = part.flags;
    const auto size = static_cast<uint32_t>(part.bytes.size());
    const bool overlay = f & STYP_OVERLAY;
    if ((h & STYP_OVERLAY) != (f & STYP_OVERLAY))
        return "section overlay types for " + quoted(part.name) + " do not match across input files.";
    if (overlay) {
        merged.size = std::max(merged.size, size);
        if ((h & STYP_ABS) != (f & STYP_ABS))
            return "section absolute types for " + quoted(part.name) + " do not match across input files.";
        if ((f & STYP_ABS) && part.address != first.start)
            return "starting addresses for absolute overlay section " + quoted(part.name) +
                   " do not match across all input files.";
    } else {
        merged.size += size;
    }
    if (kindOf(h) != kindOf(f))
        return "section types for " + quoted(part.name) + " do not match across input files.";
    if ((h & STYP_SHARED) != (f & STYP_SHARED))
        return "section share types for " + quoted(part.name) + " do not match across input files.";
    if ((h & STYP_ACCESS) != (f & STYP_ACCESS))
        return "section access types for " + quoted(part.name) + " do not match across input files.";
    if (!overlay && ((h | f) & STYP_ABS))
        return "section " + quoted(part.name) +
               " type is non-overlay and absolute but occurs in more than one input file.";
    return std::nullopt;
}

std::optional<std::string> mergeAll(Case& c) {
    for (const Object& object : c.objects)
        for (const Part& part : object.parts) {
            auto [entry, first] = c.merged.try_emplace(part.name);
            Merged& merged = entry->second;
            if (first) {
                if (kindOf(part.flags) == 0)
                    return "unknown section type for " + quoted(part.name) + " in file './" + object.file +
                           "'.";
                merged.flags = part.flags;
                merged.size = static_cast<uint32_t>(part.bytes.size());
                merged.start = part.address;
                continue;
            }
            Merged firstSeen = merged;
            if (std::optional<std::string> message = clash(firstSeen, merged, part))
                return message;
        }
    return std::nullopt;
}

// Each name has attributes of its own; now and then one occurrence differs in one of them.
struct Base {
    uint32_t flags;
    uint32_t start;
};

Base baseOf(std::mt19937& random, unsigned index) {
    static const uint32_t kinds[] = {STYP_TEXT, STYP_DATA, STYP_BSS, STYP_ROMDATA};
    uint32_t flags = kinds[random() % 4];
    if (random() % 3 == 0)
        flags |= STYP_OVERLAY;
    if (random() % 3 == 0)
        flags |= STYP_ABS;
    uint32_t start = 0x100 + 0x20 * index;
    if (!inProgramMemory(flags)) {
        start = 0x40 + 0x10 * index;
        if (random() % 4 == 0) {
            flags |= STYP_SHARED;
            start = 0x80 + 0x10 * index;
        } else if (random() % 4 == 0) {
            flags |= STYP_ACCESS;
            start = 0xC0 + 0x10 * index;
        }
    }
    return {flags, (flags & STYP_ABS) ? start : 0};
}

// The first occurrence of a name sets its attributes and keeps them, but for a kind the linker does not
// know; only later ones stray.
Part partOf(std::mt19937& random, const std::string& name, Base base, const Core& core, bool first) {
    uint32_t flags = base.flags;
    uint32_t address = base.start;
    if (first && random() % 20 == 0)
        flags &= ~KIND_MASK;
    // Mostly one attribute differs, now and then two, so that the order of the checks shows.
    const int strays = first ? 0 : random() % 5 == 0 ? 2 : 1;
    for (int k = 0; k < strays; ++k) {
        switch (random() % (strays == 2 ? 6 : 16)) {
        case 0:
            flags ^= STYP_OVERLAY;
            break;
        case 1:
            flags ^= STYP_ABS;
            address = (flags & STYP_ABS) ? address + 0x08 : 0;
            break;
        case 2:
            flags = (flags & ~KIND_MASK) | (random() % 5 == 0 ? 0 : (STYP_TEXT << (random() % 4)));
            break;
        case 3:
            flags ^= STYP_SHARED;
            break;
        case 4:
            flags ^= STYP_ACCESS;
            break;
        case 5:
            if (flags & STYP_ABS)
                address += 2;
            break;
        default:
            break;
        }
    }
    // Whole program words, so that every part starts on a location of its own.
    const uint32_t perLocation = inProgramMemory(flags) ? core.programBytesPerLocation : 1;
    const uint32_t locations = static_cast<uint32_t>(random() % 5);
    Part part{name, flags, address, {}, 0};
    for (uint32_t k = 0; k < locations * perLocation; ++k)
        part.bytes.push_back(static_cast<uint8_t>(random()));
    part.symbolAt = locations == 0 ? 0 : static_cast<uint32_t>(random() % locations);
    return part;
}

// SECTION directives for some names: mostly where the kind belongs, sometimes the other memory.
std::optional<std::string> directives(std::mt19937& random, Case& c) {
    std::optional<std::string> refused;
    for (const auto& [name, merged] : c.merged) {
        if (random() % 4 != 0)
            continue;
        const bool program = inProgramMemory(merged.flags);
        const bool wrong = random() % 3 == 0;
        const char* bank = (merged.flags & STYP_SHARED)   ? "shr"
                           : (merged.flags & STYP_ACCESS) ? "acc"
                                                          : "gpr0";
        c.commands +=
            "SECTION NAME=" + name + ((program != wrong) ? " ROM=page0" : std::string(" RAM=") + bank) + "\n";
        if (!wrong || refused)
            continue;
        static const std::map<uint32_t, std::string> contents = {{STYP_TEXT, "code"},
                                                                 {STYP_ROMDATA, "initialized rom data"},
                                                                 {STYP_DATA, "initialized data"},
                                                                 {STYP_BSS, "uninitialized data"}};
        refused = "section '" + name + "' contains " + contents.at(kindOf(merged.flags)) +
                  " and can not have a '" + (program ? "RAM" : "ROM") +
                  "' memory attribute specified in the linker command file.";
    }
    return refused;
}

Case randomCase(unsigned seed) {
    std::mt19937 random(seed);
    Case c;
    c.core = CORES[seed % 4];
    const std::string names[] = {".a", ".b", ".c"};
    Base bases[3];
    bool seen[3] = {false, false, false};
    for (unsigned k = 0; k < 3; ++k)
        bases[k] = baseOf(random, k);
    const int objects = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < objects; ++k) {
        Object object{"m" + std::to_string(k) + ".o", {}};
        for (unsigned n = 0; n < 3; ++n)
            if (random() % 3 != 0) {
                object.parts.push_back(partOf(random, names[n], bases[n], c.core, !seen[n]));
                seen[n] = true;
            }
        // Not always in name order within a file.
        if (random() % 2 == 0)
            std::reverse(object.parts.begin(), object.parts.end());
        c.objects.push_back(object);
    }
    if (std::optional<std::string> message = mergeAll(c)) {
        c.message = *message;
        return c;
    }
    if (std::optional<std::string> message = directives(random, c))
        c.message = *message;
    return c;
}

CoffBuilder built(const Object& object, uint16_t device) {
    CoffBuilder b = objectFor(object.file, device);
    for (const Part& part : object.parts) {
        int number = (part.flags & STYP_BSS) ? b.bssSection(part.name, part.flags, part.address,
                                                            static_cast<uint32_t>(part.bytes.size()))
                                             : b.section(part.name, part.flags, part.address, part.bytes);
        b.symbol(object.file.substr(0, 2) + part.name.substr(1), part.address + part.symbolAt,
                 static_cast<int16_t>(number), C_STAT);
    }
    return b;
}

std::string row(const std::string& name, const std::string& kind, uint32_t address, const char* memory,
                uint32_t size) {
    char text[200];
    std::snprintf(text, sizeof text, "%25s %10s %10s %10s %10s\r\n", name.c_str(), kind.c_str(),
                  hexPrint(address, 3).c_str(), memory, hexPrint(size, 3).c_str());
    return text;
}

// What the executable and the map file hold of one merged section.
void checkSection(const Case& c, const std::string& name, const Merged& merged, const Coff& out,
                  const std::string& map) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(out.cScnHdr.count(name));
    const scnhdr& h = out.cScnHdr.at(name);
    const bool program = inProgramMemory(merged.flags);
    const uint32_t perLocation = program ? c.core.programBytesPerLocation : 1;
    EXPECT_EQ(h.s_size, merged.size);
    EXPECT_EQ(h.s_flags & (KIND_MASK | STYP_ABS | STYP_SHARED | STYP_ACCESS),
              kindOf(merged.flags) | (merged.flags & (STYP_ABS | STYP_SHARED | STYP_ACCESS)));
    if (merged.flags & STYP_ABS) {
        EXPECT_EQ(h.s_paddr, merged.start);
    }
    EXPECT_NE(map.find(row(name, kindText(kindOf(merged.flags)), h.s_paddr, program ? "program" : "data",
                           merged.size)),
              std::string::npos);

    // Parts follow one another in input order, or all start at the start of an overlay section, where a
    // later part's bytes lie over an earlier one's.
    std::vector<uint8_t> contents(merged.size, 0);
    uint32_t offset = 0;
    for (const Object& object : c.objects)
        for (const Part& part : object.parts) {
            if (part.name != name)
                continue;
            const uint32_t at = (merged.flags & STYP_OVERLAY) ? 0 : offset;
            std::copy(part.bytes.begin(), part.bytes.end(), contents.begin() + at);
            const std::string symbol = object.file.substr(0, 2) + name.substr(1);
            EXPECT_EQ(valueOf(out, symbol), h.s_paddr + at / perLocation + part.symbolAt) << symbol;
            offset += static_cast<uint32_t>(part.bytes.size());
        }
    if (kindOf(merged.flags) != STYP_BSS && merged.size != 0) {
        EXPECT_EQ(contentsOf(out, name), contents);
    }
    if (kindOf(merged.flags) == STYP_DATA) {
        const std::string image = name + "_i";
        ASSERT_TRUE(out.cScnHdr.count(image));
        EXPECT_EQ(out.cScnHdr.at(image).s_size, c.core.imageDoubles ? 2 * merged.size : merged.size);
        EXPECT_EQ(kindOf(out.cScnHdr.at(image).s_flags), STYP_ROMDATA);
    }
}

// The message with its quoted names taken out, to tell the kinds of ending apart.
std::string withoutNames(const std::string& message) {
    std::string kept;
    bool inName = false;
    for (char ch : message) {
        if (ch == '\'')
            inName = !inName;
        else if (!inName)
            kept += ch;
    }
    return kept;
}

} // namespace

// 600 seeds in shards, so that they run side by side and a build with the sanitizers stays within a
// test's time.
constexpr unsigned kSeedsPerShard = 150;

class LinkSectionMergeModelShard : public testing::TestWithParam<unsigned> {};

TEST_P(LinkSectionMergeModelShard, RandomObjectsOfSameNamedSectionsLinkAsTheModelSays) {
    const unsigned first = GetParam() * kSeedsPerShard + 1;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
        Case c = randomCase(seed);
        std::vector<CoffBuilder> objects;
        for (const Object& object : c.objects)
            objects.push_back(built(object, c.core.device));
        LinkDir dir;
        ProgramRun run = dir.linkObjects(objects, c.commands, {"/m", "t.map"});
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + c.commands);
        expectLinkEnding(dir, run, c.message);
        if (HasFatalFailure())
            return;
        if (!c.message.empty())
            continue;
        std::unique_ptr<Coff> out = dir.read();
        ASSERT_TRUE(out);
        const std::string map = dir.text("t.map");
        for (const auto& [name, merged] : c.merged)
            checkSection(c, name, merged, *out, map);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LinkSectionMergeModelShard, testing::Range(0u, 4u));

// The seeds reach every message and many links that go through.
TEST(LinkSectionMergeModel, TheSeedsReachEveryEnding) {
    int refused = 0, linked = 0;
    std::map<std::string, int> endings;
    for (unsigned seed = 1; seed <= 4 * kSeedsPerShard; ++seed) {
        const Case c = randomCase(seed);
        if (c.message.empty()) {
            ++linked;
        } else {
            ++refused;
            ++endings[withoutNames(c.message)];
        }
    }
    EXPECT_GE(endings.size(), 12u);
    EXPECT_GT(refused, 150);
    EXPECT_GT(linked, 150);
}
