// Two builder controls on their real windows in one process, as an IDE shows them for two projects on two
// devices: an edit, a generation, a load and a dialog of one never reach the other, and one that goes
// leaves the other working.
#include "BuilderFixture.h"
#include "ComServer.h"
#include "PinRegActionsPage.h"
#include "QtGrid.h"
#include "QtUserActions.h"
#include "SignalPickerWindow.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace stimforge;
using namespace stimforge::testing;

namespace {

// A file that can't be opened reads as an empty string, so a check that some text is absent would
// pass on a missing file. The tests therefore pair each such check with one for text that must be
// there.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Opening for writing alone empties the file first. A failed open is passed over here and shows
// only later, when the loaded cells don't match.
void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

// One control with a simulator and a host of its own for a device, its workbook loaded when one is given.
struct Builder {
    // The simulator, host and callback are shared with the control, so the test can still read
    // captions and call counts from them. They are declared before the control and so are
    // destroyed after it.
    std::shared_ptr<MemoryStimCtrl> stim = std::make_shared<MemoryStimCtrl>();
    std::shared_ptr<MemoryHost> host = std::make_shared<MemoryHost>();
    std::shared_ptr<MemoryCallback> callback = std::make_shared<MemoryCallback>();
    std::unique_ptr<QtStimforgeDlg> control;
    // A guarded pointer that doesn't own the window: it turns null when the window goes, whether
    // the control or a test deletes it.
    QPointer<BuilderWindow> window;

    // The names, field types, device name and symbols are all set before the control sees the host
    // and simulator, since Initialize and CheckDevice are the calls that hand them over. Both
    // builders are given the same keystore path in the scratch folder.
    Builder(const QTemporaryDir& scratch, const std::string& device, std::vector<ProgramSymbol> symbols) {
        const std::vector<std::string> pins = {"RA0", "RA1", "RA2", "RB0", "RB1"};
        for (int kind : {6, 7, 8})
            stim->setNames(kind, pins);
        stim->setNames(14, std::vector<StimSignal>{{"PORTB", 8}, {"TMR0", 8}, {"OPTION", 8}});
        for (const char* reg : {"PORTB", "TMR0", "OPTION"})
            stim->setFieldType(reg, 120, 8);
        stim->setFieldType("RA0", 100, 1);
        stim->setFieldType("PORTB.RB", 101, 8);
        host->deviceName = device;
        host->symbols = std::move(symbols);
        control = std::make_unique<QtStimforgeDlg>(scratch.filePath("keystore").toStdString());
        window = control->builderWindow();
        control->SetCloseCallback(callback);
        control->Initialize(host, stim);
        control->CheckDevice();
    }
    // Mode 2 loads from the path the provider gives, while the saves further down pass mode 4 and
    // no provider. The provider lives on the stack, so it is good for this one call only.
    void load(const QString& path) {
        FixedPath provider(path.toStdString());
        control->SetWorkbookModeParam(2, &provider);
    }
    QtGrid* actions() const { return window->page(0)->qtGrid(PinRegActionsPage::kActionsGridId); }
    QString cell(int row, int column) const { return QString::fromStdString(actions()->text(row, column)); }
    // A failed QVERIFY returns from this helper alone: the failure is recorded, but the calling
    // test runs on.
    void show() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
};

} // namespace

// The test framework calls init and cleanup around each test function and again for each data row,
// so every case starts with two new controls and unedited workbooks.
class TwoBuildersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HelperScope> helpers;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<Builder> a;
    std::unique_ptr<Builder> b;
    QString workbookA;
    QString workbookB;

    // Clicks a cell of a builder's grid and types into it, leaving the editor open.
    static void typeWithoutReturn(Builder& builder, int row, int column, const QString& text) {
        QVERIFY(activate(builder.window));
        QtGrid* g = builder.actions();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(row, column).center());
        QWidget* editor = g->openEditor();
        // A first click may only select the cell. Then the first character goes to the grid, which
        // opens the editor, and the editor is found as the focus widget. With "3C" the 3 opens it
        // and the C is typed into it. The text must not be empty, as its first character is always
        // read.
        if (!editor) {
            QTest::keyClick(g, text[0].toLatin1());
            editor = QApplication::focusWidget();
        } else {
            QTest::keyClick(editor, text[0].toLatin1());
        }
        QVERIFY2(qobject_cast<QLineEdit*>(editor), "no line editor");
        QTest::keyClicks(editor, text.mid(1));
    }

private Q_SLOTS:
    void init() {
        helpers = std::make_unique<HelperScope>();
        scratch = std::make_unique<QTemporaryDir>();
        // Set before the controls are created, so that configuration looked up under this variable
        // lands in the scratch folder and not in the user's own.
        qputenv("XDG_CONFIG_HOME", scratch->path().toUtf8());
        workbookA = scratch->filePath("a.swk");
        workbookB = scratch->filePath("b.swk");
        writeFile(workbookA, kFilledWorkbook);
        // The second project's device is another; its workbook names it and has other values.
        writeFile(workbookB,
                  QString(kFilledWorkbook).replace("QVF381", "QVF628").replace("\n10\n01\n", "\n20\n7F\n"));
        // The symbol blink is in both programs, while main is only in the first and tick only in
        // the second, so a lookup of main tells whose catalog answered.
        a = std::make_unique<Builder>(*scratch, "QVF381",
                                      std::vector<ProgramSymbol>{{"main", 1}, {"loop", 1}, {"blink", 1}});
        b = std::make_unique<Builder>(*scratch, "QVF628",
                                      std::vector<ProgramSymbol>{{"blink", 1}, {"tick", 1}});
    }
    // A test may have released a builder already; resetting an empty pointer does nothing. The
    // scratch folder goes last because the builders' workbooks and keystore path lie in it.
    void cleanup() {
        helpers.reset();
        a.reset();
        b.reset();
        scratch.reset();
    }

    void eachShowsItsOwnWorkbook() {
        a->load(workbookA);
        b->load(workbookB);
        a->show();
        b->show();
        QCOMPARE(a->cell(2, 1), QString("01"));
        QCOMPARE(b->cell(2, 1), QString("7F"));
        QCOMPARE(a->control->core().workbookPath(), workbookA.toStdString());
        QCOMPARE(b->control->core().workbookPath(), workbookB.toStdString());
        QCOMPARE(a->host->captions.back(), StimforgeDlg::shortenCaption(workbookA.toStdString()));
        QCOMPARE(b->host->captions.back(), StimforgeDlg::shortenCaption(workbookB.toStdString()));
        QVERIFY(a->control->core().catalog().IsProgramSymbol("main"));
        QVERIFY(!b->control->core().catalog().IsProgramSymbol("main"));
    }

    // An edit left open in one builder while the user goes over to the other is part of the first one's
    // workbook when its host saves it, and the other's save holds only its own.
    void anEditLeftOpenInOneIsSavedWithItWhenTheOtherWasUsed() {
        a->load(workbookA);
        b->load(workbookB);
        a->show();
        b->show();
        typeWithoutReturn(*a, 2, 1, "3C");
        // No Return was typed, so the 3C is still in an open editor when the other window is
        // activated and its tab clicked, as a user would do it.
        QVERIFY(activate(b->window));
        QTabBar* bar = b->window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        a->control->SetWorkbookModeParam(4, nullptr);
        b->control->SetWorkbookModeParam(4, nullptr);
        // Only the second value of the pair may differ: 10 stays and 01 has become 3C. Without the
        // open edit being taken in by the save, the file would still hold 01.
        QVERIFY2(readFile(workbookA).contains("\n10\n3C\n"), qPrintable(readFile(workbookA)));
        QVERIFY2(readFile(workbookB).contains("\n20\n7F\n"), qPrintable(readFile(workbookB)));
        QVERIFY(!readFile(workbookB).contains("3C"));
        QVERIFY(readFile(workbookB).contains("## DEVICE:  QVF628"));
    }

    // The first builder's TSL dialog is open while the host loads the second one's workbook.
    void oneGeneratesWhileTheOtherLoads() {
        a->load(workbookA);
        a->show();
        b->show();
        const QString tsl = scratch->filePath("a.tsl");
        Builder* other = b.get();
        const QString loaded = workbookB;
        // The handler is armed before the click that opens the dialog, because that click doesn't
        // return until the dialog closes. The second workbook is thus loaded in the middle of the
        // first builder's generation.
        std::shared_ptr<bool> chosen = onNextModal<QFileDialog>([other, loaded, tsl](QFileDialog* dialog) {
            other->load(loaded);
            QVERIFY(chooseInFileDialog(dialog, tsl));
        });
        QVERIFY(activate(a->window));
        QTest::mouseClick(a->window->button(StimforgeDlg::kGenerateCommand), Qt::LeftButton);
        // Without this check the test could go on although no dialog had appeared and the handler
        // had never run.
        QVERIFY(*chosen);
        const QString text = readFile(tsl);
        QVERIFY2(text.contains("configuration for \"qvf381\" is"), qPrintable(text));
        // The cell's hex 01 is written as eight binary digits, the field having been declared 8
        // wide. A 7F anywhere in the text would have come from the other builder.
        QVERIFY2(text.contains("PORTB.RB <= B\"00000001\";"), qPrintable(text));
        QVERIFY(!text.contains("7F"));
        QCOMPARE(b->cell(2, 1), QString("7F"));
        QCOMPARE(b->control->core().workbookPath(), workbookB.toStdString());
        QVERIFY(b->control->core().tslPath() != tsl.toStdString());
    }

    // The host lets one control go while the other's question or picker is open: the other's dialog
    // still answers, and that builder goes on with its own data.
    void oneGoesUnderTheOthersDialog_data() {
        QTest::addColumn<bool>("underPicker");
        QTest::addColumn<bool>("windowFirst");
        QTest::newRow("save question, the control released") << false << false;
        QTest::newRow("save question, its window destroyed first") << false << true;
        QTest::newRow("signal picker, the control released") << true << false;
        QTest::newRow("signal picker, its window destroyed first") << true << true;
    }
    void oneGoesUnderTheOthersDialog() {
        QFETCH(bool, underPicker);
        QFETCH(bool, windowFirst);
        // Both controls are alive.
        const long both = ServerCounts::liveObjects();
        a->load(workbookA);
        b->load(workbookB);
        a->show();
        b->show();
        std::unique_ptr<Builder>& gone = b;
        // Deleting the window first clears the guarded pointer, and the control is then released
        // with its window already gone. The reference is to b itself, so b is empty afterwards.
        auto release = [&gone, windowFirst] {
            if (windowFirst)
                delete gone->window.data();
            gone.reset();
        };
        std::shared_ptr<bool> acted;
        if (underPicker) {
            // The other builder is released before the picker is used, so the search, the
            // selection and both button clicks run with only the first one alive.
            acted = onNextModal<SignalPickerWindow>([release](SignalPickerWindow* picker) {
                release();
                QList<QListWidgetItem*> found =
                    picker->availableList()->findItems("OPTION", Qt::MatchExactly);
                QVERIFY(!found.isEmpty());
                found.first()->setSelected(true);
                picker->button(SignalPickerWindow::kAddButton)->click();
                picker->button(1)->click();
            });
            // The header cell of the page's add column opens the picker, so its column is asked
            // from the page and not fixed in the test.
            auto& page = dynamic_cast<PinRegActionsPage&>(a->control->core().page(0));
            QVERIFY(activate(a->window));
            QTest::mouseClick(a->actions()->viewport(), Qt::LeftButton, {},
                              a->actions()->cellRect(0, page.addColumn()).center());
        } else {
            acted = onNextModal<QMessageBox>([release](QMessageBox* box) {
                release();
                // Answering No lets the first builder exit without saving, which the single close
                // callback and the emptied pages confirm below.
                box->button(QMessageBox::No)->click();
            });
            QVERIFY(activate(a->window));
            QTest::mouseClick(a->window->button(StimforgeDlg::kExitCommand), Qt::LeftButton);
        }
        QVERIFY(*acted);
        QVERIFY(!b);
        QCOMPARE(ServerCounts::liveObjects(), both - 1);
        // Objects handed to deleteLater are destroyed now, so that a late deletion that harms the
        // remaining builder shows in the checks that follow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (underPicker) {
            QCOMPARE(a->cell(0, 3), QString("OPTION"));
            QCOMPARE(a->cell(2, 1), QString("01"));
            QCOMPARE(a->callback->calls, 0);
        } else {
            QCOMPARE(a->callback->calls, 1);
            QVERIFY(!a->control->core().anyPageHasData());
        }
        // The released builder's workbook must still equal, character for character, what init
        // wrote: going away is no save.
        QCOMPARE(readFile(workbookB),
                 QString(kFilledWorkbook).replace("QVF381", "QVF628").replace("\n10\n01\n", "\n20\n7F\n"));
        // The count falls by exactly one for each control released, so an object kept alive by a
        // leftover reference would show here.
        a.reset();
        QCOMPARE(ServerCounts::liveObjects(), both - 2);
    }
};

// Supplies a main that creates the QApplication the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TwoBuildersTest)
#include "TwoBuildersTest.moc"
