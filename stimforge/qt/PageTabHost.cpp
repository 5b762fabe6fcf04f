/*
 * Keeps a list of pages in step with the tabs of a QTabWidget and moves the keyboard focus between
 * the tab strip, the current page and the control after the pages. Qt's signal carries only the
 * new index, so cCurrent remembers the tab being left. A page hands the focus back through
 * leavePage().
 */
#include "PageTabHost.h"

#include "PageWindow.h"

#include <QTabBar>
#include <QTabWidget>

namespace stimforge {

PageTabHost::PageTabHost(QTabWidget& tabs) : QObject(&tabs), cTabs(tabs) {
    connect(&cTabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == cCurrent)
            return;
        if (cLeaving && cCurrent >= 0)
            cLeaving(cCurrent);
        cCurrent = index;
        showCurrent();
    });
}

void PageTabHost::AddPage(PageWindow& page, int position) {
    page.setLeaving([this](bool next) { leavePage(next); });
    cPages.push_back(&page);
    int index = cTabs.addTab(&page, page.windowTitle());
    cTabs.tabBar()->setTabData(index, position);
    // Already set if addTab() emitted currentChanged, as it does for the first tab.
    if (cCurrent < 0)
        cCurrent = cTabs.currentIndex();
}

void PageTabHost::SelectPage(int index) {
    if (index < 0 || index >= count())
        return;
    if (index == cTabs.currentIndex()) {
        // Qt emits no signal for the tab that is already current, so the strip gets its focus
        // here.
        showCurrent();
        return;
    }
    cTabs.setCurrentIndex(index);
}

void PageTabHost::showCurrent() {
    cTabs.tabBar()->update();
    cTabs.tabBar()->setFocus(Qt::OtherFocusReason);
}

int PageTabHost::currentIndex() const {
    return cTabs.currentIndex();
}

int PageTabHost::count() const {
    return cTabs.count();
}

PageWindow* PageTabHost::page(int index) const {
    return index >= 0 && index < static_cast<int>(cPages.size()) ? cPages[static_cast<size_t>(index)]
                                                                 : nullptr;
}

QTabBar* PageTabHost::tabBar() const {
    return cTabs.tabBar();
}

bool PageTabHost::enterPage(bool first) {
    PageWindow* shown = currentPage();
    return shown && shown->focusFirst(first);
}

void PageTabHost::leavePage(bool next) {
    // Without a control after the pages, TAB too comes back to the strip.
    if (next && cAfterPages)
        cAfterPages->setFocus(Qt::TabFocusReason);
    else
        cTabs.tabBar()->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace stimforge
