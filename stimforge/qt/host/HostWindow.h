#pragma once
// The host application's window, in the IDE's place: it creates the builder control from the component
// library, hands it the host's services, the simulator's signals and its persisted state, shows it as
// its tool window with the caption in the title, and offers the IDE's workbook requests and the rebuild
// notification in its menus.
#include "ComponentLibrary.h"
#include "FileStorage.h"
#include "KestrineHost.h"
#include "SimulatorSignals.h"

#include <QMainWindow>

#include <memory>
#include <string>

namespace stimforge {

struct HostSetup {
    std::string deviceName;  // empty: the program's device
    std::string programPath; // a COFF executable; empty for none
    std::string signalsPath; // the simulator's signal file; empty for none
    std::string stateFolder; // where the control's state is kept
    std::string workbook;    // opened at start; empty for none
};

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(ComponentLibrary& library, HostSetup setup);
    ~HostWindow() override;

    // Makes and shows the control; false with the reason when it cannot be had.
    bool start(std::string& error);
    IStimforgeDlg* control() const { return cControl.get(); }
    KestrineHost& host() const { return *cHost; }
    FileStorage& storage() const { return *cStorage; }

    // The IDE's requests: open the workbook at a path (mode 2), and the others by mode number.
    void openWorkbook(const std::string& path);
    void workbookRequest(unsigned mode);
    // Reads the program again and tells the builder (host event 4).
    void reloadProgram();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool readProgram(std::string& error);
    bool signalsAreFor(const HostDevice& device, std::string& error) const;
    void buildMenus();
    void showCaption(const std::string& caption);
    void requestClose();
    void finish();

    ComponentLibrary& cLibrary;
    HostSetup cSetup;
    std::shared_ptr<KestrineHost> cHost;
    std::shared_ptr<SimulatorSignals> cSignals;
    std::shared_ptr<FileStorage> cStorage;
    std::unique_ptr<IStimforgeDlg> cControl;
    std::string cWindowName;
    bool cFinished = false;
};

} // namespace stimforge
