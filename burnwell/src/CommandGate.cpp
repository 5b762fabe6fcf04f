#include "CommandGate.h"

void CommandGate::setShow(Show show) {
    cShow = std::move(show);
    this->show();
}

void CommandGate::disable() {
    ++cOperations;
    show();
}

void CommandGate::enable() {
    // An enable without its disable would open the gate while an operation still runs.
    if (cOperations > 0)
        --cOperations;
    show();
}

void CommandGate::setRunMode(bool active) {
    cRunMode = active;
    show();
}

CommandStates CommandGate::states() const {
    const bool idle = cOperations == 0;
    CommandStates s;
    s.deviceCommands = idle && !cRunMode;
    s.stopRunMode = idle;
    s.startRunMode = idle;
    // RunMode keeps the port but not the image: a file may be opened or saved while the device runs, and
    // the test sender talks to it.
    s.fileCommands = idle;
    s.sender = idle;
    s.tools = idle && !cRunMode;
    s.lineTest = idle && !cRunMode;
    return s;
}

void CommandGate::show() {
    if (cShow)
        cShow(states());
}
