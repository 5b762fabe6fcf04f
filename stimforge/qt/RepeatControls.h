#pragma once
// The Pin / Register Actions page's "Repeat after" check box with its edit and "(decimal)" label.
#include "PageViews.h"

#include <QObject>
#include <QRect>

class QCheckBox;
class QLineEdit;
class QWidget;

namespace stimforge {

class RepeatControls : public QObject, public RepeatView {
    Q_OBJECT
public:
    // The check box at `check`, the edit at `edit` and the label after it (pixels).
    RepeatControls(QWidget& page, const QRect& check, const QRect& edit);

    QCheckBox* checkBox() const { return cCheck; }
    QLineEdit* edit() const { return cEdit; }

    void setHandler(RepeatHandler* handler) override { cHandler = handler; }
    void showRepeat(bool checked, const std::string& text) override;

private:
    QCheckBox* cCheck;
    QLineEdit* cEdit;
    RepeatHandler* cHandler = nullptr;
    bool cShowing = false;
};

} // namespace stimforge
