// An edit the user starts and then abandons, on every page of the builder: whichever way it started (a
// typed character, F2, Return, a click into the cell) and whichever way it was left
// without a value (Escape, another window taking the focus, Ctrl+TAB to the next page, Save by its
// mnemonic), the cell, the workbook and the TSL stay exactly as they were before the edit.
#include "AdvancedPinRegPage.h"
#include "BuilderFixture.h"
#include "ClockStimulusPage.h"
#include "PinRegActionsPage.h"
#include "QtGrid.h"
#include "QtUserActions.h"
#include "RegisterFilePage.h"
#include "TslFile.h"
#include "Workbook.h"

#include <QFile>

#include <sstream>

using namespace stimforge;
using stimforge::testing::BuilderFixture;
using stimforge::testing::waitForMnemonicClick;

namespace {

// The fixture's workbook with rows on the Register Injection and Trace pages: one with its placeholders,
// one with a label and a comment of its own.
std::string workbookWithFilePages() {
    std::string text = stimforge::testing::kFilledWorkbook;
    text += "## STIMULUSFILE\n"
            "(optional)\nTMR0\nPC = \nmain\ndata.txt\nHex\nYes\n(optional)\n--\n"
            "inj\nPORTB\nDemand\n\nmore.txt\nRaw\nNo\nnote\n--\n"
            "&\n"
            "## RESPONSEFILE\n"
            "(optional)\nTMR0\nPC = \nloop\nout.txt\nHex\n(optional)\n--\n"
            "trc\nPORTB\nDemand\n\nall.txt\nDec\nreads\n--\n"
            "&\n";
    return text;
}

enum class Start { TypedKey, F2, Return, ClickInto };
enum class End { Escape, OtherWindow, NextPage, SaveMnemonic, Nothing };

} // namespace

class AbandonedEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BuilderFixture> builder;

    QtGrid* grid(int tab, int id) const { return builder->page(tab)->qtGrid(id); }
    std::string workbookText() const { return Workbook(builder->control().core()).workbookText(); }
    std::string testbench() const {
        std::ostringstream out;
        TslGenerator(builder->control().core()).WriteTestbench(out, 0);
        return out.str();
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QCoreApplication::processEvents();
    }

    void start(QtGrid* g, int row, int column, Start how) {
        const QPoint centre = g->cellRect(row, column).center();
        switch (how) {
        case Start::TypedKey:
            QTest::keyClick(g, Qt::Key_X);
            break;
        case Start::F2:
            QTest::keyClick(g, Qt::Key_F2);
            break;
        case Start::Return:
            QTest::keyClick(g, Qt::Key_Return);
            break;
        case Start::ClickInto:
            // From the cell on its right (or left), so that the click moves the cursor into it.
            g->selectCell(row, column + 1 < g->columns() - 1 ? column + 1 : column - 1);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            break;
        }
        QCoreApplication::processEvents();
    }

    void end(End how) {
        switch (how) {
        case End::Escape:
            press(Qt::Key_Escape);
            break;
        case End::OtherWindow: {
            QWidget other;
            other.resize(120, 80);
            other.show();
            QVERIFY(activate(&other));
            QCoreApplication::processEvents();
            break;
        }
        case End::NextPage:
            press(Qt::Key_Tab, Qt::ControlModifier);
            break;
        case End::SaveMnemonic:
            QTest::keyClick(builder->window(), Qt::Key_S, Qt::AltModifier);
            QVERIFY(waitForMnemonicClick(builder->window()));
            break;
        case End::Nothing:
            break;
        }
    }

private Q_SLOTS:
    void init() {
        builder = std::make_unique<BuilderFixture>();
        QVERIFY(builder->shown());
        Workbook workbook(builder->control().core());
        QVERIFY(workbook.LoadWorkbookText(builder->control().core().workbookPath(), workbookWithFilePages()));
    }
    void cleanup() { builder.reset(); }

private:
    // The cells of pages `firstTab` to `lastTab`, each with every way of starting and abandoning an edit.
    static void addCases(int firstTab, int lastTab) {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("gridId");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("startHow");
        QTest::addColumn<int>("endHow");
        struct Cell {
            const char* name;
            int tab;
            int gridId;
            int row;
            int column;
        };
        const Cell cells[] = {
            {"actions: a value", 0, PinRegActionsPage::kActionsGridId, 2, 1},
            {"actions: an empty time", 0, PinRegActionsPage::kActionsGridId, 3, 0},
            {"actions: an empty value", 0, PinRegActionsPage::kActionsGridId, 3, 2},
            {"triggers: an empty delay", 1, AdvancedPinRegPage::kTriggersGridId, 1, 3},
            {"conditions: a comment", 1, AdvancedPinRegPage::kConditionsGridId, 1, 7},
            {"clock: a label", 2, ClockStimulusPage::kGridId, 1, 0},
            {"clock: an empty comment", 2, ClockStimulusPage::kGridId, 2, 7},
            {"injection: an optional label", 3, RegisterInjectionPage::kGridId, 1, 0},
            {"injection: an optional comment", 3, RegisterInjectionPage::kGridId, 1, 7},
            {"injection: a label", 3, RegisterInjectionPage::kGridId, 2, 0},
            {"injection: a program counter", 3, RegisterInjectionPage::kGridId, 1, 3},
            {"injection: a register list", 3, RegisterInjectionPage::kGridId, 2, 1},
            {"injection: a format list", 3, RegisterInjectionPage::kGridId, 1, 6},
            {"trace: an optional label", 4, RegisterTracePage::kGridId, 1, 0},
            {"trace: an optional comment", 4, RegisterTracePage::kGridId, 1, 6},
            {"trace: a comment", 4, RegisterTracePage::kGridId, 2, 6},
        };
        struct Way {
            const char* name;
            Start start;
            End end;
        };
        const Way ways[] = {
            {"typed, Escape", Start::TypedKey, End::Escape},
            {"F2, Escape", Start::F2, End::Escape},
            {"Return, Escape", Start::Return, End::Escape},
            {"F2, another window", Start::F2, End::OtherWindow},
            {"F2, next page", Start::F2, End::NextPage},
            {"Return, Save by mnemonic", Start::Return, End::SaveMnemonic},
            {"clicked into", Start::ClickInto, End::Nothing},
            {"clicked into, Save by mnemonic", Start::ClickInto, End::SaveMnemonic},
        };
        for (const Cell& c : cells)
            for (const Way& w : ways)
                if (c.tab >= firstTab && c.tab <= lastTab)
                    QTest::addRow("%s; %s", c.name, w.name)
                        << c.tab << c.gridId << c.row << c.column << int(w.start) << int(w.end);
    }
    void check() {
        QFETCH(int, tab);
        QFETCH(int, gridId);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, startHow);
        QFETCH(int, endHow);
        builder->window()->selectTab(tab);
        QtGrid* g = grid(tab, gridId);
        g->setFocus();
        g->selectCell(row, column);
        QCoreApplication::processEvents();
        const std::string cellBefore = g->text(row, column);
        const int dataBefore = g->rowData(row);
        const std::string saved = workbookText();
        const std::string tsl = testbench();

        start(g, row, column, Start(startHow));
        // A click into a cell asks the page and waits for a key; every other start opens the editor.
        QCOMPARE(g->isEditing(), Start(startHow) != Start::ClickInto);
        end(End(endHow));

        QCOMPARE(g->isEditing(), false);
        QCOMPARE(g->text(row, column), cellBefore);
        QCOMPARE(g->rowData(row), dataBefore);
        QCOMPARE(workbookText(), saved);
        QCOMPARE(testbench(), tsl);
        if (End(endHow) == End::SaveMnemonic) {
            QFile file(QString::fromStdString(builder->control().core().workbookPath()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().toStdString(), saved);
        }
    }

private Q_SLOTS:
    // Two halves, each its own test in the suite.
    void onTheFirstThreePages_data() { addCases(0, 2); }
    void onTheFirstThreePages() { check(); }
    void onTheFilePages_data() { addCases(3, 4); }
    void onTheFilePages() { check(); }
};

QTEST_MAIN(AbandonedEditTest)
#include "AbandonedEditTest.moc"
