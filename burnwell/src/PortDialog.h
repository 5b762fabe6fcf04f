#pragma once
// The port dialog without its window: which port numbers can be opened, the choice of port and line roles,
// and the voltage tests on the modem lines through a test port of its own. The window shows `state()` after
// every call and forwards the user's clicks; the 200 ms line timer calls `timerTick` while
// `state().timerRunning`.
#include "Clock.h"
#include "Port.h"
#include "Settings.h"

#include <array>
#include <string>

enum class IndicatorColour { Yellow, Red, Lime };

struct LineIndicator {
    std::string caption;
    IndicatorColour colour = IndicatorColour::Yellow;
    bool operator==(const LineIndicator&) const = default;
};

struct PortDialogState {
    std::array<bool, Settings::PortCount> portEnabled{}; // rb_comm1 .. rb_comm8
    int chosenPort = 0;                                  // 1 to 8, 0 for none
    bool usbModule = false;                              // cb_USBmodule
    bool dtrData = true;                                 // rb_DTR_data chosen, else rb_DTR_clock
    bool dtrCts = true;                                  // rb_DTR_CTS chosen, else rb_DTR_DSR
    bool portGroupEnabled = true;
    bool okEnabled = true;
    bool cancelEnabled = true;
    bool connectChecked = false;
    bool connectEnabled = false;
    bool dtrChecked = false;
    bool dtrEnabled = false;
    bool rtsChecked = false;
    bool rtsEnabled = false;
    bool sendFFDown = false;
    bool sendFFEnabled = false;
    bool timerRunning = false;
    std::string dtrCaption = "DTR (data)";   // cb_dtr
    std::string rtsCaption = "RTS (clock)";  // cb_rts
    std::string dtrRtsLabel = "RTS = clock"; // label_dtr_rts
    std::string rtsDsrLabel = "RTS = DSR";   // Label_RTS_DSR
    LineIndicator panelCTS{"CTS"};
    LineIndicator panelDSR{"DSR"};
};

// What OK hands back to the settings.
struct PortChoice {
    int32_t commport = -1; // 1 to 8, -1 for none
    bool dtr_data = true;
    bool dtr_cts = true;
    bool USB_module = false;
    std::array<std::string, Settings::PortCount> portPaths;
};

class PortDialog {
public:
    static constexpr unsigned TimerMs = 200;
    static constexpr size_t SendFFBytes = 1000;

    // `testPort` opens numbers through the dialog's own port paths (`portPath`), so that a path edited in
    // the dialog is probed and tested at once.
    PortDialog(Port& testPort, Clock& clock, const Settings& settings);
    ~PortDialog();
    PortDialog(const PortDialog&) = delete;
    PortDialog& operator=(const PortDialog&) = delete;

    const PortDialogState& state() const { return cState; }
    const std::string& portPath(int number) const;
    // The port that the dialog's controls act on: 1 to 8, or another number for none.
    int port() const { return cPortNumber; }
    // The number whose device path the path box shows and takes: the chosen port, else the first number
    // that does not open, so that a device can be given to it when no button can be chosen; 0 when none
    // is chosen and every number opens.
    int pathPort() const;

    // FormCreate and the set-up of SelectCommPort: probe the eight numbers, choose `commport` and the
    // roles of the settings.
    void create();
    // rb_comm1 .. rb_comm8.
    void choosePort(int number);
    // A new device path for port `number`, probed at once; with no port chosen, a number that opens now is
    // chosen.
    void setPortPath(int number, const std::string& path);
    void setUsbModule(bool on);
    // The four role buttons.
    void chooseRoles(bool dtrData, bool dtrCts);
    void connectClicked(bool ticked);
    void dtrClicked(bool ticked);
    void rtsClicked(bool ticked);
    // The toggle button going down: sends the burst and returns when it has gone out (or timed out, or the
    // dialog was closed meanwhile).
    void sendFFClicked();
    void timerTick();
    // OK: what the settings take. Cancel takes nothing.
    PortChoice choice() const;
    // FormClose: the test port is left closed.
    void close();

private:
    Port& cTestPort;
    Clock& cClock;
    Settings cSettings;
    PortDialogState cState;
    int cPortNumber = Settings::NoPort;
    bool cClosed = false;

    void setConnected(bool on);
    void probe(int number);
    void showRoles();
    void yellowIndicators();
    void waitForOutput(size_t bytes);
};
