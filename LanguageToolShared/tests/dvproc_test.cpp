// The device table: the rules every row keeps, the lookups, the bank arithmetic and the failures.
#include "dvinst.h"
#include "dvproc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the device table through its getters, with indexes running from 1 to DVS_PROC_COUNT
// inclusive. indexesOf picks the rows of one instruction set, valuesOf gathers what a getter
// answers for them, and distinct reduces that to the values that occur. Some tests pin such values
// and counts, so a new or changed row can require new numbers here; others check rules that relate
// one getter to another. The register boundary is not read from a getter but found by probing
// isGpr. The death tests look for this text in what the aborting child process prints.
const char* const kDvprocAbort = "Assertion failed: 0, file LanguageToolShared/dvproc";

// Indexes come out in ascending order, so front() is the family's lowest index. Index 0 is not a
// row and would abort in getInstSet.
std::vector<int> indexesOf(int instSet) {
    std::vector<int> indexes;
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        if (getInstSet(i) == instSet) {
            indexes.push_back(i);
        }
    }
    return indexes;
}

// A multiset keeps repeated values, so count(v) on the result tells how many rows of the family
// hold v. The element type is the getter's own return type; the getter(1) inside decltype is never
// called.
template <typename Getter> auto valuesOf(int instSet, Getter getter) {
    std::multiset<decltype(getter(1))> values;
    for (int i : indexesOf(instSet)) {
        values.insert(getter(i));
    }
    return values;
}

// Drops the repetitions, for checks on which values occur rather than in how many rows.
template <typename T> std::set<T> distinct(const std::multiset<T>& values) {
    return std::set<T>(values.begin(), values.end());
}

// The first offset within a bank that isGpr accepts, found from the answers alone.
unsigned firstGprOffset(int index) {
    for (unsigned offset = 0; offset < getLocationsPerBank(index); ++offset) {
        if (isGpr(index, offset)) {
            return offset;
        }
    }
    // No offset was accepted: the bank size comes back, one past the last offset, so that
    // comparing any offset with it still says "not general purpose".
    return static_cast<unsigned>(getLocationsPerBank(index));
}

TEST(DeviceTable, RowsPerFamilyAndTheirRunsAlongTheIndexes) {
    EXPECT_EQ(DVS_PROC_COUNT, 303);
    // The four counts add up to 303, the whole table, so no row can belong to a fifth set.
    EXPECT_EQ(indexesOf(INSTSET_CORE14).size(), 129u);
    EXPECT_EQ(indexesOf(INSTSET_CORE16).size(), 11u);
    EXPECT_EQ(indexesOf(INSTSET_CORE12).size(), 50u);
    EXPECT_EQ(indexesOf(INSTSET_CORE16E).size(), 113u);

    std::map<int, int> runsPerFamily;
    int runs = 0;
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        // The test for i == 1 must come first: it starts the first run and keeps getInstSet(0),
        // which aborts, from being called.
        if (i == 1 || getInstSet(i) != getInstSet(i - 1)) {
            ++runs;
            ++runsPerFamily[getInstSet(i)];
        }
    }
    EXPECT_EQ(runs, 20);
    // A family's rows are not one block: Core12 and Core14 each occur in at least two separate
    // runs. Code that needs a family's rows must look at each row, as indexesOf does.
    EXPECT_GE(runsPerFamily[INSTSET_CORE12], 2);
    EXPECT_GE(runsPerFamily[INSTSET_CORE14], 2);
}

TEST(DeviceTable, NamesAreUniqueAlphanumericAndOfTheirLengths) {
    std::set<std::string> upper;
    std::map<size_t, int> lengths;
    int withLowerCase = 0;
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        const std::string name = getDvsProcName(i);
        EXPECT_EQ(getDvsProcName(i), getDvsProcName(i)) << "the same constant text every time";
        ++lengths[name.size()];
        bool lower = false;
        std::string folded;
        for (char c : name) {
            // The cast matters because the character functions are undefined for negative values
            // other than EOF, and plain char may be signed.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
            lower = lower || std::islower(static_cast<unsigned char>(c));
            folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // Adds 1 per name, not per letter, so the total is the number of names that contain a
        // lower-case letter.
        withLowerCase += lower;
        // Uniqueness is checked on the folded name because lookup ignores case: two names
        // differing only in case could not both be found.
        EXPECT_TRUE(upper.insert(folded).second) << "duplicate name " << name;
    }
    // The whole map is compared, so a name of any other length fails as well. The counts add up to
    // the 303 rows.
    EXPECT_EQ(lengths, (std::map<size_t, int>{{5, 37}, {6, 135}, {7, 112}, {8, 19}}));
    EXPECT_EQ(withLowerCase, 2);
}

TEST(DeviceTable, TypeCodesAreUniqueAndRoundTrip) {
    std::set<unsigned short> codes;
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        EXPECT_TRUE(codes.insert(getDvsProcType(i)).second) << "duplicate code at " << i;
        EXPECT_EQ(isDvsProcTypeSupported(getDvsProcType(i)), 1);
        EXPECT_EQ(convertDvsProcType(getDvsProcType(i)), i);
    }
    // A code handed over in a wider value is cut to its low 16 bits.
    unsigned long wide = 0xABCD0000ul | getDvsProcType(7);
    EXPECT_EQ(convertDvsProcType(static_cast<unsigned short>(wide)), 7);
    // Bit 16 is set on top of the code and no cast is written at the calls below, so the cut to 16
    // bits happens as the value is passed.
    uint32_t procTypeField = 0x10000u | getDvsProcType(300); // as an optional header holds it
    EXPECT_EQ(isDvsProcTypeSupported(procTypeField), 1);
    EXPECT_EQ(convertDvsProcType(procTypeField), 300);

    unsigned short unused = 0;
    // Finds the smallest code that no row uses. It ends because 303 rows cannot fill the 65536
    // possible values.
    while (codes.count(unused)) {
        ++unused;
    }
    EXPECT_EQ(isDvsProcTypeSupported(unused), 0);
}

TEST(DeviceTable, NamesAreFoundIgnoringCaseAndNothingElse) {
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        const std::string name = getDvsProcName(i);
        std::string lower;
        std::string upper;
        for (char c : name) {
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        for (const std::string& form : {name, lower, upper}) {
            int index = -1;
            EXPECT_EQ(convertDvsProcName(form.c_str(), &index), 1) << form;
            EXPECT_EQ(index, i) << form;
        }
        // Nothing is trimmed and no part of a name is enough: a blank or tab at either end, a
        // prefix or a file extension each make the lookup fail.
        for (const std::string& miss : {" " + name, name + " ", "KMC" + name, name + ".lkr", name + "\t"}) {
            int index = -5;
            EXPECT_EQ(convertDvsProcName(miss.c_str(), &index), 0) << '"' << miss << '"';
            EXPECT_EQ(index, -5) << '"' << miss << '"';
        }
    }
    // The empty and the null name are plain misses, not aborts, and the single check at the end
    // shows that neither wrote an index.
    int index = -5;
    EXPECT_EQ(convertDvsProcName("", &index), 0);
    EXPECT_EQ(convertDvsProcName(nullptr, &index), 0);
    EXPECT_EQ(index, -5);
}

TEST(DeviceTable, FamilyConstants) {
    // Values that are the same in every row of a family. The two maxima are the highest addresses,
    // not counts, and bytesPerLocation is not read from the table but compared with a figure
    // worked out from the ROM width.
    struct Family {
        int instSet;
        unsigned short romWidth;
        unsigned long perPage;
        unsigned long perBank;
        unsigned long maxRom;
        unsigned long maxRam;
        unsigned short bytesPerLocation;
    };
    const Family families[] = {
        {INSTSET_CORE12, 12, 512, 32, 2047, 127, 2},
        {INSTSET_CORE14, 14, 2048, 128, 8191, 511, 2},
        {INSTSET_CORE16, 16, 8192, 256, 65535, 4095, 2},
        {INSTSET_CORE16E, 8, 2097152, 256, 2097151, 4095, 1},
    };
    for (const Family& f : families) {
        for (int i : indexesOf(f.instSet)) {
            SCOPED_TRACE(getDvsProcName(i));
            EXPECT_EQ(getRomWidth(i), f.romWidth);
            // Rounds the width in bits up to whole bytes: 12 gives 19 / 8 = 2, 14 gives 21 / 8 =
            // 2, and 8 gives 15 / 8 = 1.
            EXPECT_EQ((getRomWidth(i) + 7) / 8, f.bytesPerLocation);
            EXPECT_EQ(getRamWidth(i), 8);
            EXPECT_EQ(getLocationsPerPage(i), f.perPage);
            EXPECT_EQ(getLocationsPerBank(i), f.perBank);
            EXPECT_EQ(getMaxROMAddr(i), f.maxRom);
            EXPECT_EQ(getMaxRAMAddr(i), f.maxRam);
            // Core16E is left out because its rows differ in this; a later test counts 67 with the
            // mode and 46 without.
            if (f.instSet != INSTSET_CORE16E) {
                EXPECT_EQ(supports_extended_mode(i), 0);
            }
        }
    }
}

TEST(DeviceTable, GeometryRulesHoldInEveryRow) {
    // The highest addresses span 4 pages and 4 banks on Core12 and Core14, 8 pages and 16 banks on Core16,
    // 1 page and 16 banks on Core16E.
    const std::map<int, std::pair<unsigned long, unsigned long>> spans = {{INSTSET_CORE12, {4, 4}},
                                                                          {INSTSET_CORE14, {4, 4}},
                                                                          {INSTSET_CORE16, {8, 16}},
                                                                          {INSTSET_CORE16E, {1, 16}}};
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        SCOPED_TRACE(getDvsProcName(i));
        const unsigned long perPage = getLocationsPerPage(i);
        const unsigned long perBank = getLocationsPerBank(i);
        // Pages and banks are counts rounded up, so a partly filled one counts as whole: 384
        // locations in pages of 512 give 895 / 512 = 1. With no program memory the result is 0.
        EXPECT_EQ(getNumberOfPages(i), (getProgramLocations(i) + perPage - 1) / perPage);
        EXPECT_EQ(getNumberOfBanks(i), (getDataLocations(i) + perBank - 1) / perBank);
        auto [pages, banks] = spans.at(getInstSet(i));
        // The maxima belong to the family, not the device. On Core12, 2047 + 1 is 4 pages of 512
        // and 127 + 1 is 4 banks of 32, even for a device with a single page.
        EXPECT_EQ(getMaxROMAddr(i) + 1, pages * perPage);
        EXPECT_EQ(getMaxRAMAddr(i) + 1, banks * perBank);
        // Program memory must fit below the family's highest address. Data memory has no such
        // rule: one Core12 row has 256 data locations while the highest RAM address there is 127.
        EXPECT_LE(getProgramLocations(i), getMaxROMAddr(i) + 1);
    }
}

TEST(DeviceTable, PerRowValuesStayInTheirFamilysRanges) {
    using UL = std::set<unsigned long>;
    using US = std::set<unsigned short>;
    using UN = std::set<unsigned>;
    // Each lambda's return type decides the set type to compare with: US for the page and bank
    // counts, UL for the location counts. Sets of different types would not compile.
    auto pages = [](int i) { return getNumberOfPages(i); };
    auto program = [](int i) { return getProgramLocations(i); };
    auto banks = [](int i) { return getNumberOfBanks(i); };
    auto data = [](int i) { return getDataLocations(i); };

    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE12, pages)), (US{1, 2, 4}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE12, program)), (UL{256, 384, 512, 1024, 2048}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE12, banks)), (US{1, 2, 3, 4, 8}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE12, data)), (UL{32, 64, 80, 128, 256}));
    // Only this row explains the 8 among the bank counts, as 256 / 32 = 8.
    EXPECT_EQ(valuesOf(INSTSET_CORE12, data).count(256), 1u);
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE12, firstGprOffset)), (UN{7, 8, 9, 10, 13, 16}));

    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE14, pages)), (US{1, 2, 3, 4}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE14, program)), (UL{512, 1024, 2048, 4096, 6144, 8192}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE14, banks)), (US{1, 2, 4}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE14, data)), (UL{128, 256, 512}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE14, firstGprOffset)), (UN{12, 32, 64}));
    // Offset 32 is the usual start, but the other 9 of the 129 rows begin at 12 or 64, so it
    // cannot be assumed for the family.
    EXPECT_EQ(valuesOf(INSTSET_CORE14, firstGprOffset).count(32), 120u);

    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16, pages)), (US{1, 2}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16, program)), (UL{2048, 4096, 8192, 16384}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16, banks)), (US{4, 8}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16, data)), (UL{1024, 2048}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16, firstGprOffset)), (UN{32}));

    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16E, pages)), (US{0, 1}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16E, program)),
              (UL{0, 4096, 8192, 12288, 16384, 24576, 32768, 49152, 65536, 98304, 131064, 131072, 2097152}));
    // These two rows without program memory are the source of the 0 among the page counts.
    EXPECT_EQ(valuesOf(INSTSET_CORE16E, program).count(0), 2u);
    EXPECT_EQ(valuesOf(INSTSET_CORE16E, program).count(2097152), 11u);
    // Some counts come from rounding up: 640 locations are 2.5 banks of 256 and give 3, 1408 give
    // 6, and both 3936 and 3968 give 16.
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16E, banks)), (US{1, 2, 3, 4, 6, 8, 13, 15, 16}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16E, data)),
              (UL{256, 512, 640, 768, 1024, 1408, 1536, 2048, 3328, 3840, 3936, 3968}));
    EXPECT_EQ(distinct(valuesOf(INSTSET_CORE16E, firstGprOffset)), (UN{0}));
}

TEST(DeviceTable, ExtendedModeBelongsToCore16EDevicesWithProgramMemory) {
    int extended = 0;
    int without = 0;
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        const int mode = supports_extended_mode(i);
        ASSERT_TRUE(mode == 0 || mode == 1);
        if (getInstSet(i) != INSTSET_CORE16E) {
            EXPECT_EQ(mode, 0) << getDvsProcName(i);
            continue;
        }
        (mode ? extended : without) += 1;
        // Without program memory the page count is 0, but page size and highest address keep the
        // family's values. Callers must test the page or location count to notice such a device.
        if (getProgramLocations(i) == 0) {
            EXPECT_EQ(mode, 0) << getDvsProcName(i);
            EXPECT_EQ(getNumberOfPages(i), 0);
            EXPECT_EQ(getLocationsPerPage(i), 2097152ul);
            EXPECT_EQ(getMaxROMAddr(i), 2097151ul);
        } else {
            EXPECT_EQ(getNumberOfPages(i), 1) << getDvsProcName(i);
        }
    }
    // The two counts add up to the 113 rows of Core16E; the rows without program memory are among
    // the 46.
    EXPECT_EQ(extended, 67);
    EXPECT_EQ(without, 46);
}

TEST(DeviceTable, InstructionSetsAreThoseTheInstructionTablesAccept) {
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        const int set = getInstSet(i);
        ASSERT_TRUE(set >= 1 && set <= 4) << i;
        EXPECT_EQ(isOpcodeValid(0x0000, set, supports_extended_mode(i)), 1) << i; // NOP everywhere
    }
}

TEST(DeviceTable, BankArithmetic) {
    // Any row of a family would do, since the bank size is the same throughout it.
    const int core12 = indexesOf(INSTSET_CORE12).front();
    const int core14 = indexesOf(INSTSET_CORE14).front();
    const int core16 = indexesOf(INSTSET_CORE16).front();
    const int core16e = indexesOf(INSTSET_CORE16E).front();
    // 0x1A5 is 421, and 421 = 3 * 128 + 37, so the address is bank 3, offset 0x25.
    EXPECT_EQ(getDataBankNumber(core14, 0x1A5), 3);
    EXPECT_EQ(getDataBankOffset(core14, 0x1A5), 0x25u);
    EXPECT_EQ(getDataBankNumber(core12, 0x45), 2);
    EXPECT_EQ(getDataBankOffset(core12, 0x45), 5u);
    for (int i : {core16, core16e}) {
        EXPECT_EQ(getDataBankNumber(i, 0x3FF), 3);
        EXPECT_EQ(getDataBankOffset(i, 0x3FF), 0xFFu);
    }
    // Bank numbers are cut to 16 bits; addresses are never checked.
    EXPECT_EQ(getDataBankNumber(core16, 1ul << 24), 0);
    // Dividing by 256 gives bank 65536 + 5, and only the low 16 bits, 5, are kept. Addresses that
    // far apart therefore share a bank number.
    EXPECT_EQ(getDataBankNumber(core16, (1ul << 24) + 0x500), 5);
    EXPECT_EQ(getDataBankNumber(core14, 0xFFFFFFFFul), 0xFFFF);
    EXPECT_EQ(getDataBankOffset(core14, 0xFFFFFFFFul), 0x7Fu);
}

TEST(DeviceTable, GeneralPurposeRegisters) {
    int core14at32 = 0;
    for (int i : indexesOf(INSTSET_CORE14)) {
        if (firstGprOffset(i) == 32) {
            core14at32 = i;
            break;
        }
    }
    // 0 means that no row was found. The test must stop here, because isGpr aborts on index 0 and
    // would take the whole test program with it.
    ASSERT_NE(core14at32, 0);
    EXPECT_EQ(isGpr(core14at32, 0x1F), 0);
    // 0x9F is offset 31 of bank 1 and 0xA0 is offset 32, so the boundary repeats 128 locations
    // further on.
    EXPECT_EQ(isGpr(core14at32, 0x9F), 0);
    EXPECT_EQ(isGpr(core14at32, 0x20), 1);
    EXPECT_EQ(isGpr(core14at32, 0xA0), 1);

    const int core16 = indexesOf(INSTSET_CORE16).front();
    EXPECT_EQ(isGpr(core16, 0x11F), 0);
    EXPECT_EQ(isGpr(core16, 0x120), 1);
    for (int i : indexesOf(INSTSET_CORE16E)) {
        // 0x1000 is one past the family's highest RAM address, 4095, and is still accepted: isGpr
        // does not tell whether an address exists.
        for (unsigned long address : {0ul, 0x5Ful, 0xFFul, 0x1000ul, 0xFFFFFFFFul}) {
            EXPECT_EQ(isGpr(i, address), 1) << getDvsProcName(i) << " " << address;
        }
    }
    // The same offsets are special function registers in every bank.
    for (int i = 1; i <= DVS_PROC_COUNT; ++i) {
        const unsigned long perBank = getLocationsPerBank(i);
        const unsigned first = firstGprOffset(i);
        // Bank 17 lies beyond the highest RAM address of each family, which shows that the answer
        // depends on the offset alone.
        for (unsigned long bank : {0ul, 1ul, 3ul, 17ul}) {
            for (unsigned long offset = 0; offset < perBank; ++offset) {
                // A single threshold must describe the bank: from the first accepted offset on,
                // each later one is accepted too, with no gaps.
                ASSERT_EQ(isGpr(i, bank * perBank + offset), offset >= first ? 1 : 0)
                    << getDvsProcName(i) << " bank " << bank << " offset " << offset;
            }
        }
    }
}

TEST(DeviceTableDeathTest, AnIndexOutsideTheTableAborts) {
    const std::vector<std::function<void(int)>> byIndex = {
        [](int i) { getDvsProcName(i); },
        [](int i) { getDvsProcType(i); },
        [](int i) { getInstSet(i); },
        [](int i) { getRomWidth(i); },
        [](int i) { getRamWidth(i); },
        [](int i) { getNumberOfPages(i); },
        [](int i) { getProgramLocations(i); },
        [](int i) { getLocationsPerPage(i); },
        [](int i) { getNumberOfBanks(i); },
        [](int i) { getDataLocations(i); },
        [](int i) { getLocationsPerBank(i); },
        [](int i) { getMaxROMAddr(i); },
        [](int i) { getMaxRAMAddr(i); },
        [](int i) { supports_extended_mode(i); },
        [](int i) { getDataBankNumber(i, 0); },
        [](int i) { getDataBankOffset(i, 0); },
        [](int i) { isGpr(i, 0); },
    };
    for (const auto& call : byIndex) {
        // The first and last rows are called directly, in the test's own process, so the aborts
        // below can only come from the index and not from the getter itself.
        call(1);
        call(DVS_PROC_COUNT);
        EXPECT_DEATH(call(0), kDvprocAbort);
        EXPECT_DEATH(call(DVS_PROC_COUNT + 1), kDvprocAbort);
        EXPECT_DEATH(call(-1), kDvprocAbort);
    }
}

TEST(DeviceTableDeathTest, AnUnknownTypeCodeAbortsTheConversion) {
    unsigned short unused = 0;
    // Searches with the function meant to be asked before converting: a code it rejects must abort
    // in convertDvsProcType, which returns no error value.
    while (isDvsProcTypeSupported(unused)) {
        ++unused;
    }
    EXPECT_DEATH(convertDvsProcType(unused), kDvprocAbort);
}

} // namespace
