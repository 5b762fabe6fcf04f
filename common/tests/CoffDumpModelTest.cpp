// The trace dumps of whole models and libraries against a model of their text, written without the
// printers: every record's fields are formatted here with printf forms, from the record's own bytes.
#include "ArFile.h"
#include "CoffBuilder.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <sstream>

namespace {

// ---- the model of the text -------------------------------------------------------------------------

std::string fmt(const char* format, unsigned long long value) {
    // The format has to take exactly one unsigned long long, as the forms with ll do; narrower
    // unsigned values widen to it in the call.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string dec(unsigned long long value) {
    return fmt("%llu", value);
}

// Signed fields come through here: -1 prints as "-1", while dec() would widen it to
// 18446744073709551615.
std::string sdec(long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

// "0x" and 2n lower-case digits of the value cut to n bytes.
std::string hex(unsigned long long value, int bytes) {
    char text[32];
    // The mask needs fewer than 8 bytes, since a shift by 64 is undefined; the callers pass 1, 2
    // and 4. hex(0x1234, 1) gives "0x34".
    std::snprintf(text, sizeof text, "0x%0*llx", 2 * bytes, value & ((1ull << (8 * bytes)) - 1));
    return text;
}

// Names are shown with their control characters as \x and two digits.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Taken as unsigned, so that bytes from 0x80 up are not negative and do not pass for
        // control characters; they are copied unchanged. A newline comes out as \x0a.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            out += fmt("\\x%02llx", u);
        else
            out += c;
    }
    return out;
}

// Copies instead of casting the pointer, because a field need not be aligned: a line entry has a
// 4-byte field at byte 6.
template <class T> T field(const void* record, size_t at) {
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + at, sizeof value);
    return value;
}
uint32_t u32(const void* r, size_t at) {
    return field<uint32_t>(r, at);
}
uint16_t u16(const void* r, size_t at) {
    return field<uint16_t>(r, at);
}
int16_t s16(const void* r, size_t at) {
    return field<int16_t>(r, at);
}

// The 8 name bytes up to the first NUL when bytes 0-3 are not all zero, else the key at byte 4.
std::string nameItem(const void* record, const char* inlineLabel, const char* keyLabel) {
    if (u32(record, 0) == 0)
        return keyLabel + dec(u32(record, 4));
    const char* bytes = static_cast<const char*>(record);
    // The length is held to 8 because a name that fills the field has no NUL behind it.
    return inlineLabel + shown(std::string(bytes, strnlen(bytes, 8)));
}

std::string timeText(uint32_t stamp) {
    std::time_t t = stamp;
    const std::tm* local = std::localtime(&t);
    if (!local)
        return "";
    std::string text = std::asctime(local);
    // asctime() ends its text with a newline, which is cut off here.
    return text.substr(0, text.find('\n'));
}

// Fields are read at fixed offsets, not by member name, so a member at the wrong place or with the
// wrong width shows up as a different text. The blanks before line ends belong to the expected
// output.
std::string fileHeaderText(const filehdr& h) {
    const void* r = &h;
    return "File Header: \nf_magic=" + dec(u16(r, 0)) + "\nf_nscns=" + dec(u16(r, 2)) +
           "\nf_timdat=" + dec(u32(r, 4)) + " (" + timeText(u32(r, 4)) + ") \nf_symptr=" + hex(u32(r, 8), 4) +
           "\nf_nsyms=" + dec(u32(r, 12)) + "\nf_opthdr=" + dec(u16(r, 16)) +
           "\nf_flags=" + hex(u16(r, 18), 2) + "\n";
}

std::string optHeaderText(const opthdr& h) {
    const void* r = &h;
    return "Optional Header: \nmagic=" + dec(u16(r, 0)) + "\nvstamp=" + dec(u16(r, 2)) +
           "\nproc_type=" + hex(u32(r, 4), 4) + "\nrom_width_bits=" + dec(u32(r, 8)) +
           "\nram_width_bits=" + dec(u32(r, 12)) + "\n";
}

std::string sectionHeaderText(const scnhdr& h) {
    const void* r = &h;
    std::string text = "Section Header: \n" + nameItem(r, "_s_name=", "_s_offset=") + "\n";
    const char* labels[] = {"s_paddr=", "s_vaddr=", "s_size=", "s_scnptr=", "s_relptr=", "s_lnnoptr="};
    for (int k = 0; k < 6; ++k)
        text += labels[k] + hex(u32(r, 8 + 4 * k), 4) + "\n";
    return text + "s_nreloc=" + dec(u16(r, 32)) + "\ns_nlnno=" + dec(u16(r, 34)) +
           "\ns_flags=" + hex(u32(r, 36), 4) + "\n";
}

std::string relocText(const reloc& x) {
    const void* r = &x;
    return "Relocation: r_vaddr=" + hex(u32(r, 0), 4) + ", r_symndx=" + dec(u32(r, 4)) +
           ", r_offset=" + sdec(s16(r, 8)) + ", r_type=" + dec(u16(r, 10)) + "\n";
}

std::string lineText(const coff_lineno& x) {
    const void* r = &x;
    return "Line Number: l_srcndx=" + dec(u32(r, 0)) + ", l_lnno=" + dec(u16(r, 4)) +
           ", l_paddr=" + hex(u32(r, 6), 4) + ", l_flags=" + hex(u16(r, 10), 2) +
           ", l_fcnndx=" + dec(u32(r, 12)) + "\n";
}

// One symbol-table slot printed as the record its kind names.
std::string slotText(int kind, const syment& slot) {
    const void* r = &slot;
    const uint8_t* b = static_cast<const uint8_t*>(r);
    // All records share the slot's bytes, and kind alone decides how they are read. A kind without
    // a case of its own, AUX_NONE included, falls to the symbol form.
    switch (kind) {
    case AUX_FILE:
        return "Aux File: x_offset=" + dec(u32(r, 0)) + ", x_incline=" + dec(u32(r, 4)) +
               ", x_flags=" + hex(b[8], 1) + "\n";
    case AUX_SCN:
        return "Aux Scn: x_scnlen=" + dec(u32(r, 0)) + ", x_nreloc=" + dec(u16(r, 4)) +
               ", x_nlinno=" + dec(u16(r, 6)) + "\n";
    case AUX_TAG:
        return "Aux Tag: x_size=" + dec(u16(r, 6)) + ", x_endndx=" + dec(u32(r, 12)) + "\n";
    case AUX_EOS:
        return "Aux Eos: x_tagndx=" + dec(u32(r, 0)) + ", x_size=" + dec(u16(r, 6)) + "\n";
    case AUX_FCN:
        return "Aux Fcn: x_tagndx=" + dec(u32(r, 0)) + " (unused?), x_size=" + dec(u32(r, 4)) +
               " (unused?), x_lnnoptr=" + hex(u32(r, 8), 4) + ", x_endndx=" + dec(u32(r, 12)) +
               ", x_actscnum=" + sdec(s16(r, 16)) + "\n";
    case AUX_ARR: {
        std::string text = "Aux Arr: x_tagndx=" + dec(u32(r, 0)) + " (unused?), x_lnno=" + dec(u16(r, 4)) +
                           " (unused?), x_size=" + dec(u16(r, 6));
        for (int d = 0; d < 4; ++d)
            text += ", x_dimen[" + dec(d) + "]=" + dec(u16(r, 8 + 2 * d));
        return text + "\n";
    }
    case AUX_EOBF:
        return "Aux Eobf: x_srcndx=" + dec(u32(r, 0)) + ", x_lnno=" + dec(u16(r, 4)) + "\n";
    case AUX_BOBF:
        return "Aux Bobf: x_srcndx=" + dec(u32(r, 0)) + ", x_lnno=" + dec(u16(r, 4)) +
               ", x_endndx=" + dec(u32(r, 12)) + "\n";
    case AUX_VAR:
        return "Aux Var: x_tagndx=" + dec(u32(r, 0)) + ", x_size=" + dec(u16(r, 6)) + "\n";
    case AUX_FIELD:
        return "Aux Field: x_size=" + dec(u16(r, 6)) + "\n";
    case AUX_FCN_CALLS:
        return "Aux Calls: x_calleendx=" + dec(u32(r, 0)) + ", x_is_interrupt=" + dec(u32(r, 4)) + "\n";
    default:
        // The class byte is signed and the count of aux entries unsigned: FF prints as -1 in the
        // first and as 255 in the second.
        return "Symbol: " + nameItem(r, "_n_name=", "_n_offset=") + ", n_value=" + hex(u32(r, 8), 4) +
               ", n_scnum=" + sdec(s16(r, 12)) + ", n_type=" + hex(u16(r, 14), 2) +
               ", n_sclass=" + sdec(static_cast<int8_t>(b[16])) + ", n_numaux=" + dec(b[17]) + "\n";
    }
}

std::string dataText(const Data& data) {
    std::string text;
    for (uint32_t i = 0; i < data.size(); ++i) {
        // The test for 32 comes first, because each multiple of 32 is also one of 4. Five bytes 01
        // to 05 give "01020304 05" and a newline; empty data gives the newline alone.
        if (i % 32 == 0 && i > 0)
            text += " \n";
        else if (i % 4 == 0 && i > 0)
            text += " ";
        text += fmt("%02llx", data.bytes()[i]);
    }
    return text + "\n";
}

std::string coffText(const Coff& coff) {
    std::string text =
        "CoffFile: \n\n" + fileHeaderText(coff.cFileHdr) + "\n" + optHeaderText(coff.cOptHdr) + "\n";
    // Sections go by number, and the name found there is the key to the header, lines, relocations
    // and data. at() throws when a name has no header, so the two maps have to agree.
    for (const auto& [number, name] : coff.cScnNum) {
        text += sectionHeaderText(coff.cScnHdr.at(name)) + "\n";
        // Lines and relocations print nothing, not even the blank line, when a section has none or
        // an empty list.
        if (auto lines = coff.cLineNum.find(name); lines != coff.cLineNum.end() && !lines->second.empty()) {
            for (const coff_lineno& l : lines->second)
                text += lineText(l);
            text += "\n";
        }
        if (auto relocs = coff.cReloc.find(name); relocs != coff.cReloc.end() && !relocs->second.empty()) {
            for (const reloc& r : relocs->second)
                text += relocText(r);
            text += "\n";
        }
        // The label is printed for each section, but the blank lines after it come only with a raw
        // data entry. An entry without bytes still gives three newlines, one from dataText() and
        // two here.
        text += "Raw Data: \n";
        if (auto raw = coff.cRawData.find(name); raw != coff.cRawData.end())
            text += dataText(raw->second) + "\n\n";
    }
    text += "Symbol Table: \n";
    for (size_t i = 0; i < coff.cSymTbl.size(); ++i)
        text += "Index[" + dec(i) + "]= " + slotText(coff.cAuxType.at(i), coff.cSymTbl[i]);
    if (!coff.cSymTbl.empty())
        text += "\n";
    text += "String Table: \n";
    for (const auto& [key, string] : coff.cStrTbl)
        text += "Offset[" + dec(static_cast<unsigned long long>(key)) + "]= " + shown(string) + "\n";
    if (coff.cStrTbl.begin() != coff.cStrTbl.end())
        text += "\n";
    return text;
}

std::string archiveText(const Archive& library) {
    std::string text = "Archive: \n  Symbols: \n";
    for (const auto& [symbol, member] : library.cSymbols)
        text += "    '" + shown(symbol) + "' -> " + shown(member->cFileName) + "\n";
    text += "\n  Members: \n";
    size_t k = 0;
    for (const auto& member : library.cObjects)
        text += "    Member[" + dec(k++) + "] = \n" + coffText(*member) + "\n";
    return text;
}

// ---- random models -----------------------------------------------------------------------------------

struct Dice {
    explicit Dice(uint32_t seed) : engine(seed) {}
    // Yields 0 to n - 1. n has to be at least 1, since 0 would wrap to the largest bound. What a
    // distribution yields is left to the library, so a seed may give another model elsewhere.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine); }
    uint32_t any() { return static_cast<uint32_t>(engine()); }
    // Values near the ends of the field's range come often: that is where a width or sign goes wrong.
    uint32_t value() {
        const uint32_t edges[] = {0,      1,      0x7F,       0x80,       0xFF,      0x7FFF,
                                  0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        // One draw in three is an edge. The others are shifted right by 0 to 31 bits, which makes
        // small values about as usual as large ones.
        return below(3) == 0 ? edges[below(11)] : any() >> below(32);
    }
    std::string name() {
        static const char letters[] = "abcxyz_.09AZ";
        // 1 to 14 characters, so names fall on both sides of the eight that fit in a record.
        std::string text(1 + below(14), 'a');
        for (char& c : text)
            c = letters[below(sizeof letters - 1)];
        // One name in eight gets a newline or 0x7F, which the dump has to show escaped.
        if (below(8) == 0)
            text[below(static_cast<uint32_t>(text.size()))] = static_cast<char>(below(2) ? '\n' : 0x7F);
        return text;
    }
    std::vector<uint8_t> bytes(uint32_t most) {
        std::vector<uint8_t> b(below(most + 1));
        for (uint8_t& x : b)
            x = static_cast<uint8_t>(any());
        return b;
    }
    std::mt19937 engine;
};

template <class Record> void scramble(Record& record, Dice& dice) {
    uint8_t* b = reinterpret_cast<uint8_t*>(&record);
    // Fills two bytes at a time, each pair from its own draw, so that 16-bit fields meet the edge
    // values; the min keeps a record of odd size from being overrun. The record has to be plain
    // data.
    for (size_t k = 0; k < sizeof record; k += 2) {
        uint32_t v = dice.value();
        std::memcpy(b + k, &v, std::min<size_t>(2, sizeof record - k));
    }
}

Coff randomCoff(uint32_t seed) {
    Dice dice(seed);
    CoffBuilder b("m" + std::to_string(seed) + ".o");
    b.timestamp(dice.value());
    std::vector<std::string> sections;
    for (uint32_t n = dice.below(5); n > 0; --n) {
        // Up to four sections get the digits 0 to 3 at the end, so no two names are equal. The
        // model's maps are keyed by name, and equal names would share an entry.
        std::string name = dice.name() + std::to_string(sections.size());
        sections.push_back(name);
        if (dice.below(4) == 0)
            b.bssSection(name, dice.value(), dice.value(), dice.below(70));
        else
            b.section(name, dice.value(), dice.value(), dice.bytes(100));
        for (uint32_t r = dice.below(4); r > 0; --r)
            b.relocation(name, dice.value(), dice.value(), static_cast<int16_t>(dice.value()),
                         static_cast<uint16_t>(dice.value()));
        for (uint32_t l = dice.below(4); l > 0; --l)
            b.line(name, dice.value(), static_cast<uint16_t>(dice.value()), dice.value(),
                   static_cast<uint16_t>(dice.value()), dice.value());
    }
    for (uint32_t n = dice.below(7); n > 0; --n) {
        std::string name = dice.name();
        if (dice.below(3) == 0)
            b.tableSymbol(name, dice.value(), static_cast<int16_t>(dice.value()),
                          static_cast<int8_t>(dice.value()), static_cast<uint16_t>(dice.value()));
        else
            b.symbol(name, dice.value(), static_cast<int16_t>(dice.value()),
                     static_cast<int8_t>(dice.value()), static_cast<uint16_t>(dice.value()));
        for (uint32_t a = dice.below(3); a > 0; --a) {
            syment slot{};
            scramble(slot, dice);
            b.aux(slot);
        }
    }
    // Built first and scrambled afterwards: the counts and pointers in the headers then no longer
    // fit the contents, so both texts have to go by the containers.
    Coff coff = b.build();
    // Every field of every record at random, each slot printed as a random kind: the dump only reads.
    scramble(coff.cFileHdr, dice);
    // scramble() makes a word from two separate halves; half of the time a whole draw replaces it,
    // so that an edge such as 0x7FFFFFFF turns up more often.
    if (dice.below(2))
        coff.cFileHdr.f_timdat = dice.value();
    scramble(coff.cOptHdr, dice);
    for (auto& [name, header] : coff.cScnHdr) {
        scnhdr kept = header;
        scramble(header, dice);
        // In half of the headers the eight name bytes are put back, so names and keys made by the
        // builder are printed too.
        if (dice.below(2))
            std::memcpy(&header, &kept, 8);
    }
    for (size_t i = 0; i < coff.cSymTbl.size(); ++i) {
        coff.cAuxType[i] = static_cast<int>(dice.below(12));
        // A slot of any other kind is scrambled without a draw; one printed as a symbol keeps its
        // built contents half of the time.
        if (coff.cAuxType[i] != AUX_NONE || dice.below(2))
            scramble(coff.cSymTbl[i], dice);
    }
    // A kind from 12 to 111, beyond those drawn above, which slotText() prints as a symbol.
    if (!coff.cAuxType.empty() && dice.below(4) == 0)
        coff.cAuxType.back() = 12 + static_cast<int>(dice.below(100));
    return coff;
}

std::string printed(const Coff& coff) {
    std::ostringstream out;
    coff.print(out);
    return out.str();
}

// Each shard starts at its own number and steps by SHARDS: shard 1 runs seeds 1, 5, 9 up to 397.
// Together the four cover 0 to 399 once.
constexpr int SEEDS = 400;
constexpr int SHARDS = 4;

class CoffDumpModel : public testing::TestWithParam<int> {};

TEST_P(CoffDumpModel, WholeModelsPrintAsTheModelSays) {
    for (int seed = GetParam(); seed < SEEDS; seed += SHARDS) {
        Coff coff = randomCoff(static_cast<uint32_t>(seed));
        ASSERT_EQ(printed(coff), coffText(coff)) << "seed " << seed;
    }
}

TEST_P(CoffDumpModel, LibrariesPrintAsTheModelSays) {
    for (int seed = GetParam(); seed < SEEDS / 4; seed += SHARDS) {
        Dice dice(static_cast<uint32_t>(seed) * 7919u);
        Archive library;
        for (uint32_t n = dice.below(4); n > 0; --n) {
            CoffBuilder b("member" + std::to_string(n) + (dice.below(3) ? ".o" : "\t.o"));
            b.section(".text", STYP_TEXT, 0, dice.bytes(40));
            // Section 1 and C_EXT make the symbol a definition. The member's number at the end
            // keeps names of different members apart; within one member a name may come twice.
            for (uint32_t s = dice.below(4); s > 0; --s)
                b.symbol(dice.name() + std::to_string(n), dice.value(), 1, C_EXT);
            library.cObjects.push_back(std::make_unique<Coff>(b.build()));
        }
        ReporterScope quiet;
        library.makeSymbols();
        std::ostringstream out;
        library.print(out);
        ASSERT_EQ(out.str(), archiveText(library)) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, CoffDumpModel, testing::Range(0, SHARDS));

// The seeds reach every kind of slot, long and short names of both records, and contents of every
// length class of the byte dump.
TEST(CoffDumpModelSeeds, ReachEveryKindAndName) {
    std::set<int> kinds;
    bool longSection = false, shortSection = false, longSymbol = false, shortSymbol = false;
    bool oneLine = false, manyLines = false, exactLine = false, relocs = false, lines = false,
         noSections = false;
    // The same seeds and the same randomCoff() as in the whole-model test, so what is counted here
    // is what is printed there.
    for (int seed = 0; seed < SEEDS; ++seed) {
        Coff coff = randomCoff(static_cast<uint32_t>(seed));
        noSections |= coff.cScnNum.empty();
        for (const auto& [name, h] : coff.cScnHdr)
            (Coff::needsString(h) ? longSection : shortSection) = true;
        for (size_t i = 0; i < coff.cSymTbl.size(); ++i) {
            // Kinds from 12 up count as one, so the 13 expected below are 0 to 11 and one unknown.
            kinds.insert(std::min(coff.cAuxType[i], 12));
            if (coff.cAuxType[i] == AUX_NONE)
                (Coff::needsString(coff.cSymTbl[i]) ? longSymbol : shortSymbol) = true;
        }
        for (const auto& [name, data] : coff.cRawData) {
            oneLine |= data.size() > 0 && data.size() < 32;
            // At 32 or 64 bytes the last line is full, and the dump must not begin another one.
            exactLine |= data.size() == 32 || data.size() == 64;
            manyLines |= data.size() > 64;
        }
        relocs |= !coff.cReloc.empty();
        lines |= !coff.cLineNum.empty();
    }
    EXPECT_EQ(kinds.size(), 13u);
    EXPECT_TRUE(longSection && shortSection && longSymbol && shortSymbol);
    EXPECT_TRUE(oneLine && exactLine && manyLines && relocs && lines && noSections);
}

} // namespace
