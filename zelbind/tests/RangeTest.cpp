// Runs of locations: fitting, splitting a hole, and recording each file's contribution.
#include "MemTarg.h"

#include <gtest/gtest.h>

namespace {

// Both bounds are inclusive, so a run of one location has start equal to end. The defaulted
// comparison lets a whole list be checked in one EXPECT_EQ.
struct HoleSpan {
    uint32_t start;
    uint32_t end;
    bool operator==(const HoleSpan&) const = default;
};

// Reads just the first left.count pieces and turns start and size into an inclusive end: 0x104
// with size 6 becomes 0x109.
std::vector<HoleSpan> spans(const Range::Remainders& left) {
    std::vector<HoleSpan> result;
    for (unsigned k = 0; k < left.count; ++k)
        result.push_back({left.pieces[k].start, left.pieces[k].start + left.pieces[k].size - 1});
    return result;
}

} // namespace

// At width 14 a location holds two bytes, so 10 locations hold 20. The 7 bytes round up to 4
// locations, 0x100 to 0x103, and since they start where the hole starts there is no leading
// remainder.
TEST(Range, SplittingAHoleLeavesItsRemaindersLeadingFirst) {
    Range hole(0x100, 10, rom, 14);
    EXPECT_EQ(hole.size(), 20u);
    const Range::Remainders remainders = hole.allocate("prog", 0x100, 7, false);
    EXPECT_EQ(hole.getStart(), 0x100u);
    EXPECT_EQ(hole.getEnd(), 0x103u);
    EXPECT_EQ(spans(remainders), (std::vector<HoleSpan>{{0x104, 0x109}}));

    // The hole runs from 0x21 to 0x30. Taking 0x22 to 0x25 out of its middle leaves a piece on
    // both sides.
    Range middle(0x21, 16, ram, 8);
    EXPECT_EQ(spans(middle.allocate("data", 0x22, 4, false)),
              (std::vector<HoleSpan>{{0x21, 0x21}, {0x26, 0x30}}));
}

// The range itself becomes an empty run at 0x44, and the hole comes back undivided instead of
// being cut in two at that address.
TEST(Range, ZeroLengthPlacementKeepsTheWholeHole) {
    Range hole(0x40, 8, ram, 8);
    const Range::Remainders remainders = hole.allocate("empty", 0x44, 0, false);
    EXPECT_TRUE(hole.isAllocated());
    EXPECT_EQ(hole.getStart(), 0x44u);
    EXPECT_EQ(hole.size(), 0u);
    EXPECT_EQ(spans(remainders), (std::vector<HoleSpan>{{0x40, 0x47}}));
}

TEST(Range, LocationsOfAByteLength) {
    EXPECT_EQ(Range(0, 4, ram, 8).locs(0), 0u);
    EXPECT_EQ(Range(0, 4, ram, 8).locs(1), 1u);
    EXPECT_EQ(Range(0, 4, rom, 14).locs(1), 1u);
    EXPECT_EQ(Range(0, 4, rom, 14).locs(3), 2u);
    // The rounding must not wrap for the largest length.
    EXPECT_EQ(Range(0, 4, rom, 16).locs(0xFFFFFFFFu), 0x80000000u);
}

TEST(Range, FitAtAnAlignedStart) {
    struct Case {
        uint32_t start, size;
        unsigned short width;
        uint32_t length;
        // canFit is overloaded on the type of its second argument: unsigned short means an
        // alignment, uint32_t a length after a given start. Widening this field would call the
        // other one.
        unsigned short alignment;
        bool fits;
    };
    const Case cases[] = {
        {0x21, 1, 8, 1, 2, false}, // the skip takes the only location
        {0x21, 3, 8, 2, 2, true},  {0x21, 3, 8, 3, 2, false}, {1, 3, 16, 4, 2, true},
        {1, 3, 16, 5, 2, false},   {0x20, 0, 8, 0, 2, true}, // length 0 fits even an empty run
        {0x20, 0, 8, 1, 1, false}, {0x20, 4, 8, 4, 1, true},  {0x20, 4, 8, 5, 1, false},
        {0x21, 4, 8, 4, 0, true}, // alignment 0 asks for none
    };
    for (const Case& c : cases)
        EXPECT_EQ(Range(c.start, c.size, ram, c.width).canFit(c.length, c.alignment), c.fits)
            << "start " << c.start << " size " << c.size << " length " << c.length << " alignment "
            << c.alignment;
}

// The explicit uint32_t arguments choose the overload that takes a start. The hole ends at 0x1F,
// so 0x10 bytes from 0x11 reach one location too far, while length 0 is accepted even outside the
// hole.
TEST(Range, FitAtAGivenStart) {
    Range hole(0x10, 0x10, ram, 8);
    EXPECT_TRUE(hole.canFit(uint32_t{0x10}, uint32_t{0x10}));
    EXPECT_FALSE(hole.canFit(uint32_t{0x0F}, uint32_t{1}));
    EXPECT_FALSE(hole.canFit(uint32_t{0x11}, uint32_t{0x10}));
    EXPECT_TRUE(hole.canFit(uint32_t{0x1000}, uint32_t{0}));
    // start + length would wrap in 32 bits; it must still be refused.
    Range high(0xFFFFFF00u, 0x80, ram, 8);
    // The 32-bit sum would be 0xFFFFFF00, which lies below the hole's end and would look like a
    // fit.
    EXPECT_FALSE(high.canFit(uint32_t{0xFFFFFF10u}, uint32_t{0xFFFFFFF0u}));
}

// Without a given start, each file begins where the one before ended: 2 bytes at 0x30, then 4 at
// 0x32, which fills the run.
TEST(Range, RelocatableContributionsFollowOneAnother) {
    Range run(0x30, 6, ram, 8);
    run.allocate(".udata", 0x30, 6, false);
    run.load("a.o", 2);
    EXPECT_FALSE(run.loadComplete());
    run.load("b.o", 4);
    EXPECT_EQ(run.getStart("a.o", ".udata"), 0x30u);
    EXPECT_EQ(run.getStart("b.o", ".udata"), 0x32u);
    EXPECT_EQ(run.size("b.o"), 4u);
    EXPECT_TRUE(run.loadComplete());
    // The death check runs in a child process, so the refused c.o leaves this run as it was for
    // d.o.
    EXPECT_DEATH(run.load("c.o", 1), "MemTarg");
    run.load("d.o", 0); // an empty contribution still fits at the end
    EXPECT_EQ(run.getStart("d.o", ".udata"), 0x36u);
}

// Each file is measured against the section's length alone, not against the sum: 4 + 6 + 2 exceeds
// 8 and is accepted, a single 9 is not.
TEST(Range, OverlayContributionsAllStartAtTheSectionStart) {
    Range run(0x40, 8, ram, 8);
    run.allocate("ovr", 0x40, 8, true);
    for (auto [file, length] : {std::pair{"f1", 4u}, {"f2", 6u}, {"f3", 2u}})
        run.load(file, length);
    EXPECT_EQ(run.getStart("f1", "ovr"), 0x40u);
    EXPECT_EQ(run.getStart("f3", "ovr"), 0x40u);
    EXPECT_FALSE(run.loadComplete());
    EXPECT_DEATH(run.load("f4", 9), "MemTarg");
}

// The recorded size is the run's 8 bytes, also for f1 which brought 3, and an overlay does not
// count as complete even when a file fills it.
TEST(Range, AbsoluteOverlayFilesEachGetTheWholeRun) {
    Range run(0x10, 8, ram, 8);
    run.allocate("abs", 0x10, 8, true);
    run.load("f1", 0x10, 3);
    run.load("f2", 0x10, 8);
    EXPECT_EQ(run.getStart("f1", "abs"), 0x10u);
    EXPECT_EQ(run.size("f1"), 8u);
    EXPECT_EQ(run.size("f2"), 8u);
    EXPECT_FALSE(run.loadComplete());
}

// The 7 bytes take all 4 locations of two bytes, so the run is full and the size reads 8.
TEST(Range, AbsoluteContributionCompletesTheRun) {
    Range run(0x10, 4, rom, 14);
    run.allocate("abs", 0x10, 8, false);
    run.load("f1", 0x10, 7);
    EXPECT_TRUE(run.loadComplete());
    EXPECT_EQ(run.size("f1"), 8u);
}

TEST(Range, RecordOffsetsAndUnknownNames) {
    Range block(0x50, 5, ram, 8);
    ActRecSet records{{"a", 0}, {"b", 3}, {"b", 4}};
    std::vector<Range> remainders;
    block.allocateActRecs(records, 0x50, 5, remainders);
    EXPECT_EQ(block.getStart("a"), 0x50u);
    EXPECT_EQ(block.getStart("b"), 0x54u); // a name given twice keeps the later offset
    // A name without a record gets the block's start.
    EXPECT_EQ(block.getStart("other"), 0x50u);
    EXPECT_TRUE(remainders.empty());
}

TEST(Range, PreconditionsAbort) {
    Range hole(0, 4, ram, 8);
    EXPECT_DEATH(hole.load("f", 1), "MemTarg");
    EXPECT_DEATH(hole.allocate("s", 2, 4, false), "MemTarg");
    EXPECT_DEATH(Range(0, 4, ram, 0).size(), "MemTarg");
    // Made in the test process itself, this allocation stays in force for the two checks below:
    // allocating twice, and asking for a file that was never loaded.
    hole.allocate("s", 0, 4, false);
    EXPECT_DEATH(hole.allocate("t", 0, 1, false), "MemTarg");
    EXPECT_DEATH(hole.getStart("never", "s"), "MemTarg");
}
