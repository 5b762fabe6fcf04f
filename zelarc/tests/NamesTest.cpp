// Name rules of the librarian: which arguments are libraries and objects, how member names are stored,
// extracted and listed.
#include "ArParser.h"
#include "Archiver.h"
#include "UtMisc.h"

#include <gtest/gtest.h>

#include <cstdint>

// The last extension decides, in upper or lower case: "a.o.lib" is a library and "a.lib.o" an
// object. A bare ".o" or ".lib" is neither, even behind a directory, since no name stands before
// the extension.
TEST(Names, ObjectAndLibraryArgumentsAreRecognisedByTheirFileNamePart) {
    struct Case {
        const char* name;
        bool object;
        bool library;
    };
    for (const Case& c :
         {Case{"a.o", true, false}, Case{"A.O", true, false}, Case{"dir/a.o", true, false},
          Case{"dir\\a.o", true, false}, Case{".o", false, false}, Case{"dir\\.o", false, false},
          Case{"a.obj", false, false}, Case{"a.o.lib", false, true}, Case{"", false, false},
          Case{"a.lib", false, true}, Case{"MY.LIB", false, true}, Case{".lib", false, false},
          Case{"x/.lib", false, false}, Case{"mylib", false, false}, Case{"a.lib.o", true, false}}) {
        EXPECT_EQ(ArParser::isObjectFile(c.name), c.object) << c.name;
        EXPECT_EQ(ArParser::isArchiveFile(c.name), c.library) << c.name;
    }
}

TEST(Names, SlashSeparatedNamesAreStoredWithBackslashesAndExtractedWithSlashes) {
    // Extracting undoes storing for a name written with slashes; a name that already has
    // backslashes is stored unchanged.
    EXPECT_EQ(Archiver::storedName("lib/sub/a.o"), "lib\\sub\\a.o");
    EXPECT_EQ(Archiver::storedName("lib\\a.o"), "lib\\a.o");
    EXPECT_EQ(Archiver::extractedName("lib\\sub\\a.o"), "lib/sub/a.o");
}

TEST(Names, OnlyNamesInsideTheCurrentTreeAreSafeToExtract) {
    // Two dots are a step upwards just when they form a whole path part, so "..a.o" and "a..o"
    // pass.
    for (const char* safe : {"a.o", "sub\\a.o", "sub/a.o", "..a.o", "a..o", "sub\\...\\a.o", ".\\a.o", ""})
        EXPECT_TRUE(Archiver::isSafeToExtract(safe)) << safe;
    // "sub\..\a.o" is refused although it would end inside the tree, and "c:a.o" because a drive
    // prefix leads elsewhere without a slash.
    for (const char* unsafe : {"..", "..\\a.o", "../a.o", "sub\\..", "sub\\..\\a.o", "\\a.o", "/a.o",
                               "C:\\a.o", "c:a.o", "\\\\server\\share\\a.o"})
        EXPECT_FALSE(Archiver::isSafeToExtract(unsafe)) << unsafe;
}

TEST(Names, ListingLinePadsNameAndSizeAndShowsTheLocalTime) {
    std::string date;
    // The expected date comes from a formatter call of its own, so the test does not depend on the
    // time zone.
    ASSERT_TRUE(ctimeText(1700000000, date));
    EXPECT_EQ(Archiver::listingLine("a.o", 1234, 1700000000),
              "Member: 'a.o'                      Size: 1234   Date: " + date + " \n");
    // Neither a long name nor a size of the full unsigned range is cut or printed as a negative number.
    std::string longName(30, 'n');
    EXPECT_EQ(Archiver::listingLine(longName, 4294967295u, 1700000000),
              "Member: '" + longName + "'  Size: 4294967295 Date: " + date + " \n");
}

TEST(Names, TimeThatCannotBeFormattedIsListedAsFixedText) {
    // INT64_MAX seconds is about 292 billion years, more than the int year of struct tm can hold.
    EXPECT_EQ(Archiver::listingLine("a.o", 10, INT64_MAX),
              "Member: 'a.o'                      Size: 10     Date: <invalid date> \n");
}
