#pragma once
// A UserSink that keeps everything it is shown (RecordingDisplay) and counts the disabling of the
// commands, for headless tests and benchmarks of the device operations.
#include "RecordingDisplay.h"
#include "UserSink.h"

class RecordingSink : public RecordingDisplay<UserSink> {
public:
    void disableCommands() override { ++disableDepth; }
    void enableCommands() override { --disableDepth; }

    bool commandsEnabled() const { return disableDepth == 0; }

    int disableDepth = 0;
};
