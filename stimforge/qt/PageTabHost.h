#pragma once
// The tab host of the builder's window: one tab per stimulus page, one page shown at a time. The page
// being left is told before the switch (so that its tooltips stop). TAB on the tab strip goes into the
// current page; TAB on its last control goes on to the control after the pages (the builder's buttons),
// Shift+TAB on its first back to the strip.
#include <QObject>

#include <functional>
#include <vector>

class QTabBar;
class QTabWidget;

namespace stimforge {

class PageWindow;

class PageTabHost : public QObject {
    Q_OBJECT
public:
    explicit PageTabHost(QTabWidget& tabs);

    // Appends a tab with the page's caption; `position` is kept with the tab.
    void AddPage(PageWindow& page, int position);
    void SelectPage(int index);
    int currentIndex() const;
    PageWindow* page(int index) const;
    PageWindow* currentPage() const { return page(currentIndex()); }
    int count() const;
    QTabBar* tabBar() const;
    // Told the tab that is being left, before the new one shows.
    void setLeaving(std::function<void(int)> leaving) { cLeaving = std::move(leaving); }

    // Where TAB goes from a page's last control.
    void setControlAfterPages(QWidget* control) { cAfterPages = control; }
    // Gives the focus to the current page's first (or last) control; false when it has none.
    bool enterPage(bool first);

private:
    void showCurrent();
    void leavePage(bool next);

    QTabWidget& cTabs;
    std::vector<PageWindow*> cPages;
    int cCurrent = -1;
    std::function<void(int)> cLeaving;
    QWidget* cAfterPages = nullptr;
};

} // namespace stimforge
