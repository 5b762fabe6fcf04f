// Memory regions: best fit with alignment, absolute placement, activation-record blocks, per-file
// loading, hole filling and the error-map rows.
#include "MemTarg.h"
#include "SortedBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace {

// Both ends are inclusive, so a hole of one location has equal start and end. The defaulted
// comparison lets whole hole lists be checked with one EXPECT_EQ.
struct HoleSpan {
    uint32_t start;
    uint32_t end;
    bool operator==(const HoleSpan&) const = default;
};

// GoogleTest picks this up to print a span in a failed comparison, in decimal as [0..7].
std::ostream& operator<<(std::ostream& out, const HoleSpan& span) {
    return out << "[" << span.start << ".." << span.end << "]";
}

void collectHole(void* user, const std::string& /*region*/, uint32_t start, uint32_t end,
                 const std::string& /*fill*/) {
    // The user pointer must be the vector that holeList passes; nothing checks the cast.
    static_cast<std::vector<HoleSpan>*>(user)->push_back({start, end});
}

// The free holes in the order the region offers them to fillHoles (the regions here all have a pattern).
std::vector<HoleSpan> holeList(const Memory& region) {
    std::vector<HoleSpan> holes;
    region.fillHoles(collectHole, &holes);
    return holes;
}

// At 8 bits a location holds one byte, so lengths in bytes and counts of locations are the same
// number in tests that use this region.
Memory bytes(uint32_t start, uint32_t end) {
    Memory region("gpr", start, end, ram, false, true, "0x0000");
    std::string err;
    EXPECT_TRUE(region.setRangeWidths(8, err));
    return region;
}

// At the default 14 bits a location takes two bytes, so a section of 3 bytes fills two locations.
Memory words(uint32_t start, uint32_t end, unsigned short width = 14) {
    Memory region("page", start, end, rom, false, true, "0x3FFF");
    std::string err;
    EXPECT_TRUE(region.setRangeWidths(width, err));
    return region;
}

} // namespace

TEST(Memory, SizesCountLocationsAndBytes) {
    Memory region = words(0x000, 0x7FF);
    // size() counts locations while largestHole() counts bytes: 0x800 locations of two bytes make
    // 0x1000.
    EXPECT_EQ(region.size(), 0x800u);
    EXPECT_EQ(region.largestHole(), 0x1000u);
    EXPECT_EQ(holeList(region), (std::vector<HoleSpan>{{0, 0x7FF}}));
}

TEST(Memory, BestFitTakesTheSmallestHoleThatFits) {
    Memory region = bytes(0, 13);
    region.allocateAbsSection("split", 8, 2, false); // holes 0..7 (8) and 10..13 (4), in that order
    // Both holes hold 3 bytes, but the one of 4 beats the one of 8 although it stands later in the
    // list. What is left of it, 13..13, joins at the end.
    region.allocateSection("three", 3, false, 1);
    EXPECT_EQ(region.getAllocatedStart("three"), 10u);
    EXPECT_EQ(holeList(region), (std::vector<HoleSpan>{{0, 7}, {13, 13}}));
}

TEST(Memory, EqualHolesGoByListOrder) {
    // After both absolute placements each remaining hole has 6 bytes. The one at 0x40 joined the
    // list first, so it wins the tie over the lower address 0x20.
    Memory region = bytes(0x10, 0x45);
    region.allocateAbsSection("a", 0x26, 0x1A, false); // holes 0x10..0x25, 0x40..0x45
    region.allocateAbsSection("b", 0x10, 0x10, false); // holes 0x40..0x45, then 0x20..0x25
    EXPECT_EQ(holeList(region), (std::vector<HoleSpan>{{0x40, 0x45}, {0x20, 0x25}}));
    region.allocateSection("c", 2, false, 1);
    EXPECT_EQ(region.getAllocatedStart("c"), 0x40u);
}

TEST(Memory, AlignmentSkipsToAnEvenStart) {
    Memory region = bytes(0x21, 0x30);
    // The odd start 0x21 is skipped, and the section covers 0x22..0x25. The skipped location is
    // not lost: it stays in the list as a hole of its own.
    region.allocateSection("even", 4, false, 2);
    EXPECT_EQ(region.getAllocatedStart("even"), 0x22u);
    EXPECT_EQ(region.getAllocatedSize("even"), 4u);
    EXPECT_EQ(holeList(region), (std::vector<HoleSpan>{{0x21, 0x21}, {0x26, 0x30}}));
}

TEST(Memory, AlignmentPassesOverAnOddHoleThatWouldNotHoldTheSection) {
    Memory region = bytes(0, 0x1F);
    region.allocateAbsSection("x", 0, 1, false);
    region.allocateAbsSection("y", 5, 11, false);
    region.allocateAbsSection("z", 0x14, 12, false); // holes 1..4 (odd start), then 0x10..0x13
    EXPECT_EQ(holeList(region), (std::vector<HoleSpan>{{1, 4}, {0x10, 0x13}}));
    // The copy lets the unaligned and the aligned placement start from the same two holes of 4
    // bytes.
    Memory unaligned = region;
    unaligned.allocateSection("w", 4, false, 1);
    EXPECT_EQ(unaligned.getAllocatedStart("w"), 1u);
    region.allocateSection("w", 4, false, 2);
    EXPECT_EQ(region.getAllocatedStart("w"), 0x10u);
    // Only 1..4 is left now. An even start there begins at 2, which leaves room for 3 bytes but
    // not for 4.
    EXPECT_FALSE(region.canFit(uint32_t{4}, static_cast<unsigned short>(2)));
    EXPECT_TRUE(region.canFit(uint32_t{3}, static_cast<unsigned short>(2)));
}

TEST(Memory, AbsoluteSectionSplitsItsHole) {
    Memory region = bytes(0x00, 0x1F);
    // The type of the second argument selects the overload: a uint32_t asks about a length at a
    // fixed address, an unsigned short about a length with an alignment. Hence the explicit types
    // in these calls.
    EXPECT_TRUE(region.canFit(uint32_t{0x10}, uint32_t{4}));
    region.allocateAbsSection("abs", 0x10, 4, false);
    EXPECT_EQ(region.getAllocatedStart("abs"), 0x10u);
    EXPECT_EQ(holeList(region), (std::vector<HoleSpan>{{0x00, 0x0F}, {0x14, 0x1F}}));
    // Address 0x12 lies inside the section, and 0x0E..0x11 starts free but runs into it. Twelve
    // bytes at 0x14 end exactly on 0x1F, the last location.
    EXPECT_FALSE(region.canFit(uint32_t{0x12}, uint32_t{1}));
    EXPECT_FALSE(region.canFit(uint32_t{0x0E}, uint32_t{4}));
    EXPECT_TRUE(region.canFit(uint32_t{0x14}, uint32_t{12}));
}

TEST(Memory, ZeroLengthSectionTakesTheSmallestHoleStartAndReturnsIt) {
    Memory region = bytes(0, 0x1F);
    region.allocateAbsSection("mid", 0x10, 8, false); // holes 0..0xF (16), 0x18..0x1F (8)
    // The placement sorts the holes by size and takes the one of 8 at 0x18. Nothing is used up, so
    // the whole hole goes back, now behind the one of 16.
    region.allocateSection("empty", 0, false, 1);
    EXPECT_EQ(region.getAllocatedStart("empty"), 0x18u);
    EXPECT_EQ(region.getAllocatedSize("empty"), 0u);
    EXPECT_EQ(holeList(region), (std::vector<HoleSpan>{{0, 0xF}, {0x18, 0x1F}}));
}

TEST(Memory, ActivationRecordsShareOneBlock) {
    Memory region = bytes(0x50, 0x5F);
    // Each record is a name with its offset in the shared block of 5 bytes, so "b" starts at 0x50
    // + 3. The allocated size reported for either record is that of the whole block.
    region.allocateActRecs(ActRecSet{{"a", 0}, {"b", 3}}, 5);
    EXPECT_EQ(region.getAllocatedStart("a"), 0x50u);
    EXPECT_EQ(region.getAllocatedStart("b"), 0x53u);
    EXPECT_EQ(region.getAllocatedSize("a"), 5u);
    EXPECT_EQ(region.getAllocatedSize("b"), 5u);
    region.loadSection("f.o", "b", 2);
    EXPECT_EQ(region.getLoadedStart("f.o", "b"), 0x53u);
    EXPECT_FALSE(region.isLoaded("f.o", "a")); // each record loads on its own
    EXPECT_EQ(holeList(region), (std::vector<HoleSpan>{{0x55, 0x5F}}));
}

TEST(Memory, FilesLoadOneAfterAnother) {
    Memory region = words(0x100, 0x1FF);
    region.allocateSection(".code", 5, false, 1);
    // The first file's 3 bytes round up to two locations, 0x100 and 0x101, so the second file
    // starts at 0x102. Together the two loads cover the 5 bytes allocated, which completes the
    // region.
    region.loadSection("f1.o", ".code", 3);
    region.loadSection("f2.o", ".code", 2);
    EXPECT_EQ(region.getLoadedStart("f1.o", ".code"), 0x100u);
    EXPECT_EQ(region.getLoadedStart("f2.o", ".code"), 0x102u);
    EXPECT_EQ(region.getLoadedSize("f1.o", ".code"), 3u);
    EXPECT_TRUE(region.loadComplete());
    // Loading the same file's section a second time is an internal error even when the length is
    // zero.
    EXPECT_DEATH(region.loadSection("f1.o", ".code", 0), "MemTarg");
}

TEST(Memory, AbsoluteSectionLoadsWholeRun) {
    Memory region = words(0, 0xFF);
    region.allocateAbsSection("reset", 0, 4, false);
    EXPECT_FALSE(region.loadComplete());
    // The loaded size comes back as the 4 bytes allocated, not as the 3 passed here, and this one
    // load completes the region.
    region.loadAbsSection("start.o", "reset", 0, 3);
    EXPECT_EQ(region.getLoadedSize("start.o", "reset"), 4u);
    EXPECT_TRUE(region.loadComplete());
}

TEST(Memory, FillHolesCallsOncePerHoleInListOrder) {
    Memory region("page", 0, 0xFF, rom, false, true, "0x3FFF");
    std::string err;
    ASSERT_TRUE(region.setRangeWidths(14, err));
    // Two bytes are one 14-bit location, so this section covers 0x10 alone and the next hole
    // begins at 0x11.
    region.allocateAbsSection("a", 0x10, 2, false);
    region.allocateAbsSection("b", 0x40, 2, false);
    struct Call {
        std::string region, fill;
        uint32_t start, end;
    };
    std::vector<Call> calls;
    // The callback is a plain function pointer, so the lambda captures nothing and reaches `calls`
    // through the user pointer.
    region.fillHoles(
        [](void* user, const std::string& name, uint32_t start, uint32_t end, const std::string& fill) {
            static_cast<std::vector<Call>*>(user)->push_back({name, fill, start, end});
        },
        &calls);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].start, 0x00u);
    EXPECT_EQ(calls[0].end, 0x0Fu);
    EXPECT_EQ(calls[1].start, 0x11u);
    EXPECT_EQ(calls[1].end, 0x3Fu);
    EXPECT_EQ(calls[2].start, 0x41u);
    EXPECT_EQ(calls[2].end, 0xFFu);
    EXPECT_EQ(calls[0].region, "page");
    EXPECT_EQ(calls[0].fill, "0x3FFF");

    // This region is one whole free hole, but without a fill pattern the callback must not be
    // called at all.
    Memory unfilled("page", 0, 0xFF, rom, false, false, "");
    ASSERT_TRUE(unfilled.setRangeWidths(14, err));
    calls.clear();
    unfilled.fillHoles([](void* user, const std::string&, uint32_t, uint32_t,
                          const std::string&) { static_cast<std::vector<Call>*>(user)->push_back({}); },
                       &calls);
    EXPECT_TRUE(calls.empty());
}

TEST(Memory, ErrorMapRows) {
    Memory region("gpr0", 0x20, 0x7F, ram, false, false, "");
    std::string err;
    ASSERT_TRUE(region.setRangeWidths(8, err));
    std::ostringstream empty;
    // The flag asks for the heading lines. A region with no sections still gets its row, with 43
    // blanks in place of the section, address and size columns.
    region.display(empty, true);
    std::string expected = "    Memory      Start        End              Section    Address Size(Bytes)\r\n"
                           " ---------  ---------  ---------            ---------  ---------  ---------\r\n"
                           "      gpr0     0x0020     0x007f" +
                           std::string(43, ' ') + "\r\n\r\n";
    EXPECT_EQ(empty.str(), expected);

    region.allocateSection("vars", 6, false, 1);
    region.allocateAbsSection("fixed", 0x70, 2, false);
    std::ostringstream placed;
    region.display(placed, false);
    // Only the first section shares the region's line. A later one starts under 32 blanks, the
    // width of the name, start and end columns; the 48 here include the right-justified padding of
    // "fixed".
    expected = "      gpr0     0x0020     0x007f                 vars     0x0020     0x0006\r\n" +
               std::string(48, ' ') + "fixed     0x0070     0x0002\r\n\r\n";
    EXPECT_EQ(placed.str(), expected);
}

TEST(Memory, ErrorMapRowsShowHighAddressesWhole) {
    Memory region("high", 0x12340, 0x3FFFF, rom, false, false, "");
    std::string err;
    ASSERT_TRUE(region.setRangeWidths(8, err));
    region.allocateAbsSection("low_part", 0x12340, 0x10, false);
    region.allocateSection("big", 0x10000, false, 1);
    std::ostringstream placed;
    region.display(placed, false);
    // The digits follow the value: four up to 0xffff, then six, so 0x12340 prints as 0x012340
    // while the size 0x10 stays 0x0010. "big" begins right behind "low_part", at 0x12350.
    EXPECT_EQ(placed.str(),
              "      high   0x012340   0x03ffff             low_part   0x012340     0x0010\r\n" +
                  std::string(50, ' ') + "big   0x012350   0x010000\r\n\r\n");

    // Eight-digit addresses fill their columns almost completely, and one blank must still
    // separate them.
    Memory top("top", 0xFFFFFF00u, 0xFFFFFFFEu, rom, false, false, "");
    ASSERT_TRUE(top.setRangeWidths(8, err));
    std::ostringstream empty;
    top.display(empty, false);
    EXPECT_EQ(empty.str(), "       top 0xffffff00 0xfffffffe" + std::string(43, ' ') + "\r\n\r\n");
}

TEST(Memory, Overlap) {
    Memory a("a", 0x00, 0x1F, ram, false, false, "");
    // The ends are inclusive, so sharing the single location 0x1F is an overlap, while starting at
    // 0x20 is not. A region inside another overlaps whichever of the two is asked.
    EXPECT_TRUE(a.overlap(Memory("b", 0x1F, 0x2F, ram, false, false, "")));
    EXPECT_FALSE(a.overlap(Memory("b", 0x20, 0x2F, ram, false, false, "")));
    EXPECT_TRUE(a.overlap(Memory("b", 0x05, 0x06, ram, false, false, "")));
    EXPECT_TRUE(Memory("b", 0x05, 0x06, ram, false, false, "").overlap(a));
}

TEST(Memory, HasNameFindsTheFirstRegionOfAName) {
    std::list<Memory> regions;
    std::list<Memory>::iterator it;
    // On a miss the iterator is left at end(); on a hit it points to the first region of that name
    // in list order. Names are compared with their case.
    EXPECT_FALSE(hasName(regions, it, "gpr0"));
    EXPECT_TRUE(it == regions.end());
    regions.emplace_back("gpr0", 0x20, 0x2F, ram, false, false, "");
    regions.emplace_back("gpr0", 0x40, 0x4F, ram, false, false, "");
    ASSERT_TRUE(hasName(regions, it, "gpr0"));
    EXPECT_EQ(it->getPhysicalStart(), 0x20u);
    EXPECT_FALSE(hasName(regions, it, "GPR0"));
}

TEST(Memory, DefaultRegion) {
    // A region made without arguments counts one location, not zero, and is unfilled, unprotected
    // ram.
    Memory region;
    EXPECT_EQ(region.getName(), "");
    EXPECT_EQ(region.type(), ram);
    EXPECT_EQ(region.size(), 1u);
    EXPECT_FALSE(region.isProtected());
    EXPECT_FALSE(region.hasFill());
}

// Sizes are 32-bit values computed wide: a region whose byte size would not fit is refused, not wrapped.
TEST(Memory, RegionTooLargeForItsWidthIsRefused) {
    // The region has 0xFFFFFFFF locations. At two bytes each that is 0x1FFFFFFFE bytes, too many
    // for 32 bits; at one byte each it just fits. The refusal leaves the region usable, so a
    // narrower width can be set afterwards.
    Memory huge("huge", 0, 0xFFFFFFFEu, rom, false, false, "");
    std::string err;
    EXPECT_FALSE(huge.setRangeWidths(16, err));
    EXPECT_EQ(err, "region 'huge' is larger than 0xffffffff bytes");
    EXPECT_TRUE(huge.setRangeWidths(8, err));
    EXPECT_EQ(huge.largestHole(), 0xFFFFFFFFu);
    EXPECT_TRUE(huge.canFit(0xFFFFFFFFu, static_cast<unsigned short>(1)));
    huge.allocateSection("all", 0xFFFFFFFFu, false, 1);
    EXPECT_EQ(huge.getAllocatedSize("all"), 0xFFFFFFFFu);
    EXPECT_EQ(huge.largestHole(), 0u);

    Memory half("half", 0, 0x7FFFFFFEu, rom, false, false, "");
    EXPECT_TRUE(half.setRangeWidths(16, err));
    EXPECT_EQ(half.largestHole(), 0xFFFFFFFEu);
    // One byte more than the region holds. Rounding this length up to locations in 32 bits would
    // wrap, 0xFFFFFFFF + 1 giving 0, and the request would seem to fit.
    EXPECT_FALSE(half.canFit(0xFFFFFFFFu, static_cast<unsigned short>(1)));
}

TEST(Memory, ZeroLengthPlacementInAFullRegion) {
    Memory region = bytes(0x21, 0x24);
    region.allocateAbsSection("all", 0x21, 4, false);
    ASSERT_EQ(region.largestHole(), 0u);
    // With no hole left, an empty section is placed from the region's own start, aligned: 0x21
    // moves to 0x22. An absolute one keeps the address asked for, and an empty record block lands
    // on the start itself.
    region.allocateSection("empty", 0, false, 2);
    EXPECT_EQ(region.getAllocatedStart("empty"), 0x22u);
    region.allocateAbsSection("emptyAbs", 0x23, 0, false);
    EXPECT_EQ(region.getAllocatedStart("emptyAbs"), 0x23u);
    region.allocateActRecs(ActRecSet{{"rec", 0}}, 0);
    EXPECT_EQ(region.getAllocatedStart("rec"), 0x21u);
    region.loadSection("f.o", "empty", 0);
    EXPECT_EQ(region.getLoadedStart("f.o", "empty"), 0x22u);
    EXPECT_TRUE(holeList(region).empty());
}

TEST(Memory, AlignmentZeroActsAsNone) {
    Memory region = bytes(0x21, 0x30);
    // Sixteen bytes need every location of 0x21..0x30, so this holds only when the odd start is
    // not skipped.
    EXPECT_TRUE(region.canFit(uint32_t{16}, static_cast<unsigned short>(0)));
    region.allocateSection("s", 3, false, 0);
    EXPECT_EQ(region.getAllocatedStart("s"), 0x21u);
}

TEST(Memory, ANamePlacedTwiceIsAnInternalError) {
    Memory region = bytes(0, 0xFF);
    region.allocateSection("s", 4, false, 1);
    // A placement looks no name up: a second run of a name is caught when the runs are first indexed,
    // and from then on as it joins them.
    EXPECT_DEATH(
        {
            region.allocateSection("s", 4, false, 1);
            region.getAllocatedStart("s");
        },
        "MemTarg");
    // The death test ran its second placement in a child process, so this region still holds one
    // "s". Looking it up builds the index here, and the next repeated placements therefore die at
    // once, without a lookup.
    EXPECT_EQ(region.getAllocatedStart("s"), 0u);
    EXPECT_DEATH(region.allocateSection("s", 4, false, 1), "MemTarg");
    EXPECT_DEATH(region.allocateAbsSection("s", 0x80, 4, false), "MemTarg");
    region.allocateActRecs(ActRecSet{{"r", 0}}, 2);
    // A second block for the same record would silently replace the first placement.
    EXPECT_DEATH(region.allocateActRecs(ActRecSet{{"r", 0}}, 2), "MemTarg");
    EXPECT_DEATH(region.allocateActRecs(ActRecSet{{"s", 0}}, 2), "MemTarg");
    // 0x1000 bytes cannot fit a region of 0x100: placing without asking canFit first is an
    // internal error, and so is looking up an unknown name.
    EXPECT_DEATH(region.allocateSection("big", 0x1000, false, 1), "MemTarg");
    EXPECT_DEATH(region.getAllocatedStart("none"), "MemTarg");
}

TEST(Memory, WidthIsNeededForByteSizes) {
    Memory region("r", 0, 0xF, ram, false, false, "");
    // Without setRangeWidths a location has no byte size, so largestHole() cannot answer. A zero
    // length needs no such size and fits regardless.
    EXPECT_DEATH(region.largestHole(), "MemTarg");
    EXPECT_TRUE(region.canFit(uint32_t{0}, static_cast<unsigned short>(1)));
}

TEST(PairLess, EqualKeysKeepInsertionOrder) {
    ActRecSet records;
    records.insert({"b", 4});
    records.insert({"a", 2});
    records.insert({"c", 4});
    records.insert({"d", 2});
    std::vector<std::string> order;
    for (const auto& record : records)
        order.push_back(record.first);
    // Records are ordered by their number, not by name: both 2s come before both 4s, and within
    // each pair the one inserted first leads.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "d", "b", "c"}));
    // The null first members show that the comparison reads the sizes alone. Equal sizes must give
    // false, as a strict ordering requires.
    EXPECT_TRUE(memsize_less({nullptr, 1}, {nullptr, 2}));
    EXPECT_FALSE(memsize_less({nullptr, 2}, {nullptr, 2}));
}

// -------------------------------------------------------------------------------------------------------
// The placements must be exactly those of the plain list algorithm: sort the holes by size keeping their
// order, take the first that fits, remove it and append its remainders. This model does just that.

namespace {

// A hole in the model has at least one location, because split() adds no empty remainder; list()
// relies on this when it subtracts 1 for the inclusive end.
struct ModelHole {
    uint32_t start;
    uint32_t size; // locations
};

class ListModel {
public:
    ListModel(uint32_t start, uint32_t end, uint32_t bytesPerLocation)
        : cStart(start), cPerLocation(bytesPerLocation) {
        cHoles.push_back({start, end - start + 1});
    }

    // The distance to the next aligned start. With alignment 2, start 0x21 gives 1; start 0x22
    // gives (2 - 0) % 2 = 0, where the outer modulus keeps an aligned hole from losing a full
    // step. Alignments 0 and 1 skip nothing.
    static uint32_t skipOf(const ModelHole& hole, unsigned short alignment) {
        return alignment > 1 ? (alignment - hole.start % alignment) % alignment : 0;
    }

    bool fits(const ModelHole& hole, uint32_t length, unsigned short alignment) const {
        uint32_t skip = skipOf(hole, alignment);
        // The skip is compared with the size first, since the unsigned subtraction would wrap
        // otherwise. A hole of 4 one-byte locations at 1 with alignment 2 offers 3 bytes.
        return length == 0 || (skip < hole.size && uint64_t{hole.size - skip} * cPerLocation >= length);
    }

    // A nonzero length must be known to fit some hole before this is called; the fallback after
    // the loop is meant for an empty section with no hole left.
    uint32_t place(uint32_t length, unsigned short alignment) {
        sortHoles();
        for (size_t i = 0; i < cHoles.size(); ++i) {
            if (!fits(cHoles[i], length, alignment))
                continue;
            // Copied because the erase below would leave a reference pointing at another hole or
            // past the end.
            ModelHole hole = cHoles[i];
            uint32_t start = hole.start + skipOf(hole, alignment);
            cHoles.erase(cHoles.begin() + static_cast<long>(i));
            split(hole, start, length);
            return start;
        }
        return cStart + skipOf({cStart, 0}, alignment); // zero length, no hole at all
    }

    uint32_t placeAbs(uint32_t start, uint32_t length) {
        sortHoles();
        for (size_t i = 0; i < cHoles.size(); ++i) {
            ModelHole hole = cHoles[i];
            // A zero length matches the first hole after sorting, wherever `start` lies. That hole
            // then goes back to the end of the list, so even an empty absolute section changes the
            // list order.
            if (length != 0 && (start < hole.start || start + locs(length) > hole.start + hole.size))
                continue;
            cHoles.erase(cHoles.begin() + static_cast<long>(i));
            split(hole, start, length);
            return start;
        }
        return start;
    }

    std::vector<HoleSpan> list() const {
        std::vector<HoleSpan> spans;
        for (const ModelHole& hole : cHoles)
            spans.push_back({hole.start, hole.start + hole.size - 1});
        return spans;
    }

    // Public because the random test scans the holes for a fit and picks its absolute addresses
    // from them.
    std::vector<ModelHole> cHoles;

private:
    uint32_t locs(uint32_t length) const { return (length + cPerLocation - 1) / cPerLocation; }

    void sortHoles() {
        // The sort must be stable: holes of equal size are taken in the order they joined, and
        // that decides ties.
        std::stable_sort(cHoles.begin(), cHoles.end(),
                         [](const ModelHole& a, const ModelHole& b) { return a.size < b.size; });
    }

    // The part before the section joins ahead of the part after it. Two one-byte locations taken
    // at 8 from 0..13 add 0..7 and then 10..13, and a later tie depends on that order.
    void split(const ModelHole& hole, uint32_t start, uint32_t length) {
        if (length == 0) {
            cHoles.push_back(hole);
            return;
        }
        uint32_t after = start + locs(length);
        if (start != hole.start)
            cHoles.push_back({hole.start, start - hole.start});
        if (after != hole.start + hole.size)
            cHoles.push_back({after, hole.start + hole.size - after});
    }

    uint32_t cStart;
    uint32_t cPerLocation;
};

} // namespace

TEST(Memory, BestFitMatchesTheListAlgorithm) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        // Odd seeds run with one byte per location and even seeds with two. Region starts of 0, 1
        // and 2 cover odd and even first addresses.
        unsigned short width = seed % 2 ? 8 : 14;
        uint32_t perLocation = (width + 7) / 8;
        uint32_t start = seed % 3;
        uint32_t end = start + 2000;
        Memory region("r", start, end, ram, false, true, "0x00");
        std::string err;
        ASSERT_TRUE(region.setRangeWidths(width, err));
        ListModel model(start, end, perLocation);
        for (int step = 0; step < 300; ++step) {
            std::string name = "s" + std::to_string(step);
            unsigned choice = random() % 10;
            if (choice < 7) {
                // One draw in ten makes an empty section, six in ten one of 1 to 40 bytes, and the
                // rest are absolute placements.
                uint32_t length = choice == 0 ? 0 : 1 + random() % 40;
                unsigned short alignment = static_cast<unsigned short>(1 + random() % 2);
                bool modelFits = length == 0 || std::any_of(model.cHoles.begin(), model.cHoles.end(),
                                                            [&](const ModelHole& hole) {
                                                                return model.fits(hole, length, alignment);
                                                            });
                // When nothing fits, both sides must agree on it and neither is changed, so the
                // step is dropped before either places anything.
                ASSERT_EQ(region.canFit(length, alignment), modelFits) << "seed " << seed << " step " << step;
                if (!modelFits)
                    continue;
                region.allocateSection(name, length, false, alignment);
                ASSERT_EQ(region.getAllocatedStart(name), model.place(length, alignment))
                    << "seed " << seed << " step " << step;
            } else if (!model.cHoles.empty()) {
                // This refers into the model's own list, which placeAbs reorders, so the address
                // and length are worked out before any placement.
                const ModelHole& hole = model.cHoles[random() % model.cHoles.size()];
                uint32_t offset = random() % hole.size;
                uint32_t at = hole.start + offset;
                // From nothing up to all that remains of the hole: with 10 locations, offset 4 and
                // two bytes each, 0 to 12 bytes. The section therefore fits by construction.
                uint32_t length = random() % ((hole.size - offset) * perLocation + 1);
                ASSERT_TRUE(region.canFit(at, length));
                region.allocateAbsSection(name, at, length, false);
                ASSERT_EQ(region.getAllocatedStart(name), model.placeAbs(at, length));
            }
            // The order is compared along with the holes themselves. A wrong order would otherwise
            // stay hidden until some later tie between equal holes.
            ASSERT_EQ(holeList(region), model.list()) << "seed " << seed << " step " << step;
        }
    }
}

// The hole index on its own: what each of its searches answers, and that the list order it keeps is
// that of a list sorted by size at every placement.
namespace {

// At 8 bits per location, sizes in these tests are locations and bytes alike.
Range hole(uint32_t start, uint32_t size) {
    return Range(start, size, ram, 8);
}

uint32_t startOf(const HoleIndex& index, const std::optional<HoleIndex::Key>& key) {
    EXPECT_TRUE(key.has_value());
    // A missing key is reported as a test failure and answered with UINT32_MAX, so the empty
    // optional is never dereferenced.
    return key ? index.at(*key).getStart() : UINT32_MAX;
}

std::vector<uint32_t> startsInListOrder(const HoleIndex& index) {
    std::vector<uint32_t> starts;
    for (const Range& range : index.inListOrder())
        starts.push_back(range.getStart());
    return starts;
}

} // namespace

TEST(HoleIndex, SearchesBySizeParityAndStart) {
    HoleIndex index;
    EXPECT_FALSE(index.smallest());
    EXPECT_EQ(index.largest(), 0u);
    index.add(hole(100, 8));
    index.add(hole(11, 4)); // odd start
    index.add(hole(40, 4));
    index.add(hole(60, 0)); // empty: not kept
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(index.largest(), 8u);
    // Of the two holes of 4, the one that joined first; an even start loses the odd hole a location.
    EXPECT_EQ(startOf(index, index.smallest()), 11u);
    EXPECT_EQ(startOf(index, index.bestFit(4, false)), 11u);
    EXPECT_EQ(startOf(index, index.bestFit(4, true)), 40u);
    // Neither hole of 4 holds 5, so the search moves up to the one of 8; 9 is beyond the largest
    // and finds nothing.
    EXPECT_EQ(startOf(index, index.bestFit(5, false)), 100u);
    EXPECT_FALSE(index.bestFit(9, false));
    // The length is taken in 64 bits. Cut down to 32 it would become 0 and wrongly find a hole.
    EXPECT_FALSE(index.bestFit(uint64_t{1} << 40, false));
    // The hole with the highest start not above 45 is the one at 40. Address 10 lies before the
    // first start, 11, so nothing is found.
    EXPECT_EQ(startOf(index, index.nearestAtOrBefore(45)), 40u);
    EXPECT_FALSE(index.nearestAtOrBefore(10));
    // The start 100 also divides by 20 and joined first, yet the smaller hole at 40 is the answer.
    // The hole at 60 would match too, had it been kept.
    EXPECT_EQ(startOf(index, index.firstThat([](const Range& r) { return r.getStart() % 20 == 0; })), 40u);

    Range taken = index.take(*index.bestFit(5, false));
    EXPECT_EQ(taken.getStart(), 100u);
    EXPECT_EQ(index.largest(), 4u);
    EXPECT_EQ(startOf(index, index.nearestAtOrBefore(100)), 40u) << "the taken hole is gone from every index";
}

TEST(HoleIndex, ListOrderIsSortedBySizeUpToTheLastPlacementThenByJoining) {
    HoleIndex index;
    index.add(hole(0, 9));
    index.add(hole(20, 3));
    index.add(hole(30, 9));
    EXPECT_EQ(startsInListOrder(index), (std::vector<uint32_t>{0, 20, 30}))
        << "no placement yet: joining order";
    // Marks a placement without making one: the holes present now count as sorted by size, with
    // the two of 9 still in joining order.
    index.markSorted();
    // The smallest hole of all, yet it stays last until the next mark, since it joined after the
    // sorting.
    index.add(hole(50, 1));
    EXPECT_EQ(startsInListOrder(index), (std::vector<uint32_t>{20, 0, 30, 50}));
    index.markSorted();
    EXPECT_EQ(startsInListOrder(index), (std::vector<uint32_t>{50, 20, 0, 30}));
}

// The blocks under the hole index against an ordered set, through enough elements to split blocks and
// empty them again.
TEST(SortedBlocks, AnswersAsAnOrderedSet) {
    SortedBlocks<uint32_t, std::less<uint32_t>> blocks;
    std::set<uint32_t> model;
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step) {
        const uint32_t value = random() % 3000;
        // Insertion is tried only for an absent value, so the blocks never receive a duplicate. A
        // value already present is erased whatever the draw.
        if (random() % 3 != 0 && !model.count(value)) {
            blocks.insert(value);
            model.insert(value);
        } else {
            // Many of these erases name a value that is absent; the return value must then be
            // false and the contents stay as they were.
            EXPECT_EQ(blocks.erase(value), model.erase(value) == 1) << value;
        }
        // Probes reach 3099 while values stop at 2999, so searches past the last element are
        // covered too.
        const uint32_t probe = random() % 3100;
        auto atLeast = model.lower_bound(probe);
        EXPECT_EQ(blocks.firstAtLeast(probe),
                  atLeast == model.end() ? std::nullopt : std::optional(*atLeast));
        // The largest element not above the probe stands just before upper_bound; when that is
        // begin(), there is none.
        auto above = model.upper_bound(probe);
        EXPECT_EQ(blocks.lastAtMost(probe),
                  above == model.begin() ? std::nullopt : std::optional(*std::prev(above)));
        ASSERT_EQ(blocks.size(), model.size());
    }
    std::vector<uint32_t> inOrder;
    blocks.forEach([&inOrder](uint32_t value) { inOrder.push_back(value); });
    EXPECT_EQ(inOrder, std::vector<uint32_t>(model.begin(), model.end()));
    EXPECT_EQ(blocks.first(), std::optional(*model.begin()));
    EXPECT_EQ(blocks.last(), std::optional(*model.rbegin()));
    // Erasing every element empties each block in turn, after which searches must answer nothing.
    for (uint32_t value : model)
        EXPECT_TRUE(blocks.erase(value));
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(blocks.lastAtMost(5000), std::nullopt);
    // An emptied container must take elements again, and become empty a second time.
    blocks.insert(7);
    EXPECT_EQ(blocks.firstAtLeast(0), 7u);
    EXPECT_TRUE(blocks.erase(7));
    EXPECT_EQ(blocks.last(), std::nullopt);
}
