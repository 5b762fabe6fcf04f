/*
 * Fits a window's rectangle to a screen and puts a window's frame at a given point.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QRect keptOnScreen(const QPoint& topLeft, const QSize& size, const QWidget& window) {
    QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = window.screen();
    if (!screen)
        return QRect(topLeft, size);
    const QRect area = screen->availableGeometry();
    const QSize kept = size.boundedTo(area.size()).expandedTo(QSize(1, 1));
    // The size was cut first, so the upper bound is not below the lower, as clamp requires: 800
    // wide on an area from 0 to 1919 starts at 1120 at most.
    const int left = std::clamp(topLeft.x(), area.left(), area.left() + area.width() - kept.width());
    const int top = std::clamp(topLeft.y(), area.top(), area.top() + area.height() - kept.height());
    return QRect(QPoint(left, top), kept);
}

void moveFrameTo(QWidget& window, const QPoint& topLeft) {
    if (QWindow* handle = window.windowHandle())
        handle->setFramePosition(topLeft);
    else
        window.move(topLeft);
}
