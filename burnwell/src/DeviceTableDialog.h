#pragma once
// The logic of the device table dialog "KMC definitions", without its widgets: the grid of one row per
// device (row 0 the headers), the keys that move through it and append rows, and writing it back to the
// table on OK.
#include "IniFile.h"

#include <array>
#include <string>
#include <vector>

class DeviceTableDialog {
public:
    static constexpr size_t Columns = 7;
    using Row = std::array<std::string, Columns>;
    static const Row Headers; // "Device", "ID", "IDmask", "ProgSize", "DataSize", "Protocol", "WriteCycle"
    static const Row
        GridDefaults; // shown for a key a section lacks: "", "$0", "$3FFF", "$400", "$40", "1", "10"

    struct Cell {
        size_t row = 1;
        size_t column = 0;
        bool operator==(const Cell&) const = default;
    };
    enum class Key { Enter, Down };

    // LoadDefinitions: one row per section of `file`, sorted by name without regard to letter case, each
    // cell the string stored under its key or the grid default. Returns the device list's new items.
    std::vector<std::string> LoadDefinitions(const IniFile& file);

    // knop_addClick: appends an empty row; the returned cell is its first column.
    Cell knop_addClick();
    // gridKeyDown: where the cursor goes from `at` after `key` (Enter: the next column, or from the last
    // column column 1 of the next row, appending a row on the last one; Down moves one row down, and on
    // the last row appends one).
    Cell gridKeyDown(Key key, Cell at);

    // Why the rows cannot be written, or an empty string when they can: a name holding a ']' would read
    // back as another, and two rows naming one device would write one section, the later row's values
    // silently replacing the other's.
    std::string problemOfRows() const;

    // FormClose after OK: every row with a name (upper case, trimmed) is written to the section of that
    // name, its cells as typed; returns the device list in the grid's order. Rows without a name are
    // skipped and no section is removed.
    std::vector<std::string> FormClose(IniFile& file) const;

    // The name that row `row` writes, as the file holds it and reads it back: upper case, trimmed, a line
    // break inside it a blank. Empty for a row without a name.
    std::string deviceNameOf(size_t row) const;

    std::vector<Row>& rows() { return cRows; }
    const std::vector<Row>& rows() const { return cRows; }

private:
    std::vector<Row> cRows{Headers};
};
