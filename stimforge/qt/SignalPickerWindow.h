#pragma once
// The "Add/Remove Pin/Registers" dialog on the picker model: the filter, the sorted list of available
// signals, the list of the page's signals in its order, and the buttons that move signals between them
// and up and down.
#include "QtDialogs.h"
#include "SignalPicker.h"
#include "UiServices.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QListWidget;
class QPushButton;

namespace stimforge {

class SignalPickerWindow : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        kAvailableList = 258,
        kFilterBox = 259,
        kAddButton = 260,
        kSelectedList = 261,
        kUpButton = 262,
        kRemoveButton = 347,
        kDownButton = 349,
    };

    SignalPickerWindow(SignalPicker& picker, std::function<void()> help, QWidget* parent = nullptr);

    QComboBox* filterBox() const { return cFilter; }
    QListWidget* availableList() const { return cAvailable; }
    QListWidget* selectedList() const { return cSelected; }
    QPushButton* button(int controlId) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void addChosen();
    void removeChosen();
    void move(bool up);

    SignalPicker& cPicker;
    std::function<void()> cHelp;
    QComboBox* cFilter;
    QListWidget* cAvailable;
    QListWidget* cSelected;
};

// Shows the dialog for a page, owned by the control's window.
class QtSignalPickerDialog : public SignalPickerDialog {
public:
    void setOwner(QWidget* owner) { cOwner.set(owner); }
    void setHelp(std::function<void()> help) { cHelp = std::move(help); }
    bool run(SignalPicker& picker) override;

private:
    DialogOwner cOwner;
    std::function<void()> cHelp;
};

} // namespace stimforge
