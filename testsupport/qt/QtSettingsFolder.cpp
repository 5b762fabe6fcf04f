// Qt keeps what its file dialogs remember in the user's configuration folder, which it looks up once a
// process: a test program's dialogs would write the user's own file, or a scratch folder of its first
// test that was removed already and so made again. Every Qt test program keeps them in a folder of its
// own instead, removed when the program ends.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

std::unique_ptr<QTemporaryDir>& settingsFolder() {
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

void keepQtSettingsInAFolderOfTheProgram() {
    settingsFolder() = std::make_unique<QTemporaryDir>();
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settingsFolder()->path());
    qAddPostRoutine([] { settingsFolder().reset(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepQtSettingsInAFolderOfTheProgram)
