// Library files: reading, the symbol index, copies of members and writing back.
#include "ArFile.h"
#include "CoffBuilder.h"
#include "HostileImages.h"
#include "TestSupport.h"

#include <filesystem>
#include <memory>

namespace {

// An object with four bytes of .text in which each name in `definitions` is an external symbol at
// offset 0. The fixed default time stamp keeps the built bytes the same from run to run.
Coff member(const std::string& name, std::initializer_list<const char*> definitions,
            uint32_t stamp = 1600000000) {
    CoffBuilder b(name);
    b.processor(0x2222, 14, 8).timestamp(stamp);
    int text = b.section(".text", STYP_TEXT, 0, words({1, 2}));
    for (const char* symbol : definitions)
        b.symbol(symbol, 0, static_cast<int16_t>(text), C_EXT);
    // Section number 0 makes this a reference and not a definition, so it must stay out of a
    // library's symbol index.
    b.symbol("needed", 0, 0, C_EXT);
    return b.build();
}

// A failed write marks the test as failed but still returns the path, so the caller goes on and
// fails at its own read.
std::string libraryWith(const std::string& name, const std::vector<Coff>& members) {
    std::string path = tempPath(name);
    ReporterScope reporter;
    EXPECT_TRUE(writeLibrary(path, members));
    return path;
}

// Null means the library was refused; callers test the pointer before they look inside. What the
// read prints is captured, and handed over only when `output` is given.
std::unique_ptr<Archive> readLibrary(const std::string& path, std::string* output = nullptr) {
    ReporterScope reporter(false);
    std::unique_ptr<Archive> library;
    std::string out = capturedStdout([&] { library = Archive::make(path); });
    if (output)
        *output = out;
    return library;
}

} // namespace

TEST(Archive, RoundTripListsSearchesAndWritesIdenticalBytes) {
    std::string path = libraryWith(
        "three.lib", {member("a.o", {"alpha"}), member("b_with_a_long_name.o", {"beta", "gamma_long_symbol"}),
                      member("c.o", {})});
    std::vector<uint8_t> original = readBytes(path);
    std::unique_ptr<Archive> library = readLibrary(path);
    ASSERT_TRUE(library);
    std::vector<std::string> names;
    for (const auto& m : library->cObjects)
        names.push_back(m->cFileName);
    EXPECT_EQ(names, (std::vector<std::string>{"a.o", "b_with_a_long_name.o", "c.o"}));
    EXPECT_TRUE(library->hasExtDefinition("gamma_long_symbol"));
    // Every member refers to this symbol, but none defines it.
    EXPECT_FALSE(library->hasExtDefinition("needed"));
    std::unique_ptr<Coff> copy = library->getCoff("beta");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->cFileName, "b_with_a_long_name.o");
    EXPECT_EQ(library->getCoff("missing"), nullptr);

    std::string again = tempPath("three_again.lib");
    // write() takes its target from cFileName, so renaming the model sends the copy to a second
    // file and leaves the first for comparison.
    library->cFileName = again;
    ASSERT_TRUE(library->write());
    EXPECT_EQ(readBytes(again), original);
}

TEST(Archive, MemberHeaderFields) {
    ar_hdr h;
    Archive::setName(h, "abcdef");
    Archive::setDate(h, 1234567890);
    Archive::setSize(h, 512);
    Archive::setMagic(h);
    // The name ends in '/' and blanks fill the rest of its 256 bytes: 7 for "abcdef/" and 249
    // behind it.
    EXPECT_EQ(std::string(h.ar_name, 7), "abcdef/");
    EXPECT_EQ(std::string(h.ar_name + 7, 249), std::string(249, ' '));
    // Numbers are decimal digits with an 'l' behind them, filled up with NULs: ten digits, the 'l'
    // and one NUL make the 12 bytes of the date.
    EXPECT_EQ(std::string(h.ar_date, 12), std::string("1234567890l\0", 12));
    EXPECT_EQ(std::string(h.ar_size, 10), std::string("512l\0\0\0\0\0\0", 10));
    EXPECT_EQ(std::string(h.ar_fmag, 2), "`\n");
    EXPECT_EQ(Archive::getDate(h), 1234567890);
    EXPECT_EQ(Archive::getSize(h), 512u);

    // Nine digits, an 'l' and a NUL would need 11 bytes where the size field has 10, so the 'l'
    // gives way.
    Archive::setSize(h, 123456789);
    EXPECT_EQ(std::string(h.ar_size, 10), std::string("123456789\0", 10));
    // A name is cut to 255 characters, which leaves the last of the 256 bytes for the closing '/'.
    Archive::setName(h, std::string(300, 'n') + "/x");
    EXPECT_EQ(Archive::getName(h), std::string(255, 'n'));
    // Since '/' ends a name, one that contains a slash reads back only as far as the first.
    Archive::setName(h, "dir/member.o");
    EXPECT_EQ(Archive::getName(h), "dir");
}

// The eight magic bytes alone are a valid library without members: it is read without a message
// and written back as the same eight bytes.
TEST(Archive, MagicOnlyAndEmptyLibraries) {
    std::string path = tempPath("empty.lib");
    writeBytes(path, std::vector<uint8_t>(ARMAG, ARMAG + 8));
    std::string out;
    std::unique_ptr<Archive> library = readLibrary(path, &out);
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->cObjects.empty());
    EXPECT_EQ(out, "");
    std::string written = tempPath("empty_written.lib");
    library->cFileName = written;
    ASSERT_TRUE(library->write());
    EXPECT_EQ(readBytes(written), std::vector<uint8_t>(ARMAG, ARMAG + 8));
}

TEST(Archive, ReadFailuresAreReported) {
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> withBadMember(ARMAG, ARMAG + 8);
    // A member header takes 280 bytes: 256 of name, 12 of date, 10 of size and 2 of end mark. Here
    // it is all 'z', with ten more bytes behind it that are too few for an object's file header.
    withBadMember.resize(8 + 280 + 10, 'z');
    std::string dir = tempPath("");
    Case cases[] = {
        {"short magic",
         {'!', '<', 'a'},
         "Error - Could not read archive magic string in library file '%s'.\n"},
        {"wrong magic", std::vector<uint8_t>(20, 'x'), "Error - File '%s' is not a valid library file.\n"},
        {"bad member", withBadMember, ""},
    };
    for (const Case& c : cases) {
        // The label becomes part of the file name, so labels must differ and hold only characters
        // a file name may have.
        std::string path = tempPath(std::string("bad_") + c.label + ".lib");
        writeBytes(path, c.bytes);
        std::string out;
        EXPECT_FALSE(readLibrary(path, &out)) << c.label;
        std::string expected = c.message;
        // An empty message marks the case whose text is put together here. No '/' ends the name in
        // that header, so all 256 characters of the field are reported.
        if (expected.empty()) {
            std::string name(256, 'z');
            expected = "Error - Coff file '" + name +
                       "' could not read file header.\n"
                       "Error - Could not build member '" +
                       name + "' in library file '%s'. \n";
        }
        // Each expected text must contain "%s" once: only the first is replaced, and without one
        // std::string::replace would throw.
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(out, expected) << c.label;
    }
    std::string out;
    EXPECT_FALSE(readLibrary(tempPath("absent.lib"), &out));
    EXPECT_EQ(out, "Error - Could not open library file '" + tempPath("absent.lib") + "' for reading.\n");
}

TEST(Archive, ShortTailIsIgnoredAndDuplicatesKeepTheFirst) {
    std::string path =
        libraryWith("dups.lib", {member("first.o", {"shared"}), member("second.o", {"shared"})});
    std::vector<uint8_t> bytes = readBytes(path);
    // 279 bytes are one short of a member header, so the reader stops there without a message.
    bytes.resize(bytes.size() + 279, 0);
    writeBytes(path, bytes);
    std::string out;
    std::unique_ptr<Archive> library = readLibrary(path, &out);
    ASSERT_TRUE(library);
    // A duplicate definition is reported, yet the library is still returned with both members;
    // only the index has to choose, and it keeps the first.
    EXPECT_EQ(out, "Error - Symbol 'shared' has multiple external definitions.\n");
    EXPECT_EQ(library->cSymbols.at("shared")->cFileName, "first.o");
    EXPECT_EQ(library->cObjects.size(), 2u);
}

TEST(Archive, MembersAreLaidOutAgainBeforeTheyAreWritten) {
    // A member whose headers do not describe its bytes (an edited model) still becomes a readable member.
    Coff edited = member("edited.o", {"edited_sym"}, 1500000000);
    // The four bytes go in after the headers were built, so these still describe a .text of four
    // bytes while the model holds eight.
    edited.cRawData[".text"].append(Data(4, "\x09\x09\x09\x09"));
    std::string path = libraryWith("edited.lib", {edited, member("after.o", {"after_sym"})});
    std::unique_ptr<Archive> library = readLibrary(path);
    ASSERT_TRUE(library);
    ASSERT_EQ(library->cObjects.size(), 2u);
    EXPECT_EQ(library->cObjects.front()->cRawData.at(".text").size(), 8u);
    // The unary plus passes the value of the header field instead of a reference to it.
    EXPECT_EQ(+library->cObjects.front()->cFileHdr.f_timdat, 1500000000u);
    // The second member is found only if the first was written with its new size, since the reader
    // steps from one member to the next by that size.
    EXPECT_TRUE(library->hasExtDefinition("after_sym"));
}

TEST(Archive, MemberReadInTheOlderLayoutIsWrittenInTheCurrentOne) {
    Coff old = member("old.o", {"old_sym"});
    // With its optional header size at 0 the member stands for the older layout; reading it back
    // must show OPTHDR_SIZE. Finding next_sym shows that the member behind it still starts where
    // the reader looks.
    old.cFileHdr.f_opthdr = 0;
    std::string path = libraryWith("old.lib", {old, member("next.o", {"next_sym"})});
    std::unique_ptr<Archive> library = readLibrary(path);
    ASSERT_TRUE(library);
    EXPECT_EQ(+library->cObjects.front()->cFileHdr.f_opthdr, OPTHDR_SIZE);
    EXPECT_TRUE(library->hasExtDefinition("next_sym"));
}

TEST(Archive, FailedWriteKeepsTheOldLibrary) {
    std::string path = libraryWith("keep.lib", {member("a.o", {"alpha"})});
    std::vector<uint8_t> before = readBytes(path);
    Archive library;
    library.cFileName = path;
    auto huge = std::make_unique<Coff>(member("huge.o", {}));
    // 70000 relocations are more than a 16-bit count can hold (65535), which makes the write fail
    // after the old file already exists.
    huge->cReloc[".text"].resize(70000);
    library.cObjects.push_back(std::move(huge));
    ReporterScope reporter;
    EXPECT_FALSE(library.write());
    EXPECT_EQ(readBytes(path), before);
    size_t files = 0;
    // rfind with position 0 is a test for a prefix, so this counts keep.lib and whatever a failed
    // write left beside it under a name that starts the same; only the library itself may remain.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        files += entry.path().filename().string().rfind("keep.lib", 0) == 0;
    EXPECT_EQ(files, 1u);
}

TEST(Archive, CopyOwnsItsMembersAndIndexesThem) {
    Archive original;
    original.cFileName = "orig.lib";
    original.cObjects.push_back(std::make_unique<Coff>(member("a.o", {"alpha"})));
    ReporterScope reporter;
    ASSERT_TRUE(original.makeSymbols());
    Archive copy(original);
    ASSERT_EQ(copy.cObjects.size(), 1u);
    // The index holds plain pointers to members that cObjects owns. A copy therefore needs members
    // of its own and an index that points to them, or its entries would dangle once the original
    // is gone.
    EXPECT_NE(copy.cObjects.front().get(), original.cObjects.front().get());
    EXPECT_EQ(copy.cSymbols.at("alpha"), copy.cObjects.front().get());
    Archive moved(std::move(copy));
    // After the move the index must still point to the members, which now belong to the new
    // archive.
    EXPECT_EQ(moved.cSymbols.at("alpha"), moved.cObjects.front().get());
    std::unique_ptr<Coff> taken = original.getCoff("alpha");
    // getCoff hands out a separate object, so changing it leaves the library's member as it was.
    taken->cFileName = "changed.o";
    EXPECT_EQ(original.cObjects.front()->cFileName, "a.o");
}

// Members that point into each other's bytes: the budget is the library's, not each member's, so the
// second member that claims bytes already taken is refused instead of copying the library again.
TEST(Archive, MembersCannotShareTheLibrarysBytes) {
    std::vector<uint8_t> bytes = hostile::libraryOfSharedBss(3);
    ReporterScope reporter(false);
    std::unique_ptr<Archive> library;
    std::string out =
        capturedStdout([&] { library = Archive::make(ByteView(bytes.data(), bytes.size()), "s.lib"); });
    // One refused member fails the whole library: the member read before it is not returned, and
    // the single pair of messages shows that reading stopped there.
    EXPECT_FALSE(library);
    EXPECT_EQ(out, "Error - Coff file 'm1.o' could not read raw data.\n"
                   "Error - Could not build member 'm1.o' in library file 's.lib'. \n");
}

// A member is extracted as an object file of its own, so it may ask for no more zero-filled contents
// than an object file may: a library that held a larger one would give a member no reader takes.
TEST(Archive, MembersAreHeldToTheObjectZeroFillCap) {
    // `out` is the exact text expected from the read; an empty one means that the library is
    // accepted.
    struct Case {
        uint64_t size;
        const char* out;
    } cases[] = {
        {ReadBudget::OBJECT_ZERO_FILL, ""},
        {ReadBudget::OBJECT_ZERO_FILL + 1,
         "Error - Coff file 'big.o' could not read raw data.\n"
         "Error - Could not build member 'big.o' in library file 'b.lib'. \n"},
    };
    for (const Case& c : cases) {
        Archive original;
        original.cFileName = "b.lib";
        CoffBuilder b("big.o");
        b.processor(0x4E01, 14, 8);
        b.bssSection(".udata", 0, 0x20, static_cast<uint32_t>(c.size));
        original.cObjects.push_back(std::make_unique<Coff>(b.build()));
        std::vector<uint8_t> bytes;
        // Writing succeeds for both sizes, so the limit under test is the reader's: exactly
        // OBJECT_ZERO_FILL bytes pass and one more is refused.
        ASSERT_TRUE(original.writeImage(bytes));
        ReporterScope reporter(false);
        std::unique_ptr<Archive> library;
        std::unique_ptr<Coff> alone;
        std::string out =
            capturedStdout([&] { library = Archive::make(ByteView(bytes.data(), bytes.size()), "b.lib"); });
        EXPECT_EQ(out, c.out) << c.size;
        // A library must come back exactly when no error is expected, so neither a silent refusal
        // nor a reported success gets through.
        EXPECT_EQ(library != nullptr, *c.out == '\0') << c.size;
        // The same object is read once more as a file of its own, and both readers have to agree
        // on whether it is acceptable.
        const std::vector<uint8_t> image = imageOf(b.build());
        capturedStdout([&] { alone = Coff::make(ByteView(image.data(), image.size()), 0, "big.o"); });
        EXPECT_EQ(alone != nullptr, library != nullptr) << c.size;
    }
}
