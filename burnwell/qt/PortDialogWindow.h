#pragma once
// The port dialog "Select  Commport": the port numbers that can be opened, the device path behind the
// chosen one, the line roles, and live voltage tests of the modem lines on a test port of its own.
#include "FocusKeeper.h"
#include "PortDialog.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>

class Clock;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;
class RoutedPort;

class PortDialogWindow : public QDialog {
    Q_OBJECT
public:
    PortDialogWindow(const Settings& settings, const std::string& folder, Clock& clock,
                     QWidget* parent = nullptr);
    ~PortDialogWindow() override;

    PortDialog& model() { return *cModel; }
    // SelectCommPort: runs the dialog; after OK `settings` takes the chosen port, roles and paths.
    static bool SelectCommPort(Settings& settings, const std::string& folder, Clock& clock, QWidget* parent);

protected:
    void done(int result) override;

private:
    QGroupBox* buildPortGroup();
    QVBoxLayout* buildRoleGroups();
    QGroupBox* buildTestGroup();
    void connectTests();
    QHBoxLayout* buildButtons();
    void showState(const PortDialogState& state);
    void refresh();
    void portPathEdited();

    std::unique_ptr<RoutedPort> cPort;
    std::unique_ptr<PortDialog> cModel;
    QTimer cTimer;
    QGroupBox* cPortGroup;
    std::array<QRadioButton*, Settings::PortCount> cPorts{};
    QComboBox* cPath;
    QLabel* cPathLabel;
    QCheckBox* cUsb;
    QRadioButton* cDtrData;
    QRadioButton* cDtrClock;
    QLabel* cDtrRtsLabel;
    QRadioButton* cDtrCts;
    QRadioButton* cDtrDsr;
    QLabel* cRtsDsrLabel;
    QCheckBox* cConnect;
    QCheckBox* cDtr;
    QCheckBox* cRts;
    QPushButton* cSendFF;
    QLabel* cPanelCts;
    QLabel* cPanelDsr;
    QPushButton* cOk;
    QPushButton* cCancel;
    bool cShowing = false;
    FocusKeeper cFocus;
};
