// The Register Injection and Register Trace pages as a user works them in the builder's window: the
// cells' editors and lists, and what the page, its workbook section and its TSL then hold.
#include "GridCellDelegate.h"
#include "MemoryHost.h"
#include "PageWindow.h"
#include "QtGrid.h"
#include "QtStimforgeDlg.h"
#include "QtUserActions.h"
#include "RegisterFilePage.h"

#include <QApplication>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

using namespace stimforge;

class RegisterFilePagesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<HelperScope> helpers;
    std::unique_ptr<QTemporaryDir> scratch;
    std::shared_ptr<MemoryStimCtrl> stim;
    std::shared_ptr<MemoryHost> host;
    std::unique_ptr<HostedStimforgeDlg> hosted;
    QtStimforgeDlg* control = nullptr;
    BuilderWindow* window = nullptr;

    QtGrid* grid(int tab) const {
        return window->page(tab)->qtGrid(tab == 3 ? RegisterInjectionPage::kGridId
                                                  : RegisterTracePage::kGridId);
    }
    RegisterFilePage& page(int tab) { return dynamic_cast<RegisterFilePage&>(control->core().page(tab)); }
    void ensureActive() {
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
    }
    void showTab(int tab) {
        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    }
    void click(QtGrid* g, int row, int column) {
        ensureActive();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(row, column).center());
        QCoreApplication::processEvents();
    }
    std::string section(int tab) {
        std::ostringstream out;
        page(tab).SaveSection(out);
        return out.str();
    }
    std::string tsl(int tab) {
        std::ostringstream out;
        page(tab).GenerateTsl(out, 1);
        return out.str();
    }

private Q_SLOTS:
    void init() {
        helpers = std::make_unique<HelperScope>();
        scratch = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", scratch->path().toUtf8());
        stim = std::make_shared<MemoryStimCtrl>();
        std::vector<StimSignal> all = {{"PORTB", 8}, {"TMR0", 8}, {"WREG", 8}};
        stim->setNames(0, std::vector<StimSignal>{{"PORTB", 8}, {"TMR0", 8}});
        stim->setNames(2, std::vector<StimSignal>{{"TMR0", 8}, {"WREG", 8}});
        stim->setNames(4, all);
        stim->setNames(1, std::vector<StimSignal>{{"PORTB", 8}, {"TMR0", 8}});
        stim->setNames(3, std::vector<StimSignal>{{"TMR0", 8}, {"WREG", 8}});
        stim->setNames(5, all);
        stim->setNames(14, all);
        for (const char* reg : {"PORTB", "TMR0", "WREG"})
            stim->setFieldType(reg, 120, 8);
        host = std::make_shared<MemoryHost>();
        host->symbols = {{"main", 1}, {"loop", 1}};
        host->projectFolder = scratch->path().toStdString();
        hosted = std::make_unique<HostedStimforgeDlg>(scratch->filePath("keystore").toStdString());
        control = &hosted->control();
        window = control->builderWindow();
        hosted->Initialize(host, stim);
        hosted->toolWindow().CheckDevice();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanup() {
        helpers.reset();
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scratch.reset();
    }

    // Opens the list editor of a cell (a click unless the cursor stands there, then F2 when the click did not
    // open it) and chooses the
    // item shown as `shown`.
    void choose(QtGrid* g, int row, int column, const QString& shown) {
        if (g->cursorRow() != row || g->cursorColumn() != column)
            click(g, row, column);
        if (!g->openEditor())
            QTest::keyClick(g, Qt::Key_F2);
        auto* combo = qobject_cast<GridListEditor*>(g->openEditor());
        QVERIFY2(combo, "no list editor");
        QCoreApplication::processEvents();
        combo->hidePopup();
        const int index = combo->findText(shown);
        QVERIFY(index >= 0);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        QCoreApplication::processEvents();
    }
    // A row of the page with the trigger "PC = " on the register TMR0, which takes either trigger.
    QtGrid* rowWaitingForTheProgramCounter(int tab) {
        showTab(tab);
        QtGrid* g = grid(tab);
        click(g, 1, RegisterFilePage::kLabel); // the first move below the last row makes a row
        choose(g, 1, RegisterFilePage::kRegister, "TMR0");
        choose(g, 1, RegisterFilePage::kTrigger, "PC = ");
        g->setText(1, RegisterFilePage::kFile, "data.txt");
        return g;
    }

    // The program counter of a row is one of the program's labels, chosen from the cell's list, or an
    // address typed into the cell, on a program that has labels too.
    void theProgramCounterIsALabelChosenOrAnAddressTyped_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("call");
        QTest::newRow("injection") << 3 << QString("triggerin(\"data.txt\", hex_mode, TMR0, %1, true);");
        QTest::newRow("trace") << 4 << QString("triggerout(\"data.txt\", hex_mode, TMR0, %1);");
    }
    void theProgramCounterIsALabelChosenOrAnAddressTyped() {
        QFETCH(int, tab);
        QFETCH(QString, call);
        QtGrid* g = rowWaitingForTheProgramCounter(tab);
        QCOMPARE(g->rowData(1), 1);

        click(g, 1, RegisterFilePage::kPcValue);
        QTest::keyClick(g, Qt::Key_1);
        QWidget* editor = g->openEditor();
        QVERIFY2(editor, "no editor");
        QTest::keyClicks(QApplication::focusWidget(), "a0");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(g->text(1, RegisterFilePage::kPcValue), std::string("1A0"));
        QVERIFY2(tsl(tab).find(call.arg("16#1A0#").toStdString()) != std::string::npos, tsl(tab).c_str());
        QVERIFY(section(tab).find("\nPC = \n1A0\ndata.txt\n") != std::string::npos);

        // The cell's list still offers the labels, and an address stands there in full when it opens.
        QTest::keyClick(g, Qt::Key_F2);
        auto* combo = qobject_cast<GridListEditor*>(g->openEditor());
        QVERIFY2(combo, "no list editor");
        QCOMPARE(combo->currentText(), QString("1A0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(g->text(1, RegisterFilePage::kPcValue), std::string("1A0"));
        choose(g, 1, RegisterFilePage::kPcValue, "loop");
        QCOMPARE(g->text(1, RegisterFilePage::kPcValue), std::string("loop"));
        QVERIFY2(tsl(tab).find(call.arg("loop").toStdString()) != std::string::npos, tsl(tab).c_str());
    }

    // An address typed into the program counter's cell is taken and normalised however the edit ends:
    // Return stays in the cell, TAB goes on to the file, a click elsewhere goes where it was made.
    void aTypedAddressIsTakenHoweverTheEditEnds_data() {
        QTest::addColumn<int>("ending");
        QTest::addColumn<int>("column");
        QTest::newRow("Return") << 0 << int(RegisterFilePage::kPcValue);
        QTest::newRow("TAB") << 1 << int(RegisterFilePage::kFile);
        QTest::newRow("a click on the label") << 2 << int(RegisterFilePage::kLabel);
    }
    void aTypedAddressIsTakenHoweverTheEditEnds() {
        QFETCH(int, ending);
        QFETCH(int, column);
        QtGrid* g = rowWaitingForTheProgramCounter(3);
        click(g, 1, RegisterFilePage::kPcValue);
        QTest::keyClick(g, Qt::Key_2);
        QTest::keyClicks(QApplication::focusWidget(), "b");
        if (ending == 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (ending == 1)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            click(g, 1, RegisterFilePage::kLabel);
        QCoreApplication::processEvents();
        QVERIFY(!g->isEditing());
        QCOMPARE(g->text(1, RegisterFilePage::kPcValue), std::string("02B"));
        QCOMPARE(g->cursorRow(), 1);
        QCOMPARE(g->cursorColumn(), column);
        QVERIFY(page(3).modified());
    }
};

QTEST_MAIN(RegisterFilePagesTest)
#include "RegisterFilePagesTest.moc"
