/*
 * Turns the text of a grid's drop-down list into items; one without a tab serves as both code and
 * shown text.
 */
#include "GridList.h"

#include "TextRules.h"

namespace stimforge {

std::vector<GridListItem> parseGridList(const std::string& list) {
    std::vector<GridListItem> items;
    for (const std::string& item : nonEmptyFields(list, '|')) {
        size_t tab = item.find('\t');
        if (tab == std::string::npos)
            items.push_back({item, item});
        else
            items.push_back({item.substr(0, tab), item.substr(tab + 1)});
    }
    return items;
}

} // namespace stimforge
