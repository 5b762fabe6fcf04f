#pragma once
// The settings dialog "Program Settings": the options of the write and of RunMode, the help and data
// paths, and the port button that opens the port dialog. It works on a copy of the settings, which the
// caller takes only after OK.
#include "Settings.h"

#include <QDialog>

#include <functional>
#include <string>

class Clock;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `selectPort` runs the port dialog on the settings (SelectCommPort).
    using SelectPort = std::function<bool(Settings&)>;

    SettingsDialog(SelectPort selectPort, QWidget* parent = nullptr);

    // Shows the dialog modally on `settings`; after OK they hold what the dialog shows.
    bool run(Settings& settings);
    void load(const Settings& settings);
    Settings edited() const { return cEdited; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take();
    // FormActivate: the port button shows the port number.
    void showCommport();
    void keepPathsReadable();
    void browseHelp();
    void browseData();

    SelectPort cSelectPort;
    Settings cEdited;
    QCheckBox* cVerifyDuring;
    QCheckBox* cVerifyAfter;
    QSpinBox* cRetries;
    QLineEdit* cHelpPath;
    QLineEdit* cDataPath;
    QPushButton* cCommport;
    QCheckBox* cCheckId;
    QCheckBox* cBulkErase;
    QCheckBox* cFastFF;
    QCheckBox* cFastStartStop;
    QCheckBox* cDebugWindow;
    QCheckBox* cFastRS232;
    QWidget* cDataPathLabel;
};
