// The readers as a library for programs that do not report: the same messages as the console programs
// print, given back, with nothing printed and nothing ended.
#include "ArFile.h"
#include "CoffBuilder.h"
#include "HostileImages.h"
#include "TestSupport.h"

#include <memory>

namespace {

// Byte offsets in the file header: the 32-bit field at F_SYMPTR says where the symbol entries
// start, and the 16-bit one at F_OPTHDR is set to 0 for a header with no optional header behind
// it.
constexpr size_t F_SYMPTR = 8, F_OPTHDR = 16;

// Makes a small valid object with one code section and one external symbol defined in it. Two
// objects given the same definition name are what the duplicate-symbol case is built from.
std::vector<uint8_t> object(const std::string& name, const char* definition) {
    CoffBuilder b(name);
    b.processor(0x2222, 14, 8);
    int text = b.section(".text", STYP_TEXT, 0, words({1, 2}));
    b.symbol(definition, 0, static_cast<int16_t>(text), C_EXT);
    return b.image();
}

// An object whose only symbol, a long-named external definition, names a string-table key that is not
// there.
std::vector<uint8_t> objectWithMissingSymbolName() {
    CoffBuilder b("lost.o");
    int text = b.section(".text", STYP_TEXT, 0, words({1}));
    uint32_t index = b.symbol("a_long_external_name", 0, static_cast<int16_t>(text), C_EXT);
    std::vector<uint8_t> image = b.image();
    // Symbol entries are 18 bytes long, and a name too long for the entry leaves its string-table
    // key 4 bytes in. Only that key is overwritten, so the rest of the image stays well formed.
    set32(image, get32(image, F_SYMPTR) + 18 * index + 4, 9999);
    return image;
}

std::vector<uint8_t> objectWithMissingSectionName() {
    CoffBuilder b("t.o");
    b.section("a_long_section_name", STYP_TEXT, 0, {1, 2});
    std::vector<uint8_t> image = b.image();
    set32(image, 36 + 4, 999); // the first section header's name key
    return image;
}

// An object in the older layout: a header without optional header and nothing else.
std::vector<uint8_t> olderLayout() {
    // 20 bytes of header and 4 for the string table's length, which counts itself, so a length of
    // 4 means no strings.
    std::vector<uint8_t> image(24, 0);
    set16(image, 0, COFF_MAGIC);
    set16(image, F_OPTHDR, 0);
    set32(image, 20, 4); // an empty string table right behind the header
    return image;
}

// The length must be below the image's own, since resize would otherwise append zeros. Cutting to
// 10 breaks off inside the 20-byte header, cutting to 30 inside the optional header behind it.
std::vector<uint8_t> cutShort(std::vector<uint8_t> image, size_t length) {
    image.resize(length);
    return image;
}

enum class Reader { Object, Library };

// One image and what reading it must give. The messages are listed in the order they are reported,
// without the prefix and line end that asPrinted adds.
struct OutcomeCase {
    const char* label;
    Reader reader;
    // A function and not the bytes themselves, so each image is built only when its test runs. The
    // lambdas in the table capture nothing and therefore convert to this pointer.
    std::vector<uint8_t> (*bytes)();
    std::vector<std::string> messages;
    bool model;
    bool fatal;
};

// A message does not by itself mean failure: a header-only object is reported and still gives a
// model, while the same bytes as a library member make the whole library fail.
const OutcomeCase outcomeCases[] = {
    {"ShortObject",
     Reader::Object,
     [] { return cutShort(object("t.o", "x"), 10); },
     {"Coff file 't.o' could not read file header."},
     false,
     false},
    {"OlderLayoutIsReadAndSaidToBe",
     Reader::Object,
     olderLayout,
     {"Coff file 't.o' missing optional file header."},
     true,
     false},
    {"MissingSectionNameEndsTheRun",
     Reader::Object,
     objectWithMissingSectionName,
     {"Unable to find section name in string table."},
     false,
     true},
    {"NoLibrary",
     Reader::Library,
     [] { return std::vector<uint8_t>(20, 'x'); },
     {"File 't.lib' is not a valid library file."},
     false,
     false},
    {"BadMember",
     Reader::Library,
     [] {
         // One unreadable member is enough to lose the library, although a.o is good. The member's
         // own message comes first, then the library's message naming it.
         return hostile::libraryOf({{"a.o", object("a.o", "x")}, {"b.o", cutShort(object("b.o", "y"), 30)}});
     },
     {"Coff file 'b.o' could not read optional file header.",
      "Could not build member 'b.o' in library file 't.lib'. "},
     false,
     false},
    {"OlderLayoutMember",
     Reader::Library,
     [] {
         return hostile::libraryOf({{"old.o", olderLayout()}});
     },
     {"Coff file 'old.o' missing optional file header.",
      "Could not build member 'old.o' in library file 't.lib'. "},
     false,
     false},
    {"NameDefinedTwiceIsSaidButRead",
     Reader::Library,
     [] {
         return hostile::libraryOf({{"a.o", object("a.o", "twice")}, {"b.o", object("b.o", "twice")}});
     },
     {"Symbol 'twice' has multiple external definitions."},
     true,
     false},
    {"MissingSymbolNameEndsTheRun",
     Reader::Library,
     [] {
         return hostile::libraryOf({{"lost.o", objectWithMissingSymbolName()}});
     },
     {"Unable to find symbol name in string table."},
     false,
     true},
};

std::string asPrinted(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& message : messages)
        text += "Error - " + message + "\n";
    return text;
}

class ReadOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

} // namespace

// Reads the same bytes twice, first through the functions that hand messages back and then through
// those that print them, and holds both to the same expectations.
TEST_P(ReadOutcomeTest, GivesBackWhatTheConsoleProgramPrints) {
    const OutcomeCase& c = GetParam();
    // Kept in a variable because the view is made from its pointer and length and is read again in
    // the second run.
    const std::vector<uint8_t> bytes = c.bytes();
    const ByteView view(bytes.data(), bytes.size());
    bool model = false;
    std::vector<std::string> messages;
    bool fatal = false;
    CapturedRun quiet = captureRun([&] {
        if (c.reader == Reader::Object) {
            ReadOutcome<Coff> outcome = readCoff(view, "t.o");
            model = static_cast<bool>(outcome);
            messages = outcome.messages;
            fatal = outcome.fatal;
        } else {
            ReadOutcome<Archive> outcome = readArchive(view, "t.lib");
            model = static_cast<bool>(outcome);
            messages = outcome.messages;
            fatal = outcome.fatal;
        }
    });
    EXPECT_EQ(quiet.output, "");
    EXPECT_EQ(quiet.errors, 0);
    EXPECT_FALSE(quiet.ended);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(fatal, c.fatal);

    // A run that ends early may never assign model, which then still holds the first run's value;
    // so model is compared again only for cases that are not fatal.
    CapturedRun console = captureRun([&] {
        if (c.reader == Reader::Object)
            model = Coff::make(view, 0, "t.o") != nullptr;
        else
            model = Archive::make(view, "t.lib") != nullptr;
    });
    EXPECT_EQ(console.ended, c.fatal);
    // For a fatal case only the start of the output is compared, as more may be printed while the
    // run ends. If the output is shorter than expected, substr returns what there is and the
    // comparison fails.
    EXPECT_EQ(console.output.substr(0, asPrinted(c.messages).size()), asPrinted(c.messages));
    EXPECT_EQ(console.errors, static_cast<int>(c.messages.size()));
    if (!c.fatal) {
        EXPECT_EQ(console.output, asPrinted(c.messages));
        EXPECT_EQ(model, c.model);
    }
}

// The labels become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Readers, ReadOutcomeTest, testing::ValuesIn(outcomeCases),
                         [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.label; });
