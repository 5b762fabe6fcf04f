#include "QtDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace stimforge {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

} // namespace

MessageAnswer QtMessageBox::show(const std::string& caption, const std::string& text, MessageButtons buttons,
                                 MessageIcon icon) {
    std::optional<int> clicked;
    if (!cOwner.gone()) {
        auto box =
            std::make_unique<QMessageBox>(qtIcon(icon), QString::fromStdString(caption),
                                          QString::fromStdString(text), qtButtons(buttons), cOwner.window());
        box->setTextFormat(Qt::PlainText);
        clicked = execOwned(box);
    }
    switch (clicked.value_or(QMessageBox::NoButton)) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    default:
        break;
    }
    // A box closed without a button gives the answer that changes nothing.
    return buttons == MessageButtons::Ok      ? MessageAnswer::Ok
           : buttons == MessageButtons::YesNo ? MessageAnswer::No
                                              : MessageAnswer::Cancel;
}

QString QtFileDialog::filterText(const FileFilter& filter) {
    QString description = QString::fromStdString(filter.description);
    QString pattern = QString::fromStdString(filter.pattern);
    if (description.contains("(" + pattern + ")"))
        return description;
    return description + " (" + pattern + ")";
}

std::optional<std::string> QtFileDialog::run(const FileDialogRequest& request) {
    if (cOwner.gone())
        return std::nullopt;
    auto owned = std::make_unique<QFileDialog>(cOwner.window());
    QFileDialog& dialog = *owned;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog takes a name that names no file yet where the request allows it: a trace file the
    // simulator is to write.
    dialog.setFileMode(save || !request.fileMustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.askBeforeOverwrite);
    QStringList filters;
    for (const FileFilter& filter : request.filters)
        filters << filterText(filter);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    QFileInfo proposed(QString::fromStdString(request.proposedName));
    if (!request.startDirectory.empty())
        dialog.setDirectory(QString::fromStdString(request.startDirectory));
    else if (!request.proposedName.empty() && proposed.isAbsolute())
        dialog.setDirectory(proposed.absolutePath());
    if (!request.proposedName.empty())
        dialog.selectFile(proposed.isAbsolute() ? proposed.absoluteFilePath() : proposed.fileName());
    if (execOwned(owned) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

} // namespace stimforge
