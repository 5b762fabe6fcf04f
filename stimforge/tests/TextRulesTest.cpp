// The catalogue's rules: times, numbers, hexadecimal digits, signal values, port expansion, addresses and
// labels, each as a table of typed text and what the builder makes of it.
#include "TextRules.h"
#include "BuilderFixture.h"
#include "SignalCatalog.h"

#include <gtest/gtest.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// The functions under test change their text in place and also answer yes or no, so a row holds
// the text before, the text after and the answer.
struct TextCase {
    const char* typed;
    const char* result;
    bool answer;
};

TEST(TextRules, NormalizeTimeText) {
    // A plain number counts as seconds and is split anew: 90 is 1 minute 30. 5000000000 is 1388888
    // hours with 3200 seconds left, which is 53:20. Refused text stays as typed, so the user can
    // correct it.
    const TextCase cases[] = {
        {"", "", false},
        {"90", "1:30", true}, // ninety seconds as a plain number
        {"3600", "1:00:00", true},
        {"59", "59", true},
        {"1:75", "1:75", false}, // a minutes field above 59 is refused
        {"0:1:30", "1:30", true},
        {"1::30", "1:30", true}, // empty fields are skipped
        {"-5", "-5", false},
        {"2:03:04", "2:03:04", true},
        {"5000000000", "1388888:53:20", true}, // above 2^32 seconds, never negative
    };
    for (const TextCase& c : cases) {
        std::string text = c.typed;
        EXPECT_EQ(NormalizeTimeText(text), c.answer) << c.typed;
        EXPECT_EQ(text, c.result) << c.typed;
    }
}

TEST(TextRules, ParseAndFormatSeconds) {
    // The fields add up as 3600 + 120 + 3 = 3723 for "1:2:3". A field without digits counts as 0,
    // but text with no field at all is refused. 2147483648 is one more than a signed 32-bit number
    // can hold.
    const TextCase parse[] = {
        {"1:30", "90", true},    {"1:2:3", "3723", true},
        {"1:60", "1:60", false}, {"2147483648", "2147483648", true},
        {"x", "0", true},        {":::", ":::", false},
    };
    for (const TextCase& c : parse) {
        std::string text = c.typed;
        EXPECT_EQ(ParseTimeToSeconds(text), c.answer) << c.typed;
        EXPECT_EQ(text, c.result) << c.typed;
    }
    // The last row is 2^32 seconds: 1193046 hours leave 1696 seconds, which is 28:16. Arithmetic
    // in 32 bits would give 0.
    const std::pair<const char*, const char*> format[] = {
        {"90", "1:30"}, {"3600", "1:00:00"}, {"59", "59"}, {"4294967296", "1193046:28:16"}};
    for (auto [typed, shown] : format) {
        std::string text = typed;
        FormatSecondsAsTime(text);
        EXPECT_EQ(text, shown) << typed;
    }
}

TEST(TextRules, NormalizeDecimalText) {
    // True means the text was already in its plain form and is unchanged. Anything that had to be
    // cut, stripped of zeros or replaced by 0 answers false, even if the number is the same, as
    // for "012".
    const TextCase cases[] = {
        {"12", "12", true},
        {"012", "12", false},
        {"12abc", "12", false},
        {"", "0", false},
        {"abc", "0", false},
        {" 7", "7", false},
        {"2147483648", "2147483648", true},
        {"4294967296", "4294967296", true},
        {"99999999999999999999999", "18446744073709551615", false}, // held at the largest, never 0
    };
    for (const TextCase& c : cases) {
        std::string text = c.typed;
        EXPECT_EQ(NormalizeDecimalText(text), c.answer) << c.typed;
        EXPECT_EQ(text, c.result) << c.typed;
    }
}

TEST(TextRules, NormalizeHexText) {
    // Text is put in capitals, other characters become 0, and the result is filled with zeros on
    // the left or cut to its last digits: "g1" gives "01" and "abc" gives "BC". A lone "x" is kept
    // as "X" and is not filled up.
    const struct {
        const char* typed;
        int digits;
        const char* result;
    } cases[] = {
        {"", 2, ""}, {"x", 2, "X"}, {"abc", 2, "BC"}, {"f", 2, "0F"}, {"g1", 2, "01"}, {"1z2", 3, "102"},
    };
    for (const auto& c : cases) {
        std::string text = c.typed;
        NormalizeHexText(text, c.digits);
        EXPECT_EQ(text, c.result) << c.typed;
    }
}

// The catalogue belongs to the core that build() makes, so the reference is good only after SetUp
// and for as long as that core lives.
struct CatalogFixture : BuilderFixture {
    void SetUp() override { build(); }
    SignalCatalog& catalog() { return core->catalog(); }
};

TEST_F(CatalogFixture, NormalizeSignalValue) {
    // The signal's width and kind choose the digits: one binary digit for a single bit, one per
    // bit for a bit field, hexadecimal for a register. Short values are filled with zeros on the
    // left and long ones keep their last digits, so "1101" on three bits gives "101". True means
    // the value needed no change.
    const struct {
        const char* signal;
        const char* typed;
        const char* result;
        bool answer;
    } cases[] = {
        {"INTCON.T0IF", "10", "0", false}, // two characters ending in 0
        {"INTCON.T0IF", "1", "1", true},
        {"INTCON.T0IF", "5", "0", false},
        {"RA0", "1", "1", true}, // a name of the single-bit list
        {"RA0", "x", "X", false},
        {"OPTION.PS", "101", "101", true},
        {"OPTION.PS", "11", "011", false},
        {"OPTION.PS", "1101", "101", false},
        {"ADCON.CHS", "2", "0000", false}, // a 4-bit field with the digit 2
        {"TMR0", "abc", "BC", false},      // three hexadecimal digits on an 8-bit register
        {"TMR0", "5", "05", false},
        {"TMR0", "0F", "0F", true},
        {"ADRES", "1234", "234", false}, // 12 bits: three digits
        {"ADRES", "7", "007", false},
        {"UNKNOWN", " zz ", "zz", false},
        {"TMR0", "", "", true},
    };
    for (const auto& c : cases) {
        std::string value = c.typed;
        EXPECT_EQ(catalog().NormalizeSignalValue(c.signal, value), c.answer) << c.signal << " " << c.typed;
        EXPECT_EQ(value, c.result) << c.signal << " " << c.typed;
    }
}

TEST(SignalCatalogRules, ExpandPortRegister) {
    // Name and value change together: the name gets the port's field and the hexadecimal value
    // becomes 16 binary digits. 12345 keeps 2345, which is 0010 0011 0100 0101. The whole name
    // must match, so PORTAB is left alone, and so is a port without a value.
    const struct {
        const char* name;
        const char* value;
        const char* newName;
        const char* newValue;
    } cases[] = {
        {"PORTA", "1F", "PORTA.RA", "0000000000011111"},
        {"TRISB", "FF", "TRISB.TRISB", "0000000011111111"},
        {"LATC", "1", "LATC.LATC", "0000000000000001"},
        {"GPIO", "3", "GPIO.GP", "0000000000000011"},
        {"TRIS", "0", "TRIS.TRISIO", "0000000000000000"},
        {"TRISIO", "8000", "TRISIO.TRISIO", "1000000000000000"},
        {"PORTA", "12345", "PORTA.RA", "0010001101000101"}, // its lowest 16 bits
        {"PORTA", "", "PORTA", ""},
        {"TMR0", "5", "TMR0", "5"},
        {"PORTAB", "5", "PORTAB", "5"},
    };
    for (const auto& c : cases) {
        std::string name = c.name, value = c.value;
        SignalCatalog::ExpandPortRegister(name, value);
        EXPECT_EQ(name, c.newName) << c.name;
        EXPECT_EQ(value, c.newValue) << c.name;
    }
}

TEST_F(CatalogFixture, NormalizeAddressTextHoldsTheDeviceRange) {
    // The highest address, 7FF, sets both the upper limit and the three digits to fill. "main"
    // stays because it is a program symbol; "zz" is neither a symbol nor a number and becomes 000.
    const std::pair<const char*, const char*> cases[] = {
        {"main", "main"}, {"1a", "01A"}, {"fffff", "7FF"}, {" 10 ", "010"}, {"zz", "000"},
    };
    for (auto [typed, result] : cases) {
        std::string text = typed;
        catalog().NormalizeAddressText(text);
        EXPECT_EQ(text, result) << typed;
    }
    // Values below the range are raised to its lowest address, so 5 becomes 010 once the range
    // starts at hexadecimal 10.
    core->device().lowestAddress = 0x10;
    std::string low = "5";
    catalog().NormalizeAddressText(low);
    EXPECT_EQ(low, "010");
}

TEST_F(CatalogFixture, ValidateLabel) {
    const char* const kWarning = "A label can use only letters, digits, and underline characters.";
    const char* const kStart = "A label must start with an alphabetic character.";
    // A label is cut at the first character it may not have, and the rules then judge what is
    // left. An accepted label keeps the cut form, a refused one stays as typed: "ab_-" is judged
    // as "ab_" and refused, but the text still reads "ab_-".
    const struct {
        const char* typed;
        bool answer;
        const char* kept;
        std::vector<std::string> shown;
    } cases[] = {
        {"-abc", false, "-abc", {kWarning, kStart}}, // cut to nothing, then refused
        {"ab-c", true, "ab", {}},                    // cut after two letters, no warning
        {"clk_1 fast", true, "clk_1", {}},
        {"process", false, "process", {"A label may not be a TSL reserved word."}},
        {"PROCESS", false, "PROCESS", {"A label may not be a TSL reserved word."}},
        {"1abc", false, "1abc", {kStart}},
        {"_abc", false, "_abc", {kStart}},
        {"", false, "", {kStart}},
        {"abc_", false, "abc_", {"A label may not end with an underline character."}},
        {"ab_-", false, "ab_-", {"A label may not end with an underline character."}},
        {"a__b", false, "a__b", {"A label may not include two successive underline characters."}},
    };
    for (const auto& c : cases) {
        // The boxes of the previous label are dropped, so the comparison below sees those of this
        // one, in order.
        messages.clear();
        std::string label = c.typed;
        EXPECT_EQ(catalog().ValidateLabel(label), c.answer) << c.typed;
        EXPECT_EQ(label, c.kept) << c.typed;
        EXPECT_EQ(messages.texts(), c.shown) << c.typed;
        for (const ShownMessage& m : messages.shown()) {
            EXPECT_EQ(m.caption, "TSL Generator");
            // The character warning is the one text with the warning icon, as it does not refuse
            // the label by itself; the other texts come with a refusal.
            EXPECT_EQ(m.icon, m.text == kWarning ? MessageIcon::Warning : MessageIcon::Error);
        }
    }
}

TEST_F(CatalogFixture, ListsSymbolsAndFieldTypes) {
    EXPECT_EQ(catalog().StimNameList(6), "PORTA|PORTB|TMR0");
    EXPECT_EQ(catalog().StimFirstName(6), "PORTA");
    EXPECT_TRUE(catalog().IsInStimList("RA0", 8));
    EXPECT_FALSE(catalog().IsInStimList("A0", 8)) << "the tail of a list entry is no entry";
    EXPECT_EQ(catalog().ProgramSymbolList(), "|main|loop_start|isr|");
    EXPECT_TRUE(catalog().IsProgramSymbol("isr"));
    // Names in the list are parted by bars, so a name with a bar in it could match across two
    // entries: "main|loop_start" is part of the list text but is not a symbol.
    EXPECT_FALSE(catalog().IsProgramSymbol("bad|name"));
    EXPECT_FALSE(catalog().IsProgramSymbol("main|loop_start"));
    EXPECT_FALSE(catalog().IsProgramSymbol(""));
    EXPECT_EQ(catalog().RefreshProgramSymbols(), 3) << "symbols of kind 2 are not counted";

    auto type = catalog().GetFieldType("RA0");
    // The result may be empty, as for "NOPE", so it is checked before it is read.
    ASSERT_TRUE(type);
    EXPECT_EQ(type->type, 6);
    EXPECT_EQ(type->width, 1);
    EXPECT_EQ(catalog().GetFieldType("PORTA.RA")->type, 101);
    EXPECT_FALSE(catalog().GetFieldType("NOPE"));

    // A list the controller cannot give is empty; without a controller nothing is rebuilt.
    auto sparse = std::make_shared<MemoryStimCtrl>();
    core->setStimCtrl(sparse);
    // Refreshing from a controller with no names succeeds and clears the lists, so no names of the
    // former controller stay behind. With no controller at all it answers false.
    EXPECT_TRUE(catalog().RefreshStimNames());
    EXPECT_EQ(catalog().StimNameList(6), "");
    EXPECT_EQ(catalog().StimFirstName(6), "");
    core->setStimCtrl(nullptr);
    EXPECT_FALSE(catalog().RefreshStimNames());
}

TEST(DeviceProperties, AddressDigits) {
    // Zero has no digits by this count, not one. The last value needs 36 bits, so the count must
    // not be made on a 32-bit number.
    EXPECT_EQ(DeviceProperties::countHexDigits(0), 0);
    EXPECT_EQ(DeviceProperties::countHexDigits(0x7FF), 3);
    EXPECT_EQ(DeviceProperties::countHexDigits(0x1000), 4);
    EXPECT_EQ(DeviceProperties::countHexDigits(0xFFFFFFFFFull), 9);
}

} // namespace
