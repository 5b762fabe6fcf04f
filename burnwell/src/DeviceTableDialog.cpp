/*
 * Keeps the device table as a grid of text cells between loading it from the file and writing it
 * back. Row 0 holds the headings and each later row one device, its name in column 0 and its
 * values in the order of DeviceTable::Keys. problemOfRows and FormClose both take names through
 * deviceNameOf, so what is checked is what gets written.
 */
#include "DeviceTableDialog.h"

#include "DeviceTable.h"
#include "TextTools.h"

#include <algorithm>
#include <unordered_map>

const DeviceTableDialog::Row DeviceTableDialog::Headers = {"Device",   "ID",       "IDmask",    "ProgSize",
                                                           "DataSize", "Protocol", "WriteCycle"};
// The same values as the defaults in DeviceParams, in the grid's notation: $400 is 1024 words and
// $40 is 64 bytes.
const DeviceTableDialog::Row DeviceTableDialog::GridDefaults = {"", "$0", "$3FFF", "$400", "$40", "1", "10"};

// Cells take the file's text, not parsed numbers, so an entry keeps its spelling. Row r belongs to
// names[r - 1].
std::vector<std::string> DeviceTableDialog::LoadDefinitions(const IniFile& file) {
    DeviceTable table;
    table.assign(file);
    std::vector<std::string> names = table.deviceNames();
    cRows.assign(1, Headers);
    for (const std::string& name : names) {
        Row row;
        row[0] = name;
        for (size_t k = 0; k < 6; ++k)
            row[k + 1] = file.readString(name, DeviceTable::Keys[k], GridDefaults[k + 1]);
        cRows.push_back(row);
    }
    return names;
}

DeviceTableDialog::Cell DeviceTableDialog::knop_addClick() {
    cRows.push_back(Row{});
    return Cell{cRows.size() - 1, 0};
}

// Needs the heading row to be present, or size() - 1 wraps around. A key other than Down moves
// right, and from the last column to column 1 of the next row, past the name; a newly added row
// starts at column 0, as it has no name yet.
DeviceTableDialog::Cell DeviceTableDialog::gridKeyDown(Key key, Cell at) {
    const size_t lastRow = cRows.size() - 1;
    if (key == Key::Down)
        return at.row >= lastRow ? knop_addClick() : Cell{at.row + 1, at.column};
    if (at.column + 1 < Columns)
        return Cell{at.row, at.column + 1};
    if (at.row >= lastRow)
        return knop_addClick();
    return Cell{at.row + 1, 1};
}

std::string DeviceTableDialog::deviceNameOf(size_t row) const {
    std::string name = cRows.at(row)[0];
    // The file keeps a section's name on its line: the device list must hold the name the file reads.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return upperTrimmed(name);
}

// Returns the first problem found, or an empty string. Rows without a name are skipped, as
// FormClose does not write them.
std::string DeviceTableDialog::problemOfRows() const {
    std::unordered_map<std::string, size_t> rowOf; // name -> the first row naming it
    for (size_t r = 1; r < cRows.size(); ++r) {
        const std::string name = deviceNameOf(r);
        if (name.empty())
            continue;
        // A section's name ends at its first ']': the rest would be lost when the file is read.
        if (name.find(']') != std::string::npos)
            return "The device name " + printableText(name) + " in row " + std::to_string(r) +
                   " holds a ']', which the device table file cannot keep";
        // emplace keeps the first row of a name: if rows 2 and 5 share one, row 5 is not added and
        // the message names 2 and 5.
        auto [first, added] = rowOf.emplace(name, r);
        if (!added)
            return "The device " + printableText(name) + " is named in rows " +
                   std::to_string(first->second) + " and " + std::to_string(r) + "; give each device one row";
    }
    return "";
}

// Writes into `file` without removing sections, so one that no row names stays. If two rows shared
// a name, the later values would replace the earlier ones, which problemOfRows can rule out
// beforehand. The names come back in row order, unsorted.
std::vector<std::string> DeviceTableDialog::FormClose(IniFile& file) const {
    std::vector<std::string> names;
    for (size_t r = 1; r < cRows.size(); ++r) {
        std::string name = deviceNameOf(r);
        if (name.empty())
            continue;
        names.push_back(name);
        for (size_t k = 0; k < 6; ++k)
            file.writeString(name, DeviceTable::Keys[k], cRows[r][k + 1]);
    }
    return names;
}
