/*
 * Turns the read, ID read, verify and bulk erase into sequences of serial commands on the link,
 * and reports their course to the sink. A handler that talks to the device calls beginCommand
 * once; the steps below it do not, so a cancel holds for the rest of the command. The device has
 * one address counter, so the order of loads, reads and increments decides which word is meant. A
 * full read fills a scratch set that replaces an image set only when complete; the verify reads
 * into the device's set and compares it with the file's.
 */
#include "DeviceOperations.h"

#include "HexImage.h"
#include "ImageBoxes.h"
#include "Link.h"
#include "TextTools.h"
#include "UserSink.h"

#include <algorithm>

DeviceOperations::DeviceOperations(Link& link, UserSink& sink, ImageBuffer& images,
                                   const DeviceParams& device)
    : cLink(link), cSink(sink), cImages(images), cDevice(device) {}

// Limits the table's size to the image's arrays, because the loops here index them with it: a
// negative size gives 0 and no pass, one too large gives the array's length.
uint32_t DeviceOperations::programWords() const {
    return static_cast<uint32_t>(
        std::clamp<int32_t>(cDevice.prog, 0, static_cast<int32_t>(ImageSet::ProgramWords)));
}

uint32_t DeviceOperations::dataBytes() const {
    return static_cast<uint32_t>(
        std::clamp<int32_t>(cDevice.data, 0, static_cast<int32_t>(ImageSet::DataBytes)));
}

// Rounds to the nearest percent by adding half of the total before dividing. With 1024 words and
// 64 bytes the total is 1088, and 17 done gives (3400 + 1088) / 2176 = 2, where the exact value is
// 1.56. The 64-bit product cannot overflow.
void DeviceOperations::setBar(uint32_t done) {
    const uint64_t total = programWords() + dataBytes();
    // A device with neither memory would divide by zero below.
    if (total == 0)
        return;
    cSink.progressBar(static_cast<int>((200u * uint64_t{done} + total) / (2 * total)));
}

bool DeviceOperations::ReadAllMemories(int set) {
    cSink.showProgress();
    if (!cLink.EnterProgramMode()) {
        cSink.hideProgress();
        return false;
    }
    // Taken once, so that both loops and the bar's offset agree although the events handled during
    // a read could reach the parameters.
    const uint32_t prog = programWords();
    const uint32_t data = dataBytes();
    // A read that does not complete must not leave a half-read image behind. A complete one leaves nothing
    // of the image before it either: words past this device's memory, from a file or a larger device, would
    // otherwise stay hidden in the device's image and be written to the next, larger device.
    ImageSet scratch;
    cSink.progressText("Reading Program Memory ...");
    for (uint32_t i = 0; i < prog && !cLink.isCancelled(); ++i) {
        scratch.program[i] = static_cast<uint16_t>(cLink.read(DeviceCommand::ReadProgramWord));
        cLink.send(DeviceCommand::IncrementAddress);
        setBar(i + 1);
    }
    if (!cLink.isCancelled())
        cSink.progressText("Reading Data Memory ...");
    // Nothing resets the address counter between the memories: the data bytes are read from where
    // the program loop's increments left it.
    for (uint32_t j = 0; j < data && !cLink.isCancelled(); ++j) {
        scratch.data[j] = static_cast<uint8_t>(cLink.read(DeviceCommand::ReadDataByte) & 0xFF);
        cLink.send(DeviceCommand::IncrementAddress);
        setBar(prog + j + 1);
    }
    if (!cLink.isCancelled()) {
        cSink.progressText("Reading Configuration and Fuses ...");
        // Moves the counter to word address 0x2000, so that pass k of the next loop reads 0x2000 +
        // k.
        cLink.load(DeviceCommand::LoadConfiguration, 0);
    }
    for (size_t k = 0; k < ImageSet::ConfigWords && !cLink.isCancelled(); ++k) {
        scratch.config[k] = static_cast<uint16_t>(cLink.read(DeviceCommand::ReadProgramWord));
        cLink.send(DeviceCommand::IncrementAddress);
    }
    // Decided before programming mode is left: a cancel that comes after the last word no longer
    // discards the image.
    const bool complete = !cLink.isCancelled();
    // A wrong ID is only reported. The read still counts as complete and replaces the set; the
    // verify makes its own check of the ID.
    if (complete && !cDevice.matchesId(scratch.config[ImageSet::IdWord]))
        cSink.history("... Device ID not correct");
    // Reached after a cancel too, so that a device that entered programming mode is taken out of
    // it on either path.
    cLink.LeaveProgramMode();
    cSink.hideProgress();
    if (complete)
        cImages[set] = scratch;
    return complete;
}

void DeviceOperations::ReadDevice1Click() {
    cLink.beginCommand();
    cSink.disableCommands();
    cSink.clearImageBoxes();
    cSink.history("");
    cSink.history("Device Read");
    const bool complete = ReadAllMemories(ImageBuffer::FileSet);
    if (complete)
        cSink.setFileNameBox("Device = " + cDevice.name);
    // Also needed after an aborted read: the boxes were cleared above, and this shows the
    // unchanged image again.
    cSink.showImageBoxes(ShowImage(cImages[ImageBuffer::FileSet], cDevice.prog, cDevice.data));
    cSink.enableCommands();
    cSink.history(complete ? "... done" : "... Read aborted, image unchanged");
}

// Leaves beginCommand, the gate and the progress window to its caller, as both the ID command and
// the erase use it. On a mismatch `id` still holds the masked value that was read; NoId stays only
// when the mode could not be entered or the read was cancelled.
IdReading DeviceOperations::ReadDeviceId() {
    IdReading reading{NoId, false};
    if (cLink.EnterProgramMode()) {
        cLink.load(DeviceCommand::LoadConfiguration, 0x3FFF);
        // Six increments from 0x2000 reach word 6 at 0x2006, the word that matchesId judges.
        for (int k = 0; k < 6; ++k)
            cLink.send(DeviceCommand::IncrementAddress);
        const uint32_t word = cLink.read(DeviceCommand::ReadProgramWord);
        cLink.LeaveProgramMode();
        // A cancelled read is a mismatch, whatever the empty transfers returned.
        if (!cLink.isCancelled()) {
            reading.id = word & static_cast<uint32_t>(cDevice.IDmask);
            reading.matches = cDevice.matchesId(reading.id);
        }
    }
    if (!reading.matches)
        cSink.history("... Device ID not correct");
    return reading;
}

void DeviceOperations::ReadID1Click() {
    cLink.beginCommand();
    cSink.disableCommands();
    cSink.showProgress();
    cSink.history("");
    cSink.history("Device-ID Read");
    const IdReading reading = ReadDeviceId();
    cSink.history("... ID = " + hexText(reading.id, 4));
    cSink.hideProgress();
    cSink.enableCommands();
}

// Program memory is checked first, so an image too large in both memories is reported by its
// program word. Blank data bytes past the end do not count: with 64 data bytes the search starts
// at byte 64 and stops at the first that is not BlankByte.
std::string DeviceOperations::partPastTheDevice(const ImageSet& image) const {
    if (const int32_t word = programWordPastTheDevice(image, cDevice.prog); word >= 0)
        return "the image holds program word " + hexText(static_cast<uint32_t>(word), 4) +
               ", past the device's program memory";
    for (uint32_t j = dataBytes(); j < ImageSet::DataBytes; ++j)
        if (image.data[j] != ImageSet::BlankByte)
            return "the image holds data byte " + hexText(ImageSet::DataAddress + j, 4) +
                   ", past the device's data memory";
    return "";
}

// Lists up to 20 differences and stops at the next. With exactly 20 the list is full and `stopped`
// stays false; the 21st sets it, adds no line and ends the loops, so the count is then a lower
// bound and not a total.
std::vector<std::string> DeviceOperations::compareImages(int& differences, bool& stopped) const {
    const ImageSet& image = cImages[ImageBuffer::FileSet];
    const ImageSet& device = cImages[ImageBuffer::DeviceSet];
    std::vector<std::string> lines;
    differences = 0;
    stopped = false;
    auto differ = [&](uint32_t address, uint32_t imageValue, uint32_t deviceValue) {
        if (differences >= VerifyListLimit)
            stopped = true;
        else
            lines.push_back(hexText(address, 4) + ": " + hexText(imageValue, 4) + " " +
                            hexText(deviceValue, 4));
        ++differences;
    };
    for (uint32_t i = 0; i < programWords() && !stopped; ++i)
        if (image.program[i] != device.program[i])
            differ(i, image.program[i], device.program[i]);
    for (uint32_t j = 0; j < dataBytes() && !stopped; ++j)
        if (image.data[j] != device.data[j])
            differ(ImageSet::DataAddress + j, image.data[j], device.data[j]);
    // Only the low 4 bits of the ID locations count.
    for (uint32_t k = 0; k < 4 && !stopped; ++k)
        if ((image.config[k] & 0xF) != (device.config[k] & 0xF))
            differ(ImageSet::ConfigAddress + k, image.config[k], device.config[k]);
    // The ID is judged against the device table, not the image, whose word is only printed beside
    // it. This check and the next run even after a stop; they can then raise the count but add no
    // line.
    if (!cDevice.matchesId(device.config[ImageSet::IdWord]))
        differ(ImageSet::ConfigAddress + ImageSet::IdWord, image.config[ImageSet::IdWord],
               device.config[ImageSet::IdWord]);
    if (image.config[ImageSet::FuseWord] != device.config[ImageSet::FuseWord])
        differ(ImageSet::ConfigAddress + ImageSet::FuseWord, image.config[ImageSet::FuseWord],
               device.config[ImageSet::FuseWord]);
    return lines;
}

// Usable as a step of a larger command, since it leaves beginCommand to the caller. The early
// returns go through abortVerify, which gives back the gate taken here and clears VerifyOk, so no
// earlier success survives.
void DeviceOperations::verifyDevice() {
    cSink.disableCommands();
    cSink.history("");
    cSink.history("Device Verify");
    // A verify that compares nothing must not leave an earlier verify's list on show as its own.
    auto abortVerify = [this](const std::string& why) {
        cSink.history("... " + why + ", Verify aborted");
        cSink.hideVerifyPanel();
        VerifyOk = false;
        cSink.enableCommands();
    };
    // The comparison covers the device's memories only: what the image holds past them is on no device.
    if (const std::string past = partPastTheDevice(cImages[ImageBuffer::FileSet]); !past.empty())
        return abortVerify(past);
    // Comparing with what an earlier read left in set 1 would report on another device.
    if (!ReadAllMemories(ImageBuffer::DeviceSet))
        return abortVerify("Device not read completely");
    int differences;
    bool stopped;
    std::vector<std::string> lines = compareImages(differences, stopped);
    cSink.showVerifyPanel(lines);
    if (stopped) {
        cSink.history("... more than 20 errors, Aborted");
    } else if (differences > 0) {
        cSink.history("... Verify found " + std::to_string(differences) + " errors");
    } else {
        cSink.history("... Verify Ok");
        cSink.hideVerifyPanel();
    }
    cSink.enableCommands();
    VerifyOk = differences == 0;
}

void DeviceOperations::VerifyDevice1Click() {
    cLink.beginCommand();
    verifyDevice();
}

void DeviceOperations::knop_hide_verify_errorsClick() {
    cSink.hideVerifyPanel();
}

// `refused` means that no erase command was sent, because the device is unknown or its ID is
// wrong; `erased` means that the sequence ran without a cancel. Both stay false when programming
// mode cannot be entered.
void DeviceOperations::eraseDevice() {
    cSink.disableCommands();
    cSink.showProgress();
    cSink.history("");
    cSink.history("Device Erase");
    bool refused = false;
    bool erased = false;
    // Must come before the erase cycle: DeviceTable::choose sets `known` only for a write-cycle
    // time of 0 to 1000 ms. A negative one would turn into a wait of weeks when made unsigned, -1
    // into 4294967295 ms.
    if (!cDevice.known) {
        cSink.history("... Device unknown, Erase aborted");
        refused = true;
    } else if (!ReadDeviceId().matches) {
        cSink.history("... Device ID not correct, Erase aborted");
        refused = true;
    } else {
        cSink.showProgress();
        // The ID read has left programming mode, so the erase enters it anew.
        if (cLink.EnterProgramMode()) {
            cSink.progressText("Bulk Erase ...");
            cLink.load(DeviceCommand::LoadConfiguration, 0x3FFF);
            // Seven increments from 0x2000 put the counter at 0x2007 for the erase cycle that
            // follows.
            for (int k = 0; k < 7; ++k)
                cLink.send(DeviceCommand::IncrementAddress);
            bulkEraseCycle();
            cSink.progressText("Erasing Data Memory ...");
            // The cycle acts on the memory loaded last, so a load of a data byte of all ones has
            // to come before the second one.
            if (cDevice.prot == 2) {
                cLink.load(DeviceCommand::LoadDataByte, 0x3FFF);
                bulkEraseCycle();
            }
            cLink.LeaveProgramMode();
            erased = !cLink.isCancelled();
        }
    }
    cSink.hideProgress();
    cSink.enableCommands();
    // A refusal that came from a cancelled ID read gets no closing line, as its reason is already
    // in the History.
    if (erased || (refused && !cLink.isCancelled()))
        cSink.history("... done");
    else if (!refused)
        cSink.history("... Erase aborted");
}

// The wait must lie between BeginProgramming and the repeated steps, for the device needs its
// write-cycle time there. No cancel is tested, so the sequence is not left halfway.
void DeviceOperations::bulkEraseCycle() {
    cLink.send(DeviceCommand::EraseStep1);
    cLink.send(DeviceCommand::EraseStep2);
    cLink.send(DeviceCommand::BeginProgramming);
    cLink.WaitMs(static_cast<uint32_t>(cDevice.wait));
    cLink.send(DeviceCommand::EraseStep1);
    cLink.send(DeviceCommand::EraseStep2);
}

void DeviceOperations::EraseDevice1Click() {
    cLink.beginCommand();
    eraseDevice();
}
