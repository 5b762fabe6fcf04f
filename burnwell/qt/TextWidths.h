#pragma once
// The widths at which an edit box shows a text whole, so that a window can keep its paths readable.
#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

// The width at which `edit` draws `text` whole: the text, the edit's own margins and what its frame and the
// style take around them.
int lineEditWidthShowing(const QLineEdit& edit, const QString& text);
// The width at which the editable `box` draws `text` whole in its edit field, its arrow beside it.
int comboBoxWidthShowing(const QComboBox& box, const QString& text);
// `width`, at most two thirds of the screen of `widget`: a longer text scrolls in its box.
int boundedByScreen(const QWidget& widget, int width);
