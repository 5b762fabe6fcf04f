// Takes the README's picture of the builder: the host application's window with a workbook loaded, saved
// as a PNG. Run it under a display (xvfb-run) so that the widgets are drawn as on a desktop:
//   stimforge_screenshot COMPONENT SIGNALS WORKBOOK PICTURE.png [TAB [WIDTHxHEIGHT]]
// TAB is the page shown (0 by default); WIDTHxHEIGHT resizes the window first (its least size by default).
#include "ComponentLibrary.h"
#include "HostWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace stimforge;

namespace {

bool readSize(const char* text, QSize& size) {
    int width = 0;
    int height = 0;
    char x = 0;
    if (std::sscanf(text, "%d%c%d", &width, &x, &height) != 3 || x != 'x' || width <= 0 || height <= 0)
        return false;
    size = QSize(width, height);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QSize size;
    if (argc < 5 || argc > 7 || (argc == 7 && !readSize(argv[6], size))) {
        std::fprintf(stderr, "usage: stimforge_screenshot COMPONENT SIGNALS WORKBOOK PICTURE.png [TAB "
                             "[WIDTHxHEIGHT]]\n");
        return 1;
    }
    const int tab = argc >= 6 ? std::atoi(argv[5]) : 0;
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
    // The builder's tab control, found by its control id as the component names it.
    if (auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("id356")))
        tabs->setCurrentIndex(tab);
    window.show();
    if (size.isValid())
        window.resize(size);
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
