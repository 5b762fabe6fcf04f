// Crowded links: many small sections of every kind, absolute ones that cut the regions into many holes,
// empty sections, sections of one name in two objects (following each other, or laid over each other),
// and up to a dozen regions of each list, some protected. A small model of our own places everything in
// the linker's order (absolute by name, directed in directive order, the stack and .cinit, the rest
// largest first, ROM images last), region by region with best fit over the free holes in list order, and
// knows each section's address in the executable or the message of the first placement that fails.
#include "LinkRun.h"
#include "RegionHoles.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

// Traits that change what the model computes: the size of images and of .cinit, the alignment of
// code and the bytes a program location holds.
struct Core {
    uint16_t device;
    uint32_t codeBytes; // bytes per program location
    bool doubledImages; // 12- and 14-bit words: one word per data byte
    bool byteAddressed; // code starts on an even location
    bool longTable;     // .cinit entries of 12 bytes
};

// A seed picks its core by seed modulo 4, so consecutive seeds go through all four; seed 1 gives
// CORE12 and seed 4 gives CORE14.
const Core CORES[] = {{CORE14, 2, true, false, false},
                      {CORE12, 2, true, false, false},
                      {CORE16, 2, false, false, false},
                      {CORE16E, 1, false, true, true}};

using Region = RegionHoles;

// The order matters: flags() uses the enumerator as an index into KINDS, and randomSection draws
// it as a number from 0 to 3.
enum class Kind { code, romdata, idata, udata };

struct Section {
    std::string name;
    Kind kind;
    List list;                     // of a data section: where its flags send it
    uint32_t sizeA;                // bytes in the first object
    std::optional<uint32_t> sizeB; // bytes in the second object, when it has the section too
    bool overlay = false;
    std::optional<uint32_t> absStart;

    // Bytes the linked section takes. Parts of 4 and 6 bytes make 10 when they follow each other,
    // but 6 when overlaid, since the larger part covers the other.
    uint32_t size() const {
        if (!sizeB)
            return sizeA;
        return overlay ? std::max(sizeA, *sizeB) : sizeA + *sizeB;
    }
    bool isProgram() const { return kind == Kind::code || kind == Kind::romdata; }
    // Both objects get these same flags for a section. Program sections keep List::data in `list`,
    // so they gain neither the shared nor the access flag.
    uint32_t flags() const {
        static const uint32_t KINDS[] = {STYP_TEXT, STYP_ROMDATA, STYP_DATA, STYP_BSS};
        uint32_t flags = KINDS[static_cast<int>(kind)];
        if (list == List::share)
            flags |= STYP_SHARED;
        if (list == List::access)
            flags |= STYP_ACCESS;
        if (overlay)
            flags |= STYP_OVERLAY;
        if (absStart)
            flags |= STYP_ABS;
        return flags;
    }
};

struct Directive {
    std::string section;
    std::string region;
    bool rom;
};

// After a failure `starts` still holds what was placed before it, but the test compares starts
// only when `message` is empty.
struct Expected {
    std::string message;                    // empty: success
    std::map<std::string, uint32_t> starts; // of every section whose start the model knows
};

std::string hex4(uint32_t value) {
    return hexPrint(value, 4);
}

// Replays one link on its own copy of the regions. Every placement cuts the holes that later ones
// see, so an object is good for a single run().
class Model {
public:
    Model(const Core& core, std::vector<Region> regions, std::vector<Section> sections,
          std::vector<Directive> directives, std::optional<std::pair<uint32_t, std::string>> stack)
        : cCore(core), cRegions(std::move(regions)), cSections(std::move(sections)),
          cDirectives(std::move(directives)), cStack(std::move(stack)) {
        // Absolute sections are placed in this order, and the queue of the rest starts from it.
        // Names are unique, so the unstable sort still gives one definite order.
        std::sort(cSections.begin(), cSections.end(),
                  [](const Section& a, const Section& b) { return a.name < b.name; });
    }

    Expected run() {
        if (!placeAll())
            cOut.message = cMessage;
        return cOut;
    }

private:
    // Stops at the first placement that fails, leaving its message in cMessage. The order of the
    // steps is part of the expected result: moving one changes the holes the next finds, and so
    // the addresses or which message comes first.
    bool placeAll() {
        for (const Section& s : cSections)
            if (s.absStart && !placeAbsolute(s))
                return false;
        // A stack with a named region goes before the directives; one without waits until they are
        // done, but still comes before .cinit.
        if (cStack && !cStack->second.empty() && !placeStack())
            return false;
        // Images are not in cSections, so a directive that names one is recognised through this
        // set.
        std::set<std::string> images;
        for (const Section& s : cSections)
            if (s.kind == Kind::idata)
                images.insert(s.name + "_i");
        for (const Directive& d : cDirectives) {
            const Section* s = find(d.section);
            // An absolute section with a directive was already placed by placeAbsolute, which
            // looks the directive up itself; placing it here again would take its space twice.
            if (s && !s->absStart) {
                if (!placeAssigned(s->name, listOf(*s), d.region, s->size(), alignmentOf(*s)))
                    return false;
            } else if (!s && images.count(d.section)) {
                if (!placeImage(d.section))
                    return false;
            }
        }
        if (cStack && cStack->second.empty() && !placeStack())
            return false;
        // The table is placed even when no section needs an entry, because tableSize() is then
        // still 2 bytes, or 4 with doubled images.
        if (!placeUnassigned(".cinit", List::code, tableSize(), 1))
            return false;
        struct Queued {
            std::string name;
            uint32_t size;
            bool image;
        };
        std::vector<Queued> queue;
        for (const Section& s : cSections) {
            if (!s.absStart && !directed(s.name))
                queue.push_back({s.name, s.size(), false});
            // The image is queued apart from its data section, so it is placed here even when that
            // section is absolute or directed. Its size counts as 0, which puts it behind every
            // section that has bytes; empty sections tie with images and mix with them in reverse
            // name order.
            if (s.kind == Kind::idata && !directed(s.name + "_i"))
                queue.push_back({s.name + "_i", 0, true});
        }
        // Largest first; of equal sizes the later entry first.
        std::reverse(queue.begin(), queue.end());
        // The sort must be stable to keep the reversed order among equals: .a of 4 bytes, .b of 8
        // and .c of 4 come out as .b, .c, .a.
        std::stable_sort(queue.begin(), queue.end(),
                         [](const Queued& a, const Queued& b) { return a.size > b.size; });
        for (const Queued& q : queue) {
            if (q.image) {
                if (!placeImage(q.name))
                    return false;
                continue;
            }
            // The lookup can't fail, as entries that are not images take their names from
            // cSections.
            const Section& s = *find(q.name);
            if (!placeUnassigned(s.name, listOf(s), s.size(), alignmentOf(s)))
                return false;
        }
        return true;
    }

    const Section* find(const std::string& name) const {
        for (const Section& s : cSections)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    const Directive* directiveOf(const std::string& name) const {
        for (const Directive& d : cDirectives)
            if (d.section == name)
                return &d;
        return nullptr;
    }
    bool directed(const std::string& name) const { return directiveOf(name) != nullptr; }
    static List listOf(const Section& s) { return s.isProgram() ? List::code : s.list; }
    // Only code on a byte-addressed core needs an even start; romdata there may start on an odd
    // location.
    uint32_t alignmentOf(const Section& s) const {
        return cCore.byteAddressed && s.kind == Kind::code ? 2 : 1;
    }
    uint32_t imageSize(uint32_t n) const { return cCore.doubledImages ? 2 * n : n; }
    // Empty initialized sections get no entry. With two that have bytes, CORE14 gives 2 * (6 * 2 +
    // 2) = 28 bytes and CORE16E gives 12 * 2 + 2 = 26.
    uint32_t tableSize() const {
        uint32_t entries = 0;
        for (const Section& s : cSections)
            if (s.kind == Kind::idata && s.size() != 0)
                ++entries;
        return imageSize((cCore.longTable ? 12 : 6) * entries + 2);
    }

    // A region of the right name in another list does not count, which is how a directive across
    // lists ends in the "not defined" message. The pointer stays valid because cRegions does not
    // grow or shrink after construction.
    Region* named(List list, const std::string& name) {
        for (Region& r : cRegions)
            if (r.list == list && r.name == name)
                return &r;
        return nullptr;
    }
    // Returns false so that a placement can report and give up in one statement.
    bool fail(const std::string& message) {
        cMessage = message;
        return false;
    }
    // Without a start nothing is entered, and the test then makes no check of that section's
    // address.
    void record(const std::string& section, std::optional<uint32_t> start) {
        if (start)
            cOut.starts[section] = *start;
    }

    // The alignment check comes first, so an odd code address is reported even when the region is
    // undefined or too small. A directive limits the search to its region; otherwise the first
    // region of the list that holds the whole span takes it.
    bool placeAbsolute(const Section& s) {
        const uint32_t at = *s.absStart;
        const uint32_t length = s.size();
        if (alignmentOf(s) == 2 && at % 2 != 0)
            return fail("Absolute code section '" + s.name + "' must start at a word-aligned address.");
        const std::string span = "Section '" + s.name + "' start=" + hex4(at) + ", length=" + hex4(length);
        if (const Directive* d = directiveOf(s.name)) {
            Region* r = named(listOf(s), d->region);
            if (!r)
                return fail("section '" + s.name + "' has a memory '" + d->region +
                            "' which is not defined in the linker command file.");
            if (!r->holds(at, length))
                return fail("section '" + s.name + "' has a memory '" + d->region +
                            "' which can not fit the absolute section. " + span + ".");
            r->placeAt(at, length);
            record(s.name, at);
            return true;
        }
        // Protected regions are not skipped here, unlike in placeUnassigned: an absolute address
        // may lie in one without a directive.
        for (Region& r : cRegions)
            if (r.list == listOf(s) && r.holds(at, length)) {
                r.placeAt(at, length);
                record(s.name, at);
                return true;
            }
        // Unlike the message for a directed section, this one has no full stop after the length.
        return fail("section '" + s.name + "' can not fit the absolute section. " + span);
    }

    // Looks at the named region alone, protected or not, with no fallback to another when it is
    // full. Also used for the stack and for directed images.
    bool placeAssigned(const std::string& name, List list, const std::string& region, uint32_t length,
                       uint32_t alignment) {
        Region* r = named(list, region);
        if (!r)
            return fail("section '" + name + "' has a memory '" + region +
                        "' which is not defined in the linker command file.");
        if (!r->fits(length, alignment))
            return fail("section '" + name + "' has a memory '" + region +
                        "' which can not fit the section. Section '" + name + "' length=" + hex4(length) +
                        ".");
        record(name, r->place(length, alignment));
        return true;
    }

    // Tries the regions from the smallest largest hole upwards and takes the first that fits. With
    // largest holes of 24, 8 and 8, a section that fits in 8 goes to the first of the two 8s.
    // Holes are measured afresh at each call, since the last placement may have changed the order.
    bool placeUnassigned(const std::string& name, List list, uint32_t length, uint32_t alignment) {
        std::vector<Region*> candidates;
        // Full regions are no candidates even for an empty section, so a section of length 0 fails
        // too once every unprotected region of its list is full.
        for (Region& r : cRegions)
            if (r.list == list && !r.isProtected && r.largestHole() != 0)
                candidates.push_back(&r);
        // Stability keeps regions that tie in the order of the command file.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Region* a, const Region* b) {
            return a->largestHole() < b->largestHole();
        });
        for (Region* r : candidates)
            if (r->fits(length, alignment)) {
                record(name, r->place(length, alignment));
                return true;
            }
        return fail("section '" + name + "' can not fit the section. Section '" + name +
                    "' length=" + hex4(length));
    }

    // Takes the "_i" off to find the data section, which must exist: callers pass only names built
    // from initialized sections. The image always goes to program memory, whatever list its data
    // lies in.
    bool placeImage(const std::string& image) {
        const Section* data = find(image.substr(0, image.size() - 2));
        const uint32_t length = imageSize(data->size());
        if (const Directive* d = directiveOf(image))
            return placeAssigned(image, List::code, d->region, length, 1);
        return placeUnassigned(image, List::code, length, 1);
    }

    // A named region is looked for in the data, share and access lists in turn; without a name the
    // stack is placed like any undirected data section.
    bool placeStack() {
        const auto& [size, region] = *cStack;
        if (region.empty())
            return placeUnassigned(".stack", List::data, size, 1);
        for (List list : {List::data, List::share, List::access})
            if (named(list, region))
                return placeAssigned(".stack", list, region, size, 1);
        return fail("undefined DATABANK/SHAREBANK '" + region + "' for STACK. ");
    }

    Core cCore;
    std::vector<Region> cRegions;
    std::vector<Section> cSections;
    std::vector<Directive> cDirectives;
    std::optional<std::pair<uint32_t, std::string>> cStack;
    std::string cMessage;
    Expected cOut;
};

struct Case {
    Core core;
    std::string commands;
    std::vector<CoffBuilder> objects;
    Expected expected;
};

// Takes the generator's raw numbers modulo n instead of using a standard distribution, whose
// results may differ between libraries; a seed thus means the same case everywhere. n must not be
// 0.
class Draw {
public:
    explicit Draw(unsigned seed) : cRandom(seed) {}
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(cRandom() % n); }
    // True about once in n draws.
    bool chance(uint32_t n) { return below(n) == 0; }

private:
    std::mt19937 cRandom;
};

// Regions of each list side by side in their address space, with gaps now and then; few sizes, so that
// many regions tie on their largest hole.
std::vector<Region> randomRegions(Draw& draw, const Core& core) {
    std::vector<Region> regions;
    // One cursor for program memory and one shared by the three data lists, so that regions of
    // different data lists do not overlap.
    uint32_t next[2] = {0, 0x20};
    for (List list : {List::code, List::data, List::share, List::access}) {
        // At least one program region, up to ten; the data list gets 0 to 9 and the other two 0 to
        // 4, so a list may be empty.
        uint32_t count = list == List::code ? 1 + draw.below(10) : draw.below(list == List::data ? 10 : 5);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t& at = next[list == List::code ? 0 : 1];
            if (draw.chance(3))
                at += draw.below(5);
            uint32_t size = (1 + draw.below(6)) * 8;
            if (draw.chance(6))
                size = 1 + draw.below(7);
            bool isProtected = draw.chance(6);
            // The letter follows the list, as in "p0" or "d3", so no two regions share a name. The
            // index relies on List counting code, data, share, access from 0.
            std::string name = std::string(1, "pdsa"[static_cast<int>(list)]) + std::to_string(k);
            regions.push_back({name,
                               list,
                               at,
                               at + size - 1,
                               isProtected,
                               list == List::code ? core.codeBytes : 1u,
                               {{at, size}}});
            at += size;
        }
    }
    return regions;
}

// Written in vector order, because the model settles ties by that order and the linker must read
// the regions in the same one.
std::string regionLines(const std::vector<Region>& regions) {
    std::string text;
    for (const Region& r : regions)
        text += std::string(keywordOf(r.list)) + " NAME=" + r.name + " START=" + hexText(r.start) +
                " END=" + hexText(r.end) + (r.isProtected ? " PROTECTED" : "") + "\n";
    return text;
}

// A name of its own for every section, in an order that mixes the kinds.
std::string sectionName(Draw& draw, std::set<std::string>& used) {
    // Draws again until the name is new. One to three letters of six give 258 names, far more than
    // the 31 sections a case can have, so the loop ends. No name contains an underscore, so none
    // can be mistaken for an image.
    for (;;) {
        std::string name = ".";
        uint32_t letters = 1 + draw.below(3);
        for (uint32_t k = 0; k < letters; ++k)
            name += static_cast<char>('a' + draw.below(6));
        if (used.insert(name).second)
            return name;
    }
}

// Null when the list has no region; otherwise a pointer into `regions`, which must not change
// while it is used.
const Region* someRegion(Draw& draw, const std::vector<Region>& regions, List list) {
    std::vector<const Region*> of;
    for (const Region& r : regions)
        if (r.list == list)
            of.push_back(&r);
    if (of.empty())
        return nullptr;
    return of[draw.below(static_cast<uint32_t>(of.size()))];
}

Section randomSection(Draw& draw, const Core& core, const std::vector<Region>& regions,
                      std::set<std::string>& used) {
    Section s;
    s.name = sectionName(draw, used);
    s.kind = static_cast<Kind>(draw.below(4));
    s.list = List::data;
    if (!s.isProgram() && draw.chance(4))
        s.list = draw.chance(2) ? List::share : List::access;
    // Few sizes, so that sections tie; now and then an empty one or an odd byte count.
    static const uint32_t SIZES[] = {0, 1, 2, 2, 4, 4, 4, 6, 8, 8, 12, 16};
    s.sizeA = SIZES[draw.below(static_cast<uint32_t>(std::size(SIZES)))];
    // Three times in four an odd code size is made even; the rest stay odd on purpose.
    if (s.kind == Kind::code && s.sizeA % 2 != 0 && !draw.chance(4))
        ++s.sizeA;
    if (draw.chance(4)) {
        s.overlay = draw.chance(2);
        s.sizeB = SIZES[draw.below(static_cast<uint32_t>(std::size(SIZES)))];
    } else if (draw.chance(10)) {
        s.overlay = true;
    }
    // Parts that follow each other start on whole locations: in program memory of two bytes a location
    // they are kept even, so that they fill the section they make.
    if (s.sizeB && !s.overlay && s.isProgram() && core.codeBytes == 2) {
        s.sizeA += s.sizeA % 2;
        *s.sizeB += *s.sizeB % 2;
    }
    // Sections that two objects lay one after the other are never absolute; only overlaid ones or
    // those of a single object are.
    if (draw.chance(9) && (s.overlay || !s.sizeB)) {
        // In or at the edges of a region of its list, so that it cuts a hole into two.
        uint32_t at = draw.below(0x40);
        if (const Region* r = someRegion(draw, regions, s.isProgram() ? List::code : s.list)) {
            // The offset runs from 0 to the region's length inclusive. For a region from 0x10 to
            // 0x17 the address can be 0x18, just past the end, which this region must refuse.
            uint32_t into = draw.below(r->end - r->start + 2);
            at = r->start + into;
        }
        // One odd code address in eight is kept, to reach the word-alignment message on the
        // byte-addressed core. The decrement can't wrap, as an odd address is at least 1.
        if (s.kind == Kind::code && at % 2 != 0 && !draw.chance(8))
            --at;
        s.absStart = at;
    }
    return s;
}

// Builds the command file, the objects and the expected result from the same draws. Any added,
// removed or reordered draw changes what every later one yields, and so the cases behind the
// seeds.
Case randomCase(unsigned seed) {
    Draw draw(seed);
    Case c{CORES[seed % std::size(CORES)], "", {}, {}};
    std::vector<Region> regions = randomRegions(draw, c.core);
    c.commands = regionLines(regions);
    std::set<std::string> used{".cinit", ".stack"};
    std::vector<Section> sections;
    uint32_t count = 4 + draw.below(28);
    for (uint32_t k = 0; k < count; ++k)
        sections.push_back(randomSection(draw, c.core, regions, used));

    std::vector<Directive> directives;
    for (const Section& s : sections) {
        if (!draw.chance(5))
            continue;
        // Mostly a region of the section's own list; sometimes, for data, a region of another.
        List list = s.isProgram() ? List::code : s.list;
        // The new list may be the section's own again; if it is not, the model expects the region
        // to be reported as not defined.
        if (!s.isProgram() && draw.chance(5))
            list = static_cast<List>(1 + draw.below(3));
        // The directive may name the image instead of the data section, which then stays
        // undirected; an image needs a program region.
        std::string name = s.kind == Kind::idata && draw.chance(3) ? s.name + "_i" : s.name;
        if (name != s.name)
            list = List::code;
        const Region* r = someRegion(draw, regions, list);
        if (!r)
            continue;
        bool rom = list == List::code;
        // The vector and the command text grow together, since the model must follow the
        // directives in the order the linker reads them.
        directives.push_back({name, r->name, rom});
        c.commands += "SECTION NAME=" + name + (rom ? " ROM=" : " RAM=") + r->name + "\n";
        // Now and then the image of a directed section gets a directive of its own, later in the file.
        if (s.kind == Kind::idata && name == s.name && draw.chance(3))
            if (const Region* page = someRegion(draw, regions, List::code)) {
                directives.push_back({s.name + "_i", page->name, true});
                c.commands += "SECTION NAME=" + s.name + "_i ROM=" + page->name + "\n";
            }
    }
    std::optional<std::pair<uint32_t, std::string>> stack;
    if (draw.chance(3)) {
        stack = std::make_pair(draw.below(12), std::string());
        if (draw.chance(2)) {
            List list = static_cast<List>(1 + draw.below(3));
            // If the drawn list has no region, the name stays empty and the stack is placed as an
            // undirected one.
            if (const Region* r = someRegion(draw, regions, list))
                stack->second = r->name;
        }
        c.commands += "STACK SIZE=" + std::to_string(stack->first) +
                      (stack->second.empty() ? "" : " RAM=" + stack->second) + "\n";
    }

    CoffBuilder a = objectFor("a.o", c.core.device);
    CoffBuilder b = objectFor("b.o", c.core.device);
    bool second = false;
    for (const Section& s : sections) {
        // Uninitialized sections carry only a size, the others real bytes. A section without an
        // absolute start gets address 0 and no STYP_ABS flag.
        auto add = [&](CoffBuilder& object, uint32_t size) {
            if (s.kind == Kind::udata)
                object.bssSection(s.name, s.flags(), s.absStart.value_or(0), size);
            else
                object.section(s.name, s.flags(), s.absStart.value_or(0), std::vector<uint8_t>(size, 0x5A));
        };
        add(a, s.sizeA);
        if (s.sizeB) {
            add(b, *s.sizeB);
            second = true;
        }
    }
    c.objects.push_back(a);
    // The second object is linked only when some section has a part in it.
    if (second)
        c.objects.push_back(b);
    c.expected = Model(c.core, regions, sections, directives, stack).run();
    return c;
}

} // namespace

// 600 seeds in shards, so that a build with the sanitizers stays well within a test's time.
constexpr unsigned kSeedsPerShard = 75;
constexpr unsigned kShards = 8;

class LinkBestFitModelShard : public testing::TestWithParam<unsigned> {};

TEST_P(LinkBestFitModelShard, CrowdedLinksPlaceEverySectionAsTheModelDoes) {
    // Shard 0 runs seeds 1 to 75 and shard 7 seeds 526 to 600, so the shards neither overlap nor
    // leave a gap.
    const unsigned first = GetParam() * kSeedsPerShard + 1;
    for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
        Case c = randomCase(seed);
        LinkDir dir;
        ProgramRun run = dir.linkObjects(c.objects, c.commands);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + c.commands);
        expectLinkEnding(dir, run, c.expected.message);
        // A fatal failure inside a helper returns only from the helper, so the test has to check
        // for it and stop.
        if (HasFatalFailure())
            return;
        if (!c.expected.message.empty())
            continue;
        std::unique_ptr<Coff> out = dir.read();
        ASSERT_TRUE(out);
        for (const auto& [name, start] : c.expected.starts) {
            auto header = out->cScnHdr.find(name);
            // Must be fatal, because the next line dereferences the iterator.
            ASSERT_NE(header, out->cScnHdr.end()) << name;
            EXPECT_EQ(header->second.s_paddr, start) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LinkBestFitModelShard, testing::Range(0u, kShards));

// Runs the model alone, without the linker, to show that the seeds still lead to each kind of
// ending. The searched texts tell the kinds apart by their wording; messages about undefined
// regions or misaligned code match none and are not counted.
TEST(LinkBestFitModel, TheSeedsReachEveryEnding) {
    int placed = 0, absoluteRefused = 0, assignedRefused = 0, unassignedRefused = 0;
    for (unsigned seed = 1; seed <= kShards * kSeedsPerShard; ++seed) {
        const std::string& message = randomCase(seed).expected.message;
        if (message.empty())
            ++placed;
        else if (message.find("absolute section") != std::string::npos)
            ++absoluteRefused;
        else if (message.find("' which can not fit the section.") != std::string::npos)
            ++assignedRefused;
        else if (message.find("' can not fit the section.") != std::string::npos)
            ++unassignedRefused;
    }
    // Lower bounds out of 600 cases: a change to the draws that makes one ending rare fails here,
    // rather than quietly thinning what the sharded test covers.
    EXPECT_GT(placed, 60);
    EXPECT_GT(absoluteRefused, 20);
    EXPECT_GT(assignedRefused, 20);
    EXPECT_GT(unassignedRefused, 20);
}
