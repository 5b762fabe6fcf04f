// Values typed at random (fixed seeds) into the Pin / Register Actions page's cells for every kind of
// signal of the test device, held against a model of what the cell then shows and the line the TSL then
// holds: one bit, a bit field of its width, a register of its hexadecimal digits, a whole port under its
// bit group, and "X" or nothing left out.
#include "PinPageFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace stimforge;
using namespace stimforge::test;

namespace {

constexpr int kSeeds = 60;
constexpr int kShards = 3;

// A signal of the test device: its bit count for a field, its digits for a register, and the bit group
// a whole port is written under (with that group's width).
struct Column {
    const char* name;
    char radix; // 'b' one bit, 'f' bit field, 'h' register
    int width;
    const char* group;
    int groupWidth;
};

const Column kColumns[] = {
    {"RA0", 'b', 1, nullptr, 0},      {"INTCON.T0IF", 'b', 1, nullptr, 0}, {"OPTION.PS", 'f', 3, nullptr, 0},
    {"PORTB.RB", 'f', 8, nullptr, 0}, {"TMR0", 'h', 8, nullptr, 0},        {"ADRES", 'h', 12, nullptr, 0},
    {"PORTA", 'h', 8, "PORTA.RA", 5}, {"TRISA", 'h', 8, "TRISA.TRISA", 5}, {"PORTB", 'h', 8, "PORTB.RB", 8},
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string shown(const Column& column, std::string typed) {
    size_t b = typed.find_first_not_of(' ');
    typed = b == std::string::npos ? "" : typed.substr(b, typed.find_last_not_of(' ') - b + 1);
    if (typed.empty() || typed == "x" || typed == "X")
        return typed.empty() ? typed : "X";
    if (column.radix == 'b')
        return typed.back() == '0' || typed.back() == '1' ? std::string(1, typed.back()) : "0";
    const size_t w = static_cast<size_t>(column.radix == 'f' ? column.width : (column.width + 3) / 4);
    std::string out(w, '0');
    for (size_t i = 0; i < w && i < typed.size(); ++i) {
        char c = typed[typed.size() - 1 - i];
        if (column.radix == 'f')
            out[w - 1 - i] = c == '1' ? '1' : '0';
        else if (hexValue(c) >= 0)
            out[w - 1 - i] = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    }
    if (column.radix == 'f' && typed.size() == w && typed.find_first_not_of("01") == std::string::npos)
        return typed;
    return out;
}

// The TSL line of a shown value; empty for none.
std::string line(const Column& column, const std::string& value) {
    if (value.empty() || value == "X")
        return "";
    std::string literal;
    if (column.radix == 'b') {
        literal = value[0] == '0' ? "'0'" : "'1'";
    } else if (column.radix == 'f') {
        literal = "B\"" + value + "\"";
    } else if (column.group) {
        unsigned bits = 0;
        for (char c : value)
            bits = bits * 16 + static_cast<unsigned>(hexValue(c));
        std::string binary;
        for (int i = column.groupWidth - 1; i >= 0; --i)
            binary += (bits >> i) & 1 ? '1' : '0';
        return std::string("        ") + column.group + " <= B\"" + binary + "\";";
    } else {
        literal = "16#" + value + "#";
    }
    return std::string("        ") + column.name + " <= " + literal + ";";
}

struct PinValuesModel : PinPageFixture, ::testing::WithParamInterface<int> {};

TEST_P(PinValuesModel, TypedValuesShowAndGenerateAsTheModelSays) {
    std::vector<std::string> names;
    for (const Column& column : kColumns)
        names.push_back(column.name);
    pickSignals(names);
    for (int seed = GetParam(); seed < kSeeds; seed += kShards) {
        std::mt19937 rng(static_cast<unsigned>(seed) + 401u);
        const std::string alphabet = " 01xXaF7g";
        std::vector<std::string> cells = {"10"};
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            std::string typed;
            for (int n = static_cast<int>(rng() % 6); n > 0; --n)
                typed += alphabet[rng() % alphabet.size()];
            cells.push_back(typed);
        }
        for (size_t c = 1; c < cells.size(); ++c)
            ASSERT_TRUE(grid->type(2, static_cast<int>(c), cells[c].empty() ? std::string(" ") : cells[c]));
        ASSERT_TRUE(grid->type(2, 0, "10"));
        std::string tsl = tslText();
        size_t assignments = 0;
        for (size_t c = 1; c < cells.size(); ++c) {
            const Column& column = kColumns[c - 1];
            const std::string want = shown(column, cells[c].empty() ? std::string(" ") : cells[c]);
            EXPECT_EQ(grid->text(2, static_cast<int>(c)), want)
                << "seed " << seed << " " << column.name << " '" << cells[c] << "'";
            const std::string written = line(column, want);
            if (written.empty())
                continue;
            ++assignments;
            EXPECT_NE(tsl.find(written + "\n"), std::string::npos)
                << "seed " << seed << " " << written << "\n"
                << tsl;
        }
        size_t found = 0;
        for (size_t at = tsl.find(" <= "); at != std::string::npos; at = tsl.find(" <= ", at + 1))
            ++found;
        EXPECT_EQ(found, assignments) << "seed " << seed << "\n" << tsl;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, PinValuesModel, ::testing::Range(0, kShards));

} // namespace
