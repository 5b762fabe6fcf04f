// The picker model: what each filter offers, where removed names go, moving entries, and the kinds and
// widths the selected entries take from the lists.
#include "SignalPicker.h"
#include "BuilderFixture.h"
#include "CaseName.h"
#include "SignalCatalog.h"
#include "UserLocale.h"

#include <gtest/gtest.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// Reduces the entries to their names in the order given, so one vector comparison checks both
// which signals are present and how they are sorted.
std::vector<std::string> names(const std::vector<PickedSignal>& signals) {
    std::vector<std::string> out;
    for (const PickedSignal& s : signals)
        out.push_back(s.name);
    return out;
}

struct PickerFixture : ::testing::Test {
    MemoryStimCtrl stim;
    // The names go in unsorted and in mixed case, "ra1" before "RA0" and "TMR0" before "PORTA", so
    // the sorted lists expected in the tests have to come from the picker. A test that needs other
    // lists must set them before it makes its picker.
    void SetUp() override {
        stim.setNames(SignalCatalog::kRegisterIdType, std::vector<StimSignal>{{"TMR0", 8}, {"PORTA", 8}});
        stim.setNames(SignalCatalog::kBitFieldIdType, std::vector<StimSignal>{{"PORTA.RA", 5}});
        stim.setNames(SignalCatalog::kPinIdType, std::vector<StimSignal>{{"ra1", 1}, {"RA0", 1}});
        stim.setFieldType("TMR0", 120, 8);
        stim.setFieldType("PORTA", 120, 8);
        stim.setFieldType("PORTA.RA", 101, 5);
    }
};

TEST_F(PickerFixture, FiltersOfferWhatIsNotSelected) {
    // The entry starts with a pin's kind and width 0, both wrong for TMR0, so the later checks
    // pass only if the constructor took them from the lists.
    SignalPicker picker(&stim, {{"TMR0", kPinSignal, 0}});
    EXPECT_EQ(picker.filter(), PickerFilter::AllSignals);
    EXPECT_EQ(names(picker.available()), (std::vector<std::string>{"PORTA", "PORTA.RA", "RA0", "ra1"}));
    // The selected entry took the kind and width just read.
    EXPECT_EQ(picker.selected()[0].kind, kRegisterSignal);
    EXPECT_EQ(picker.selected()[0].width, 8);
    picker.setFilter(PickerFilter::PinOnly);
    EXPECT_EQ(names(picker.available()), (std::vector<std::string>{"RA0", "ra1"}));
    picker.setFilter(PickerFilter::SfrAndBitfield);
    EXPECT_EQ(names(picker.available()), (std::vector<std::string>{"PORTA", "PORTA.RA"}));
    EXPECT_STREQ(SignalPicker::filterName(PickerFilter::SfrAndBitfield), "SFR and Bitfield");
    EXPECT_STREQ(SignalPicker::filterName(PickerFilter::PinOnly), "Pin Only");
    EXPECT_STREQ(SignalPicker::filterName(PickerFilter::AllSignals), "All Signals");
}

TEST_F(PickerFixture, AddInListOrderAndRemoveBackWhereTheFilterOffersIt) {
    SignalPicker picker(&stim, {});
    // The indexes count in the available list: 0 is PORTA, 1 PORTA.RA, 2 RA0 and 3 ra1.
    picker.add({3, 0, 0}); // "ra1" and "PORTA", in list order, once each
    EXPECT_EQ(names(picker.selected()), (std::vector<std::string>{"PORTA", "ra1"}));
    EXPECT_EQ(picker.selected()[1].kind, kPinSignal);
    picker.setFilter(PickerFilter::PinOnly);
    // Here the indexes count in the selected list. Both refer to the list as it was before the
    // call, so taking out entry 0 must not shift what index 1 means.
    picker.remove({0, 1});
    // The register does not come back under "Pin Only"; the pin does.
    EXPECT_EQ(names(picker.available()), (std::vector<std::string>{"RA0", "ra1"}));
    EXPECT_TRUE(picker.selected().empty());
}

TEST_F(PickerFixture, MoveUpAndDownStopAtTheEnds) {
    SignalPicker picker(&stim, {{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}});
    // The return value is the entry's new index, or the old one at an end. The list goes from A B
    // C to B A C by moveDown(0), then to B C A by moveUp(2); the other two calls change nothing.
    EXPECT_EQ(picker.moveUp(0), 0u);
    EXPECT_EQ(picker.moveDown(0), 1u);
    EXPECT_EQ(picker.moveDown(2), 2u);
    EXPECT_EQ(picker.moveUp(2), 1u);
    EXPECT_EQ(names(picker.selected()), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(PickerFixture, OnePressHandlesAtMostAHundred) {
    std::vector<StimSignal> many;
    for (int i = 0; i < 150; ++i)
        many.push_back({"P" + std::to_string(1000 + i), 1});
    stim.setNames(SignalCatalog::kPinIdType, many);
    SignalPicker picker(&stim, {});
    // Sized from what is offered, so the request covers the registers and the bit field as well as
    // the 150 pins, well above the limit.
    std::vector<size_t> all(picker.available().size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    picker.add(all);
    EXPECT_EQ(picker.selected().size(), 100u);
}

// The list's order is the same under every user's language, and so is the order in which several
// entries chosen at once go to the page's columns.
struct PickerUnderLocale : PickerFixture, ::testing::WithParamInterface<const char*> {};

TEST_P(PickerUnderLocale, SortsLettersAsciiWithoutRegardToCase) {
    UserLocale locale(GetParam());
    // Without the locale the test would run under another one and prove nothing about this one, so
    // it is skipped rather than passed.
    if (!locale.installed())
        GTEST_SKIP() << GetParam() << " is not installed";
    stim.setNames(SignalCatalog::kRegisterIdType, std::vector<StimSignal>{{"TMR0", 8}, {"INTCON", 8}});
    stim.setNames(SignalCatalog::kBitFieldIdType, std::vector<StimSignal>{});
    stim.setNames(SignalCatalog::kPinIdType, std::vector<StimSignal>{{"int0", 1}, {"RA0", 1}, {"ICSP", 1}});
    SignalPicker picker(&stim, {});
    EXPECT_EQ(names(picker.available()), (std::vector<std::string>{"ICSP", "int0", "INTCON", "RA0", "TMR0"}));
    picker.add({0, 2, 3});
    EXPECT_EQ(names(picker.selected()), (std::vector<std::string>{"ICSP", "INTCON", "RA0"}));
}

INSTANTIATE_TEST_SUITE_P(Locales, PickerUnderLocale, ::testing::ValuesIn(kUserLocales),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // locale name cannot be used as it stands.
                             return caseName(info.param);
                         });

TEST(SignalPicker, WithoutAControllerNothingIsOffered) {
    // With no controller there is no list to read a width from, so the entry keeps the 3 it came
    // with.
    SignalPicker picker(nullptr, {{"X", 1, 3}});
    EXPECT_TRUE(picker.available().empty());
    EXPECT_EQ(picker.selected()[0].width, 3);
}

} // namespace
