#include "QtStimforgeDlg.h"

#include "SignalPicker.h"

namespace stimforge {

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
    if (cWindow) {
        cWindow->setHandler(nullptr);
        cWindow->disconnectPages();
    }
}

} // namespace stimforge
