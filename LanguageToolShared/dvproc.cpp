// The device table. The devices, their names and type codes are the suite's own; every row keeps the
// geometry rules that the checks in tests/dvproc_test.cpp walk over the whole table.
#include "dvproc.h"

#include "UtAssert.h"
#include "UtMisc.h"
#include "dvinst.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// Names this unit in the assertions below, so that a failure can be traced to the device table.
constexpr const char* kUnit = "LanguageToolShared/dvproc";

// Short names keep the rows of kDevices narrow. Their values double as subscripts of kFamilies, so
// the order of the rows there has to follow them.
constexpr int CORE14 = INSTSET_CORE14;
constexpr int CORE16 = INSTSET_CORE16;
constexpr int CORE12 = INSTSET_CORE12;
// The highest set number, which is 4: the static_assert on kFamilies requires five entries,
// counting the empty one for 0. A further family needs a geometry row and a new bound in that
// check.
constexpr int CORE16E = INSTSET_CORE16E;

// The columns that are constants of a core family.
struct FamilyGeometry {
    // Bits in one program location. Core16E has 8 because its program memory is counted in bytes,
    // while the other families count words of 12, 14 or 16 bits.
    unsigned short romWidth;
    unsigned short ramWidth;
    // Relates the two program columns of a device row: pages is programLocations divided by this,
    // rounded up. On Core14, 6144 / 2048 gives 3 pages, and 512 still takes 1.
    unsigned long locationsPerPage;
    // Must be a power of two and not zero, since getDataBankNumber shifts by its logarithm and
    // getDataBankOffset masks with this value less one. The empty entry for set 0 would break
    // both, so a device row must name one of the four real families.
    unsigned long locationsPerBank;
    // The last address, not a count, and so one less than pages times page length: for Core14 4 *
    // 2048 - 1 = 8191.
    unsigned long maxRomAddr;
    // Also an inclusive address, built from the banks: for Core14 4 * 128 - 1 = 511, for Core16 16
    // * 256 - 1 = 4095.
    unsigned long maxRamAddr;
};

// Indexed by instruction set.
// clang-format off
constexpr FamilyGeometry kFamilies[] = {
    {},                                    // no set 0
    {14, 8, 2048, 128, 8191, 511},      // Core14: address space of 4 pages and 4 banks
    {16, 8, 8192, 256, 65535, 4095},    // Core16: 8 pages, 16 banks
    {12, 8, 512, 32, 2047, 127},        // Core12: 4 pages, 4 banks
    {8, 8, 2097152, 256, 2097151, 4095}, // Core16E: 1 page (of bytes), 16 banks
};
// clang-format on
static_assert(sizeof kFamilies / sizeof kFamilies[0] == INSTSET_CORE16E + 1, "one geometry per set");

// What varies from device to device; the constants of its family are reached through instSet. To
// add a device, append a row with the next index and raise DVS_PROC_COUNT with it, or the checks
// below the table stop the build.
struct DeviceRow {
    // Redundant with the row's position, but it makes the position checkable at compile time and
    // lets the searches by name and type hand out an index without pointer arithmetic.
    int index; // ProcIndex
    const char* name;
    // Cannot be computed from the index. The codes have gaps (index 26 is 0x4E1A, index 27 is
    // 0x4E1C) and the families alternate along the table, so findProcType has to search.
    unsigned short procType;
    // Subscript into kFamilies, used without a range check.
    int instSet;
    // Counts a partly filled page as a whole one. It is 0 where the device has no program
    // locations, as on QVE10 and QVE113.
    unsigned short pages;
    // In units of the family's romWidth, so in bytes on Core16E. It need not fill its last page:
    // QVT283A has 384 locations in a page of 512.
    unsigned long programLocations;
    // Counts a partly filled last bank as a whole one, so banks times bank length can exceed
    // dataLocations. QVT368X has 80 locations in banks of 32, which makes 3 banks, the third only
    // half filled.
    unsigned short banks;
    unsigned long dataLocations;
    // Either 0 or 1, and 1 only on rows of Core16E.
    int extendedMode;
    // The lowest offset within a bank that holds general-purpose registers: per device on Core12 and
    // Core14, 32 on every Core16 device and 0 (every location) on every Core16E device.
    unsigned firstGprOffset;
};

// In index order, so that row i - 1 is the device of index i. Columns: index, name, type code, family,
// pages, program locations, banks, data locations, extended mode, first general-purpose register offset.
// clang-format off
constexpr DeviceRow kDevices[] = {
    {  1, "QVF381",   0x4E01, CORE14,  1,    2048,  2,  256, 0, 32},
    {  2, "QVF2552X", 0x4E02, CORE14,  1,    1024,  2,  256, 0, 32},
    {  3, "QVF232",   0x4E03, CORE14,  1,    1024,  2,  256, 0, 32},
    {  4, "QVF393B",  0x4E04, CORE14,  1,    2048,  1,  128, 0, 32},
    {  5, "QVF267",   0x4E05, CORE14,  1,    1024,  1,  128, 0, 32},
    {  6, "QVF373",   0x4E06, CORE14,  1,    2048,  4,  512, 0, 32},
    {  7, "QVF3740",  0x4E07, CORE14,  1,    2048,  2,  256, 0, 32},
    {  8, "QVF404",   0x4E08, CORE14,  2,    4096,  4,  512, 0, 32},
    {  9, "QVF630L",  0x4E09, CORE14,  4,    8192,  2,  256, 0, 32},
    { 10, "QVF681",   0x4E0A, CORE14,  4,    8192,  2,  256, 0, 32},
    { 11, "QVF327C",  0x4E0B, CORE14,  1,    2048,  1,  128, 0, 32},
    { 12, "QVF43",    0x4E0C, CORE14,  2,    4096,  1,  128, 0, 32},
    { 13, "QVF310",   0x4E0D, CORE14,  1,    2048,  1,  128, 0, 32},
    { 14, "QVF328C",  0x4E0E, CORE14,  1,    2048,  2,  256, 0, 32},
    { 15, "QVF315",   0x4E0F, CORE14,  1,    2048,  2,  256, 0, 32},
    { 16, "QVF1946B", 0x4E10, CORE14,  1,     512,  4,  512, 0, 32},
    { 17, "QVF34",    0x4E11, CORE14,  1,    2048,  4,  512, 0, 32},
    { 18, "QVF2215",  0x4E12, CORE14,  1,    1024,  2,  256, 0, 32},
    { 19, "QVF494X",  0x4E13, CORE14,  2,    4096,  4,  512, 0, 32},
    { 20, "QVF394A",  0x4E14, CORE14,  1,    2048,  1,  128, 0, 32},
    { 21, "QVF6371",  0x4E15, CORE14,  4,    8192,  2,  256, 0, 32},
    { 22, "QVF317",   0x4E16, CORE14,  1,    2048,  4,  512, 0, 32},
    { 23, "QVF660",   0x4E17, CORE14,  4,    8192,  1,  128, 0, 32},
    { 24, "QVF389",   0x4E18, CORE14,  1,    2048,  2,  256, 0, 32},
    { 25, "QVF485",   0x4E19, CORE14,  2,    4096,  1,  128, 0, 32},
    { 26, "QVF21",    0x4E1A, CORE14,  1,    1024,  4,  512, 0, 32},
    { 27, "QVF265",   0x4E1C, CORE14,  1,    1024,  4,  512, 0, 32},
    { 28, "QVF245",   0x4E1D, CORE14,  1,    1024,  1,  128, 0, 32},
    { 29, "QVF46",    0x4E1E, CORE14,  2,    4096,  4,  512, 0, 32},
    { 30, "QVF3750",  0x4E1F, CORE14,  1,    2048,  2,  256, 0, 32},
    { 31, "QVF281",   0x4E20, CORE14,  1,    1024,  1,  128, 0, 32},
    { 32, "QVF312",   0x4E21, CORE14,  1,    2048,  1,  128, 0, 12},
    { 33, "QVF379",   0x4E22, CORE14,  1,    2048,  2,  256, 0, 32},
    { 34, "QVF36",    0x4E23, CORE14,  1,    2048,  1,  128, 0, 32},
    { 35, "QVF282k",  0x4E24, CORE14,  1,    1024,  2,  256, 0, 32},
    { 36, "QVF243",   0x4E25, CORE14,  1,    1024,  2,  256, 0, 32},
    { 37, "QVF303A",  0x4E26, CORE14,  1,    2048,  4,  512, 0, 32},
    { 38, "QVF658",   0x4E27, CORE14,  4,    8192,  2,  256, 0, 32},
    { 39, "QVF6630C", 0x4E28, CORE14,  4,    8192,  2,  256, 0, 32},
    { 40, "QVF4545",  0x4E29, CORE14,  2,    4096,  4,  512, 0, 32},
    { 41, "QVT361",   0x3C01, CORE12,  1,     512,  4,  128, 0,  9},
    { 42, "QVT177",   0x3C02, CORE12,  1,     256,  4,  128, 0,  7},
    { 43, "QVT368X",  0x3C03, CORE12,  1,     512,  3,   80, 0,  7},
    { 44, "QVT369",   0x3C04, CORE12,  1,     512,  1,   32, 0,  8},
    { 45, "QVT3696A", 0x3C05, CORE12,  1,     512,  3,   80, 0,  9},
    { 46, "QVT283A",  0x3C06, CORE12,  1,     384,  3,   80, 0,  7},
    { 47, "QVT5539X", 0x3C07, CORE12,  4,    2048,  1,   32, 0,  9},
    { 48, "QVT447",   0x3C08, CORE12,  2,    1024,  2,   64, 0,  8},
    { 49, "QVT453B",  0x3C09, CORE12,  2,    1024,  1,   32, 0,  8},
    { 50, "QVT3070",  0x3C0A, CORE12,  1,     512,  4,  128, 0,  9},
    { 51, "QVT310",   0x3C0B, CORE12,  1,     512,  1,   32, 0, 13},
    { 52, "QVT4708L", 0x3C0C, CORE12,  2,    1024,  3,   80, 0,  9},
    { 53, "QVT425",   0x3C0D, CORE12,  2,    1024,  2,   64, 0,  9},
    { 54, "QVT517",   0x3C0E, CORE12,  4,    2048,  4,  128, 0, 13},
    { 55, "QVT39",    0x3C0F, CORE12,  1,     512,  1,   32, 0, 16},
    { 56, "QVF1377B", 0x4E2A, CORE14,  1,     512,  1,  128, 0, 32},
    { 57, "QVF22",    0x4E2B, CORE14,  1,    1024,  4,  512, 0, 32},
    { 58, "QVF301",   0x4E2C, CORE14,  1,    2048,  2,  256, 0, 32},
    { 59, "QVF10",    0x4E2D, CORE14,  1,     512,  4,  512, 0, 32},
    { 60, "QVF20",    0x4E2E, CORE14,  1,    1024,  2,  256, 0, 32},
    { 61, "QVF352",   0x4E30, CORE14,  1,    2048,  2,  256, 0, 32},
    { 62, "QVF2944",  0x4E31, CORE14,  1,    1024,  1,  128, 0, 12},
    { 63, "QVF445L",  0x4E32, CORE14,  2,    4096,  4,  512, 0, 32},
    { 64, "QVF270",   0x4E33, CORE14,  1,    1024,  2,  256, 0, 32},
    { 65, "QVF57",    0x4E34, CORE14,  3,    6144,  2,  256, 0, 32},
    { 66, "QVF287",   0x4E35, CORE14,  1,    1024,  2,  256, 0, 32},
    { 67, "QVF360L",  0x4E36, CORE14,  1,    2048,  4,  512, 0, 32},
    { 68, "QVF4271",  0x4E37, CORE14,  2,    4096,  2,  256, 0, 32},
    { 69, "QVF690L",  0x4E38, CORE14,  4,    8192,  1,  128, 0, 32},
    { 70, "QVF4145",  0x4E39, CORE14,  2,    4096,  2,  256, 0, 32},
    { 71, "QVF351",   0x4E3A, CORE14,  1,    2048,  1,  128, 0, 32},
    { 72, "QVF664",   0x4E3B, CORE14,  4,    8192,  4,  512, 0, 32},
    { 73, "QVF374",   0x4E3C, CORE14,  1,    2048,  1,  128, 0, 32},
    { 74, "QVF38",    0x4E3D, CORE14,  1,    2048,  1,  128, 0, 32},
    { 75, "QVF65",    0x4E3E, CORE14,  4,    8192,  4,  512, 0, 32},
    { 76, "QVF197",   0x4E3F, CORE14,  1,     512,  1,  128, 0, 32},
    { 77, "QVF408X",  0x4E40, CORE14,  2,    4096,  4,  512, 0, 12},
    { 78, "QVF2792",  0x4E41, CORE14,  1,    1024,  1,  128, 0, 32},
    { 79, "QVF4023",  0x4E42, CORE14,  2,    4096,  2,  256, 0, 32},
    { 80, "QVF4137",  0x4E43, CORE14,  2,    4096,  1,  128, 0, 32},
    { 81, "QVF555B",  0x4E44, CORE14,  3,    6144,  1,  128, 0, 64},
    { 82, "QVF397",   0x4E45, CORE14,  1,    2048,  1,  128, 0, 32},
    { 83, "QVF418L",  0x4E46, CORE14,  2,    4096,  2,  256, 0, 32},
    { 84, "QVF30",    0x4E49, CORE14,  1,    2048,  2,  256, 0, 32},
    { 85, "QVF319",   0x4E4A, CORE14,  1,    2048,  1,  128, 0, 32},
    { 86, "QVS2501",  0x6A01, CORE16,  1,    4096,  4, 1024, 0, 32},
    { 87, "QVS349L",  0x6A02, CORE16,  1,    8192,  4, 1024, 0, 32},
    { 88, "QVS313",   0x6A03, CORE16,  1,    8192,  8, 2048, 0, 32},
    { 89, "QVS356A",  0x6A04, CORE16,  1,    8192,  8, 2048, 0, 32},
    { 90, "QVS127",   0x6A05, CORE16,  1,    2048,  4, 1024, 0, 32},
    { 91, "QVS28",    0x6A06, CORE16,  1,    4096,  8, 2048, 0, 32},
    { 92, "QVS401",   0x6A07, CORE16,  2,   16384,  4, 1024, 0, 32},
    { 93, "QVS3751",  0x6A08, CORE16,  1,    8192,  4, 1024, 0, 32},
    { 94, "QVS2245B", 0x6A09, CORE16,  1,    4096,  8, 2048, 0, 32},
    { 95, "QVS414",   0x6A0A, CORE16,  2,   16384,  4, 1024, 0, 32},
    { 96, "QVS113C",  0x6A0B, CORE16,  1,    2048,  8, 2048, 0, 32},
    { 97, "QVT508",   0x3C10, CORE12,  4,    2048,  1,   32, 0,  8},
    { 98, "QVT3416",  0x3C11, CORE12,  1,     512,  8,  256, 0, 10},
    { 99, "QVT347",   0x3C12, CORE12,  1,     512,  2,   64, 0,  7},
    {100, "QVT2509",  0x3C13, CORE12,  1,     384,  3,   80, 0,  9},
    {101, "QVT49",    0x3C14, CORE12,  2,    1024,  3,   80, 0,  9},
    {102, "QVT43",    0x3C16, CORE12,  2,    1024,  2,   64, 0,  7},
    {103, "QVT191",   0x3C17, CORE12,  1,     256,  3,   80, 0, 16},
    {104, "QVT3292",  0x3C18, CORE12,  1,     512,  4,  128, 0,  7},
    {105, "QVT582A",  0x3C19, CORE12,  4,    2048,  4,  128, 0, 13},
    {106, "QVT5074C", 0x3C1A, CORE12,  4,    2048,  1,   32, 0, 13},
    {107, "QVF279",   0x4E4B, CORE14,  1,    1024,  2,  256, 0, 32},
    {108, "QVF48k",   0x4E4C, CORE14,  2,    4096,  2,  256, 0, 32},
    {109, "QVF362",   0x4E4D, CORE14,  1,    2048,  2,  256, 0, 32},
    {110, "QVF618",   0x4E4E, CORE14,  4,    8192,  2,  256, 0, 32},
    {111, "QVF61",    0x4E4F, CORE14,  4,    8192,  4,  512, 0, 32},
    {112, "QVF269C",  0x4E50, CORE14,  1,    1024,  2,  256, 0, 32},
    {113, "QVF223",   0x4E51, CORE14,  1,    1024,  4,  512, 0, 32},
    {114, "QVF483X",  0x4E52, CORE14,  2,    4096,  1,  128, 0, 32},
    {115, "QVF64",    0x4E54, CORE14,  4,    8192,  1,  128, 0, 32},
    {116, "QVF52",    0x4E55, CORE14,  3,    6144,  2,  256, 0, 32},
    {117, "QVF40",    0x4E56, CORE14,  2,    4096,  4,  512, 0, 64},
    {118, "QVF3588",  0x4E57, CORE14,  1,    2048,  2,  256, 0, 32},
    {119, "QVF104",   0x4E58, CORE14,  1,     512,  4,  512, 0, 32},
    {120, "QVF634",   0x4E59, CORE14,  4,    8192,  1,  128, 0, 32},
    {121, "QVF217",   0x4E5A, CORE14,  1,    1024,  2,  256, 0, 32},
    {122, "QVF600",   0x4E5B, CORE14,  4,    8192,  1,  128, 0, 32},
    {123, "QVF426",   0x4E5C, CORE14,  2,    4096,  4,  512, 0, 32},
    {124, "QVF421",   0x4E5D, CORE14,  2,    4096,  2,  256, 0, 32},
    {125, "QVF4918",  0x4E5E, CORE14,  2,    4096,  2,  256, 0, 32},
    {126, "QVF2656",  0x4E5F, CORE14,  1,    1024,  2,  256, 0, 32},
    {127, "QVE333",   0x8D01, CORE16E, 1,    8192,  8, 2048, 1,  0},
    {128, "QVE2912B", 0x8D02, CORE16E, 1,  131072, 16, 3968, 1,  0},
    {129, "QVE722",   0x8D03, CORE16E, 1,   32768, 16, 3936, 1,  0},
    {130, "QVE351B",  0x8D04, CORE16E, 1, 2097152, 16, 3968, 1,  0},
    {131, "QVE252C",  0x8D05, CORE16E, 1,  131072, 15, 3840, 0,  0},
    {132, "QVE0574A", 0x8D06, CORE16E, 1,   98304, 16, 3968, 1,  0},
    {133, "QVE305",   0x8D07, CORE16E, 1,    8192,  6, 1408, 0,  0},
    {134, "QVE304",   0x8D08, CORE16E, 1,    8192, 16, 3936, 1,  0},
    {135, "QVE7756",  0x8D09, CORE16E, 1,   32768, 16, 3936, 0,  0},
    {136, "QVE942L",  0x8D0A, CORE16E, 1,   65536,  1,  256, 1,  0},
    {137, "QVE221B",  0x8D0B, CORE16E, 1,    4096,  4, 1024, 1,  0},
    {138, "QVE21",    0x8D0C, CORE16E, 1,  131072,  8, 2048, 0,  0},
    {139, "QVE28",    0x8D0E, CORE16E, 1,    4096, 16, 3936, 1,  0},
    {140, "QVE047A",  0x8D0F, CORE16E, 1,   98304,  3,  768, 1,  0},
    {141, "QVE3862",  0x8D10, CORE16E, 1,    8192, 16, 3936, 0,  0},
    {142, "QVE3048",  0x8D11, CORE16E, 1, 2097152,  2,  512, 0,  0},
    {143, "QVE1724",  0x8D12, CORE16E, 1,  131064, 16, 3936, 1,  0},
    {144, "QVE9387X", 0x8D13, CORE16E, 1,   65536,  4, 1024, 1,  0},
    {145, "QVE204",   0x8D14, CORE16E, 1,  131072, 16, 3936, 0,  0},
    {146, "QVE999",   0x8D15, CORE16E, 1,   65536,  3,  768, 1,  0},
    {147, "QVE622",   0x8D16, CORE16E, 1,   24576,  6, 1536, 0,  0},
    {148, "QVE7682",  0x8D17, CORE16E, 1,   32768,  6, 1536, 0,  0},
    {149, "QVE77",    0x8D18, CORE16E, 1,   32768, 16, 3936, 0,  0},
    {150, "QVE342",   0x8D19, CORE16E, 1, 2097152, 15, 3840, 0,  0},
    {151, "QVE361",   0x8D1A, CORE16E, 1,    8192,  3,  768, 1,  0},
    {152, "QVT56",    0x3C1B, CORE12,  4,    2048,  4,  128, 0,  9},
    {153, "QVT1658",  0x3C1C, CORE12,  1,     256,  4,  128, 0, 13},
    {154, "QVT128",   0x3C1D, CORE12,  1,     256,  4,  128, 0, 16},
    {155, "QVT184",   0x3C1E, CORE12,  1,     256,  1,   32, 0,  8},
    {156, "QVT40",    0x3C1F, CORE12,  2,    1024,  2,   64, 0, 10},
    {157, "QVT36",    0x3C21, CORE12,  1,     512,  2,   64, 0, 10},
    {158, "QVT3530",  0x3C22, CORE12,  1,     512,  1,   32, 0, 13},
    {159, "QVT157B",  0x3C23, CORE12,  1,     256,  2,   64, 0, 16},
    {160, "QVE260",   0x8D1B, CORE16E, 1,  131072,  3,  768, 1,  0},
    {161, "QVE939A",  0x8D1C, CORE16E, 1,   65536, 15, 3840, 1,  0},
    {162, "QVE970",   0x8D1D, CORE16E, 1,   65536, 13, 3328, 1,  0},
    {163, "QVE935",   0x8D1E, CORE16E, 1,   65536, 13, 3328, 1,  0},
    {164, "QVE96",    0x8D1F, CORE16E, 1,   65536,  3,  768, 0,  0},
    {165, "QVE996",   0x8D20, CORE16E, 1,   65536, 15, 3840, 0,  0},
    {166, "QVE8768B", 0x8D21, CORE16E, 1,   49152,  2,  512, 1,  0},
    {167, "QVE464C",  0x8D22, CORE16E, 1,   12288,  4, 1024, 0,  0},
    {168, "QVE350L",  0x8D23, CORE16E, 1, 2097152,  6, 1536, 1,  0},
    {169, "QVE980",   0x8D24, CORE16E, 1,   65536,  8, 2048, 1,  0},
    {170, "QVE475",   0x8D25, CORE16E, 1,   12288,  6, 1536, 1,  0},
    {171, "QVE394B",  0x8D26, CORE16E, 1,    8192, 13, 3328, 1,  0},
    {172, "QVE310A",  0x8D27, CORE16E, 1,    8192, 16, 3936, 1,  0},
    {173, "QVE983",   0x8D28, CORE16E, 1,   65536, 16, 3936, 1,  0},
    {174, "QVE555",   0x8D29, CORE16E, 1,   16384, 16, 3968, 1,  0},
    {175, "QVF385",   0x4E60, CORE14,  1,    2048,  4,  512, 0, 32},
    {176, "QVF697",   0x4E61, CORE14,  4,    8192,  1,  128, 0, 32},
    {177, "QVF685",   0x4E62, CORE14,  4,    8192,  1,  128, 0, 32},
    {178, "QVF221B",  0x4E63, CORE14,  1,    1024,  4,  512, 0, 32},
    {179, "QVF179",   0x4E64, CORE14,  1,     512,  1,  128, 0, 32},
    {180, "QVF369",   0x4E65, CORE14,  1,    2048,  2,  256, 0, 32},
    {181, "QVF124",   0x4E66, CORE14,  1,     512,  4,  512, 0, 32},
    {182, "QVF1625",  0x4E67, CORE14,  1,     512,  2,  256, 0, 32},
    {183, "QVF490",   0x4E69, CORE14,  2,    4096,  1,  128, 0, 32},
    {184, "QVF239",   0x4E6A, CORE14,  1,    1024,  1,  128, 0, 32},
    {185, "QVF3786",  0x4E6B, CORE14,  1,    2048,  2,  256, 0, 12},
    {186, "QVF123L",  0x4E6C, CORE14,  1,     512,  4,  512, 0, 32},
    {187, "QVF5563",  0x4E6D, CORE14,  3,    6144,  2,  256, 0, 32},
    {188, "QVF37",    0x4E6E, CORE14,  1,    2048,  4,  512, 0, 32},
    {189, "QVF108",   0x4E6F, CORE14,  1,     512,  4,  512, 0, 32},
    {190, "QVE584C",  0x8D2A, CORE16E, 1,   16384,  4, 1024, 1,  0},
    {191, "QVE800",   0x8D2B, CORE16E, 1,   49152,  8, 2048, 1,  0},
    {192, "QVE748",   0x8D2C, CORE16E, 1,   32768, 16, 3968, 1,  0},
    {193, "QVE087L",  0x8D2D, CORE16E, 1,   98304,  8, 2048, 1,  0},
    {194, "QVE6026",  0x8D2E, CORE16E, 1,   24576, 16, 3968, 0,  0},
    {195, "QVE9913L", 0x8D2F, CORE16E, 1,   65536,  6, 1536, 1,  0},
    {196, "QVE911B",  0x8D30, CORE16E, 1,   65536, 16, 3936, 1,  0},
    {197, "QVE923",   0x8D31, CORE16E, 1,   65536, 16, 3936, 0,  0},
    {198, "QVE067L",  0x8D32, CORE16E, 1,   98304, 15, 3840, 0,  0},
    {199, "QVE5181",  0x8D33, CORE16E, 1,   16384, 16, 3968, 0,  0},
    {200, "QVE786",   0x8D34, CORE16E, 1,   32768,  6, 1536, 0,  0},
    {201, "QVE595",   0x8D35, CORE16E, 1,   16384,  2,  512, 0,  0},
    {202, "QVE34",    0x8D36, CORE16E, 1, 2097152, 16, 3936, 0,  0},
    {203, "QVE779",   0x8D37, CORE16E, 1,   32768,  1,  256, 1,  0},
    {204, "QVE3767L", 0x8D38, CORE16E, 1, 2097152,  6, 1536, 0,  0},
    {205, "QVE61",    0x8D39, CORE16E, 1,   24576, 15, 3840, 0,  0},
    {206, "QVE7750X", 0x8D3A, CORE16E, 1,   32768,  3,  640, 1,  0},
    {207, "QVE624",   0x8D3B, CORE16E, 1,   24576, 16, 3968, 0,  0},
    {208, "QVE761A",  0x8D3C, CORE16E, 1,   32768,  3,  768, 1,  0},
    {209, "QVE10",    0x8D3D, CORE16E, 0,       0,  2,  512, 0,  0},
    {210, "QVE723",   0x8D3E, CORE16E, 1,   32768, 16, 3936, 1,  0},
    {211, "QVE5815",  0x8D3F, CORE16E, 1,   16384,  3,  768, 1,  0},
    {212, "QVE589",   0x8D40, CORE16E, 1,   16384, 13, 3328, 1,  0},
    {213, "QVE414",   0x8D41, CORE16E, 1,   12288, 13, 3328, 1,  0},
    {214, "QVE913A",  0x8D42, CORE16E, 1,   65536, 16, 3936, 1,  0},
    {215, "QVE371",   0x8D43, CORE16E, 1, 2097152,  4, 1024, 1,  0},
    {216, "QVE311A",  0x8D44, CORE16E, 1, 2097152,  3,  768, 1,  0},
    {217, "QVE88",    0x8D45, CORE16E, 1,   49152, 16, 3936, 1,  0},
    {218, "QVE232",   0x8D46, CORE16E, 1,  131072,  8, 2048, 0,  0},
    {219, "QVE5774",  0x8D47, CORE16E, 1,   16384,  6, 1408, 1,  0},
    {220, "QVT5285",  0x3C24, CORE12,  4,    2048,  1,   32, 0,  7},
    {221, "QVT303",   0x3C25, CORE12,  1,     512,  2,   64, 0,  8},
    {222, "QVT183",   0x3C26, CORE12,  1,     256,  4,  128, 0,  7},
    {223, "QVT300",   0x3C27, CORE12,  1,     512,  1,   32, 0, 10},
    {224, "QVT2106",  0x3C28, CORE12,  1,     384,  3,   80, 0, 16},
    {225, "QVT3431X", 0x3C29, CORE12,  1,     512,  4,  128, 0,  9},
    {226, "QVT275X",  0x3C2A, CORE12,  1,     384,  2,   64, 0,  9},
    {227, "QVF489",   0x4E70, CORE14,  2,    4096,  4,  512, 0, 32},
    {228, "QVF6775A", 0x4E71, CORE14,  4,    8192,  2,  256, 0, 32},
    {229, "QVF415A",  0x4E72, CORE14,  2,    4096,  2,  256, 0, 32},
    {230, "QVF359C",  0x4E73, CORE14,  1,    2048,  2,  256, 0, 32},
    {231, "QVF3076",  0x4E74, CORE14,  1,    2048,  1,  128, 0, 64},
    {232, "QVF337",   0x4E75, CORE14,  1,    2048,  1,  128, 0, 32},
    {233, "QVF441C",  0x4E76, CORE14,  2,    4096,  2,  256, 0, 32},
    {234, "QVF399",   0x4E77, CORE14,  1,    2048,  4,  512, 0, 12},
    {235, "QVF4615",  0x4E78, CORE14,  2,    4096,  4,  512, 0, 32},
    {236, "QVF3646",  0x4E79, CORE14,  1,    2048,  2,  256, 0, 32},
    {237, "QVE761X",  0x8D48, CORE16E, 1,   32768, 16, 3968, 0,  0},
    {238, "QVE550",   0x8D49, CORE16E, 1,   16384, 15, 3840, 1,  0},
    {239, "QVE3570A", 0x8D4A, CORE16E, 1,    8192,  6, 1536, 0,  0},
    {240, "QVE299",   0x8D4B, CORE16E, 1,    4096,  1,  256, 0,  0},
    {241, "QVE54",    0x8D4C, CORE16E, 1,   16384,  6, 1536, 1,  0},
    {242, "QVE143",   0x8D4D, CORE16E, 1,  131064,  4, 1024, 1,  0},
    {243, "QVE599",   0x8D4E, CORE16E, 1,   16384,  8, 2048, 0,  0},
    {244, "QVE766",   0x8D4F, CORE16E, 1,   32768,  2,  512, 1,  0},
    {245, "QVE3319",  0x8D50, CORE16E, 1, 2097152,  6, 1536, 1,  0},
    {246, "QVE503",   0x8D51, CORE16E, 1,   16384, 16, 3936, 1,  0},
    {247, "QVE7143",  0x8D52, CORE16E, 1,   32768,  8, 2048, 1,  0},
    {248, "QVE2736",  0x8D53, CORE16E, 1,    4096, 15, 3840, 1,  0},
    {249, "QVE846",   0x8D54, CORE16E, 1,   49152, 13, 3328, 1,  0},
    {250, "QVE990A",  0x8D55, CORE16E, 1,   65536,  3,  768, 0,  0},
    {251, "QVE737X",  0x8D56, CORE16E, 1,   32768, 15, 3840, 0,  0},
    {252, "QVE2120",  0x8D57, CORE16E, 1,  131072,  4, 1024, 0,  0},
    {253, "QVE685",   0x8D58, CORE16E, 1,   24576, 16, 3968, 0,  0},
    {254, "QVE952",   0x8D59, CORE16E, 1,   65536, 16, 3968, 0,  0},
    {255, "QVE72",    0x8D5A, CORE16E, 1,   32768, 16, 3968, 1,  0},
    {256, "QVE740",   0x8D5B, CORE16E, 1,   32768, 16, 3968, 1,  0},
    {257, "QVT368",   0x3C2B, CORE12,  1,     512,  1,   32, 0,  7},
    {258, "QVT5639",  0x3C2C, CORE12,  4,    2048,  3,   80, 0, 10},
    {259, "QVT375",   0x3C2D, CORE12,  1,     512,  1,   32, 0,  9},
    {260, "QVT418",   0x3C2E, CORE12,  2,    1024,  3,   80, 0, 10},
    {261, "QVT10",    0x3C2F, CORE12,  1,     256,  4,  128, 0, 10},
    {262, "QVF275",   0x4E7A, CORE14,  1,    1024,  4,  512, 0, 32},
    {263, "QVF6363",  0x4E7B, CORE14,  4,    8192,  4,  512, 0, 32},
    {264, "QVF4874",  0x4E7C, CORE14,  2,    4096,  1,  128, 0, 32},
    {265, "QVF258C",  0x4E7D, CORE14,  1,    1024,  1,  128, 0, 32},
    {266, "QVF444A",  0x4E7E, CORE14,  2,    4096,  2,  256, 0, 32},
    {267, "QVF387",   0x4E7F, CORE14,  1,    2048,  1,  128, 0, 32},
    {268, "QVF663",   0x4E81, CORE14,  4,    8192,  2,  256, 0, 32},
    {269, "QVF352L",  0x4E82, CORE14,  1,    2048,  2,  256, 0, 64},
    {270, "QVE564",   0x8D5C, CORE16E, 1,   16384,  8, 2048, 1,  0},
    {271, "QVE270C",  0x8D5D, CORE16E, 1,    4096,  6, 1536, 1,  0},
    {272, "QVE818",   0x8D5E, CORE16E, 1,   49152, 16, 3968, 0,  0},
    {273, "QVE7255",  0x8D5F, CORE16E, 1,   32768, 15, 3840, 1,  0},
    {274, "QVE71",    0x8D62, CORE16E, 1,   32768,  3,  768, 0,  0},
    {275, "QVE546L",  0x8D63, CORE16E, 1,   16384, 16, 3936, 1,  0},
    {276, "QVE046",   0x8D64, CORE16E, 1,   98304,  4, 1024, 1,  0},
    {277, "QVE943",   0x8D66, CORE16E, 1,   65536,  8, 2048, 1,  0},
    {278, "QVE226B",  0x8D67, CORE16E, 1,  131072,  2,  512, 1,  0},
    {279, "QVE355",   0x8D68, CORE16E, 1, 2097152,  3,  768, 0,  0},
    {280, "QVE861L",  0x8D69, CORE16E, 1,   49152,  1,  256, 1,  0},
    {281, "QVE113",   0x8D6A, CORE16E, 0,       0,  6, 1408, 0,  0},
    {282, "QVE369",   0x8D6B, CORE16E, 1, 2097152,  6, 1536, 1,  0},
    {283, "QVE881",   0x8D6C, CORE16E, 1,   49152,  8, 2048, 0,  0},
    {284, "QVE94",    0x8D6D, CORE16E, 1,   65536,  3,  640, 1,  0},
    {285, "QVT437",   0x3C30, CORE12,  2,    1024,  4,  128, 0, 16},
    {286, "QVT4679",  0x3C31, CORE12,  2,    1024,  2,   64, 0,  8},
    {287, "QVT478",   0x3C32, CORE12,  2,    1024,  1,   32, 0, 10},
    {288, "QVT309",   0x3C33, CORE12,  1,     512,  2,   64, 0,  7},
    {289, "QVT421",   0x3C34, CORE12,  2,    1024,  2,   64, 0,  8},
    {290, "QVF322",   0x4E83, CORE14,  1,    2048,  2,  256, 0, 32},
    {291, "QVF422",   0x4E84, CORE14,  2,    4096,  1,  128, 0, 32},
    {292, "QVF424",   0x4E85, CORE14,  2,    4096,  1,  128, 0, 32},
    {293, "QVF6882",  0x4E86, CORE14,  4,    8192,  2,  256, 0, 32},
    {294, "QVF476X",  0x4E87, CORE14,  2,    4096,  2,  256, 0, 32},
    {295, "QVF472",   0x4E88, CORE14,  2,    4096,  2,  256, 0, 32},
    {296, "QVE664",   0x8D6E, CORE16E, 1,   24576,  8, 2048, 1,  0},
    {297, "QVE4142",  0x8D6F, CORE16E, 1,   12288,  8, 2048, 0,  0},
    {298, "QVE084",   0x8D70, CORE16E, 1,   98304, 16, 3968, 0,  0},
    {299, "QVE274B",  0x8D71, CORE16E, 1,    4096,  4, 1024, 1,  0},
    {300, "QVE757L",  0x8D72, CORE16E, 1,   32768,  4, 1024, 0,  0},
    {301, "QVE762X",  0x8D73, CORE16E, 1,   32768,  3,  768, 0,  0},
    {302, "QVE891",   0x8D74, CORE16E, 1,   49152, 16, 3968, 0,  0},
    {303, "QVE5401",  0x8D75, CORE16E, 1,   16384,  8, 2048, 0,  0},
};
// clang-format on

constexpr bool rowsInIndexOrder() {
    // Indices start at 1, leaving 0 free to be rejected by deviceRow.
    int expected = 1;
    for (const DeviceRow& row : kDevices) {
        // Compares first and counts on afterwards, so a missing, repeated or swapped row fails at
        // the first place where it shows. With indices 1, 2, 4 the third comparison is 4 against 3
        // and the result is false.
        if (row.index != expected++) {
            return false;
        }
    }
    return true;
}
// deviceRow checks its argument against DVS_PROC_COUNT and not against the array, so the two must
// be equal for that check to keep the subscript inside the table. Here both are 303.
static_assert(sizeof kDevices / sizeof kDevices[0] == DVS_PROC_COUNT, "one row per processor index");
// Without this order a lookup by index would quietly return another device's data, as deviceRow
// never compares the index column with its argument.
static_assert(rowsInIndexOrder(), "row i - 1 holds processor index i");

// The way from an index to its row that the lookups by index share, so the range check stands in
// one place. The reference points into a constant table and stays valid for the whole run.
const DeviceRow& deviceRow(int procIndex) {
    // Valid indices run from 1 to DVS_PROC_COUNT. Anything else counts as a mistake of the caller
    // and raises the assertion, not an error result, so indices from outside should first come
    // through convertDvsProcName or convertDvsProcType.
    if (procIndex < 1 || procIndex > DVS_PROC_COUNT) {
        ZEL_ASSERT(kUnit, 0);
    }
    // Index 1 sits in element 0 and index 303 in element 302.
    return kDevices[procIndex - 1];
}

// Goes from the index to the row and from the row's set to the geometry. The range check of
// deviceRow thus covers the family getters as well.
const FamilyGeometry& family(int procIndex) {
    return kFamilies[deviceRow(procIndex).instSet];
}

// The row with the type code, or null.
// The rows by processor type, each type's first row in table order foremost: a linker asks once for
// every input it reads.
const DeviceRow* findProcType(unsigned short procType) {
    // Built on the first call and only read after that; the language makes this initialisation
    // happen once even when threads arrive together. Being local, it is also ready for a caller
    // that runs during static initialisation.
    static const std::vector<const DeviceRow*> byType = [] {
        std::vector<const DeviceRow*> rows;
        // The loop variable has to be a reference. A copy would make each stored pointer refer to
        // the loop's own variable instead of the table row.
        for (const DeviceRow& row : kDevices)
            rows.push_back(&row);
        // The table is ordered by index, not by type: index 40 has 0x4E29 and index 41 has 0x3C01.
        // A stable sort keeps rows of equal type in table order, and lower_bound then finds the
        // first of them.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const DeviceRow* a, const DeviceRow* b) { return a->procType < b->procType; });
        return rows;
    }();
    // Finds the first row whose type is not below the one sought, in about nine comparisons for
    // 303 rows. The comparison must order by the same field as the sort above, or the search may
    // miss rows that exist.
    auto found =
        std::lower_bound(byType.begin(), byType.end(), procType,
                         [](const DeviceRow* row, unsigned short type) { return row->procType < type; });
    // lower_bound also gives a position when the type is absent, so equality has to be tested. For
    // 0x4E1B it stops at 0x4E1C and the result is null. For 0x8D76, above the highest code, it
    // gives the end, which must be ruled out before the pointer is read.
    return found != byType.end() && (*found)->procType == procType ? *found : nullptr;
}

} // namespace

// The text is a string constant of the table: it stays valid for the whole run and is not the
// caller's to free.
const char* getDvsProcName(int procIndex) {
    return deviceRow(procIndex).name;
}

// The inverse of convertDvsProcType. No code occurs twice in the table, so going from index to
// type and back gives the same index.
unsigned short getDvsProcType(int procIndex) {
    return deviceRow(procIndex).procType;
}

// Gives the index that the other getters take, for example 41 for 0x3C01. The type must be in the
// table; for one read from an input, ask isDvsProcTypeSupported first, which answers without
// asserting.
int convertDvsProcType(unsigned short procType) {
    const DeviceRow* row = findProcType(procType);
    // Unlike convertDvsProcName, this function has no result that means not found, so an unknown
    // type is treated as a broken precondition.
    if (row == nullptr) {
        ZEL_ASSERT(kUnit, 0);
    }
    return row->index;
}

// Turns the null of findProcType into 0. It runs the same search as convertDvsProcType, so a 1
// here means that the conversion will find its row.
int isDvsProcTypeSupported(unsigned short procType) {
    return findProcType(procType) != nullptr ? 1 : 0;
}

// Returns 1 and stores the index when a row matches, otherwise 0. procIndex must point to a real
// int, since it is written without a test.
int convertDvsProcName(const char* name, int* procIndex) {
    for (const DeviceRow& row : kDevices) {
        // Goes through the rows in index order and stops at the first match. Case is ignored, so
        // "qvt361" finds QVT361 and yields 41.
        if (equalsIgnoreCase(name, row.name)) {
            *procIndex = row.index;
            return 1;
        }
    }
    // *procIndex has not been touched on this path, so the caller must look at the result before
    // using it.
    return 0;
}

// One of the INSTSET_* values, 1 to 4 and never the unused 0. It is the number by which the
// families are told apart, here and in kFamilies.
int getInstSet(int procIndex) {
    return deviceRow(procIndex).instSet;
}

// Check this before comparing program sizes across families: 8192 locations are bytes on a Core16E
// device but 16-bit words on a Core16 one.
unsigned short getRomWidth(int procIndex) {
    return family(procIndex).romWidth;
}
unsigned short getRamWidth(int procIndex) {
    return family(procIndex).ramWidth;
}
// Can be 0, so a caller that divides by it or subtracts one from it has to allow for devices
// without program memory.
unsigned short getNumberOfPages(int procIndex) {
    return deviceRow(procIndex).pages;
}
// The device's own size, in contrast to getMaxROMAddr. It can be 0, and since the type is
// unsigned, subtracting one from that would wrap to a huge number.
unsigned long getProgramLocations(int procIndex) {
    return deviceRow(procIndex).programLocations;
}
// The full page length, even on a device with less memory: QVF1946B has 512 locations, and the
// result is still 2048.
unsigned long getLocationsPerPage(int procIndex) {
    return family(procIndex).locationsPerPage;
}
unsigned short getNumberOfBanks(int procIndex) {
    return deviceRow(procIndex).banks;
}
// Use this for the true amount of data memory. Multiplying banks by bank length overstates it
// where the last bank is cut short: QVE722 has 3936 locations, while 16 * 256 is 4096.
unsigned long getDataLocations(int procIndex) {
    return deviceRow(procIndex).dataLocations;
}
// A power of two in every family: 32, 128 or 256. The bank arithmetic below depends on it.
unsigned long getLocationsPerBank(int procIndex) {
    return family(procIndex).locationsPerBank;
}
// The limit of the family's address space, not of the device. QVF381 has 2048 program locations,
// yet the result is 8191; to test against memory that is present, use getProgramLocations.
unsigned long getMaxROMAddr(int procIndex) {
    return family(procIndex).maxRomAddr;
}
// Likewise a value of the family: for QVF393B, with 128 data locations, it is 511.
unsigned long getMaxRAMAddr(int procIndex) {
    return family(procIndex).maxRamAddr;
}
// A property of the device and not the mode a program was built for. Within Core16E both answers
// occur, so the family alone does not settle it.
int supports_extended_mode(int procIndex) {
    return deviceRow(procIndex).extendedMode;
}

// For a Core14 device, address 421 is shifted by 7 and gives bank 3. The address is not compared
// with the device's memory, so one beyond it yields a number at or above getNumberOfBanks; callers
// check the range themselves.
unsigned short getDataBankNumber(int procIndex, unsigned long address) {
    // Banks are a power of two long: the bank number is the address shifted right by log2 of their length.
    return static_cast<unsigned short>(address >> std::countr_zero(family(procIndex).locationsPerBank));
}

// The counterpart of getDataBankNumber: bank number times bank length plus this offset gives the
// address back. For Core14, 421 is 3 * 128 + 37, so the offset is 37.
unsigned int getDataBankOffset(int procIndex, unsigned long address) {
    // A power of two less one has all lower bits set, so the mask keeps just the bits that the
    // shift in getDataBankNumber drops. For a length of 128 the mask is 127.
    return static_cast<unsigned int>(address & (family(procIndex).locationsPerBank - 1));
}

// Looks only at the place within the bank, so an address gets the same answer in whichever bank it
// lies. Whether the device has memory at that address is not tested; compare with getDataLocations
// for that.
int isGpr(int procIndex, unsigned long address) {
    // On QVF381, where the registers start at offset 32, address 421 has offset 37 and gives 1,
    // while 400 has offset 16 and gives 0. On Core16E the start is 0 and the offset is unsigned,
    // so the result is 1 for any address.
    return getDataBankOffset(procIndex, address) >= deviceRow(procIndex).firstGprOffset ? 1 : 0;
}
