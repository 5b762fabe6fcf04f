#pragma once
// Which commands of the main window may run. A device operation (and the line test) holds the gate for its
// whole run, counted, so that an inner operation that ends (the erase inside a write) cannot enable the
// commands early; RunMode holds the device commands until it stops. Whatever would disturb the port or the
// image in use (Open, Save, Settings, the device table, the line test, the test sender, RunMode) waits too.
#include <functional>

struct CommandStates {
    bool deviceCommands =
        true; // the Commands menu, sb_read, sb_ID, sb_verify, sb_write, sb_erase, the device list
    bool stopRunMode = true;  // sb_stop
    bool startRunMode = true; // SpeedButton1 (a click in RunMode stops it)
    bool fileCommands = true; // Open and Save
    bool tools = true;        // Settings and KMC definitions
    bool lineTest = true;     // SpeedButton2
    bool sender = true;       // BitBtn1
    bool operator==(const CommandStates&) const = default;
};

class CommandGate {
public:
    using Show = std::function<void(const CommandStates&)>;

    void setShow(Show show);

    // DisableCommands and EnableCommands of the running operation; they nest.
    void disable();
    void enable();
    bool operationRunning() const { return cOperations > 0; }

    void setRunMode(bool active);
    bool runModeActive() const { return cRunMode; }

    CommandStates states() const;

private:
    void show();

    int cOperations = 0;
    bool cRunMode = false;
    Show cShow;
};
