// Random programs of functions with overlaid locals, linked by the built linker and held against a model
// of their own: which functions can be active together (a call, a chain of calls, interrupt handlers of
// both kinds), where each record must lie, what the map file and the records' variables say of it, and
// which programs are refused. The programs spread over several objects and library members, hold static
// functions of one name in several files, cycles among functions without records, records of 0 bytes and
// large ones, and banks of equal and different sizes, protected ones among them.
#include "LinkRun.h"
#include "MapModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

constexpr int NO_RECORD = -1;

struct ModelFunction {
    std::string name;
    size_t unit = 0;
    int recordSize = NO_RECORD;
    std::vector<size_t> callees;
    uint32_t interrupt = 0;
    bool pointerCall = false;
    bool isStatic = false;

    std::string suffix() const { return name + "_" + std::to_string(unit); }
    std::string recordName() const { return ".a_" + suffix(); }
    // A variable at the record's last byte.
    std::string variableName() const { return "v_" + suffix(); }
};

struct Bank {
    uint32_t start;
    uint32_t end;
    bool isProtected = false;
};

struct ModelProgram {
    std::vector<ModelFunction> functions; // main first
    size_t objects = 1;                   // units from `objects` on are members of lib.lib
    size_t units = 1;
    std::vector<Bank> banks;
    std::string otherRegions;                           // share and access banks, never for records
    std::vector<std::pair<size_t, uint32_t>> variables; // (unit, size) of uninitialised data
    uint32_t stack = 0;

    // Without other data every bank keeps a single hole, and the model knows each record's place.
    bool placesKnown() const { return variables.empty() && stack == 0; }
    std::vector<size_t> functionsOf(size_t unit) const {
        std::vector<size_t> result;
        for (size_t f = 0; f < functions.size(); ++f)
            if (functions[f].unit == unit)
                result.push_back(f);
        return result;
    }
    // Functions of other units that the unit calls.
    std::vector<size_t> externalsOf(size_t unit) const {
        std::set<size_t> result;
        for (size_t f : functionsOf(unit))
            for (size_t callee : functions[f].callees)
                if (functions[callee].unit != unit)
                    result.insert(callee);
        return {result.begin(), result.end()};
    }
};

aux_fcn_calls callEntry(uint32_t callee, uint32_t interrupt = 0) {
    aux_fcn_calls entry{};
    entry.x_calleendx = callee;
    entry.x_is_interrupt = interrupt;
    return entry;
}

// One unit: a code section, one record section per function with a record, the externals it calls, its
// functions with their call lists and a variable at the last byte of each record.
CoffBuilder unitObject(const ModelProgram& p, size_t unit) {
    CoffBuilder b = objectFor("u" + std::to_string(unit) + ".o", CORE14_BIG);
    b.section(".code", STYP_TEXT, 0, words({0x0008}));
    std::map<size_t, int16_t> recordSection;
    for (size_t f : p.functionsOf(unit))
        if (p.functions[f].recordSize != NO_RECORD) {
            recordSection[f] =
                static_cast<int16_t>(b.section(p.functions[f].recordName(), STYP_ACTREC, 0,
                                               std::vector<uint8_t>(p.functions[f].recordSize, 0)));
        }
    // Every index is known before the first entry, so that a call list may name a later function.
    std::map<size_t, uint32_t> index;
    uint32_t next = 0;
    for (size_t f : p.externalsOf(unit))
        index[f] = next++;
    for (size_t f : p.functionsOf(unit)) {
        const ModelFunction& fn = p.functions[f];
        index[f] = next;
        next +=
            2 + static_cast<uint32_t>(fn.callees.size()) + (fn.pointerCall ? 1 : 0) + (fn.interrupt ? 1 : 0);
    }
    for (size_t f : p.externalsOf(unit))
        b.symbol(p.functions[f].name, 0, 0, C_EXT, FUNCTION_TYPE);
    for (size_t f : p.functionsOf(unit)) {
        const ModelFunction& fn = p.functions[f];
        b.symbol(fn.name, 0, 1, fn.isStatic ? C_STAT : C_EXT, FUNCTION_TYPE);
        aux_fcn fcn{};
        fcn.x_actscnum = recordSection.count(f) ? recordSection[f] : 0;
        b.aux(fcn);
        for (size_t callee : fn.callees)
            b.aux(callEntry(index.at(callee)));
        if (fn.pointerCall)
            b.aux(callEntry(0xFFFFFFFFu));
        if (fn.interrupt)
            b.aux(callEntry(0, fn.interrupt));
    }
    for (const auto& [f, number] : recordSection)
        if (p.functions[f].recordSize > 0)
            b.symbol(p.functions[f].variableName(), static_cast<uint32_t>(p.functions[f].recordSize - 1),
                     number, C_STAT);
    for (size_t k = 0; k < p.variables.size(); ++k)
        if (p.variables[k].first == unit)
            b.bssSection(".udata" + std::to_string(k), STYP_BSS, 0, p.variables[k].second);
    return b;
}

std::set<size_t> reachableFrom(const std::vector<std::set<size_t>>& edges, std::set<size_t> from) {
    std::vector<size_t> pending(from.begin(), from.end());
    while (!pending.empty()) {
        size_t v = pending.back();
        pending.pop_back();
        for (size_t w : edges[v])
            if (from.insert(w).second)
                pending.push_back(w);
    }
    return from;
}

// What the program's link must do, worked out from the program alone.
struct Expectation {
    std::vector<size_t> linked;            // the functions of the objects and of the members imported
    std::vector<std::set<size_t>> reaches; // through one or more calls, handler calls included
    bool analysed = false;                 // some linked function has a record
    bool pointerCall = false;
    std::set<std::string> recursive; // functions with records that reach themselves

    bool interfere(size_t a, size_t b) const { return reaches[a].count(b) || reaches[b].count(a); }
};

// Members join while a linked unit calls a function that only they define.
std::set<size_t> linkedUnits(const ModelProgram& p) {
    std::set<size_t> linked;
    for (size_t u = 0; u < p.objects; ++u)
        linked.insert(u);
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t u : std::set<size_t>(linked))
            for (size_t f : p.externalsOf(u))
                grew |= linked.insert(p.functions[f].unit).second;
    }
    return linked;
}

// A kind-1 handler counts as called by everything main reaches; a kind-2 handler also by everything a
// kind-1 handler reaches.
std::vector<std::set<size_t>> callsWithHandlers(const ModelProgram& p, const std::vector<size_t>& linked) {
    std::vector<std::set<size_t>> calls(p.functions.size());
    for (size_t f : linked)
        calls[f].insert(p.functions[f].callees.begin(), p.functions[f].callees.end());
    const std::vector<std::set<size_t>> direct = calls;
    const std::set<size_t> fromMain = reachableFrom(direct, {0});
    std::set<size_t> fromKind1;
    for (size_t h : linked)
        if (p.functions[h].interrupt == 1) {
            for (size_t x : fromMain)
                calls[x].insert(h);
            for (size_t x : reachableFrom(direct, {h}))
                fromKind1.insert(x);
        }
    for (size_t h : linked)
        if (p.functions[h].interrupt == 2) {
            for (size_t x : fromMain)
                calls[x].insert(h);
            for (size_t x : fromKind1)
                calls[x].insert(h);
        }
    return calls;
}

Expectation expectationOf(const ModelProgram& p) {
    Expectation e;
    for (size_t u : linkedUnits(p))
        for (size_t f : p.functionsOf(u))
            e.linked.push_back(f);
    for (size_t f : e.linked) {
        e.analysed |= p.functions[f].recordSize != NO_RECORD;
        e.pointerCall |= p.functions[f].pointerCall;
    }
    const std::vector<std::set<size_t>> calls = callsWithHandlers(p, e.linked);
    e.reaches.resize(p.functions.size());
    for (size_t f : e.linked) {
        e.reaches[f] = reachableFrom(calls, calls[f]);
        if (p.functions[f].recordSize != NO_RECORD && e.reaches[f].count(f))
            e.recursive.insert(p.functions[f].name);
    }
    return e;
}

struct Place {
    uint32_t address;
    uint32_t size;
};
using Places = std::map<std::string, Place>;

std::string cannotFit(const std::string& name, uint32_t size) {
    char length[16];
    std::snprintf(length, sizeof length, "0x%08x", size);
    return "section '" + name + "' can not fit the section. Section '" + name + "' length=" + length;
}

// The places the records must get when the banks hold nothing else: largest first (of equal sizes the
// name last in byte order first), each at the lowest offset of its block past every record of an
// interfering function that it overlaps; each block in the largest hole (of equal holes the one offered
// last), closed as soon as the next record does not fit. Empty when they do not fit, with the message.
Places expectedPlaces(const ModelProgram& p, const Expectation& e, std::string& refusal) {
    struct Record {
        std::string name;
        uint32_t size;
        size_t owner;
    };
    std::vector<Record> records;
    for (size_t f : e.linked)
        if (p.functions[f].recordSize != NO_RECORD)
            records.push_back(
                {p.functions[f].recordName(), static_cast<uint32_t>(p.functions[f].recordSize), f});
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.name < b.name; });
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.size < b.size; });
    std::vector<uint32_t> freeFrom;
    std::vector<std::pair<size_t, uint32_t>> holes; // (bank, size) by size, equal sizes as offered
    auto offer = [&](size_t bank, uint32_t size) {
        auto at =
            std::upper_bound(holes.begin(), holes.end(), size,
                             [](uint32_t s, const std::pair<size_t, uint32_t>& h) { return s < h.second; });
        holes.insert(at, {bank, size});
    };
    for (size_t k = 0; k < p.banks.size(); ++k) {
        freeFrom.push_back(p.banks[k].start);
        if (!p.banks[k].isProtected)
            offer(k, p.banks[k].end - p.banks[k].start + 1);
    }
    Places places;
    while (!records.empty()) {
        if (holes.empty()) {
            refusal = cannotFit(records.front().name, records.front().size);
            return {};
        }
        const auto [bank, holeSize] = holes.back();
        std::vector<std::pair<Record, uint32_t>> block;
        uint32_t length = 0;
        while (!records.empty()) {
            const Record r = records.back();
            uint32_t offset = 0;
            for (auto q = block.begin(); r.size != 0 && q != block.end();) {
                const bool overlaps = q->first.size != 0 && offset < q->second + q->first.size &&
                                      q->second < offset + r.size && e.interfere(q->first.owner, r.owner);
                if (overlaps) {
                    offset = q->second + q->first.size;
                    q = block.begin();
                } else {
                    ++q;
                }
            }
            if (offset + r.size > holeSize) {
                if (length == 0) {
                    refusal = cannotFit(r.name, r.size);
                    return {};
                }
                break;
            }
            block.emplace_back(r, offset);
            length = std::max(length, offset + r.size);
            records.pop_back();
        }
        for (const auto& [r, offset] : block)
            places[r.name] = {freeFrom[bank] + offset, r.size};
        freeFrom[bank] += length;
        holes.pop_back();
        if (p.banks[bank].end + 1 > freeFrom[bank])
            offer(bank, p.banks[bank].end + 1 - freeFrom[bank]);
    }
    return places;
}

Places recordsOf(const Coff& out) {
    Places result;
    for (const auto& [name, header] : out.cScnHdr)
        if (header.s_flags & STYP_ACTREC)
            result[name] = {header.s_paddr, header.s_size};
    return result;
}

bool overlap(const Place& a, uint32_t start, uint32_t size) {
    return a.size != 0 && size != 0 && a.address < uint64_t{start} + size &&
           start < uint64_t{a.address} + a.size;
}

std::string describe(const ModelProgram& p) {
    std::ostringstream s;
    for (const ModelFunction& f : p.functions) {
        s << f.name << " in u" << f.unit << (f.unit >= p.objects ? " (member)" : "") << ", record "
          << f.recordSize << (f.interrupt ? ", handler of kind " + std::to_string(f.interrupt) : "")
          << (f.isStatic ? ", static" : "") << (f.pointerCall ? ", calls through a pointer" : "")
          << ", calls";
        for (size_t c : f.callees)
            s << ' ' << p.functions[c].name;
        s << '\n';
    }
    for (const Bank& b : p.banks)
        s << "bank " << b.start << ".." << b.end << (b.isProtected ? " protected" : "") << '\n';
    s << p.otherRegions << "stack " << p.stack << ", other data " << p.variables.size() << '\n';
    return s.str();
}

class LinkOverlaidRecords : public testing::Test {
protected:
    // Links the program and checks everything the model says of it; false when something was wrong.
    bool linksAsModelled(const ModelProgram& p) {
        const int before = failures();
        LinkDir dir;
        const ProgramRun run = link(dir, p);
        const Expectation e = expectationOf(p);
        const std::string context = describe(p) + run.output;
        if (e.analysed && e.pointerCall) {
            EXPECT_EQ(run.output,
                      failure("higher order function calls not supported yet in the presence of the "
                              "overlay storage class"))
                << context;
        } else if (e.analysed && !e.recursive.empty()) {
            checkRecursionRefused(run, e, context);
        } else {
            checkPlaces(dir, run, p, e, context);
        }
        if (run.exitCode != 0) {
            EXPECT_FALSE(dir.has("a.out")) << context;
        }
        return failures() == before;
    }

    static int failures() {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }

    static ProgramRun link(const LinkDir& dir, const ModelProgram& p) {
        std::string commands = "CODEPAGE NAME=page0 START=0x0 END=0x7FF\n" + p.otherRegions;
        if (p.stack)
            commands += "STACK SIZE=" + std::to_string(p.stack) + "\n";
        for (size_t k = 0; k < p.banks.size(); ++k) {
            char line[100];
            std::snprintf(line, sizeof line, "DATABANK NAME=gpr%zu START=0x%X END=0x%X%s\n", k,
                          p.banks[k].start, p.banks[k].end, p.banks[k].isProtected ? " PROTECTED" : "");
            commands += line;
        }
        dir.write("dev.lkr", commands);
        std::vector<std::string> arguments{"/l", ".", "/m", "a.map", "dev.lkr"};
        for (size_t u = 0; u < p.objects; ++u) {
            dir.write("u" + std::to_string(u) + ".o", unitObject(p, u));
            arguments.push_back("u" + std::to_string(u) + ".o");
        }
        if (p.units > p.objects) {
            std::vector<CoffBuilder> members;
            for (size_t u = p.objects; u < p.units; ++u)
                members.push_back(unitObject(p, u));
            dir.library("lib.lib", members);
            arguments.push_back("lib.lib");
        }
        return dir.link(arguments);
    }

    static void checkRecursionRefused(const ProgramRun& run, const Expectation& e,
                                      const std::string& context) {
        const std::string start =
            banner() +
            "Error - Recursion not supported for functions with locals of \"overlay\" storage class: ";
        const bool refused = run.exitCode == 1 && run.output.rfind(start, 0) == 0;
        const std::string named =
            refused ? run.output.substr(start.size(), run.output.find('\n', start.size()) - start.size())
                    : "";
        EXPECT_TRUE(refused && e.recursive.count(named)) << context;
    }

    void checkPlaces(const LinkDir& dir, const ProgramRun& run, const ModelProgram& p, const Expectation& e,
                     const std::string& context) {
        std::string refusal;
        const Places expected = expectedPlaces(p, e, refusal);
        // With other data in the banks a refusal is not foreseen here; what is placed must still hold.
        if (!p.placesKnown() && run.exitCode == 1 &&
            run.output.find("can not fit the section") != std::string::npos)
            return;
        if (p.placesKnown() && !refusal.empty()) {
            EXPECT_EQ(run.output, failure(refusal)) << context;
            return;
        }
        EXPECT_EQ(run.exitCode, 0) << context;
        std::unique_ptr<Coff> out = dir.read();
        ASSERT_TRUE(out) << context;
        const Places placed = recordsOf(*out);
        if (p.placesKnown()) {
            EXPECT_EQ(placed.size(), expected.size()) << context;
            for (const auto& [name, where] : expected) {
                EXPECT_EQ(placed.count(name) ? placed.at(name).address : 0, where.address) << name << "\n"
                                                                                           << context;
                EXPECT_EQ(placed.count(name) ? placed.at(name).size : 0, where.size) << name << "\n"
                                                                                     << context;
            }
        }
        checkApart(p, e, placed, context);
        checkApartFromOtherData(*out, placed, context);
        checkVariables(p, e, *out, placed, context);
        checkMap(dir.text("a.map"), placed, context);
        EXPECT_EQ(maskedMap(dir.text("a.map")), modelMap(*out, 0x800)) << context;
    }

    // Whatever the exact places: records of functions that can be active together never share a byte,
    // and every record has the size its object asked and lies in an unprotected data bank.
    static void checkApart(const ModelProgram& p, const Expectation& e, const Places& placed,
                           const std::string& context) {
        for (size_t a : e.linked) {
            if (p.functions[a].recordSize == NO_RECORD)
                continue;
            const std::string name = p.functions[a].recordName();
            ASSERT_TRUE(placed.count(name)) << name << "\n" << context;
            const Place& x = placed.at(name);
            EXPECT_EQ(x.size, static_cast<uint32_t>(p.functions[a].recordSize)) << name << "\n" << context;
            const bool inBank = std::any_of(p.banks.begin(), p.banks.end(), [&](const Bank& bank) {
                return !bank.isProtected && x.address >= bank.start &&
                       uint64_t{x.address} + x.size <= bank.end + 1ull;
            });
            EXPECT_TRUE(inBank) << name << " lies in no unprotected data bank\n" << context;
            for (size_t b : e.linked) {
                const std::string other = p.functions[b].recordName();
                if (a < b && placed.count(other) && e.interfere(a, b)) {
                    EXPECT_FALSE(overlap(x, placed.at(other).address, placed.at(other).size))
                        << name << " and " << other << " share bytes\n"
                        << context;
                }
            }
        }
    }

    // No record shares a byte with data memory that is no record, the stack included.
    static void checkApartFromOtherData(const Coff& out, const Places& placed, const std::string& context) {
        for (const auto& [name, header] : out.cScnHdr) {
            if ((header.s_flags & STYP_ACTREC) || !(header.s_flags & (STYP_BSS | STYP_DATA)))
                continue;
            for (const auto& [record, where] : placed)
                EXPECT_FALSE(overlap(where, header.s_paddr, header.s_size))
                    << record << " overlaps " << name << "\n"
                    << context;
        }
    }

    static void checkVariables(const ModelProgram& p, const Expectation& e, const Coff& out,
                               const Places& placed, const std::string& context) {
        for (size_t f : e.linked) {
            const ModelFunction& fn = p.functions[f];
            if (fn.recordSize > 0 && placed.count(fn.recordName())) {
                EXPECT_EQ(valueOf(out, fn.variableName()),
                          placed.at(fn.recordName()).address + static_cast<uint32_t>(fn.recordSize) - 1)
                    << fn.variableName() << "\n"
                    << context;
            }
        }
    }

    // The map's section table gives every record with its kind, address and size.
    static void checkMap(const std::string& map, const Places& placed, const std::string& context) {
        for (const auto& [name, where] : placed) {
            char row[200];
            std::snprintf(row, sizeof row, "%25s %10s   0x%06x %10s   0x%06x\r\n", name.c_str(), "actrec",
                          where.address, "data", where.size);
            EXPECT_NE(map.find(row), std::string::npos) << row << map << context;
        }
    }
};

// Programs of main's tree, the trees of up to ten handlers of both kinds and functions nobody calls, as
// trees, graphs with shared callees, chains or wide graphs; now and then a call that closes a cycle or
// joins two trees, a handler calling another's callee or another handler, or a call through a pointer.
class ProgramGenerator {
public:
    explicit ProgramGenerator(uint32_t seed) : cRandom(seed) {}

    ModelProgram next() {
        ModelProgram p;
        const bool large = chance(8);
        const size_t n = large ? pick(100, 320) : chance(10) ? pick(40, 70) : pick(2, 28);
        p.objects = pick(1, 4);
        p.units = p.objects + pick(0, 3);
        p.functions.resize(n);
        p.functions[0].name = "main";
        const bool manyHandlers = chance(15);
        const size_t handlers = std::min(n - 1, manyHandlers ? pick(2, 10) : pick(0, 4));
        addTrees(p, handlers);
        addOddCalls(p, handlers, manyHandlers);
        addRecords(p, large);
        makeSomeStatic(p);
        addBanks(p, large);
        return p;
    }

private:
    void addTrees(ModelProgram& p, size_t handlers) {
        const int shape = static_cast<int>(pick(0, 3)); // tree, shared callees, chain, wide
        std::vector<size_t> rootOf(p.functions.size(), 0);
        for (size_t f = 1; f < p.functions.size(); ++f) {
            ModelFunction& fn = p.functions[f];
            fn.name = "f" + std::to_string(f);
            fn.unit = pick(0, p.units - 1);
            if (f <= handlers || chance(8)) {
                fn.interrupt = f <= handlers ? (chance(50) ? 1 : 2) : 0;
                rootOf[f] = f;
                continue;
            }
            const size_t caller = shape == 2 ? f - 1 : pick(0, f - 1);
            rootOf[f] = rootOf[caller];
            p.functions[caller].callees.push_back(f);
            for (size_t extra = shape == 1 ? pick(0, 1) : shape == 3 ? pick(0, 3) : 0; extra-- > 0;) {
                const size_t other = pick(0, f - 1);
                if (rootOf[other] == rootOf[f] && other != caller)
                    p.functions[other].callees.push_back(f);
            }
        }
    }

    void addOddCalls(ModelProgram& p, size_t handlers, bool manyHandlers) {
        const size_t n = p.functions.size();
        if (chance(10))
            p.functions[pick(0, n - 1)].callees.push_back(pick(0, n - 1));
        for (size_t tries = manyHandlers ? pick(1, 4) : chance(20) ? 1 : 0; tries-- > 0 && handlers >= 2;) {
            const size_t h = pick(1, handlers);
            const size_t callee =
                chance(30) || n <= handlers + 1 ? pick(1, handlers) : pick(handlers + 1, n - 1);
            if (callee != h)
                p.functions[h].callees.push_back(callee);
        }
        if (chance(3))
            p.functions[pick(0, n - 1)].pointerCall = true;
    }

    // Records for most functions; then, rarely, cycles among functions without one, which are no recursion.
    void addRecords(ModelProgram& p, bool large) {
        static const int sizes[] = {0, 1, 1, 2, 2, 3, 4, 5, 6, 8, 8, 12, 16, 24, 40};
        for (ModelFunction& fn : p.functions)
            if (chance(80))
                fn.recordSize = large       ? static_cast<int>(pick(0, 3))
                                : chance(2) ? 0x90
                                            : sizes[pick(0, std::size(sizes) - 1)];
        const size_t n = p.functions.size();
        for (size_t tries = chance(25) ? pick(1, 3) : 0; tries-- > 0;) {
            const size_t from = pick(0, n - 1), to = pick(0, n - 1);
            if (p.functions[from].recordSize == NO_RECORD && p.functions[to].recordSize == NO_RECORD)
                p.functions[from].callees.push_back(to);
        }
    }

    // A function of an object called only from its own object may be static; statics of several objects
    // may share a name.
    void makeSomeStatic(ModelProgram& p) {
        std::set<size_t> unitsWithHelper;
        for (size_t f = 1; f < p.functions.size(); ++f) {
            ModelFunction& fn = p.functions[f];
            bool local = fn.unit < p.objects;
            for (const ModelFunction& caller : p.functions)
                for (size_t c : caller.callees)
                    local &= c != f || caller.unit == fn.unit;
            fn.isStatic = local && chance(30);
            if (fn.isStatic && chance(60) && unitsWithHelper.insert(fn.unit).second)
                fn.name = "helper";
        }
    }

    void addBanks(ModelProgram& p, bool large) {
        for (size_t b = pick(1, 4); b-- > 0;) {
            const uint32_t start = 0x20 + 0x200 * static_cast<uint32_t>(p.banks.size());
            const uint32_t size = chance(large ? 90 : 25)
                                      ? 0x180
                                      : static_cast<uint32_t>(pick(1, 4)) * 0x10 + (chance(50) ? 0x30 : 0);
            p.banks.push_back({start, start + size - 1, chance(10)});
        }
        if (chance(30))
            for (size_t k = pick(1, 4); k-- > 0;)
                p.variables.emplace_back(pick(0, p.units - 1), static_cast<uint32_t>(pick(1, 20)));
        if (chance(15))
            p.stack = static_cast<uint32_t>(pick(1, 16));
        if (chance(30))
            p.otherRegions =
                "SHAREBANK NAME=sh START=0x1F0 END=0x1FF\nSHAREBANK NAME=sh START=0x3F0 END=0x3FF\n";
        else if (chance(20))
            p.otherRegions = "ACCESSBANK NAME=acc START=0x0 END=0x1F\n";
    }

    size_t pick(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(cRandom); }
    bool chance(int percent) { return pick(1, 100) <= static_cast<size_t>(percent); }

    std::mt19937 cRandom;
};

} // namespace

TEST_F(LinkOverlaidRecords, RandomProgramsKeepTheRecordsOfFunctionsActiveTogetherApart) {
    ProgramGenerator generator(49);
    int wrong = 0;
    for (int k = 0; k < 200 && wrong < 3; ++k)
        if (!linksAsModelled(generator.next()))
            ++wrong;
}
