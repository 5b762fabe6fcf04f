#pragma once
// The tracking tooltip of one grid: a small tip window that the grid's GridTooltip places and fills.
#include "PageViews.h"

#include <QLabel>
#include <QPointer>

#include <memory>

namespace stimforge {

class QtTooltipWindow : public TooltipWindow {
public:
    // `page` is the window tips are shown over.
    explicit QtTooltipWindow(QWidget& page);
    ~QtTooltipWindow() override;

    ScreenPoint pointer() override;
    ScreenRect pageRect() override;
    int tipWidth(const std::string& text) override;
    void show(const std::string& text, int x, int y) override;
    void hide() override;
    bool visible() override;
    QString shownText() const;

private:
    QWidget& cPage;
    std::unique_ptr<QLabel> cTip;
};

} // namespace stimforge
