#pragma once
// The Pin / Register Actions page's "Repeat after" check box with its edit and "(decimal)" label. The page
// window places them.
#include "PageViews.h"

#include <QObject>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace stimforge {

class RepeatControls : public QObject, public RepeatView {
    Q_OBJECT
public:
    // Makes the controls as children of `page`, in TAB order.
    explicit RepeatControls(QWidget& page);

    QCheckBox* checkBox() const { return cCheck; }
    QLineEdit* edit() const { return cEdit; }
    QLabel* label() const { return cLabel; }

    void setHandler(RepeatHandler* handler) override { cHandler = handler; }
    void showRepeat(bool checked, const std::string& text) override;

private:
    QCheckBox* cCheck;
    QLineEdit* cEdit;
    QLabel* cLabel;
    RepeatHandler* cHandler = nullptr;
    bool cShowing = false;
};

} // namespace stimforge
