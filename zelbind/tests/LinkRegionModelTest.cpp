// Command files of random memory regions, linked by the built zelbind and checked against a small model
// of what their lines make: the first line the reader or the linker refuses and its message, or the
// regions' placements (where every section lands, and the rows of the error map a failed placement
// leaves), and no executable after any failure.
#include "ErrorMapRows.h"
#include "LinkRun.h"
#include "RegionHoles.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

namespace {

struct Placed {
    std::string name;
    uint32_t start;
    uint32_t size; // locations
};

// A region as the model keeps it: its free holes in list order and its placements.
struct Region : RegionHoles {
    std::vector<Placed> placed;

    void place(const std::string& section, uint32_t length, uint32_t alignment) {
        std::optional<uint32_t> at = RegionHoles::place(length, alignment);
        if (!at) {
            ADD_FAILURE() << "the model placed " << section << " where it does not fit";
            return;
        }
        placed.push_back({section, *at, locations(length)});
    }
    void placeAt(const std::string& section, uint32_t at, uint32_t length) {
        placed.push_back({section, at, locations(length)});
        RegionHoles::placeAt(at, length);
    }
};

// One memory line of a command file and what the model expects of it.
struct Line {
    std::string text;
    std::optional<std::string> error; // the reader's message, when it refuses the line
    Region region;
};

// What a link of the command file must end with.
struct Expected {
    std::string message; // empty: success
    std::vector<Region> regions;
    bool placementFailed = false;
};

const char* const NAMES[] = {"a", "b", "c", "d", "e", "f", "g", "bank", "s"};

std::string number(std::mt19937& random, uint32_t value) {
    char text[32];
    switch (random() % 4) {
    case 0:
        std::snprintf(text, sizeof text, "0x%X", value);
        break;
    case 1:
        std::snprintf(text, sizeof text, "0X%08x", value);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%u", value);
        break;
    default:
        std::snprintf(text, sizeof text, "0x%xzz", value); // reading stops at the first non-digit
        break;
    }
    return text;
}

// A start on a coarse grid, so that regions often overlap, touch or share a boundary location.
uint32_t gridValue(std::mt19937& random) {
    static const uint32_t edges[] = {0, 1, 0xFFFF, 0x10000, 0x7FFFFFF0u};
    if (random() % 12 == 0)
        return edges[random() % std::size(edges)];
    return static_cast<uint32_t>(random() % 64) * 8;
}

Line randomLine(std::mt19937& random, int lineNumber, uint32_t codeBytes) {
    Line line;
    // The first line mostly gives the code page that the linker's own table needs.
    List kind = lineNumber == 1 && random() % 4 != 0 ? List::code : static_cast<List>(random() % 4);
    std::string keyword = keywordOf(kind);
    // Names mostly of their own, sometimes one of a few that others may have.
    std::string name = random() % 3 != 0     ? "r" + std::to_string(lineNumber)
                       : kind == List::share ? "s"
                                             : NAMES[random() % std::size(NAMES)];
    // Now and then an odd start, which costs aligned code its first location.
    uint32_t start = gridValue(random) + (random() % 4 == 0 ? 1 : 0);
    uint32_t size = random() % 5 == 0 ? 1 : static_cast<uint32_t>(random() % 4 + 1) * 8;
    uint32_t end = start + size - 1;
    if (random() % 40 == 0)
        end = start == 0 ? 0 : start - 1; // above the end, or a region of one location at 0
    if (random() % 60 == 0)
        end = 0xFFFFFFFFu;
    bool isProtected = random() % 5 == 0;
    std::vector<std::string> tokens{"NAME=" + name, "START=" + number(random, start),
                                    "END=" + number(random, end)};
    if (isProtected)
        tokens.push_back("PROTECTED");
    if (kind == List::code && random() % 4 == 0)
        tokens.push_back("FILL=0x3FFF");
    std::shuffle(tokens.begin(), tokens.end(), random);

    const std::string invalid = "Invalid attributes for " + keyword + " in './dev.lkr:";
    bool bad = true;
    switch (random() % 100) {
    case 0:
        tokens.push_back("PROTECTED");
        if (!isProtected)
            tokens.push_back("PROTECTED");
        break;
    case 1:
        tokens.erase(tokens.begin() + static_cast<long>(random() % tokens.size()));
        bad = std::count_if(tokens.begin(), tokens.end(), [](const std::string& t) {
                  return t.rfind("NAME=", 0) == 0 || t.rfind("START=", 0) == 0 || t.rfind("END=", 0) == 0;
              }) < 3;
        break;
    case 2:
        tokens.push_back(kind == List::code ? "START=0" : "FILL=0");
        break;
    case 3:
        tokens.push_back("end=0x10");
        break;
    case 4:
        tokens.push_back("NAME=");
        break;
    default:
        bad = false;
    }
    isProtected = std::count(tokens.begin(), tokens.end(), "PROTECTED") != 0;
    line.text = keyword;
    for (const std::string& token : tokens)
        line.text += " " + token;
    if (bad) {
        line.error = invalid; // the caller adds the line number
        return line;
    }
    if (start > end) {
        line.error = "region '" + name + "' starting location > ending location";
        return line;
    }
    if (end == 0xFFFFFFFFu) {
        line.error = "region '" + name + "' ending location must be below 0xffffffff";
        return line;
    }
    line.region = {{name,
                    kind,
                    start,
                    end,
                    isProtected,
                    kind == List::code ? codeBytes : 1u,
                    {{start, end - start + 1}}},
                   {}};
    return line;
}

bool sameSpace(List a, List b) {
    return (a == List::code) == (b == List::code);
}

// The list order of the error map and of the searches for an overlapped region.
int listOrder(List kind) {
    return kind == List::data ? 0 : kind == List::share ? 1 : kind == List::access ? 2 : 3;
}

// What the linker answers to a region, given those it accepted before.
std::optional<std::string> refusal(const Region& region, const std::vector<Region>& accepted) {
    for (const Region& known : accepted)
        if (known.name == region.name && !(known.list == List::share && region.list == List::share))
            return "duplicate definition of memory '" + region.name + "' ";
    const Region* overlapped = nullptr;
    for (const Region& known : accepted) {
        if (!sameSpace(known.list, region.list) ||
            std::max(known.start, region.start) > std::min(known.end, region.end))
            continue;
        if (!overlapped || listOrder(known.list) < listOrder(overlapped->list))
            overlapped = &known;
    }
    if (overlapped)
        return "memory '" + region.name + "' overlaps memory '" + overlapped->name + "' ";
    for (const Region& known : accepted)
        if (known.list == List::share && region.list == List::share && known.name == region.name &&
            known.end - known.start != region.end - region.start)
            return "inconsistent length definitions of SHAREBANK '" + region.name + "' ";
    return std::nullopt;
}

struct Section {
    std::string name;
    uint32_t flags;
    uint32_t size;
    uint32_t address = 0;
    bool isAbs() const { return (flags & STYP_ABS) != 0; }
    bool isCode() const { return (flags & STYP_TEXT) != 0; }
    List listOf() const {
        return isCode()              ? List::code
               : flags & STYP_SHARED ? List::share
               : flags & STYP_ACCESS ? List::access
                                     : List::data;
    }
};

std::string hexLength(uint32_t length) {
    return hexPrint(length, 4);
}

// A SECTION directive: the region its section is given (ROM= for code, RAM= for data).
struct Directive {
    std::string section;
    std::string region;
};

// A STACK directive: its size and the region RAM= names (empty: none).
struct Stack {
    uint32_t size;
    std::string region;
};

Region* named(std::vector<Region>& regions, List list, const std::string& name) {
    for (Region& region : regions)
        if (region.list == list && region.name == name)
            return &region;
    return nullptr;
}

std::string notDefined(const std::string& section, const std::string& region) {
    return "section '" + section + "' has a memory '" + region +
           "' which is not defined in the linker command file.";
}

// Every step of the placement in its order: absolute sections by name, the stack when RAM= names its
// region, the directed sections in directive order, otherwise the stack, the linker's table (4 bytes
// on a Core14 device without initialised data), then the rest largest first, of equal sizes the later
// name first. The first failure ends it.
class Placement {
public:
    Placement(std::vector<Region> regions, std::vector<Section> sections, std::vector<Directive> directives,
              std::optional<Stack> stack, bool byteAddressed)
        : cRegions(std::move(regions)), cSections(std::move(sections)), cDirectives(std::move(directives)),
          cStack(std::move(stack)), cByteAddressed(byteAddressed) {}

    Expected run() {
        std::sort(cSections.begin(), cSections.end(),
                  [](const Section& a, const Section& b) { return a.name < b.name; });
        for (const Section& section : cSections)
            if (section.isAbs() && !placeAbsolute(section))
                return failed();
        if (cStack && !cStack->region.empty() && !placeStack())
            return failed();
        for (const Directive& directive : cDirectives) {
            const Section& section = sectionNamed(directive.section);
            if (!section.isAbs() && !placeAssigned(section, directive.region))
                return failed();
        }
        if (cStack && cStack->region.empty() && !placeStack())
            return failed();
        if (!placeUnassigned({".cinit", STYP_TEXT, cByteAddressed ? 2u : 4u}))
            return failed();
        std::vector<Section> queue;
        for (const Section& section : cSections)
            if (!section.isAbs() && !directed(section.name))
                queue.push_back(section);
        std::stable_sort(queue.begin(), queue.end(), [](const Section& a, const Section& b) {
            return a.size != b.size ? a.size > b.size : a.name > b.name;
        });
        for (const Section& section : queue)
            if (!placeUnassigned(section))
                return failed();
        return {"", cRegions, false};
    }

private:
    Expected failed() const { return {cMessage, cRegions, true}; }

    const Section& sectionNamed(const std::string& name) const {
        return *std::find_if(cSections.begin(), cSections.end(),
                             [&](const Section& section) { return section.name == name; });
    }
    bool directed(const std::string& name) const {
        return std::any_of(cDirectives.begin(), cDirectives.end(),
                           [&](const Directive& directive) { return directive.section == name; });
    }
    const Directive* directiveOf(const std::string& name) const {
        for (const Directive& directive : cDirectives)
            if (directive.section == name)
                return &directive;
        return nullptr;
    }

    // Code on byte-addressed program memory starts on a whole instruction word; the linker's table is
    // no code.
    uint32_t alignmentOf(const Section& section) const {
        return cByteAddressed && section.isCode() && section.name != ".cinit" ? 2 : 1;
    }

    // Absolute: the named region, or the first region of the list, protected or not, that holds it free.
    bool placeAbsolute(const Section& section) {
        if (alignmentOf(section) == 2 && section.address % 2 != 0)
            return fail("Absolute code section '" + section.name + "' must start at a word-aligned address.");
        const Directive* directive = directiveOf(section.name);
        std::string where = "section '" + section.name + "' ";
        if (directive) {
            Region* region = named(cRegions, section.listOf(), directive->region);
            if (!region)
                return fail(notDefined(section.name, directive->region));
            where += "has a memory '" + directive->region + "' which ";
            if (region->holds(section.address, section.size)) {
                region->placeAt(section.name, section.address, section.size);
                return true;
            }
        } else {
            for (Region& region : cRegions)
                if (region.list == section.listOf() && region.holds(section.address, section.size)) {
                    region.placeAt(section.name, section.address, section.size);
                    return true;
                }
        }
        return fail(where + "can not fit the absolute section. Section '" + section.name +
                    "' start=" + hexLength(section.address) + ", length=" + hexLength(section.size) +
                    (directive ? "." : ""));
    }

    bool placeAssigned(const Section& section, const std::string& name) {
        Region* region = named(cRegions, section.listOf(), name);
        if (!region)
            return fail(notDefined(section.name, name));
        if (!region->fits(section.size, alignmentOf(section)))
            return fail("section '" + section.name + "' has a memory '" + name +
                        "' which can not fit the section. Section '" + section.name +
                        "' length=" + hexLength(section.size) + ".");
        region->place(section.name, section.size, alignmentOf(section));
        return true;
    }

    // The unprotected region of the list with the smallest largest hole that can take the section.
    bool placeUnassigned(const Section& section) {
        std::vector<Region*> candidates;
        for (Region& region : cRegions)
            if (region.list == section.listOf() && !region.isProtected && region.largestHole() != 0)
                candidates.push_back(&region);
        std::stable_sort(candidates.begin(), candidates.end(), [](const Region* a, const Region* b) {
            return a->largestHole() < b->largestHole();
        });
        for (Region* region : candidates)
            if (region->fits(section.size, alignmentOf(section))) {
                region->place(section.name, section.size, alignmentOf(section));
                return true;
            }
        return fail("section '" + section.name + "' can not fit the section. Section '" + section.name +
                    "' length=" + hexLength(section.size));
    }

    // A named stack region is looked for among the data banks, then the share and the access banks.
    bool placeStack() {
        Section stack{".stack", STYP_BSS, cStack->size};
        if (cStack->region.empty())
            return placeUnassigned(stack);
        for (List list : {List::data, List::share, List::access})
            if (named(cRegions, list, cStack->region)) {
                stack.flags = list == List::share    ? STYP_BSS | STYP_SHARED
                              : list == List::access ? STYP_BSS | STYP_ACCESS
                                                     : STYP_BSS;
                return placeAssigned(stack, cStack->region);
            }
        return fail("undefined DATABANK/SHAREBANK '" + cStack->region + "' for STACK. ");
    }

    bool fail(const std::string& message) {
        cMessage = message;
        return false;
    }

    std::vector<Region> cRegions;
    std::vector<Section> cSections;
    std::vector<Directive> cDirectives;
    std::optional<Stack> cStack;
    bool cByteAddressed;
    std::string cMessage;
};

std::string errorMapHex(uint32_t value) {
    return hexPrint(value, value <= 0xFFFFu ? 2 : value <= 0xFFFFFFu ? 3 : 4);
}

// The error map from its first group on: every region of each group with what was placed in it.
std::string errorMapGroups(const std::vector<Region>& regions) {
    std::string text;
    for (List kind : {List::code, List::share, List::data, List::access}) {
        text += std::string(keywordOf(kind)) + "S:\r\n";
        bool first = true;
        for (const Region& region : regions) {
            if (region.list != kind)
                continue;
            if (first)
                text += HEADINGS;
            first = false;
            std::vector<Placed> placed = region.placed;
            std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
                return std::tie(a.start, a.name) < std::tie(b.start, b.name);
            });
            std::string start = errorMapHex(region.start);
            std::string end = errorMapHex(region.end);
            if (placed.empty())
                text += row(region.name, start, end, "", "", "");
            for (size_t k = 0; k < placed.size(); ++k)
                text += row(k == 0 ? region.name : "", k == 0 ? start : "", k == 0 ? end : "", placed[k].name,
                            errorMapHex(placed[k].start), errorMapHex(placed[k].size * region.perLocation));
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

struct Case {
    uint16_t device;
    std::string commands;
    std::vector<Section> sections;
    Expected expected;
};

Case randomCase(unsigned seed) {
    std::mt19937 random(seed);
    Case c;
    const bool byteAddressed = seed % 3 == 0;
    c.device = byteAddressed ? CORE16E : CORE14;
    std::vector<Region> accepted;
    int lines = 1 + static_cast<int>(random() % 7);
    for (int number = 1; number <= lines; ++number) {
        Line line = randomLine(random, number, byteAddressed ? 1 : 2);
        c.commands += line.text + "\n";
        if (line.error) {
            c.expected.message = *line.error;
            if (c.expected.message.rfind("Invalid attributes for ", 0) == 0)
                c.expected.message += std::to_string(number) + "'";
            return c;
        }
        if (std::optional<std::string> refused = refusal(line.region, accepted)) {
            c.expected.message = *refused;
            return c;
        }
        accepted.push_back(line.region);
    }
    int count = static_cast<int>(random() % 6);
    for (int k = 0; k < count; ++k) {
        static const uint32_t dataFlags[] = {STYP_BSS, STYP_BSS, STYP_BSS | STYP_SHARED,
                                             STYP_BSS | STYP_ACCESS};
        // Mostly sections of the lists that have regions, so that many links succeed.
        uint32_t flags = random() % 2 == 0 ? STYP_TEXT : dataFlags[random() % 4];
        List list = Section{"", flags, 0}.listOf();
        bool listed = std::any_of(accepted.begin(), accepted.end(),
                                  [&](const Region& region) { return region.list == list; });
        if (!listed && random() % 4 != 0)
            continue;
        uint32_t size = random() % 8 == 0 ? 0 : static_cast<uint32_t>(random() % 24 + 1);
        std::string name = (flags & STYP_TEXT ? ".c" : ".u") + std::to_string(k);
        uint32_t address = 0;
        if (random() % 3 == 0) {
            // Absolute: in or near a region of its list, often at its edges.
            flags |= STYP_ABS;
            address = gridValue(random) + static_cast<uint32_t>(random() % 3) - 1;
            name = (flags & STYP_TEXT ? ".a" : ".v") + std::to_string(k);
            for (const Region& region : accepted)
                if (region.list == list && random() % 2 == 0)
                    address = random() % 2 ? region.start + static_cast<uint32_t>(random() % 4)
                                           : region.end - static_cast<uint32_t>(random() % 4);
        }
        c.sections.push_back({name, flags, flags & STYP_TEXT ? size * 2 : size, address});
    }
    std::vector<Directive> directives;
    for (const Section& section : c.sections) {
        if (random() % 3 != 0)
            continue;
        // Mostly a region of the section's memory, of its own list or another; sometimes none declared.
        std::vector<std::string> names{"zz"};
        for (const Region& known : accepted)
            if ((known.list == List::code) == section.isCode())
                names.push_back(known.name);
        std::string region =
            names.size() == 1 || random() % 10 == 0 ? names[0] : names[1 + random() % (names.size() - 1)];
        bool rom = section.isCode();
        c.commands += "SECTION NAME=" + section.name + (rom ? " ROM=" : " RAM=") + region + "\n";
        bool declared = std::any_of(accepted.begin(), accepted.end(), [&](const Region& known) {
            return known.name == region && (known.list == List::code) == rom;
        });
        if (!declared) {
            c.expected.message =
                std::string(rom ? "undefined CODEPAGE '" : "undefined DATABANK/SHAREBANK '") + region +
                "' for SECTION '" + section.name + "' ";
            return c;
        }
        directives.push_back({section.name, region});
    }
    std::optional<Stack> stack;
    if (random() % 3 == 0) {
        stack = Stack{static_cast<uint32_t>(random() % 0x20), ""};
        if (!accepted.empty() && random() % 2 == 0)
            stack->region = accepted[random() % accepted.size()].name;
        c.commands += "STACK SIZE=" + std::to_string(stack->size) +
                      (stack->region.empty() ? "" : " RAM=" + stack->region) + "\n";
        bool declared =
            stack->region.empty() || std::any_of(accepted.begin(), accepted.end(), [&](const Region& known) {
                return known.name == stack->region && known.list != List::code;
            });
        if (!declared) {
            c.expected.message = "undefined DATABANK/SHAREBANK '" + stack->region + "' for STACK. ";
            return c;
        }
    }
    c.expected = Placement(accepted, c.sections, directives, stack, byteAddressed).run();
    return c;
}

CoffBuilder objectOf(const std::vector<Section>& sections, uint16_t device) {
    CoffBuilder b = objectFor("m.o", device);
    for (const Section& s : sections) {
        if (s.flags & STYP_BSS)
            b.bssSection(s.name, s.flags, s.address, s.size);
        else
            b.section(s.name, s.flags, s.address, std::vector<uint8_t>(s.size, 0));
    }
    return b;
}

} // namespace

// 800 seeds in shards, so that they run side by side and a build with the sanitizers stays within a
// test's time.
constexpr unsigned kSeedsPerShard = 200;

class LinkRegionModelShard : public testing::TestWithParam<unsigned> {};

TEST_P(LinkRegionModelShard, RandomCommandFilesEndAsTheirRegionsSay) {
    const unsigned first = GetParam() * kSeedsPerShard + 1;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
        Case c = randomCase(seed);
        LinkDir dir;
        ProgramRun run = dir.linkObjects({objectOf(c.sections, c.device)}, c.commands, {"/m", "t.map"});
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + c.commands);
        const Expected& expected = c.expected;
        expectLinkEnding(dir, run, expected.message);
        if (HasFatalFailure())
            return;
        if (!expected.message.empty()) {
            if (expected.placementFailed) {
                std::string map = dir.text("t.map");
                std::string::size_type groups = map.find("CODEPAGES:");
                ASSERT_NE(groups, std::string::npos) << map;
                EXPECT_EQ(map.substr(groups), errorMapGroups(expected.regions));
            } else {
                EXPECT_FALSE(dir.has("t.map"));
            }
            continue;
        }
        std::unique_ptr<Coff> out = dir.read();
        ASSERT_TRUE(out);
        for (const Region& region : expected.regions)
            for (const Placed& placed : region.placed)
                EXPECT_EQ(out->cScnHdr.at(placed.name).s_paddr, placed.start)
                    << placed.name << " in " << region.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LinkRegionModelShard, testing::Range(0u, 4u));

TEST(LinkRegionModel, TheSeedsReachEveryEnding) {
    int refused = 0, placedAll = 0, notPlaced = 0;
    for (unsigned seed = 1; seed <= 4 * kSeedsPerShard; ++seed) {
        const Expected& expected = randomCase(seed).expected;
        if (expected.message.empty())
            ++placedAll;
        else if (expected.placementFailed)
            ++notPlaced;
        else
            ++refused;
    }
    EXPECT_GT(refused, 200);
    EXPECT_GT(placedAll, 40);
    EXPECT_GT(notPlaced, 100);
}
