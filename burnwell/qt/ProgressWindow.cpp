/*
 * Shows an operation's text lines and its bar in a tool window that belongs to the main window,
 * and reports closing it as cancelled(). Hiding it from the program sends no close event and so
 * does not cancel.
 */
#include "ProgressWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

ProgressWindow::ProgressWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool), cMainWindow(mainWindow), cText(new QPlainTextEdit(this)),
      cBar(new QProgressBar(this)) {
    setObjectName("form_progress");
    setWindowTitle("Action Progress");
    cText->setObjectName("Memo_progress");
    cText->setReadOnly(true);
    cBar->setObjectName("pbar");
    cBar->setRange(0, 100);
    cBar->setTextVisible(false);
    cBar->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cText);
    layout->addWidget(cBar);
    setFixedSize(320, 200);
}

void ProgressWindow::showBeside() {
    // 5 pixels right of the main window's left edge, halfway down it and 25 pixels lower.
    const QRect main = cMainWindow->frameGeometry();
    // With the main window at left 40, top 100 and 620 high, this 200 high window goes to 45, 335.
    // The fixed size makes height() right before the first show.
    move(main.left() + 5, main.top() + (main.height() - height()) / 2 + 25);
    cBar->setValue(2);
    cBar->show();
    cText->clear();
    show();
    raise();
}

void ProgressWindow::addLine(const QString& line) {
    cText->appendPlainText(line);
}

void ProgressWindow::setBar(int percent) {
    cBar->setValue(percent);
}

QString ProgressWindow::text() const {
    return cText->toPlainText();
}

int ProgressWindow::bar() const {
    return cBar->value();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // Emitted before the close is accepted, so directly connected receivers run while the window
    // is still visible.
    emit cancelled();
    event->accept();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    // The window has no button: Escape closes it, the keyboard's way to cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
