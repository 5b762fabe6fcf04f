// Damaged objects given to the four programs that read them: what each prints, how it ends and what it
// leaves behind, held against a model of the reading and of the linker's checks written from the format
// alone. A sound object is spoiled one field at a time at the values where a reader goes wrong (zero,
// one past, the end of the file, an area ending one byte past it, a key equal to the string table's
// size, a symbol index equal to the count), and two fields at a time from fixed seeds, where the order
// of the two messages counts.
#include "CoffReadingModel.h"
#include "ImageFields.h"
#include "LinkRun.h"
#include "ScratchDir.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A Core14 object that links on its own: a source file, a code section with calls and lines, a data
// section with a long name and one of exactly eight characters, uninitialised data, long and short
// symbol names, a function with a call list, a tag with its members and an array.
Bytes soundObject() {
    CoffBuilder b = objectFor("a.o");
    const uint32_t file = b.fileSymbol("source.asm");
    const int code = b.section(".code", STYP_TEXT, 0, words({0, 0, 0, 0}));
    const int data = b.section(".data_with_a_long_name", STYP_DATA, 0x20, {1, 2});
    b.section("eightchr", STYP_DATA, 0x30, {3});
    b.bssSection(".udata", STYP_BSS, 0x40, 4);
    const uint32_t main = b.function("main", 0, static_cast<int16_t>(code));
    const uint32_t helper =
        b.function("a_long_helper_name", 2, static_cast<int16_t>(code), {main, 0xFFFFFFFFu});
    const uint32_t tag = b.symbol("tag", 0, -2, C_STRTAG);
    aux_tag t{};
    t.x_size = 2;
    t.x_endndx = tag + 4;
    b.aux(t);
    b.symbol("field", 0, -1, C_FIELD);
    b.aux(aux_field{});
    b.symbol("arr", 0, static_cast<int16_t>(data), C_STAT, 0x38);
    aux_arr a{};
    a.x_tagndx = tag;
    b.aux(a);
    b.symbol("value", 1, static_cast<int16_t>(data), C_EXT);
    b.relocation(".code", 0, helper, 0, RELOCT_CALL).relocation(".code", 4, main, 0, RELOCT_CALL);
    b.line(".code", file, 1, 0, 1, main).line(".code", file, 2, 2, 1, helper);
    return b.image();
}

// Every field of the headers, the relocations, the line entries, the symbol entries and their aux
// entries (as 4-byte words, which holds every index they keep), and the string table's length.
std::vector<ImageField> fieldsOf(const Bytes& image) {
    const uint32_t nscns = get32(image, 0) >> 16, symptr = get32(image, 8), nsyms = get32(image, 12);
    const uint32_t strings = get32(image, symptr + 18 * nsyms);
    std::vector<ImageField> fields = {{0, 2},  {2, 2},  {4, 4}, {8, 4, 18u * nsyms + strings},
                                      {12, 4}, {16, 2}, {18, 2}};
    for (size_t at = 20; at < 36; at += 4)
        fields.push_back({at, 4});
    for (uint32_t k = 0; k < nscns; ++k) {
        const size_t h = 36 + 40 * k;
        const uint32_t size = get32(image, h + 16), counts = get32(image, h + 32);
        const uint32_t nreloc = counts & 0xFFFF, nlnno = counts >> 16;
        for (ImageField f : {ImageField{h, 4}, ImageField{h + 4, 4}, ImageField{h + 8, 4},
                             ImageField{h + 12, 4}, ImageField{h + 16, 4}, ImageField{h + 20, 4, size},
                             ImageField{h + 24, 4, 12u * nreloc}, ImageField{h + 28, 4, 16u * nlnno},
                             ImageField{h + 32, 2}, ImageField{h + 34, 2}, ImageField{h + 36, 4}})
            fields.push_back(f);
        const uint32_t relptr = get32(image, h + 24), lnnoptr = get32(image, h + 28);
        for (uint32_t j = 0; j < nreloc; ++j)
            for (ImageField f : {ImageField{relptr + 12 * j, 4}, ImageField{relptr + 12 * j + 4, 4},
                                 ImageField{relptr + 12 * j + 8, 2}, ImageField{relptr + 12 * j + 10, 2}})
                fields.push_back(f);
        for (uint32_t j = 0; j < nlnno; ++j)
            for (ImageField f : {ImageField{lnnoptr + 16 * j, 4}, ImageField{lnnoptr + 16 * j + 4, 2},
                                 ImageField{lnnoptr + 16 * j + 6, 4}, ImageField{lnnoptr + 16 * j + 10, 2},
                                 ImageField{lnnoptr + 16 * j + 12, 4}})
                fields.push_back(f);
    }
    // Primary entries by their fields, aux entries as words; which is which follows n_numaux.
    for (uint32_t i = 0; i < nsyms; ++i) {
        const size_t e = symptr + 18 * i;
        for (ImageField f :
             {ImageField{e, 4}, ImageField{e + 4, 4}, ImageField{e + 8, 4}, ImageField{e + 12, 2},
              ImageField{e + 14, 2}, ImageField{e + 16, 1}, ImageField{e + 17, 1}})
            fields.push_back(f);
        const uint32_t numaux = image[e + 17];
        for (uint32_t a = 1; a <= numaux; ++a)
            for (size_t word = 0; word < 16; word += 4)
                fields.push_back({e + 18 * a + word, 4});
        i += numaux;
    }
    fields.push_back({symptr + 18u * nsyms, 4, 0});
    return fields;
}

// The values to try in a field: the edges of its width, one off its own value, the symbol count and the
// string table's size (the first index and key that name nothing, and the last ones that do), the
// file's size, and where its area ends at or one byte past the end.
std::vector<uint32_t> valuesFor(const Bytes& image, const ImageField& f) {
    const uint32_t nsyms = get32(image, 12);
    const uint32_t strings = get32(image, get32(image, 8) + 18 * nsyms);
    const uint32_t size = static_cast<uint32_t>(image.size());
    const uint32_t was = fieldValue(image, f);
    const uint32_t top = f.width == 4 ? 0xFFFFFFFFu : (1u << 8 * f.width) - 1;
    std::vector<uint32_t> values = {0,         1,     was - 1,     was + 1, top,
                                    nsyms - 1, nsyms, strings - 1, strings, size};
    if (f.width == 2)
        values.insert(values.end(), {0x7FFF, 0x8000, 0xFFFD});
    if (f.extent != 0)
        values.insert(values.end(),
                      {static_cast<uint32_t>(size - f.extent), static_cast<uint32_t>(size - f.extent + 1)});
    std::vector<uint32_t> kept;
    for (uint32_t v : values) {
        v &= top;
        if (v != was && std::find(kept.begin(), kept.end(), v) == kept.end())
            kept.push_back(v);
    }
    return kept;
}

struct Damage {
    std::string label;
    Bytes image;
};

const Bytes& sound() {
    static const Bytes image = soundObject();
    return image;
}

// Every single damage, then pairs of damages from fixed seeds; a fixed list, so that shards take slices.
const std::vector<Damage>& damages() {
    static const std::vector<Damage> all = [] {
        std::vector<Damage> out;
        const std::vector<ImageField> fields = fieldsOf(sound());
        std::vector<std::pair<ImageField, uint32_t>> singles;
        for (const ImageField& f : fields)
            for (uint32_t v : valuesFor(sound(), f))
                singles.emplace_back(f, v);
        for (const auto& [f, v] : singles) {
            Damage d{"byte " + std::to_string(f.at) + " = " + std::to_string(v), sound()};
            setField(d.image, f, v);
            out.push_back(std::move(d));
        }
        // Cut short at every length up to the string table's end.
        for (size_t length = 0; length < sound().size(); length += 7) {
            Damage d{"cut to " + std::to_string(length), Bytes(sound().begin(), sound().begin() + length)};
            out.push_back(std::move(d));
        }
        // The third section named as the first, inline and by a key of the first's long name: two
        // headers of one name.
        Damage twin{"third section named as the first", sound()};
        std::copy_n(sound().begin() + 36, 8, twin.image.begin() + 36 + 2 * 40);
        out.push_back(twin);
        Damage twinKey{"third section named by the second's key", sound()};
        std::copy_n(sound().begin() + 36 + 40, 8, twinKey.image.begin() + 36 + 2 * 40);
        out.push_back(twinKey);
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            std::mt19937 random(seed);
            const size_t first = random() % singles.size();
            const size_t second = random() % singles.size();
            Damage d{"seed " + std::to_string(seed), sound()};
            setField(d.image, singles[first].first, singles[first].second);
            setField(d.image, singles[second].first, singles[second].second);
            out.push_back(std::move(d));
        }
        return out;
    }();
    return all;
}

std::string lines(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& m : messages)
        text += "Error - " + m + "\n";
    return text;
}

// The model's reading under the name a program quotes; nothing when the image lies outside what the
// model covers.
std::optional<CoffReading> expected(const Bytes& image, const std::string& name) {
    CoffReading out;
    if (!CoffReadingModel(image, name).run(out))
        return std::nullopt;
    return out;
}

// The outputs each program writes beside its input or in its folder.
struct Program {
    const char* label;
    const char* path;
    std::vector<std::string> arguments;
    std::string banner;
    std::string quoted; // the input's name in its messages
    std::vector<std::string> outputs;
    bool checks; // runs the linker's checks on what it read
};

const Program programs[] = {
    {"zelbind",
     ZELBIND_PATH,
     {"a.o", "dev.lkr", "/m", "a.map"},
     std::string(Version::linker()) + "\n" + Version::notice() + "\n",
     "./a.o",
     {"a.out", "a.map"},
     true},
    {"zelsym",
     ZELSYM_PATH,
     {"a.o"},
     std::string(Version::coff2cod()) + "\n" + Version::notice() + "\n",
     "a.o",
     {"a.cod", "a.lst"},
     false},
    {"zelimg",
     ZELIMG_PATH,
     {"a.o"},
     std::string(Version::coff2hex()) + "\n" + Version::notice() + "\n",
     "a.o",
     {"a.hex"},
     false},
    {"zelarc",
     ZELARC_PATH,
     {"/c", "a.lib", "a.o"},
     std::string(Version::librarian()) + "\n" + Version::notice() + "\n\n",
     "a.o",
     {"a.lib"},
     false},
};

// One program on one damaged object: a refused object gives the reader's messages, the count and exit
// code 1, and no output; an object the linker's checks refuse likewise; a taken one starts with what
// the reading said, and a run that ends with 0 has written its outputs.
void expectRun(const ScratchDir& dir, const Program& p, const Damage& d) {
    const std::optional<CoffReading> model = expected(d.image, p.quoted);
    if (!model)
        return;
    ASSERT_TRUE(writeBytes(dir / "a.o", d.image));
    for (const std::string& out : p.outputs)
        std::remove((dir / out).c_str());
    const ProgramRun run = runProgram(p.path, p.arguments, dir.path());
    const std::string context = std::string(p.label) + ", " + d.label;
    EXPECT_EQ(run.errorText, "") << context;
    const bool refused = !model->taken || (p.checks && !model->checks.empty());
    std::vector<std::string> said = model->messages;
    if (p.checks && model->taken)
        said.insert(said.end(), model->checks.begin(), model->checks.end());
    if (refused) {
        EXPECT_EQ(run.output, p.banner + lines(said) + summary(static_cast<int>(said.size()))) << context;
        EXPECT_EQ(run.exitCode, 1) << context;
        for (const std::string& out : p.outputs)
            EXPECT_FALSE(fileExists(dir / out)) << context << ": " << out;
        return;
    }
    const std::string start = p.banner + lines(said);
    EXPECT_EQ(run.output.substr(0, start.size()), start) << context;
    // What follows is the program's own work: no more words of the reader about the input, nor of the
    // linker's checks of it (the other programs may check section names themselves).
    std::vector<std::string> after = {"' could not read", "' does not appear", "' missing optional"};
    if (p.checks)
        after.insert(after.end(), {"' symbol[", "', section '", "', cScnHdr"});
    for (const std::string& ending : after)
        EXPECT_EQ(run.output.find("Coff file '" + p.quoted + ending, start.size()), std::string::npos)
            << context << "\n"
            << run.output;
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << context << "\n" << run.output;
    if (run.exitCode == 0) {
        for (const std::string& out : p.outputs)
            EXPECT_TRUE(fileExists(dir / out)) << context << ": " << out;
    }
    if (p.checks && run.exitCode != 0) {
        EXPECT_FALSE(fileExists(dir / "a.out")) << context;
    }
}

constexpr unsigned SHARDS = 32;

class DamagedObjectShard : public testing::TestWithParam<unsigned> {};

} // namespace

// The sound object is taken by every program and passes the checks; it links.
TEST(DamagedObjectModel, SoundObjectPassesEverywhere) {
    const std::optional<CoffReading> model = expected(sound(), "./a.o");
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->taken);
    EXPECT_TRUE(model->messages.empty());
    EXPECT_TRUE(model->checks.empty());
    ScratchDir dir;
    dir.write("dev.lkr", CORE14_LKR);
    ASSERT_TRUE(writeBytes(dir / "a.o", sound()));
    for (const Program& p : programs) {
        const ProgramRun run = runProgram(p.path, p.arguments, dir.path());
        EXPECT_EQ(run.output, p.banner + summary(0)) << p.label;
        EXPECT_EQ(run.exitCode, 0) << p.label;
    }
}

// The damages reach every message of the reader and of the checks, both endings of a run, and pairs
// whose two faults are both said.
TEST(DamagedObjectModel, DamagesReachEveryEnding) {
    std::set<std::string> endings;
    size_t taken = 0, refused = 0, bothSaid = 0;
    for (const Damage& d : damages()) {
        const std::optional<CoffReading> model = expected(d.image, "a.o");
        if (!model)
            continue;
        (model->taken && model->checks.empty() ? taken : refused) += 1;
        std::vector<std::string> said = model->messages;
        said.insert(said.end(), model->checks.begin(), model->checks.end());
        for (std::string m : said) {
            // The ending alone: drop the name and the numbers in it.
            if (m.rfind("Coff file '", 0) == 0)
                m = m.substr(m.find('\'', 11));
            for (char& c : m)
                if (c >= '0' && c <= '9')
                    c = '#';
            endings.insert(m);
        }
        if (d.label.rfind("seed", 0) == 0 && said.size() >= 2)
            ++bothSaid;
    }
    for (const char* ending :
         {"' could not read file header.", "' does not appear to be a valid COFF file.",
          "' could not read optional file header.", "' missing optional file header.",
          "' could not read string table length.", "' could not read string table.",
          "' could not read section header.", "' could not read raw data.", "' could not read line numbers.",
          "' could not read relocation info.", "Unable to find section name in string table.",
          "' symbol[#] has an invalid n_scnum.", "' symbol[#] has an invalid n_offset.",
          "' symbol[#] has an invalid index.", "' reloc[#] has an invalid r_symndx.",
          "' line[#] has an invalid l_srcndx.", "' line[#] has an invalid l_fcnndx.",
          "', cScnHdr.size() != cScnNum.size() . "})
        EXPECT_TRUE(std::any_of(endings.begin(), endings.end(), [&](const std::string& m) {
            return m.find(ending) != std::string::npos;
        })) << ending;
    EXPECT_GT(taken, 100u);
    EXPECT_GT(refused, 100u);
    EXPECT_GT(bothSaid, 25u);
}

TEST_P(DamagedObjectShard, EachProgramSaysWhatTheReadingFoundAndEndsAsItSays) {
    ScratchDir dir;
    dir.write("dev.lkr", CORE14_LKR);
    const std::vector<Damage>& all = damages();
    for (size_t k = GetParam(); k < all.size(); k += SHARDS)
        for (const Program& p : programs) {
            // The linker sees every damage, the other three a quarter each: they report through the same
            // reader, and differ only in what they do after it.
            if (!p.checks && (k / SHARDS) % 4 != static_cast<size_t>(&p - programs) % 4)
                continue;
            expectRun(dir, p, all[k]);
        }
}

INSTANTIATE_TEST_SUITE_P(Shards, DamagedObjectShard, testing::Range(0u, SHARDS));
