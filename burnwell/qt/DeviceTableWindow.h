#pragma once
// The device table dialog "KMC definitions": one grid row per device with its six values, editable in
// place; Enter walks through the row and on to the next, Down and Enter on the last row append one.
#include "DeviceTableDialog.h"

#include <QDialog>

class QTableWidget;

class DeviceTableWindow : public QDialog {
    Q_OBJECT
public:
    explicit DeviceTableWindow(QWidget* parent = nullptr);

    // Shows the rows of `dialog` modally; after OK they hold the grid as typed.
    bool run(DeviceTableDialog& dialog);
    QTableWidget* grid() const { return cGrid; }

    // OK: refused with a message, the dialog staying open with what was typed, while a row's name cannot
    // be kept in the file or two rows name one device.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();
    void keepColumnsReadable();
    void takeRows();
    void addRow();
    void moveTo(DeviceTableDialog::Cell cell);
    bool isInGrid(QObject* object) const;
    void commitEditor();

    DeviceTableDialog* cDialog = nullptr;
    QTableWidget* cGrid;
};
