#include "DebugWindow.h"

#include "RunMode.h"
#include "TextFile.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

DebugWindow::DebugWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), cReceived(new QPlainTextEdit), cSend(new QPlainTextEdit),
      cFormat(new QButtonGroup(this)), cHalt(new QCheckBox("Halt Debug Window")), cSplitter(new QSplitter) {
    setObjectName("Form_debug");
    setWindowTitle("Form_debug");
    cReceived->setObjectName("Memo_debug");
    cReceived->setReadOnly(true);
    cReceived->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    cReceived->setPlainText("Memo_debug");
    // The oldest lines leave as new ones come.
    cReceived->setMaximumBlockCount(KeptLines);
    cSend->setObjectName("Memo_send");
    cSend->installEventFilter(this);
    // TAB moves on, as in every form; a line in the String format may still hold a tab, typed as Ctrl+TAB.
    cReceived->setTabChangesFocus(true);
    cSend->setTabChangesFocus(true);

    auto* formatBox = new QGroupBox("Format");
    formatBox->setObjectName("rg_send_format");
    auto* hex = new QRadioButton("Hex");
    auto* text = new QRadioButton("String");
    cFormat->addButton(hex, SendHex);
    cFormat->addButton(text, SendString);
    hex->setChecked(true);
    auto* formatLayout = new QVBoxLayout(formatBox);
    formatLayout->addWidget(hex);
    formatLayout->addWidget(text);
    connect(cFormat, &QButtonGroup::idClicked, this, &DebugWindow::sendFormatChanged);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(cSend, 1);
    rightLayout->addWidget(new QLabel("Press ENTER to send a line"));
    rightLayout->addWidget(formatBox);
    cSplitter->addWidget(cReceived);
    cSplitter->addWidget(right);

    auto* saveButton = new QPushButton("Save");
    saveButton->setObjectName("knop_save");
    auto* printButton = new QPushButton("Print");
    printButton->setObjectName("knop_print");
    auto* copyButton = new QPushButton("Copy");
    copyButton->setObjectName("knop_copy");
    auto* clearButton = new QPushButton("Clear");
    clearButton->setObjectName("knop_clear");
    cHalt->setObjectName("cb_halt_debug_memo");
    connect(saveButton, &QPushButton::clicked, this, &DebugWindow::save);
    connect(printButton, &QPushButton::clicked, this, &DebugWindow::print);
    connect(copyButton, &QPushButton::clicked, this, &DebugWindow::copy);
    connect(clearButton, &QPushButton::clicked, cReceived, &QPlainTextEdit::clear);
    connect(cHalt, &QCheckBox::toggled, this, &DebugWindow::haltChanged);

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(saveButton), static_cast<QWidget*>(printButton),
                       static_cast<QWidget*>(copyButton), static_cast<QWidget*>(clearButton),
                       static_cast<QWidget*>(cHalt)})
        buttons->addWidget(w);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cSplitter, 1);
    layout->addLayout(buttons);
    resize(600, 300);
}

void DebugWindow::addLine(const QString& line) {
    cReceived->appendPlainText(line);
}

QString DebugWindow::receivedText() const {
    return cReceived->toPlainText();
}

int DebugWindow::sendFormat() const {
    return cFormat->checkedId() == SendString ? SendString : SendHex;
}

void DebugWindow::setSendFormat(int format) {
    cFormat->button(format == SendString ? SendString : SendHex)->setChecked(true);
}

int DebugWindow::receivedBoxWidth() const {
    return cReceived->width();
}

WindowPlace DebugWindow::windowPlace() const {
    return WindowPlace{y(), x(), height(), width()};
}

void DebugWindow::place(const WindowPlace& place, int receivedBoxWidth) {
    if (place.width > 0 && place.height > 0) {
        const QRect kept =
            keptOnScreen(QPoint(place.left, place.top), QSize(place.width, place.height), *this);
        resize(kept.size());
        moveFrameTo(*this, kept.topLeft());
    }
    if (receivedBoxWidth > 0) {
        // The sizes share what the splitter holds after its handle, at the width the window has now: a
        // total of any other width is scaled, and the saved width crept at every start.
        layout()->activate();
        const int total = cSplitter->width() - cSplitter->handleWidth();
        cSplitter->setSizes({receivedBoxWidth, std::max(total - receivedBoxWidth, 1)});
    }
}

bool DebugWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cSend && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QString line = lastSendLine();
            // Every Enter starts a new line: held with Ctrl or Alt the box took it for nothing, and the next
            // Enter sent the line again with what was typed after it. The new line comes before the send,
            // which keeps the events turning while it waits for room: keys typed meanwhile go on it.
            QTextCursor cursor = cSend->textCursor();
            cursor.insertBlock();
            cSend->setTextCursor(cursor);
            cSend->ensureCursorVisible();
            emit lineEntered(line);
            return true;
        }
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            cSend->insertPlainText("\t");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString DebugWindow::lastSendLine() const {
    // Shift+Enter breaks the line inside its paragraph: the line shown last starts after that break.
    const QString paragraph = cSend->document()->lastBlock().text();
    return paragraph.mid(paragraph.lastIndexOf(QChar::LineSeparator) + 1);
}

bool DebugWindow::saveTo(const QString& path) {
    std::string text;
    // An empty box still holds one empty paragraph, which is no line.
    if (!cReceived->document()->isEmpty())
        for (QTextBlock block = cReceived->document()->begin(); block.isValid(); block = block.next())
            text += block.text().toStdString() + "\r\n";
    std::string error;
    if (writeTextFileAtomically(path.toStdString(), text, error))
        return true;
    QMessageBox::critical(this, "Burnwell",
                          QString::fromStdString("Could not write " + path.toStdString() + ": " + error));
    return false;
}

void DebugWindow::save() {
    QFileDialog dialog(this);
    dialog.setObjectName("SaveDialog_debug");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("HEX");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        saveTo(dialog.selectedFiles().front());
}

void DebugWindow::print() {
    // The box as it looks on screen, at (10, 10) on one page of the default printer.
    QPrinter printer(QPrinter::ScreenResolution);
    if (!printer.isValid()) {
        QMessageBox::critical(this, "Burnwell", "No printer");
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        QMessageBox::critical(this, "Burnwell", "The printer could not be started");
        return;
    }
    cReceived->render(&painter, QPoint(10, 10));
    painter.end();
}

void DebugWindow::copy() {
    // Without a selection there is nothing to copy; what the clipboard holds stays.
    QString selected = cReceived->textCursor().selectedText();
    if (selected.isEmpty())
        return;
    QApplication::clipboard()->setText(selected.replace(QChar::ParagraphSeparator, '\n'));
}
