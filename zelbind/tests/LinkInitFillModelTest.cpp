// Initialised data and fill sections, held against a model of our own that places every section the way
// the linker must (free holes in list order, best fit, the order of the phases), so that it knows the exact
// address of every ROM image, of the .cinit table and of every free hole left: the table's bytes, each
// image's words, the fill sections' names, addresses, sizes and contents, the fill warnings, the section
// numbering and the map file's rows and usage runs follow from it. A link the model expects to fail must
// fail with the model's message and leave no executable.
#include "LinkRun.h"

#include "UtMisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Core {
    const char* name;
    uint16_t device;
    uint32_t romWidth;
    uint16_t retlw; // RETLW opcode for 12- and 14-bit program words, else 0
    bool longTable;
};

const Core CORES[] = {{"Core14", CORE14, 14, 0x3400, false},
                      {"Core12", CORE12, 12, 0x0800, false},
                      {"Core16", CORE16, 16, 0, false},
                      {"Core16E", CORE16E, 8, 0, true}};

uint32_t bytesPerLocation(const Core& core) {
    return (core.romWidth + 7) / 8;
}

bool wordsPerByte(const Core& core) {
    return (core.romWidth & 7u) != 0;
}

enum class Kind { code, romdata, idata, udata };

struct Section {
    std::string name;
    Kind kind;
    Bytes bytes; // contents; for udata only the size counts
    std::optional<uint32_t> absStart;
};

struct RegionDecl {
    bool program;
    std::string name;
    uint32_t start, end;
    std::string fill; // as written in the command file; empty: none
    bool isProtected = false;
};

struct Directive {
    std::string name, rom, ram;
};

struct Link {
    const Core* core;
    std::vector<RegionDecl> regions;
    std::vector<Directive> directives;
    std::vector<std::vector<Section>> objects;
};

std::string hex4(uint32_t value) {
    return hexPrint(value, 4);
}

// ------------------------------------------------------------------------------------------- the model

struct Hole {
    uint32_t start, size; // locations
};

struct Region {
    RegionDecl decl;
    uint32_t bytesPerLocation;
    std::vector<Hole> holes;
    std::map<std::string, uint32_t> placed; // section -> start

    uint32_t locs(uint32_t length) const { return (length + bytesPerLocation - 1) / bytesPerLocation; }

    void sortHoles() {
        std::stable_sort(holes.begin(), holes.end(),
                         [](const Hole& a, const Hole& b) { return a.size < b.size; });
    }

    static uint32_t aligned(uint32_t at, uint32_t alignment) {
        return (at + alignment - 1) / alignment * alignment;
    }

    bool fitsIn(const Hole& h, uint32_t length, uint32_t alignment) const {
        uint64_t start = aligned(h.start, alignment);
        return start + locs(length) <= uint64_t{h.start} + h.size;
    }

    bool canFit(uint32_t length, uint32_t alignment) const {
        if (length == 0)
            return true;
        return std::any_of(holes.begin(), holes.end(),
                           [&](const Hole& h) { return fitsIn(h, length, alignment); });
    }

    std::optional<size_t> holding(uint32_t start, uint32_t length) const {
        for (size_t k = 0; k < holes.size(); ++k)
            if (start >= holes[k].start &&
                uint64_t{start} + locs(length) <= uint64_t{holes[k].start} + holes[k].size)
                return k;
        return std::nullopt;
    }

    bool canFitAt(uint32_t start, uint32_t length) const { return length == 0 || holding(start, length); }

    uint32_t largestHole() const {
        uint32_t largest = 0;
        for (const Hole& h : holes)
            largest = std::max(largest, h.size);
        return largest * bytesPerLocation;
    }

    void split(size_t k, uint32_t start, uint32_t length) {
        Hole h = holes[k];
        holes.erase(holes.begin() + static_cast<long>(k));
        if (length == 0) {
            holes.push_back(h);
            return;
        }
        const uint32_t end = start + locs(length);
        if (start > h.start)
            holes.push_back({h.start, start - h.start});
        if (end < h.start + h.size)
            holes.push_back({end, h.start + h.size - end});
    }

    // A zero-length section in a region without holes gets no start the model can know.
    void allocate(const std::string& name, uint32_t length, uint32_t alignment) {
        sortHoles();
        for (size_t k = 0; k < holes.size(); ++k)
            if (length == 0 || fitsIn(holes[k], length, alignment)) {
                const uint32_t start = aligned(holes[k].start, alignment);
                placed[name] = start;
                split(k, start, length);
                return;
            }
        placed[name] = UINT32_MAX; // no hole: a start of its own
    }

    void allocateAbs(const std::string& name, uint32_t start, uint32_t length) {
        sortHoles();
        placed[name] = start;
        if (length == 0) {
            if (!holes.empty())
                split(0, start, 0);
            return;
        }
        split(*holding(start, length), start, length);
    }
};

struct Expected {
    bool ok = true;
    std::string message;
    std::map<std::string, uint32_t> start;
    std::map<std::string, Bytes> contents; // program-memory sections as stored, data as written
    std::map<std::string, uint32_t> size;
    std::map<std::string, bool> program;
    std::map<std::string, std::string> type; // map text
    std::vector<std::string> order;          // section numbering
    std::map<std::string, int> warnings;     // fill warnings by region
};

class Model {
public:
    explicit Model(const Link& link) : link(link), core(*link.core) {}

    Expected run() {
        if (!directivesNameRegions())
            return failed();
        for (const RegionDecl& d : link.regions)
            (d.program ? pages : banks)
                .push_back({d, d.program ? bytesPerLocation(core) : 1, {{d.start, d.end - d.start + 1}}, {}});
        for (const auto& object : link.objects)
            for (const Section& s : object)
                sections[s.name] = &s;
        if (!place())
            return failed();
        buildContents();
        return out;
    }

private:
    const Link& link;
    const Core& core;
    std::vector<Region> pages, banks;
    std::map<std::string, const Section*> sections; // every name once, in byte order
    std::map<std::string, Region*> where;
    Expected out;

    Expected failed() {
        Expected e;
        e.ok = false;
        e.message = out.message;
        return e;
    }

    bool fail(const std::string& message) {
        out.message = message;
        return false;
    }

    // The command file refuses a directive whose region it has not declared.
    bool directivesNameRegions() {
        auto declared = [this](const std::string& name, bool program) {
            return std::any_of(link.regions.begin(), link.regions.end(),
                               [&](const RegionDecl& r) { return r.program == program && r.name == name; });
        };
        for (const Directive& d : link.directives) {
            if (!d.rom.empty() && !declared(d.rom, true))
                return fail("undefined CODEPAGE '" + d.rom + "' for SECTION '" + d.name + "' ");
            if (!d.ram.empty() && !declared(d.ram, false))
                return fail("undefined DATABANK/SHAREBANK '" + d.ram + "' for SECTION '" + d.name + "' ");
        }
        return true;
    }

    const Directive* directiveOf(const std::string& name) const {
        for (const Directive& d : link.directives)
            if (d.name == name)
                return &d;
        return nullptr;
    }

    static bool isProgram(Kind kind) { return kind == Kind::code || kind == Kind::romdata; }

    uint32_t sizeOf(const Section& s) const { return static_cast<uint32_t>(s.bytes.size()); }

    uint32_t imageSize(uint32_t n) const { return wordsPerByte(core) ? 2 * n : n; }

    uint32_t alignmentOf(const std::string& name) const {
        auto s = sections.find(name);
        return core.romWidth == 8 && s != sections.end() && s->second->kind == Kind::code ? 2 : 1;
    }

    Region* named(std::vector<Region>& list, const std::string& name) {
        for (Region& r : list)
            if (r.decl.name == name)
                return &r;
        return nullptr;
    }

    bool relAssigned(std::vector<Region>& list, const std::string& regionName, const std::string& name,
                     uint32_t length) {
        Region* r = named(list, regionName);
        if (!r)
            return fail("section '" + name + "' has a memory '" + regionName +
                        "' which is not defined in the linker command file.");
        if (!r->canFit(length, alignmentOf(name)))
            return fail("section '" + name + "' has a memory '" + regionName +
                        "' which can not fit the section. Section '" + name + "' length=" + hex4(length) +
                        ".");
        r->allocate(name, length, alignmentOf(name));
        where[name] = r;
        return true;
    }

    bool relUnassigned(std::vector<Region>& list, const std::string& name, uint32_t length) {
        std::vector<Region*> candidates;
        for (Region& r : list)
            if (!r.decl.isProtected && r.largestHole() != 0)
                candidates.push_back(&r);
        std::stable_sort(candidates.begin(), candidates.end(), [](const Region* a, const Region* b) {
            return a->largestHole() < b->largestHole();
        });
        for (Region* r : candidates)
            if (r->canFit(length, alignmentOf(name))) {
                r->allocate(name, length, alignmentOf(name));
                where[name] = r;
                return true;
            }
        return fail("section '" + name + "' can not fit the section. Section '" + name +
                    "' length=" + hex4(length));
    }

    bool absolute(const std::string& name, const Section& s) {
        const uint32_t start = *s.absStart;
        const uint32_t length = sizeOf(s);
        if (core.romWidth == 8 && s.kind == Kind::code && start % 2 != 0)
            return fail("Absolute code section '" + name + "' must start at a word-aligned address.");
        std::vector<Region>& list = isProgram(s.kind) ? pages : banks;
        const std::string span = "Section '" + name + "' start=" + hex4(start) + ", length=" + hex4(length);
        if (const Directive* d = directiveOf(name)) {
            const std::string regionName = isProgram(s.kind) ? d->rom : d->ram;
            Region* r = named(list, regionName);
            if (!r)
                return fail("section '" + name + "' has a memory '" + regionName +
                            "' which is not defined in the linker command file.");
            if (!r->canFitAt(start, length))
                return fail("section '" + name + "' has a memory '" + regionName +
                            "' which can not fit the absolute section. " + span + ".");
            r->allocateAbs(name, start, length);
            where[name] = r;
            return true;
        }
        for (Region& r : list)
            if (r.canFitAt(start, length)) {
                r.allocateAbs(name, start, length);
                where[name] = &r;
                return true;
            }
        return fail("section '" + name + "' can not fit the absolute section. " + span);
    }

    uint32_t tableSize() const {
        uint32_t n = 0;
        for (const auto& [name, s] : sections)
            n += s->kind == Kind::idata && !s->bytes.empty();
        return imageSize((core.longTable ? 12 : 6) * n + 2);
    }

    bool table() {
        const std::string name = ".cinit";
        if (const Directive* d = directiveOf(name)) {
            if (!d->ram.empty())
                return fail("section '.cinit' contains initialized rom data and can not have a 'RAM' memory "
                            "attribute "
                            "specified in the linker command file.");
            return relAssigned(pages, d->rom, name, tableSize());
        }
        return relUnassigned(pages, name, tableSize());
    }

    bool image(const std::string& imageName) {
        const std::string data = imageName.substr(0, imageName.size() - 2);
        const uint32_t length = imageSize(sizeOf(*sections.at(data)));
        if (const Directive* d = directiveOf(imageName)) {
            if (!d->ram.empty())
                return fail("section '" + imageName +
                            "' can not have a 'RAM' memory attribute specified in the linker command file.");
            return relAssigned(pages, d->rom, imageName, length);
        }
        return relUnassigned(pages, imageName, length);
    }

    bool relocatable(const std::string& name, const Section& s, const Directive* d) {
        std::vector<Region>& list = isProgram(s.kind) ? pages : banks;
        if (d)
            return relAssigned(list, isProgram(s.kind) ? d->rom : d->ram, name, sizeOf(s));
        return relUnassigned(list, name, sizeOf(s));
    }

    bool place() {
        for (const auto& [name, s] : sections)
            if (s->absStart && !absolute(name, *s))
                return false;
        const bool tableDirected = directiveOf(".cinit") != nullptr;
        if (tableDirected && !table())
            return false;
        std::set<std::string> images;
        for (const auto& [name, s] : sections)
            if (s->kind == Kind::idata)
                images.insert(name + "_i");
        for (const Directive& d : link.directives) {
            auto s = sections.find(d.name);
            if (s != sections.end() && !s->second->absStart) {
                if (!relocatable(d.name, *s->second, &d))
                    return false;
            } else if (s == sections.end() && images.count(d.name) && !image(d.name)) {
                return false;
            }
        }
        if (!tableDirected && !table())
            return false;
        std::vector<std::pair<std::string, uint32_t>> queue;
        for (const auto& [name, s] : sections) {
            if (!s->absStart && !directiveOf(name))
                queue.emplace_back(name, sizeOf(*s));
            if (s->kind == Kind::idata && !directiveOf(name + "_i"))
                queue.emplace_back(name + "_i", 0);
        }
        std::stable_sort(queue.begin(), queue.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        for (auto entry = queue.rbegin(); entry != queue.rend(); ++entry) {
            auto s = sections.find(entry->first);
            if (!(s != sections.end() ? relocatable(entry->first, *s->second, nullptr) : image(entry->first)))
                return false;
        }
        return true;
    }

    Bytes stored(const Bytes& bytes) const {
        if (!wordsPerByte(core))
            return bytes;
        Bytes words;
        for (uint8_t b : bytes) {
            const uint16_t word = static_cast<uint16_t>(core.retlw + b);
            words.push_back(static_cast<uint8_t>(word));
            words.push_back(static_cast<uint8_t>(word >> 8));
        }
        return words;
    }

    void put(const std::string& name, uint32_t start, Bytes contents, bool program, const std::string& type) {
        out.start[name] = start;
        out.size[name] = static_cast<uint32_t>(contents.size());
        out.contents[name] = std::move(contents);
        out.program[name] = program;
        out.type[name] = type;
    }

    static void field(Bytes& bytes, uint32_t value, int width) {
        for (int k = 0; k < width; ++k)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    }

    static Bytes patternOf(const std::string& written) {
        if (written.size() > 2 && (written[1] == 'x' || written[1] == 'X')) {
            std::string digits = written.substr(2);
            digits.insert(0, (4 - digits.size() % 4) % 4, '0');
            Bytes bytes;
            for (size_t k = 0; k < digits.size(); k += 4) {
                const auto word = static_cast<uint16_t>(std::stoul(digits.substr(k, 4), nullptr, 16));
                field(bytes, word, 2);
            }
            return bytes;
        }
        Bytes bytes;
        field(bytes, static_cast<uint32_t>(std::stoull(written) & 0xFFFF), 2);
        return bytes;
    }

    void buildContents() {
        const int width = core.longTable ? 4 : 2;
        static const char* TYPES[] = {"code", "romdata", "idata", "udata"};
        std::map<std::string, bool> numbered;
        for (const auto& object : link.objects)
            for (const Section& s : object) {
                const std::string& name = s.name;
                const bool program = isProgram(s.kind);
                const uint32_t start = where.at(name)->placed.at(name);
                put(name, start, s.bytes, program, TYPES[static_cast<int>(s.kind)]);
                out.order.push_back(name);
                if (s.kind == Kind::idata) {
                    const std::string image = name + "_i";
                    put(image, where.at(image)->placed.at(image), stored(s.bytes), true, "romdata");
                    out.order.push_back(image);
                }
            }
        Bytes table;
        uint32_t count = 0;
        Bytes entries;
        for (const auto& [name, s] : sections) {
            if (s->kind != Kind::idata || s->bytes.empty())
                continue;
            ++count;
            field(entries, out.start.at(name + "_i"), width);
            field(entries, out.start.at(name), width);
            field(entries, sizeOf(*s), width);
        }
        field(table, count, 2);
        table.insert(table.end(), entries.begin(), entries.end());
        put(".cinit", where.at(".cinit")->placed.at(".cinit"), stored(table), true, "romdata");
        out.order.push_back(".cinit");
        int fills = 0;
        for (const Region& page : pages) {
            if (page.decl.fill.empty())
                continue;
            const Bytes pattern = patternOf(page.decl.fill);
            for (const Hole& h : page.holes) {
                const std::string name = ".fill_" + std::to_string(++fills);
                Bytes contents(size_t{h.size} * page.bytesPerLocation);
                for (size_t k = 0; k < contents.size(); ++k)
                    contents[k] = pattern[k % pattern.size()];
                if (contents.size() % pattern.size() != 0)
                    ++out.warnings[page.decl.name];
                put(name, h.start, contents, true, "code");
                out.order.push_back(name);
            }
        }
    }
};

// --------------------------------------------------------------------------------------- the link run

std::string commandsOf(const Link& link) {
    std::string text;
    for (const RegionDecl& r : link.regions) {
        text += std::string(r.program ? "CODEPAGE" : "DATABANK") + " NAME=" + r.name +
                " START=" + hexText(r.start) + " END=" + hexText(r.end);
        if (!r.fill.empty())
            text += " FILL=" + r.fill;
        if (r.isProtected)
            text += " PROTECTED";
        text += "\n";
    }
    for (const Directive& d : link.directives) {
        text += "SECTION NAME=" + d.name;
        if (!d.rom.empty())
            text += " ROM=" + d.rom;
        if (!d.ram.empty())
            text += " RAM=" + d.ram;
        text += "\n";
    }
    return text;
}

uint32_t flagsOf(const Section& s) {
    static const uint32_t FLAGS[] = {STYP_TEXT, STYP_ROMDATA, STYP_DATA, STYP_BSS};
    return FLAGS[static_cast<int>(s.kind)] | (s.absStart ? STYP_ABS : 0);
}

std::vector<CoffBuilder> objectsOf(const Link& link) {
    std::vector<CoffBuilder> objects;
    for (size_t k = 0; k < link.objects.size(); ++k) {
        CoffBuilder o = objectFor("f" + std::to_string(k) + ".o", link.core->device);
        for (const Section& s : link.objects[k])
            if (s.kind == Kind::udata)
                o.bssSection(s.name, flagsOf(s), s.absStart.value_or(0),
                             static_cast<uint32_t>(s.bytes.size()));
            else
                o.section(s.name, flagsOf(s), s.absStart.value_or(0), s.bytes);
        objects.push_back(o);
    }
    return objects;
}

std::string withoutReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string row(const std::string& name, const std::string& type, uint32_t address, bool program,
                uint32_t size) {
    char text[200];
    std::snprintf(text, sizeof text, "%25s %10s %10s %10s %10s\n", name.c_str(), type.c_str(),
                  hexPrint(address, 3).c_str(), program ? "program" : "data", hexPrint(size, 3).c_str());
    return text;
}

// The map's section rows, by name (rows of equal addresses may come in any order), and the usage runs.
void checkMap(const Link& link, const Expected& want, const std::string& map) {
    const uint32_t bpl = bytesPerLocation(*link.core);
    std::map<std::string, std::string> rows;
    const size_t first = map.find("---------\n") + 10;
    const size_t last = map.find("\n\n\n", first);
    ASSERT_NE(last, std::string::npos);
    for (size_t at = first; at < last;) {
        const size_t end = map.find('\n', at);
        const std::string text = map.substr(at, end + 1 - at);
        const size_t name = text.find_first_not_of(' ');
        rows[text.substr(name, text.find(' ', name) - name)] = text;
        at = end + 1;
    }
    std::vector<std::pair<uint32_t, uint32_t>> programs; // address, locations
    for (const auto& [name, start] : want.start) {
        ASSERT_TRUE(rows.count(name)) << name << "\n" << map;
        if (start != UINT32_MAX) {
            EXPECT_EQ(rows.at(name),
                      row(name, want.type.at(name), start, want.program.at(name), want.size.at(name)));
        }
        if (want.program.at(name))
            programs.emplace_back(start, (want.size.at(name) + bpl - 1) / bpl);
    }
    EXPECT_EQ(rows.size(), want.start.size());
    std::sort(programs.begin(), programs.end());
    std::string runs;
    uint32_t used = 0;
    std::optional<std::pair<uint32_t, uint32_t>> open;
    auto print = [&runs](std::pair<uint32_t, uint32_t> run) {
        char text[120];
        std::snprintf(text, sizeof text, "                          %10s  %10s      \n",
                      hexPrint(run.first, 3).c_str(), hexPrint(run.second, 3).c_str());
        runs += text;
    };
    for (const auto& [address, n] : programs) {
        used += n;
        if (n == 0)
            continue;
        if (!open)
            open = {address, address + n - 1};
        else if (open->second + 1 == address)
            open->second += n;
        else {
            print(*open);
            open = {address, address + n - 1};
        }
    }
    if (open)
        print(*open);
    uint32_t total = 0;
    for (const RegionDecl& r : link.regions)
        if (r.program)
            total += r.end - r.start + 1;
    char line[200];
    std::snprintf(line, sizeof line,
                  "            %u out of %u program addresses used, program memory utilization is %u%%\n",
                  used, total, total != 0 && used < total ? used * 100 / total : 100);
    char rule[120];
    std::snprintf(rule, sizeof rule, "                          %10s  %10s      \n", "---------",
                  "---------");
    const size_t usage = map.find(rule);
    ASSERT_NE(usage, std::string::npos) << map;
    EXPECT_EQ(map.substr(usage + std::string(rule).size(), runs.size() + std::string(line).size()),
              runs + line);
}

void checkLink(const Link& link) {
    const Expected want = Model(link).run();
    LinkDir dir;
    ProgramRun run = dir.linkObjects(objectsOf(link), commandsOf(link), {"/v", "/m", "link.map"});
    SCOPED_TRACE(commandsOf(link));
    if (!want.ok) {
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find("Error - " + want.message + "\n"), std::string::npos)
            << "wanted: " << want.message << "\n"
            << run.output;
        EXPECT_FALSE(dir.has("a.out"));
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::unique_ptr<Coff> out = dir.read();
    ASSERT_TRUE(out);
    EXPECT_EQ(sectionOrder(*out), want.order);
    for (const auto& [name, start] : want.start) {
        ASSERT_TRUE(out->cScnHdr.count(name)) << name;
        const scnhdr& h = out->cScnHdr.at(name);
        if (start != UINT32_MAX) {
            EXPECT_EQ(h.s_paddr, start) << name;
        }
        EXPECT_EQ(h.s_size, want.size.at(name)) << name;
        if (want.type.at(name) != "udata") {
            EXPECT_EQ(contentsOf(*out, name), want.contents.at(name)) << name;
        }
    }
    for (const RegionDecl& r : link.regions) {
        const std::string warning =
            "Warning - Fill pattern for memory '" + r.name +
            "' doesn't divide evenly into\n          unused program locations.  Last value "
            "was truncated.\n";
        auto n = want.warnings.find(r.name);
        EXPECT_EQ(occurrences(run.output, warning), n == want.warnings.end() ? 0 : size_t(n->second))
            << r.name;
    }
    checkMap(link, want, withoutReturns(dir.text("link.map")));
}

// ------------------------------------------------------------------------------------- random links

Bytes counting(size_t n, uint32_t from) {
    Bytes bytes(n);
    for (size_t k = 0; k < n; ++k)
        bytes[k] = static_cast<uint8_t>(from + 7 * k);
    return bytes;
}

Link randomLink(const Core& core, uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    const char* fills[] = {"0x3FFF", "0x00010002", "0xA", "0X0B0C0D", "255", "70000", "0x123456789ABC"};
    Link link{&core, {}, {}, {}};
    uint32_t at = pick(4);
    const uint32_t pages = 1 + pick(3);
    for (uint32_t k = 0; k < pages; ++k) {
        const uint32_t size = 0x10 + pick(0x30);
        link.regions.push_back({true, "page" + std::to_string(k), at, at + size - 1,
                                pick(4) != 0 ? fills[pick(7)] : "", pick(8) == 0});
        at += size + pick(5);
    }
    link.regions.push_back({false, "gpr0", 0x20, 0x20 + 0x10 + pick(0x30), "", false});
    if (pick(2) != 0)
        link.regions.push_back({false, "gpr1", 0xA0, 0xA0 + 0x10 + pick(0x30), "", false});
    std::vector<std::string> names;
    const uint32_t files = 1 + pick(2);
    for (uint32_t f = 0; f < files; ++f) {
        std::vector<Section> object;
        for (uint32_t k = 0, n = pick(7); k < n; ++k) {
            const auto kind = static_cast<Kind>(pick(4) == 0 ? pick(4) : 2);
            const char* prefixes[] = {".c", ".r", ".d", ".u"};
            std::string name = prefixes[static_cast<int>(kind)] + std::string(pick(2) ? "_" : "") +
                               std::to_string(names.size());
            if (pick(4) == 0)
                name = std::string(1, static_cast<char>('A' + pick(3))) + name;
            Section s{name, kind, {}, std::nullopt};
            const uint32_t length = pick(6) == 0 ? 0 : 1 + pick(9);
            s.bytes = kind == Kind::code ? Bytes(size_t{length} * bytesPerLocation(core), 0x22)
                                         : counting(length, pick(256));
            if (pick(6) == 0) {
                const auto& regions = link.regions;
                std::vector<const RegionDecl*> list;
                for (const RegionDecl& r : regions)
                    if (r.program == (kind == Kind::code || kind == Kind::romdata))
                        list.push_back(&r);
                const RegionDecl& r = *list[pick(static_cast<uint32_t>(list.size()))];
                s.absStart = r.start + pick(r.end - r.start + 1);
            }
            names.push_back(name);
            object.push_back(s);
        }
        link.objects.push_back(object);
    }
    // Directives: the table, images and sections bound to a region, now and then one naming no region.
    auto pageName = [&]() {
        return pick(30) == 0 ? std::string("nowhere") : "page" + std::to_string(pick(pages));
    };
    if (pick(3) == 0)
        link.directives.push_back({".cinit", pageName(), pick(15) == 0 ? "gpr0" : ""});
    for (const auto& object : link.objects)
        for (const Section& s : object) {
            if (s.kind == Kind::idata && pick(4) == 0)
                link.directives.push_back({s.name + "_i", pageName(), pick(15) == 0 ? "gpr0" : ""});
            if (pick(5) == 0)
                link.directives.push_back({s.name,
                                           s.kind == Kind::code || s.kind == Kind::romdata ? pageName() : "",
                                           s.kind == Kind::idata || s.kind == Kind::udata ? "gpr0" : ""});
        }
    std::shuffle(link.directives.begin(), link.directives.end(), random);
    return link;
}

constexpr uint32_t SEEDS = 400;
constexpr uint32_t SHARDS = 16;

class InitFillModel : public testing::TestWithParam<uint32_t> {};

TEST_P(InitFillModel, RandomLinksHoldTheModel) {
    for (const Core& core : CORES)
        for (uint32_t seed = GetParam(); seed < SEEDS; seed += SHARDS) {
            SCOPED_TRACE(std::string(core.name) + " seed " + std::to_string(seed));
            checkLink(randomLink(core, seed));
            if (HasFailure())
                return;
        }
}

INSTANTIATE_TEST_SUITE_P(Shards, InitFillModel, testing::Range(0u, SHARDS));

// The seeds reach success with every feature the model checks, and every message of these phases.
TEST(InitFillModelSeeds, ReachEveryEnding) {
    const char* const messages[] = {
        "which can not fit the section.",          "' can not fit the section.",
        "which can not fit the absolute section.", "' can not fit the absolute section.",
        "must start at a word-aligned address.",   "can not have a 'RAM' memory attribute",
        "contains initialized rom data",           "undefined CODEPAGE"};
    std::set<std::string> reached;
    for (const Core& core : CORES)
        for (uint32_t seed = 0; seed < SEEDS; ++seed) {
            const Link link = randomLink(core, seed);
            const Expected want = Model(link).run();
            for (const char* message : messages)
                if (!want.ok && want.message.find(message) != std::string::npos)
                    reached.insert(message);
            if (!want.ok)
                continue;
            reached.insert(std::string("success on ") + core.name);
            if (!want.warnings.empty())
                reached.insert("fill warning");
            if (want.start.count(".fill_2") != 0)
                reached.insert("several fill sections");
            if (std::any_of(link.directives.begin(), link.directives.end(),
                            [](const Directive& d) { return d.name == ".cinit"; }))
                reached.insert("table bound to a page");
            if (want.contents.at(".cinit").size() > 2 * (wordsPerByte(core) ? 2 : 1))
                reached.insert("table entries");
            for (const auto& object : link.objects)
                for (const Section& s : object)
                    if (s.kind == Kind::idata && s.bytes.empty())
                        reached.insert("empty initialised data");
        }
    for (const char* message : messages)
        EXPECT_TRUE(reached.count(message)) << message;
    for (const Core& core : CORES)
        EXPECT_TRUE(reached.count(std::string("success on ") + core.name)) << core.name;
    for (const char* feature : {"fill warning", "several fill sections", "table bound to a page",
                                "table entries", "empty initialised data"})
        EXPECT_TRUE(reached.count(feature)) << feature;
}

// FILL texts that are no clean number still fill: the reader stops at the first character that is no digit,
// takes a sign, and holds a decimal value that overflows at its largest.
TEST(InitFillTexts, ReadAsTheNumberReaderReadsThem) {
    const std::pair<const char*, uint16_t> cases[] = {{"0x", 0x0000},          {"0xZZ", 0x0000},
                                                      {"abc", 0x0000},         {"-1", 0xFFFF},
                                                      {"99999999999", 0xFFFF}, {"12abc", 12}};
    for (const auto& [fill, word] : cases) {
        SCOPED_TRACE(fill);
        LinkDir dir;
        CoffBuilder a = objectFor("a.o", CORE14);
        a.section(".c", STYP_TEXT, 0, {1, 0, 2, 0});
        ProgramRun run = dir.linkObjects({a}, std::string("CODEPAGE NAME=page0 START=0x0 END=0x7 FILL=") +
                                                  fill + "\nDATABANK NAME=gpr0 START=0x20 END=0x3F\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::unique_ptr<Coff> out = dir.read();
        ASSERT_TRUE(out);
        // .cinit takes locations 0 and 1, .c 2 and 3.
        Bytes expected;
        for (int k = 0; k < 4; ++k)
            expected.insert(expected.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
        EXPECT_EQ(contentsOf(*out, ".fill_1"), expected);
        EXPECT_EQ(out->cScnHdr.at(".fill_1").s_paddr, 4u);
    }
}

} // namespace
