// The layout, the writer and the library writer held against images computed from a description of the
// object alone: hand-made objects of unusual contents and objects made at random from fixed seeds. An
// image read back and written again, with or without a new layout, keeps every byte, and so does a
// library of such objects.
#include "ArFile.h"
#include "Coff.h"
#include "ObjectModel.h"
#include "TestSupport.h"

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

namespace {

using Slot = std::array<uint8_t, 18>;

// The bytes are compared over the common length, so when one image is merely the start of the
// other the text gives just the two sizes. {1, 2} against {1, 3} gives "sizes 2 and 2, first
// difference at 1: 2 instead of 3".
std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    std::ostringstream out;
    out << "sizes " << got.size() << " and " << want.size();
    for (size_t k = 0; k < std::min(got.size(), want.size()); ++k)
        if (got[k] != want[k]) {
            // The unary plus turns a byte into an int; a uint8_t would be streamed as a character.
            out << ", first difference at " << k << ": " << +got[k] << " instead of " << +want[k];
            break;
        }
    return out.str();
}

ByteView viewOf(const std::vector<uint8_t>& bytes) {
    return ByteView(bytes.data(), bytes.size());
}

// Replaces `coff` by the model of the object and lays it out before writing. An empty result means
// that preWrite() refused the model, since even an object without contents has headers. `coff`
// stays with the caller, who goes on to use it for size() or as a library member.
std::vector<uint8_t> laidOut(const ModelObject& object, Coff& coff) {
    coff = modelCoff(object);
    std::vector<uint8_t> image;
    if (!coff.preWrite())
        return image;
    // Set between the layout and the writing, so that the image carries the object's own stamp
    // whatever the layout left in the field.
    coff.cFileHdr.f_timdat = object.timdat;
    coff.writeImage(image);
    return image;
}

// What the writer gives the object, and what it gives the object read back from that image.
void expectImageKept(const ModelObject& object) {
    const std::vector<uint8_t> want = modelImage(object);
    Coff coff;
    std::vector<uint8_t> got = laidOut(object, coff);
    // Fatal, because the later stages start from `want` and would say nothing about a layout that
    // already differs. It leaves this helper only: a caller that has to stop must ask
    // HasFatalFailure().
    ASSERT_EQ(got, want) << "laid out: " << firstDifference(got, want);
    EXPECT_EQ(coff.size(), want.size());

    ReadOutcome<Coff> read = readCoff(viewOf(want), object.fileName);
    ASSERT_TRUE(read.model) << (read.messages.empty() ? "" : read.messages.back());
    EXPECT_EQ(read.model->size(), want.size());
    std::vector<uint8_t> again;
    ASSERT_TRUE(read.model->writeImage(again));
    EXPECT_EQ(again, want) << "written as read: " << firstDifference(again, want);
    // The second layout works on a copy, after the model has been written just as it was read, so
    // a failure shows which of the two steps changed the bytes.
    Coff copy(*read.model);
    ASSERT_TRUE(copy.layOutAgain());
    // Without this, the bytes of the first write could satisfy the comparison even if the second
    // wrote nothing.
    again.clear();
    ASSERT_TRUE(copy.writeImage(again));
    EXPECT_EQ(again, want) << "laid out again: " << firstDifference(again, want);
}

Slot filled(uint8_t byte) {
    Slot slot;
    slot.fill(byte);
    return slot;
}

// A name of up to eight characters lies in the entry itself, with no NUL behind it when it has
// exactly eight. For a longer one the first four bytes stay zero and the next four hold its key,
// so the cases fill `strings` before they call this. The value, bytes 8 to 11, stays zero. memcpy
// stores the numbers in the host's order, which must be low byte first: section -2 becomes FE FF.
Slot symbolSlot(const ModelObject& object, const std::string& name, int16_t scnum, uint16_t type,
                int8_t sclass, uint8_t numaux) {
    Slot slot{};
    if (name.size() <= 8) {
        std::memcpy(slot.data(), name.data(), name.size());
    } else {
        uint32_t key = modelKey(object, name);
        std::memcpy(slot.data() + 4, &key, 4);
    }
    std::memcpy(slot.data() + 12, &scnum, 2);
    std::memcpy(slot.data() + 14, &type, 2);
    slot[16] = static_cast<uint8_t>(sclass);
    slot[17] = numaux;
    return slot;
}

// A flagged line entry that names the symbol entry `function`; its source index and address stay
// zero. Only the low byte of `lnno` is stored, so it must be below 256.
std::array<uint8_t, 16> lineNaming(uint32_t function, uint16_t lnno) {
    std::array<uint8_t, 16> line{};
    line[4] = static_cast<uint8_t>(lnno);
    line[10] = 1;
    std::memcpy(line.data() + 12, &function, 4);
    return line;
}

ModelSection section(const std::string& name, uint32_t flags, std::vector<uint8_t> bytes) {
    ModelSection s;
    s.name = name;
    s.flags = flags;
    s.bytes = std::move(bytes);
    return s;
}

// `fill` gets an object whose file name, time stamp and optional header are already set and adds
// the contents.
struct HandMade {
    const char* label;
    std::function<void(ModelObject&)> fill;
};

const HandMade handMade[] = {
    {"nothing at all", [](ModelObject&) {}},
    {"strings but no symbols",
     [](ModelObject& o) {
         // Nothing refers to the second string, yet it has to stay in the table.
         o.strings = {"a_section_name_of_length", "unused"};
         o.sections.push_back(section("a_section_name_of_length", STYP_DATA, {1, 2}));
     }},
    {"names of eight and nine characters",
     [](ModelObject& o) {
         o.strings = {"nine_char"};
         o.sections.push_back(section("eight_ch", STYP_TEXT, {1}));
         o.sections.push_back(section("nine_char", STYP_TEXT, {2}));
         o.symbols.push_back(symbolSlot(o, "symbol_8", 1, 0, C_EXT, 0));
         o.symbols.push_back(symbolSlot(o, "nine_char", 2, 0, C_EXT, 0));
     }},
    {"uninitialised, empty and absent contents between data",
     [](ModelObject& o) {
         o.sections.push_back(section(".a", STYP_DATA, {1, 2, 3}));
         o.sections.push_back(section(".bss", STYP_BSS | STYP_ACCESS, std::vector<uint8_t>(50, 0)));
         o.sections.push_back(section(".empty", STYP_TEXT, {}));
         o.sections.push_back(section(".nobits", STYP_BSS, {}));
         o.sections.push_back(section(".b", STYP_ROMDATA | STYP_OVERLAY | 0x800000, {4}));
         // The object has no symbols, so entry 0, which this line names, does not exist.
         o.sections[0].lines.push_back(lineNaming(0, 7));
         // Relocations of a section that has no bytes in the file. The twelve bytes all differ, so
         // that a swapped field would show.
         o.sections[1].relocs.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
         o.sections[4].relocs.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 4, 0});
     }},
    {"every aux kind with its reserved bytes set",
     [](ModelObject& o) {
         o.strings = {"src/file.asm", "a_long_function"};
         o.sections.push_back(section(".text", STYP_TEXT, {0, 0, 0, 0}));
         Slot file = filled(0xA5);
         // The name offset is 4, low byte first: the strings start behind the four-byte length
         // word, so this is "src/file.asm".
         file[0] = 4;
         file[1] = file[2] = file[3] = 0;
         o.symbols = {symbolSlot(o, ".file", -2, 0, C_FILE, 1),
                      file,
                      symbolSlot(o, ".text", 1, 0, C_STAT, 1),
                      filled(0xA6),
                      symbolSlot(o, "tag", -2, 8, C_STRTAG, 1),
                      filled(0xA7),
                      symbolSlot(o, ".eos", -2, 0, C_EOS, 1),
                      filled(0xA8),
                      symbolSlot(o, "a_long_function", 1, 0x20, C_EXT, 1),
                      filled(0xA9),
                      symbolSlot(o, "arr", 1, 0x34, C_STAT, 1),
                      filled(0xAA),
                      symbolSlot(o, ".ef", 1, 0, C_FCN, 1),
                      filled(0xAB),
                      symbolSlot(o, ".bf", 1, 0, C_FCN, 1),
                      filled(0xAC),
                      symbolSlot(o, "var", 1, 9, C_STAT, 1),
                      filled(0xAD),
                      symbolSlot(o, "fld", -1, 4, C_FIELD, 1),
                      filled(0xAE),
                      symbolSlot(o, "scn", 1, 0, C_SECTION, 1),
                      filled(0xAF)};
         // Entry 8 is a_long_function and entry 9 its aux entry, so the second line names no
         // symbol.
         o.sections[0].lines = {lineNaming(8, 1), lineNaming(9, 2)};
     }},
    {"functions behind call records that look like symbols",
     [](ModelObject& o) {
         o.sections.push_back(section(".text", STYP_TEXT, {0, 0, 0, 0, 0, 0}));
         Slot call = filled(0);
         call[14] = 0x20; // a function's type
         call[12] = 1;    // of the section
         call[17] = 3;    // with aux entries reaching past the next function
         // Read as a symbol, the record at entry 2 would claim entries 3 to 5 as its own and hide
         // g at 4.
         o.symbols = {symbolSlot(o, "f", 1, 0x20, C_EXT, 3),
                      filled(0x11),
                      call,
                      call,
                      symbolSlot(o, "g", 1, 0x20, C_EXT, 1),
                      filled(0x22),
                      symbolSlot(o, "h", 1, 0x20, C_STAT, 2),
                      filled(0x33),
                      call};
         o.sections[0].lines = {lineNaming(0, 1), lineNaming(2, 2), lineNaming(4, 3),
                                lineNaming(6, 4), lineNaming(8, 5), lineNaming(6, 6)};
     }},
    {"more aux entries than the kind needs",
     [](ModelObject& o) {
         o.strings = {"x.c"};
         Slot file{};
         file[0] = 4;
         o.sections.push_back(section(".data", STYP_DATA, {9}));
         // By the counts, .file owns entries 1 to 3 and tag owns 5 and 6, which puts "last" at
         // entry 7. A walk that went by the kind alone would take the surplus entries for symbols.
         o.symbols = {symbolSlot(o, ".file", -2, 0, C_FILE, 3),
                      file,
                      filled(0x20),
                      filled(0x01),
                      symbolSlot(o, "tag", -2, 10, C_ENTAG, 2),
                      filled(0x7F),
                      filled(0xFF),
                      symbolSlot(o, "last", 1, 0, C_EXT, 0)};
     }},
    // The walk steps over a symbol's aux entries by its count, also where its kind takes none of them
    // and a reader walks them as symbols: the function there gets no line pointer.
    {"aux entries that the symbol's kind does not take",
     [](ModelObject& o) {
         o.sections.push_back(section(".text", STYP_TEXT, {0, 0}));
         // Stepping by counts goes from "plain" over g to entry 2. Its bytes are all 0x10, a count
         // of 16 that leads past the table, so h is not reached either.
         o.symbols = {symbolSlot(o, "plain", 1, 0, C_STAT, 1), symbolSlot(o, "g", 1, 0x20, C_EXT, 1),
                      filled(0x10), symbolSlot(o, "h", 1, 0x20, C_EXT, 1), filled(0x20)};
         o.sections[0].lines = {lineNaming(1, 1), lineNaming(3, 2)};
     }},
    {"functions of no section or of a number that names none",
     [](ModelObject& o) {
         o.sections.push_back(section(".text", STYP_TEXT, {0, 0}));
         // The object has section 1 alone, so the numbers 0, 9 and -1 lead to no section whose
         // lines could be searched, although lines name all three functions.
         o.symbols = {symbolSlot(o, "undef", 0, 0x20, C_EXT, 1), filled(0x44),
                      symbolSlot(o, "far", 9, 0x20, C_EXT, 1),   filled(0x55),
                      symbolSlot(o, "neg", -1, 0x20, C_EXT, 1),  filled(0x66)};
         o.sections[0].lines = {lineNaming(0, 1), lineNaming(2, 2), lineNaming(4, 3)};
     }},
};

} // namespace

TEST(CoffImageModel, HandMadeObjectsAreWrittenAsTheLayoutSays) {
    ReporterScope reporter;
    for (const HandMade& c : handMade) {
        SCOPED_TRACE(c.label);
        ModelObject object;
        object.fileName = "hand.o";
        object.timdat = 1700000000;
        object.optHdr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        c.fill(object);
        expectImageKept(object);
    }
    EXPECT_EQ(reporter.newErrors(), 0);
}

TEST(CoffImageModel, RandomObjectsAreWrittenAsTheLayoutSays) {
    ReporterScope reporter;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        expectImageKept(randomObject(seed, "r.o", "rnd"));
        // The fatal checks return from expectImageKept() only; this ends the loop at the first
        // seed that fails.
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(reporter.newErrors(), 0);
}

TEST(CoffImageModel, RandomLibrariesKeepEveryMemberByte) {
    ReporterScope reporter;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<ModelObject> members;
        Archive library;
        library.cFileName = "r.lib";
        // Libraries of none to four members: seed 5 gives an empty one, seed 7 two members made
        // from the seeds 70 and 71. With fewer than ten members no two libraries share a member
        // seed.
        for (uint32_t k = 0; k < seed % 5; ++k) {
            std::string tag = std::string(1, static_cast<char>('a' + k));
            members.push_back(randomObject(seed * 10 + k, "dir\\member_" + tag + ".o", tag));
            auto coff = std::make_unique<Coff>();
            ASSERT_FALSE(laidOut(members.back(), *coff).empty());
            library.cObjects.push_back(std::move(coff));
        }
        // The symbols are collected from the members, so this has to follow the last push_back.
        ASSERT_TRUE(library.makeSymbols());
        const std::vector<uint8_t> want = modelLibrary(members);
        std::vector<uint8_t> got;
        ASSERT_TRUE(library.writeImage(got));
        ASSERT_EQ(got, want) << firstDifference(got, want);

        ReadOutcome<Archive> read = readArchive(viewOf(want), "r.lib");
        ASSERT_TRUE(read.model);
        ASSERT_EQ(read.model->cObjects.size(), members.size());
        // Runs in step with `members`; the equal sizes checked above keep it from passing the end.
        auto member = read.model->cObjects.begin();
        for (const ModelObject& object : members) {
            // The whole name has to come back, directory and backslash included.
            EXPECT_EQ((*member)->cFileName, object.fileName);
            std::vector<uint8_t> image;
            ASSERT_TRUE((*member)->writeImage(image));
            EXPECT_EQ(image, modelImage(object)) << object.fileName;
            ++member;
        }
        got.clear();
        ASSERT_TRUE(read.model->writeImage(got));
        EXPECT_EQ(got, want) << "written again: " << firstDifference(got, want);
    }
    EXPECT_EQ(reporter.newErrors(), 0);
}
