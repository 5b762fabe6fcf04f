#pragma once
// A control that a command disables passes the focus on to the next one enabled; once it is enabled again
// the focus comes back to it, unless the user moved it meanwhile, so that the space bar runs the same
// command again instead of acting on the control that happened to follow.
#include <QPointer>
#include <QWidget>

#include <functional>

class FocusKeeper {
public:
    // Runs `change` (which enables and disables controls of `window`) and keeps the focus as above.
    void around(QWidget& window, const std::function<void()>& change);

private:
    QPointer<QWidget> cLost;
    QPointer<QWidget> cPassedTo;
};
