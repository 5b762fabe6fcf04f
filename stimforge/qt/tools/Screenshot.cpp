// Takes the README's picture of the builder: the host application's window with a workbook loaded, saved
// as a PNG. Run it under a display (xvfb-run) so that the widgets are drawn as on a desktop:
//   stimforge_screenshot COMPONENT SIGNALS WORKBOOK PICTURE.png
#include "ComponentLibrary.h"
#include "HostWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace stimforge;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: stimforge_screenshot COMPONENT SIGNALS WORKBOOK PICTURE.png\n");
        return 1;
    }
    QTemporaryDir state;
    qputenv("XDG_CONFIG_HOME", state.path().toUtf8());
    QApplication app(argc, argv);
    ComponentLibrary library;
    std::string error;
    if (!library.load(argv[1], error)) {
        std::fprintf(stderr, "stimforge_screenshot: %s\n", error.c_str());
        return 1;
    }
    HostSetup setup;
    setup.signalsPath = argv[2];
    setup.workbook = argv[3];
    setup.stateFolder = state.filePath("state").toStdString();
    HostWindow window(library, setup);
    if (!window.start(error)) {
        std::fprintf(stderr, "stimforge_screenshot: %s\n", error.c_str());
        return 1;
    }
    window.show();
    const QString picture = QString::fromLocal8Bit(argv[4]);
    int status = 1;
    QTimer::singleShot(500, &window, [&] {
        status = window.grab().save(picture) ? 0 : 1;
        // Leaving without saving the workbook again.
        QTimer::singleShot(50, &window, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::No)->click();
        });
        window.close();
    });
    app.exec();
    if (status != 0)
        std::fprintf(stderr, "stimforge_screenshot: could not write '%s'\n", argv[4]);
    return status;
}
