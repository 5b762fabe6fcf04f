// The grid tooltip on the screen: after the mouse rests over a cell, the column's tip shows below the
// pointer and inside the page, and a column without a tip shows nothing at all.
#include "GridTooltip.h"
#include "QtTimers.h"
#include "QtTooltipWindow.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace stimforge;

namespace {

// Stands in for the page, passing its timer ticks on.
struct Page : TimerTarget {
    GridTooltip* tip = nullptr;
    void onTimer(int id) override { tip->OnTimer(id); }
};

// The tip windows on the screen.
QList<QLabel*> shownTips() {
    QList<QLabel*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible())
            shown << label;
    return shown;
}

} // namespace

class TooltipWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aTipShowsItsTextInsideThePageOrNothing_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("pointerX");
        QTest::addColumn<QString>("shown");
        // The page spans x 100 to 499.
        QTest::newRow("hex, mid-page") << 2 << 150 << "hex";
        QTest::newRow("hex, at the right edge") << 2 << 498 << "hex";
        QTest::newRow("a long tip at the right edge") << 1 << 490 << "binary or hex, as the radix label";
        QTest::newRow("no tip, mid-page") << 0 << 150 << "";
        QTest::newRow("no tip, at the right edge") << 0 << 499 << "";
    }
    void aTipShowsItsTextInsideThePageOrNothing() {
        QFETCH(int, column);
        QFETCH(int, pointerX);
        QFETCH(QString, shown);
        QWidget page;
        page.setGeometry(100, 100, 400, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QtTooltipWindow window(page);
        QtTimers timers;
        Page owner;
        GridTooltip tip(window, timers, owner);
        owner.tip = &tip;
        tip.SetColumnTips("EMPTY_TIP|binary or hex, as the radix label|hex|");
        QCursor::setPos(pointerX, 200);
        tip.OnMouse(0, pointerX - 100, 100, 1, column);
        // The tip's display time starts once it is (or would be) shown.
        QTRY_VERIFY_WITH_TIMEOUT(timers.running(owner, tip.tickTimerId()), 3000);
        const QList<QLabel*> tips = shownTips();
        if (shown.isEmpty()) {
            QVERIFY2(tips.isEmpty(), "an empty box shows where the column has no tip");
            QVERIFY(!window.visible());
            return;
        }
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips[0]->text(), shown);
        QCOMPARE(window.shownText(), shown);
        const QRect at = tips[0]->geometry();
        QCOMPARE(at.top(), 220);
        QVERIFY2(at.left() >= 100 && at.right() <= 499,
                 qPrintable(QStringLiteral("%1 to %2").arg(at.left()).arg(at.right())));
        QVERIFY(at.left() <= pointerX);
        tip.Hide();
        QVERIFY(shownTips().isEmpty());
    }
};

QTEST_MAIN(TooltipWindowTest)
#include "TooltipWindowTest.moc"
