#pragma once
// A UserDisplay that keeps everything it is shown, for headless tests: the History, the progress window,
// the message boxes, the image boxes (whose editable texts follow what is shown, as the window's do) and the
// verify panel. Questions are answered by `answer`; `onProgressText` sees each progress line as it comes, so
// that a test can close the progress window at a chosen phase. `Display` is the interface recorded
// (UserSink, or the main window's view), which adds its own calls.
#include "UserSink.h"

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

template <class Display> class RecordingDisplay : public Display {
    static_assert(std::is_base_of_v<UserDisplay, Display>);

public:
    void history(const std::string& line) override { historyLines.push_back(line); }
    void showProgress() override {
        progressVisible = true;
        ++progressShows;
    }
    void hideProgress() override { progressVisible = false; }
    void progressText(const std::string& line) override {
        progressLines.push_back(line);
        if (onProgressText)
            onProgressText(line);
    }
    void progressBar(int percent) override { lastBar = percent; }
    Answer askWarning(const std::string& text) override {
        questions.push_back(text);
        return answer ? answer(text) : Answer::No;
    }
    void showError(const std::string& text) override { errors.push_back(text); }
    void clearImageBoxes() override {
        boxes = ImageBoxTexts{};
        programLines.clear();
        configText.clear();
        dataText.clear();
    }
    void showImageBoxes(const ImageBoxTexts& texts) override {
        boxes = texts;
        programLines = texts.programLines;
        configText = texts.configLine;
        dataText.clear();
        for (size_t i = 0; i < texts.dataLines.size(); ++i)
            dataText += (i ? "\n" : "") + texts.dataLines[i];
    }
    void setFileNameBox(const std::string& text) override { fileNameBox = text; }
    void addProgramBoxLine(const std::string& line) override { programLines.push_back(line); }
    std::string configBoxText() override { return configText; }
    std::string dataBoxText() override { return dataText; }
    void showVerifyPanel(const std::vector<std::string>& lines) override {
        verifyLines = lines;
        verifyVisible = true;
    }
    void hideVerifyPanel() override { verifyVisible = false; }

    bool hasHistory(const std::string& line) const { return contains(historyLines, line); }
    bool hasProgress(const std::string& line) const { return contains(progressLines, line); }

    std::vector<std::string> historyLines;
    std::vector<std::string> progressLines;
    std::vector<std::string> questions;
    std::vector<std::string> errors;
    std::vector<std::string> verifyLines;
    // What the image boxes were last shown, and the program box as it reads now (the lines shown, then
    // the lines added).
    ImageBoxTexts boxes;
    std::vector<std::string> programLines;
    std::string configText;
    std::string dataText;
    std::string fileNameBox;
    int lastBar = -1;
    int progressShows = 0;
    bool progressVisible = false;
    bool verifyVisible = false;
    std::function<Answer(const std::string&)> answer;
    std::function<void(const std::string&)> onProgressText;

private:
    static bool contains(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};
