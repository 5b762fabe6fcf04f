/*
 * Moves the program's settings into a form and back. load() copies the given settings to cEdited
 * and sets the widgets from them; take() reads the widgets back into cEdited, which also carries
 * what has no input box here, such as the port number. run() joins the two around the modal loop.
 * The port button makes the same round trip in the middle of editing, so cEdited has to be current
 * whenever another dialog works on it.
 */
#include "SettingsDialog.h"

#include "FileNameText.h"
#include "TextWidths.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

QCheckBox* checkBox(const char* name, const char* caption) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    return box;
}

QPushButton* button(const char* name, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
}

// A path to an existing folder gives the folder itself; for anything else the last part is taken
// for a file name and dropped, so a missing data/new.hex gives data.
QString folderOf(const std::string& path) {
    QFileInfo info(QString::fromStdString(portablePath(path)));
    return info.isDir() ? info.filePath() : info.path();
}

} // namespace

SettingsDialog::SettingsDialog(SelectPort selectPort, QWidget* parent)
    : QDialog(parent), cSelectPort(std::move(selectPort)) {
    setObjectName("form_settings");
    setWindowTitle("Program Settings");
    cVerifyDuring = checkBox("cb_verify_during_prog", "Verify During Programming");
    cVerifyAfter = checkBox("cb_verify_after_prog", "Verify After Programming");
    cRetries = new QSpinBox;
    cRetries->setObjectName("spin_retries");
    // The whole int range keeps the box from clamping a loaded value: with a spin box's usual 0 to
    // 99, a stored 150 would come back from take() as 99.
    cRetries->setRange(INT_MIN, INT_MAX);
    cRetries->setValue(0);
    cHelpPath = new QLineEdit;
    cHelpPath->setObjectName("Edit_helppath");
    cDataPath = new QLineEdit;
    cDataPath->setObjectName("Edit_datapath");
    cCommport = button("knop_commport", "");
    cCheckId = checkBox("cb_check_ID_before_program", "Check device-ID before programming");
    cBulkErase = checkBox("cb_bulkerase_before_program", "Bulkerase before programming");
    cFastFF = checkBox("cb_fast_FF_program", "Stop programming after 20* $3FFF");
    cFastFF->setChecked(true);
    cFastStartStop = checkBox("cb_fast_start_stop", "Run without asking confirmation");
    cFastStartStop->setChecked(true);
    cDebugWindow = checkBox("cb_debug_window", "Show Debug Window during Run");
    cDebugWindow->setChecked(true);
    cFastRS232 = checkBox("cb_fast_RS232_debug", "Fast RS232 debugging (115,200  instead of 1200)");
    QPushButton* browseHelpButton = button("knop_browse_help", "Browse");
    QPushButton* browseDataButton = button("knop_browse_datapath", "Browse");
    QPushButton* ok = button("BitBtn1", "OK");
    ok->setDefault(true);

    // A label has no click signal, so the dialog watches its mouse events in eventFilter().
    auto* dataLabel = new QLabel("Data Path");
    dataLabel->installEventFilter(this);
    cDataPathLabel = dataLabel;
    auto* grid = new QGridLayout;
    grid->addWidget(cVerifyDuring, 0, 0, 1, 3);
    grid->addWidget(cVerifyAfter, 1, 0, 1, 3);
    grid->addWidget(new QLabel("Nr. of retries"), 2, 0);
    grid->addWidget(cRetries, 2, 1);
    grid->addWidget(new QLabel("Help Path"), 3, 0);
    grid->addWidget(cHelpPath, 3, 1);
    grid->addWidget(browseHelpButton, 3, 2);
    grid->addWidget(dataLabel, 4, 0);
    grid->addWidget(cDataPath, 4, 1);
    grid->addWidget(browseDataButton, 4, 2);
    grid->addWidget(cCommport, 5, 0, 1, 3);
    int row = 6;
    for (QCheckBox* box : {cCheckId, cBulkErase, cFastFF, cFastStartStop, cDebugWindow, cFastRS232})
        grid->addWidget(box, row++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    // The widgets so far have no parent; putting the grid and the button row into the dialog's own
    // layout makes the dialog their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // No button rejects the dialog: Escape or closing the window does, and run() then returns
    // false.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(browseHelpButton, &QPushButton::clicked, this, &SettingsDialog::browseHelp);
    connect(browseDataButton, &QPushButton::clicked, this, &SettingsDialog::browseData);
    connect(cCommport, &QPushButton::clicked, this, [this] {
        // What the user has entered so far goes into cEdited first, or load() would overwrite it
        // with older values once a port is chosen.
        take();
        if (cSelectPort && cSelectPort(cEdited))
            load(cEdited);
        showCommport();
    });
    // CommPortNumber is 0 until the settings are loaded.
    cEdited.commport = 0;
    showCommport();
}

void SettingsDialog::load(const Settings& s) {
    // The port button passes cEdited itself, so this assignment must also work from an object to
    // itself.
    cEdited = s;
    cVerifyDuring->setChecked(s.cb_verify_during_prog);
    cVerifyAfter->setChecked(s.cb_verify_after_prog);
    cRetries->setValue(s.spin_retries);
    cHelpPath->setText(shownFileName(s.Edit_helppath));
    cDataPath->setText(shownFileName(s.Edit_datapath));
    cCheckId->setChecked(s.cb_check_ID_before_program);
    cBulkErase->setChecked(s.cb_bulkerase_before_program);
    cFastFF->setChecked(s.cb_fast_FF_program);
    cFastStartStop->setChecked(s.cb_fast_start_stop);
    cDebugWindow->setChecked(s.cb_debug_window);
    cFastRS232->setChecked(s.cb_fast_RS232_debug);
    showCommport();
    keepPathsReadable();
}

// The paths are the dialog's longest texts: both boxes are as wide as the longer one needs, at the first
// size and the least, up to two thirds of the screen; a longer path scrolls in its box.
void SettingsDialog::keepPathsReadable() {
    int widest = 0;
    for (const QLineEdit* edit : {cHelpPath, cDataPath})
        widest = std::max(widest, lineEditWidthShowing(*edit, edit->text()));
    // Texts needing 300 and 520 pixels give both boxes 520; on a screen with 600 available both
    // get 400.
    for (QLineEdit* edit : {cHelpPath, cDataPath})
        edit->setMinimumWidth(boundedByScreen(*this, widest));
}

// Only the fields with an input widget are overwritten; the port number stays as load() or the
// port dialog left it.
void SettingsDialog::take() {
    cEdited.cb_verify_during_prog = cVerifyDuring->isChecked();
    cEdited.cb_verify_after_prog = cVerifyAfter->isChecked();
    cEdited.spin_retries = cRetries->value();
    // cEdited still holds the paths the boxes were loaded from.
    cEdited.Edit_helppath = fileNameTakenBack(cHelpPath->text(), cEdited.Edit_helppath);
    cEdited.Edit_datapath = fileNameTakenBack(cDataPath->text(), cEdited.Edit_datapath);
    cEdited.cb_check_ID_before_program = cCheckId->isChecked();
    cEdited.cb_bulkerase_before_program = cBulkErase->isChecked();
    cEdited.cb_fast_FF_program = cFastFF->isChecked();
    cEdited.cb_fast_start_stop = cFastStartStop->isChecked();
    cEdited.cb_debug_window = cDebugWindow->isChecked();
    cEdited.cb_fast_RS232_debug = cFastRS232->isChecked();
}

void SettingsDialog::showCommport() {
    cCommport->setText(QString::fromStdString(commportCaption(cEdited.commport)));
}

// On a cancel `settings` stays untouched, even if the port button has already changed cEdited; the
// next run() loads over that.
bool SettingsDialog::run(Settings& settings) {
    load(settings);
    if (exec() != QDialog::Accepted)
        return false;
    take();
    settings = cEdited;
    return true;
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cDataPathLabel && event->type() == QEvent::MouseButtonRelease)
        showCommport();
    // The click is watched, not consumed: the base class decides whether the label still gets the
    // event.
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::browseHelp() {
    QFileDialog dialog(this, QString(), folderOf(cHelpPath->text().toStdString()),
                       "HTML Files (*.HTM *.htm);;All Files (*)");
    dialog.setObjectName("OpenDialog_help");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        cHelpPath->setText(QFileInfo(dialog.selectedFiles().front()).path() + "/");
    keepPathsReadable();
}

// Unlike browseHelp(), this keeps the full name of the chosen file, so the box may hold a file or
// a folder.
void SettingsDialog::browseData() {
    const std::string path = portablePath(cDataPath->text().toStdString());
    QFileDialog dialog(this, QString(), folderOf(path), "Hex Files (*.HEX *.hex);;All Files (*)");
    dialog.setObjectName("OpenDialog_datapath");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A path that is not an existing folder is taken to end in a file name, which the dialog then
    // preselects; a folder has none to offer.
    QFileInfo info(QString::fromStdString(path));
    if (!info.isDir())
        dialog.selectFile(info.fileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        cDataPath->setText(dialog.selectedFiles().front());
    keepPathsReadable();
}
