#include "QtStimforgeDlg.h"

#include "SignalPicker.h"
#include "StimulusPage.h"

namespace stimforge {

namespace {

// Pages kept past their window: they go before their windows, as they let go of their grids.
class RetiredPages : public QObject {
public:
    RetiredPages(std::vector<std::unique_ptr<StimulusPage>> pages, std::unique_ptr<QWidget> windows)
        : cWindows(std::move(windows)), cPages(std::move(pages)) {}
    ~RetiredPages() override { cPages.clear(); }

private:
    std::unique_ptr<QWidget> cWindows;
    std::vector<std::unique_ptr<StimulusPage>> cPages;
};

} // namespace

QtControlParts::QtControlParts() : cWindow(new BuilderWindow) {
    cMessages.setOwner(cWindow);
    cFiles.setOwner(cWindow);
    cPicker.setOwner(cWindow);
}

QtControlParts::~QtControlParts() {
    // Made without a parent; a host that took it as a child may have destroyed it already.
    delete cWindow.data();
}

QtStimforgeDlg::QtStimforgeDlg(std::string keyStorePath)
    : StimforgeDlg(UiServices{cMessages, cFiles, cPicker, cClock}, *cWindow, std::move(keyStorePath)) {
    cWindow->setHandler(this);
    cPicker.setHelp([this] { showHelpTopic(SignalPicker::kHelpTopic); });
}

QtStimforgeDlg::~QtStimforgeDlg() {
    // The host is letting go of the control: no call back to it, and the pages go while their grids
    // are still there.
    SetCloseCallback(nullptr);
    delete cRetiredPages.data();
    if (cWindow) {
        cWindow->setHandler(nullptr);
        cWindow->disconnectPages();
    }
}

void QtStimforgeDlg::windowDestroyed() {
    // A dialog of the builder ends with its window, and the code that opened it (a page's, under it a
    // grid's) goes on once it returned: the pages and their windows go from the event loop after that.
    if (cWindow && cWindow->dialogOpen()) {
        cRetiredPages = new RetiredPages(core().takePages(), cWindow->takePageWindows());
        cRetiredPages->deleteLater();
    }
    StimforgeDlg::windowDestroyed();
}

} // namespace stimforge
