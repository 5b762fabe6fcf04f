/*
 * Remembers across calls one disabled control and the control focused after it.
 */
#include "FocusKeeper.h"

void FocusKeeper::around(QWidget& window, const std::function<void()>& change) {
    QWidget* const had = window.focusWidget();
    change();
    if (cLost && cLost->isEnabled() && cLost->isVisible()) {
        // A focus moved elsewhere stays; the memory is cleared regardless.
        if (window.focusWidget() == cPassedTo)
            cLost->setFocus();
        cLost = nullptr;
        cPassedTo = nullptr;
    }
    if (had && !had->isEnabled()) {
        cLost = had;
        cPassedTo = window.focusWidget();
    }
}
