// The main window driven by random sequences of commands from fixed seeds (device commands, device
// choices, files opened, the data box edited, RunMode started and stopped, the verify panel hidden)
// against a model of its own of what the user must get after every step: the History lines in their
// order, the file-name box, image set 0, the image boxes, the verify panel, the enabled commands, the
// message boxes and what the device holds.
#include "FlowFixture.h"
#include "ImageBoxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

namespace {

// Runs one random sequence of steps on the real flow and on a model side by side, and stops at the
// first step after which the two differ. FlowModelRun fills the simulated device with random
// words, starts MainFlow on it and copies the device into the Model. The test then draws a step,
// step() applies it to both sides, and compare() checks the view, the image and the device. One
// generator supplies the steps and their data, so a seed replays its sequence. compare() has to
// follow each step, since it also moves on the mark up to which the History is checked.
struct DeviceRow {
    const char* name;
    uint32_t prog;
    // With 2 the model's erase also blanks the data memory; with 1 the data bytes survive it.
    int prot;
};

// The device list as FlowFixture's table gives it, sorted.
constexpr DeviceRow Devices[] = {{"KM14A64", 64, 1}, {"KM14T128", 128, 2}};
// Both sections of the table say data=16, so the model needs no data size per device.
constexpr uint32_t DataBytes = 16;
// The mask drops the low five bits: 0x0562 & 0x3FE0 gives 0x0560.
constexpr uint16_t Id = 0x0560, IdMask = 0x3FE0;

// Upper case, padded with zeros to at least the given digits: hex(64, 4) is "0040". A longer value
// is not cut.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The numeric value appears as "kind" in the failure trace, so kind 3 is a Write.
enum class Step {
    Read,
    ReadId,
    Verify,
    Write,
    Erase,
    Choose,
    Open,
    EditData,
    RunButton,
    StopButton,
    Hide,
    Options,
    Save
};
// A step listed twice is drawn twice as often: Open, Verify, Write and Options each have 2 chances
// in 17.
constexpr Step Steps[] = {Step::Read,       Step::ReadId, Step::Verify, Step::Write,    Step::Erase,
                          Step::Choose,     Step::Open,   Step::Open,   Step::EditData, Step::RunButton,
                          Step::StopButton, Step::Hide,   Step::Verify, Step::Write,    Step::Options,
                          Step::Options,    Step::Save};

// What the device holds, as the model keeps it.
struct Device {
    std::vector<uint16_t> program;
    std::vector<uint8_t> data;
    // Word 6 holds the device ID and word 7 the configuration word; of words 0 to 3 a verify looks
    // at the low four bits.
    std::array<uint16_t, 8> config{};
};

// The settings dialog's options that the commands follow.
struct Options {
    // These defaults have to equal those the program starts with when it finds no settings file,
    // because steps are compared before any settings dialog has been accepted.
    bool checkId = false;
    bool bulkErase = false;
    // No method of the model reads this: with or without read-back, a write must give the same
    // lines and the same device contents.
    bool verifyDuring = false;
    bool fastBlank = true;
    bool verifyAfter = false;
    bool fastStartStop = true;
};

// The methods for device commands do not look at runMode themselves; FlowModelRun::step() calls
// them only while it is off. open() and save() apply in RunMode too.
struct Model {
    Options options;
    // Follows the last file opened or saved, and decides where the next file dialog must start.
    std::string dataPath;
    std::string startFile; // the first argument: the data path whenever the settings are loaded
    ImageSet image;        // set 0
    Device device;         // the simulated device
    int chosen = 1;        // index in Devices
    bool runMode = false;
    bool verifyVisible = false;
    std::string fileNameBox;
    ImageBoxTexts boxes;                            // as last shown
    std::optional<std::vector<uint8_t>> editedData; // typed into the data box since the last show
    std::vector<std::string> history;
    std::vector<std::string> messages;
    std::vector<std::string> errors;

    const DeviceRow& row() const { return Devices[chosen]; }

    void title(const std::string& line) {
        history.push_back("");
        history.push_back(line);
    }
    // The boxes change only here. A write, a save or another device choice leaves them as they
    // were, and text typed into the data box lasts until the next show.
    void show() {
        boxes = ShowImage(image, static_cast<int32_t>(row().prog), DataBytes);
        editedData.reset();
    }

    void read() {
        title("Device Read");
        fileNameBox = std::string("Device = ") + row().name;
        // A complete read leaves nothing of the image before it, past the device's memories either.
        image = ImageSet{};
        // With the 64-word device chosen, the words from 64 on keep ImageSet's defaults, whatever
        // the simulated device holds there.
        for (uint32_t i = 0; i < row().prog; ++i)
            image.program[i] = device.program[i];
        for (uint32_t j = 0; j < DataBytes; ++j)
            image.data[j] = device.data[j];
        image.config = device.config;
        show();
        history.push_back("... done");
    }

    void readId() {
        title("Device-ID Read");
        history.push_back("... ID = " + hex(device.config[6] & IdMask, 4));
    }

    // The first program word past the chosen device that is not blank, or -1.
    int wordPastTheDevice() const {
        // An opened file fills at most words 0 to 63, so this finds something only after a read of
        // the 128-word device followed by the choice of the 64-word one.
        for (uint32_t i = row().prog; i < ImageSet::ProgramWords; ++i)
            if (image.program[i] != 0x3FFF)
                return static_cast<int>(i);
        return -1;
    }
    // A verify or write of an image larger than the device is refused: it would compare or write it in
    // part.
    bool refusedPast(const std::string& what) {
        const int word = wordPastTheDevice();
        if (word < 0)
            return false;
        // For word 64 the line names "0040". The caller must return at once on true, before it
        // changes the image or the device.
        history.push_back("... the image holds program word " + hex(static_cast<uint32_t>(word), 4) +
                          ", past the device's program memory, " + what + " aborted");
        return true;
    }

    void verify() {
        title("Device Verify");
        if (refusedPast("Verify")) {
            // A refused verify also hides the panel of an earlier one; a refused write leaves the
            // panel alone.
            verifyVisible = false;
            return;
        }
        int count = 0;
        bool stop = false;
        // The 21st difference sets stop, not the 20th: exactly 20 differences end in "Verify found
        // 20 errors", one more in "more than 20 errors, Aborted".
        auto differ = [&] {
            if (count >= 20)
                stop = true;
            ++count;
        };
        for (uint32_t i = 0; i < row().prog && !stop; ++i)
            if (image.program[i] != device.program[i])
                differ();
        for (uint32_t j = 0; j < DataBytes && !stop; ++j)
            if (image.data[j] != device.data[j])
                differ();
        // Only the low four bits count here: 0x1235 and 0x2AB5 are equal to a verify.
        for (size_t k = 0; k < 4 && !stop; ++k)
            if ((image.config[k] & 0xF) != (device.config[k] & 0xF))
                differ();
        // The device's ID is held against the table's, not against the image's word 6, which is
        // random in the test files. This check and the next run even after a stop, and either can
        // itself be the 21st difference.
        if ((device.config[6] & IdMask) != Id)
            differ();
        if (image.config[7] != device.config[7])
            differ();
        verifyVisible = true;
        if (stop)
            history.push_back("... more than 20 errors, Aborted");
        else if (count > 0)
            history.push_back("... Verify found " + std::to_string(count) + " errors");
        else {
            history.push_back("... Verify Ok");
            verifyVisible = false;
        }
    }

    void erase() {
        title("Device Erase");
        // The whole program memory goes blank, also the words past 64 while the 64-word device is
        // chosen.
        std::fill(device.program.begin(), device.program.end(), 0x3FFF);
        // The ID word survives an erase, so a later ID read or verify still finds it.
        for (size_t k = 0; k < 8; ++k)
            if (k != 6)
                device.config[k] = 0x3FFF;
        if (row().prot == 2)
            std::fill(device.data.begin(), device.data.end(), 0xFF);
        history.push_back("... done");
    }

    // The typed bytes reach the image only through a write or a save; a verify before that still
    // compares the old ones. They are kept afterwards, since the box still shows them, and the
    // next write takes them again.
    void takeEditedData() {
        if (!editedData)
            return;
        for (uint32_t j = 0; j < DataBytes; ++j)
            image.data[j] = (*editedData)[j];
    }

    // The device's ID always matches: the ID check passes without a line of its own.
    void write() {
        title("Device Write");
        // The refusal comes before the typed data is taken, so a refused write leaves the image
        // unchanged.
        if (refusedPast("Write"))
            return;
        if (!options.checkId)
            history.push_back("... NO Device ID check !!!");
        takeEditedData();
        // The erase adds its own title and "... done" in the middle of the write's lines.
        if (options.bulkErase)
            erase();
        else
            history.push_back("... NO BULKerase before programming !!!");
        // Without the fast option the limit is the whole memory, so the "many $3FFF" line still
        // appears when each program word of the image is blank.
        const uint32_t limit = options.fastBlank ? 20 : row().prog;
        uint32_t blanks = 0;
        // Blanks are counted in total, not in a row, and the 20th is still written before the loop
        // ends. With three code words and then blanks, words 0 to 22 are written and the device
        // keeps its old contents from word 23 on.
        for (uint32_t i = 0; i < row().prog && blanks < limit; ++i) {
            if (image.program[i] == 0x3FFF)
                ++blanks;
            device.program[i] = image.program[i];
        }
        if (blanks >= limit)
            history.push_back("... many $3FFF, ready !!!");
        // The early stop concerns program words only; data and configuration are written in full
        // after it.
        for (uint32_t j = 0; j < DataBytes; ++j)
            device.data[j] = image.data[j];
        // Word 6 is the device's ID and stays; words 4 and 5 are not written either.
        for (size_t k : {0, 1, 2, 3, 7})
            device.config[k] = image.config[k];
        history.push_back("... ok");
        // This verify compares the full program memory, so old words left behind by the early stop
        // count as errors if there was no erase before.
        if (options.verifyAfter)
            verify();
    }

    void save() {
        // Unlike a write, a save takes the typed data even when it is then refused.
        takeEditedData();
        if (const int word = wordPastTheDevice(); word >= 0)
            errors.push_back("The image cannot be saved:\rit holds program word " +
                             hex(static_cast<uint32_t>(word), 4) + ", past the device's program memory");
    }

    // The image, the boxes and the verify panel stay as they are, which is how an image can come
    // to be larger than the chosen device.
    void choose(int index) {
        chosen = index;
        title(std::string("Device Changed = ") + row().name);
    }

    void open(const ImageSet& file, const std::string& path) {
        fileNameBox = path;
        dataPath = path;
        // The files carry no data memory, so opening one puts the data bytes back to ImageSet's
        // defaults. No History line is expected.
        image = ImageSet{};
        for (uint32_t i = 0; i < 64; ++i)
            image.program[i] = file.program[i];
        image.config = file.config;
        show();
    }

    CommandStates states() const {
        CommandStates s;
        s.deviceCommands = !runMode;
        // The RunMode choice of this program: its settings and the line test wait for RunMode to end.
        s.tools = !runMode;
        s.lineTest = !runMode;
        return s;
    }
};

uint16_t word14(std::mt19937& rng) {
    return static_cast<uint16_t>(rng() & 0x3FFF);
}

// A program image of 64 words: code, blank runs of random lengths, sometimes a word matching the device.
ImageSet randomFile(std::mt19937& rng) {
    ImageSet set;
    // At most 49 code words, so at least 15 blank ones end the 64. Whether a fast write stops
    // early thus varies from file to file.
    const uint32_t codeWords = rng() % 50;
    for (uint32_t i = 0; i < codeWords; ++i) {
        // Both draws are made for each word, in statements of their own, so their order is fixed
        // and a blank uses up as many random numbers as a code word.
        const bool blank = rng() % 5 == 0;
        const uint16_t word = word14(rng);
        set.program[i] = blank ? 0x3FFF : word;
    }
    for (size_t k = 0; k < 4; ++k)
        set.config[k] = word14(rng);
    // A random ID word in the file shows up any write or verify that wrongly uses it.
    const uint16_t id = word14(rng);
    set.config[6] = id;
    set.config[7] = rng() % 2 ? 0x3FF4 : 0x3FFF; // never code-protected: the model reads it back
    return set;
}

// Bytes 0x0A and 0xFF give "2100:  0A FF ", the layout of the data box.
std::string dataLine(const std::vector<uint8_t>& bytes) {
    std::string line = "2100:  ";
    for (uint8_t b : bytes)
        line += hex(b, 2) + " ";
    return line;
}

struct FlowModelRun {
    FlowFixture f;
    Model model;
    std::mt19937 rng;
    // How many History lines have been compared; up to here both lists are settled.
    size_t historySeen = 0;

    explicit FlowModelRun(uint32_t seed) : rng(seed) {
        // Plays the user who moves the programmer's switch when asked. The callback holds this, so
        // a run must not be copied or moved.
        f.view.onSwitch = [this](bool run) { f.box.options().runPosition = run; };
        SimulatedDevice& dev = f.box.device();
        for (auto& w : dev.program())
            w = word14(rng);
        for (auto& b : dev.data())
            b = static_cast<uint8_t>(rng());
        for (size_t k = 0; k < 4; ++k)
            dev.config()[k] = word14(rng);
        dev.config()[7] = 0x3FFF;
        // Copied after the random fill and before the flow starts; from here on the model changes
        // its own copy.
        model.device = {dev.program(), dev.data(), dev.config()};

        const ImageSet first = randomFile(rng);
        const std::string path = writeFile(first, "start.hex");
        // The device name is given in lower case and must still select KM14T128, index 1 of
        // Devices.
        f.activate({path, "km14t128"});
        // The start-up lines are taken over as they are, not predicted; the model answers for
        // those that follow.
        model.history = f.view.historyLines;
        historySeen = model.history.size();
        model.chosen = 1;
        model.startFile = path;
        model.open(first, path);
    }

    std::string writeFile(const ImageSet& set, const std::string& name) {
        // Always 64 words, which fit both devices and match what Model::open() takes over.
        f.dir.write(name, hexImageText(set, 64));
        return f.dir / name;
    }

    // Most commands are sent to the flow in RunMode too while the model stays as it is, so the
    // comparison shows that the flow ignored them.
    void step(Step s) {
        MainFlow& flow = *f.flow;
        switch (s) {
        case Step::Read:
            flow.ReadDevice1Click();
            if (!model.runMode)
                model.read();
            break;
        case Step::ReadId:
            flow.ReadID1Click();
            if (!model.runMode)
                model.readId();
            break;
        case Step::Verify:
            flow.VerifyDevice1Click();
            if (!model.runMode)
                model.verify();
            break;
        case Step::Write:
            flow.WriteDevice1Click();
            if (!model.runMode)
                model.write();
            break;
        case Step::Erase:
            flow.EraseDevice1Click();
            if (!model.runMode)
                model.erase();
            break;
        case Step::Choose: {
            // Drawn before the RunMode check, so the sequence of random numbers does not depend on
            // it.
            const int index = static_cast<int>(rng() % 2);
            if (!model.runMode) {
                flow.combo_devicesChange(index);
                model.choose(index);
            }
            break;
        }
        case Step::Open: {
            const ImageSet file = randomFile(rng);
            // Three names in turn reuse each other's files, so a path is also opened again with
            // new contents.
            const std::string path = writeFile(file, "open" + std::to_string(rng() % 3) + ".hex");
            f.view.openChoice = path;
            flow.Open1Click();
            // Must come before model.open(), which moves the data path: the dialog started at the
            // old one.
            expectDialogAtDataPath();
            model.open(file, path);
            break;
        }
        case Step::EditData: {
            std::vector<uint8_t> bytes(DataBytes);
            for (auto& b : bytes)
                b = static_cast<uint8_t>(rng());
            f.view.dataText = dataLine(bytes);
            model.editedData = bytes;
            break;
        }
        case Step::RunButton:
            flow.SpeedButton1Click();
            // Ending RunMode with this button asks for the switch whatever the options; starting
            // it asks only without fast start/stop.
            if (model.runMode)
                model.messages.push_back("Set Programmer in Program mode");
            else if (!model.options.fastStartStop)
                model.messages.push_back("Set Programmer in RUN mode");
            model.runMode = !model.runMode;
            break;
        case Step::StopButton:
            flow.sb_stopClick();
            // Here the message depends on the option alone, even when RunMode is not active.
            if (!model.options.fastStartStop)
                model.messages.push_back("Set Programmer in Program mode");
            model.runMode = false;
            break;
        case Step::Hide:
            flow.knop_hide_verify_errorsClick();
            model.verifyVisible = false;
            break;
        case Step::Options:
            changeOptions();
            break;
        case Step::Save:
            save();
            break;
        }
    }

    // The file dialogs start in the data path's folder, the open dialog with its file name.
    void expectDialogAtDataPath(bool withName = true) {
        ASSERT_FALSE(f.view.dialogStarts.empty());
        const size_t slash = model.dataPath.rfind('/');
        const std::string name = withName ? model.dataPath.substr(slash + 1) : "";
        // The view records folder and name with a bar between them, as in "folder|open1.hex"; for
        // a save nothing follows the bar.
        EXPECT_EQ(f.view.dialogStarts.back(), model.dataPath.substr(0, slash) + "|" + name);
    }

    void changeOptions() {
        Options o;
        o.checkId = rng() % 2;
        o.bulkErase = rng() % 2;
        o.verifyDuring = rng() % 2;
        o.fastBlank = rng() % 2;
        o.verifyAfter = rng() % 2;
        o.fastStartStop = rng() % 2;
        // Three dialogs in four are accepted. A cancelled one has still filled in its values,
        // which must then have no effect.
        const bool ok = rng() % 4 != 0;
        // Captured by value, since the view keeps the function after this method has returned.
        f.view.settingsDialog = [o, ok](Settings& s) {
            s.cb_check_ID_before_program = o.checkId;
            s.cb_bulkerase_before_program = o.bulkErase;
            s.cb_verify_during_prog = o.verifyDuring;
            s.cb_fast_FF_program = o.fastBlank;
            s.cb_verify_after_prog = o.verifyAfter;
            s.cb_fast_start_stop = o.fastStartStop;
            return ok;
        };
        f.flow->Settings1Click();
        if (model.runMode || !ok)
            return;
        model.options = o;
        model.dataPath = model.startFile;
    }

    void save() {
        const std::string path = f.dir / ("saved" + std::to_string(rng() % 2) + ".hex");
        // Without this, a file from an earlier save under the same name could pass for the result
        // of this one.
        std::remove(path.c_str());
        f.view.saveChoice = path;
        f.flow->Save1Click();
        expectDialogAtDataPath(false);
        // The data path moves to the chosen file even when the save is then refused.
        model.dataPath = path;
        model.save();
        if (model.wordPastTheDevice() < 0)
            expectSavedImage(path);
    }

    // The words of the file's data records, read here on their own.
    void expectSavedImage(const std::string& path) {
        std::map<uint32_t, uint16_t> words;
        std::string text = readText(path);
        size_t at = 0;
        bool ended = false;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
            const std::string line = text.substr(at, end - at);
            at = end + 2;
            // The shortest record has 11 characters: the colon, then two for the count, four for
            // the address, two for the type and two for the checksum.
            ASSERT_GE(line.size(), 11u);
            const auto byte = [&](size_t pos) { return std::stoul(line.substr(pos, 2), nullptr, 16); };
            if (line == ":00000001FF") {
                ended = true;
                continue;
            }
            ASSERT_EQ(line.substr(7, 2), "00");
            const uint32_t count = static_cast<uint32_t>(byte(1));
            const uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(3, 4), nullptr, 16));
            uint32_t sum = 0;
            // Adds up all bytes of the record with its checksum; the low byte of the sum must be
            // 0, as in 01 + FF = 0x100 for the end record.
            for (size_t k = 1; k + 1 < line.size(); k += 2)
                sum += static_cast<uint32_t>(byte(k));
            ASSERT_EQ(sum & 0xFF, 0u) << line;
            // Addresses in the file count bytes, and the low byte comes first: 04 28 at address 0
            // is word 0 = 0x2804, and address 0x400E is word 0x2007, configuration word 7.
            for (uint32_t k = 0; k + 1 < count; k += 2)
                words[address / 2 + k / 2] = static_cast<uint16_t>(byte(9 + 2 * k) | (byte(11 + 2 * k) << 8));
        }
        EXPECT_TRUE(ended);
        for (uint32_t i = 0; i < model.row().prog; ++i) {
            const auto it = words.find(i);
            // A word missing from the file counts as blank, so blank program words may be left
            // out; the eight configuration words must all be there.
            EXPECT_EQ(it == words.end() ? 0x3FFF : it->second, model.image.program[i] & 0x3FFF) << i;
        }
        for (uint32_t k = 0; k < 8; ++k) {
            const auto it = words.find(0x2000 + k);
            ASSERT_NE(it, words.end());
            EXPECT_EQ(it->second, model.image.config[k] & 0x3FFF) << "config " << k;
        }
    }

    // Closing saves the chosen device and the data path for the next start.
    void closeAndCheckSettings() {
        ASSERT_TRUE(f.flow->closeRequested());
        const std::string ini = readText(f.dir / "burnwell.ini");
        // The line end belongs to the search text, so that "combo_devices=1" does not also match a
        // longer number.
        EXPECT_NE(ini.find("combo_devices=" + std::to_string(model.chosen) + "\r\n"), std::string::npos)
            << ini;
        EXPECT_NE(ini.find("Edit_datapath=" + model.dataPath + "\r\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find("cb_fast_start_stop=" + std::to_string(model.options.fastStartStop) + "\r\n"),
                  std::string::npos)
            << ini;
    }

    void compare(const std::string& where) {
        SCOPED_TRACE(where);
        const auto& lines = f.view.historyLines;
        // Only the lines since the last comparison are checked. historySeen is valid in both lists
        // because it moves on only after they were found equal.
        ASSERT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(historySeen), lines.end()),
                  std::vector<std::string>(model.history.begin() + static_cast<long>(historySeen),
                                           model.history.end()));
        historySeen = lines.size();
        ASSERT_EQ(f.view.fileNameBox, model.fileNameBox);
        const ImageSet& image = f.flow->images()[ImageBuffer::FileSet];
        for (uint32_t i = 0; i < 128; ++i)
            ASSERT_EQ(image.program[i], model.image.program[i]) << "program word " << i;
        for (uint32_t j = 0; j < DataBytes; ++j)
            ASSERT_EQ(image.data[j], model.image.data[j]) << "data byte " << j;
        ASSERT_EQ(image.config, model.image.config);
        ASSERT_EQ(f.view.boxes.programLines, model.boxes.programLines);
        ASSERT_EQ(f.view.boxes.dataLines, model.boxes.dataLines);
        ASSERT_EQ(f.view.boxes.configLine, model.boxes.configLine);
        ASSERT_EQ(f.view.verifyVisible, model.verifyVisible);
        ASSERT_EQ(f.view.states, model.states());
        ASSERT_EQ(f.flow->runMode().active(), model.runMode);
        ASSERT_EQ(f.view.messages, model.messages);
        ASSERT_EQ(f.view.errors, model.errors);
        ASSERT_FALSE(f.view.progressVisible);
        const SimulatedDevice& dev = f.box.device();
        // Whole memories are compared, so a write beyond the chosen device's 64 words would show
        // as well.
        ASSERT_EQ(dev.program(), model.device.program);
        ASSERT_EQ(dev.data(), model.device.data);
        ASSERT_EQ(dev.config(), model.device.config);
        ASSERT_EQ(f.flow->device().prog, static_cast<int32_t>(model.row().prog));
    }
};

constexpr uint32_t SeedsPerShard = 1;
constexpr int StepsPerSeed = 10;
// A write on the simulated device takes the longest by far: one per sequence keeps a shard short.
constexpr int WritesPerSeed = 1;

struct FlowModelShard : ::testing::TestWithParam<uint32_t> {};

TEST_P(FlowModelShard, EveryStepShowsWhatTheModelExpects) {
    // Shard 5 runs seed 5; with three seeds per shard it would run 15 to 17.
    for (uint32_t seed = GetParam() * SeedsPerShard; seed < (GetParam() + 1) * SeedsPerShard; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        FlowModelRun run(seed);
        run.compare("start");
        // An ASSERT in compare() or step() returns only from that method, so the test has to ask
        // for the failure itself.
        if (::testing::Test::HasFatalFailure())
            return;
        int writes = 0;
        for (int n = 0; n < StepsPerSeed; ++n) {
            Step s = Steps[run.rng() % std::size(Steps)];
            // Counts the writes drawn, also those that RunMode will block; from the second on an
            // ID read takes their place.
            if (s == Step::Write && ++writes > WritesPerSeed)
                s = Step::ReadId;
            run.step(s);
            run.compare("step " + std::to_string(n) + " kind " + std::to_string(static_cast<int>(s)));
            if (::testing::Test::HasFatalFailure())
                return;
        }
        run.closeAndCheckSettings();
    }
}

// The end of the range is excluded: shards 0 to 31, each one seed of ten steps.
INSTANTIATE_TEST_SUITE_P(Shards, FlowModelShard, testing::Range(0u, 32u));

} // namespace
