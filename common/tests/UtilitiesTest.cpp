// File names, numbers and tokens in text, and fixed-width hexadecimal.
#include "ByteOrder.h"
#include "CoffBuilder.h"
#include "DirInfo.h"
#include "FileInfo.h"
#include "LocationBytes.h"
#include "ProbeTableSize.h"
#include "TestSupport.h"
#include "TextInterner.h"
#include "UtMisc.h"
#include "scnaddr.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

// Checks the small helpers for file names, numbers, tokens, addresses, sorting and text lookup by
// calling them directly. The tests share no fixture or state and can run in any order; those that
// need real files make them under tempPath. Many walk a table of inputs and attach the input to
// each expectation, so a failure names its row. The sorting and lookup tests generate thousands of
// texts instead and compare with std::sort or with the order of insertion.
TEST(FileNames, SplitAtTheLastSeparatorAndDot) {
    struct Case {
        const char* text;
        const char* path;
        const char* base;
        const char* ext;
        const char* full;
    } cases[] = {
        {"lib\\io.x.o", "lib", "io.x", ".o", "lib/io.x.o"},
        {"a.b\\c", "a.b", "c", "", "a.b/c"},
        {"dir/f.o", "dir", "f", ".o", "dir/f.o"},
        {"a.b/prog", "a.b", "prog", "", "a.b/prog"},
        {"./prog", ".", "prog", "", "./prog"},
        {"../x\\y/z.lkr", "../x\\y", "z", ".lkr", "../x\\y/z.lkr"},
        {"d/e\\f.o", "d/e", "f", ".o", "d/e/f.o"},
        {"C:\\x.o", "C:", "x", ".o", "C:/x.o"},
        {"x.o", "", "x", ".o", "/x.o"},
        {".o", "", "", ".o", "/.o"},
        {"dir\\", "dir", "", "", "dir/"},
        {"/abs.o", "/", "abs", ".o", "/abs.o"},
        {"", "", "", "", "/"},
    };
    // fullName puts the parts together again with a slash, so only the separator at the split
    // changes: "d/e\f.o" becomes "d/e/f.o", while "../x\y/z.lkr" keeps its inner backslash. With
    // no path the slash is still there, as in "/x.o", but the root path "/" does not get a second
    // one.
    for (const Case& c : cases) {
        FileInfo f(c.text);
        EXPECT_EQ(f.path(), c.path) << c.text;
        EXPECT_EQ(f.basename(), c.base) << c.text;
        EXPECT_EQ(f.ext(), c.ext) << c.text;
        EXPECT_EQ(f.fullName(), c.full) << c.text;
        EXPECT_EQ(f.name(), std::string(c.base) + c.ext) << c.text;
        // The forms that split no name answer as the split does.
        EXPECT_EQ(FileInfo::hasPath(c.text), f.hasPath()) << c.text;
        EXPECT_EQ(FileInfo::hasExtension(c.text, ".o"), f.hasExtension(".o")) << c.text;
    }
    // A text that is all extension counts as having no name, even though name() returns ".o" for
    // it above.
    EXPECT_FALSE(FileInfo(".o").hasName());
    EXPECT_FALSE(FileInfo("").fileExists());
    EXPECT_FALSE(FileInfo("").pathExists());
}

TEST(FileNames, ExistenceTests) {
    std::string file = tempPath("exists.o");
    writeBytes(file, {1});
    EXPECT_TRUE(FileInfo(file).fileExists());
    EXPECT_TRUE(FileInfo(file).pathExists());
    EXPECT_FALSE(FileInfo(file + ".absent").fileExists());
    EXPECT_TRUE(DirInfo(FileInfo(file).path()).dirExists());
    // An existing plain file is not a directory, and the empty name is none either.
    EXPECT_FALSE(DirInfo(file).dirExists());
    EXPECT_FALSE(DirInfo("").dirExists());

    // A backslash separates directories for every file-system call, too.
    std::string backslashed = file;
    // Changes just the separator in front of the file name. The path must contain a slash, or
    // rfind would return npos and the index would be out of range.
    backslashed[backslashed.rfind('/')] = '\\';
    EXPECT_TRUE(FileInfo(backslashed).fileExists());
    EXPECT_EQ(readBytes(backslashed), std::vector<uint8_t>{1});
    EXPECT_TRUE(DirInfo(FileInfo(backslashed).path()).dirExists());
}

// An output must never replace an input, however the two are spelled or reached.
TEST(FileNames, SameFileHoweverItIsReached) {
    namespace fs = std::filesystem;
    // Two separate files named prog.o, in dir and in other, are the base of the table: the links
    // below all lead into dir, so a comparison by name or by last component alone would fail some
    // row.
    const fs::path root = tempPath("same-file");
    fs::create_directories(root / "dir");
    fs::create_directories(root / "other");
    writeBytes((root / "dir" / "prog.o").string(), {1});
    writeBytes((root / "other" / "prog.o").string(), {2});
    // Given an error_code, the link calls report a refusal there instead of throwing, so the test
    // still reaches its table.
    std::error_code ignored;
    fs::create_directory_symlink(root / "dir", root / "linked", ignored);
    fs::create_directories(root / "hard");
    fs::create_hard_link(root / "dir" / "prog.o", root / "hard" / "prog.o", ignored);
    // Links of the file under other names, either way round, and one to a file not made yet.
    fs::create_symlink("prog.o", root / "dir" / "alias.out", ignored);
    fs::create_hard_link(root / "dir" / "prog.o", root / "hard" / "second.out", ignored);
    // A relative link target is resolved from the link's own directory, here dir. The target is
    // never created, so the rows with dangling.map must be decided without an existing file.
    fs::create_symlink("made-later.out", root / "dir" / "dangling.map", ignored);
    const std::string dir = (root / "dir").string();
    struct Case {
        std::string output, input;
        bool same;
    } cases[] = {
        {dir + "/prog.o", dir + "/prog.o", true},
        {dir + "/../dir/prog.o", dir + "/prog.o", true},
        {dir + "\\prog.o", dir + "/prog.o", true},
        {(root / "linked" / "prog.o").string(), dir + "/prog.o", true},
        {(root / "hard" / "prog.o").string(), dir + "/prog.o", true},
        {(root / "other" / "prog.o").string(), dir + "/prog.o", false},
        {dir + "/prog.out", dir + "/prog.o", false},
        // Two outputs not made yet.
        {dir + "/new.out", (root / "linked" / "new.out").string(), true},
        {dir + "/new.out", (root / "other" / "new.out").string(), false},
        {dir + "/new.o", dir + "/prog.o", false},
        {"new.out", "./new.out", true},
        {dir + "/alias.out", dir + "/prog.o", true},
        {dir + "/prog.o", dir + "/alias.out", true},
        {(root / "hard" / "second.out").string(), dir + "/prog.o", true},
        {dir + "/dangling.map", dir + "/made-later.out", true},
        {dir + "/made-later.out", dir + "\\dangling.map", true},
        {dir + "/dangling.map", dir + "/new.out", false},
        {dir + "/alias.out", (root / "other" / "prog.o").string(), false},
        {"", "", false},
    };
    // Files not made yet must also be recognised: new.out reached through dir and through linked
    // is one file, because both directories are the same. Two empty names are not the same file.
    for (const Case& c : cases)
        EXPECT_EQ(isSameFile(c.output, c.input), c.same) << c.output << " / " << c.input;
}

// The lenient reader takes what it can and never refuses: "12abc" gives 12 and "abc" gives 0. An x
// in second place selects hexadecimal whatever stands before it, so "1x10" is 16. Values too large
// stop at 0xFFFFFFFF, and "-1" wraps to the same value.
TEST(Numbers, Str2ul) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0x", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"1x10", 16},
        {"12abc", 12},
        {"", 0},
        {"  42", 42},
        {"-1", 0xFFFFFFFFu},
        {"+7", 7},
        {"4294967296", 0xFFFFFFFFu},
        {"0x0x10", 16},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"0x100000000", 0xFFFFFFFFu},
        {"abc", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str2ul(c.text), c.value) << c.text;
}

// The strict counterpart of str2ul: the whole text must be a number that fits 32 bits, with no
// blanks, sign or trailing characters. The empty text is accepted as 0.
TEST(Numbers, WholeNumbersOrNothing) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t value;
    } cases[] = {
        {"", true, 0},
        {"512", true, 512},
        {"0x1F", true, 31},
        {"0XfF", true, 255},
        {"0xFFFFFFFF", true, 0xFFFFFFFFu},
        {"4294967295", true, 0xFFFFFFFFu},
        {"4294967296", false, 0},
        {"0x100000000", false, 0},
        {"0x", false, 0},
        {"1x10", false, 0},
        {"12abc", false, 0},
        {" 1", false, 0},
        {"-1", false, 0},
        {"0x1G", false, 0},
    };
    for (const Case& c : cases) {
        // A value that no row expects, to show that a refused text leaves the caller's variable
        // untouched.
        uint32_t value = 77;
        EXPECT_EQ(parseWholeNumber(c.text, value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : 77u) << c.text;
    }
}

// Case does not matter and the last extension decides, so "a.o.lkr" is a command file and no
// object. An extension without a name before it, as in ".o" or "x/.lib", is of no kind.
TEST(FileNames, KindsByExtension) {
    struct Case {
        const char* name;
        bool object, library, command;
    } cases[] = {
        {"a.o", true, false, false},     {"DIR\\A.O", true, false, false}, {".o", false, false, false},
        {"x/.lib", false, false, false}, {"my.LIB", false, true, false},   {"a.lkr", false, false, true},
        {"a.o.lkr", false, false, true}, {"mylib", false, false, false},   {"", false, false, false},
        {"a.obj", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isObjectFileName(c.name), c.object) << c.name;
        EXPECT_EQ(isLibraryFileName(c.name), c.library) << c.name;
        EXPECT_EQ(isCommandFileName(c.name), c.command) << c.name;
    }
}

// A separator ends the field before it, even an empty one, but text after the last separator
// counts only if there is some. So ";" gives one empty field and the empty text gives none.
TEST(Text, SplitKeepsInnerEmptyFieldsOnly) {
    using L = std::list<std::string>;
    EXPECT_EQ(split("a;;b", ';'), (L{"a", "", "b"}));
    EXPECT_EQ(split(";a", ';'), (L{"", "a"}));
    EXPECT_EQ(split("a;", ';'), (L{"a"}));
    EXPECT_EQ(split(";", ';'), (L{""}));
    EXPECT_EQ(split("", ';'), L{});
}

TEST(Text, ExtractTokenGroupsQuotedText) {
    // Quotes may start and stop inside a token and are dropped, so the first token spans the blank
    // between c and d. The quote before "open" is never closed, which makes that call fail.
    std::istringstream in("ab\"c d\"e  next \"open");
    std::string token;
    EXPECT_TRUE(extractToken(in, token));
    EXPECT_EQ(token, "abc de");
    EXPECT_TRUE(extractToken(in, token));
    EXPECT_EQ(token, "next");
    EXPECT_FALSE(extractToken(in, token));
    EXPECT_FALSE(extractToken(in, token));

    std::istringstream blanks("   \t ");
    EXPECT_FALSE(extractToken(blanks, token));
    // The token from the earlier calls is cleared even though nothing was found.
    EXPECT_EQ(token, "");
    std::istringstream emptyGroup("\"\"");
    // An empty quoted group gives the same answer as no token at all.
    EXPECT_FALSE(extractToken(emptyGroup, token));
}

TEST(Text, QuotesHexAndBytes) {
    EXPECT_EQ(quote("a\"b"), "\"a\"b\"");
    // unquote removes every quote, not just the outer pair, so text with a quote inside does not
    // survive the round trip.
    EXPECT_EQ(unquote("\"a\"b\""), "ab");
    EXPECT_EQ(hexPrint(31, 2), "0x001f");
    // The second argument is a width in bytes, two digits each; higher bytes are cut off, and
    // widths outside 1 to 4 give "<NaN>".
    EXPECT_EQ(hexPrint(0x1234, 1), "0x34");
    EXPECT_EQ(hexPrint(0xFFFFFFFFu, 4), "0xffffffff");
    EXPECT_EQ(hexPrint(1, 0), "<NaN>");
    EXPECT_EQ(hexPrint(1, 5), "<NaN>");
    EXPECT_EQ(swapBytes(0x11223344), 0x44332211);
    EXPECT_EQ(swapBytes(swapBytes(-5)), -5);
    EXPECT_TRUE(equalsIgnoreCase("AbC.LKR", "abc.lkr"));
    EXPECT_FALSE(equalsIgnoreCase("abc", "abcd"));
    const char* argv[] = {"prog", "-x", "/Q"};
    EXPECT_TRUE(hasQuietArgument(3, argv));
    EXPECT_FALSE(isQuietArgument("-qq"));
}

TEST(SectionAddresses, OrderedUnsignedByAddressAlone) {
    // As a signed number 0x80000000 would be negative and sort first; it has to come last. The
    // names are not in address order, so sorting by name would fail too.
    std::vector<ScnAddr> v{{"high", 0x80000000u}, {"low", 1}, {"mid", 0x7FFFFFFF}};
    std::sort(v.begin(), v.end(), scnaddr_less);
    EXPECT_EQ(v.front().cName, "low");
    EXPECT_EQ(v.back().cName, "high");
    EXPECT_TRUE(scnaddr_greater(v.back(), v.front()));
}

TEST(LocationBytes, WidthRoundedUpToWholeBytes) {
    EXPECT_EQ(locationBytes(8), 1u);
    EXPECT_EQ(locationBytes(12), 2u);
    EXPECT_EQ(locationBytes(14), 2u);
    EXPECT_EQ(locationBytes(16), 2u);
    EXPECT_EQ(locationBytes(17), 3u);
    EXPECT_EQ(locationBytes(0), 0u);
    // Adding 7 before dividing by 8 would overflow in 32 bits and give 0 here.
    EXPECT_EQ(locationBytes(0xFFFFFFFFu), 0x20000000u) << "a width read from a file does not wrap";
}

// Names of a link as the string merge sorts them: thousands that share long prefixes, names that differ
// only after 16 bytes, names that are the prefix of others, high bytes and the empty name.
TEST(Text, SortsInByteOrder) {
    std::vector<std::string> names{"", "a", "\xff", "\x80x", "library_entry_1", "library_entry_10"};
    for (int k = 0; k < 3000; ++k) {
        // 7919 and 3000 have no common factor, so each number from 0 to 2999 appears once, in
        // scrambled order.
        names.push_back("function_" + std::to_string(k * 7919 % 3000) + "_" + std::to_string(k % 8));
        names.push_back("library_entry_" + std::to_string(k) + (k % 3 ? "_alias" : ""));
        // These names repeat every 260 steps, which puts equal texts into the sort.
        names.push_back(std::string(k % 20, 'x') + char('a' + k % 26));
    }
    std::vector<std::string_view> texts(names.begin(), names.end());
    std::vector<ByteOrderKey> keys;
    // Each key carries the index of its text, so the sorted order can be read back through
    // key.number while texts keeps its own order.
    for (uint32_t k = 0; k < texts.size(); ++k)
        keys.push_back(byteOrderKey(texts[k], k));
    sortInByteOrder(keys, texts);
    std::vector<std::string_view> sorted;
    for (const ByteOrderKey& key : keys)
        sorted.push_back(texts[key.number]);
    std::vector<std::string_view> expected = texts;
    std::sort(expected.begin(), expected.end()); // char_traits<char> compares as unsigned bytes
    // Compares texts and not numbers, so equal names may come out in either order.
    EXPECT_EQ(sorted, expected);
}

// Texts that the hash reads in overlapping pieces: a run of one byte at every length up to past two
// pieces, and each with one byte changed at every place. Every text keeps its own number.
TEST(Text, InternerTellsOverlappingReadsApart) {
    // For size 3 this gives aaa, baa, aba and aab. No text occurs twice, so the numbers handed out
    // must run from 0 without a gap.
    std::vector<std::string> texts;
    for (size_t size = 0; size <= 40; ++size) {
        texts.push_back(std::string(size, 'a'));
        for (size_t at = 0; at < size; ++at) {
            texts.push_back(std::string(size, 'a'));
            texts.back()[at] = 'b';
        }
    }
    TextInterner interner;
    // A text mistaken for an earlier one would get that one's lower number back, and the message
    // shows which text it was.
    for (uint32_t k = 0; k < texts.size(); ++k)
        ASSERT_EQ(interner.intern(texts[k]), k) << "'" << texts[k] << "'";
    for (uint32_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(interner.find(texts[k]), int64_t{k}) << "'" << texts[k] << "'";
    // A text never interned gives -1, and looking it up must not depend on the shorter runs of the
    // same letter.
    EXPECT_EQ(interner.find(std::string(41, 'a')), -1);
}

// The linker asks for room for a few more names once per library member it takes: the texts met so far
// must not be moved at each of those calls, or a link of many members costs the square of their count.
TEST(Text, InternerReservedALittleAtATimeMovesItsTextsRarely) {
    std::vector<std::string> texts;
    for (int k = 0; k < 20000; ++k)
        texts.push_back("name_" + std::to_string(k));
    TextInterner interner;
    int moves = 0;
    const std::string_view* list = nullptr;
    for (const std::string& text : texts) {
        // Asks for just one more place each time, the worst case: growing to exactly that size
        // would move the list on nearly every one of the 20000 turns.
        interner.reserve(interner.size() + 1);
        interner.intern(text);
        // A changed address means the list was moved; the first turn counts as well, as list
        // starts out null.
        if (interner.texts().data() != list)
            ++moves;
        list = interner.texts().data();
    }
    // Doubling from one place passes 20000 after 15 steps, so 40 leaves room for a smaller growth
    // factor but not for growth by a fixed amount.
    EXPECT_LE(moves, 40);
    // Every text must still be found under its first number after all the moves.
    for (uint32_t k = 0; k < texts.size(); ++k)
        ASSERT_EQ(interner.find(texts[k]), int64_t{k});
}

// The count a table grows after is the last one that is not crowded, at every size a table takes.
TEST(ProbeTable, MostUncrowdedIsTheLastCountBeforeCrowding) {
    // Goes through the powers of two from 16 to 2^30. Testing the limit and the count right after
    // it catches a limit that is too high as well as one that is too low.
    for (size_t capacity = 16; capacity <= (size_t{1} << 30); capacity *= 2) {
        const size_t most = probeTable::mostUncrowded(capacity);
        EXPECT_FALSE(probeTable::isCrowded(most, capacity)) << capacity;
        EXPECT_TRUE(probeTable::isCrowded(most + 1, capacity)) << capacity;
    }
}
