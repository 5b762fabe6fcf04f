// The builder's layout as a user sees it: at the window's least size and larger, no text of a page is cut
// (grid cells, buttons, labels, list items) and no control is smaller than its dialog makes it; a larger
// window gives the pages and their grids the room.
#include "BuilderFixture.h"
#include "ClockConditionGroups.h"
#include "DialogUnits.h"
#include "GridCellDelegate.h"
#include "PinRegActionsPage.h"
#include "QtGrid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>

using namespace stimforge;
using stimforge::testing::BuilderFixture;

namespace {

// The room a combo box gives its text.
int textRoomOf(const QComboBox& box) {
    // initFrom() fills in only the general widget state, so the two combo box settings that shape
    // the edit field are copied by hand. Without them the style would measure a default box and
    // the width could differ from the one on screen.
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.frame = box.hasFrame();
    return box.style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box)
        .width();
}

// What of the page's texts does not fit, one line each; empty when all fit.
QStringList cutTexts(QWidget& page) {
    // Collects every misfit instead of stopping at the first, so a failed comparison with an empty
    // list prints all of them at once.
    QStringList cut;
    for (QtGrid* grid : page.findChildren<QtGrid*>()) {
        for (int r = 0; r < grid->rows(); ++r) {
            for (int c = 0; c < grid->columns(); ++c) {
                const QModelIndex index = grid->model()->index(r, c);
                // An empty cell is skipped because its size hint can still exceed a narrow column,
                // though no text is lost.
                if (index.data().toString().isEmpty())
                    continue;
                // Only widths are compared, and an exact fit passes. The hint comes from the
                // view's delegate, so the delegate's own margins count as needed room.
                if (grid->cellRect(r, c).width() < grid->sizeHintForIndex(index).width())
                    cut << grid->objectName() + ": " + index.data().toString();
            }
        }
    }
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        // Asks whether the widget would show if the page did, so hidden controls are left out
        // whether or not the page itself is on the screen.
        if (!widget->isVisibleTo(&page))
            continue;
        // Buttons and labels share no base class with a text() method, which is why the text is
        // read through the property system.
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget)) {
            if (widget->width() < widget->sizeHint().width())
                cut << widget->metaObject()->className() + QString(": ") +
                           widget->property("text").toString();
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // All items are measured, not just the current one, since a later choice must fit the
            // closed box as well.
            for (int i = 0; i < box->count(); ++i)
                if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > textRoomOf(*box))
                    cut << box->objectName() + ": " + box->itemText(i);
        }
    }
    return cut;
}

} // namespace

// Measures a real builder window. A test selects a tab, sizes the window with showAt(), then reads
// widget geometry, in that order. Qt Test calls init() and cleanup() around each data row, so no
// row inherits another's size or tab.
class BuilderLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BuilderFixture> builder;

    BuilderWindow* window() const { return builder->window(); }
    // Handles the pending events before returning, because layouts react to a resize through
    // events and geometry read earlier could be stale.
    void showAt(const QSize& size) {
        window()->resize(size);
        QCoreApplication::processEvents();
    }
    // Takes the larger value per dimension: a hint of 700 x 400 with a set minimum of 720 x 380
    // gives 720 x 400. It is computed anew on each call.
    QSize leastSize() const { return window()->minimumSizeHint().expandedTo(window()->minimumSize()); }

private Q_SLOTS:
    void init() {
        builder = std::make_unique<BuilderFixture>();
        QVERIFY(builder->shown());
    }
    // Also called by hand in the font test; resetting an empty pointer does nothing, so a repeated
    // call does no harm.
    void cleanup() { builder.reset(); }

    void noTextIsCutAtTheLeastSizeOrLarger_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("larger");
        const char* const names[] = {"Pin / Register Actions", "Advanced Pin / Register", "Clock Stimulus",
                                     "Register Injection", "Register Trace"};
        for (int tab = 0; tab < 5; ++tab) {
            QTest::addRow("%s, least", names[tab]) << tab << 0;
            QTest::addRow("%s, larger", names[tab]) << tab << 300;
        }
    }
    void noTextIsCutAtTheLeastSizeOrLarger() {
        QFETCH(int, tab);
        QFETCH(int, larger);
        window()->selectTab(tab);
        // The "larger" rows add 300 pixels to the width and 150 to the height; the "least" rows
        // add nothing.
        showAt(leastSize() + QSize(larger, larger / 2));
        QCOMPARE(cutTexts(*builder->page(tab)), QStringList());
        // Direct children are the builder's own push buttons. Those nested in the page are already
        // measured by cutTexts().
        for (QAbstractButton* button : window()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    }

    // A smaller or a larger font than the desktop's: at the window's least size the tab strip shows every
    // tab whole, without scroll arrows, and no text of a page or of the builder is cut.
    void noTextIsCutAtTheLeastSizeWithAnotherFont_data() {
        QTest::addColumn<double>("scale");
        QTest::newRow("smaller") << 0.8;
        QTest::newRow("a little smaller") << 0.9;
        QTest::newRow("larger") << 1.25;
    }
    void noTextIsCutAtTheLeastSizeWithAnotherFont() {
        QFETCH(double, scale);
        // The builder made by init() is dropped first, so that the one measured is built entirely
        // under the scaled font.
        cleanup();
        const QFont desktop = QApplication::font();
        QFont font = desktop;
        // A 10 point desktop font becomes 8 points at 0.8 and 12.5 at 1.25.
        font.setPointSizeF(desktop.pointSizeF() * scale);
        QApplication::setFont(font);
        init();
        showAt(leastSize());
        QTabBar* strip = window()->tabWidget()->tabBar();
        // Findings are gathered and compared only at the end: a failing QCOMPARE returns at once,
        // which would leave the scaled font set for the tests that follow.
        QStringList cut;
        for (int tab = 0; tab < strip->count(); ++tab) {
            // A strip that has to scroll places some tabs outside its own rectangle, so
            // containment detects that; the width check catches shortened tab texts.
            const QRect shown = strip->tabRect(tab);
            if (!strip->rect().contains(shown) ||
                shown.width() < strip->fontMetrics().horizontalAdvance(strip->tabText(tab)))
                cut << "tab: " + strip->tabText(tab);
        }
        for (QAbstractButton* button : window()->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->width() < button->sizeHint().width())
                cut << "button: " + button->text();
        for (int tab = 0; tab < strip->count(); ++tab) {
            window()->selectTab(tab);
            QCoreApplication::processEvents();
            cut << cutTexts(*builder->page(tab));
        }
        // The builder goes before the desktop font returns, and a fresh one is built under that
        // font, so the state after the comparison is the usual one.
        cleanup();
        QApplication::setFont(desktop);
        init();
        QCOMPARE(cut, QStringList());
    }

    void theTimeUnitsListShowsItsItemsWhole() {
        showAt(leastSize());
        QtGrid* units = builder->page(0)->qtGrid(PinRegActionsPage::kUnitsGridId);
        units->setFocus();
        units->selectCell(0, 1);
        QTest::keyClick(units, Qt::Key_F2);
        auto* editor = qobject_cast<GridListEditor*>(units->openEditor());
        QVERIFY(editor);
        QCOMPARE(editor->currentText(), QString("Instruction Cycles"));
        for (int i = 0; i < editor->count(); ++i)
            QVERIFY2(editor->fontMetrics().horizontalAdvance(editor->itemText(i)) <= textRoomOf(*editor),
                     qPrintable(editor->itemText(i)));
        // The editor is a child of the viewport, so both rectangles use the same coordinates; any
        // part outside would be clipped.
        QVERIFY(units->viewport()->rect().contains(editor->geometry()));
        units->closeEdit();
    }

    void controlsKeepTheirDialogSizesAtTheLeastSize_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("dialogSize");
        QTest::newRow("builder") << 0 << "builder" << QSize(380, 230);
        QTest::newRow("tab control") << 0 << "id356" << QSize(366, 190);
        QTest::newRow("page") << 0 << "page" << QSize(360, 180);
        QTest::newRow("time units") << 0 << "grid545" << QSize(79, 13);
        QTest::newRow("repeat value") << 0 << "id243" << QSize(34, 12);
        QTest::newRow("actions") << 0 << "grid524" << QSize(346, 149);
        QTest::newRow("triggers") << 1 << "grid540" << QSize(339, 64);
        QTest::newRow("conditions") << 1 << "grid542" << QSize(339, 64);
        QTest::newRow("clock page") << 2 << "page" << QSize(360, 181);
        QTest::newRow("clocks") << 2 << "grid507" << QSize(346, 79);
        QTest::newRow("injections") << 3 << "grid506" << QSize(346, 166);
        QTest::newRow("traces") << 4 << "grid531" << QSize(346, 166);
    }
    void controlsKeepTheirDialogSizesAtTheLeastSize() {
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(QSize, dialogSize);
        window()->selectTab(tab);
        showAt(leastSize());
        PageWindow* page = builder->page(tab);
        // "page" and "builder" are keywords of the data table, not object names. Other names are
        // searched from the window, since the tab control lies outside the page.
        QWidget* control = name == "page"      ? page
                           : name == "builder" ? static_cast<QWidget*>(window())
                                               : window()->findChild<QWidget*>(name);
        QVERIFY(control);
        // The table holds dialog units, which are converted to pixels through the page, even for
        // the builder and the tab control.
        const DialogUnits units(*page);
        QVERIFY2(control->width() >= units.x(dialogSize.width()),
                 qPrintable(QString::number(control->width())));
        QVERIFY2(control->height() >= units.y(dialogSize.height()),
                 qPrintable(QString::number(control->height())));
    }

    void aLargerWindowGivesThePagesAndTheirGridsTheRoom_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        // The share of the extra width and height the control grows by, and moves down by, in percent.
        QTest::addColumn<int>("growX");
        QTest::addColumn<int>("growY");
        QTest::addColumn<int>("moveY");
        QTest::newRow("actions") << 0 << "grid524" << 100 << 100 << 0;
        QTest::newRow("time units") << 0 << "grid545" << 0 << 0 << 0;
        // The two grids of this page share the extra height. With 200 pixels more, each grows by
        // 100, and the lower one also moves down by 100.
        QTest::newRow("triggers") << 1 << "grid540" << 100 << 50 << 0;
        QTest::newRow("conditions") << 1 << "grid542" << 100 << 50 << 50;
        QTest::newRow("clocks") << 2 << "grid507" << 100 << 100 << 0;
        QTest::newRow("clock groups") << 2 << "id481" << 50 << 0 << 100;
        QTest::newRow("injections") << 3 << "grid506" << 100 << 100 << 0;
        QTest::newRow("traces") << 4 << "grid531" << 100 << 100 << 0;
    }
    void aLargerWindowGivesThePagesAndTheirGridsTheRoom() {
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(int, growX);
        QFETCH(int, growY);
        QFETCH(int, moveY);
        window()->selectTab(tab);
        PageWindow* page = builder->page(tab);
        QWidget* found = page->findChild<QWidget*>(name);
        QVERIFY(found);
        // A radio button stands for its group.
        QWidget* control = qobject_cast<QAbstractButton*>(found) ? found->parentWidget() : found;
        showAt(leastSize());
        const QRect least = control->geometry();
        const QSize pageLeast = page->size();
        showAt(leastSize() + QSize(400, 200));
        // Growth is measured on the page itself, so the shares do not depend on what the window's
        // frame and buttons take.
        const QSize extra = page->size() - pageLeast;
        // Guards the checks below: if the page had not grown, the expected changes would all be
        // zero and a fixed layout would pass.
        QVERIFY(extra.width() >= 390 && extra.height() >= 190);
        const QRect larger = control->geometry();
        // Two pixels of slack absorb integer division and uneven splits: half of 199 is computed
        // as 99, while a layout may give 100.
        auto near = [](int actual, int wanted) { return std::abs(actual - wanted) <= 2; };
        QVERIFY2(near(larger.width() - least.width(), extra.width() * growX / 100),
                 qPrintable(QString::number(larger.width())));
        QVERIFY2(near(larger.height() - least.height(), extra.height() * growY / 100),
                 qPrintable(QString::number(larger.height())));
        QVERIFY2(near(larger.top() - least.top(), extra.height() * moveY / 100),
                 qPrintable(QString::number(larger.top())));
        // Made small again, the window gives the room back.
        showAt(leastSize());
        // Compared without slack, so a layout that drifts by one pixel on the way back fails.
        QCOMPARE(control->geometry(), least);
    }
};

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is declared in a source file.
QTEST_MAIN(BuilderLayoutTest)
#include "BuilderLayoutTest.moc"
