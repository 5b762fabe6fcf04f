#pragma once
// The builder's modal boxes and file dialogs on Qt, owned by the control's window.
#include "UiServices.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace stimforge {

// Runs a modal dialog owned by the builder's window. The host may destroy that window while the dialog
// is open, and the dialog goes with it: then there is no result (nothing was chosen) and the dialog is
// not deleted a second time.
template <class Dialog> std::optional<int> execOwned(std::unique_ptr<Dialog>& dialog) {
    QPointer<QDialog> alive(dialog.get());
    const int result = dialog->exec();
    if (alive)
        return result;
    (void)dialog.release();
    return std::nullopt;
}

// The window a builder's dialogs belong to. Once the host has destroyed it no dialog shows: there is no
// builder left to answer for.
class DialogOwner {
public:
    void set(QWidget* owner) {
        cOwner = owner;
        cOwned = owner != nullptr;
    }
    QWidget* window() const { return cOwner.data(); }
    bool gone() const { return cOwned && !cOwner; }

private:
    QPointer<QWidget> cOwner;
    bool cOwned = false;
};

class QtMessageBox : public MessageBox {
public:
    void setOwner(QWidget* owner) { cOwner.set(owner); }
    MessageAnswer show(const std::string& caption, const std::string& text, MessageButtons buttons,
                       MessageIcon icon) override;

private:
    DialogOwner cOwner;
};

// Qt's own file dialog (not the desktop's), so that it behaves the same everywhere it runs.
class QtFileDialog : public FileDialog {
public:
    void setOwner(QWidget* owner) { cOwner.set(owner); }
    std::optional<std::string> run(const FileDialogRequest& request) override;

    // The filter as the dialog lists it: the description, with the pattern appended unless the
    // description already names it.
    static QString filterText(const FileFilter& filter);

private:
    DialogOwner cOwner;
};

} // namespace stimforge
