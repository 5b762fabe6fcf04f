#pragma once
// The builder control's window: the tab host with the five pages and the row of buttons "&Generate TSL
// From Workbook", "&Delete Row", "&Save Workbook", "E&xit" and "&Help". Buttons, Return and Escape on
// the tab strip (OK and Exit) and F1 become the control's commands. The window is the control's view.
#include "ControlView.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QPushButton;
class QTabWidget;

namespace stimforge {

class PageTabHost;
class PageWindow;

// What the window tells the control.
class BuilderWindowHandler {
public:
    virtual ~BuilderWindowHandler() = default;
    virtual void command(int id) = 0;
    virtual void tabChanging(int leftTab) = 0;
    virtual void windowDestroyed() = 0;
};

class BuilderWindow : public QWidget, public ControlView {
    Q_OBJECT
public:
    explicit BuilderWindow(QWidget* parent = nullptr);
    ~BuilderWindow() override;

    void setHandler(BuilderWindowHandler* handler) { cHandler = handler; }
    PageTabHost& tabHost() { return *cTabHost; }
    QTabWidget* tabWidget() const { return cTabs; }
    QPushButton* button(int commandId) const;
    PageWindow* page(int tab) const;
    // The pages are going: their windows stop reaching them.
    void disconnectPages();
    // Whether one of the builder's modal dialogs (owned by this window) is open.
    bool dialogOpen() const;
    // Takes the tab control with the pages' windows out of this window, hidden, while the window is being
    // destroyed.
    std::unique_ptr<QWidget> takePageWindows();
    // How help documents are opened (the desktop's program for their type by default).
    void setHelpOpener(std::function<void(const std::string& path, int topic)> opener) {
        cHelpOpener = std::move(opener);
    }

    PageSite* addPageWindow(int dialogId, const std::string& caption) override;
    int currentTab() const override;
    void selectTab(int tab) override;
    void closeParentWindow() override;
    void showHelp(const std::string& path, int topic) override;
    void finishEditing() override;

    // Opens a help document with the desktop's program for its type.
    static void openWithDesktop(const std::string& path);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The window that takes the builder in is never smaller than the builder's dialog and has no maximise
    // box; made larger, it gives the pages the room.
    void fixParentFrame();
    // Keeps the window and its tab control no smaller than the builder's dialog and the pages need.
    void keepDialogSize();

    QTabWidget* cTabs;
    PageTabHost* cTabHost;
    std::map<int, QPushButton*> cButtons;
    // The builder's own controls in TAB order.
    std::vector<QWidget*> cOrder;
    BuilderWindowHandler* cHandler = nullptr;
    std::function<void(const std::string&, int)> cHelpOpener;
};

} // namespace stimforge
