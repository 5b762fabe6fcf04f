#include "GridList.h"

namespace stimforge {

std::vector<GridListItem> parseGridList(const std::string& list) {
    std::vector<GridListItem> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos)
            bar = list.size();
        std::string item = list.substr(start, bar - start);
        if (!item.empty()) {
            size_t tab = item.find('\t');
            if (tab == std::string::npos)
                items.push_back({item, item});
            else
                items.push_back({item.substr(0, tab), item.substr(tab + 1)});
        }
        start = bar + 1;
    }
    return items;
}

} // namespace stimforge
