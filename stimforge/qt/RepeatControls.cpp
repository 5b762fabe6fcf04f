/*
 * Carries the repeat setting between a check box with its edit and a RepeatHandler. User actions
 * go out to the handler, and showRepeat brings the resulting state back without echoing it.
 */
#include "RepeatControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace stimforge {

RepeatControls::RepeatControls(QWidget& page)
    : QObject(&page), cCheck(new QCheckBox("Repeat after", &page)), cEdit(new QLineEdit(&page)),
      cLabel(new QLabel("(decimal)", &page)) {
    cCheck->setObjectName(QStringLiteral("id547"));
    cEdit->setObjectName(QStringLiteral("id243"));
    connect(cCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (cHandler && !cShowing)
            cHandler->repeatToggled(on);
    });
    connect(cEdit, &QLineEdit::editingFinished, this, [this] {
        if (cHandler && !cShowing)
            cHandler->repeatEditLeft(cEdit->text().toStdString());
    });
}

void RepeatControls::showRepeat(bool checked, const std::string& text) {
    // Disabling an edit that has the focus can emit editingFinished; the flag keeps that from
    // reaching the handler as user input.
    cShowing = true;
    cCheck->setChecked(checked);
    cEdit->setEnabled(checked);
    cEdit->setText(QString::fromStdString(text));
    cShowing = false;
}

} // namespace stimforge
