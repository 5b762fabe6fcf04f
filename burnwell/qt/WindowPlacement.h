#pragma once
// The places of the windows that the settings keep: the top-left corner of the frame, restored where the
// user can reach it.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The frame of `size` at `topLeft`, cut to the available area of the screen that holds `topLeft` (or
// else of `window`'s screen) and moved inside it: a place saved on a screen that is gone, or a damaged
// settings file, must not leave a window out of reach or larger than any screen.
QRect keptOnScreen(const QPoint& topLeft, const QSize& size, const QWidget& window);

// Puts the window's frame at `topLeft`. Once a window is shown, a plain move places its client area
// there on some window systems, so that a place read back from the frame would drift at every start.
void moveFrameTo(QWidget& window, const QPoint& topLeft);
