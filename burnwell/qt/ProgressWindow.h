#pragma once
// The progress window "Action Progress": the phases of the running operation and its bar. Closing it is
// the user's way to cancel the operation.
#include <QWidget>

class QPlainTextEdit;
class QProgressBar;

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* mainWindow);

    // Shows the window beside the main window with the bar at 2 and an empty text box.
    void showBeside();
    void addLine(const QString& line);
    void setBar(int percent);
    QString text() const;
    int bar() const;

signals:
    // The user closed the window.
    void cancelled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* cMainWindow;
    QPlainTextEdit* cText;
    QProgressBar* cBar;
};
