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
    // Twips as the grids of those dialogs measured them: at 96 dpi a pixel is 15 twips and the dialog font's
    // average character 6 pixels, so 90 twips to an average character. Grid columns measured so keep their
    // proportions to the window, and the texts they were made for still fit.
    int xOfTwips(int twips) const { return static_cast<int>(twips * cBaseX / 90 + 0.5); }

private:
    double cBaseX = 6;
    double cBaseY = 13;
};

} // namespace stimforge
