#include "BuilderWindow.h"

#include "DialogUnits.h"
#include "PageTabHost.h"
#include "PageWindow.h"
#include "QtGrid.h"
#include "StimforgeDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace stimforge {

BuilderWindow::BuilderWindow(QWidget* parent)
    : QWidget(parent), cTabs(new QTabWidget(this)), cTabHost(new PageTabHost(*cTabs)) {
    setWindowTitle(StimforgeDlg::kWindowName);
    cTabs->setObjectName(QStringLiteral("id356"));
    // The tab strip shows every page's name whole: with scroll arrows (or cut names) the window's least
    // size would leave it narrower than its tabs, as with a font smaller than the desktop's.
    cTabs->setUsesScrollButtons(false);
    cTabs->setElideMode(Qt::ElideNone);
    auto* layout = new QVBoxLayout(this);
    DialogUnits du(*this);
    layout->setContentsMargins(du.x(7), du.y(7), du.x(7), du.y(7));
    layout->addWidget(cTabs);
    auto* row = new QHBoxLayout;
    const struct {
        const char* text;
        int id;
    } buttons[] = {
        {"&Generate TSL From Workbook", StimforgeDlg::kGenerateCommand},
        {"&Delete Row", StimforgeDlg::kDeleteRowCommand},
        {"&Save Workbook", StimforgeDlg::kSaveCommand},
        {"E&xit", StimforgeDlg::kExitCommand},
        {"&Help", StimforgeDlg::kHelpCommand},
    };
    cOrder.push_back(cTabs->tabBar());
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(QStringLiteral("id%1").arg(b.id));
        button->setFocusPolicy(Qt::StrongFocus);
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id, button] {
            // A mnemonic presses the button without the focus it takes when clicked: an edit still open
            // in a cell or a control that applies its value on leaving would be left out of the command.
            if (!button->hasFocus())
                finishEditing();
            if (cHandler)
                cHandler->command(id);
        });
        row->addWidget(button);
        cButtons[id] = button;
        cOrder.push_back(button);
    }
    layout->addLayout(row);
    cTabHost->setControlAfterPages(button(StimforgeDlg::kGenerateCommand));
    cTabHost->setLeaving([this](int tab) {
        if (cHandler)
            cHandler->tabChanging(tab);
    });
    cHelpOpener = [](const std::string& path, int) { openWithDesktop(path); };
    keepDialogSize();
}

BuilderWindow::~BuilderWindow() {
    // Closing the window moves the focus, and a control that loses it reports to its page: the pages
    // are cut off first.
    disconnectPages();
    if (cHandler)
        cHandler->windowDestroyed();
}

void BuilderWindow::disconnectPages() {
    for (int tab = 0; tab < cTabHost->count(); ++tab)
        cTabHost->page(tab)->disconnectPage();
}

bool BuilderWindow::dialogOpen() const {
    const QList<QDialog*> dialogs = findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    return std::any_of(dialogs.begin(), dialogs.end(),
                       [](const QDialog* dialog) { return dialog->isVisible(); });
}

std::unique_ptr<QWidget> BuilderWindow::takePageWindows() {
    std::unique_ptr<QWidget> tabs(cTabs);
    tabs->hide();
    tabs->setParent(nullptr);
    return tabs;
}

QPushButton* BuilderWindow::button(int commandId) const {
    auto it = cButtons.find(commandId);
    return it == cButtons.end() ? nullptr : it->second;
}

PageWindow* BuilderWindow::page(int tab) const {
    return cTabHost->page(tab);
}

PageSite* BuilderWindow::addPageWindow(int dialogId, const std::string& caption) {
    auto* page = new PageWindow(dialogId, caption, cTabs);
    cTabHost->AddPage(*page, cTabHost->count());
    return page;
}

int BuilderWindow::currentTab() const {
    return cTabHost->currentIndex();
}

void BuilderWindow::selectTab(int tab) {
    cTabHost->SelectPage(tab);
}

void BuilderWindow::closeParentWindow() {
    QWidget* top = window();
    QMetaObject::invokeMethod(top, &QWidget::close, Qt::QueuedConnection);
}

void BuilderWindow::showHelp(const std::string& path, int topic) {
    if (cHelpOpener)
        cHelpOpener(path, topic);
}

void BuilderWindow::finishEditing() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    // An editor hands its text to the page when it loses the focus, and a cell's editor closes then; the
    // focus comes back to where the user was, to the grid for a cell.
    QWidget* back = focus;
    for (QWidget* w = focus; w && w != this; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            back = view;
            break;
        }
    QPointer<QWidget> keep(back);
    focus->clearFocus();
    if (keep)
        keep->setFocus(Qt::OtherFocusReason);
}

void BuilderWindow::openWithDesktop(const std::string& path) {
    QString text = QString::fromStdString(path);
    QDesktopServices::openUrl(text.contains("://") ? QUrl(text) : QUrl::fromLocalFile(text));
}

bool BuilderWindow::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        fixParentFrame();
    const bool handled = QWidget::event(event);
    // The pages' needs may have changed (their least sizes follow their controls).
    if (event->type() == QEvent::LayoutRequest)
        keepDialogSize();
    return handled;
}

void BuilderWindow::keepDialogSize() {
    // The builder's dialog is its least size: 380 by 230 units, the tab control 366 by 190 of them.
    const DialogUnits du(*this);
    cTabs->setMinimumSize(cTabs->minimumSizeHint().expandedTo(du.size(366, 190)));
    setMinimumSize(layout()->totalMinimumSize().expandedTo(du.size(380, 230)));
}

void BuilderWindow::fixParentFrame() {
    QWidget* top = window();
    if (top == this)
        return;
    const bool shown = top->isVisible();
    top->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    if (top->layout())
        top->layout()->setSizeConstraint(QLayout::SetMinimumSize);
    if (shown)
        top->show();
}

bool BuilderWindow::focusNextPrevChild(bool next) {
    // The builder's order: the tab strip, the current page's controls, the buttons, and round again.
    QWidget* focus = QApplication::focusWidget();
    if (focus == cTabs->tabBar() && next && cTabHost->enterPage(true))
        return true;
    if (focus == button(StimforgeDlg::kGenerateCommand) && !next && cTabHost->enterPage(false))
        return true;
    auto at = std::find(cOrder.begin(), cOrder.end(), focus);
    if (at == cOrder.end())
        return QWidget::focusNextPrevChild(next);
    const size_t n = cOrder.size();
    size_t i = static_cast<size_t>(at - cOrder.begin());
    for (size_t step = 1; step < n; ++step) {
        QWidget* candidate = cOrder[next ? (i + step) % n : (i + n - step) % n];
        if (candidate->isEnabled() && candidate->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void BuilderWindow::keyPressEvent(QKeyEvent* event) {
    // The buttons stand beside the tab control, not in it: Ctrl+TAB pressed on them switches the page
    // as it does on the strip and in the pages.
    if (QtGrid::switchesThePage(*event)) {
        const int count = cTabHost->count();
        const int step = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
        if (count > 0)
            cTabHost->SelectPage((cTabHost->currentIndex() + step + count) % count);
        event->accept();
        return;
    }
    if (!cHandler) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Return on a button presses it; anywhere else it is the dialog's OK.
        auto* pressed = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (pressed && isAncestorOf(pressed))
            pressed->click();
        else
            cHandler->command(StimforgeDlg::kOkCommand);
        break;
    }
    case Qt::Key_Escape:
        cHandler->command(StimforgeDlg::kExitCommand);
        break;
    case Qt::Key_F1:
        cHandler->command(StimforgeDlg::kHelpCommand);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace stimforge
