/*
 * Builds the main window and stands between the user and the MainFlow it owns. Menu actions, tool
 * buttons, timers and the signals of the progress and debug windows call into the flow; the flow
 * was given this window as its view and answers through the methods under the MainView mark, which
 * fill boxes, run dialogs, switch the timers and enable commands. The widgets are built first and
 * the flow last, since the flow may use the view from create() on. The first showing starts
 * FormActivate, and a close goes ahead when the flow agrees.
 */
#include "MainWindow.h"

#include "DebugWindow.h"
#include "DeviceTableWindow.h"
#include "PortDialogWindow.h"
#include "ProgressWindow.h"
#include "RoutedPort.h"
#include "SettingsDialog.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <iostream>
#include <utility>

namespace {

constexpr const char* BoxCaption = "Burnwell";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The core joins the lines of a message with '\r'; a box shows each on a line of its own.
QString boxText(const std::string& text) {
    return qs(text).replace('\r', '\n');
}

// A data line: the address, ":", two blanks and 16 bytes of two digits, each followed by a blank.
constexpr int DataLineChars = 4 + 1 + 2 + 16 * 3;
// The History keeps at least the width of one of its longer outcome lines: at the window's least size a line
// still reads as a line (the rare longer ones wrap), not as a column of words.
constexpr const char* HistoryLeastLine = "... Device ID not correct, Erase aborted";
// The blanks count: the words start at 0, 9 and 15, and these are the columns of the verify list.
// The text also sets the fixed width of that list.
constexpr const char* VerifyHeading = "Address  File  Device";

// The width at which a text box shows `line` whole, its vertical scroll bar beside it.
int textBoxWidth(const QPlainTextEdit& box, const QString& line) {
    // The font must be set on the box before this runs, since the line is measured with it. Margin
    // and frame count twice, for left and right; the last 2 are spare pixels.
    return QFontMetrics(box.font()).horizontalAdvance(line) + 2 * int(box.document()->documentMargin()) +
           2 * box.frameWidth() + box.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
}

// The break stands between lines and not after the last, so a box shows no blank line at its end.
// An empty list gives an empty text.
QString joined(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines)
        list << qs(line);
    return list.join('\n');
}

// The column rule of the verify panel: the k-th word of a line starts where the k-th word of the heading
// does, so that heading and list, in one font, line up.
QString inVerifyColumns(const QString& line) {
    // Worked out once, on the first call. A word starts at a character that is not a blank and
    // stands first or after a blank.
    static const std::vector<qsizetype> starts = [] {
        std::vector<qsizetype> at;
        const QString heading(VerifyHeading);
        for (qsizetype i = 0; i < heading.size(); ++i)
            if (heading[i] != ' ' && (i == 0 || heading[i - 1] == ' '))
                at.push_back(i);
        return at;
    }();
    QString out;
    // Runs of blanks in the line are dropped, so that k counts words. "0010 3FFF 0000" becomes
    // "0010", padded to 9, "3FFF", padded to 15, "0000".
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    for (qsizetype k = 0; k < words.size(); ++k) {
        if (k > 0)
            out += ' ';
        // Padding never shortens the text. A word that runs past the next start, or one beyond the
        // third column, is followed or preceded by the single blank added above and nothing more.
        if (static_cast<size_t>(k) < starts.size() && out.size() < starts[static_cast<size_t>(k)])
            out = out.leftJustified(starts[static_cast<size_t>(k)]);
        out += words[k];
    }
    return out;
}

} // namespace

// cPaths takes a copy because `paths` itself is moved into the flow at the end, while the settings
// dialog's callback goes on needing the folder.
MainWindow::MainWindow(Port& port, Clock& clock, AppPaths paths, std::vector<std::string> arguments,
                       QWidget* parent)
    : QMainWindow(parent), cPort(port), cClock(clock), cPaths(paths) {
    setObjectName("Form_main");
    setWindowTitle(Caption);
    // openDocument calls this function and shows an error when it returns false.
    cOpenDocument = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // The order matters: buildToolBar puts icons on the actions that buildMenu makes, and
    // buildBoxes ends with a tab order that names the tool buttons.
    buildMenu();
    buildToolBar();
    buildBoxes();
    resize(900, 600);

    // The dialogs and windows are children of this one, so Qt deletes them with it. They stand
    // before the flow is made because view methods use them without a null check.
    cDeviceTable = new DeviceTableWindow(this);
    cSettingsDialog = new SettingsDialog(
        [this](Settings& s) {
            // cSettingsDialog is read when the callback runs; while the dialog is still being
            // constructed the pointer is not yet set.
            return PortDialogWindow::SelectCommPort(s, cPaths.folder, cClock, cSettingsDialog);
        },
        this);
    cProgress = new ProgressWindow(this);
    cDebug = new DebugWindow(this);
    // These lambdas reach the flow through cFlow at the time of the signal, so they may be
    // connected here although the flow does not exist yet.
    connect(cProgress, &ProgressWindow::cancelled, this, [this] { cFlow->progressClosed(); });
    connect(cDebug, &DebugWindow::lineEntered, this,
            [this](const QString& line) { cFlow->Memo_sendKeyPress(line.toStdString()); });
    connect(cDebug, &DebugWindow::sendFormatChanged, this,
            [this](int format) { cFlow->sendFormatChanged(format); });
    connect(cDebug, &DebugWindow::haltChanged, this, [this](bool halt) { cFlow->setHaltDebug(halt); });

    // One start gives one call of autoStopTimer, 10 ms later.
    cAutoStop.setSingleShot(true);
    cAutoStop.setInterval(10);
    connect(&cAutoStop, &QTimer::timeout, this, [this] { cFlow->autoStopTimer(); });
    // This timer repeats: Timer1Timer runs about every 100 ms from setSenderTimer(true) until it
    // is switched off or the window closes.
    cSender.setInterval(100);
    connect(&cSender, &QTimer::timeout, this, [this] { cFlow->Timer1Timer(); });

    // RunMode reads and writes the port without waiting on it: a device that goes away there is said here.
    if (auto* routed = dynamic_cast<RoutedPort*>(&port))
        connect(routed, &RoutedPort::wentAway, this,
                [this, routed] { history("... " + routed->wentAwayText()); });

    // create() is a step of its own, after cFlow is assigned, so that a signal raised by something
    // the flow does to the view finds a valid pointer.
    cFlow = std::make_unique<MainFlow>(port, clock, *this, std::move(paths), std::move(arguments));
    cFlow->create();
}

MainWindow::~MainWindow() = default;

// The connections to the flow hang on the actions made here. Tool buttons made with one of these
// actions trigger it, so such a command takes the same path from the menu and from the tool bar.
void MainWindow::buildMenu() {
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("File1");
    cOpen = file->addAction("&Open");
    cOpen->setObjectName("Open1");
    cSave = file->addAction("&Save");
    cSave->setObjectName("Save1");
    file->addSeparator();
    cExit = file->addAction("E&xit");
    cExit->setObjectName("Exit1");
    cCommands = menuBar()->addMenu("&Commands");
    cCommands->setObjectName("Commands1");
    cRead = cCommands->addAction("&Read Device");
    cRead->setObjectName("ReadDevice1");
    cReadId = cCommands->addAction("Read &ID");
    cReadId->setObjectName("ReadID1");
    cVerify = cCommands->addAction("&Verify Device");
    cVerify->setObjectName("VerifyDevice1");
    cWrite = cCommands->addAction("&Write Device");
    cWrite->setObjectName("WriteDevice1");
    cErase = cCommands->addAction("&Erase Device");
    cErase->setObjectName("EraseDevice1");
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("Tools1");
    cSettings = tools->addAction("&Settings");
    cSettings->setObjectName("Settings1");
    cKmcDefinitions = tools->addAction("&KMC definitions");
    cKmcDefinitions->setObjectName("KMCdefinitions1");
    // An action placed straight in the menu bar has no list to open: a click triggers it at once.
    cHelp = menuBar()->addAction("&Help");
    cHelp->setObjectName("Help1");

    connect(cOpen, &QAction::triggered, this, [this] { cFlow->Open1Click(); });
    connect(cSave, &QAction::triggered, this, [this] { cFlow->Save1Click(); });
    // Exit takes the way of the window's own close button, through closeEvent, so the flow can
    // refuse it there too.
    connect(cExit, &QAction::triggered, this, &MainWindow::closeWindow);
    connect(cRead, &QAction::triggered, this, [this] { cFlow->ReadDevice1Click(); });
    connect(cReadId, &QAction::triggered, this, [this] { cFlow->ReadID1Click(); });
    connect(cVerify, &QAction::triggered, this, [this] { cFlow->VerifyDevice1Click(); });
    connect(cWrite, &QAction::triggered, this, [this] { cFlow->WriteDevice1Click(); });
    connect(cErase, &QAction::triggered, this, [this] { cFlow->EraseDevice1Click(); });
    connect(cSettings, &QAction::triggered, this, [this] { cFlow->Settings1Click(); });
    connect(cKmcDefinitions, &QAction::triggered, this, [this] { cFlow->KMCdefinitions1Click(); });
    connect(cHelp, &QAction::triggered, this, [this] { cFlow->Help1Click(); });
}

// Makes a button that copies the action's icon and triggers the action, but does not follow it
// later: a changed icon or enabled state must be set on the button as well, as applyCommandStates
// does. Without an action the caller supplies the icon or text and the connection. A null hint
// sets no tool tip.
QToolButton* MainWindow::toolButton(const char* name, const char* hint, QAction* action) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    if (hint)
        button->setToolTip(hint);
    if (action) {
        button->setIcon(action->icon());
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
    }
    return button;
}

void MainWindow::buildToolBar() {
    QStyle* s = style();
    // The icons go onto the actions before the buttons are made, because toolButton takes the icon
    // the action has at that moment.
    cOpen->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    cSave->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    cRead->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    cReadId->setIcon(s->standardIcon(QStyle::SP_FileDialogInfoView));
    cVerify->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
    cWrite->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
    cErase->setIcon(s->standardIcon(QStyle::SP_TrashIcon));

    QToolBar* bar = addToolBar("ToolBar1");
    bar->setObjectName("ToolBar1");
    bar->setMovable(false);
    cOpenButton = toolButton("OpenBtn", "Open file", cOpen);
    cSaveButton = toolButton("SaveBtn", "Save file", cSave);
    cReadButton = toolButton("sb_read", "Read Device", cRead);
    cIdButton = toolButton("sb_ID", "Read device-ID", cReadId);
    cVerifyButton = toolButton("sb_verify", "Verify Device", cVerify);
    cWriteButton = toolButton("sb_write", "Write Device", cWrite);
    cEraseButton = toolButton("sb_erase", "Erase Device", cErase);
    cInfoButton = toolButton("InfoBtn", "Program Help", cHelp);
    // The Help action is given no icon, so that its button has to get one here.
    cInfoButton->setIcon(s->standardIcon(QStyle::SP_MessageBoxQuestion));
    cDevices = new QComboBox;
    cDevices->setObjectName("combo_devices");
    cDevices->setMinimumContentsLength(10);
    // The list grows with the names the device table gains while the program runs, as it does with those
    // it starts with.
    cDevices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The four buttons from here on have no menu action; their clicks are connected to the flow at
    // the end of this method.
    cRunButton = toolButton("SpeedButton1", "Start RunMode", nullptr);
    cRunButton->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    cStopButton = toolButton("sb_stop", "Stop RunMode", nullptr);
    cStopButton->setIcon(s->standardIcon(QStyle::SP_MediaStop));
    cSendButton = toolButton("BitBtn1", nullptr, nullptr);
    cSendButton->setText("Send inc(x)");
    cSendButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cLineTestButton = toolButton("SpeedButton2", nullptr, nullptr);
    cLineTestButton->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    // A click on a checkable button flips its check mark by itself; showModeButton puts the three
    // back in step with the mode.
    for (QToolButton* b : {cRunButton, cStopButton, cLineTestButton})
        b->setCheckable(true);

    for (QToolButton* b : {cOpenButton, cSaveButton, cReadButton, cIdButton, cVerifyButton, cWriteButton,
                           cEraseButton, cInfoButton})
        bar->addWidget(b);
    bar->addSeparator();
    auto* deviceLabel = new QLabel("Device");
    deviceLabel->setContentsMargins(0, 0, 4, 0);
    bar->addWidget(deviceLabel);
    bar->addWidget(cDevices);
    bar->addSeparator();
    for (QToolButton* b : {cRunButton, cStopButton, cSendButton, cLineTestButton})
        bar->addWidget(b);

    // activated comes from a choice by the user, also of the entry already selected, and not from
    // setCurrentIndex, so filling the list does not reach the flow as a choice.
    connect(cDevices, &QComboBox::activated, this, [this](int index) {
        cFlow->combo_devicesChange(index);
        cHistory->setFocus(); // rb_osc0Click
    });
    connect(cRunButton, &QToolButton::clicked, this, [this] { cFlow->SpeedButton1Click(); });
    connect(cStopButton, &QToolButton::clicked, this, [this] { cFlow->sb_stopClick(); });
    connect(cSendButton, &QToolButton::clicked, this, [this] { cFlow->BitBtn1Click(); });
    connect(cLineTestButton, &QToolButton::clicked, this, [this] { cFlow->SpeedButton2Click(); });
}

// arrangeBoxes needs the boxes, the verify panel and the History to exist. The tab order comes
// last, as Qt links only widgets that are already in the same window.
void MainWindow::buildBoxes() {
    buildImageBoxes();
    buildVerifyPanel();
    buildHistory();
    arrangeBoxes();
    buildStatusBar();
    setTabOrderByReading();
}

// The file name and program boxes are read-only. The configuration line and the data box can be
// edited, and configBoxText and dataBoxText hand back what stands in them, typing included.
void MainWindow::buildImageBoxes() {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    cFileName = new QLineEdit("Edit_filename");
    cFileName->setObjectName("Edit_filename");
    cFileName->setReadOnly(true);
    cProgramBox = new QPlainTextEdit("Memo1");
    cProgramBox->setObjectName("Memo1");
    cProgramBox->setReadOnly(true);
    cConfigBox = new QLineEdit("memo3");
    cConfigBox->setObjectName("memo3");
    cConfigBox->setFont(fixed);
    cDataBox = new QPlainTextEdit("DATA  $00 ... $3F");
    cDataBox->setObjectName("Memo_data");
    // The font comes before the width, which textBoxWidth measures with the box's own font. The
    // measured line is 55 zeros: 4 + 1 + 2 + 16 * 3.
    for (QPlainTextEdit* box : {cProgramBox, cDataBox}) {
        box->setFont(fixed);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        // No box holds a tab: TAB moves on, as in every form.
        box->setTabChangesFocus(true);
        // Room for the longest line, a data line, so that no word of the image is cut off.
        box->setMinimumWidth(textBoxWidth(*box, QString(DataLineChars, '0')));
    }
}

void MainWindow::buildVerifyPanel() {
    auto* panel = new QFrame;
    panel->setObjectName("Panel_error");
    panel->setFrameShape(QFrame::StyledPanel);
    cVerifyPanel = panel;
    cVerifyList = new QPlainTextEdit;
    cVerifyList->setObjectName("Memo_error");
    cVerifyList->setReadOnly(true);
    cVerifyList->setTabChangesFocus(true);
    cVerifyList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* heading = new QLabel(VerifyHeading);
    // One font for heading and list is what makes the columns of inVerifyColumns fall under the
    // heading's words.
    heading->setFont(cVerifyList->font());
    // The list's lines begin inside its frame and the document's margin; the heading begins there too.
    heading->setIndent(cVerifyList->frameWidth() + int(cVerifyList->document()->documentMargin()));
    // As wide as its heading: its lines are shorter.
    cVerifyList->setFixedWidth(textBoxWidth(*cVerifyList, heading->text()));
    cHideVerify = new QPushButton("Hide");
    cHideVerify->setObjectName("knop_hide_verify_errors");
    connect(cHideVerify, &QPushButton::clicked, this, [this] { cFlow->knop_hide_verify_errorsClick(); });
    auto* layout = new QVBoxLayout(cVerifyPanel);
    layout->addWidget(new QLabel("Verify"));
    layout->addWidget(heading);
    layout->addWidget(cVerifyList, 1);
    layout->addWidget(cHideVerify);
    // The width is fixed, so the room gained when the window grows goes to the image boxes beside
    // the panel.
    cVerifyPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A hidden panel takes no room in the layout: the image boxes have the full width until
    // showVerifyPanel brings it up.
    cVerifyPanel->hide();
}

// Unlike the image boxes, the History keeps the default font, and its least width is measured in
// that font.
void MainWindow::buildHistory() {
    cHistoryPanel = new QGroupBox("History");
    cHistoryPanel->setObjectName("Panel_history");
    cHistory = new QPlainTextEdit;
    cHistory->setObjectName("Memo_history");
    cHistory->setReadOnly(true);
    cHistory->setTabChangesFocus(true);
    cHistory->setMinimumWidth(textBoxWidth(*cHistory, HistoryLeastLine));
    auto* layout = new QVBoxLayout(cHistoryPanel);
    layout->addWidget(cHistory);
}

void MainWindow::arrangeBoxes() {
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(cFileName);
    auto* boxes = new QHBoxLayout;
    auto* imageColumn = new QVBoxLayout;
    // Spare height is shared 3 to 2 between program and data box; the one-line box between them
    // keeps its own height.
    imageColumn->addWidget(cProgramBox, 3);
    imageColumn->addWidget(cConfigBox);
    imageColumn->addWidget(cDataBox, 2);
    boxes->addLayout(imageColumn, 1);
    boxes->addWidget(cVerifyPanel);
    leftLayout->addLayout(boxes, 1);

    // The splitter shares a change of width in proportion to the two sides' widths, down to the least
    // width of each; neither side can be pushed out of view.
    auto* splitter = new QSplitter;
    splitter->setObjectName("Splitter_main");
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(left);
    splitter->addWidget(cHistoryPanel);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // Three fifths for the image boxes and two for the History, whatever room the boxes need at least.
    splitter->setSizes({3000, 2000});
    setCentralWidget(splitter);
}

void MainWindow::buildStatusBar() {
    cStatusLines = new QLabel;
    cStatusLines->setObjectName("StatusBar1_panel0");
    // The least widths keep the places of the labels while their texts are empty or short.
    cStatusLines->setMinimumWidth(100);
    cStatusSecond = new QLabel;
    cStatusSecond->setMinimumWidth(50);
    statusBar()->setObjectName("StatusBar1");
    statusBar()->addWidget(cStatusLines);
    statusBar()->addWidget(cStatusSecond);
}

// TAB follows the reading order: the tool bar from the left, the image boxes from the top, the verify
// panel beside them, then the History; disabled and hidden controls are passed over.
void MainWindow::setTabOrderByReading() {
    QWidget* const order[] = {cOpenButton,  cSaveButton,  cReadButton,     cIdButton,   cVerifyButton,
                              cWriteButton, cEraseButton, cInfoButton,     cDevices,    cRunButton,
                              cStopButton,  cSendButton,  cLineTestButton, cFileName,   cProgramBox,
                              cConfigBox,   cDataBox,     cVerifyList,     cHideVerify, cHistory};
    // Starts at 1 because each step links a control to the one before it. Going from front to back
    // makes the 19 links one chain through the 20 controls.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// A minimized window would stay minimized if it were only shown and raised, so it is restored
// first.
void MainWindow::bringToFront() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The first activation runs from the event loop once the window is up, so that the window is drawn
    // before the start's pause and the calibration keep the events turning.
    if (!cActivated) {
        // Set at once and not when the timer fires, so that a further show event, as after hiding
        // and showing the window, does not start FormActivate a second time.
        cActivated = true;
        QTimer::singleShot(0, this, [this] { cFlow->FormActivate(); });
    }
}

// A refusal leaves timers and windows as they were, and the program goes on. Once the flow agrees,
// the timers stop, so that no tick reaches it after the close.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!cFlow->closeRequested()) {
        event->ignore();
        return;
    }
    cSender.stop();
    cAutoStop.stop();
    cProgress->hide();
    cDebug->hide();
    event->accept();
}

// MainView

void MainWindow::history(const std::string& line) {
    cHistory->appendPlainText(qs(line));
    if (cHistoryEcho)
        std::cout << line << std::endl;
}

// May be called again while the progress window is up. The flag, once true, stays true until
// hideProgress, so a later call made while another program is in front does not forget that the
// keyboard has to come back. If neither window was active, no activation is asked for, and the
// user's other program is left in front.
void MainWindow::showProgress() {
    // The keyboard goes with the operation to its window, where Escape cancels it, and comes back after.
    cProgressHasKeyboard = cProgressHasKeyboard || isActiveWindow() || cProgress->isActiveWindow();
    cProgress->showBeside();
    if (cProgressHasKeyboard)
        cProgress->activateWindow();
}

void MainWindow::hideProgress() {
    cProgress->hide();
    // The flag is read and cleared in one step: a second hideProgress does not pull this window to
    // the front again.
    if (std::exchange(cProgressHasKeyboard, false))
        activateWindow();
}

void MainWindow::progressText(const std::string& line) {
    cProgress->addLine(qs(line));
}

void MainWindow::progressBar(int percent) {
    cProgress->setBar(percent);
}

Answer MainWindow::askWarning(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, BoxCaption, boxText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok, this);
    // Whatever is neither Yes nor Ok counts as No, so a box dismissed without a choice declines.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        return Answer::No;
    }
}

// Returns when the user closes the box. Its own event loop runs meanwhile, so timers that are on
// keep calling the flow while the box is open.
void MainWindow::showError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, BoxCaption, boxText(text), QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::showMessage(const std::string& text) {
    QMessageBox box(QMessageBox::Information, BoxCaption, boxText(text), QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::clearImageBoxes() {
    cProgramBox->clear();
    cDataBox->clear();
    cConfigBox->clear();
}

// Replaces the whole text of the three boxes, including anything the user typed into the data and
// configuration boxes.
void MainWindow::showImageBoxes(const ImageBoxTexts& texts) {
    cProgramBox->setPlainText(joined(texts.programLines));
    cDataBox->setPlainText(joined(texts.dataLines));
    cConfigBox->setText(qs(texts.configLine));
}

void MainWindow::setFileNameBox(const std::string& text) {
    cFileName->setText(qs(text));
}

void MainWindow::addProgramBoxLine(const std::string& line) {
    cProgramBox->appendPlainText(qs(line));
}

std::string MainWindow::configBoxText() {
    return cConfigBox->text().toStdString();
}

// The lines come back separated by '\n', the same way showImageBoxes joins them.
std::string MainWindow::dataBoxText() {
    return cDataBox->toPlainText().toStdString();
}

// Each call replaces the former list; hiding the panel keeps the text.
void MainWindow::showVerifyPanel(const std::vector<std::string>& lines) {
    QStringList columned;
    for (const std::string& line : lines)
        columned << inVerifyColumns(qs(line));
    cVerifyList->setPlainText(columned.join('\n'));
    cVerifyPanel->show();
}

void MainWindow::hideVerifyPanel() {
    cVerifyPanel->hide();
}

// The change runs inside FocusKeeper, so a button that loses the focus by being disabled gets it
// back when enabled. Capturing `s` by reference is enough, as the change is run before around()
// returns.
void MainWindow::showCommandStates(const CommandStates& s) {
    cFocus.around(*this, [this, &s] { applyCommandStates(s); });
}

// Actions and tool buttons are set one by one because the buttons do not follow their actions.
// Exit, Help and the help button are not touched and stay usable in every state.
void MainWindow::applyCommandStates(const CommandStates& s) {
    cCommands->setEnabled(s.deviceCommands);
    for (QAction* a : {cRead, cReadId, cVerify, cWrite, cErase})
        a->setEnabled(s.deviceCommands);
    // The casts give the list one element type; tool buttons and the combo box would not agree on
    // one by themselves.
    for (QWidget* w : {static_cast<QWidget*>(cReadButton), static_cast<QWidget*>(cIdButton),
                       static_cast<QWidget*>(cVerifyButton), static_cast<QWidget*>(cWriteButton),
                       static_cast<QWidget*>(cEraseButton), static_cast<QWidget*>(cDevices)})
        w->setEnabled(s.deviceCommands);
    cStopButton->setEnabled(s.stopRunMode);
    cRunButton->setEnabled(s.startRunMode);
    cOpen->setEnabled(s.fileCommands);
    cSave->setEnabled(s.fileCommands);
    cOpenButton->setEnabled(s.fileCommands);
    cSaveButton->setEnabled(s.fileCommands);
    cSettings->setEnabled(s.tools);
    cKmcDefinitions->setEnabled(s.tools);
    cLineTestButton->setEnabled(s.lineTest);
    cSendButton->setEnabled(s.sender);
}

void MainWindow::setLineStatusText(const std::string& text) {
    cStatusLines->setText(qs(text));
}

// The order of `names` must be kept: the position in this list is the index that
// combo_devicesChange gets when the user chooses. The selection is set after the names are in, as
// an index has no entry to point to in an empty box; -1 selects nothing.
void MainWindow::showDeviceList(const std::vector<std::string>& names, int selected) {
    QSignalBlocker block(cDevices);
    cDevices->clear();
    for (const std::string& name : names)
        cDevices->addItem(qs(name));
    cDevices->setCurrentIndex(selected);
}

// Top comes before left and height before width. The position is that of the frame, while height
// and width are those of the inside without it.
WindowPlace MainWindow::mainWindowPlace() {
    return WindowPlace{y(), x(), height(), width()};
}

void MainWindow::placeMainWindow(int32_t top, int32_t left) {
    // A window larger than the screen, as the first size is on a screen of a large scale, is made as small
    // as the screen (not below its least size): past the screen's edge its status bar was out of sight.
    const QSize frame = frameGeometry().size();
    // QPoint wants x first, so left and top change places here.
    const QRect kept = keptOnScreen(QPoint(left, top), frame, *this);
    // resize() counts without the frame, so the excess is taken off the inner size. A frame of 920
    // x 640 around 900 x 600, kept at 920 x 600, gives 900 x 560.
    if (kept.size() != frame)
        resize(size() - (frame - kept.size()));
    moveFrameTo(*this, kept.topLeft());
}

WindowPlace MainWindow::debugWindowPlace() {
    return cDebug->windowPlace();
}

int32_t MainWindow::debugBoxWidth() {
    return cDebug->receivedBoxWidth();
}

void MainWindow::placeDebugWindow(const WindowPlace& place, int32_t boxWidth, int32_t sendFormat) {
    cDebug->place(place, boxWidth);
    cDebug->setSendFormat(sendFormat);
}

// Without a value the user cancelled or chose nothing. An empty `name` opens the folder with no
// file preselected.
std::optional<std::string> MainWindow::chooseFileToOpen(const std::string& folder, const std::string& name) {
    QFileDialog dialog(this, QString(), qs(folder), "Hex Files (*.hex *.HEX);;All Files (*)");
    dialog.setObjectName("OpenDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("hex");
    if (!name.empty())
        dialog.selectFile(qs(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> MainWindow::chooseFileToSave(const std::string& folder) {
    QFileDialog dialog(this, QString(), qs(folder), "Hex Files (*.HEX *.hex);;All Files (*)");
    dialog.setObjectName("SaveDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an ending gets this one: "burn" comes back as "burn.HEX". In save mode
    // the dialog also asks before it accepts the name of an existing file.
    dialog.setDefaultSuffix("HEX");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

bool MainWindow::runSettingsDialog(Settings& settings) {
    return cSettingsDialog->run(settings);
}

bool MainWindow::runDeviceTableDialog(DeviceTableDialog& dialog) {
    return cDeviceTable->run(dialog);
}

void MainWindow::openDocument(const std::string& path) {
    if (!cOpenDocument(qs(path)))
        showError("No program opens " + path);
}

// The window does not close here: the timer calls the flow's autoStopTimer after control is back
// in the event loop.
void MainWindow::startAutoClose() {
    cAutoStop.start();
}

// Only a request: closeEvent asks the flow, which can keep the window open.
void MainWindow::closeWindow() {
    close();
}

// raise() serves the case that the window is already open but covered, where show() changes
// nothing.
void MainWindow::showDebugWindow() {
    cDebug->show();
    cDebug->raise();
}

void MainWindow::addDebugLine(const std::string& line) {
    cDebug->addLine(qs(line));
}

// Switching on a timer that already runs starts its interval afresh, so the next tick is again 100
// ms away.
void MainWindow::setSenderTimer(bool on) {
    if (on)
        cSender.start();
    else
        cSender.stop();
}

// All three are compared with the one mode, so at most one is down, and a mode that matches none
// releases them all. setChecked does not send clicked, so the flow is not called back.
void MainWindow::showModeButton(ModeButton button) {
    cRunButton->setChecked(button == ModeButton::Run);
    cStopButton->setChecked(button == ModeButton::Stop);
    cLineTestButton->setChecked(button == ModeButton::LineTest);
}

// With a port that is not a RoutedPort the cast gives null and the call has no effect.
void MainWindow::setProgrammerSwitch(bool runPosition) {
    if (auto* routed = dynamic_cast<RoutedPort*>(&cPort))
        routed->setSimulatedSwitch(runPosition);
}
