// The index of external definitions: keys found after growing, repeats refused, absent keys not found.
#include "NameIndex.h"

#include <gtest/gtest.h>

TEST(NameIndex, FindsEveryKeyAndRefusesRepeats) {
    std::vector<syment> symbols(5000);
    NameIndex index;
    for (size_t k = 0; k < symbols.size(); ++k)
        EXPECT_TRUE(index.insert(uint64_t{k} << 32, &symbols[k])); // keys that differ only in high bits
    EXPECT_EQ(index.size(), symbols.size());
    for (size_t k = 0; k < symbols.size(); ++k)
        EXPECT_EQ(index.find(uint64_t{k} << 32), &symbols[k]) << k;
    EXPECT_FALSE(index.insert(uint64_t{7} << 32, &symbols[0]));
    EXPECT_EQ(index.find(uint64_t{7} << 32), &symbols[7]);
    EXPECT_EQ(index.find(1), nullptr);
    EXPECT_EQ(NameIndex().find(0), nullptr);
}
