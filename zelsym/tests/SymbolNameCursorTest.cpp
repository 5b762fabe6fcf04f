// Symbol names found from where the last one was: every name as Coff::getName gives it, whatever order
// the string-table keys come in.
#include "SymbolNameCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A table of 40 names, "name0" to "name39", keys ascending with gaps.
Coff::StringTable namesTable() {
    Coff::StringTable table;
    for (int k = 0; k < 40; ++k)
        table.emplace(4 + 16 * k, "a_longer_name" + std::to_string(k));
    return table;
}

// An entry that names its string by key, or an inline name for a negative key.
syment entryOf(int key) {
    syment s{};
    if (key < 0) {
        std::memcpy(s._n_name, "short", 5);
        return s;
    }
    s._n_zeroes = 0;
    s._n_offset = static_cast<uint32_t>(key);
    return s;
}

struct OrderCase {
    const char* label;
    std::vector<int> keys;
};

std::vector<int> keysOf(std::vector<int> indexes) {
    for (int& index : indexes)
        index = index < 0 ? -1 : 4 + 16 * index;
    return indexes;
}

const OrderCase orderCases[] = {
    {"Ascending", keysOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
    {"Descending", keysOf({39, 30, 29, 10, 2, 1, 0})},
    {"FarAheadAndBackAgain", keysOf({0, 20, 39, 5, 6, 38})},
    {"RepeatedAndInlineBetween", keysOf({3, 3, -1, 3, 4, -1, -1, 4})},
    {"FirstAndLast", keysOf({39, 0, 39, 0})},
};

class SymbolNameCursorOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(SymbolNameCursorOrder, GivesEveryNameAsTheTableHasIt) {
    const Coff::StringTable table = namesTable();
    SymbolNameCursor names(table);
    for (int key : GetParam().keys) {
        const syment entry = entryOf(key);
        EXPECT_EQ(std::string(names.of(entry)), Coff::getName(entry, table)) << "key " << key;
    }
}

INSTANTIATE_TEST_SUITE_P(SymbolNameCursor, SymbolNameCursorOrder, testing::ValuesIn(orderCases),
                         [](const testing::TestParamInfo<OrderCase>& info) { return info.param.label; });

// A key between two of the table's, or beyond its end, is reported as the reader of names reports it.
TEST(SymbolNameCursorDeathTest, AKeyTheTableLacksEndsTheRunWithItsMessage) {
    const Coff::StringTable table = namesTable();
    for (int key : {4 + 16 * 5 + 1, 4 + 16 * 40}) {
        EXPECT_EXIT(
            {
                SymbolNameCursor names(table);
                (void)names.of(entryOf(4 + 16 * 3));
                (void)names.of(entryOf(key));
            },
            testing::ExitedWithCode(1), "")
            << "key " << key;
    }
}

} // namespace
