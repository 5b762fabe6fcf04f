#pragma once
// The debug window of RunMode: received bytes as hexadecimal lines on the left, the send box with its
// format on the right, and the buttons to save, print, copy and clear what was received.
#include "Settings.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;
class QSplitter;

class DebugWindow : public QWidget {
    Q_OBJECT
public:
    // The received lines kept: a device that talks for hours would otherwise fill the memory, a line of 300
    // bytes taking some 4 KB.
    static constexpr int KeptLines = 100'000;

    explicit DebugWindow(QWidget* parent = nullptr);

    void addLine(const QString& line);
    QString receivedText() const;
    int sendFormat() const;
    void setSendFormat(int format);
    int receivedBoxWidth() const;
    void place(const WindowPlace& place, int receivedBoxWidth);
    WindowPlace windowPlace() const;

    // knop_save: writes the received lines to `path` as text; false with an error box when it fails.
    bool saveTo(const QString& path);

signals:
    // Enter in the send box, with the line typed before it.
    void lineEntered(const QString& line);
    void sendFormatChanged(int format);
    void haltChanged(bool halt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The last line of the send box as the user sees it.
    QString lastSendLine() const;
    void save();
    void print();
    void copy();

    QPlainTextEdit* cReceived;
    QPlainTextEdit* cSend;
    QButtonGroup* cFormat;
    QCheckBox* cHalt;
    QSplitter* cSplitter;
};
