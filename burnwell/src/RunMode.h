#pragma once
// RunMode: the programmed device runs while the PC talks to it over the same port as a byte terminal. The
// received bytes are shown as hexadecimal lines in the debug window, typed lines go out as bytes given in
// hexadecimal or as text, and an incrementing test sender sends one byte every 100 ms.
#include "CommandGate.h"
#include "Settings.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class Link;

// The three tool buttons of which at most one is down.
enum class ModeButton { None, Run, Stop, LineTest };

enum SendFormat : int32_t { SendHex = 0, SendString = 1 };

class RunModeView {
public:
    virtual ~RunModeView() = default;
    // A modal box with an OK button.
    virtual void showMessage(const std::string& text) = 0;
    // A line of the History.
    virtual void history(const std::string& line) = 0;
    virtual void showDebugWindow() = 0;
    virtual void addDebugLine(const std::string& line) = 0;
    // The test sender's 100 ms timer.
    virtual void setSenderTimer(bool on) = 0;
    virtual void showModeButton(ModeButton button) = 0;
    // The programmer box's switch, which the user is asked to set; only a simulated box can be set from
    // here.
    virtual void setProgrammerSwitch(bool runPosition) = 0;
};

class RunMode {
public:
    static constexpr size_t ShownBytes = 300;
    static constexpr uint32_t FastBaud = 115200;
    static constexpr uint32_t ProgrammingBaud = 1200;

    // `settings` are read when a button is clicked, as the dialog's controls were.
    RunMode(Link& link, CommandGate& gate, const Settings& settings, RunModeView& view);

    bool active() const { return cActive; }
    bool senderRunning() const { return cSenderOn; }
    uint8_t sendCounter() const { return cSendCounter; }

    // SpeedButton1: starts RunMode, or stops it (always asking) while it runs.
    void SpeedButton1Click();
    // sb_stop: stops RunMode, asking only without cb_fast_start_stop.
    void sb_stopClick();
    // OnReceiveData of the programming port.
    void CommPortReceiveData(const uint8_t* bytes, size_t count);
    // cb_halt_debug_memo.
    void setHaltDebug(bool halt) { cHaltDebug = halt; }
    // Enter in the send box: sends its last line in the chosen format while the port is open. A line typed
    // while an earlier one still waits for room in the output goes out after it; a line that the port does
    // not take is said in the History.
    void Memo_sendKeyPress(const std::string& lastLine, int32_t format);
    // BitBtn1 and the test sender's timer.
    void BitBtn1Click();
    void Timer1Timer();

private:
    void start();
    void stop(bool ask);
    void sendTypedLines();

    Link& cLink;
    CommandGate& cGate;
    const Settings& cSettings;
    RunModeView& cView;
    bool cActive = false;
    bool cReceiveBusy = false;
    bool cHaltDebug = false;
    bool cSenderOn = false;
    bool cInSenderTick = false;
    uint8_t cSendCounter = 0;
    // Typed lines not yet handed to the port; the send of one pumps the events, in which more are typed.
    std::deque<std::vector<uint8_t>> cTypedLines;
    bool cSendingTypedLines = false;
};

// The debug window's line for a received block: one blank and two upper-case hexadecimal digits a byte,
// for the first 300 bytes.
std::string receivedLine(const uint8_t* bytes, size_t count);
// The bytes a typed line stands for: its characters (String), or one byte a blank-separated hexadecimal
// token, "$" optional, an invalid token giving 0 and a value above 0xFF its low 8 bits (Hex).
std::vector<uint8_t> bytesOfLine(std::string_view line, int32_t format);
