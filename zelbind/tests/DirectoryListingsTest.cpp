// The search directories: each directory listed once however often and under whatever spelling it is
// named, only as far as a search needs, and a name found in the directory where it was named first.
#include "DirectoryListings.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

TEST(DirectoryListings, ListsADirectoryOnceWhateverItsRepeats) {
    ScratchDir dir;
    dir.write("lib/a.o", "");
    dir.write("other/a.o", "");
    DirectoryListings directories;
    const std::string lib = dir / "lib";
    EXPECT_TRUE(directories.add(lib));
    for (int k = 0; k < 3000; ++k) {
        EXPECT_FALSE(directories.add(lib));
        directories.add(dir / "lib/");
        directories.add(dir.path() + "/./lib");
    }
    directories.add(dir / "other");
    EXPECT_EQ(directories.size(), 4u);
    EXPECT_EQ(directories.nextPlace("a.o", 0), 0u);
    EXPECT_EQ(directories.listings(), 1u) << "the first directory holds the name";
    EXPECT_EQ(directories.nextPlace("a.o", 1), 3u);
    EXPECT_EQ(directories.listings(), 2u);
    EXPECT_EQ(directories.nextPlace("a.o", 4), std::nullopt);
    EXPECT_EQ(directories.nextPlace("b.o", 0), std::nullopt);
    EXPECT_EQ(directories.listings(), 2u);
}
