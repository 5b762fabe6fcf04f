#pragma once
// The builder control's window as the control drives it: the tab host with one window per page, the
// parent window the OK key closes, and the help viewer. The Qt front end implements it on widgets,
// MemoryControlView in memory.
#include "PageSite.h"

#include <string>

namespace stimforge {

class ControlView {
public:
    virtual ~ControlView() = default;
    // Makes a page's window as the next tab (its text the page's caption) and answers the page's site;
    // null when the window cannot be made. The first tab's page is shown, the others hidden.
    virtual PageSite* addPageWindow(int dialogId, const std::string& caption) = 0;
    // The selected tab; -1 when none is.
    virtual int currentTab() const = 0;
    virtual void selectTab(int tab) = 0;
    // Asks the window that holds the control to close (the OK key).
    virtual void closeParentWindow() = 0;
    // Opens the help document at `path` at the topic's place where the viewer can.
    virtual void showHelp(const std::string& path, int topic) = 0;
    // Ends the edit the user is making in a cell or a text box, so that its page holds what the window
    // shows: a request of the host (from its menu, or as it closes) takes no focus from the editor.
    virtual void finishEditing() = 0;
};

} // namespace stimforge
