#pragma once
// The builder control on its real window for the keyboard and layout tests: a simulator with pins,
// registers and a bit field, a host with program labels, and a workbook that fills the Pin / Register
// Actions and the Clock Stimulus pages with texts of every kind a cell shows.
#include "HostInterfaces.h"
#include "MemoryHost.h"
#include "PageWindow.h"
#include "QtStimforgeDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace stimforge::testing {

class FixedPath : public PathProvider {
public:
    explicit FixedPath(std::string path) : cPath(std::move(path)) {}
    std::optional<std::string> workbookPath() override { return cPath; }

private:
    std::string cPath;
};

inline const char* const kFilledWorkbook = "## TSL Builder Setup File: Do not edit!!\n"
                                           "\n"
                                           "## VERSION: 1.20.50.0\n"
                                           "## FORMAT:  v1.20.50\n"
                                           "## DEVICE:  QVF381\n"
                                           "\n"
                                           "## PINREGACTIONS\n"
                                           "cyc\n"
                                           "200\n"
                                           "PORTB\n"
                                           "RA0\n"
                                           "--\n"
                                           "10\n"
                                           "01\n"
                                           "1\n"
                                           "--\n"
                                           "&\n"
                                           "## CLOCK\n"
                                           "clk\n"
                                           "RB1\n"
                                           "Always\n"
                                           "RA2 is Low\n"
                                           "Low\n"
                                           "5\n"
                                           "5\n"
                                           "10-cycle clock on RB1\n"
                                           "--\n"
                                           "\n"
                                           "RA2\n"
                                           "PC = blink\n"
                                           "1000 cyc\n"
                                           "Set Low\n"
                                           "2\n"
                                           "3\n"
                                           "\n"
                                           "--\n"
                                           "&\n";

// A mnemonic presses its button a moment later, as a click seen on the screen. Waits for that moment
// and then until no button of `window` is held down any more, however slowly a loaded machine turns
// its events.
inline bool waitForMnemonicClick(QWidget* window) {
    QTest::qWait(300);
    return QTest::qWaitFor(
        [window] {
            for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (button->isDown())
                    return false;
            return true;
        },
        10000);
}

// The control, shown and active, with the workbook above loaded.
class BuilderFixture {
public:
    BuilderFixture() {
        qputenv("XDG_CONFIG_HOME", cScratch.path().toUtf8());
        const std::vector<std::string> pins = {"RA0", "RA1", "RA2", "RB0", "RB1"};
        cStim->setNames(7, pins);
        cStim->setNames(6, pins);
        cStim->setNames(8, pins);
        cStim->setNames(2, std::vector<StimSignal>{{"PORTB", 8}, {"TMR0", 8}});
        cStim->setNames(5, std::vector<StimSignal>{{"PORTB", 8}, {"TMR0", 8}});
        cStim->setNames(14, std::vector<StimSignal>{{"PORTB", 8}, {"TMR0", 8}, {"OPTION", 8}});
        cStim->setNames(10, std::vector<StimSignal>{{"OPTION.PS", 3}});
        for (const char* reg : {"PORTB", "TMR0", "OPTION"})
            cStim->setFieldType(reg, 120, 8);
        cStim->setFieldType("OPTION.PS", 101, 3);
        cStim->setFieldType("RA0", 100, 1);
        cHost->symbols = {{"main", 1}, {"loop", 1}, {"blink", 1}};
        cControl = std::make_unique<QtStimforgeDlg>(cScratch.filePath("keystore").toStdString());
        cWindow = cControl->builderWindow();
        cControl->Initialize(cHost, cStim);
        cControl->CheckDevice();
        const QString workbook = cScratch.filePath("filled.swk");
        QFile file(workbook);
        if (file.open(QIODevice::WriteOnly))
            file.write(kFilledWorkbook);
        file.close();
        FixedPath path(workbook.toStdString());
        cControl->SetWorkbookModeParam(2, &path);
        cWindow->show();
        cShown = QTest::qWaitForWindowActive(cWindow);
    }
    bool shown() const { return cShown; }
    BuilderWindow* window() const { return cWindow; }
    PageWindow* page(int tab) const { return cWindow->page(tab); }
    QtStimforgeDlg& control() const { return *cControl; }

private:
    QTemporaryDir cScratch;
    std::shared_ptr<MemoryStimCtrl> cStim = std::make_shared<MemoryStimCtrl>();
    std::shared_ptr<MemoryHost> cHost = std::make_shared<MemoryHost>();
    std::unique_ptr<QtStimforgeDlg> cControl;
    BuilderWindow* cWindow = nullptr;
    bool cShown = false;
};

} // namespace stimforge::testing
