/*
 * Stands in for the control's window and its storage with plain vectors and a map.
 */
#include "MemoryControlView.h"

namespace stimforge {

PageSite* MemoryControlView::addPageWindow(int, const std::string& caption) {
    tabTexts.push_back(caption);
    cSites.push_back(std::make_unique<MemoryPageSite>(timers));
    // The first page added becomes current; later ones leave the selection alone.
    if (cCurrent < 0)
        cCurrent = 0;
    return cSites.back().get();
}

std::optional<std::string> MemoryStorage::readStream(const std::string& name, size_t limit) {
    auto it = streams.find(name);
    if (it == streams.end())
        return std::nullopt;
    // Longer streams are cut to limit bytes without notice.
    return it->second.substr(0, limit);
}

bool MemoryStorage::writeStream(const std::string& name, const std::string& bytes) {
    // Refused writes count too.
    ++writes;
    if (failWrites)
        return false;
    streams[name] = bytes;
    return true;
}

} // namespace stimforge
