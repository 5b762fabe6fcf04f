// The builder control on its real widgets, driven with the mouse and the keyboard as a user drives it:
// tabs, typing into cells, lists, the signal picker, the Clock page's groups, save, load and generate
// through the file dialogs, message boxes, and the mnemonics.
#include "AdvancedPinRegPage.h"
#include "AdvancedPinRegTexts.h"
#include "ClockConditionGroups.h"
#include "ClockStimulusPage.h"
#include "ComServer.h"
#include "GridCellDelegate.h"
#include "MemoryControlView.h"
#include "MemoryHost.h"
#include "PageTabHost.h"
#include "PageWindow.h"
#include "PinRegActionsPage.h"
#include "QtGrid.h"
#include "QtStimforgeDlg.h"
#include "QtTooltipWindow.h"
#include "QtUserActions.h"
#include "RegisterFilePage.h"
#include "RepeatControls.h"
#include "SharedTexts.h"
#include "SignalPickerWindow.h"
#include "StimforgeDlg.h"
#include "StreamHeader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using namespace stimforge;

namespace {

QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void fillStimCtrl(MemoryStimCtrl& stim) {
    const std::vector<std::string> pins = {"RA0", "RA1", "RA2", "RB0", "RB1"};
    stim.setNames(7, pins);
    stim.setNames(6, pins);
    stim.setNames(8, pins);
    stim.setNames(14, std::vector<StimSignal>{{"PORTB", 8}, {"TMR0", 8}, {"OPTION", 8}});
    stim.setNames(10, std::vector<StimSignal>{{"OPTION.PS", 3}});
    for (const char* reg : {"PORTB", "TMR0", "OPTION"})
        stim.setFieldType(reg, 120, 8);
    stim.setFieldType("OPTION.PS", 101, 3);
    for (const char* word : {"process", "begin", "end", "wait"})
        stim.addReservedWord(word);
}

// A host's close callback that lets go of the control (as a host does once the builder closed), then
// counts the call. The control holds it alone.
class ReleasingCallback : public Callback {
public:
    ReleasingCallback(std::function<void()> release, std::shared_ptr<int> calls)
        : cRelease(std::move(release)), cCalls(std::move(calls)) {}
    void DoCallback() override {
        if (cRelease)
            std::exchange(cRelease, nullptr)();
        ++*cCalls;
    }

private:
    std::function<void()> cRelease;
    std::shared_ptr<int> cCalls;
};

// Whether a window of the builder is left anywhere.
bool builderWindowsLeft() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<BuilderWindow*>(top) || !top->findChildren<PageWindow*>().isEmpty())
            return true;
    return false;
}

// The services of the host the control calls, each of which may be where the host lets go of it.
enum class Service {
    DeviceInfo,
    Caption,
    ModifiedFlag,
    ProgramSymbols,
    StimNames,
    Subscribe,
    Unsubscribe,
    ProjectInterface,
    ReadStream,
    WriteStream,
    ProjectFolder,
    ReservedWord,
    FieldType
};

// Lets go of the control the first time the chosen service is called, once it is armed.
struct ReleaseAt {
    Service service = Service::DeviceInfo;
    std::function<void()> letGo;
    // The services called after the host let go of the control.
    int callsAfter = 0;
    bool released = false;

    void called(Service which) {
        if (released)
            ++callsAfter;
        if (which != service || !letGo)
            return;
        released = true;
        std::exchange(letGo, nullptr)();
    }
};

class ReleasingHost : public MemoryHost {
public:
    explicit ReleasingHost(std::shared_ptr<ReleaseAt> release) : cRelease(std::move(release)) {}
    std::unique_ptr<DeviceInfo> deviceInfo() override {
        std::unique_ptr<DeviceInfo> info = MemoryHost::deviceInfo();
        cRelease->called(Service::DeviceInfo);
        return info;
    }
    std::unique_ptr<ProgramSymbolEnum> programSymbols() override {
        std::unique_ptr<ProgramSymbolEnum> symbols = MemoryHost::programSymbols();
        cRelease->called(Service::ProgramSymbols);
        return symbols;
    }
    HResult setCaption(CloseQuery* query, const std::string& caption) override {
        queries.push_back(query);
        HResult result = MemoryHost::setCaption(query, caption);
        cRelease->called(Service::Caption);
        return result;
    }
    void setModified(bool modified) override {
        MemoryHost::setModified(modified);
        cRelease->called(Service::ModifiedFlag);
    }
    HResult closeWindow(CloseQuery* query) override {
        queries.push_back(query);
        return MemoryHost::closeWindow(query);
    }
    HResult passRecord(CloseQuery* query, void* record) override {
        queries.push_back(query);
        return MemoryHost::passRecord(query, record);
    }
    std::optional<std::string> projectDirectory() override {
        std::optional<std::string> folder = MemoryHost::projectDirectory();
        cRelease->called(Service::ProjectFolder);
        return folder;
    }

    // The close queries the host was handed, one for each caption, close and record.
    std::vector<CloseQuery*> queries;

private:
    std::shared_ptr<ReleaseAt> cRelease;
};

class ReleasingStimCtrl : public MemoryStimCtrl {
public:
    explicit ReleasingStimCtrl(std::shared_ptr<ReleaseAt> release) : cRelease(std::move(release)) {}
    std::unique_ptr<StimSignalEnum> GetStimNames(int idType) override {
        std::unique_ptr<StimSignalEnum> names = MemoryStimCtrl::GetStimNames(idType);
        cRelease->called(Service::StimNames);
        return names;
    }
    bool IsTSLReservedWord(const std::string& token) override {
        bool reserved = MemoryStimCtrl::IsTSLReservedWord(token);
        cRelease->called(Service::ReservedWord);
        return reserved;
    }
    std::optional<SfrFieldType> GetSFRFieldType(const std::string& name) override {
        std::optional<SfrFieldType> field = MemoryStimCtrl::GetSFRFieldType(name);
        cRelease->called(Service::FieldType);
        return field;
    }

private:
    std::shared_ptr<ReleaseAt> cRelease;
};

class ReleasingSource : public MemoryNotificationSource {
public:
    explicit ReleasingSource(std::shared_ptr<ReleaseAt> release) : cRelease(std::move(release)) {}
    HResult subscribe(EventSink& sink) override {
        HResult result = MemoryNotificationSource::subscribe(sink);
        cRelease->called(Service::Subscribe);
        return result;
    }
    HResult unsubscribe(EventSink& sink) override {
        HResult result = MemoryNotificationSource::unsubscribe(sink);
        cRelease->called(Service::Unsubscribe);
        return result;
    }

private:
    std::shared_ptr<ReleaseAt> cRelease;
};

class ReleasingSite : public MemoryToolWindowSite {
public:
    ReleasingSite(std::shared_ptr<ReleaseAt> release, std::shared_ptr<MemoryHost> host)
        : cRelease(std::move(release)) {
        source = std::make_shared<ReleasingSource>(cRelease);
        project = std::move(host);
    }
    std::shared_ptr<HostServices> projectInterface() override {
        std::shared_ptr<HostServices> found = MemoryToolWindowSite::projectInterface();
        cRelease->called(Service::ProjectInterface);
        return found;
    }

private:
    std::shared_ptr<ReleaseAt> cRelease;
};

class ReleasingStorage : public MemoryStorage {
public:
    explicit ReleasingStorage(std::shared_ptr<ReleaseAt> release) : cRelease(std::move(release)) {}
    std::optional<std::string> readStream(const std::string& name, size_t limit) override {
        std::optional<std::string> bytes = MemoryStorage::readStream(name, limit);
        cRelease->called(Service::ReadStream);
        return bytes;
    }
    bool writeStream(const std::string& name, const std::string& bytes) override {
        bool written = MemoryStorage::writeStream(name, bytes);
        cRelease->called(Service::WriteStream);
        return written;
    }

private:
    std::shared_ptr<ReleaseAt> cRelease;
};

} // namespace

class BuilderWindowTest : public QObject {
    Q_OBJECT

    // The helpers' timers of a test function go with it.
    std::unique_ptr<HelperScope> helpers;
    std::unique_ptr<QTemporaryDir> scratch;
    // Where the host lets go of the control inside a service, when a test arms it.
    std::shared_ptr<ReleaseAt> release;
    std::shared_ptr<MemoryStimCtrl> stim;
    std::shared_ptr<MemoryHost> host;
    // The control as the host holds it, and the builder control inside.
    std::unique_ptr<HostedStimforgeDlg> hosted;
    QtStimforgeDlg* control = nullptr;
    BuilderWindow* window = nullptr;

    QString inScratch(const QString& name) const { return scratch->filePath(name); }
    PageWindow* page(int tab) const { return window->page(tab); }
    QtGrid* grid(int tab, int id) const { return page(tab)->qtGrid(id); }
    QtGrid* actions() const { return grid(0, PinRegActionsPage::kActionsGridId); }

    // A modal dialog that closed leaves the builder to be activated again, as the desktop does.
    void ensureActive() {
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
    }
    void click(QtGrid* g, int row, int column) {
        ensureActive();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(row, column).center());
    }
    // Clicks a cell and types into it: the first key opens the editor, Return ends it.
    void typeInto(QtGrid* g, int row, int column, const QString& text) {
        click(g, row, column);
        // A page may have opened the editor at once; else the first key opens it.
        QWidget* editor = g->openEditor();
        QString rest = text;
        if (!editor) {
            QTest::keyClick(g, text[0].toLatin1());
            editor = QApplication::focusWidget();
            rest = text.mid(1);
        }
        QVERIFY2(qobject_cast<QLineEdit*>(editor), "no line editor");
        QTest::keyClicks(editor, rest);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Clicks a cell and types into it, leaving its editor open as a user who has not yet pressed Return.
    void typeWithoutReturn(QtGrid* g, int row, int column, const QString& text) {
        click(g, row, column);
        QTest::keyClick(g, text[0].toLatin1());
        QWidget* editor = QApplication::focusWidget();
        QVERIFY2(qobject_cast<QLineEdit*>(editor), "no line editor");
        QTest::keyClicks(editor, text.mid(1));
        QVERIFY(g->openEditor());
    }
    // Chooses the item shown as `shown` from the list editor that is open.
    void chooseFromOpenList(QtGrid* g, const QString& shown) {
        auto* combo = qobject_cast<GridListEditor*>(g->openEditor());
        QVERIFY2(combo, "no list editor");
        int index = combo->findText(shown);
        QVERIFY(index >= 0);
        // A list opened at once shows its popup from the event queue; the user picks from it.
        QCoreApplication::processEvents();
        combo->hidePopup();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        QCoreApplication::processEvents();
    }
    // Opens the picker from the add column's header and adds the signals in this order.
    void pickSignals(const QStringList& names) {
        onNextModal<SignalPickerWindow>([names](SignalPickerWindow* picker) {
            for (const QString& name : names) {
                QList<QListWidgetItem*> found = picker->availableList()->findItems(name, Qt::MatchExactly);
                if (found.isEmpty())
                    continue;
                picker->availableList()->clearSelection();
                found.first()->setSelected(true);
                picker->button(SignalPickerWindow::kAddButton)->click();
            }
            picker->button(1)->click();
        });
        auto& pinPage = dynamic_cast<PinRegActionsPage&>(control->core().page(0));
        click(actions(), 0, pinPage.addColumn());
    }
    // Presses the first signal header of the Advanced page's triggers, which opens its signal picker.
    void pressAdvancedPagesSignalHeader() {
        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QtGrid* triggers = grid(1, AdvancedPinRegPage::kTriggersGridId);
        ensureActive();
        QTest::mousePress(triggers->viewport(), Qt::LeftButton, {},
                          triggers->cellRect(0, AdvancedPinRegPage::TriggerColumn::FirstSignal).center());
    }
    // The Advanced page shown with a condition on a register in its first row.
    void showRegisterCondition() {
        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QtGrid* conditions = grid(1, AdvancedPinRegPage::kConditionsGridId);
        conditions->setText(1, AdvancedPinRegPage::ConditionColumn::SignalType, advanced::kSfr);
        conditions->setText(1, AdvancedPinRegPage::ConditionColumn::Signal, "TMR0");
    }
    // The mouse comes to the value of that condition, whose tip tells the register's radix.
    void moveOverConditionValue() {
        QtGrid* conditions = grid(1, AdvancedPinRegPage::kConditionsGridId);
        const QPoint at = conditions->cellRect(1, AdvancedPinRegPage::ConditionColumn::Value).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(conditions->viewport()->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(conditions->viewport(), &move);
    }
    enum class PageDialog { Picker, File, CheckedLabel };
    // Opens one of the pages' own dialogs as a user does: the signal picker from the add column, the file
    // dialog from a file cell's button, or the check of a label typed on the Register Injection page.
    // Nothing is sent to the grid once the dialog opened: the window (with the grid) may be gone when it
    // returns.
    void openPagesDialog(PageDialog which, const QString& label) {
        if (which == PageDialog::Picker) {
            auto& pinPage = dynamic_cast<PinRegActionsPage&>(control->core().page(0));
            ensureActive();
            QTest::mousePress(actions()->viewport(), Qt::LeftButton, {},
                              actions()->cellRect(0, pinPage.addColumn()).center());
            return;
        }
        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        QtGrid* files = grid(3, RegisterInjectionPage::kGridId);
        click(files, 1, RegisterFilePage::kLabel); // the first move below the last row makes a row
        if (which == PageDialog::File) {
            ensureActive();
            QTest::mousePress(files->viewport(), Qt::LeftButton, {},
                              files->buttonRect(1, RegisterFilePage::kFile).center());
            return;
        }
        typeWithoutReturn(files, 1, RegisterFilePage::kLabel, label);
        // The editor hands its text to the grid from the event queue.
        QTest::keyClick(files->openEditor(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // The dialogs open when the host lets go of the control: the builder's and the pages' own.
    enum class Opening {
        ExitQuestion,
        ResetQuestion,
        DetachQuestion,
        DeviceQuestion,
        HostSaveQuestion,
        SaveDialog,
        PagesPicker,
        PagesFile,
        PagesCheck
    };
    void open(Opening which, const QString& label) {
        switch (which) {
        case Opening::ExitQuestion:
            window->button(StimforgeDlg::kExitCommand)->click();
            return;
        case Opening::ResetQuestion:
            hosted->SetWorkbookModeParam(0, nullptr);
            return;
        case Opening::DetachQuestion:
            hosted->toolWindow().Detach();
            return;
        case Opening::DeviceQuestion:
            host->deviceName = "QVF382";
            hosted->toolWindow().CheckDevice();
            return;
        case Opening::HostSaveQuestion: {
            MemoryStorage storage;
            hosted->persistence().Save(&storage, true);
            return;
        }
        case Opening::SaveDialog:
            window->button(StimforgeDlg::kSaveCommand)->click();
            return;
        case Opening::PagesPicker:
            return openPagesDialog(PageDialog::Picker, label);
        case Opening::PagesFile:
            return openPagesDialog(PageDialog::File, label);
        case Opening::PagesCheck:
            return openPagesDialog(PageDialog::CheckedLabel, label);
        }
    }
    // The host's calls into the control, each calling a service of the host that may let go of it, and
    // the user's acts on a page's grid, where the page calls the host's services itself.
    enum class HostCall {
        CheckDevice,
        DeviceChange,
        LoadStream,
        SaveStream,
        Attach,
        Detach,
        QueryClose,
        Event,
        Initialize,
        FileButton,
        PinPagePicker,
        AdvancedPagePicker,
        LabelTyped,
        ValueTyped,
        ConditionValueHovered
    };
    // How the builder closes when the host lets go of it in its close callback.
    enum class Closing { ExitButton, ExitRequest, WindowDestroyed, WindowDestroyedUnderPicker };
    void fillPinPage() {
        pickSignals({"TMR0", "RA0"});
        typeInto(actions(), 2, 0, "10");
        typeInto(actions(), 2, 1, "5a");
        typeInto(actions(), 2, 2, "1");
    }

private Q_SLOTS:

    void init() {
        helpers = std::make_unique<HelperScope>();
        scratch = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", scratch->path().toUtf8());
        release = std::make_shared<ReleaseAt>();
        stim = std::make_shared<ReleasingStimCtrl>(release);
        fillStimCtrl(*stim);
        host = std::make_shared<ReleasingHost>(release);
        host->symbols = {{"main", 1}, {"loop", 1}};
        hosted = std::make_unique<HostedStimforgeDlg>(inScratch("keystore").toStdString());
        control = &hosted->control();
        window = control->builderWindow();
        QCOMPARE(hosted->Initialize(host, stim), hresult::ok);
        QCOMPARE(hosted->toolWindow().CheckDevice(), hresult::ok);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanup() {
        helpers.reset();
        hosted.reset();
        control = nullptr;
        // A control let go of under one of its dialogs goes from the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scratch.reset();
    }

    void theWindowHoldsThePagesAsTabsAndTheButtons() {
        QTabWidget* tabs = window->tabWidget();
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->tabText(0), QString("Pin / Register Actions"));
        QCOMPARE(tabs->tabText(1), QString("Advanced Pin / Register"));
        QCOMPARE(tabs->tabText(2), QString("Clock Stimulus"));
        QCOMPARE(tabs->tabText(3), QString("Register Injection"));
        QCOMPARE(tabs->tabText(4), QString("Register Trace"));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(window->button(StimforgeDlg::kGenerateCommand)->text(),
                 QString("&Generate TSL From Workbook"));
        QCOMPARE(window->button(StimforgeDlg::kDeleteRowCommand)->text(), QString("&Delete Row"));
        QCOMPARE(window->button(StimforgeDlg::kSaveCommand)->text(), QString("&Save Workbook"));
        QCOMPARE(window->button(StimforgeDlg::kExitCommand)->text(), QString("E&xit"));
        QCOMPARE(window->button(StimforgeDlg::kHelpCommand)->text(), QString("&Help"));
        QCOMPARE(actions()->text(0, 0), std::string("Time"));
        QVERIFY(page(0)->isVisible());
        QVERIFY(!page(1)->isVisible());
    }

    void choosingATabShowsItsPageAndStopsTheTooltipsOfTheOneLeft() {
        QtTooltipWindow* tip = page(0)->qtTooltip(PinRegActionsPage::kActionsGridId);
        QVERIFY(tip);
        tip->show("decimal", 10, 10);
        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(window->currentTab(), 1);
        QVERIFY(page(1)->isVisible());
        QVERIFY(!page(0)->isVisible());
        QVERIFY(!tip->visible());
        QCOMPARE(page(1)->pos(), page(0)->pos());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(bar));
    }

    void aTipShowsWhenTheMouseRestsOverACell() {
        QtGrid* g = actions();
        QtTooltipWindow* tip = page(0)->qtTooltip(PinRegActionsPage::kActionsGridId);
        const QPoint at = g->cellRect(2, 0).center();
        QCursor::setPos(g->viewport()->mapToGlobal(at));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(g->viewport()->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &move);
        QVERIFY(!tip->visible());
        QTRY_VERIFY_WITH_TIMEOUT(tip->visible(), 3000);
        QCOMPARE(tip->shownText(), QString("decimal"));
        // A press hides it.
        QTest::mousePress(g->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!tip->visible());
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, at);
    }

    void signalsArePickedAndValuesTypedIntoThePinPage() {
        fillPinPage();
        QCOMPARE(actions()->text(0, 1), std::string("TMR0"));
        QCOMPARE(actions()->text(0, 2), std::string("RA0"));
        QCOMPARE(actions()->text(0, 3), std::string("Click here to Add Signals"));
        QCOMPARE(actions()->text(1, 1), std::string("(hex)"));
        QCOMPARE(actions()->text(2, 1), std::string("5A"));
        QCOMPARE(actions()->text(2, 2), std::string("1"));
        QVERIFY(control->core().anyPageHasData());
    }

    void theTimeUnitIsChosenFromItsList() {
        QtGrid* units = grid(0, PinRegActionsPage::kUnitsGridId);
        click(units, 0, 1);
        QTest::keyClick(units, Qt::Key_F2);
        chooseFromOpenList(units, "milliseconds");
        QCOMPARE(units->text(0, 1), std::string("ms"));
        auto& pinPage = dynamic_cast<PinRegActionsPage&>(control->core().page(0));
        QCOMPARE(pinPage.unit(), std::string("ms"));
    }

    void theRepeatControlsFollowTheCheckBox() {
        RepeatControls* repeat = page(0)->repeatControls();
        QVERIFY(!repeat->edit()->isEnabled());
        QTest::mouseClick(repeat->checkBox(), Qt::LeftButton);
        QVERIFY(repeat->edit()->isEnabled());
        repeat->edit()->setFocus();
        repeat->edit()->selectAll();
        QTest::keyClicks(repeat->edit(), "0");
        QTest::keyClick(repeat->edit(), Qt::Key_Return);
        QCOMPARE(repeat->edit()->text(), QString("1"));
    }

    void aClockRowIsEnteredWithListsAndTheBeginAndEndGroups() {
        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        QtGrid* clock = grid(2, ClockStimulusPage::kGridId);
        // The first click into a new row lands on its pin, whose list opens at once.
        click(clock, 1, 0);
        QCOMPARE(clock->cursorColumn(), 1);
        chooseFromOpenList(clock, "RB1");
        typeInto(clock, 1, 0, "clk");
        click(clock, 1, 2);
        QCOMPARE(clock->text(1, 2), std::string("Set Low"));
        chooseFromOpenList(clock, "High");
        typeInto(clock, 1, 3, "5");
        typeInto(clock, 1, 4, "7");

        ClockConditionGroups* groups = page(2)->clockGroups();
        ClockConditionGroups::Group& begin = groups->group(ConditionGroup::Begin);
        QVERIFY(!begin.kinds[0]->isEnabled());
        click(clock, 1, 5);
        QCOMPARE(clock->text(1, 5), std::string("At Start"));
        QVERIFY(begin.kinds[2]->isEnabled());
        QTest::mouseClick(begin.kinds[2], Qt::LeftButton);
        QVERIFY(begin.cycle->isEnabled());
        begin.cycle->setFocus();
        QTest::keyClicks(begin.cycle, "100");
        QTest::keyClick(begin.cycle, Qt::Key_Return);
        QCOMPARE(clock->text(1, 5), std::string("100 cyc"));

        ClockConditionGroups::Group& end = groups->group(ConditionGroup::End);
        click(clock, 1, 6);
        QCOMPARE(clock->text(1, 6), std::string("Never"));
        QTest::mouseClick(end.kinds[3], Qt::LeftButton);
        QVERIFY(end.pin->isEnabled());
        end.pin->setCurrentIndex(end.pin->findText("RA2"));
        Q_EMIT end.pin->activated(end.pin->currentIndex());
        end.level->setCurrentIndex(end.level->findText("Low"));
        Q_EMIT end.level->activated(end.level->currentIndex());
        QCOMPARE(clock->text(1, 6), std::string("RA2 is Low"));
        QVERIFY(control->core().page(2).HasData());
    }

    void theCellButtonOfAFileColumnChoosesTheFile() {
        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        QtGrid* files = grid(3, RegisterInjectionPage::kGridId);
        QVERIFY(files->hasCellButton(RegisterFilePage::kFile));
        click(files, 1, RegisterFilePage::kLabel); // the first move below the last row makes a row
        QCOMPARE(files->text(1, RegisterFilePage::kFile), std::string("Browse for Filename"));
        const QString data = inScratch("data.txt");
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("01\n");
        file.close();
        QString filter;
        onNextModal<QFileDialog>([&](QFileDialog* dialog) {
            filter = dialog->nameFilters().value(0);
            QVERIFY(chooseInFileDialog(dialog, data));
        });
        ensureActive();
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                          files->buttonRect(1, RegisterFilePage::kFile).center());
        QCOMPARE(filter, QString("Text Files (*.txt)"));
        QCOMPARE(files->text(1, RegisterFilePage::kFile), data.toStdString());
        QVERIFY(control->core().page(3).HasData());
    }

    // A data file is read, so it must exist; a trace file is written, so it may be new. A file inside the
    // project's folder is kept relative to it; the workbook's load dialog still takes only a file there.
    void theFileCellsTakeTheFilesTheirPageMayUse_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("stored");
        QTest::newRow("data file") << 3 << QString("data.txt") << true << QString("data.txt");
        QTest::newRow("data file with blanks, quote and accent")
            << 3 << QString("in it's caf\u00e9 (1).txt") << true << QString("in it's caf\u00e9 (1).txt");
        QTest::newRow("data file in a sub folder")
            << 3 << QString("sub/in.txt") << true << QString("sub/in.txt");
        QTest::newRow("missing data file")
            << 3 << QString("missing.txt") << false << QString("Browse for Filename");
        QTest::newRow("trace file that exists") << 4 << QString("old.txt") << true << QString("old.txt");
        QTest::newRow("new trace file") << 4 << QString("trace out.txt") << false << QString("trace out.txt");
        QTest::newRow("new trace file without extension")
            << 4 << QString("fresh") << false << QString("fresh.txt");
        QTest::newRow("new trace file in a sub folder")
            << 4 << QString("sub/new.txt") << false << QString("sub/new.txt");
    }
    void theFileCellsTakeTheFilesTheirPageMayUse() {
        QFETCH(int, tab);
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        QFETCH(QString, stored);
        QVERIFY(QDir(scratch->path()).mkpath("sub"));
        host->projectFolder = scratch->path().toStdString();
        if (exists) {
            QFile file(inScratch(typed));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("01\n");
        }
        // The workbook's load dialog, before any page has data to ask about.
        bool loadTaken = true;
        onNextModal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(inScratch("nowhere.swk"));
            answerBox(QMessageBox::Ok);
            static_cast<QDialog*>(dialog)->accept();
            loadTaken = !dialog->isVisible();
            if (!loadTaken)
                dialog->reject();
        });
        control->SetWorkbookModeParam(1, nullptr);
        QVERIFY(!loadTaken);

        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QtGrid* files = grid(tab, tab == 3 ? RegisterInjectionPage::kGridId : RegisterTracePage::kGridId);
        click(files, 1, RegisterFilePage::kLabel); // the first move below the last row makes a row
        QCOMPARE(files->text(1, RegisterFilePage::kFile), std::string("Browse for Filename"));
        bool taken = false;
        QStringList asked;
        onNextModal<QFileDialog>([&](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(inScratch(typed));
            // A name the dialog refuses is told in a box of its own.
            answerBox(QMessageBox::Ok, &asked);
            static_cast<QDialog*>(dialog)->accept();
            taken = !dialog->isVisible();
            if (!taken)
                dialog->reject();
        });
        ensureActive();
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                          files->buttonRect(1, RegisterFilePage::kFile).center());
        ensureActive();
        QCOMPARE(taken, stored != "Browse for Filename");
        QCOMPARE(QString::fromStdString(files->text(1, RegisterFilePage::kFile)), stored);
        QCOMPARE(asked.isEmpty(), taken);
    }

    void saveLoadAndGenerateGoThroughTheFileDialogs() {
        fillPinPage();
        const QString workbook = inScratch("first.swk");
        answerFileDialog(workbook);
        QTest::mouseClick(window->button(StimforgeDlg::kSaveCommand), Qt::LeftButton);
        QVERIFY(QFile::exists(workbook));
        QString text = readFile(workbook);
        QVERIFY(text.startsWith("## TSL Builder Setup File: Do not edit!!\n"));
        QVERIFY(text.contains("## PINREGACTIONS\ncyc\nNo Repeat\nTMR0\nRA0\n--\n10\n5A\n1\n--\n&\n"));
        QCOMPARE(host->captions.back(), StimforgeDlg::shortenCaption(workbook.toStdString()));

        // Load asks before it overwrites the pages, and then takes the file.
        typeInto(actions(), 3, 0, "20");
        QStringList seen;
        answerBox(QMessageBox::No, &seen);
        answerFileDialog(workbook);
        control->SetWorkbookModeParam(1, nullptr);
        QCOMPARE(seen, QStringList{"TSL Generator: Do you want to save the current TSL workbook " + workbook +
                                   "?"});
        QCOMPARE(actions()->text(3, 0), std::string());
        QCOMPARE(actions()->text(2, 1), std::string("5A"));

        const QString tsl = inScratch("first.tsl");
        answerFileDialog(tsl);
        QTest::mouseClick(window->button(StimforgeDlg::kGenerateCommand), Qt::LeftButton);
        QString generated = readFile(tsl);
        QVERIFY2(generated.contains("        TMR0 <= 16#5A#;\n        RA0 <= '1';\n"), qPrintable(generated));
        QVERIFY(generated.contains("testbench for \"" + QString::fromStdString(host->deviceName).toLower() +
                                   "\" is"));
    }

    // A name is bytes: the TSL file's name that the Generate dialog proposes from the workbook's, taken
    // as proposed, is the TSL file written, whatever its bytes.
    void generateWritesTheProposedName_data() {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("a Latin-1 byte in the name") << QByteArray("project") << QByteArray("\xE9tude");
        QTest::newRow("a Latin-1 byte in the folder") << QByteArray("proj\xE9") << QByteArray("work");
        QTest::newRow("broken UTF-8") << QByteArray("p\xC3\xFF") << QByteArray("a\xC3\xC3\xA9\x80z");
        QTest::newRow("UTF-8 above 0x7F") << QByteArray("\xC3\xA9t\xC3\xA9") << QByteArray("\xC3\xA9tude");
        QTest::newRow("blanks and quotes") << QByteArray("my 'q\" dir") << QByteArray("a \"b\" 'c'");
        QTest::newRow("a leading '-'") << QByteArray("-project") << QByteArray("-work");
        QTest::newRow("a name of 255 bytes") << QByteArray("project") << QByteArray(251, 'n');
        QTest::newRow("plain ASCII") << QByteArray("project") << QByteArray("work");
    }
    void generateWritesTheProposedName() {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        namespace fs = std::filesystem;
        const std::string project = scratch->path().toStdString() + "/" + folder.toStdString();
        QVERIFY(fs::create_directory(project));
        host->projectFolder = project;
        fillPinPage();
        control->core().adoptWorkbookPath(project + "/" + name.toStdString() + ".swk");

        QStringList told;
        answerBox(QMessageBox::Ok, &told);
        auto generated =
            onNextModal<QFileDialog>([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
        QTest::mouseClick(window->button(StimforgeDlg::kGenerateCommand), Qt::LeftButton);
        QVERIFY(*generated);
        QCOMPARE(told, QStringList());
        std::vector<std::string> written;
        for (const fs::directory_entry& entry : fs::directory_iterator(project))
            written.push_back(entry.path().filename().string());
        QCOMPARE(written, std::vector<std::string>{name.toStdString() + ".tsl"});
        std::ifstream tsl(project + "/" + name.toStdString() + ".tsl");
        const std::string text((std::istreambuf_iterator<char>(tsl)), std::istreambuf_iterator<char>());
        QVERIFY2(text.find("        TMR0 <= 16#5A#;\n") != std::string::npos, text.c_str());
    }

    // The host's requests come from its menu or its closing and take no focus from the editor the user
    // is typing in: what the editor shows is part of what they save.
    void theHostsRequestsTakeTheEditInProgress() {
        const struct {
            const char* name;
            std::function<void(BuilderWindowTest&)> type;
            const char* saved;
        } edits[] = {
            {"a cell", [](BuilderWindowTest& t) { t.typeWithoutReturn(t.actions(), 3, 0, "777"); },
             "--\n777\n"},
            {"the repeat box",
             [](BuilderWindowTest& t) {
                 RepeatControls* repeat = t.page(0)->repeatControls();
                 t.ensureActive();
                 QTest::mouseClick(repeat->checkBox(), Qt::LeftButton);
                 repeat->edit()->setFocus();
                 repeat->edit()->selectAll();
                 QTest::keyClicks(repeat->edit(), "42");
             },
             "## PINREGACTIONS\ncyc\n42\n"},
        };
        const struct {
            const char* name;
            std::function<void(BuilderWindowTest&)> request;
        } requests[] = {
            {"save", [](BuilderWindowTest& t) { t.control->SetWorkbookModeParam(4, nullptr); }},
            {"close query answered Yes",
             [](BuilderWindowTest& t) {
                 answerBox(QMessageBox::Yes);
                 QCOMPARE(t.control->QueryClose(), hresult::ok);
             }},
        };
        for (const auto& edit : edits) {
            for (const auto& request : requests) {
                cleanup();
                init();
                fillPinPage();
                const QString workbook = inScratch("first.swk");
                answerFileDialog(workbook);
                control->SetWorkbookModeParam(4, nullptr);
                edit.type(*this);
                request.request(*this);
                const QString text = readFile(workbook);
                QVERIFY2(text.contains(edit.saved),
                         qPrintable(QString("%1, %2:\n%3").arg(edit.name, request.name, text)));
                QVERIFY2(!actions()->openEditor(), edit.name);
            }
        }
    }

    void theFileDialogsOfferThePartsFilters() {
        fillPinPage();
        QStringList filters;
        QString suffix;
        // The command's file dialog, cancelled once its filters and suffix are read.
        auto offer = [&](int command) {
            onNextModal<QFileDialog>([&](QFileDialog* dialog) {
                filters = dialog->nameFilters();
                suffix = dialog->defaultSuffix();
                dialog->reject();
            });
            QTest::mouseClick(window->button(command), Qt::LeftButton);
        };
        offer(StimforgeDlg::kGenerateCommand);
        QCOMPARE(filters, (QStringList{"TSL Files (*.tsl)", "All Files (*.*)"}));
        QCOMPARE(suffix, QString("tsl"));
        offer(StimforgeDlg::kSaveCommand);
        QCOMPARE(filters, (QStringList{"TSL Generator Workbook Files (*.swk)", "All Files (*.*)"}));
        QCOMPARE(suffix, QString("swk"));
    }

    void deleteRowRemovesTheRowUnderTheCursor() {
        fillPinPage();
        typeInto(actions(), 3, 0, "20");
        click(actions(), 2, 0);
        QTest::mouseClick(window->button(StimforgeDlg::kDeleteRowCommand), Qt::LeftButton);
        QCOMPARE(actions()->text(2, 0), std::string("20"));
    }

    // On the Advanced page the grid the user clicks in is the one Delete Row acts on, also when the click
    // comes back to the cell the cursor stood on before the other grid was used.
    void deleteRowActsOnTheAdvancedGridClickedLast() {
        QTabBar* bar = window->tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QtGrid* triggers = grid(1, AdvancedPinRegPage::kTriggersGridId);
        QtGrid* conditions = grid(1, AdvancedPinRegPage::kConditionsGridId);
        using TC = AdvancedPinRegPage::TriggerColumn;
        click(conditions, 1, AdvancedPinRegPage::ConditionColumn::Wait);
        // The first click below the used trigger rows lands above them, the second enters the row.
        click(triggers, 1, TC::Condition);
        QCOMPARE(triggers->cursorRow(), 0);
        typeInto(triggers, 1, TC::Delay, "4");
        QCOMPARE(conditions->cursorRow(), 0);
        click(conditions, 1, AdvancedPinRegPage::ConditionColumn::Wait);
        QCOMPARE(conditions->cursorRow(), 1);
        // The one condition stays; the trigger row is not the one asked for.
        QTest::mouseClick(window->button(StimforgeDlg::kDeleteRowCommand), Qt::LeftButton);
        QCOMPARE(triggers->text(1, TC::Delay), std::string("4"));
        QCOMPARE(conditions->text(1, 0), std::string("COND1"));
        // Back in the triggers grid, the button takes the trigger row.
        click(triggers, 1, TC::Delay);
        QTest::mouseClick(window->button(StimforgeDlg::kDeleteRowCommand), Qt::LeftButton);
        QCOMPARE(triggers->text(1, TC::Delay), std::string());
        QCOMPARE(conditions->text(1, 0), std::string("COND1"));
    }

    // The value of an Advanced condition on the program counter is one of the program's labels, chosen
    // from the cell's list, or an address typed into the cell, on a program that has labels too.
    void anAdvancedProgramCounterValueIsALabelChosenOrAnAddressTyped() {
        using CC = AdvancedPinRegPage::ConditionColumn;
        showRegisterCondition();
        QtGrid* conditions = grid(1, AdvancedPinRegPage::kConditionsGridId);
        conditions->setRowData(1, advanced::signalTypeIndex(advanced::kSfr));
        conditions->setText(1, CC::Signal, advanced::kPc);
        conditions->setText(1, CC::Comparison, "=");
        click(conditions, 1, CC::Value);
        QCoreApplication::processEvents();
        if (!conditions->openEditor())
            QTest::keyClick(conditions, Qt::Key_1);
        else
            QTest::keyClicks(QApplication::focusWidget(), "1");
        QVERIFY2(conditions->openEditor(), "no editor");
        QTest::keyClicks(QApplication::focusWidget(), "a0");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(conditions->text(1, CC::Value), std::string("1A0"));

        // The list still offers the labels.
        QTest::keyClick(conditions, Qt::Key_F2);
        auto* combo = qobject_cast<GridListEditor*>(conditions->openEditor());
        QVERIFY2(combo, "no list editor");
        QCOMPARE(combo->currentText(), QString("1A0"));
        const int loop = combo->findText("loop");
        QVERIFY(loop >= 0);
        combo->hidePopup();
        combo->setCurrentIndex(loop);
        Q_EMIT combo->activated(loop);
        QCoreApplication::processEvents();
        QCOMPARE(conditions->text(1, CC::Value), std::string("loop"));
    }

    void mnemonicsPressTheButtons() {
        ensureActive();
        QStringList seen;
        answerBox(QMessageBox::Ok, &seen);
        // A mnemonic presses its button as a click seen on the screen, a moment later.
        QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(seen, QStringList{"TSL Generator: Nothing to save. Please define something first."});
        seen.clear();
        ensureActive();
        answerBox(QMessageBox::Ok, &seen);
        QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
        QTRY_COMPARE(seen, QStringList{"TSL Generator: Nothing to generate. Please define something first."});
    }

    void exitCancelledKeepsTheWindowAndTheData() {
        fillPinPage();
        auto callback = std::make_shared<MemoryCallback>();
        control->SetCloseCallback(callback);
        QStringList seen;
        answerBox(QMessageBox::Cancel, &seen);
        QTest::mouseClick(window->button(StimforgeDlg::kExitCommand), Qt::LeftButton);
        QCOMPARE(seen, QStringList{"TSL Generator: Do you want to save the current TSL workbook?"});
        QCOMPARE(callback->calls, 0);
        QCOMPARE(host->closeRequests, 0);
        QVERIFY(window->isVisible());
        QCOMPARE(actions()->text(2, 1), std::string("5A"));

        answerBox(QMessageBox::No);
        QTest::mouseClick(window->button(StimforgeDlg::kExitCommand), Qt::LeftButton);
        QCOMPARE(callback->calls, 1);
        QCOMPARE(host->closeRequests, 1);
        QVERIFY(!control->core().anyPageHasData());
    }

    // The host destroys the builder's window while one of its questions or dialogs is open (its tool
    // window goes with the project): the question ends as if cancelled, and the builder goes on without
    // its window.
    void theWindowDestroyedUnderAModalEndsItAsCancelled_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("underFileDialog");
        QTest::newRow("save question of exit") << int(StimforgeDlg::kExitCommand) << false;
        QTest::newRow("save dialog") << int(StimforgeDlg::kSaveCommand) << true;
    }
    void theWindowDestroyedUnderAModalEndsItAsCancelled() {
        QFETCH(int, command);
        QFETCH(bool, underFileDialog);
        fillPinPage();
        auto callback = std::make_shared<MemoryCallback>();
        control->SetCloseCallback(callback);
        QPointer<BuilderWindow> shown(window);
        auto destroyWindow = [shown] { delete shown.data(); };
        std::shared_ptr<bool> acted =
            underFileDialog ? onNextModal<QFileDialog>([destroyWindow](QFileDialog*) { destroyWindow(); })
                            : onNextModal<QMessageBox>([destroyWindow](QMessageBox*) { destroyWindow(); });
        control->command(command);
        window = nullptr;
        QVERIFY(*acted);
        QVERIFY(!shown);
        QCOMPARE(callback->calls, 1);
        QCOMPARE(control->core().pageCount(), size_t(0));
        QCOMPARE(host->closeRequests, 0);
        QVERIFY(QDir(scratch->path()).entryList({"*.swk"}).isEmpty());
    }

    // The same while a page's own dialog is open: the page's code and its grid's go on below the dialog
    // once it ends, so the pages (and their windows) must outlive it; they go once that code returned.
    void theWindowDestroyedUnderAPagesDialogLeavesThePagesUntilItReturns_data() {
        QTest::addColumn<int>("opening");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("dialogClass");
        QTest::newRow("signal picker of the add column")
            << int(PageDialog::Picker) << QString() << "stimforge::SignalPickerWindow";
        QTest::newRow("file of the injection page") << int(PageDialog::File) << QString() << "QFileDialog";
        QTest::newRow("check of a cell's text") << int(PageDialog::CheckedLabel) << "--"
                                                << "QMessageBox";
        // The label's check has a second message after the first.
        QTest::newRow("check of a label, two messages") << int(PageDialog::CheckedLabel) << "-x"
                                                        << "QMessageBox";
    }
    void theWindowDestroyedUnderAPagesDialogLeavesThePagesUntilItReturns() {
        QFETCH(int, opening);
        QFETCH(QString, label);
        QFETCH(QString, dialogClass);
        fillPinPage();
        auto callback = std::make_shared<MemoryCallback>();
        control->SetCloseCallback(callback);
        QPointer<BuilderWindow> shown(window);
        QString opened;
        QStringList boxesAfter;
        std::shared_ptr<bool> acted = onNextModal<QDialog>([shown, &opened, &boxesAfter](QDialog* dialog) {
            opened = dialog->metaObject()->className();
            delete shown.data();
            answerBox(QMessageBox::Ok, &boxesAfter);
        });
        openPagesDialog(PageDialog(opening), label);
        window = nullptr;
        QVERIFY(*acted);
        QCOMPARE(opened, dialogClass);
        QVERIFY(!shown);
        // No dialog shows once the window has gone: there is no builder to answer for.
        QCOMPARE(boxesAfter, QStringList());
        QCOMPARE(callback->calls, 1);
        QCOMPARE(control->core().pageCount(), size_t(0));
        QCOMPARE(host->closeRequests, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(top->findChildren<PageWindow*>().isEmpty(), "a page window is left");
    }

    // The host lets go of the control (destroys it) while one of the builder's dialogs or a page's is open,
    // with the builder's code and the page's below it: the dialog ends as if cancelled, the host is not
    // reached any more, and the control goes once that code has returned.
    void theControlLetGoOfUnderADialogGoesOnceItsCodeReturned_data() {
        QTest::addColumn<int>("opening");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("dialogClass");
        QTest::newRow("save question of exit") << int(Opening::ExitQuestion) << QString() << "QMessageBox";
        QTest::newRow("save question of the host's reset")
            << int(Opening::ResetQuestion) << QString() << "QMessageBox";
        QTest::newRow("save question of the host's detach")
            << int(Opening::DetachQuestion) << QString() << "QMessageBox";
        QTest::newRow("question of a device change")
            << int(Opening::DeviceQuestion) << QString() << "QMessageBox";
        QTest::newRow("save question of the host's save")
            << int(Opening::HostSaveQuestion) << QString() << "QMessageBox";
        QTest::newRow("save dialog") << int(Opening::SaveDialog) << QString() << "QFileDialog";
        QTest::newRow("signal picker of the add column")
            << int(Opening::PagesPicker) << QString() << "stimforge::SignalPickerWindow";
        QTest::newRow("file of the injection page") << int(Opening::PagesFile) << QString() << "QFileDialog";
        QTest::newRow("check of a cell's text") << int(Opening::PagesCheck) << "--"
                                                << "QMessageBox";
        QTest::newRow("check of a label, two messages") << int(Opening::PagesCheck) << "-x"
                                                        << "QMessageBox";
    }
    void theControlLetGoOfUnderADialogGoesOnceItsCodeReturned() {
        QFETCH(int, opening);
        QFETCH(QString, label);
        QFETCH(QString, dialogClass);
        fillPinPage();
        auto callback = std::make_shared<MemoryCallback>();
        control->SetCloseCallback(callback);
        QString opened;
        QStringList boxesAfter;
        size_t captionsAtRelease = 0;
        std::shared_ptr<bool> acted = onNextModal<QDialog>([&](QDialog* dialog) {
            opened = dialog->metaObject()->className();
            captionsAtRelease = host->captions.size();
            hosted.reset();
            answerBox(QMessageBox::Ok, &boxesAfter);
        });
        open(Opening(opening), label);
        control = nullptr;
        window = nullptr;
        QVERIFY(*acted);
        QCOMPARE(opened, dialogClass);
        QCOMPARE(boxesAfter, QStringList());
        QCOMPARE(callback->calls, 0);
        QCOMPARE(host->closeRequests, 0);
        QCOMPARE(host->captions.size(), captionsAtRelease);
        QVERIFY(QDir(scratch->path()).entryList({"*.swk", "*.tsl"}).isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ServerCounts::liveObjects(), 0L);
        QVERIFY2(!builderWindowsLeft(), "a window of the builder is left");
    }

    // The host lets go of the control in its close callback, which the control calls when the user exits
    // and when its window is destroyed (under a page's dialog too): the control's code after the call
    // reaches neither the host nor itself freed, and the control goes once that code has returned.
    void theHostLettingGoInItsCloseCallbackLeavesTheControlToEnd_data() {
        QTest::addColumn<int>("closing");
        QTest::newRow("exit button") << int(Closing::ExitButton);
        QTest::newRow("host's exit request") << int(Closing::ExitRequest);
        QTest::newRow("window destroyed by the host") << int(Closing::WindowDestroyed);
        QTest::newRow("window destroyed under the signal picker") << int(Closing::WindowDestroyedUnderPicker);
    }
    void theHostLettingGoInItsCloseCallbackLeavesTheControlToEnd() {
        QFETCH(int, closing);
        auto calls = std::make_shared<int>(0);
        control->SetCloseCallback(std::make_shared<ReleasingCallback>([this] { hosted.reset(); }, calls));
        QPointer<BuilderWindow> shown(window);
        switch (Closing(closing)) {
        case Closing::ExitButton:
            window->button(StimforgeDlg::kExitCommand)->click();
            break;
        case Closing::ExitRequest:
            hosted->SetWorkbookModeParam(3, nullptr);
            break;
        case Closing::WindowDestroyed:
            delete window;
            break;
        case Closing::WindowDestroyedUnderPicker: {
            fillPinPage();
            std::shared_ptr<bool> acted =
                onNextModal<SignalPickerWindow>([shown](SignalPickerWindow*) { delete shown.data(); });
            openPagesDialog(PageDialog::Picker, QString());
            QVERIFY(*acted);
            break;
        }
        }
        control = nullptr;
        window = nullptr;
        QVERIFY(!hosted);
        QCOMPARE(*calls, 1);
        QCOMPARE(host->closeRequests, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ServerCounts::liveObjects(), 0L);
        QVERIFY(!shown);
        QVERIFY2(!builderWindowsLeft(), "a window of the builder is left");
    }

    // The host lets go of the control inside one of its services that the control calls from one of the
    // host's calls (as a host closing its project may), or that a page calls from the user's act on its
    // grid: the control's code after the service reaches nothing freed, lets go of the host at once, and
    // the control goes once that code has returned.
    void theHostLettingGoInsideItsServiceLeavesTheControlToEnd_data() {
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("call");
        QTest::newRow("device info of the device check")
            << int(Service::DeviceInfo) << int(HostCall::CheckDevice);
        QTest::newRow("caption of a device change") << int(Service::Caption) << int(HostCall::DeviceChange);
        QTest::newRow("stream read of the state's load")
            << int(Service::ReadStream) << int(HostCall::LoadStream);
        QTest::newRow("caption of the state's load") << int(Service::Caption) << int(HostCall::LoadStream);
        QTest::newRow("stream write of the state's save")
            << int(Service::WriteStream) << int(HostCall::SaveStream);
        QTest::newRow("subscribe of the attach") << int(Service::Subscribe) << int(HostCall::Attach);
        QTest::newRow("project interface of the attach")
            << int(Service::ProjectInterface) << int(HostCall::Attach);
        QTest::newRow("caption of the detach's reset") << int(Service::Caption) << int(HostCall::Detach);
        QTest::newRow("unsubscribe of the detach") << int(Service::Unsubscribe) << int(HostCall::Detach);
        QTest::newRow("modified flag of the close query's save")
            << int(Service::ModifiedFlag) << int(HostCall::QueryClose);
        QTest::newRow("program symbols of a host event")
            << int(Service::ProgramSymbols) << int(HostCall::Event);
        QTest::newRow("signal names of the host's initialize")
            << int(Service::StimNames) << int(HostCall::Initialize);
        QTest::newRow("program symbols of the host's initialize")
            << int(Service::ProgramSymbols) << int(HostCall::Initialize);
        QTest::newRow("project folder of the injection page's file button")
            << int(Service::ProjectFolder) << int(HostCall::FileButton);
        QTest::newRow("signal names of the Pin / Register Actions picker")
            << int(Service::StimNames) << int(HostCall::PinPagePicker);
        QTest::newRow("signal names of the Advanced page's picker")
            << int(Service::StimNames) << int(HostCall::AdvancedPagePicker);
        QTest::newRow("reserved word check of a label typed")
            << int(Service::ReservedWord) << int(HostCall::LabelTyped);
        QTest::newRow("signal type of a value typed into a signal column")
            << int(Service::FieldType) << int(HostCall::ValueTyped);
        QTest::newRow("signal type of the tip over a condition's value")
            << int(Service::FieldType) << int(HostCall::ConditionValueHovered);
    }
    void theHostLettingGoInsideItsServiceLeavesTheControlToEnd() {
        QFETCH(int, service);
        QFETCH(int, call);
        auto site = std::make_shared<ReleasingSite>(release, host);
        QCOMPARE(hosted->toolWindow().Attach(site), hresult::ok);
        auto callback = std::make_shared<MemoryCallback>();
        control->SetCloseCallback(callback);
        auto storage = std::make_shared<ReleasingStorage>(release);
        storage->streams[StreamHeader::kStreamName] = encodeStimfrgStream(std::string());
        if (HostCall(call) == HostCall::QueryClose) {
            fillPinPage();
            control->core().adoptWorkbookPath(inScratch("kept.swk").toStdString());
            answerBox(QMessageBox::Yes);
        }
        if (HostCall(call) == HostCall::DeviceChange) {
            host->deviceName = "QVF382";
            answerBox(QMessageBox::Ok);
        }
        if (HostCall(call) == HostCall::ValueTyped)
            fillPinPage();
        if (HostCall(call) == HostCall::ConditionValueHovered)
            showRegisterCondition();
        // No dialog shows once the host has let go: there is no builder left to answer for.
        std::shared_ptr<bool> dialogAfter;
        release->service = Service(service);
        release->letGo = [this, &dialogAfter] {
            hosted.reset();
            dialogAfter = onNextModal<QDialog>([](QDialog* dialog) { dialog->reject(); });
        };
        QPointer<BuilderWindow> shown(window);
        switch (HostCall(call)) {
        case HostCall::CheckDevice:
        case HostCall::DeviceChange:
            hosted->toolWindow().CheckDevice();
            break;
        case HostCall::LoadStream:
            hosted->persistence().Load(storage);
            break;
        case HostCall::SaveStream:
            hosted->persistence().Save(storage.get(), true);
            break;
        case HostCall::Attach:
            hosted->toolWindow().Attach(site);
            break;
        case HostCall::Detach:
            hosted->toolWindow().Detach();
            break;
        case HostCall::QueryClose:
            hosted->closeQuery().QueryClose();
            break;
        case HostCall::Event:
            site->source->raise(4);
            break;
        case HostCall::Initialize:
            hosted->Initialize(host, stim);
            break;
        case HostCall::FileButton:
            openPagesDialog(PageDialog::File, QString());
            break;
        case HostCall::PinPagePicker:
            openPagesDialog(PageDialog::Picker, QString());
            break;
        case HostCall::AdvancedPagePicker:
            pressAdvancedPagesSignalHeader();
            break;
        case HostCall::LabelTyped:
            openPagesDialog(PageDialog::CheckedLabel, "lbl");
            break;
        case HostCall::ValueTyped:
            typeInto(actions(), 3, 1, "7");
            break;
        case HostCall::ConditionValueHovered:
            moveOverConditionValue();
            break;
        }
        control = nullptr;
        window = nullptr;
        QVERIFY(release->released);
        QVERIFY(!hosted);
        QVERIFY(dialogAfter && !*dialogAfter);
        QCOMPARE(site->source->subscribers(), size_t(0));
        // The fixture and the site hold the host; the control let go of it.
        QCOMPARE(host.use_count(), 2L);
        QCOMPARE(callback->calls, 0);
        QVERIFY(!shown);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ServerCounts::liveObjects(), 0L);
        QVERIFY2(!builderWindowsLeft(), "a window of the builder is left");
    }

    // The host knows the control by the interfaces it holds: the close query handed with a caption, a
    // close or a record, and the sink subscribed at its source, are those.
    void theHostIsHandedTheInterfacesItHolds() {
        auto& releasing = static_cast<ReleasingHost&>(*host);
        auto site = std::make_shared<ReleasingSite>(release, host);
        QCOMPARE(hosted->toolWindow().Attach(site), hresult::ok);
        releasing.queries.clear();
        hosted->SetWorkbookModeParam(0, nullptr);
        hosted->Close();
        uint32_t record[11] = {};
        hosted->closeQuery().PassRecord(record);
        QCOMPARE(releasing.queries, std::vector<CloseQuery*>(3, &hosted->closeQuery()));
        QCOMPARE(site->source->subscribers(), size_t(1));
        QCOMPARE(site->source->unsubscribe(*hosted), hresult::ok);
    }

    void returnOnTheStripIsOkAndClosesTheWindow() {
        QTabBar* bar = window->tabWidget()->tabBar();
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Return);
        QTRY_VERIFY(!window->isVisible());
    }

    void theHelpButtonOpensTheHelpFileAtThePagesTopic() {
        std::vector<std::pair<std::string, int>> opened;
        window->setHelpOpener([&](const std::string& path, int topic) { opened.emplace_back(path, topic); });
        QTest::mouseClick(window->button(StimforgeDlg::kHelpCommand), Qt::LeftButton);
        QVERIFY(opened.empty());
        QFile store(inScratch("keystore"));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\Help\\Debuggers]\n"
                    "\"Kestrine SIM\"=\"/opt/kestrine/sim.htm\"\n");
        store.close();
        QTest::keyClick(window->tabWidget()->tabBar(), Qt::Key_F1);
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened[0].first, std::string("/opt/kestrine/sim.htm"));
        QCOMPARE(opened[0].second, 1301);

        // The picker's Help shows its own topic.
        onNextModal<SignalPickerWindow>([](SignalPickerWindow* picker) {
            picker->findChild<QPushButton*>("id9")->click();
            picker->button(2)->click();
        });
        auto& pinPage = dynamic_cast<PinRegActionsPage&>(control->core().page(0));
        click(actions(), 0, pinPage.addColumn());
        QCOMPARE(opened.size(), size_t(2));
        QCOMPARE(opened[1].second, 1303);
    }

    void escapeOnTheStripIsExit() {
        auto callback = std::make_shared<MemoryCallback>();
        control->SetCloseCallback(callback);
        QTabBar* bar = window->tabWidget()->tabBar();
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Escape);
        QCOMPARE(callback->calls, 1);
        QCOMPARE(host->closeRequests, 1);
        // Inside a page Escape stays there.
        QTest::keyClick(actions(), Qt::Key_Escape);
        QCOMPARE(callback->calls, 1);
    }

    // Without a mouse: TAB walks the picker in its reading order, so that a signal chosen in the available
    // list is added by the button after it, and Return on OK takes the choice.
    // The host resets the pages while the Advanced page's signal picker is open (the host's event loop
    // runs under it): OK then leaves the page as the reset made it, not with the columns chosen for the
    // page the picker was opened on.
    void theAdvancedPickerOutlivedByAResetLeavesThePageReset() {
        const auto add = [](SignalPickerWindow* picker, const QString& name) {
            QList<QListWidgetItem*> found = picker->availableList()->findItems(name, Qt::MatchExactly);
            QVERIFY(!found.isEmpty());
            picker->availableList()->clearSelection();
            found.first()->setSelected(true);
            picker->button(SignalPickerWindow::kAddButton)->click();
        };
        const int first = AdvancedPinRegPage::TriggerColumn::FirstSignal;
        onNextModal<SignalPickerWindow>([&](SignalPickerWindow* picker) {
            add(picker, "TMR0");
            picker->button(1)->click();
        });
        pressAdvancedPagesSignalHeader();
        QtGrid* triggers = grid(1, AdvancedPinRegPage::kTriggersGridId);
        QCOMPARE(QString::fromStdString(triggers->text(0, first)), QString("TMR0"));
        std::shared_ptr<bool> acted = onNextModal<SignalPickerWindow>([&](SignalPickerWindow* picker) {
            hosted->SetWorkbookModeParam(0, nullptr);
            add(picker, "PORTB");
            picker->button(1)->click();
        });
        pressAdvancedPagesSignalHeader();
        QVERIFY(*acted);
        QCOMPARE(QString::fromStdString(triggers->text(0, first)), QString(kClickToAddSignals));
        QCOMPARE(triggers->columns(), first + 1);
    }

    void thePickerIsWorkedFromTheKeyboardInReadingOrder() {
        QStringList walked;
        onNextModal<SignalPickerWindow>([&walked](SignalPickerWindow* picker) {
            QWidget* filter =
                picker->findChild<QWidget*>(QStringLiteral("id%1").arg(SignalPickerWindow::kFilterBox));
            filter->setFocus();
            for (int i = 0; i < 12; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                walked << QApplication::focusWidget()->objectName();
                if (QApplication::focusWidget() == filter)
                    break;
            }
            // From the filter to the available list, its last signal, and on to Add.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            for (int i = 0; i < 12 && QApplication::focusWidget()->objectName() != "id1"; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (picker->isVisible())
                picker->reject();
        });
        auto& pinPage = dynamic_cast<PinRegActionsPage&>(control->core().page(0));
        click(actions(), 0, pinPage.addColumn());
        const QStringList reading = {"id258", "id260", "id347", "id261", "id262",
                                     "id349", "id1",   "id2",   "id9",   "id259"};
        QCOMPARE(walked, reading);
        QCOMPARE(actions()->text(0, 1), std::string("TMR0"));
    }

    // Return on a button that has the focus presses that button, as Space does; elsewhere it is OK. Return
    // on Add added nothing and took the choice, and on Cancel it took the choice too.
    void returnPressesThePickersFocusedButton() {
        const std::string before = actions()->text(0, 1);
        bool addedAndStayed = false;
        onNextModal<SignalPickerWindow>([&addedAndStayed](SignalPickerWindow* picker) {
            picker->availableList()->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            addedAndStayed = picker->isVisible() && picker->selectedList()->count() == 1;
            if (!picker->isVisible())
                return;
            picker->button(2)->setFocus();
            QTest::keyClick(picker->button(2), Qt::Key_Return);
            if (picker->isVisible())
                picker->reject();
        });
        auto& pinPage = dynamic_cast<PinRegActionsPage&>(control->core().page(0));
        click(actions(), 0, pinPage.addColumn());
        QVERIFY(addedAndStayed);
        QCOMPARE(actions()->text(0, 1), before);

        // In a list Return is the dialog's OK.
        onNextModal<SignalPickerWindow>([](SignalPickerWindow* picker) {
            picker->availableList()->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            picker->button(SignalPickerWindow::kAddButton)->click();
            picker->selectedList()->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (picker->isVisible())
                picker->reject();
        });
        click(actions(), 0, pinPage.addColumn());
        QCOMPARE(actions()->text(0, 1), std::string("TMR0"));
    }

    void thePickerMovesSignalsUpAndDownAndCancelChangesNothing() {
        pickSignals({"PORTB", "RA0", "TMR0"});
        QCOMPARE(actions()->text(0, 3), std::string("TMR0"));
        onNextModal<SignalPickerWindow>([](SignalPickerWindow* picker) {
            QListWidget* chosen = picker->selectedList();
            chosen->item(2)->setSelected(true);
            picker->button(SignalPickerWindow::kUpButton)->click();
            picker->button(SignalPickerWindow::kUpButton)->click();
            picker->button(1)->click();
        });
        auto& pinPage = dynamic_cast<PinRegActionsPage&>(control->core().page(0));
        click(actions(), 0, pinPage.addColumn());
        QCOMPARE(actions()->text(0, 1), std::string("TMR0"));
        QCOMPARE(actions()->text(0, 2), std::string("PORTB"));

        onNextModal<SignalPickerWindow>([](SignalPickerWindow* picker) {
            picker->selectedList()->item(0)->setSelected(true);
            picker->button(SignalPickerWindow::kRemoveButton)->click();
            QCOMPARE(picker->selectedList()->count(), 2);
            picker->button(2)->click();
        });
        click(actions(), 1, pinPage.addColumn());
        QCOMPARE(actions()->text(0, 1), std::string("TMR0"));
    }
};

QTEST_MAIN(BuilderWindowTest)
#include "BuilderWindowTest.moc"
