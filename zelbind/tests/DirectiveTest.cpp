// SECTION and STACK directives as values: identity by name or size, ordering, dump and name lookup.
#include "SecDesc.h"
#include "StkDesc.h"

#include <gtest/gtest.h>

#include <list>
#include <sstream>

TEST(SectionDesc, ComparesByNameAlone) {
    EXPECT_TRUE(SectionDesc(".code", "page0", "") == SectionDesc(".code", "", "gpr0"));
    EXPECT_FALSE(SectionDesc(".code", "", "") == SectionDesc(".CODE", "", ""));
    EXPECT_TRUE(SectionDesc(".code", "", "") < SectionDesc(".code1", "", ""));
    EXPECT_TRUE(SectionDesc("B", "", "") < SectionDesc("a", "", ""));
    EXPECT_FALSE(SectionDesc(".code", "x", "") < SectionDesc(".code", "y", ""));
    EXPECT_TRUE(SectionDesc("\x7f", "", "") < SectionDesc("\x80", "", "")); // bytes compare unsigned
}

TEST(SectionDesc, Print) {
    std::ostringstream out;
    SectionDesc(".code", "page0", "gpr0").print(out);
    EXPECT_EQ(out.str(), "SectionDesc:  cName=.code, cLoadMemory=page0, cRunMemory=gpr0\n");
}

TEST(SectionDesc, HasNameStopsAtTheFirstMatch) {
    std::list<SectionDesc> sections;
    std::list<SectionDesc>::const_iterator it;
    const std::list<SectionDesc>& view = sections;
    EXPECT_FALSE(hasName(view, it, ".code"));
    EXPECT_TRUE(it == view.end());
    sections.emplace_back(".data", "", "gpr0");
    sections.emplace_back(".code", "page0", "");
    sections.emplace_back(".code", "page1", "");
    ASSERT_TRUE(hasName(view, it, ".code"));
    EXPECT_EQ(it->getLoadMemory(), "page0");
    EXPECT_FALSE(hasName(view, it, ".Code"));
    EXPECT_TRUE(it == view.end());
}

TEST(StackDesc, ComparesBySizeAndPrints) {
    EXPECT_TRUE(StackDesc(16, "a") == StackDesc(16, "b"));
    EXPECT_TRUE(StackDesc(15, "z") < StackDesc(16, "a"));
    EXPECT_TRUE(StackDesc(16, "") < StackDesc(0xFFFFFFFFu, ""));
    std::ostringstream out;
    StackDesc(16, "gpr0").print(out);
    EXPECT_EQ(out.str(), "StackDesc:  cSize=0x00000010, cRunMemory=gpr0\n");
}
