#pragma once
// What the device operations show to and ask of the user: the History box, the progress window, message
// boxes, the image boxes and the verify panel (UserDisplay, which the main window's view shares), and the
// enabling of the device commands. The Qt program implements it on its windows; tests record it.
#include <string>
#include <vector>

enum class Answer { Yes, No, Ok };

// The texts of the three image boxes as ShowImage fills them, line by line (no line ends).
struct ImageBoxTexts {
    std::vector<std::string> programLines; // program-memory box
    std::vector<std::string> dataLines;    // data box (its text has no line break after the last line)
    std::string configLine;                // configuration box
};

class UserDisplay {
public:
    virtual ~UserDisplay() = default;

    // Adds a line to the History box (it only grows; an empty string adds an empty line).
    virtual void history(const std::string& line) = 0;

    // The progress window. Showing it sets its bar to 2 and clears its text; closing it by the user is
    // reported to the link as a cancel (Link::cancel), the only way a running operation is stopped.
    virtual void showProgress() = 0;
    virtual void hideProgress() = 0;
    virtual void progressText(const std::string& line) = 0;
    virtual void progressBar(int percent) = 0; // 0 to 100

    // A modal warning with the buttons Yes, No and OK; lines of `text` are joined by '\r'.
    virtual Answer askWarning(const std::string& text) = 0;
    // A modal error box with an OK button; lines of `text` are joined by '\r'.
    virtual void showError(const std::string& text) = 0;

    // The image boxes of the main window.
    virtual void clearImageBoxes() = 0;
    virtual void showImageBoxes(const ImageBoxTexts& texts) = 0;
    virtual void setFileNameBox(const std::string& text) = 0;
    // Adds a line to the program-memory box (the calibration lines).
    virtual void addProgramBoxLine(const std::string& line) = 0;
    // The current texts of the two editable boxes, lines separated by '\n' (a '\r' before it is ignored).
    virtual std::string configBoxText() = 0;
    virtual std::string dataBoxText() = 0;

    // The verify panel: showing it replaces its list with `lines`.
    virtual void showVerifyPanel(const std::vector<std::string>& lines) = 0;
    virtual void hideVerifyPanel() = 0;
};

class UserSink : public UserDisplay {
public:
    // The device commands (Commands menu, its tool buttons, the device list). Calls come in pairs and may
    // nest: the commands are enabled again only when every disable has been matched.
    virtual void disableCommands() = 0;
    virtual void enableCommands() = 0;
};
