// Damaged and odd libraries given to the built linker: each ends with the reader's message or links as a
// sound library would, and nothing is left behind as if the link had worked.
#include "CaseName.h"
#include "LinkRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// A member of one code word per name, defining `defines` and calling `calls`.
CoffBuilder member(const std::string& name, const std::vector<std::string>& defines,
                   const std::vector<std::string>& calls = {}) {
    CoffBuilder b = objectFor(name);
    // Two bytes a word, first the defined names and then the calls. Defining f and calling g gives
    // the four bytes 08 00 08 00, with f at word 0 and the call at word 1.
    Bytes code(2 * (defines.size() + calls.size()), 0);
    for (size_t k = 0; k < code.size(); k += 2)
        code[k] = 0x08;
    int number = b.section(".code", STYP_TEXT, 0, code);
    uint32_t at = 0;
    for (const std::string& symbol : defines)
        b.symbol(symbol, at++, static_cast<int16_t>(number), C_EXT, FUNCTION_TYPE);
    for (const std::string& symbol : calls) {
        uint32_t ref = b.symbol(symbol, 0, 0, C_EXT, FUNCTION_TYPE);
        // The counter runs on from the definitions, so a call never shares a word with one. It
        // counts words, while a relocation takes a byte offset, hence the doubling: word 1 is byte
        // 2.
        b.relocation(".code", 2 * at++, ref, 0, RELOCT_CALL);
    }
    return b;
}

// Writes each member as an archive of its own and appends it without the 8-byte magic, which
// stands once at the front. Members keep the order given, repeated names included, and an empty
// list leaves the magic alone.
Bytes libraryOf(const std::vector<CoffBuilder>& members) {
    Bytes out{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
    for (const CoffBuilder& m : members) {
        Archive library;
        library.cObjects.push_back(std::make_unique<Coff>(m.build()));
        Bytes one;
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(library.writeImage(one));
        out.insert(out.end(), one.begin() + 8, one.end());
    }
    return out;
}

// Size of a member header in bytes: a name field of 256, then the other fields, with the size at
// 268 and the two closing bytes at 278 and 279.
constexpr size_t kHeader = 280;

// A member header naming `name`, its other fields as given.
Bytes header(const std::string& name, const std::string& size = "0l") {
    Bytes h(kHeader, 0);
    std::string field = name + "/";
    // Pads the name and its closing slash with blanks to exactly 256 bytes, so the fields after it
    // keep their offsets.
    field.resize(256, ' ');
    std::copy(field.begin(), field.end(), h.begin());
    std::copy(size.begin(), size.end(), h.begin() + 268);
    h[278] = 0x60;
    h[279] = 0x0A;
    return h;
}

// Lets a row join a sound library, headers and loose bytes in one expression; the left side is
// taken by value, so the operands stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct HostileLibrary {
    const char* label;
    // A function, so the bytes are built when the case runs and not while the table is
    // initialised.
    std::function<Bytes()> bytes;
    // What the link prints after the banner, and whether it wrote the executable.
    std::string report;
    bool linked;
};

// A member whose one symbol keeps its name in the string table, under a key the table does not hold.
Bytes nameMissingFromItsTable() {
    CoffBuilder b = objectFor("lost.o");
    int number = b.section(".code", STYP_TEXT, 0, {0x08, 0x00});
    b.tableSymbol("f_long_name", 0, static_cast<int16_t>(number), C_EXT, FUNCTION_TYPE);
    Bytes image = b.image();
    // Offset 8 of a COFF image holds the position of the symbol table. A long name is stored there
    // as four zero bytes and then its string table offset, so adding 4 reaches that offset in the
    // first entry.
    set32(image, get32(image, 8) + 4, 0x999);
    Bytes out = header("lost.o", std::to_string(image.size()) + "l");
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// main calls f and f calls g, so a link succeeds only if both members are read from the library.
const CoffBuilder kF = member("f.o", {"f"}, {"g"});
const CoffBuilder kG = member("g.o", {"g"});

const std::vector<HostileLibrary> hostileLibraries = {
    {"magic only", [] { return libraryOf({}); },
     "Error - could not find definition of symbol 'f' in file './main.o'.\n" + summary(1), false},
    {"shorter than the magic", [] { return Bytes{'!', '<', 'a', 'r', 'c', 'h', '>'}; },
     "Error - Could not read archive magic string in library file './rt.lib'.\n" + summary(1), false},
    {"no magic", [] { return Bytes(300, 'x'); },
     "Error - File './rt.lib' is not a valid library file.\n" + summary(1), false},
    {"a short tail",
     [] {
         // One byte short of a header, so no further member can start here, and the link is
         // expected to succeed.
         return libraryOf({kF, kG}) + Bytes(kHeader - 1, 'z');
     },
     summary(0), true},
    {"a tail of a whole header and nothing after it",
     [] {
         return libraryOf({kF, kG}) + header("tail.o");
     },
     "Error - Coff file 'tail.o' could not read file header.\n"
     "Error - Could not build member 'tail.o' in library file './rt.lib'. \n" +
         summary(2),
     false},
    {"sizes that run past the file",
     [] { return libraryOf({}) + header("f.o", "99999999l") + kF.image() + header("g.o", "") + kG.image(); },
     summary(0), true},
    {"a member cut short in its string table",
     [] {
         Bytes whole = libraryOf({kF, kG});
         // Two bytes less leave the last member's string table length incomplete, which is the
         // failure the report names.
         whole.resize(whole.size() - 2);
         return whole;
     },
     "Error - Coff file 'g.o' could not read string table length.\n"
     "Error - Could not build member 'g.o' in library file './rt.lib'. \n" +
         summary(2),
     false},
    {"two members of one name",
     [] {
         return libraryOf({member("x.o", {"f"}, {"g"}), member("x.o", {"g"})});
     },
     summary(0), true},
    {"the first member's image followed by stray bytes",
     [] {
         // The four zero bytes push the header of g.o out of place, so the name is read from a
         // zero byte and comes out empty in both messages.
         Bytes first = libraryOf({kF});
         return first + Bytes{0, 0, 0, 0} + header("g.o") + kG.image();
     },
     "Error - Coff file '' does not appear to be a valid COFF file.\n"
     "Error - Could not build member '' in library file './rt.lib'. \n" +
         summary(2),
     false},
    {"a name missing from a member's string table",
     [] { return libraryOf({kF}) + nameMissingFromItsTable(); },
     "Error - Unable to find symbol name in string table.\n" + summary(1), false},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the type;
// it prints the label in place of the object's raw bytes.
void PrintTo(const HostileLibrary& c, std::ostream* out) {
    *out << c.label;
}

class HostileLibraries : public testing::TestWithParam<HostileLibrary> {};

} // namespace

TEST_P(HostileLibraries, EndWithTheReadersMessageOrLinkWhole) {
    const HostileLibrary& c = GetParam();
    LinkDir dir;
    dir.write("dev.lkr", std::string(CORE14_LKR));
    dir.write("main.o", member("main.o", {"main"}, {"f"}));
    ASSERT_TRUE(writeBytes(dir / "rt.lib", c.bytes()));
    ProgramRun run = dir.link({"dev.lkr", "main.o", "/l", ".", "rt.lib"});
    // The output is compared whole, so an extra or repeated message fails the case as much as a
    // lacking one.
    EXPECT_EQ(run.output, banner() + c.report);
    EXPECT_EQ(run.exitCode, c.linked ? 0 : 1) << run.output;
    EXPECT_EQ(dir.has("a.out"), c.linked) << run.output;
}

INSTANTIATE_TEST_SUITE_P(zelbind, HostileLibraries, testing::ValuesIn(hostileLibraries), ByLabel());
