// Random links, from fixed seeds, of inputs whose tables stretch the executable's: source file entries of
// any name, functions with several first lines, tables that end inside a function's aux entries, names
// shared between inputs and with a ROM image. The executable's bytes are read by a reader of this file's
// own and held against what the inputs say: the entries a walk by n_numaux meets, their names, values
// and aux records, the line entries and the string table with its keys.
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Bytes are read with at(), so a position past the end of the image throws std::out_of_range and
// fails the test instead of reading stray memory.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return b.at(at) | uint32_t{b.at(at + 1)} << 8;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// Keeps a reference to the image, so the vector passed in must outlive this object. The offsets
// are initialised in declaration order: strtab is computed from symptr and nsyms, which therefore
// have to be declared before it.
struct Bytes {
    const std::vector<uint8_t>& b;
    uint32_t symptr, nsyms, strtab;
    std::map<uint32_t, std::string> strings;
    // Kept beside the map so that a text stored twice, and the order of the texts, can be compared
    // directly.
    std::vector<std::pair<uint32_t, std::string>> table; // in file order

    explicit Bytes(const std::vector<uint8_t>& image)
        : b(image), symptr(le32(image, 8)), nsyms(le32(image, 12)), strtab(symptr + 18 * nsyms) {
        // The length counts its own four bytes, which is why the first text has key 4. A key is
        // the distance of a text from the start of the table, so a length of 4 means an empty
        // table.
        const uint32_t length = le32(b, strtab);
        for (uint32_t at = 4; at < length;) {
            std::string text;
            while (b.at(strtab + at + text.size()) != 0)
                text.push_back(static_cast<char>(b.at(strtab + at + text.size())));
            strings[at] = text;
            table.emplace_back(at, text);
            at += static_cast<uint32_t>(text.size()) + 1;
        }
    }
    size_t entry(uint32_t index) const { return symptr + 18 * size_t{index}; }
    // Serves symbol entries and section headers alike, since both begin with the same eight name
    // bytes. When the first four are zero, the next four are a string table key; otherwise the
    // name stands in place.
    std::string name(size_t at) const {
        if (le32(b, at) == 0) {
            auto found = strings.find(le32(b, at + 4));
            return found == strings.end() ? "<no string>" : found->second;
        }
        std::string text;
        // A name of exactly eight characters has no terminating zero, so the size limit must be
        // tested before the byte is read.
        while (text.size() < 8 && b.at(at + text.size()) != 0)
            text.push_back(static_cast<char>(b.at(at + text.size())));
        return text;
    }
    // The section header of that name: its place in the file.
    size_t header(const std::string& wanted) const {
        // The section count is at byte 2 of the file, and the headers start at byte 36, 40 bytes
        // apart. A result of 0 can therefore mean that no section has the name.
        for (uint32_t k = 0; k < le16(b, 2); ++k)
            if (name(36 + 40 * size_t{k}) == wanted)
                return 36 + 40 * size_t{k};
        return 0;
    }
};

// What an input holds, by entry index.
struct Primary {
    std::string name;
    uint32_t value = 0;    // as the input has it
    bool moves = false;    // a symbol of the code section
    // Set to 0 for a function whose aux entries are cut off the end of the table; the executable's
    // entry is then expected to say 0 too.
    uint8_t numaux = 0;    // aux entries the input's table holds
    std::string source;    // of a source file entry
    // Stays 0 for entries that are not functions. Generated line numbers start at 100, so 0 can't
    // be mistaken for a real line.
    uint16_t lastLine = 0; // of a function: the line of its last flagged entry
};

// inputsOf fills this by position with a braced list, so adding or reordering members means
// changing that list as well.
struct Input {
    CoffBuilder builder;
    std::map<uint32_t, Primary> primaries;
    uint32_t base = 0, codeWords = 0;
    size_t dropped = 0;
    std::vector<coff_lineno> lines;
    Coff built;
};

// All choices come from one random sequence, so adding, removing or reordering a pick changes
// everything generated after it for the same seed. TheSeedsReachEveryKindOfInput shows whether the
// seeds still cover each kind afterwards.
class Generator {
public:
    explicit Generator(uint32_t seed) : cRandom(seed) {}
    // Gives 0 to n - 1. n must be at least 1, because n - 1 would wrap for 0 and open the range to
    // every 32-bit value.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(cRandom); }

    void fill(Input& in, size_t k) {
        const std::string tag = std::to_string(k);
        const uint32_t style = pick(3);
        const uint32_t shared = pick(2);
        const std::string source = shared ? "common_source.c" : "src" + tag + ".c";
        uint32_t file;
        // Three forms of source file entry: the builder's own .file entry, a short name such as
        // src0 held in the entry, and a longer one such as source_entry_0 put in the string table.
        // Each is expected to have one aux entry leading to the source name.
        if (style == 0) {
            file = in.builder.fileSymbol(source);
            in.primaries[file] = {".file", 0, false, 1, source, 0};
        } else {
            const std::string name = style == 1 ? "src" + tag : "source_entry_" + tag;
            file = style == 1 ? in.builder.symbol(name, 0, -2, C_FILE)
                              : in.builder.tableSymbol(name, 0, -2, C_FILE);
            aux_file aux{};
            aux.x_offset = in.builder.string(source);
            in.builder.aux(aux);
            in.primaries[file] = {name, 0, false, 1, source, 0};
        }
        in.base = pick(0x40);
        // One to four words of code at two bytes each. Addresses are chosen as base plus a pick
        // below codeWords, so they always fall inside the section.
        in.codeWords = 1 + pick(4);
        const int code = in.builder.section(".code", STYP_TEXT, in.base,
                                            std::vector<uint8_t>(2 * size_t{in.codeWords}, 0));
        if (pick(2) == 0) {
            const uint32_t size = 1 + pick(2);
            in.builder.section("initvalues", STYP_DATA, 0, std::vector<uint8_t>(size, 7));
        }
        // Chosen independently of the initvalues section, so the symbol also occurs in inputs
        // without initialised data, and the name may reach the string table both from an input and
        // from the ROM image.
        if (pick(2) == 0) {
            const uint32_t at = in.base + pick(in.codeWords);
            const uint32_t i =
                in.builder.tableSymbol("initvalues_i", at, static_cast<int16_t>(code), C_LABEL);
            in.primaries[i] = {"initvalues_i", at, true, 0, "", 0};
        }
        const uint32_t functions = 1 + pick(3);
        const bool truncate = pick(3) == 0;
        for (uint32_t j = 0; j < functions; ++j) {
            // The first form, such as function_0_1, is longer than the eight bytes of a name
            // field; the second, such as f0_1, fits.
            const std::string name =
                pick(2) ? "function_" + tag + "_" + std::to_string(j) : "f" + tag + "_" + std::to_string(j);
            const uint32_t at = in.base + pick(in.codeWords);
            const uint32_t calls = pick(3);
            // Every call names the source file entry as its callee, an index that is already known
            // here.
            std::vector<uint32_t> callees(calls, file);
            const uint32_t f =
                in.builder.functionWithRecord(name, at, static_cast<int16_t>(code), 0, callees);
            // One aux entry for the function's record and one for each call, so a function with
            // two calls has three.
            Primary p{name, at, true, static_cast<uint8_t>(1 + calls), "", 0};
            const uint32_t flagged = 1 + pick(2);
            // Flagged lines are numbered 100 * (j + 1) + m: the second function gets 200 and
            // perhaps 201. lastLine ends as the last of them, so lastLine % 100 is 1 exactly when
            // there were two.
            for (uint32_t m = 0; m < flagged; ++m) {
                const uint16_t lnno = static_cast<uint16_t>(100 * (j + 1) + m);
                const uint32_t paddr = in.base + pick(in.codeWords);
                in.builder.line(".code", file, lnno, paddr, 1, f);
                // Recorded in the same order as given to the builder, because checkSeed compares
                // the line entries position by position.
                in.lines.push_back({file, lnno, paddr, 1, f});
                p.lastLine = lnno;
                if (pick(2) == 0) {
                    const uint32_t other = in.base + pick(in.codeWords);
                    in.builder.line(".code", file, static_cast<uint16_t>(lnno + 50), other, 0, f);
                    in.lines.push_back({file, static_cast<uint16_t>(lnno + 50), other, 0, f});
                }
            }
            // Only the last function can be cut: its aux entries are the end of the table, so
            // dropping them leaves every other entry and index in place.
            if (truncate && j + 1 == functions) {
                in.dropped = p.numaux;
                p.numaux = 0;
            }
            in.primaries[f] = p;
        }
    }

private:
    std::mt19937 cRandom;
};

// The inputs of one seed, laid out as their files hold them.
std::vector<Input> inputsOf(uint32_t seed) {
    Generator gen(seed);
    const uint32_t count = 2 + gen.pick(2);
    std::vector<Input> inputs;
    for (uint32_t k = 0; k < count; ++k)
        inputs.push_back({objectFor("m" + std::to_string(k) + ".o"), {}, 0, 0, 0, {}, {}});
    for (uint32_t k = 0; k < count; ++k) {
        gen.fill(inputs[k], k);
        Coff& built = inputs[k].built;
        built = inputs[k].builder.build();
        // The symbol entries and their aux types are shortened by the same number so that they
        // stay parallel. The cut comes before preWrite, which thus works on the shortened table.
        built.cSymTbl.resize(built.cSymTbl.size() - inputs[k].dropped);
        built.cAuxType.resize(built.cAuxType.size() - inputs[k].dropped);
        built.preWrite();
    }
    return inputs;
}

// Everything wrong with the executable of one seed, one line each.
std::vector<std::string> checkSeed(uint32_t seed) {
    std::vector<std::string> wrong;
    const std::vector<Input> inputs = inputsOf(seed);
    LinkDir dir;
    // The order of the arguments matters: the checks below expect symbols, code and lines in the
    // order in which the inputs are named here.
    std::vector<std::string> arguments{"dev.lkr"};
    bool idata = false;
    for (const Input& in : inputs) {
        writeBytes(dir / in.built.cFileName, imageOf(in.built));
        idata = idata || in.built.cScnHdr.count("initvalues");
        arguments.push_back(in.built.cFileName);
    }
    dir.write("dev.lkr", CORE14_LKR);
    ProgramRun run = dir.link(arguments);
    if (run.exitCode != 0)
        return {"the link failed: " + run.output};
    const std::vector<uint8_t> image = readBytes(dir / "a.out");
    Bytes exe(image);

    // The string table: every input's texts once, in byte order from key 4, then the ROM image's name.
    std::set<std::string> texts;
    for (const Input& in : inputs)
        for (const auto& [key, text] : in.built.cStrTbl)
            texts.emplace(text);
    std::vector<std::pair<uint32_t, std::string>> want;
    // Each text takes its length plus a terminating zero. With common_source.c (15 characters) at
    // key 4, the next key is 4 + 15 + 1 = 20.
    uint32_t key = 4;
    for (const std::string& text : texts) {
        want.emplace_back(key, text);
        key += static_cast<uint32_t>(text.size()) + 1;
    }
    // Added without looking it up among the texts, so the table is expected to hold the name twice
    // when an input has a symbol initvalues_i.
    if (idata)
        want.emplace_back(key, "initvalues_i");
    if (exe.table != want)
        wrong.push_back("the string table differs");
    if (idata) {
        const size_t h = exe.header("initvalues_i");
        // With two copies of the name, the header has to use the key of the first. Zero can stand
        // for "not found yet" because keys start at 4.
        uint32_t first = 0;
        for (const auto& [k, text] : exe.table)
            if (text == "initvalues_i" && first == 0)
                first = k;
        if (h == 0 || le32(image, h) != 0 || le32(image, h + 4) != first)
            wrong.push_back("the ROM image's header names the string table's key " +
                            std::to_string(le32(image, h + 4)) + ", not " + std::to_string(first));
    }

    // The symbols: a walk by n_numaux meets every primary entry of every input at its place.
    const size_t code = exe.header(".code");
    const uint32_t start = le32(image, code + 8);
    const uint32_t lnnoptr = le32(image, code + 28);
    const uint32_t nlnno = le16(image, code + 34);
    std::map<uint32_t, const Primary*> expected;
    std::map<uint32_t, uint32_t> loadOf, baseOf;
    std::vector<coff_lineno> lines;
    // base is the index in the executable of the current input's first symbol, load the address of
    // its first code word. Both grow input by input.
    uint32_t base = 0, load = start;
    for (const Input& in : inputs) {
        for (const auto& [index, p] : in.primaries) {
            expected[base + index] = &p;
            baseOf[base + index] = in.base;
            loadOf[base + index] = load;
        }
        for (coff_lineno l : in.lines) {
            // An address keeps its distance from the start of its input's code: 0x12 in a section
            // based at 0x10, loaded at 0x24, becomes 0x26.
            l.l_paddr = l.l_paddr - in.base + load;
            l.l_srcndx += base;
            l.l_fcnndx += base;
            lines.push_back(l);
        }
        // The size is taken after the cut, so dropped aux entries leave no gap: if the first table
        // has 5 entries, entry 2 of the second is expected at 7.
        base += static_cast<uint32_t>(in.built.cSymTbl.size());
        load += in.codeWords;
    }
    if (exe.nsyms != base)
        wrong.push_back("the executable has " + std::to_string(exe.nsyms) + " entries, not " +
                        std::to_string(base));
    // The step comes from the executable's own count, not the expected one. Too small a count
    // lands the walk on an aux entry, which is reported as a symbol; too large a count skips
    // symbols, which stay in expected and are reported after the loop.
    for (uint32_t i = 0; i < exe.nsyms; i += 1 + image.at(exe.entry(i) + 17)) {
        const auto found = expected.find(i);
        if (found == expected.end()) {
            wrong.push_back("entry " + std::to_string(i) + " is walked as a symbol");
            continue;
        }
        // Refers to the Primary inside inputs, not to the map's node, so it remains valid after
        // the erase.
        const Primary& p = *found->second;
        expected.erase(found);
        const size_t at = exe.entry(i);
        const std::string where = "entry " + std::to_string(i) + " (" + p.name + ")";
        if (exe.name(at) != p.name)
            wrong.push_back(where + " is named " + exe.name(at));
        const uint32_t value = p.moves ? p.value - baseOf[i] + loadOf[i] : p.value;
        if (le32(image, at + 8) != value)
            wrong.push_back(where + " has the value " + std::to_string(le32(image, at + 8)));
        if (image.at(at + 17) != p.numaux)
            wrong.push_back(where + " has " + std::to_string(image.at(at + 17)) + " aux entries");
        // Without aux entries, the next 18 bytes belong to another symbol or to the string table
        // and must not be read as an aux record.
        if (p.numaux == 0)
            continue;
        // The first word of the first aux entry. It is a string table key only for source file
        // entries, hence the test for a source.
        const uint32_t aux = le32(image, at + 18);
        if (!p.source.empty() && (!exe.strings.count(aux) || exe.strings.at(aux) != p.source))
            wrong.push_back(where + " names another source file");
        if (p.lastLine != 0) {
            const uint32_t pointer = le32(image, at + 18 + 8);
            // Turns a file position into an index of 16-byte line entries: 32 bytes past lnnoptr
            // gives 2. A pointer before lnnoptr would wrap here, so the condition tests for that
            // separately.
            const uint32_t k = (pointer - lnnoptr) / 16;
            if (pointer < lnnoptr || k >= nlnno || le16(image, pointer + 4) != p.lastLine)
                wrong.push_back(where + " points at no line " + std::to_string(p.lastLine));
        }
    }
    for (const auto& [i, p] : expected)
        wrong.push_back("entry " + std::to_string(i) + " (" + p->name + ") is not walked as a symbol");

    // The lines of the code section, input by input, moved with it.
    if (nlnno != lines.size())
        wrong.push_back(".code has " + std::to_string(nlnno) + " lines, not " + std::to_string(lines.size()));
    // Stops at the shorter of the two lists, so a wrong count, already reported, doesn't lead to
    // reads past either end.
    for (size_t k = 0; k < std::min<size_t>(nlnno, lines.size()); ++k) {
        const size_t at = lnnoptr + 16 * k;
        const coff_lineno& l = lines[k];
        if (le32(image, at) != l.l_srcndx || le16(image, at + 4) != l.l_lnno ||
            le32(image, at + 6) != l.l_paddr || le16(image, at + 10) != l.l_flags ||
            le32(image, at + 12) != l.l_fcnndx)
            wrong.push_back("line " + std::to_string(k) + " differs");
    }
    return wrong;
}

// Keep this a multiple of 20: the shards take 20 seeds each, here 1 to 20, 21 to 40 and 41 to 60,
// and a remainder would be generated below but never linked.
constexpr uint32_t SEEDS = 60;

class LinkOutputTablesModel : public testing::TestWithParam<uint32_t> {};

} // namespace

TEST_P(LinkOutputTablesModel, ExecutableTablesHoldWhatTheInputsSay) {
    const uint32_t shard = GetParam();
    for (uint32_t seed = 1 + shard * 20; seed <= (shard + 1) * 20; ++seed) {
        const std::vector<std::string> wrong = checkSeed(seed);
        for (const std::string& line : wrong)
            ADD_FAILURE() << "seed " << seed << ": " << line;
    }
}

// The prefix makes the suite's name Shards/LinkOutputTablesModel, which keeps it apart from the
// plain TEST below that uses the same suite name.
INSTANTIATE_TEST_SUITE_P(Shards, LinkOutputTablesModel, testing::Range(0u, SEEDS / 20));

// The seeds give every kind of input: source file entries of each kind of name, shared source names,
// tables cut inside a function's aux entries, two first lines of one function, initialised data and a
// symbol named as its ROM image.
TEST(LinkOutputTablesModel, TheSeedsReachEveryKindOfInput) {
    std::set<std::string> kinds;
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        // Counted anew for each seed, since a source name is shared only if two inputs of the same
        // link have it.
        size_t sharedSources = 0;
        for (const Input& in : inputsOf(seed)) {
            if (in.dropped)
                kinds.insert("cut table");
            if (in.built.cScnHdr.count("initvalues"))
                kinds.insert("initialised data");
            for (const auto& [index, p] : in.primaries) {
                if (!p.source.empty())
                    kinds.insert(p.name == ".file"   ? ".file"
                                 : p.name.size() > 8 ? "long file entry"
                                                     : "file entry");
                if (p.source == "common_source.c")
                    ++sharedSources;
                if (p.name == "initvalues_i")
                    kinds.insert("image name");
                if (p.lastLine % 100 == 1)
                    kinds.insert("two first lines");
            }
        }
        if (sharedSources > 1)
            kinds.insert("shared source");
    }
    // Compares whole sets, so a kind the seeds no longer reach fails the test, and so does a new
    // kind that isn't listed here.
    EXPECT_EQ(kinds,
              (std::set<std::string>{".file", "cut table", "file entry", "image name", "initialised data",
                                     "long file entry", "shared source", "two first lines"}));
}
