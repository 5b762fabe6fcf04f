#pragma once
// The builder control's window in memory, for tests and headless runs: page sites in memory on one set
// of virtual timers, a tab selection, and records of the closes and help requests. Storage in memory too.
#include "ControlInterfaces.h"
#include "ControlView.h"
#include "MemoryPageSite.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stimforge {

class MemoryControlView : public ControlView {
public:
    struct HelpRequest {
        std::string path;
        int topic = 0;
    };

    VirtualTimers timers;
    std::vector<std::string> tabTexts;
    int parentCloses = 0;
    std::vector<HelpRequest> helpRequests;

    MemoryPageSite& site(size_t tab) { return *cSites.at(tab); }
    size_t siteCount() const { return cSites.size(); }

    PageSite* addPageWindow(int dialogId, const std::string& caption) override;
    int currentTab() const override { return cCurrent; }
    void selectTab(int tab) override { cCurrent = tab; }
    void closeParentWindow() override { ++parentCloses; }
    void showHelp(const std::string& path, int topic) override { helpRequests.push_back({path, topic}); }
    // The memory grids take every edit at once.
    void finishEditing() override {}

private:
    std::vector<std::unique_ptr<MemoryPageSite>> cSites;
    int cCurrent = -1;
};

class MemoryStorage : public Storage {
public:
    std::map<std::string, std::string> streams;
    bool failWrites = false;
    int writes = 0;

    std::optional<std::string> readStream(const std::string& name, size_t limit) override;
    bool writeStream(const std::string& name, const std::string& bytes) override;
};

} // namespace stimforge
