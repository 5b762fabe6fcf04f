/*
 * Works out how wide a box must be by measuring what its style takes at the present size: the
 * whole width less the text field, added to the width of the text. The result holds for the
 * widget's current font and style.
 */
#include "TextWidths.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// A line edit keeps 2 pixels on each side of its text inside the style's contents, and room for the cursor.
constexpr int EditsOwnMargins = 2 * 2 + 1;

int textWidth(const QLineEdit& edit, const QString& text) {
    const QMargins margins = edit.textMargins();
    return edit.fontMetrics().horizontalAdvance(text) + EditsOwnMargins + margins.left() + margins.right();
}

} // namespace

int lineEditWidthShowing(const QLineEdit& edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    // With an edit 200 wide and contents of 194, 6 go around; a text of 300 without text margins
    // then needs 300 + 5 + 6 = 311.
    const int around =
        edit.width() - edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).width();
    return textWidth(edit, text) + around;
}

int comboBoxWidthShowing(const QComboBox& box, const QString& text) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = true;
    option.rect = box.rect();
    const QRect field =
        box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    const int around = box.width() - field.width();
    // A box that is not editable has no line edit, so the bare text is measured.
    const int inField =
        box.lineEdit() ? textWidth(*box.lineEdit(), text) : box.fontMetrics().horizontalAdvance(text);
    return inField + around;
}

int boundedByScreen(const QWidget& widget, int width) {
    // The multiplication comes first, as 2 / 3 alone is 0 in integers: 1366 gives 910.
    if (const QScreen* screen = widget.screen())
        return std::min(width, screen->availableGeometry().width() * 2 / 3);
    return width;
}
