/*
 * Shows tips in a parentless QLabel and works in global screen coordinates throughout. The caller
 * asks for the pointer, the page's rectangle and the width of a text, works out a place from them
 * and passes it to show.
 */
#include "QtTooltipWindow.h"

#include <QCursor>
#include <QWidget>

namespace stimforge {

QtTooltipWindow::QtTooltipWindow(QWidget& page) : cPage(page), cTip(std::make_unique<QLabel>()) {
    // Input passes through to the page, so a tip under the pointer does not take its mouse events.
    cTip->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    cTip->setForegroundRole(QPalette::ToolTipText);
    cTip->setBackgroundRole(QPalette::ToolTipBase);
    cTip->setAutoFillBackground(true);
    cTip->setMargin(2);
    cTip->hide();
}

QtTooltipWindow::~QtTooltipWindow() = default;

ScreenPoint QtTooltipWindow::pointer() {
    QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

ScreenRect QtTooltipWindow::pageRect() {
    QPoint topLeft = cPage.mapToGlobal(QPoint(0, 0));
    // Right and bottom are exclusive: a 300 x 200 page at (100, 50) gives 100, 50, 400, 250.
    return {topLeft.x(), topLeft.y(), topLeft.x() + cPage.width(), topLeft.y() + cPage.height()};
}

int QtTooltipWindow::tipWidth(const std::string& text) {
    return cTip->fontMetrics().horizontalAdvance(QString::fromStdString(text)) + 2 * cTip->margin() + 2;
}

void QtTooltipWindow::show(const std::string& text, int x, int y) {
    // Set even when empty, so shownText does not return the previous tip.
    cTip->setText(QString::fromStdString(text));
    // A column without a tip shows nothing: an empty label would be a blank box under the pointer.
    if (text.empty()) {
        cTip->hide();
        return;
    }
    cTip->adjustSize();
    cTip->move(x, y);
    cTip->show();
}

void QtTooltipWindow::hide() {
    cTip->hide();
}

bool QtTooltipWindow::visible() {
    return cTip->isVisible();
}

QString QtTooltipWindow::shownText() const {
    return cTip->text();
}

} // namespace stimforge
