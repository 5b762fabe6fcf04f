// The five commands run on the built program, on libraries and objects made by our own builder.
#include "ArFile.h"
#include "Archiver.h"
#include "CaseName.h"
#include "CoffBuilder.h"
#include "ReadBudget.h"
#include "UtError.h"
#include "ZelarcRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

// An object that defines `defined` in its code section and refers to `referenced`.
CoffBuilder objectDefining(const std::string& name, const std::string& defined,
                           const std::string& referenced = "",
                           std::vector<uint16_t> code = {0x3001, 0x0008}) {
    // The object holds one code section and one external symbol placed in it at value 0. With
    // `referenced` empty, no second symbol is added, so the object then depends on nothing else.
    CoffBuilder b(name);
    // A fixed timestamp keeps the built bytes the same from run to run.
    b.processor(0x7A01, 14, 8).timestamp(1700000000);
    std::vector<uint8_t> bytes;
    // Each code word goes in with its low byte first: the default {0x3001, 0x0008} becomes the
    // four bytes 01 30 08 00.
    for (uint16_t w : code) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    int text = b.section(".text", STYP_TEXT, 0, bytes);
    // The number that `section` returned ties the symbol to the code and so makes it a definition.
    // The one below has section number 0, which in COFF marks an external symbol as undefined,
    // that is, a mere reference.
    b.symbol(defined, 0, static_cast<int16_t>(text), C_EXT);
    if (!referenced.empty())
        b.symbol(referenced, 0, 0, C_EXT);
    return b;
}

// The date of each listing line, which depends on the local time zone, as "<date>"; only text in the
// runtime's 24-character form is masked, so a malformed date still shows.
std::string masked(std::string out) {
    const std::string key = "Date: ";
    // `at` stays on the key while the text behind it is shortened, so the search goes on from the
    // next character. "<date>" does not contain the key, so a masked date is not found again.
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        size_t date = at + key.size();
        // The form is that of "Tue Nov 14 22:13:20 2023": spaces at 3 and 7, colons at 13 and 16,
        // then " \n" right behind the 24 characters. The comparison of that ending comes first on
        // purpose: once it holds, the text is known to reach past the single characters indexed
        // after it.
        if (out.compare(date + 24, 2, " \n") == 0 && out[date + 3] == ' ' && out[date + 7] == ' ' &&
            out[date + 13] == ':' && out[date + 16] == ':')
            out.replace(date, 24, "<date>");
    }
    return out;
}

// Builds the line that a listing should hold for one member, with the date already masked, so it
// matches only text that went through `masked`. The quotes count towards the column width: 'a.o'
// is 5 characters and gets 20 spaces, and a size of three digits gets 3. The conditions keep the
// unsigned subtraction from wrapping when a name or size fills its column; such a value is printed
// whole, without padding.
std::string listed(const std::string& name, uintmax_t size) {
    std::string quoted = "'" + name + "'";
    std::string digits = std::to_string(size);
    return "Member: " + quoted + std::string(quoted.size() < 25 ? 25 - quoted.size() : 0, ' ') +
           "  Size: " + digits + std::string(digits.size() < 6 ? 6 - digits.size() : 0, ' ') +
           " Date: <date> \n";
}

// Each test gets its own instance and with it a fresh working directory holding the same five
// objects. Expected messages name files relative to that directory, whereas code that runs inside
// the test process has to prefix `work`.
class Commands : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work / "sub");
        // The symbols are chosen for the tests below: a.o refers to what b.o defines, and dup.o
        // defines the same `_alpha` as a.o, so those two cannot be put into one library by a
        // command. A failure here ends SetUp and GoogleTest then skips the test body.
        ASSERT_TRUE(objectDefining("a.o", "_alpha", "_beta").writeFile((work / "a.o").string()));
        ASSERT_TRUE(objectDefining("b.o", "_beta", "", {1, 2, 3, 4}).writeFile((work / "b.o").string()));
        ASSERT_TRUE(objectDefining("c.o", "a_rather_long_external_name").writeFile((work / "c.o").string()));
        ASSERT_TRUE(objectDefining("d.o", "_delta").writeFile((work / "sub/d.o").string()));
        ASSERT_TRUE(objectDefining("dup.o", "_alpha").writeFile((work / "dup.o").string()));
    }

    uintmax_t sizeOf(const std::string& name) const { return fs::file_size(work / name); }
    std::vector<uint8_t> bytesOf(const std::string& name) const { return readBytes((work / name).string()); }

    // Creates lib.lib from the given objects and expects success.
    void create(std::vector<std::string> members) {
        // The command and the library name go in front, so an empty list runs plain "/c lib.lib".
        // A failed ASSERT below leaves only this helper, and the calling test carries on.
        members.insert(members.begin(), {"/c", "lib.lib"});
        RunResult result = work.run(members);
        ASSERT_EQ(result.exitCode, 0) << result.out;
        ASSERT_EQ(result.out, banner() + summary(0));
    }

    std::string listing() const {
        RunResult result = work.run({"/t", "lib.lib"});
        // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be
        // used in a function that returns one. Calling this also demands that the listing
        // succeeds, so it does not suit a library whose reading reports an error.
        EXPECT_EQ(result.exitCode, 0);
        return masked(result.out);
    }

    ZelarcWorkDir work;
};

} // namespace

TEST_F(Commands, CreateThenListShowsEveryMemberInOrder) {
    create({"a.o", "b.o", "c.o"});
    EXPECT_EQ(listing(), banner() + listed("a.o", sizeOf("a.o")) + listed("b.o", sizeOf("b.o")) +
                             listed("c.o", sizeOf("c.o")) + summary(0));
    RunResult quiet = work.run({"/t", "lib.lib", "/q"});
    EXPECT_EQ(quiet.exitCode, 1) << "/q after the library is an invalid member name";
    // Given ahead of the command, /q silences the banner and the summary as well as the listing,
    // so nothing at all is printed.
    quiet = work.run({"/q", "/t", "lib.lib"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
}

TEST_F(Commands, CreateWithoutMembersWritesOnlyTheSignature) {
    create({});
    // An empty library is exactly the SARMAG bytes of the archive signature, with no symbol table
    // member behind them, and the listing below shows that it is still accepted as a library.
    EXPECT_EQ(bytesOf("lib.lib"), std::vector<uint8_t>(ARMAG, ARMAG + SARMAG));
    EXPECT_EQ(listing(), banner() + summary(0));
}

TEST_F(Commands, LibraryIsSearchedForTheMemberThatDefinesASymbol) {
    create({"a.o", "b.o", "c.o", "sub/d.o"});
    // The file written by the program is read back inside the test process, because no command
    // exposes the lookup by symbol.
    std::unique_ptr<Archive> library(Archive::make((work / "lib.lib").string()));
    ASSERT_TRUE(library);
    ASSERT_EQ(library->cObjects.size(), 4u);
    // The member given as sub/d.o is expected under a backslash: libraries store names with that
    // separator, whatever the command line used.
    for (auto [symbol, member] :
         std::vector<std::pair<std::string, std::string>>{{"_alpha", "a.o"},
                                                          {"_beta", "b.o"},
                                                          {"a_rather_long_external_name", "c.o"},
                                                          {"_delta", "sub\\d.o"}}) {
        std::unique_ptr<Coff> found(library->getCoff(symbol));
        ASSERT_TRUE(found) << symbol;
        EXPECT_EQ(found->cFileName, member);
    }
    EXPECT_FALSE(library->hasExtDefinition("_gamma"));
    EXPECT_FALSE(library->hasExtDefinition("_beta_")) << "a reference is no definition";
    std::unique_ptr<Coff> b(library->getCoff("_beta"));
    // Compares the whole object, so a lookup that finds the right name but loses or alters content
    // still fails.
    EXPECT_EQ(imageOf(*b), bytesOf("b.o"));
}

TEST_F(Commands, FailedCreateLeavesNoLibraryAndKeepsAnOldOne) {
    // a.o is readable and comes first, so this fails with part of the work done, and even then no
    // library may appear.
    RunResult missing = work.run({"/c", "lib.lib", "a.o", "missing.o"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out,
              banner() + "Error - Could not open Coff file 'missing.o' for reading.\n" + summary(1));
    EXPECT_FALSE(fs::exists(work / "lib.lib"));

    create({"b.o"});
    // From here on a library exists, and each failing create must leave its bytes alone, whether
    // it fails on a missing file or on two definitions of one symbol.
    std::vector<uint8_t> before = bytesOf("lib.lib");
    EXPECT_EQ(work.run({"/c", "lib.lib", "a.o", "missing.o"}).exitCode, 1);
    RunResult duplicate = work.run({"/c", "lib.lib", "a.o", "dup.o"});
    EXPECT_EQ(duplicate.exitCode, 1);
    EXPECT_EQ(duplicate.out,
              banner() + "Error - Symbol '_alpha' has multiple external definitions.\n" + summary(1));
    EXPECT_EQ(bytesOf("lib.lib"), before);
    // A directory under the library's name makes the write itself fail, after the members were
    // read and accepted.
    fs::create_directory(work / "dir.lib");
    RunResult unwritable = work.run({"/c", "dir.lib", "a.o"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_EQ(unwritable.out,
              banner() + "Error - Could not open library file 'dir.lib' for writing.\n" + summary(1));
    // The expected list holds regular files only, so dir.lib and sub are absent from it, while an
    // abandoned temporary file would show up as an extra entry.
    EXPECT_EQ(work.files(), (std::vector<std::string>{"a.o", "b.o", "c.o", "dup.o", "lib.lib", "sub/d.o"}))
        << "no temporary file is left behind";
}

// Each object may ask for as much uninitialised data as an object file may, but all members together
// only for what a library reader gives: a library beyond that would be written and then refused by every
// reader, this program's too.
TEST_F(Commands, MembersTogetherAreHeldToTheLibrarysZeroFillCap) {
    // With the cap of 0x04000000 that the message states, a quarter is 0x01000000. Four members
    // ask for exactly the cap and pass, five ask for 0x05000000 and are refused, so both sides of
    // the limit are tested.
    const uint32_t quarter = static_cast<uint32_t>(ReadBudget::LIBRARY_ZERO_FILL / 4);
    for (const char* name : {"u1.o", "u2.o", "u3.o", "u4.o", "u5.o"}) {
        CoffBuilder b(name);
        b.processor(0x7A01, 14, 8);
        // The objects get no external symbol here, so a clash of definitions cannot be the reason
        // for refusing them together.
        b.bssSection(".udata", 0, 0x20, quarter);
        ASSERT_TRUE(b.writeFile((work / name).string()));
    }
    const std::string refused = banner() +
                                "Error - Library file 'lib.lib' would hold more than 0x04000000 bytes of "
                                "uninitialized data in its members; it was not written.\n" +
                                summary(1);
    RunResult tooMuch = work.run({"/c", "lib.lib", "u1.o", "u2.o", "u3.o", "u4.o", "u5.o"});
    EXPECT_EQ(tooMuch.exitCode, 1);
    EXPECT_EQ(tooMuch.out, refused);
    EXPECT_FALSE(fs::exists(work / "lib.lib"));

    create({"u1.o", "u2.o", "u3.o", "u4.o"});
    std::vector<uint8_t> before = bytesOf("lib.lib");
    EXPECT_EQ(work.run({"/t", "lib.lib"}).exitCode, 0) << "exactly the cap is read back";
    // The sum must cover the members already in the library too: u5.o alone is far below the cap
    // and goes over it only together with the other four.
    RunResult added = work.run({"/r", "lib.lib", "u5.o"});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_EQ(added.out, refused);
    EXPECT_EQ(bytesOf("lib.lib"), before);
}

TEST_F(Commands, ReplaceKeepsThePositionOfAnExistingMemberAndAppendsANewOne) {
    create({"a.o", "b.o"});
    // Six code words instead of two make the new a.o 8 bytes longer, so its size in the listing
    // tells it from the old one.
    ASSERT_TRUE(objectDefining("a.o", "_alpha", "", {7, 7, 7, 7, 7, 7}).writeFile((work / "a.o").string()));
    // The new member is named first and the existing one second, yet the expected listing is a.o,
    // b.o, c.o: a replaced member keeps its place in the library, whatever the order of the
    // arguments.
    RunResult replaced = work.run({"/r", "lib.lib", "c.o", "a.o"});
    EXPECT_EQ(replaced.exitCode, 0);
    EXPECT_EQ(replaced.out, banner() + summary(0));
    EXPECT_EQ(listing(), banner() + listed("a.o", sizeOf("a.o")) + listed("b.o", sizeOf("b.o")) +
                             listed("c.o", sizeOf("c.o")) + summary(0));
    std::unique_ptr<Archive> library(Archive::make((work / "lib.lib").string()));
    ASSERT_TRUE(library);
    EXPECT_EQ(imageOf(*library->cObjects.front()), bytesOf("a.o")) << "the new contents took the old place";
}

TEST_F(Commands, FailedReplaceLeavesTheLibraryAsItWas) {
    // Replacing needs an existing library; unlike /c it does not create one.
    RunResult none = work.run({"/r", "none.lib", "a.o"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out,
              banner() + "Error - Could not open library file 'none.lib' for reading.\n" + summary(1));
    EXPECT_FALSE(fs::exists(work / "none.lib"));

    create({"a.o", "b.o"});
    std::vector<uint8_t> before = bytesOf("lib.lib");
    // c.o could be added, but one unreadable object makes the whole command fail, and c.o must not
    // slip in.
    EXPECT_EQ(work.run({"/r", "lib.lib", "c.o", "missing.o"}).exitCode, 1);
    // The name dup.o matches no member, so it would be appended beside a.o, and the two would both
    // define `_alpha`.
    RunResult duplicate = work.run({"/r", "lib.lib", "dup.o"});
    EXPECT_EQ(duplicate.exitCode, 1);
    EXPECT_EQ(duplicate.out,
              banner() + "Error - Symbol '_alpha' has multiple external definitions.\n" + summary(1));
    EXPECT_EQ(bytesOf("lib.lib"), before);
}

TEST_F(Commands, DeleteRemovesMembersOrNothingAtAll) {
    create({"a.o", "b.o", "c.o"});
    std::vector<uint8_t> before = bytesOf("lib.lib");
    // a.o is a member and is named first, but the unknown zz.o cancels its deletion too.
    RunResult partly = work.run({"/d", "lib.lib", "a.o", "zz.o"});
    EXPECT_EQ(partly.exitCode, 1);
    EXPECT_EQ(partly.out, banner() + "Error - 'zz.o' is not a member of library 'lib.lib'.\n" + summary(1));
    EXPECT_EQ(bytesOf("lib.lib"), before);

    RunResult deleted = work.run({"/d", "lib.lib", "c.o", "a.o"});
    EXPECT_EQ(deleted.exitCode, 0);
    EXPECT_EQ(deleted.out, banner() + summary(0));
    EXPECT_EQ(listing(), banner() + listed("b.o", sizeOf("b.o")) + summary(0));

    // Only b.o is left by now. The unknown a.o is reported once for each time it is named, which
    // gives two errors, so checking goes on after the first failure and a single run shows all the
    // wrong names.
    RunResult again = work.run({"/d", "lib.lib", "a.o", "b.o", "a.o"});
    EXPECT_EQ(again.out, banner() + "Error - 'a.o' is not a member of library 'lib.lib'.\n" +
                             "Error - 'a.o' is not a member of library 'lib.lib'.\n" + summary(2));
}

TEST_F(Commands, DeletingOneOfTwoCopiesRemovesTheFirst) {
    fs::create_directory(work / "other");
    ASSERT_TRUE(objectDefining("b.o", "_second").writeFile((work / "other/b.o").string()));
    create({"b.o", "a.o"});
    // A second member named b.o, as duplicate names are not refused on creation.
    std::unique_ptr<Archive> library(Archive::make((work / "lib.lib").string()));
    ASSERT_TRUE(library);
    std::unique_ptr<Coff> copy = Coff::make((work / "other/b.o").string());
    ASSERT_TRUE(copy);
    // The object was read under its full path; with this name it equals the member already there,
    // and only the symbol `_second` tells them apart.
    copy->cFileName = "b.o";
    library->cObjects.push_back(std::move(copy));
    // The symbols are collected again before writing, so that the member pushed in by hand is
    // taken into account. The library now holds b.o, a.o, b.o in that order.
    ASSERT_TRUE(library->makeSymbols() && library->write());

    EXPECT_EQ(work.run({"/d", "lib.lib", "b.o"}).exitCode, 0);
    std::unique_ptr<Archive> after(Archive::make((work / "lib.lib").string()));
    ASSERT_TRUE(after);
    // Three members less one leaves two. `_second` surviving while `_beta` is gone shows that the
    // earlier copy was the one removed.
    EXPECT_EQ(after->cObjects.size(), 2u);
    EXPECT_TRUE(after->hasExtDefinition("_second"));
    EXPECT_FALSE(after->hasExtDefinition("_beta"));
}

TEST_F(Commands, ExtractWritesEveryMemberByteForByte) {
    create({"a.o", "b.o", "sub/d.o"});
    std::map<std::string, std::vector<uint8_t>> originals;
    for (const char* name : {"a.o", "b.o", "sub/d.o"}) {
        originals[name] = bytesOf(name);
        // The originals are deleted so that a file found later can only have come from the
        // library. The folder sub itself stays.
        fs::remove(work / name);
    }
    RunResult all = work.run({"/x", "lib.lib"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out, banner() + "Extracting member 'a.o'.\n" + "Extracting member 'b.o'.\n" +
                           "Extracting member 'sub\\d.o'.\n" + summary(0));
    for (const auto& [name, bytes] : originals) {
        EXPECT_EQ(bytesOf(name), bytes) << name;
        // Removed once more, so the quiet run below has to write the files again and cannot pass
        // on those of the first run.
        fs::remove(work / name);
    }

    RunResult quiet = work.run({"/q", "/x", "lib.lib"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    for (const auto& [name, bytes] : originals)
        EXPECT_EQ(bytesOf(name), bytes) << name;
}

TEST_F(Commands, ExtractedMemberDescribesItsOwnBytes) {
    // A member from elsewhere whose sections' bytes lie in reverse order of their numbers.
    CoffBuilder b("m.o");
    b.section(".one", STYP_TEXT, 0, {1, 2});
    b.section(".two", STYP_TEXT, 0, {3, 4, 5, 6});
    std::vector<uint8_t> image = b.image();
    // The two section headers start at 36 and 76 in this image, 40 bytes apart, and a COFF section
    // header keeps the file position of its raw data 20 bytes in.
    const size_t firstPointer = 36 + 20, secondPointer = 76 + 20;
    // Two bytes are enough for the position because the image is small; the upper half of the
    // field is left as it is.
    uint32_t rawStart = image[firstPointer] | image[firstPointer + 1] << 8;
    // The raw bytes change from 1 2 | 3 4 5 6 to 3 4 5 6 | 1 2. Section .two now starts at
    // `rawStart` and .one four bytes later, so the pointers below are swapped to match and the
    // object stays consistent.
    std::copy_n(std::vector<uint8_t>{3, 4, 5, 6, 1, 2}.begin(), 6, image.begin() + rawStart);
    image[secondPointer] = static_cast<uint8_t>(rawStart);
    image[secondPointer + 1] = static_cast<uint8_t>(rawStart >> 8);
    image[firstPointer] = static_cast<uint8_t>(rawStart + 4);
    image[firstPointer + 1] = static_cast<uint8_t>((rawStart + 4) >> 8);
    ar_hdr header;
    Archive::setName(header, "m.o");
    Archive::setDate(header, 0);
    Archive::setSize(header, static_cast<uint32_t>(image.size()));
    Archive::setMagic(header);
    // The library is put together by hand as signature, one member header and the image, so the
    // unusual layout reaches the program exactly as made here.
    std::vector<uint8_t> library(SARMAG + sizeof header + image.size());
    std::memcpy(library.data(), ARMAG, SARMAG);
    std::memcpy(library.data() + SARMAG, &header, sizeof header);
    std::copy(image.begin(), image.end(), library.begin() + SARMAG + sizeof header);
    ASSERT_TRUE(writeBytes((work / "odd.lib").string(), library));

    ASSERT_EQ(work.run({"/x", "odd.lib", "m.o"}).exitCode, 0);
    // The switch is static and so outlives this test; it is put back right after the read so that
    // later tests in the process still get their messages.
    Error::quiet(true);
    std::unique_ptr<Coff> extracted(Coff::make((work / "m.o").string()));
    Error::quiet(false);
    ASSERT_TRUE(extracted);
    // Sections are looked up by name, so what counts is that each pointer leads to its own bytes.
    // If extraction wrote the bytes in section order but kept the old pointers, .one would read 5
    // 6 and .two would read 1 2 3 4.
    const Data& one = extracted->cRawData.at(".one");
    const Data& two = extracted->cRawData.at(".two");
    EXPECT_EQ(std::vector<uint8_t>(one.bytes(), one.bytes() + one.size()), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(std::vector<uint8_t>(two.bytes(), two.bytes() + two.size()),
              (std::vector<uint8_t>{3, 4, 5, 6}));
}

TEST_F(Commands, ExtractNamedMembersOnlyWhenAllAreMembers) {
    create({"a.o", "b.o", "c.o"});
    std::vector<uint8_t> b = bytesOf("b.o");
    for (const char* name : {"a.o", "b.o", "c.o"})
        fs::remove(work / name);

    RunResult missing = work.run({"/x", "lib.lib", "b.o", "zz.o"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, banner() + "Error - 'zz.o' is not a member of library 'lib.lib'.\n" + summary(1));
    // The valid b.o is not written either: names are all checked before the first file is created.
    EXPECT_EQ(work.files(), (std::vector<std::string>{"dup.o", "lib.lib", "sub/d.o"}));

    RunResult named = work.run({"/x", "lib.lib", "b.o"});
    EXPECT_EQ(named.exitCode, 0);
    EXPECT_EQ(named.out, banner() + "Extracting member 'b.o'.\n" + summary(0));
    EXPECT_EQ(bytesOf("b.o"), b);
    EXPECT_FALSE(fs::exists(work / "a.o"));
}

TEST_F(Commands, MemberWithDirectoryMatchesOnlyItsWholeName) {
    create({"sub/d.o", "a.o"});
    EXPECT_EQ(listing(),
              banner() + listed("sub\\d.o", sizeOf("sub/d.o")) + listed("a.o", sizeOf("a.o")) + summary(0));
    // The last part of a stored name is not enough to select a member.
    EXPECT_EQ(work.run({"/x", "lib.lib", "d.o"}).out,
              banner() + "Error - 'd.o' is not a member of library 'lib.lib'.\n" + summary(1));
    std::vector<uint8_t> d = bytesOf("sub/d.o");
    // Both separators select the same member, and the file is removed in each round so that the
    // second spelling has to extract it anew.
    for (const char* name : {"sub/d.o", "sub\\d.o"}) {
        fs::remove(work / "sub/d.o");
        RunResult extracted = work.run({"/x", "lib.lib", name});
        EXPECT_EQ(extracted.exitCode, 0) << name;
        EXPECT_EQ(bytesOf("sub/d.o"), d) << name;
    }
    // The member is replaced under one spelling and deleted under the other. Had the replace added
    // a second copy, the single delete would have left one of them in the listing.
    EXPECT_EQ(work.run({"/r", "lib.lib", "sub/d.o"}).exitCode, 0);
    EXPECT_EQ(work.run({"/d", "lib.lib", "sub\\d.o"}).exitCode, 0);
    EXPECT_EQ(listing(), banner() + listed("a.o", sizeOf("a.o")) + summary(0)) << "replaced, not appended";
}

TEST_F(Commands, LibraryWithADuplicateDefinitionIsReadButNotWritten) {
    // No command would make such a library, so it is assembled in the test process, and `write` is
    // called without `makeSymbols` before it, which lets the second `_alpha` through.
    Archive library;
    library.cFileName = (work / "lib.lib").string();
    for (const char* name : {"a.o", "dup.o", "b.o"}) {
        library.cObjects.push_back(Coff::make((work / name).string()));
        ASSERT_TRUE(library.cObjects.back());
        library.cObjects.back()->cFileName = name;
    }
    ASSERT_TRUE(library.write());
    const std::string duplicate = "Error - Symbol '_alpha' has multiple external definitions.\n";

    // Reading reports the clash once and still yields all three members, so the full listing
    // appears together with exit code 1.
    RunResult list = work.run({"/t", "lib.lib"});
    EXPECT_EQ(list.exitCode, 1) << "a counted error fails the listing";
    EXPECT_EQ(masked(list.out), banner() + duplicate + listed("a.o", sizeOf("a.o")) +
                                    listed("dup.o", sizeOf("dup.o")) + listed("b.o", sizeOf("b.o")) +
                                    summary(1));
    fs::remove(work / "b.o");
    EXPECT_EQ(work.run({"/x", "lib.lib", "b.o"}).exitCode, 1);
    EXPECT_TRUE(fs::exists(work / "b.o")) << "the library is still read";

    std::vector<uint8_t> before = bytesOf("lib.lib");
    RunResult replace = work.run({"/r", "lib.lib", "c.o"});
    EXPECT_EQ(replace.exitCode, 1);
    // The same message comes twice, once from reading the library and once from checking the
    // members that were to be written; the second one stops the write.
    EXPECT_EQ(replace.out, banner() + duplicate + duplicate + summary(2));
    EXPECT_EQ(work.run({"/d", "lib.lib", "b.o"}).exitCode, 1);
    EXPECT_EQ(bytesOf("lib.lib"), before);

    // Removing dup.o takes the clash away, so the write goes through although the exit code is 1.
    // The listing afterwards must be free of errors, which proves that the file on disk was
    // repaired.
    RunResult repair = work.run({"/d", "lib.lib", "dup.o"});
    EXPECT_EQ(repair.exitCode, 1) << "the error of reading it still counts";
    EXPECT_EQ(repair.out, banner() + duplicate + summary(1));
    EXPECT_EQ(listing(), banner() + listed("a.o", sizeOf("a.o")) + listed("b.o", sizeOf("b.o")) + summary(0));
}

TEST_F(Commands, UnreadableLibraryIsReported) {
    // Nine bytes are enough for a complete signature to be read and then found wrong, whereas the
    // three bytes of short.lib end before the signature does. The two cases therefore give
    // different messages.
    ASSERT_TRUE(writeBytes((work / "text.lib").string(), {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b'}));
    ASSERT_TRUE(writeBytes((work / "short.lib").string(), {'!', '<', 'a'}));
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case& c :
         {Case{{"/t", "none.lib"}, "Could not open library file 'none.lib' for reading."},
          Case{{"/x", "text.lib"}, "File 'text.lib' is not a valid library file."},
          Case{{"/d", "text.lib", "a.o"}, "File 'text.lib' is not a valid library file."},
          Case{{"/t", "short.lib"}, "Could not read archive magic string in library file 'short.lib'."}}) {
        RunResult result = work.run(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.error;
        EXPECT_EQ(result.out, banner() + "Error - " + c.error + "\n" + summary(1));
    }
}

namespace {

class HostileMemberName : public testing::TestWithParam<std::string> {};

} // namespace

// A library from elsewhere names where its members go; none of them may land outside the working tree.
TEST_P(HostileMemberName, IsRefusedAndNothingIsExtracted) {
    // The test makes its own directory without the objects of the other tests, so the library is
    // the only file there and anything extracted stands out.
    ZelarcWorkDir work;
    Coff good = objectDefining("good.o", "_good").build();
    Coff hostile = objectDefining(GetParam(), "_hostile").build();
    // The harmless member comes first: a check made only as each member is written would already
    // have produced good.o before reaching the refusal.
    ASSERT_TRUE(writeLibrary((work / "lib.lib").string(), {good, hostile}));
    const std::string refused = "Error - Member '" + GetParam() +
                                "' of library 'lib.lib' would be written outside the current directory; "
                                "nothing was extracted.\n";
    // The refusal must not depend on how members are selected, so the name is tried both through a
    // full extract and by asking for it explicitly.
    for (std::vector<std::string> args : {std::vector<std::string>{"/x", "lib.lib"},
                                          std::vector<std::string>{"/x", "lib.lib", "good.o", GetParam()}}) {
        RunResult result = work.run(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, banner() + refused + summary(1));
        EXPECT_EQ(work.files(), std::vector<std::string>{"lib.lib"});
    }
    // Only the members to be extracted are judged, so good.o can still be taken out of the same
    // library by name.
    EXPECT_EQ(work.run({"/x", "lib.lib", "good.o"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(work / "good.o"));
}

// The names climb above the directory, go down and then climb further than they went, start at the
// root, name a network share, and give a drive with and without a separator after the colon.
INSTANTIATE_TEST_SUITE_P(Names, HostileMemberName,
                         testing::Values("..\\up.o", "sub\\..\\..\\up.o", "\\root.o", "\\\\server\\share.o",
                                         "C:\\drive.o", "c:drive.o"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // GoogleTest accepts only letters, digits and underscores in the name
                             // of a parameter, so the raw paths cannot serve as they are.
                             return caseName(info.param);
                         });

// A library is replaced in place of the file it was: its mode stays, and a symbolic link to it stays a
// link to the library it names.
TEST_F(Commands, ReplacedLibraryKeepsItsModeAndItsLinks) {
    create({"a.o"});
    fs::create_directory(work / "real");
    fs::rename(work / "lib.lib", work / "real/lib.lib");
    // This is mode 0640, which differs from the 0644 that a newly created file gets under the
    // common umask 022, so a library written as a new file without copying the mode would be
    // noticed.
    fs::permissions(work / "real/lib.lib",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative target is resolved from the folder of the link, so it leads to work/real/lib.lib.
    fs::create_symlink("real/lib.lib", work / "lib.lib");
    // Renaming a finished file over the name given here would turn the link into a plain file and
    // leave the real library old, so the link has to be followed before the replacement.
    RunResult result = work.run({"/r", "lib.lib", "b.o"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(fs::is_symlink(work / "lib.lib"));
    EXPECT_EQ(fs::status(work / "real/lib.lib").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Opened by its real path, the library must show both members, which proves that the update
    // reached the target of the link.
    std::unique_ptr<Archive> library = Archive::make((work / "real/lib.lib").string());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->cObjects.size(), 2u);
}

// A library keeps 255 characters of a member name. A longer name would be stored cut: the member would
// then be found by no command under its own name, a replace would add it a second time and an extract
// would write it to another file; so it is refused before anything is written.
TEST_F(Commands, MemberNamesLongerThanTheLibraryKeepsAreRefused) {
    // The folder part is 120 + 1 + 128 = 249 characters; "/abc.o" brings it to 255, the last
    // length allowed, and "/abcd.o" to 256. It is split in two because file systems commonly limit
    // a single path component to 255.
    const std::string folder = std::string(120, 'f') + "/" + std::string(128, 'g');
    const std::string longest = folder + "/abc.o";
    const std::string tooLong = folder + "/abcd.o";
    ASSERT_EQ(longest.size(), 255u);
    fs::create_directories(work / folder);
    // The symbols become `_255` and `_256`, so the two objects never clash over a definition.
    for (const std::string& name : {longest, tooLong})
        ASSERT_TRUE(
            objectDefining("m.o", "_" + std::to_string(name.size())).writeFile((work / name).string()));
    const std::string stored = Archiver::storedName(tooLong);

    create({"a.o", longest});
    std::vector<uint8_t> before = bytesOf("lib.lib");
    // Replacing the member by the same object must give back the same bytes, which a second copy
    // appended at the end would not.
    EXPECT_EQ(work.run({"/r", "lib.lib", longest}).exitCode, 0);
    EXPECT_EQ(work.run({"/x", "lib.lib", longest}).exitCode, 0);
    EXPECT_EQ(bytesOf("lib.lib"), before) << "replaced in its place";
    const std::string refused = "Error - Member name '" + stored +
                                "' is longer than the 255 characters that a library keeps of it; "
                                "library 'lib.lib' was not written.\n";
    // The long name stands last in one command and first in the other, so the refusal does not
    // depend on its position, and b.o is not stored on its own in either case.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/r", "lib.lib", "b.o", tooLong},
                                                 std::vector<std::string>{"/c", "lib.lib", tooLong, "b.o"}}) {
        RunResult result = work.run(args);
        EXPECT_EQ(result.exitCode, 1) << args[0];
        EXPECT_EQ(result.out, banner() + refused + summary(1)) << args[0];
        EXPECT_EQ(bytesOf("lib.lib"), before) << args[0];
    }
    // With no older library in place, the refused create must not leave a new one.
    fs::remove(work / "lib.lib");
    EXPECT_EQ(work.run({"/c", "lib.lib", tooLong}).exitCode, 1);
    EXPECT_FALSE(fs::exists(work / "lib.lib"));
}
