#pragma once
// Dialog units: a quarter of the font's average character width across, an eighth of its height down. The
// pages and the builder are laid out in them, so that they grow with the user's font and the texts
// still fit.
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
    // The pages give their grid columns' widths in twips, 90 to an average character (15 twips to a pixel
    // at 96 dpi, a 6-pixel average character): counted so, the columns keep their proportions to the
    // layout in dialog units whatever the font.
    int xOfTwips(int twips) const { return static_cast<int>(twips * cBaseX / 90 + 0.5); }

private:
    double cBaseX = 6;
    double cBaseY = 13;
};

} // namespace stimforge
