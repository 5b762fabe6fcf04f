// The device table file and the logic of its dialog.
#include "DeviceTable.h"
#include "DeviceTableDialog.h"
#include "RecordingSink.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Feeds short INI texts to DeviceTable and DeviceTableDialog and compares the outcome with literal
// values. The table tests cover sorted names, values with their defaults, and the check made when
// an entry is chosen. The dialog tests follow the order of use: LoadDefinitions fills the grid,
// cells are changed through rows(), problemOfRows judges them, and FormClose writes them to an
// IniFile and returns the new device list. Each test builds its own objects, so no state passes
// between them.
IniFile tableOf(const std::string& text) {
    IniFile ini;
    ini.parse(text);
    return ini;
}

// One full entry mixing hex and decimal, one whose prog is no integer, and one whose prog is 1
// above the limit. They stand out of order on purpose: sorted they become Big, KM14A, km14b, and
// the dialog tests address them as grid rows 1 to 3, so a section added here shifts those indexes.
const char* const TableText =
    "[km14b]\r\nID=$560\r\nIDmask=$3FE0\r\nprog=$800\r\ndata=128\r\nprot=2\r\nwait=4\r\n"
    "[KM14A]\r\nprog=oops\r\n"
    "[Big]\r\nprog=16385\r\n";

TEST(DeviceTable, NamesAreSortedAndMissingValuesTakeTheDefaults) {
    DeviceTable table;
    table.assign(tableOf(TableText));
    EXPECT_EQ(table.deviceNames(), (std::vector<std::string>{"Big", "KM14A", "km14b"}));

    // The section is spelled km14b in the text, so this also shows that the lookup ignores letter
    // case.
    DeviceParams b = table.readParams("KM14B");
    EXPECT_EQ(b.ID, 0x560);
    EXPECT_EQ(b.IDmask, 0x3FE0);
    EXPECT_EQ(b.prog, 0x800);
    EXPECT_EQ(b.data, 128);
    EXPECT_EQ(b.prot, 2);
    EXPECT_EQ(b.wait, 4);

    // This section reaches the defaults in both ways: its prog cannot be read as an integer, and
    // its other keys are absent.
    DeviceParams a = table.readParams("KM14A");
    EXPECT_EQ(a.prog, 1024) << "a value that is not an integer";
    EXPECT_EQ(a.data, 64);
    EXPECT_EQ(a.IDmask, 0x3FFF);
    EXPECT_EQ(a.wait, 10);
    EXPECT_EQ(DeviceTable::nameAt(table.deviceNames(), 2), "km14b");
    // Three names give the indexes 0 to 2. Both one past the end and -1, the index for no
    // selection, must yield no name instead of reading outside the list.
    EXPECT_EQ(DeviceTable::nameAt(table.deviceNames(), 3), std::nullopt);
    EXPECT_EQ(DeviceTable::nameAt(table.deviceNames(), -1), std::nullopt);
    EXPECT_EQ(DeviceTable::pathIn("/opt/burnwell"), "/opt/burnwell/KmcDefs.ini");
    // A separator is added only where the folder lacks one, and a trailing backslash counts as
    // one.
    EXPECT_EQ(DeviceTable::pathIn("C:\\burnwell\\"), "C:\\burnwell\\KmcDefs.ini");
}

struct EntryCase {
    // The lines placed under [DEV]. Keys left out take their defaults, so "data=1025" is judged
    // together with a prog of 1024.
    const char* section;
    const char* problem; // empty: usable
};

// Each limit is tried on both sides, such as 16384 and 16385. A size of 0 is allowed for one
// memory alone: prog=0 with data=1 passes, and only 0 for both is refused.
const EntryCase entryCases[] = {
    {"prog=16384\r\ndata=1024\r\n", ""},
    {"prog=0\r\ndata=1\r\n", ""},
    {"prog=16385\r\n", "ProgSize 16385 is outside 0 to 16384"},
    {"prog=-1\r\n", "ProgSize -1 is outside 0 to 16384"},
    {"data=1025\r\n", "DataSize 1025 is outside 0 to 1024"},
    {"data=-64\r\n", "DataSize -64 is outside 0 to 1024"},
    {"prog=0\r\ndata=0\r\n", "ProgSize and DataSize are both 0"},
    {"wait=-1\r\n", "WriteCycle -1 is negative"},
    {"wait=0\r\n", ""},
    {"wait=1000\r\n", ""},
    // Every write cycle is waited out, also after a cancel: a longer one would hold the program.
    {"wait=1001\r\n", "WriteCycle 1001 is above 1000"},
    {"wait=2000000000\r\n", "WriteCycle 2000000000 is above 1000"},
};

TEST(DeviceTable, AnEntryIsCheckedWhenItIsChosen) {
    for (const EntryCase& c : entryCases) {
        DeviceTable table;
        table.assign(tableOf(std::string("[DEV]\r\n") + c.section));
        RecordingSink sink;
        DeviceParams p = table.choose("DEV", true, sink);
        // Choosing logs a blank line and the name whatever the entry holds; a problem adds a third
        // line.
        std::vector<std::string> history{"", "Device Changed = DEV"};
        if (*c.problem)
            history.push_back(std::string("... Device unknown, ") + c.problem);
        EXPECT_EQ(sink.historyLines, history) << c.section;
        EXPECT_EQ(p.known, *c.problem == 0) << c.section;
        // readParams hands out the stored values unchecked, so problemOf can still name the bad
        // one. The values returned by choose no longer show it.
        EXPECT_EQ(DeviceTable::problemOf(table.readParams("DEV")), c.problem);
        if (*c.problem) {
            // An unknown device keeps the defaults, which index the image sets safely.
            EXPECT_EQ(p.prog, 1024);
            EXPECT_EQ(p.data, 64);
        }
    }
}

// With nothing selected the device is unknown too, but no "Device unknown" line is logged, since
// there is no entry to find fault with.
TEST(DeviceTable, NoSelectionGivesTheDefaultsAndAnUnknownDevice) {
    DeviceTable table;
    RecordingSink sink;
    DeviceParams p = table.choose("", false, sink);
    EXPECT_FALSE(p.known);
    EXPECT_EQ(p.prog, 1024);
    EXPECT_EQ(sink.historyLines, (std::vector<std::string>{"", "Device Changed = "}));
}

TEST(DeviceTableDialog, LoadsOneRowPerSectionWithTheGridDefaults) {
    DeviceTableDialog dialog;
    std::vector<std::string> list = dialog.LoadDefinitions(tableOf(TableText));
    EXPECT_EQ(list, (std::vector<std::string>{"Big", "KM14A", "km14b"}));
    using Row = DeviceTableDialog::Row;
    // The grid shows text, not numbers: "oops" and the oversized 16385 stay as stored so that the
    // user can correct them, and a missing key shows its default in the grid's own notation, "$40"
    // where readParams gives 64.
    EXPECT_EQ(dialog.rows(), (std::vector<Row>{
                                 {"Device", "ID", "IDmask", "ProgSize", "DataSize", "Protocol", "WriteCycle"},
                                 {"Big", "$0", "$3FFF", "16385", "$40", "1", "10"},
                                 {"KM14A", "$0", "$3FFF", "oops", "$40", "1", "10"},
                                 {"km14b", "$560", "$3FE0", "$800", "128", "2", "4"},
                             }));
}

TEST(DeviceTableDialog, EnterAndDownMoveThroughTheGridAndAppendRows) {
    DeviceTableDialog dialog;
    dialog.LoadDefinitions(tableOf(TableText)); // rows 1 to 3
    using Cell = DeviceTableDialog::Cell;
    using Key = DeviceTableDialog::Key;
    // Cells are given as row and column, with the name in column 0. Enter moves right; at the end
    // of a middle row it goes on to column 1 of the next, past the name already there.
    EXPECT_EQ(dialog.gridKeyDown(Key::Enter, Cell{1, 2}), (Cell{1, 3}));
    EXPECT_EQ(dialog.gridKeyDown(Key::Enter, Cell{2, 6}), (Cell{3, 1})) << "last column of a middle row";
    EXPECT_EQ(dialog.gridKeyDown(Key::Down, Cell{1, 4}), (Cell{2, 4}));
    // The header and three devices: none of the moves so far has added a row.
    EXPECT_EQ(dialog.rows().size(), 4u);
    EXPECT_EQ(dialog.gridKeyDown(Key::Enter, Cell{3, 6}), (Cell{4, 0})) << "last column of the last row";
    EXPECT_EQ(dialog.rows().size(), 5u);
    // Row 4 is now the last, so Down appends row 5 and lands on its empty name cell instead of
    // keeping column 3 as it does between existing rows.
    EXPECT_EQ(dialog.gridKeyDown(Key::Down, Cell{4, 3}), (Cell{5, 0}));
    EXPECT_EQ(dialog.knop_addClick(), (Cell{6, 0}));
    EXPECT_EQ(dialog.rows().back(), DeviceTableDialog::Row{});
}

TEST(DeviceTableDialog, OkWritesNamedRowsInUpperCaseAndRemovesNoSection) {
    IniFile file = tableOf(TableText);
    DeviceTableDialog dialog;
    dialog.LoadDefinitions(file);
    // A row without a name is left out of the returned list and of the writing, which is why the
    // section outlives it.
    dialog.rows()[1][0] = "";     // the name of "Big" cleared
    dialog.rows()[2][3] = "$200"; // KM14A's ProgSize
    DeviceTableDialog::Cell added = dialog.knop_addClick();
    // The cells after the name go to ID, IDmask, prog, data, prot and wait in that order, so "x"
    // ends up under wait.
    dialog.rows()[added.row] = {" km14c ", "1", "2", "3", "4", "5", "x"};
    std::vector<std::string> list = dialog.FormClose(file);
    EXPECT_EQ(list, (std::vector<std::string>{"KM14A", "KM14B", "KM14C"}));
    EXPECT_TRUE(file.hasSection("Big")) << "it returns at the next load";
    EXPECT_EQ(file.readString("KM14A", "prog", ""), "$200");
    EXPECT_EQ(file.readString("KM14C", "wait", ""), "x");
    EXPECT_EQ(file.sections().back(), "KM14C");
    DeviceTable table;
    table.assign(file);
    EXPECT_EQ(table.readParams("KM14C").wait, 10) << "stored as typed, read back with the default";
}

// A device typed into the dialog under any name is, after OK, the same device in the device list, in the
// file written and in the file read back: the list's name finds the values typed, and the next load
// shows that name again.
struct TypedNameCase {
    const char* typed;
    const char* listed; // the device list's name, as the file holds it
};

// Each line break character becomes one blank, so "\r\n" gives two. Upper-casing touches ASCII
// letters only: in the last case the t changes while the bytes C3 A9 around it stay.
const TypedNameCase typedNameCases[] = {
    {"km14b", "KM14B"},
    {"[X", "[X"},
    {"A\rB", "A B"},
    {"A\nB", "A B"},
    {"A\r\nB", "A  B"},
    {"A;B", "A;B"},
    {";A", ";A"},
    {"A=B", "A=B"},
    {"\"Q\" 1,2", "\"Q\" 1,2"},
    {"A\tB", "A\tB"},
    {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9"},
};

TEST(DeviceTableDialog, ATypedNameIsTheSameDeviceInTheListAndInTheFileReadBack) {
    for (const TypedNameCase& c : typedNameCases) {
        SCOPED_TRACE(c.typed);
        IniFile file = tableOf("[KM14A]\r\nprog=$100\r\n");
        DeviceTableDialog dialog;
        dialog.LoadDefinitions(file);
        // KM14A fills row 1, so the typed device becomes row 2 and later list[1].
        DeviceTableDialog::Cell added = dialog.knop_addClick();
        dialog.rows()[added.row] = {c.typed, "$5", "$3FFF", "$200", "$20", "2", "7"};
        ASSERT_EQ(dialog.problemOfRows(), "");
        const std::vector<std::string> list = dialog.FormClose(file);
        ASSERT_EQ(list, (std::vector<std::string>{"KM14A", c.listed}));

        DeviceTable back;
        // The text is parsed afresh instead of using the IniFile in memory, because only the
        // written form can show a name damaged by its brackets or line breaks.
        back.assign(tableOf(file.text()));
        const DeviceParams p = back.readParams(list[1]);
        EXPECT_EQ(p.prog, 0x200);
        EXPECT_EQ(p.data, 0x20);
        EXPECT_EQ(p.wait, 7);
        EXPECT_EQ(back.readParams("KM14A").prog, 0x100) << "the other row";
        const std::vector<std::string> reloaded = back.deviceNames();
        EXPECT_EQ(reloaded.size(), 2u);
        // Together with the size of 2 this rules out both a name that came back changed and a
        // section that was split or doubled.
        EXPECT_EQ(std::count(reloaded.begin(), reloaded.end(), std::string(c.listed)), 1);
    }
}

// Rows the file cannot keep as typed are refused: a name holding a ']', which would read back as another
// name, and two rows that name one device, which would write one section, the later row's values
// replacing the other's (a device renamed to the name of another, or added again in other letter case).
struct RowsCase {
    const char* label;
    std::vector<DeviceTableDialog::Row> rows; // after the header
    const char* problem;
};

// Rows give two cells and leave the rest empty, as only names matter here. Messages show the name
// as the file would hold it: trimmed, upper-cased, line breaks turned into blanks. Blank names
// never clash with each other. The escape literals are split because a B following \x1B directly
// would be read as a further hex digit.
const RowsCase rowsCases[] = {
    {"distinct names", {{"KM14A", "1"}, {"KM14B", "2"}, {"KM14C", "3"}}, ""},
    {"nameless rows", {{"KM14A", "1"}, {"", "2"}, {" ", "3"}}, ""},
    {"renamed to a name taken",
     {{"KM14A", "1"}, {"KM14A", "2"}},
     "The device KM14A is named in rows 1 and 2; give each device one row"},
    {"another letter case and blanks",
     {{"KM14A", "1"}, {"KM14B", "2"}, {" km14a ", "3"}},
     "The device KM14A is named in rows 1 and 3; give each device one row"},
    {"a line break the file turns into a blank",
     {{"A B", "1"}, {"a\nb", "2"}},
     "The device A B is named in rows 1 and 2; give each device one row"},
    {"a bracket that would end the name in the file",
     {{"KM14A", "1"}, {"km]20", "2"}},
     "The device name KM]20 in row 2 holds a ']', which the device table file cannot keep"},
    {"a bracket at the end",
     {{"[X]", "1"}},
     "The device name [X] in row 1 holds a ']', which the device table file cannot keep"},
    {"the first problem by row",
     {{"A", "1"}, {"a", "2"}, {"B]", "3"}},
     "The device A is named in rows 1 and 2; give each device one row"},
    {"control characters shown escaped",
     {{"A\x1B"
       "B",
       "1"},
      {"a\x1B"
       "b",
       "2"}},
     "The device A\\x1bB is named in rows 1 and 2; give each device one row"},
};

TEST(DeviceTableDialog, RowsNamingOneDeviceAreRefused) {
    for (const RowsCase& c : rowsCases) {
        SCOPED_TRACE(c.label);
        DeviceTableDialog dialog;
        // A new dialog already holds its header as row 0, so the first row pushed is row 1, the
        // number the messages use.
        for (const DeviceTableDialog::Row& row : c.rows)
            dialog.rows().push_back(row);
        EXPECT_EQ(dialog.problemOfRows(), c.problem);
    }
}

} // namespace
