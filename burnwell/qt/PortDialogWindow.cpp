/*
 * Builds the dialog's widgets and keeps them a mirror of the model: a user's action goes to the
 * PortDialog, and refresh() copies the model's state back into the widgets. The timer of the
 * voltage tests takes the same path, and whether it runs is itself part of that state. The test
 * port looks up its device paths in the model, not in the caller's settings. Those settings change
 * only in SelectCommPort, once the dialog was accepted.
 */
#include "PortDialogWindow.h"

#include "FileNameText.h"
#include "RoutedPort.h"
#include "TextWidths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace {

// Yellow leaves the switch for the last return, so a value outside the three colours gives yellow
// too.
QString colourStyle(IndicatorColour colour) {
    switch (colour) {
    case IndicatorColour::Red:
        return "background-color: red;";
    case IndicatorColour::Lime:
        return "background-color: lime;";
    case IndicatorColour::Yellow:
        break;
    }
    return "background-color: yellow;";
}

} // namespace

PortDialogWindow::PortDialogWindow(const Settings& settings, const std::string& folder, Clock& clock,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName("Form_select_commport");
    setWindowTitle("Select  Commport");
    // Port and model need each other: the model is built on the port, and the port asks the model
    // for paths. The null check covers a lookup before the model exists.
    cPort = std::make_unique<RoutedPort>(
        [this](int number) { return cModel ? cModel->portPath(number) : std::string(); }, folder, clock);
    cModel = std::make_unique<PortDialog>(*cPort, clock, settings);

    auto* groups = new QHBoxLayout;
    groups->addWidget(buildPortGroup());
    groups->addLayout(buildRoleGroups());
    groups->addWidget(buildTestGroup());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buildButtons());

    // Only now, with all builders run: refresh() writes to every widget, and the widget pointers
    // hold no value before their builder has set them.
    cModel->create();
    refresh();
}

QGroupBox* PortDialogWindow::buildPortGroup() {
    cPortGroup = new QGroupBox("RS232 port");
    auto* layout = new QGridLayout(cPortGroup);
    for (int n = 1; n <= Settings::PortCount; ++n) {
        auto* button = new QRadioButton(QString("Comm %1").arg(n));
        button->setObjectName(QString("rb_comm%1").arg(n));
        cPorts[static_cast<size_t>(n - 1)] = button;
        // Fills the grid downwards, four to a column: n = 4 gives row 3, column 0, and n = 6 gives
        // row 1, column 1. Rows 4 to 6 are left for the USB box and the path.
        layout->addWidget(button, (n - 1) % 4, (n - 1) / 4);
        // clicked comes from the user only, not from setChecked(), so showing a state does not
        // call the model again.
        connect(button, &QRadioButton::clicked, this, [this, n] {
            cModel->choosePort(n);
            refresh();
        });
    }
    cUsb = new QCheckBox("USB comm");
    cUsb->setObjectName("cb_USBmodule");
    layout->addWidget(cUsb, 4, 0, 1, 2);
    // No refresh() follows here; the box keeps the state the click gave it.
    connect(cUsb, &QCheckBox::clicked, this, [this](bool on) { cModel->setUsbModule(on); });
    // The device path that the chosen number stands for, from the system's serial ports or typed.
    cPath = new QComboBox;
    cPath->setObjectName("combo_device_path");
    cPath->setEditable(true);
    // The list is read once, while the dialog is built; a device plugged in later has to be typed.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        cPath->addItem(info.systemLocation());
    cPathLabel = new QLabel;
    cPathLabel->setObjectName("label_device_path");
    layout->addWidget(cPathLabel, 5, 0, 1, 2);
    layout->addWidget(cPath, 6, 0, 1, 2);
    // Typing and picking from the list end in the same slot. If both signals come for one change,
    // the second finds the path already stored.
    connect(cPath->lineEdit(), &QLineEdit::editingFinished, this, &PortDialogWindow::portPathEdited);
    connect(cPath, &QComboBox::activated, this, &PortDialogWindow::portPathEdited);
    return cPortGroup;
}

// Two groups, both titled "DTR": which line DTR carries, and on which input it comes back.
QVBoxLayout* PortDialogWindow::buildRoleGroups() {
    // Each pair of radio buttons has a group box of its own as parent, which makes the pairs
    // exclusive separately.
    auto* dataGroup = new QGroupBox("DTR");
    cDtrData = new QRadioButton("Data");
    cDtrData->setObjectName("rb_DTR_data");
    cDtrClock = new QRadioButton("Clock");
    cDtrClock->setObjectName("rb_DTR_clock");
    cDtrRtsLabel = new QLabel;
    cDtrRtsLabel->setObjectName("label_dtr_rts");
    auto* dataLayout = new QVBoxLayout(dataGroup);
    dataLayout->addWidget(cDtrData);
    dataLayout->addWidget(cDtrClock);
    dataLayout->addWidget(cDtrRtsLabel);
    auto* lineGroup = new QGroupBox("DTR");
    cDtrCts = new QRadioButton("CTS");
    cDtrCts->setObjectName("rb_DTR_CTS");
    cDtrDsr = new QRadioButton("DSR");
    cDtrDsr->setObjectName("rb_DTR_DSR");
    cRtsDsrLabel = new QLabel;
    cRtsDsrLabel->setObjectName("Label_RTS_DSR");
    auto* lineLayout = new QVBoxLayout(lineGroup);
    lineLayout->addWidget(cDtrCts);
    lineLayout->addWidget(cDtrDsr);
    lineLayout->addWidget(cRtsDsrLabel);
    // A click on one of the four sends both roles. Clock and DSR are not passed: they are the
    // unchecked state of Data and CTS.
    for (QRadioButton* b : {cDtrData, cDtrClock, cDtrCts, cDtrDsr})
        connect(b, &QRadioButton::clicked, this, [this] {
            cModel->chooseRoles(cDtrData->isChecked(), cDtrCts->isChecked());
            refresh();
        });
    auto* roles = new QVBoxLayout;
    roles->addWidget(dataGroup);
    roles->addWidget(lineGroup);
    return roles;
}

QGroupBox* PortDialogWindow::buildTestGroup() {
    auto* group = new QGroupBox("Voltage Tests");
    cConnect = new QCheckBox("Connect RS232");
    cConnect->setObjectName("cb_connect");
    // This box and the RTS box get their captions from the model's state, in showState().
    cDtr = new QCheckBox;
    cDtr->setObjectName("cb_dtr");
    cRts = new QCheckBox;
    cRts->setObjectName("cb_rts");
    cSendFF = new QPushButton("send $FF");
    cSendFF->setObjectName("sb_sendFF");
    // Checkable so that it can be shown held down; whether it is down is decided by the model,
    // which is told only of the click.
    cSendFF->setCheckable(true);
    cPanelCts = new QLabel;
    cPanelCts->setObjectName("panel_CTS");
    cPanelDsr = new QLabel;
    cPanelDsr->setObjectName("Panel_DSR");
    for (QLabel* panel : {cPanelCts, cPanelDsr}) {
        panel->setAlignment(Qt::AlignCenter);
        panel->setMinimumWidth(60);
        panel->setFrameShape(QFrame::Panel);
    }
    auto* layout = new QGridLayout(group);
    layout->addWidget(cConnect, 0, 0, 1, 2);
    layout->addWidget(cDtr, 1, 0);
    layout->addWidget(cPanelCts, 1, 1);
    layout->addWidget(cRts, 2, 0);
    layout->addWidget(cPanelDsr, 2, 1);
    layout->addWidget(cSendFF, 3, 0, 1, 2);
    connectTests();
    return group;
}

// The test controls and the line timer act on the model, and the dialog shows its new state.
void PortDialogWindow::connectTests() {
    // The box has already changed when this runs. If the model did not follow, refresh() sets it
    // back.
    connect(cConnect, &QCheckBox::clicked, this, [this](bool on) {
        cModel->connectClicked(on);
        refresh();
    });
    connect(cDtr, &QCheckBox::clicked, this, [this](bool on) {
        cModel->dtrClicked(on);
        refresh();
    });
    connect(cRts, &QCheckBox::clicked, this, [this](bool on) {
        cModel->rtsClicked(on);
        refresh();
    });
    connect(cSendFF, &QPushButton::clicked, this, [this] {
        cModel->sendFFClicked();
        refresh();
    });
    // Only the interval is set here; showState() starts and stops the timer.
    cTimer.setInterval(static_cast<int>(PortDialog::TimerMs));
    connect(&cTimer, &QTimer::timeout, this, [this] {
        cModel->timerTick();
        refresh();
    });
}

QHBoxLayout* PortDialogWindow::buildButtons() {
    cOk = new QPushButton("OK");
    cOk->setObjectName("BitBtn_ok");
    cOk->setDefault(true);
    cCancel = new QPushButton("Cancel");
    cCancel->setObjectName("BitBtn_cancel");
    // accept() and reject() both end in done(), which can refuse to close the dialog.
    connect(cOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cOk);
    buttons->addWidget(cCancel);
    return buttons;
}

// Covers a dialog destroyed without done() having run to its end. The body runs before the members
// go, so the port still exists when the model is closed.
PortDialogWindow::~PortDialogWindow() {
    cTimer.stop();
    cModel->close();
}

// Stores the edited path for the port the box stands for. It does nothing when there is no such
// port, or when the signal comes from showState() itself.
void PortDialogWindow::portPathEdited() {
    const int number = cModel->pathPort();
    if (number == 0 || cShowing)
        return;
    const std::string path = fileNameTakenBack(cPath->currentText().trimmed(), cModel->portPath(number));
    if (path != cModel->portPath(number))
        cModel->setPortPath(number, path);
    // Also runs when the path is unchanged, so that the box returns to the stored form, for
    // example without the blanks typed around it.
    refresh();
}

// showState() enables and disables widgets, and Qt takes the focus from a widget that is disabled;
// hence the FocusKeeper around it.
void PortDialogWindow::refresh() {
    cFocus.around(*this, [this] { showState(cModel->state()); });
}

void PortDialogWindow::showState(const PortDialogState& s) {
    // Disabling the path box can take its focus, and its line edit then reports editingFinished.
    // The flag keeps portPathEdited() from storing a half-shown state and from calling refresh()
    // again.
    cShowing = true;
    for (int n = 1; n <= Settings::PortCount; ++n) {
        QRadioButton* b = cPorts[static_cast<size_t>(n - 1)];
        b->setEnabled(s.portEnabled[static_cast<size_t>(n - 1)]);
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusiveness
        // is lifted for the change. Otherwise the old button would stay checked when no port is
        // chosen.
        b->setAutoExclusive(false);
        b->setChecked(s.chosenPort == n);
        b->setAutoExclusive(true);
    }
    // With no port chosen the box names the number it gives a device to, as no checked button shows it.
    const int pathPort = cModel->pathPort();
    cPath->setEnabled(pathPort != 0);
    cPath->setEditText(pathPort != 0 ? shownFileName(cModel->portPath(pathPort)) : QString());
    // A device named by its adapter's id is long; the box shows the whole of the path it is given.
    cPath->setMinimumWidth(boundedByScreen(*this, comboBoxWidthShowing(*cPath, cPath->currentText())));
    cPathLabel->setText(pathPort != 0 ? QString("Device of Comm %1").arg(pathPort) : QString("Device"));
    cUsb->setChecked(s.usbModule);
    // Both buttons of a pair are set. With dtrData false, clearing a checked Data has no effect by
    // itself; checking Clock is what clears it.
    cDtrData->setChecked(s.dtrData);
    cDtrClock->setChecked(!s.dtrData);
    cDtrCts->setChecked(s.dtrCts);
    cDtrDsr->setChecked(!s.dtrCts);
    cDtrRtsLabel->setText(QString::fromStdString(s.dtrRtsLabel));
    cRtsDsrLabel->setText(QString::fromStdString(s.rtsDsrLabel));
    // A disabled group disables all it holds, whatever was set for the single buttons and the path
    // box above.
    cPortGroup->setEnabled(s.portGroupEnabled);
    cOk->setEnabled(s.okEnabled);
    cCancel->setEnabled(s.cancelEnabled);
    cConnect->setChecked(s.connectChecked);
    cConnect->setEnabled(s.connectEnabled);
    cDtr->setText(QString::fromStdString(s.dtrCaption));
    cDtr->setChecked(s.dtrChecked);
    cDtr->setEnabled(s.dtrEnabled);
    cRts->setText(QString::fromStdString(s.rtsCaption));
    cRts->setChecked(s.rtsChecked);
    cRts->setEnabled(s.rtsEnabled);
    cSendFF->setChecked(s.sendFFDown);
    cSendFF->setEnabled(s.sendFFEnabled);
    cPanelCts->setText(QString::fromStdString(s.panelCTS.caption));
    cPanelCts->setStyleSheet(colourStyle(s.panelCTS.colour));
    cPanelDsr->setText(QString::fromStdString(s.panelDSR.caption));
    cPanelDsr->setStyleSheet(colourStyle(s.panelDSR.colour));
    // Starting a running timer would begin its interval anew, and frequent refreshes would put off
    // the tick; so it is started only when idle.
    if (s.timerRunning && !cTimer.isActive())
        cTimer.start();
    else if (!s.timerRunning)
        cTimer.stop();
    cShowing = false;
}

// OK, Cancel, Escape and the window's close button all arrive here. While the $FF test is down the
// call returns early and the dialog stays open.
void PortDialogWindow::done(int result) {
    // FormClose: the test port is left closed and low, whichever way the dialog ends.
    if (cModel->state().sendFFDown)
        return;
    cTimer.stop();
    cModel->close();
    // Comes last because it ends exec(): the test port is closed before SelectCommPort goes on.
    QDialog::done(result);
}

// Returns true only after OK; otherwise `settings` is left as it was.
bool PortDialogWindow::SelectCommPort(Settings& settings, const std::string& folder, Clock& clock,
                                      QWidget* parent) {
    PortDialogWindow dialog(settings, folder, clock, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // done() has closed the model by now, but the dialog still owns it, so the choice can be read.
    PortChoice choice = dialog.model().choice();
    settings.commport = choice.commport;
    settings.dtr_data = choice.dtr_data;
    settings.dtr_cts = choice.dtr_cts;
    settings.USB_module = choice.USB_module;
    settings.portPaths = choice.portPaths;
    return true;
}
