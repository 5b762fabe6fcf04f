#include "QtDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include <filesystem>

namespace stimforge {

namespace {

bool survivesText(const std::string& bytes) {
    return QString::fromStdString(bytes).toStdString() == bytes;
}

// The proposed name as the dialog takes it, in bytes: an absolute one as it is, a relative one in the
// start folder.
std::string proposedPath(const FileDialogRequest& request) {
    const std::filesystem::path proposed(request.proposedName);
    if (request.proposedName.empty() || proposed.is_absolute())
        return request.proposedName;
    if (request.startDirectory.empty())
        return std::string();
    return (std::filesystem::path(request.startDirectory) / proposed.filename()).string();
}

// The dialog holds names as text, in which bytes that are not UTF-8 become U+FFFD, and takes a '"' in its
// name box as the start of a quoted name (a "b" c.tsl is the file b). Such a proposed name would come
// back as another file's: it is the proposed name's own bytes where it is taken as it was offered.
bool dialogChangesName(const std::string& proposed) {
    return !survivesText(proposed) ||
           std::filesystem::path(proposed).filename().string().find('"') != std::string::npos;
}

// What the dialog offers before the user acts: its folder and the text of its name box.
struct Offer {
    QString folder;
    QString name;
};

Offer offerOf(const QFileDialog& dialog) {
    const auto* box = dialog.findChild<QLineEdit*>("fileNameEdit");
    return Offer{dialog.directory().absolutePath(), box ? box->text() : QString()};
}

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
    const Offer offered = offerOf(dialog);
    if (execOwned(owned) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const std::string proposedBytes = proposedPath(request);
    const Offer taken = offerOf(dialog);
    if (!proposedBytes.empty() && dialogChangesName(proposedBytes) && !offered.name.isEmpty() &&
        taken.name == offered.name && taken.folder == offered.folder)
        return proposedBytes;
    return dialog.selectedFiles().first().toStdString();
}

} // namespace stimforge
