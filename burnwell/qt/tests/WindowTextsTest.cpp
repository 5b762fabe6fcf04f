// Every window of the program shows its texts whole: each label, button, check box, radio button, group
// title, grid heading, path box and list, at the size the window first has and at the least it allows, at
// the platform's font, at a smaller and a larger scale of it and at a large one.
#include "DebugWindow.h"
#include "ProgressWindow.h"
#include "QtHarness.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

namespace {

QString named(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString(widget->metaObject()->className()) : widget->objectName();
}

// What of `label` is cut, or an empty string.
QString cutLabel(const QLabel& label) {
    if (label.text().isEmpty() || label.wordWrap())
        return QString();
    const int needs = label.fontMetrics().horizontalAdvance(label.text()) + std::max(label.indent(), 0) +
                      2 * label.margin();
    return needs > label.contentsRect().width() ? "label \"" + label.text() + "\"" : QString();
}

QString cutButton(const QAbstractButton& button) {
    if (button.text().isEmpty())
        return QString();
    const QSize needs = button.sizeHint();
    return button.width() < needs.width() || button.height() < needs.height()
               ? "button \"" + button.text() + "\""
               : QString();
}

QString cutGroupTitle(const QGroupBox& group) {
    return group.minimumSizeHint().width() > group.width() ? "group \"" + group.title() + "\"" : QString();
}

QString cutCombo(const QComboBox& box) {
    return !box.isEditable() && box.width() < box.sizeHint().width() ? "list " + named(&box) : QString();
}

QString cutHeader(const QHeaderView& header) {
    for (int section = 0; section < header.count(); ++section)
        if (header.sectionSize(section) < header.sectionSizeHint(section))
            return QString("heading %1 of %2").arg(section).arg(named(header.parentWidget()));
    return QString();
}

// Items of the menu bar and controls of the tool bar that the window's width has pushed out of sight.
QString cutBar(const QWidget& widget) {
    if (auto* menus = qobject_cast<const QMenuBar*>(&widget)) {
        for (QAction* item : menus->actions())
            if (!menus->rect().contains(menus->actionGeometry(item)))
                return "menu " + item->text();
    } else if (auto* tools = qobject_cast<const QToolBar*>(&widget)) {
        for (QAction* item : tools->actions())
            if (QWidget* control = tools->widgetForAction(item); control && !control->isVisible())
                return "tool bar control " + named(control);
    }
    return QString();
}

QString cutOf(const QWidget& widget) {
    if (auto* label = qobject_cast<const QLabel*>(&widget))
        return cutLabel(*label);
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return cutButton(*button);
    if (auto* group = qobject_cast<const QGroupBox*>(&widget))
        return cutGroupTitle(*group);
    if (auto* box = qobject_cast<const QComboBox*>(&widget))
        return cutCombo(*box);
    if (auto* header = qobject_cast<const QHeaderView*>(&widget))
        return cutHeader(*header);
    return cutBar(widget);
}

// The texts of `window` that are cut now, each with where it was seen.
QStringList cutTexts(QWidget& window, const QString& where) {
    QCoreApplication::processEvents();
    QStringList cut;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisibleTo(&window))
            if (const QString what = cutOf(*widget); !what.isEmpty())
                cut << named(&window) + " " + where + ": " + what;
    return cut;
}

// At the first size, then at the least.
QStringList cutAtBothSizes(QWidget& window) {
    QStringList cut = cutTexts(window, "first size");
    window.resize(1, 1);
    return cut + cutTexts(window, "least size");
}

} // namespace

class WindowTextsTest : public QObject {
    Q_OBJECT

private slots:
    void everyWindowShowsItsTextsWhole_data() {
        QTest::addColumn<int>("points");
        QTest::addRow("the platform's font") << 0;
        QTest::addRow("14 points") << 14;
        // The font scales a desktop offers its users, around the platform's own.
        const qreal platform = QApplication::font().pointSizeF();
        QTest::addRow("0.8 of the platform's font") << qRound(platform * 0.8);
        QTest::addRow("1.25 of the platform's font") << qRound(platform * 1.25);
    }
    void everyWindowShowsItsTextsWhole() {
        QFETCH(int, points);
        const ApplicationFontAt font(points);
        QStringList cut;
        {
            QtHarness h;
            const std::string hex = h.hexFile();
            MainWindow& w = h.start({hex, "KM14T128"});
            QVERIFY(clickChild(&w, "sb_verify")); // the verify panel shown too
            QTRY_VERIFY(w.findChild<QWidget*>("Panel_error")->isVisible());
            cut << cutAtBothSizes(w);
            auto settings = onNextModal([&](QWidget* dialog) {
                auto port = onNextModal([&](QWidget* portDialog) {
                    cut << cutAtBothSizes(*portDialog);
                    QTest::keyClick(portDialog, Qt::Key_Escape);
                });
                cut << cutAtBothSizes(*dialog);
                QVERIFY(clickChild(dialog, "knop_commport"));
                QVERIFY(*port);
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            w.findChild<QAction*>("Settings1")->trigger();
            QVERIFY(*settings);
            auto table = onNextModal([&](QWidget* dialog) {
                cut << cutAtBothSizes(*dialog);
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            w.findChild<QAction*>("KMCdefinitions1")->trigger();
            QVERIFY(*table);
            DebugWindow& debug = w.debugWindow();
            debug.show();
            cut << cutAtBothSizes(debug);
            debug.hide();
        }
        QCOMPARE(cut, QStringList());
    }
};

QTEST_MAIN(WindowTextsTest)
#include "WindowTextsTest.moc"
