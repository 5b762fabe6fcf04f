// Which images the reader takes and which it refuses, what the checks of a taken one report and what a
// taken one holds, held against the plain model of the format in CoffReadingModel.h, written apart from
// the reader. Sound objects are damaged field by field, by hand and at random from fixed seeds.
#include "ArFile.h"
#include "Coff.h"
#include "CoffBuilder.h"
#include "CoffReadingModel.h"
#include "ImageFields.h"
#include "TestSupport.h"

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Both sides of a comparison are brought to one form, CoffReading: actual() runs readCoff() and
// verify() and copies the result over with contentsOf(), while CoffReadingModel fills its own from
// the same bytes. expectAgreement() compares a text of verdict and messages first, then the
// contents, and skips an image that the model does not cover. fieldsOf() works out from an
// undamaged image where its fields lie, which gives the tests the places to damage. Libraries take
// the same path through actualLibrary(), modelLibrary() and expectLibraryAgreement().
template <class Record> std::vector<uint8_t> recordBytes(const Record& r) {
    std::vector<uint8_t> out(sizeof r);
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

// What a model holds, in the model's terms.
void contentsOf(const Coff& c, CoffReading& out) {
    for (const syment& s : c.cSymTbl)
        out.entries.push_back(recordBytes(s));
    out.kinds = c.cAuxType;
    for (const auto& [key, text] : c.cStrTbl)
        out.strings[static_cast<uint32_t>(key)] = std::string(text);
    out.numbers = c.cScnNum;
    for (const auto& [n, h] : c.cScnHdr)
        out.headers[n] = recordBytes(h);
    for (const auto& [n, d] : c.cRawData)
        out.raw[n] = std::vector<uint8_t>(d.bytes(), d.bytes() + d.size());
    // The entry under n is made inside the inner loop, so a section whose list is empty gets no
    // key, just like one without a list. Relocations follow the same rule, while raw data gets an
    // entry even with no bytes.
    for (const auto& [n, list] : c.cLineNum)
        for (const coff_lineno& l : list)
            out.lines[n].push_back(recordBytes(l));
    for (const auto& [n, list] : c.cReloc)
        for (const reloc& r : list)
            out.relocs[n].push_back(recordBytes(r));
}

// The reader and the checks on one image, in the model's terms.
CoffReading actual(const std::vector<uint8_t>& image, const std::string& name) {
    CoffReading out;
    ReadOutcome<Coff> read = readCoff(ByteView(image.data(), image.size()), name);
    out.messages = read.messages;
    out.fatal = read.fatal;
    if (!read.model)
        return out;
    out.taken = true;
    const Coff& c = *read.model;
    contentsOf(c, out);
    ReporterScope reporter(false);
    // The findings are taken from what verify() prints, not from its return value, so their
    // wording and order become part of the comparison.
    const std::string printed = capturedStdout([&] { (void)c.verify(); });
    for (size_t at = 0; at < printed.size();) {
        const size_t end = printed.find('\n', at);
        std::string line = printed.substr(at, end - at);
        // Strips the eight characters of the prefix so that the line can equal the model's text:
        // "Error - x" becomes "x". A line without the prefix is kept whole.
        if (line.rfind("Error - ", 0) == 0)
            line.erase(0, 8);
        out.checks.push_back(line);
        at = end + 1;
    }
    return out;
}

std::string describe(const CoffReading& e) {
    std::string text = e.taken ? "taken" : "refused";
    text += e.fatal ? " (fatal)" : "";
    for (const std::string& m : e.messages)
        text += "\n  read: " + m;
    for (const std::string& m : e.checks)
        text += "\n  check: " + m;
    return text;
}

void expectAgreement(const std::vector<uint8_t>& image, const std::string& label) {
    CoffReading model;
    // A false return means that the model has no answer for this image, and nothing is checked.
    if (!CoffReadingModel(image, "m.o").run(model))
        return;
    const CoffReading got = actual(image, "m.o");
    // ASSERT_EQ leaves only this function, so the contents are not compared after a differing
    // verdict, but the caller's loop goes on to its next image. Past this line got.taken equals
    // model.taken.
    ASSERT_EQ(describe(got), describe(model)) << label;
    if (!model.taken)
        return;
    EXPECT_EQ(got.entries, model.entries) << label;
    EXPECT_EQ(got.kinds, model.kinds) << label;
    EXPECT_EQ(got.strings, model.strings) << label;
    EXPECT_EQ(got.numbers, model.numbers) << label;
    EXPECT_EQ(got.headers, model.headers) << label;
    EXPECT_EQ(got.raw, model.raw) << label;
    EXPECT_EQ(got.lines, model.lines) << label;
    EXPECT_EQ(got.relocs, model.relocs) << label;
}

// An object with a little of everything: a source file, long and eight-character names of sections and
// symbols, relocations, lines, a function with calls, a tag, an array and uninitialised data.
std::vector<uint8_t> richObject() {
    CoffBuilder b("m.o");
    b.processor(0x4E01, 14, 8);
    const uint32_t file = b.fileSymbol("source.asm");
    const int text = b.section(".text", STYP_TEXT, 0, words({1, 2, 3, 4, 5, 6}));
    const int data = b.section("eightchr", STYP_DATA, 0x20, {1, 2, 3});
    b.bssSection(".long_section", STYP_BSS, 0x40, 5);
    const uint32_t start = b.symbol("start", 0, static_cast<int16_t>(text), C_EXT);
    const uint32_t fn = b.function("function_name", 2, static_cast<int16_t>(text), {start, 0xFFFFFFFFu});
    b.symbol("exactly8", 1, static_cast<int16_t>(data), C_STAT);
    b.symbol("ext_reference", 0, 0, C_EXT);
    const uint32_t tag = b.symbol("tag", 0, -2, C_STRTAG);
    aux_tag t{};
    t.x_size = 4;
    // tag + 2 is the first index after the tag and its one aux entry: with the tag at 20, the aux
    // entry is 21 and the value 22. Another aux entry for the tag would move it.
    t.x_endndx = tag + 2;
    b.aux(t);
    b.symbol("arr", 0, static_cast<int16_t>(data), C_STAT, 0x38);
    aux_arr a{};
    a.x_tagndx = tag;
    b.aux(a);
    // One symbol of each further aux kind.
    b.symbol(".text", 0, static_cast<int16_t>(text), C_STAT);
    b.aux(aux_scn{12, 2, 2, {}});
    const uint32_t bf = b.symbol(".bf", 2, static_cast<int16_t>(text), C_FCN);
    aux_bobf begin{};
    begin.x_srcndx = file;
    // The four entries are .bf, its aux entry, .ef and its aux entry, so bf + 4 is the index after
    // the pair. A symbol added between them would need a larger number; the .bb and .eb pair below
    // counts the same way.
    begin.x_endndx = bf + 4;
    b.aux(begin);
    b.symbol(".ef", 4, static_cast<int16_t>(text), C_FCN);
    b.aux(aux_eobf{file, 3, {}});
    const uint32_t bb = b.symbol(".bb", 2, static_cast<int16_t>(text), C_BLOCK);
    aux_bobf block{};
    block.x_endndx = bb + 4;
    b.aux(block);
    b.symbol(".eb", 4, static_cast<int16_t>(text), C_BLOCK);
    b.aux(aux_eobf{file, 3, {}});
    b.symbol("member", 0, -1, C_FIELD);
    b.aux(aux_field{});
    b.symbol(".eos", 4, -1, C_EOS);
    aux_eos end{};
    end.x_tagndx = tag;
    b.aux(end);
    b.symbol("var", 0, static_cast<int16_t>(data), C_STAT, 8);
    aux_var var{};
    var.x_tagndx = tag;
    b.aux(var);
    b.relocation(".text", 0, start, 0, RELOCT_CALL);
    b.relocation(".text", 2, fn, 3, RELOCT_GOTO);
    b.relocation("eightchr", 0, start, -1, RELOCT_LOW);
    b.line(".text", file, 1, 0);
    b.line(".text", file, 2, 2, 1, fn);
    return b.image();
}

// Where the section headers start and how large a relocation and a line entry are, by the layout.
struct Layout {
    // 20 bytes of file header and 16 of optional header. The older layout has no optional header
    // and starts its section headers at 20.
    size_t headers = 36;
    size_t reloc = 12;
    size_t line = 16;
};

// Returns each field as an offset from the start of the image and a width in bytes. Counts and
// pointers are followed just as the image states them, so it has to be called before any damage;
// the tests damage copies afterwards.
std::vector<ImageField> fieldsOf(const std::vector<uint8_t>& image, Layout layout = {}) {
    std::vector<ImageField> fields = {{0, 2}, {2, 2}, {8, 4}, {12, 4}, {16, 2}, {18, 2}};
    // The number of sections is the 16-bit value at byte 2, which is the upper half of the
    // little-endian word at 0: with bytes 2 and 3 holding 02 00, the shift gives 2.
    const uint32_t nscns = get32(image, 0) >> 16, symptr = get32(image, 8), nsyms = get32(image, 12);
    for (uint32_t k = 0; k < nscns; ++k)
        for (auto [offset, width] :
             {std::pair{0, 4}, {4, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 2}, {34, 2}, {36, 4}})
            fields.push_back({layout.headers + 40 * k + offset, width});
    for (uint32_t k = 0; k < nscns; ++k) {
        const size_t h = layout.headers + 40 * k;
        // One word holds both counts, relocations in the low half and lines in the high half:
        // 0x00030002 stands for 2 relocations and 3 line entries.
        const uint32_t relptr = get32(image, h + 24), lnnoptr = get32(image, h + 28),
                       counts = get32(image, h + 32);
        for (uint32_t j = 0; j < (counts & 0xFFFF); ++j)
            for (auto [offset, width] : {std::pair{0, 4}, {4, 4}, {8, 2}})
                fields.push_back({relptr + layout.reloc * j + offset, width});
        // The ranges are those of the 16-byte line entry, and the width test drops what a shorter
        // one lacks. With 6-byte entries {0, 4} and {4, 2} stay, while {6, 4} would end at 10 and
        // is left out.
        for (uint32_t j = 0; j < (counts >> 16); ++j)
            for (auto [offset, width] : {std::pair{0, 4}, {4, 2}, {6, 4}, {10, 2}, {12, 4}})
                if (offset + width <= static_cast<int>(layout.line))
                    fields.push_back({lnnoptr + layout.line * j + offset, width});
    }
    // Aux entries are cut into the same ranges as symbols, although their own fields may lie
    // elsewhere. The seven widths add up to 18, so each byte of an entry is reached.
    for (uint32_t i = 0; i < nsyms; ++i)
        for (auto [offset, width] : {std::pair{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 1}, {17, 1}})
            fields.push_back({symptr + 18 * i + offset, width});
    fields.push_back({symptr + 18 * nsyms, 4});
    return fields;
}

// An object of the older layout, put together byte by byte: no optional header, 10-byte relocations,
// 6-byte line entries with a function marker, file names as text in their aux entries (one of them
// running on into the next entry), a string table with one long name.
std::vector<uint8_t> olderObject() {
    // Room for the file header and two section headers, filled in at the end, when the offsets of
    // the parts they point to are known.
    std::vector<uint8_t> image(20 + 2 * 40);
    // Gives back the offset at which the bytes were put, so the first put of a part also records
    // where that part starts.
    auto put = [&](std::initializer_list<uint8_t> bytes) {
        const size_t at = image.size();
        image.insert(image.end(), bytes);
        return static_cast<uint32_t>(at);
    };
    auto put32 = [&](uint32_t v) {
        return put({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)});
    };
    auto put16 = [&](uint16_t v) { return put({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); };
    const uint32_t raw = put({1, 0, 2, 0, 3, 0, 4, 0});
    const uint32_t relocs = put32(2);
    put32(3);
    put16(0x7777);
    put32(4);
    put32(5);
    put16(1);
    const uint32_t lines = put32(4);
    put16(0);
    put32(0x20);
    put16(12);
    put32(0x22);
    put16(13);
    const uint32_t symbols = static_cast<uint32_t>(image.size());
    // The name must fit the eight bytes of its field. The section number is stored low byte first,
    // so -2 becomes FE FF; value and type stay zero.
    auto symbol = [&](const char* name, int16_t scnum, int8_t sclass, uint8_t numaux) {
        uint8_t e[18] = {};
        std::memcpy(e, name, std::strlen(name));
        e[12] = static_cast<uint8_t>(scnum);
        e[13] = static_cast<uint8_t>(static_cast<uint16_t>(scnum) >> 8);
        e[16] = static_cast<uint8_t>(sclass);
        e[17] = numaux;
        image.insert(image.end(), e, e + 18);
    };
    auto auxText = [&](const std::string& text) {
        std::vector<uint8_t> e(18, 0);
        std::memcpy(e.data(), text.data(), std::min<size_t>(text.size(), 18));
        image.insert(image.end(), e.begin(), e.end());
    };
    symbol(".file", -2, C_FILE, 1);
    auxText("a.asm");
    symbol(".file", -2, C_FILE, 1);
    auxText("directory/name.asm"); // no NUL: the name runs on into the next entry
    symbol("start", 1, C_EXT, 0);
    // An empty name leaves the first four bytes zero, which is the mark of a name kept in the
    // string table; the next line adds its key.
    symbol("", 1, C_STAT, 0);
    image[image.size() - 18 + 4] = 4; // long name at key 4
    symbol("x", 2, C_EXT, 0);
    const uint32_t nsyms = (static_cast<uint32_t>(image.size()) - symbols) / 18;
    // The length counts its own four bytes, then 14 characters and a NUL, 19 in all. Keys count
    // from the same start, hence 4 for the first string.
    put32(4 + 15);
    for (char c : std::string("a_long_name_14"))
        put({static_cast<uint8_t>(c)});
    put({0});
    set16(image, 0, 0x1234);
    set16(image, 2, 2);
    set32(image, 8, symbols);
    set32(image, 12, nsyms);
    set16(image, 16, 0);
    const char* names[] = {".text", ".data"};
    for (int k = 0; k < 2; ++k) {
        const size_t h = 20 + 40 * k;
        std::memcpy(&image[h], names[k], std::strlen(names[k]));
        set32(image, h + 16, k == 0 ? 8 : 4);
        set32(image, h + 20, k == 0 ? raw : 0);
        set32(image, h + 24, k == 0 ? relocs : 0);
        set32(image, h + 28, k == 0 ? lines : 0);
        set16(image, h + 32, k == 0 ? 2 : 0);
        set16(image, h + 34, k == 0 ? 3 : 0);
        set32(image, h + 36, k == 0 ? STYP_TEXT : STYP_DATA);
    }
    return image;
}

const Layout OLDER{20, 10, 6};

// The current object with padding in its string table and a string after it, which is not loaded: the
// long name that refers to it has no string.
std::vector<uint8_t> paddedStrings() {
    std::vector<uint8_t> image = richObject();
    const uint32_t table = get32(image, 8) + 18 * get32(image, 12);
    const uint32_t length = get32(image, table);
    // These are 13 bytes: a NUL as padding, 11 characters and the closing NUL. If the table was 60
    // bytes long, it now says 73, and the string starts at key 61, which is length + 1.
    const std::string late = std::string(1, '\0') + "late_string" + std::string(1, '\0');
    image.insert(image.end(), late.begin(), late.end());
    set32(image, table, length + static_cast<uint32_t>(late.size()));
    // the last symbol, "arr", gets a long name at the late string
    const size_t arr = get32(image, 8) + 18 * (get32(image, 12) - 2);
    // Zero in the first four name bytes turns the next four into a key. The count less 2 reaches
    // the last symbol because one aux entry follows it.
    set32(image, arr, 0);
    set32(image, arr + 4, length + 1);
    return image;
}

} // namespace

// The current object with its second section named as its first: one header kept under the name, both
// numbers, the relocations of both in one list.
std::vector<uint8_t> twinSections() {
    std::vector<uint8_t> image = richObject();
    const uint8_t name[8] = {'.', 't', 'e', 'x', 't', 0, 0, 0};
    // All eight name bytes of the second header are replaced, so nothing of the old name is left
    // behind the NUL.
    std::memcpy(&image[36 + 40], name, 8);
    return image;
}

// A starting image for the damage tests, built by a function, with the layout that fieldsOf()
// needs to find its fields.
struct Fixture {
    const char* label;
    std::vector<uint8_t> (*image)();
    Layout layout;
    // True when the undamaged image has to be taken with no findings. False means that the model
    // refuses it or finds something, which the first test demands just as strictly.
    bool sound;
};

const Fixture fixtures[] = {
    {"current layout", richObject, Layout{}, true},
    {"older layout", olderObject, OLDER, true},
    {"string after padding", paddedStrings, Layout{}, false},
    {"two sections of one name", twinSections, Layout{}, false},
};

TEST(CoffAcceptanceModel, SoundObjectsAndEveryFieldAtItsEdges) {
    for (const Fixture& fixture : fixtures) {
        const std::vector<uint8_t> sound = fixture.image();
        CoffReading plain;
        ASSERT_TRUE(CoffReadingModel(sound, "m.o").run(plain));
        // Guards the fixtures themselves: one that no longer has the state it claims would leave
        // the damage below starting from something else.
        EXPECT_EQ(plain.taken && plain.checks.empty(), fixture.sound)
            << fixture.label << ": " << describe(plain);
        expectAgreement(sound, fixture.label);
        const std::vector<ImageField> fields = fieldsOf(sound, fixture.layout);
        for (size_t k = 0; k < fields.size(); ++k) {
            const uint32_t was = fieldValue(sound, fields[k]);
            // All ones in the field's width: 0xFF for one byte, 0xFFFF for two. Four bytes are
            // handled apart, since shifting a 32-bit value by 32 is undefined.
            const uint32_t top = fields[k].width == 4 ? 0xFFFFFFFFu : (1u << 8 * fields[k].width) - 1;
            const uint32_t size = static_cast<uint32_t>(sound.size());
            for (uint32_t value :
                 {0u, 1u, 4u, was - 1, was + 1, size - 1, size, top, top - 1, 0x7FFFu, 0x8000u}) {
                // A fresh copy for each value keeps the damages apart. Among the values, size - 1
                // and size are the last offset inside the image and the first outside, 0x7FFF and
                // 0x8000 the two sides of a 16-bit sign.
                std::vector<uint8_t> image = sound;
                setField(image, fields[k], value);
                expectAgreement(image, std::string(fixture.label) + ", field " + std::to_string(k) + " at " +
                                           std::to_string(fields[k].at) + " = " + std::to_string(value));
            }
        }
    }
}

TEST(CoffAcceptanceModel, EveryLengthOfTheSoundObjects) {
    for (const Fixture& fixture : fixtures) {
        const std::vector<uint8_t> sound = fixture.image();
        for (size_t length = 0; length < sound.size(); ++length)
            expectAgreement(std::vector<uint8_t>(sound.begin(), sound.begin() + length),
                            std::string(fixture.label) + " cut to " + std::to_string(length));
    }
}

TEST(CoffAcceptanceModel, RandomDamageFromFixedSeeds) {
    for (const Fixture& fixture : fixtures) {
        const std::vector<uint8_t> sound = fixture.image();
        const std::vector<ImageField> fields = fieldsOf(sound, fixture.layout);
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            // A new generator per seed lets one failing seed be run alone. The standard fixes what
            // mt19937 yields, and plain remainders keep the draws the same with every standard
            // library, which a distribution would not.
            std::mt19937 random(seed);
            std::vector<uint8_t> image = sound;
            const int damages = 1 + static_cast<int>(random() % 4);
            for (int d = 0; d < damages; ++d) {
                const ImageField f = fields[random() % fields.size()];
                const uint32_t was = fieldValue(image, f);
                const uint32_t choices[] = {was + 1,
                                            was - 1,
                                            0,
                                            static_cast<uint32_t>(random() % 64),
                                            static_cast<uint32_t>(random()),
                                            static_cast<uint32_t>(image.size())};
                setField(image, f, choices[random() % 6]);
            }
            if (random() % 5 == 0)
                image.resize(random() % (image.size() + 1));
            // The test for an empty image comes first because a remainder by zero is undefined.
            // The mask is from 1 to 255, so the exclusive or is sure to change the byte.
            if (!image.empty() && random() % 5 == 0)
                image[random() % image.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            expectAgreement(image, std::string(fixture.label) + ", seed " + std::to_string(seed));
        }
    }
}

namespace {

// A library as its reader gives it, or as the model expects it.
struct LibraryRead {
    std::vector<std::string> messages;
    bool taken = false;
    bool fatal = false;
    std::vector<std::string> names;
    std::vector<CoffReading> members;
};

LibraryRead actualLibrary(const std::vector<uint8_t>& file) {
    LibraryRead out;
    ReadOutcome<Archive> read = readArchive(ByteView(file.data(), file.size()), "l.lib");
    out.messages = read.messages;
    out.fatal = read.fatal;
    if (!read.model)
        return out;
    out.taken = true;
    for (const auto& member : read.model->cObjects) {
        out.names.push_back(member->cFileName);
        out.members.emplace_back();
        contentsOf(*member, out.members.back());
        out.members.back().taken = true;
    }
    return out;
}

uint16_t u16at(const std::vector<uint8_t>& r, size_t at) {
    return static_cast<uint16_t>(r[at] | r[at + 1] << 8);
}

// The library's reading: members one after another, each read as an object file; the laid-out size of
// each member taken comes from the reader (the layout is not what is held here). False when a member
// lies outside what the object model covers.
bool modelLibrary(const std::vector<uint8_t>& file, LibraryRead& out) {
    const std::string library = "l.lib";
    // Returning true says that the model has an answer, here a refusal; taken simply stays false.
    auto fail = [&](const std::string& message) {
        out.messages.push_back(message);
        return true;
    };
    if (file.size() < 8)
        return fail("Could not read archive magic string in library file '" + library + "'.");
    if (std::memcmp(file.data(), "!<arch>\n", 8) != 0)
        return fail("File '" + library + "' is not a valid library file.");
    ReadingBudget budget{file.size(), 64u << 20};
    uint64_t offset = 8;
    // A rest shorter than the 280 bytes of a member header ends the loop without a message.
    while (offset + 280 <= file.size()) {
        std::string name;
        // The name ends at the first '/' or NUL, or after 256 characters when there is neither:
        // "rich.o/" gives "rich.o".
        for (size_t k = 0; k < 256 && file[offset + k] != '/' && file[offset + k] != 0; ++k)
            name += static_cast<char>(file[offset + k]);
        offset += 280;
        // The size text in the header is not used: the image runs to the end of the file, and the
        // object itself decides how much of it belongs to the member. With nothing after the
        // header the image is empty.
        const std::vector<uint8_t> image(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end());
        CoffReading member;
        CoffReadingModel reading(image, name, budget);
        if (!reading.run(member, false))
            return false;
        out.messages.insert(out.messages.end(), member.messages.begin(), member.messages.end());
        if (member.fatal) {
            out.fatal = true;
            return true;
        }
        // A member of the older layout is refused: its next header could not be found.
        if (!member.taken || reading.olderLayout())
            return fail("Could not build member '" + shownName(name) + "' in library file '" + library +
                        "'. ");
        out.names.push_back(name);
        member.messages.clear();
        out.members.push_back(member);
        ReadOutcome<Coff> laidOut = readCoff(ByteView(image.data(), image.size()), name);
        if (!laidOut.model)
            return fail("(the reader refuses what the model takes)");
        offset += laidOut.model->size();
    }
    std::map<std::string, bool> defined;
    for (const CoffReading& member : out.members)
        for (size_t i = 0; i < member.entries.size(); ++i) {
            const std::vector<uint8_t>& e = member.entries[i];
            // Counts a symbol only when it is no aux entry, its class at byte 16 is external and
            // its section number at byte 12 is positive; a reference such as "ext_reference" has
            // number 0 and is passed over.
            if (member.kinds[i] != AUX_NONE || static_cast<int8_t>(e[16]) != C_EXT ||
                static_cast<int16_t>(u16at(e, 12)) <= 0)
                continue;
            std::string name;
            if (e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0) {
                // The top byte is made unsigned before the shift, because as an int a value from
                // 0x80 up would run into the sign bit.
                const uint32_t key = e[4] | e[5] << 8 | e[6] << 16 | static_cast<uint32_t>(e[7]) << 24;
                auto found = member.strings.find(key);
                if (found == member.strings.end()) {
                    out.messages.push_back("Unable to find symbol name in string table.");
                    out.fatal = true;
                    return true;
                }
                name = found->second;
            } else {
                // A name of eight characters fills the field and has no NUL, so the count has to
                // end the loop too.
                for (size_t b = 0; b < 8 && e[b] != 0; ++b)
                    name += static_cast<char>(e[b]);
            }
            // The first look-up enters the name as false. Three definitions of one name therefore
            // give two messages.
            if (defined[name])
                out.messages.push_back("Symbol '" + shownName(name) + "' has multiple external definitions.");
            defined[name] = true;
        }
    out.taken = true;
    return true;
}

std::string describe(const LibraryRead& r) {
    std::string text = r.taken ? "taken" : "refused";
    text += r.fatal ? " (fatal)" : "";
    for (const std::string& m : r.messages)
        text += "\n  read: " + m;
    // modelLibrary() may have collected names before it refuses, while actualLibrary() leaves
    // early with none, so names are compared for taken libraries only.
    if (r.taken)
        for (const std::string& n : r.names)
            text += "\n  member: " + n;
    return text;
}

void expectLibraryAgreement(const std::vector<uint8_t>& file, const std::string& label) {
    const LibraryRead got = actualLibrary(file);
    LibraryRead model;
    if (!modelLibrary(file, model))
        return;
    ASSERT_EQ(describe(got), describe(model)) << label;
    // Equal descriptions of taken libraries list the same members, so the index holds for both
    // sides.
    for (size_t k = 0; got.taken && k < got.members.size(); ++k) {
        const CoffReading& g = got.members[k];
        const CoffReading& m = model.members[k];
        EXPECT_TRUE(g.entries == m.entries && g.kinds == m.kinds && g.strings == m.strings &&
                    g.numbers == m.numbers && g.headers == m.headers && g.raw == m.raw &&
                    g.lines == m.lines && g.relocs == m.relocs)
            << label << ", member " << k;
    }
}

// Three members: the rich object, an object that defines the same external name, and a small one whose
// name fills the header's name field.
std::vector<uint8_t> libraryFile(std::vector<std::pair<std::string, std::vector<uint8_t>>> members) {
    std::vector<uint8_t> file = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
    for (const auto& [name, image] : members) {
        std::vector<uint8_t> header(280, ' ');
        std::memcpy(header.data(), name.data(), std::min<size_t>(name.size(), 255));
        // At most 255 characters are copied, so the '/' falls on byte 255 at the latest, inside
        // the 256 bytes of the name.
        header[std::min<size_t>(name.size(), 255)] = '/';
        const std::string size = std::to_string(image.size()) + "l";
        std::fill(header.begin() + 256, header.begin() + 278, 0);
        std::memcpy(&header[268], size.data(), size.size());
        header[278] = 0x60;
        header[279] = 0x0A;
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), image.begin(), image.end());
    }
    return file;
}

std::vector<uint8_t> smallObject(const std::string& symbol) {
    CoffBuilder b("s.o");
    b.processor(0x4E01, 14, 8);
    const int text = b.section(".text", STYP_TEXT, 0, words({7}));
    b.symbol(symbol, 0, static_cast<int16_t>(text), C_EXT);
    return b.image();
}

struct LibraryMember {
    size_t start; // of the member's image
    // Offsets from the start of the image, not of the library.
    std::vector<ImageField> fields;
};

} // namespace

TEST(CoffAcceptanceModel, LibraryMembersAreReadAsObjectFiles) {
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {
        {"rich.o", richObject()},
        {"twice.o", smallObject("start")},
        {std::string(255, 'n'), smallObject("y")}};
    const std::vector<uint8_t> sound = libraryFile(members);
    LibraryRead plain;
    ASSERT_TRUE(modelLibrary(sound, plain));
    EXPECT_EQ(describe(plain),
              "taken\n  read: Symbol 'start' has multiple external definitions.\n  member: rich.o\n"
              "  member: twice.o\n  member: " +
                  std::string(255, 'n'));
    expectLibraryAgreement(sound, "sound");
    std::vector<LibraryMember> parts;
    size_t at = 8;
    for (const auto& [name, image] : members) {
        parts.push_back({at + 280, fieldsOf(image)});
        at += 280 + image.size();
    }
    // Names: a '/' inside, a NUL inside, 256 characters without either.
    for (size_t cut : {size_t{3}, size_t{0}})
        for (uint8_t ends : {uint8_t{'/'}, uint8_t{0}}) {
            // The first member's name starts at byte 8: a cut at 3 makes "rich.o" into "ric", a
            // cut at 0 leaves an empty name.
            std::vector<uint8_t> file = sound;
            file[8 + cut] = ends;
            expectLibraryAgreement(file, "name ended at " + std::to_string(cut));
        }
    std::vector<uint8_t> longName = sound;
    std::fill(longName.begin() + 8, longName.begin() + 8 + 256, 'x');
    expectLibraryAgreement(longName, "name of 256 characters");
    for (size_t length = 0; length <= sound.size(); length += 7)
        expectLibraryAgreement(std::vector<uint8_t>(sound.begin(), sound.begin() + length),
                               "cut to " + std::to_string(length));
    std::vector<uint8_t> tail = sound;
    tail.resize(sound.size() + 279, 1);
    expectLibraryAgreement(tail, "a tail shorter than a header");
    // One byte more than before makes a whole header: a name of 256 bytes of value 1, and an empty
    // image after it.
    tail.resize(sound.size() + 280, 1);
    expectLibraryAgreement(tail, "a tail of a header");
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> file = sound;
        const LibraryMember& part = parts[random() % parts.size()];
        const ImageField f = part.fields[random() % part.fields.size()];
        // Moves the offset from the image to the library: byte 8 of the first member is 288 + 8 =
        // 296.
        const ImageField there{part.start + f.at, f.width};
        const uint32_t was = fieldValue(file, there);
        const uint32_t choices[] = {was + 1, was - 1, 0, static_cast<uint32_t>(random() % 64),
                                    static_cast<uint32_t>(random())};
        setField(file, there, choices[random() % 5]);
        if (random() % 4 == 0)
            file.resize(random() % (file.size() + 1));
        expectLibraryAgreement(file, "seed " + std::to_string(seed));
    }
}
