#pragma once
// A UserSink that keeps everything it is shown, for headless tests: the History, the progress window, the
// message boxes, the image boxes (whose editable texts follow what is shown, as the window's do) and the
// verify panel. Questions are answered by `answer`; `onProgressText` sees each progress line as it comes,
// so that a test can close the progress window at a chosen phase.
#include "UserSink.h"

#include <functional>
#include <string>
#include <vector>

class RecordingSink : public UserSink {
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
    void disableCommands() override { ++disableDepth; }
    void enableCommands() override { --disableDepth; }
    void clearImageBoxes() override {
        boxes = ImageBoxTexts{};
        configText.clear();
        dataText.clear();
    }
    void showImageBoxes(const ImageBoxTexts& texts) override {
        boxes = texts;
        configText = texts.configLine;
        dataText.clear();
        for (size_t i = 0; i < texts.dataLines.size(); ++i)
            dataText += (i ? "\n" : "") + texts.dataLines[i];
    }
    void setFileNameBox(const std::string& text) override { fileNameBox = text; }
    void addProgramBoxLine(const std::string& line) override { programBoxLines.push_back(line); }
    std::string configBoxText() override { return configText; }
    std::string dataBoxText() override { return dataText; }
    void showVerifyPanel(const std::vector<std::string>& lines) override {
        verifyLines = lines;
        verifyVisible = true;
    }
    void hideVerifyPanel() override { verifyVisible = false; }

    bool commandsEnabled() const { return disableDepth == 0; }
    bool hasHistory(const std::string& line) const {
        for (const std::string& l : historyLines)
            if (l == line)
                return true;
        return false;
    }
    bool hasProgress(const std::string& line) const {
        for (const std::string& l : progressLines)
            if (l == line)
                return true;
        return false;
    }

    std::vector<std::string> historyLines;
    std::vector<std::string> progressLines;
    std::vector<std::string> questions;
    std::vector<std::string> errors;
    std::vector<std::string> programBoxLines;
    std::vector<std::string> verifyLines;
    ImageBoxTexts boxes;
    std::string configText;
    std::string dataText;
    std::string fileNameBox;
    int lastBar = -1;
    int disableDepth = 0;
    int progressShows = 0;
    bool progressVisible = false;
    bool verifyVisible = false;
    std::function<Answer(const std::string&)> answer;
    std::function<void(const std::string&)> onProgressText;
};
