#pragma once
// Dialog units: a quarter of the font's average character width across, an eighth of its height down, so
// that windows laid out in them scale with the font as the dialogs they come from did.
#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace stimforge {

class DialogUnits {
public:
    explicit DialogUnits(const QWidget& widget) {
        QFontMetrics metrics(widget.font());
        cBaseX = metrics.horizontalAdvance(
                     QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                 52.0;
        cBaseY = metrics.height();
    }
    int x(int units) const { return static_cast<int>(units * cBaseX / 4 + 0.5); }
    int y(int units) const { return static_cast<int>(units * cBaseY / 8 + 0.5); }
    QRect rect(int left, int top, int width, int height) const {
        return QRect(x(left), y(top), x(width), y(height));
    }
    QSize size(int width, int height) const { return QSize(x(width), y(height)); }

private:
    double cBaseX = 6;
    double cBaseY = 13;
};

} // namespace stimforge
