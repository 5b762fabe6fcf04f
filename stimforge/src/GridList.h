#pragma once
// The drop-down list syntax of the grid: items separated by "|", each a code, optionally followed by a tab
// and the text shown for it. Empty items (a trailing "|") are no items.
#include <string>
#include <vector>

namespace stimforge {

struct GridListItem {
    std::string code;
    std::string shown;
};

std::vector<GridListItem> parseGridList(const std::string& list);

// The list that gives a column's cells a button.
inline const char* const kCellButtonList = "...";

} // namespace stimforge
