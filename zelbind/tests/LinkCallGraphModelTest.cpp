// Programs of functions with overlaid locals held against a second, literal model of the analysis: the
// interrupt edges made by walking a copy of the graph from main and from every kind-1 handler, the
// closure repeated until nothing changes, and the records placed by rescanning the block at every
// conflict. The programs hold what the other model leaves out: several interrupt marks in one call list
// (the last one counts, kinds other than 1 and 2 make no handler), marks before calls, calls to data
// symbols, functions without auxiliary entries and record names with slashes and backslashes. Each
// program is also linked with its objects and its functions in another order, which must not move a
// record.
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

// Negative so that it stays apart from 0, which is the size of a real but empty record.
constexpr int NO_RECORD = -1;

// One call-list entry: a call of a function, a call of a data symbol, a call through a pointer or an
// interrupt mark.
struct Entry {
    enum Kind { call, data, pointer, mark } kind = call;
    // Index into Program::functions; it stays 0 and means nothing for the other kinds.
    size_t callee = 0;      // function, for a call
    // The generator draws 1, 2 or 3. A mark needs a non-zero value here, because entryOf writes 0
    // for ordinary calls and the two would look alike in the object.
    uint32_t interrupt = 0; // for a mark
};

struct Function {
    std::string name;
    size_t object = 0;
    bool isStatic = false;
    bool noAux = false; // no auxiliary entry at all: neither record nor calls
    // In bytes of the record section. A function with noAux must keep NO_RECORD, since the
    // record's section number is stored in the auxiliary entry.
    int recordSize = NO_RECORD;
    std::string recordName;
    std::vector<Entry> entries;
};

struct Program {
    std::vector<Function> functions; // main first
    size_t objects = 1;
    // Element b becomes the DATABANK that starts at FIRST_BANK + b * BANK_STRIDE. A size must be
    // at least 1, because link writes the inclusive end as start + size - 1.
    std::vector<uint32_t> bankSizes;
};

// ---- the model -------------------------------------------------------------------------------------

using Graph = std::map<size_t, std::set<size_t>>;

// Adds an edge to the handler from each node reachable from the start, the start included. It
// walks the copy but writes to the graph, so handler edges already added are never followed as if
// they were calls. With main -> a and handler h, main and a both get an edge to h. If h is itself
// called from main's side, it gets an edge to itself, which later counts as recursion.
void propagate(std::set<size_t>& visited, const Graph& copy, Graph& graph, size_t from, size_t handler) {
    graph[from].insert(handler);
    // Marked before descending, so a cycle of calls ends the walk instead of recursing forever.
    visited.insert(from);
    auto it = copy.find(from);
    if (it == copy.end())
        return;
    for (size_t c : it->second)
        if (!visited.count(c))
            propagate(visited, copy, graph, c, handler);
}

struct Analysis {
    std::string error; // empty when the link goes on to placement
    std::set<std::string> recursive;
    // Once analyse has finished, this maps a function to everything it can reach through calls and
    // interrupt edges. It stays empty when a call through a pointer ends the analysis early.
    Graph interference;

    // Two records may share memory only when neither owner reaches the other. The closure is
    // directed, hence the test both ways: a caller reaches its callee, but not the reverse.
    bool interfere(size_t a, size_t b) const {
        auto in = [&](size_t x, size_t y) {
            auto it = interference.find(x);
            return it != interference.end() && it->second.count(y);
        };
        return in(a, b) || in(b, a);
    }
};

// Nodes: function f is f; the data symbol of object k is functions.size() + k.
Analysis analyse(const Program& p) {
    Analysis a;
    Graph calls;
    bool pointer = false;
    std::vector<uint32_t> kind(p.functions.size(), 0);
    for (size_t f = 0; f < p.functions.size(); ++f)
        for (const Entry& e : p.functions[f].entries) {
            if (e.kind == Entry::mark) {
                // A later non-zero mark replaces an earlier one. Marks 1 then 3 leave kind 3, so
                // the function is no handler at all.
                if (e.interrupt != 0)
                    kind[f] = e.interrupt;
            } else if (e.kind == Entry::pointer) {
                pointer = true;
            } else if (e.kind == Entry::data) {
                // The target is the caller's own object's data symbol, matching objectOf, which
                // writes that object's dataIndex. The node has no outgoing calls, so walks end
                // there.
                calls[f].insert(p.functions.size() + p.functions[f].object);
            } else {
                calls[f].insert(e.callee);
            }
        }
    // Taken before the first interrupt edge goes in, so the walks below see plain calls and their
    // results do not depend on the order of the handlers.
    const Graph copy = calls;
    for (size_t h = 0; h < p.functions.size(); ++h)
        if (kind[h] == 1) {
            std::set<size_t> visited;
            propagate(visited, copy, calls, 0, h);
        }
    // A kind-2 handler can also cut into a kind-1 handler, so its edge is spread from main and
    // from each kind-1 handler. The reverse edge is not made here, and interfere needs only one
    // direction.
    for (size_t h = 0; h < p.functions.size(); ++h)
        if (kind[h] == 2) {
            std::set<size_t> visited;
            propagate(visited, copy, calls, 0, h);
            for (size_t k = 0; k < p.functions.size(); ++k)
                if (kind[k] == 1) {
                    std::set<size_t> again;
                    propagate(again, copy, calls, k, h);
                }
        }
    // Comes before the recursion check, so a program with both gets this refusal and leaves the
    // recursive set empty. One such call anywhere is enough, even in a function that main never
    // reaches.
    if (pointer) {
        a.error =
            "higher order function calls not supported yet in the presence of the overlay storage class";
        return a;
    }
    a.interference = calls;
    // Transitive closure by repeated joining. For 0 -> 1 -> 2 -> 3, the first pass gives 0 the set
    // {1, 2} and 1 the set {2, 3}; the second gives 0 the set {1, 2, 3}; the third adds nothing
    // and ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t f = 0; f < p.functions.size(); ++f) {
            // A separate set, because the one being iterated must not grow under the loop. It
            // starts as a full copy and only gains members, so comparing sizes is enough to detect
            // a change.
            std::set<size_t> joined = a.interference[f];
            for (size_t g : a.interference[f]) {
                auto it = a.interference.find(g);
                if (it != a.interference.end())
                    joined.insert(it->second.begin(), it->second.end());
            }
            if (joined.size() > a.interference[f].size()) {
                a.interference[f] = joined;
                changed = true;
            }
        }
    }
    // A function that reaches itself could be active twice over one fixed record. Only functions
    // with a record matter here; a recursive function without one is accepted.
    for (size_t f = 0; f < p.functions.size(); ++f)
        if (p.functions[f].recordSize != NO_RECORD && a.interference[f].count(f))
            a.recursive.insert(p.functions[f].name);
    // The text ends where the function name would follow. It is left open because several
    // functions may qualify, and check accepts any of them.
    if (!a.recursive.empty())
        a.error = "Recursion not supported for functions with locals of \"overlay\" storage class: ";
    return a;
}

// Bank 0 starts at 0x20, bank 1 at 0x220 and bank 2 at 0x420. The stride is far above the largest
// generated bank of 0x30 bytes, so banks cannot overlap.
constexpr uint32_t BANK_STRIDE = 0x200;
constexpr uint32_t FIRST_BANK = 0x20;

// Record name -> address, or the refusal.
std::map<std::string, uint32_t> place(const Program& p, const Analysis& a, std::string& refusal) {
    struct Rec {
        std::string name;
        uint32_t size;
        // Function index, needed to ask interfere about two records.
        size_t owner;
    };
    std::vector<Rec> records; // by name, then by size: the record list
    for (size_t f = 0; f < p.functions.size(); ++f)
        if (p.functions[f].recordSize != NO_RECORD)
            records.push_back(
                {p.functions[f].recordName, static_cast<uint32_t>(p.functions[f].recordSize), f});
    // The stable sort by size keeps this name order among equal sizes. Records are then taken from
    // the back: largest first, and among equals the greatest name first. With 4-byte records
    // '.ar_fn1' and 'a/b/fn2' and one of 8 bytes, the order is the 8-byte one, then 'a/b/fn2',
    // then '.ar_fn1'. Names are unique, so no tie is left to the order of the functions.
    std::sort(records.begin(), records.end(), [](const Rec& x, const Rec& y) { return x.name < y.name; });
    std::stable_sort(records.begin(), records.end(),
                     [](const Rec& x, const Rec& y) { return x.size < y.size; });
    std::vector<std::pair<size_t, uint32_t>> holes; // (bank, size), by size, equal sizes as inserted
    std::vector<uint32_t> used(p.bankSizes.size(), 0);
    auto insert = [&](size_t bank, uint32_t size) {
        auto at = holes.begin();
        // Steps past equal sizes too, so the newest of the largest holes ends up at the back.
        // Banks of 48, 20 and 48 bytes give the order 1, 0, 2, and bank 2 is filled first.
        while (at != holes.end() && at->second <= size)
            ++at;
        holes.insert(at, {bank, size});
    };
    for (size_t b = 0; b < p.bankSizes.size(); ++b)
        insert(b, p.bankSizes[b]);
    // Sets the refusal and returns the empty map that place hands back. A record of 12 bytes is
    // reported with length=0x0000000c.
    auto cannotFit = [&](const Rec& r) {
        char length[16];
        std::snprintf(length, sizeof length, "0x%08x", r.size);
        refusal =
            "section '" + r.name + "' can not fit the section. Section '" + r.name + "' length=" + length;
        return std::map<std::string, uint32_t>{};
    };
    std::map<std::string, uint32_t> at;
    while (!records.empty()) {
        // No bank has a free byte left. The record named is the front one, the smallest remaining,
        // unlike the refusal further down, which names the largest. Even an empty record is
        // refused here.
        if (holes.empty())
            return cannotFit(records.front());
        // A copy, not a reference: bank is still used after the hole has been popped.
        const auto [bank, holeSize] = holes.back();
        std::vector<std::pair<Rec, uint32_t>> block; // kept in ascending offset, equal offsets as added
        uint32_t length = 0;
        while (!records.empty()) {
            const Rec r = records.back();
            uint32_t offset = 0;
            // Finds the lowest offset reached by jumping past conflicts. After a jump the scan
            // restarts, since the raised offset may now hit a record it had already passed. Say A
            // (8 bytes) and B (4 bytes) both sit at 0. A 2-byte record that interferes only with B
            // goes to 4, over A; one that interferes with both goes to 8. Each jump raises the
            // offset, so the loop ends.
            for (size_t k = 0; k < block.size();) {
                const Rec& q = block[k].first;
                const uint32_t qo = block[k].second;
                // Empty records conflict with nothing and therefore land at offset 0 of the block.
                if (r.size != 0 && q.size != 0 && offset < qo + q.size && qo < offset + r.size &&
                    a.interfere(q.owner, r.owner)) {
                    offset = qo + q.size;
                    k = 0;
                } else {
                    ++k;
                }
            }
            // The first record that does not fit closes the block, and smaller ones behind it are
            // not tried in this hole. If the block has no length yet, the record is larger than
            // the hole itself; as this is the largest hole, no other can take it.
            if (offset + r.size > holeSize) {
                if (length == 0)
                    return cannotFit(r);
                break;
            }
            auto pos = block.begin();
            while (pos != block.end() && pos->second <= offset)
                ++pos;
            block.insert(pos, {r, offset});
            length = std::max(length, offset + r.size);
            records.pop_back();
        }
        // Must run before used[bank] grows, because the block starts at the bytes used so far. In
        // bank 1 with 8 bytes used, offset 4 becomes 0x20 + 0x200 + 8 + 4 = 0x22C.
        for (const auto& [r, offset] : block)
            at[r.name] = FIRST_BANK + BANK_STRIDE * static_cast<uint32_t>(bank) + used[bank] + offset;
        used[bank] += length;
        holes.pop_back();
        // The rest of the bank returns as a smaller hole and may be chosen again, or another bank
        // may now be larger. A full bank is not put back, which is how the list of holes can run
        // empty.
        if (p.bankSizes[bank] > used[bank])
            insert(bank, p.bankSizes[bank] - used[bank]);
    }
    return at;
}

// ---- the objects -----------------------------------------------------------------------------------

aux_fcn_calls entryOf(uint32_t callee, uint32_t interrupt = 0) {
    aux_fcn_calls e{};
    e.x_calleendx = callee;
    e.x_is_interrupt = interrupt;
    return e;
}

// Object k: a code section, the record sections, the externals it calls, a data symbol and its functions
// in the order given.
CoffBuilder objectOf(const Program& p, size_t k, const std::vector<size_t>& order) {
    CoffBuilder b = objectFor("o" + std::to_string(k) + ".o", CORE14_BIG);
    // Has to be the first section added: the symbols defined below name section 1.
    b.section(".code" + std::to_string(k), STYP_TEXT, 0, words({0x0008}));
    std::vector<size_t> mine;
    for (size_t f : order)
        if (p.functions[f].object == k)
            mine.push_back(f);
    // Section numbers as returned by the builder, later written to x_actscnum to tie a function to
    // its record.
    std::map<size_t, int16_t> recordSection;
    for (size_t f : mine)
        if (p.functions[f].recordSize != NO_RECORD)
            recordSection[f] =
                static_cast<int16_t>(b.section(p.functions[f].recordName, STYP_ACTREC, 0,
                                               std::vector<uint8_t>(p.functions[f].recordSize, 0)));
    // A set, so a function called several times from this object gets a single external symbol.
    std::set<size_t> externals;
    for (size_t f : mine)
        for (const Entry& e : p.functions[f].entries)
            if (e.kind == Entry::call && p.functions[e.callee].object != k)
                externals.insert(e.callee);
    // Symbol table indices are worked out in advance because a call may name a function whose
    // symbol comes later. Auxiliary entries occupy indices as well: a function takes one for its
    // symbol, one for aux_fcn and one per call-list entry. With two externals, datum is 2, and a
    // first function with three entries is 3, which puts the next at 8. The symbols below must be
    // added in exactly this order and number.
    std::map<size_t, uint32_t> index;
    uint32_t next = 0;
    for (size_t f : externals)
        index[f] = next++;
    const uint32_t dataIndex = next++;
    for (size_t f : mine) {
        index[f] = next;
        next += p.functions[f].noAux ? 1 : 2 + static_cast<uint32_t>(p.functions[f].entries.size());
    }
    for (size_t f : externals)
        b.symbol(p.functions[f].name, 0, 0, C_EXT, FUNCTION_TYPE);
    b.symbol("datum" + std::to_string(k), 0, 1, C_STAT);
    for (size_t f : mine) {
        const Function& fn = p.functions[f];
        b.symbol(fn.name, 0, 1, fn.isStatic ? C_STAT : C_EXT, FUNCTION_TYPE);
        if (fn.noAux)
            continue;
        aux_fcn fcn{};
        // 0 stands for a function without a record.
        fcn.x_actscnum = recordSection.count(f) ? recordSection[f] : 0;
        b.aux(fcn);
        for (const Entry& e : fn.entries) {
            switch (e.kind) {
            case Entry::call:
                // Found for any callee: it is either in this object or among the externals
                // collected above.
                b.aux(entryOf(index.at(e.callee)));
                break;
            case Entry::data:
                b.aux(entryOf(dataIndex));
                break;
            case Entry::pointer:
                b.aux(entryOf(0xFFFFFFFFu));
                break;
            case Entry::mark:
                // The callee field of a mark is read by nothing.
                b.aux(entryOf(index.at(f), e.interrupt));
                break;
            }
        }
    }
    return b;
}

// ---- random programs -------------------------------------------------------------------------------

class Generator {
public:
    // The same seed gives the same programs with one standard library, but
    // uniform_int_distribution is not specified to give equal results across libraries, so another
    // one may draw different programs.
    explicit Generator(uint32_t seed) : cRandom(seed) {}

    // The draws come from one sequence, so adding, removing or moving one changes the programs of
    // the existing seeds. ReachEveryEndingAndEveryKindOfEntry then shows whether they still cover
    // what they should.
    Program next() {
        Program p;
        const size_t n = pick(1, 18);
        p.objects = pick(1, 3);
        p.functions.resize(n);
        std::vector<bool> calledFromOtherObject(n, false);
        for (size_t f = 0; f < n; ++f) {
            Function& fn = p.functions[f];
            fn.name = f == 0 ? "main" : "fn" + std::to_string(f);
            fn.object = pick(0, p.objects - 1);
            fn.noAux = f != 0 && chance(5);
            if (!fn.noAux && chance(75)) {
                static const int sizes[] = {0, 1, 2, 3, 4, 5, 6, 8, 12, 16, 24};
                fn.recordSize = sizes[pick(0, std::size(sizes) - 1)];
                static const char* const prefixes[] = {".ar_", "c:\\src\\", "lib/x\\", "a/b/"};
                // The unique function name is part of the record name, so record names are unique
                // too. The expected addresses and the section lookup in check both use them as
                // keys.
                fn.recordName = prefixes[pick(0, 3)] + fn.name;
            }
        }
        // Objects numbered densely, so that every object holds a function.
        std::map<size_t, size_t> dense;
        // The first object number met becomes 0, the next new one 1, and so on: 2, 0, 2 turns into
        // 0, 1, 0. Main therefore always lies in object 0.
        for (Function& fn : p.functions)
            fn.object = dense.try_emplace(fn.object, dense.size()).first->second;
        p.objects = dense.size();
        // Calls mostly downwards, so that most programs get past the recursion check.
        for (size_t f = 0; f < n; ++f) {
            Function& fn = p.functions[f];
            if (fn.noAux)
                continue;
            // The last function makes no calls, since no higher index exists and pick(f + 1, n -
            // 1) would get an empty range.
            for (size_t c = pick(0, 3); c-- > 0 && f + 1 < n;) {
                // The 6 percent branch may choose the function itself or an earlier one, which is
                // where cycles of calls come from. The other branch always goes to a higher index
                // and cannot make one.
                const size_t callee = chance(6) ? pick(0, n - 1) : pick(f + 1, n - 1);
                fn.entries.push_back({Entry::call, callee, 0});
                calledFromOtherObject[callee] =
                    calledFromOtherObject[callee] || p.functions[callee].object != fn.object;
            }
            if (chance(8))
                fn.entries.push_back({Entry::data, 0, 0});
            if (chance(2))
                fn.entries.push_back({Entry::pointer, 0, 0});
            if (f != 0 && chance(25)) {
                static const uint32_t kinds[] = {1, 1, 2, 2, 3};
                // The upper bound is the size itself, so the mark may land before, between or
                // after the calls.
                auto at = fn.entries.begin() + static_cast<std::ptrdiff_t>(pick(0, fn.entries.size()));
                fn.entries.insert(at, {Entry::mark, 0, kinds[pick(0, 4)]});
                // Appended at the end, so this second mark is the one that decides the kind.
                if (chance(30))
                    fn.entries.push_back({Entry::mark, 0, kinds[pick(0, 4)]});
            }
        }
        // Runs after all calls are known: a static function cannot be reached from another object,
        // so only functions without such a caller qualify. Main stays external.
        for (size_t f = 1; f < n; ++f)
            p.functions[f].isStatic = !calledFromOtherObject[f] && chance(30);
        // Half of the banks get the same size, which produces ties between holes; the others range
        // from 4 to 40 bytes.
        for (size_t b = pick(1, 3); b-- > 0;)
            p.bankSizes.push_back(chance(50) ? 0x30 : static_cast<uint32_t>(pick(4, 40)));
        return p;
    }

private:
    // Both ends are included.
    size_t pick(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(cRandom); }
    bool chance(int percent) { return pick(1, 100) <= static_cast<size_t>(percent); }
    std::mt19937 cRandom;
};

// Text for failure messages. After the record come the entries in order: a function name for a
// call, 'datum', '*' for a pointer, and '!' with the kind for a mark. A record size of -1 means no
// record.
std::string describe(const Program& p) {
    std::string s;
    for (const Function& fn : p.functions) {
        s += fn.name + " o" + std::to_string(fn.object) + (fn.isStatic ? " static" : "") +
             (fn.noAux ? " no-aux" : "") + " record " + std::to_string(fn.recordSize) + " '" + fn.recordName +
             "':";
        for (const Entry& e : fn.entries)
            s += e.kind == Entry::call      ? " " + p.functions[e.callee].name
                 : e.kind == Entry::data    ? std::string(" datum")
                 : e.kind == Entry::pointer ? std::string(" *")
                                            : " !" + std::to_string(e.interrupt);
        s += "\n";
    }
    for (uint32_t size : p.bankSizes)
        s += "bank " + std::to_string(size) + "\n";
    return s;
}

// The exact map file line for a record, with its path cut off. A backslash takes precedence over a
// slash, so 'lib/x\fn3' and 'a/b/fn2' are shown as fn3 and fn2, while '.ar_fn4' is kept whole.
std::string mapRow(const std::string& name, uint32_t address, uint32_t size) {
    const size_t back = name.rfind('\\');
    const size_t slash = name.rfind('/');
    const std::string shown = back != std::string::npos    ? name.substr(back + 1)
                              : slash != std::string::npos ? name.substr(slash + 1)
                                                           : name;
    char row[200];
    std::snprintf(row, sizeof row, "%25s %10s   0x%06x %10s   0x%06x\r\n", shown.c_str(), "actrec", address,
                  "data", size);
    return row;
}

class LinkCallGraphModel : public testing::TestWithParam<int> {
protected:
    static ProgramRun link(const LinkDir& dir, const Program& p, bool reversed) {
        std::string commands = "CODEPAGE NAME=page0 START=0x0 END=0x7FF\n";
        for (size_t b = 0; b < p.bankSizes.size(); ++b) {
            const uint32_t start = FIRST_BANK + BANK_STRIDE * static_cast<uint32_t>(b);
            char line[100];
            // END is inclusive: a bank 0 of 48 bytes runs from 0x20 to 0x4F.
            std::snprintf(line, sizeof line, "DATABANK NAME=gpr%zu START=0x%X END=0x%X\n", b, start,
                          start + p.bankSizes[b] - 1);
            commands += line;
        }
        std::vector<size_t> order(p.functions.size());
        // Reverses the functions within their objects, while the loop below reverses the objects.
        // The Program itself is untouched, so one set of expected addresses serves both links.
        for (size_t f = 0; f < order.size(); ++f)
            order[f] = reversed ? order.size() - 1 - f : f;
        std::vector<CoffBuilder> objects;
        for (size_t k = 0; k < p.objects; ++k)
            objects.push_back(objectOf(p, reversed ? p.objects - 1 - k : k, order));
        return dir.linkObjects(objects, commands, {"/m", "a.map"});
    }

    void check(const Program& p) {
        const Analysis a = analyse(p);
        bool anyRecord = false;
        for (const Function& fn : p.functions)
            anyRecord = anyRecord || fn.recordSize != NO_RECORD;
        std::string refusal;
        const std::map<std::string, uint32_t> expected =
            anyRecord && a.error.empty() ? place(p, a, refusal) : std::map<std::string, uint32_t>{};
        // Both links are compared with the same expected map, and that is what proves the
        // addresses independent of the input order.
        for (bool reversed : {false, true}) {
            LinkDir dir;
            const ProgramRun run = link(dir, p, reversed);
            const std::string context = describe(p) + (reversed ? "reversed\n" : "") + run.output;
            // Without any record the link has to succeed, even where the model found a pointer
            // call or a recursion.
            if (!anyRecord) {
                EXPECT_EQ(run.exitCode, 0) << context;
                continue;
            }
            if (!a.recursive.empty() && a.error.rfind("Recursion", 0) == 0) {
                const std::string start = banner() + "Error - " + a.error;
                const bool refused = run.exitCode == 1 && run.output.rfind(start, 0) == 0;
                // The rest of the line after the message is the function name. It need only be one
                // of the recursive functions, as the model does not settle which is reported.
                const std::string named =
                    refused
                        ? run.output.substr(start.size(), run.output.find('\n', start.size()) - start.size())
                        : "";
                EXPECT_TRUE(refused && a.recursive.count(named)) << context;
                continue;
            }
            if (!a.error.empty() || !refusal.empty()) {
                // Here the whole output has to match, and no a.out may be left behind.
                EXPECT_EQ(run.output, failure(a.error.empty() ? refusal : a.error)) << context;
                EXPECT_FALSE(dir.has("a.out")) << context;
                continue;
            }
            // A failed ASSERT leaves only check, not the test that called it; the test looks at
            // HasFailure for that reason.
            ASSERT_EQ(run.exitCode, 0) << context;
            std::unique_ptr<Coff> out = dir.read();
            ASSERT_TRUE(out) << context;
            const std::string map = dir.text("a.map");
            for (const Function& fn : p.functions) {
                if (fn.recordSize == NO_RECORD)
                    continue;
                ASSERT_TRUE(out->cScnHdr.count(fn.recordName)) << fn.recordName << "\n" << context;
                const scnhdr& h = out->cScnHdr.at(fn.recordName);
                EXPECT_EQ(h.s_paddr, expected.at(fn.recordName)) << fn.recordName << "\n" << context;
                EXPECT_EQ(h.s_size, static_cast<uint32_t>(fn.recordSize)) << fn.recordName << "\n" << context;
                // The row is built from the linked section header, so this ties the map file to
                // the output file, while the comparison above ties the header to the model.
                EXPECT_NE(map.find(mapRow(fn.recordName, h.s_paddr, h.s_size)), std::string::npos)
                    << mapRow(fn.recordName, h.s_paddr, h.s_size) << map << context;
            }
        }
    }
};

constexpr int SHARDS = 6;
constexpr int PROGRAMS_PER_SHARD = 40;

// A fresh generator per number, so any program can be rebuilt alone from k, whichever shard ran
// it. The 240 programs use seeds 5300 to 5539.
Program programOf(int k) {
    Generator generator(static_cast<uint32_t>(5300 + k));
    return generator.next();
}

} // namespace

// The model alone: the seeds reach every ending, and the entries that only this generator makes.
TEST(LinkCallGraphModelSeeds, ReachEveryEndingAndEveryKindOfEntry) {
    std::map<std::string, int> seen;
    for (int k = 0; k < SHARDS * PROGRAMS_PER_SHARD; ++k) {
        const Program p = programOf(k);
        const Analysis a = analyse(p);
        bool anyRecord = false, shared = false;
        for (const Function& fn : p.functions) {
            anyRecord = anyRecord || fn.recordSize != NO_RECORD;
            seen["no auxiliary entry"] += fn.noAux;
            uint32_t first = 0, last = 0;
            for (const Entry& e : fn.entries) {
                seen["call of a data symbol"] += e.kind == Entry::data;
                seen["mark of kind 3"] += e.kind == Entry::mark && e.interrupt == 3;
                if (e.kind == Entry::mark) {
                    // Keeps the first mark while last follows the newest, so marks 1 and 3 count
                    // as different and 2 and 2 do not.
                    first = first ? first : e.interrupt;
                    last = e.interrupt;
                }
            }
            seen["later mark of another kind"] += first != last;
        }
        std::string refusal;
        const auto places =
            anyRecord && a.error.empty() ? place(p, a, refusal) : std::map<std::string, uint32_t>{};
        std::set<uint32_t> starts;
        // insert reports false for an address already present. Empty records count as well, since
        // they sit at the start of their block along with another record.
        for (const auto& [name, address] : places)
            shared = shared || !starts.insert(address).second;
        seen["several objects"] += p.objects > 1;
        // Tested in the order check uses, so a program is counted under the ending that check
        // would expect of it.
        seen[!anyRecord                        ? "no record"
             : a.error.rfind("higher", 0) == 0 ? "call through a pointer"
             : !a.recursive.empty()            ? "recursion"
             : !refusal.empty()                ? "records do not fit"
             : shared                          ? "placed, records sharing a start"
                                               : "placed apart"]++;
    }
    for (const char* what :
         {"no auxiliary entry", "call of a data symbol", "mark of kind 3", "later mark of another kind",
          "several objects", "no record", "call through a pointer", "recursion", "records do not fit",
          "placed, records sharing a start", "placed apart"})
        EXPECT_GT(seen[what], 0) << what;
}

TEST_P(LinkCallGraphModel, RandomProgramsPlaceRecordsAsTheLiteralModelDoes) {
    for (int k = 0; k < PROGRAMS_PER_SHARD; ++k) {
        // Shard 2, for example, covers programs 80 to 119; no two shards overlap.
        check(programOf(GetParam() * PROGRAMS_PER_SHARD + k));
        if (HasFailure())
            return;
    }
}

// Range leaves out its end, giving shards 0 to 5.
INSTANTIATE_TEST_SUITE_P(Shards, LinkCallGraphModel, testing::Range(0, SHARDS));
