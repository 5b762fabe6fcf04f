#include "RepeatControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace stimforge {

RepeatControls::RepeatControls(QWidget& page, const QRect& check, const QRect& edit)
    : QObject(&page), cCheck(new QCheckBox("Repeat after", &page)), cEdit(new QLineEdit(&page)) {
    cCheck->setGeometry(check);
    cEdit->setGeometry(edit);
    auto* label = new QLabel("(decimal)", &page);
    label->move(edit.right() + 6, edit.top() + (edit.height() - label->sizeHint().height()) / 2);
    label->adjustSize();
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
    cShowing = true;
    cCheck->setChecked(checked);
    cEdit->setEnabled(checked);
    cEdit->setText(QString::fromStdString(text));
    cShowing = false;
}

} // namespace stimforge
