// The device write: program memory, data memory and the configuration words from image set 0.
#include "DeviceOperations.h"

#include "ImageBoxes.h"
#include "Link.h"
#include "TextFile.h"
#include "TextTools.h"
#include "UserSink.h"

#include <algorithm>

bool DeviceOperations::writeWord(bool dataByte, uint32_t word, bool readBack, WritePass& pass) {
    const DeviceCommand load = dataByte ? DeviceCommand::LoadDataByte : DeviceCommand::LoadProgramWord;
    const DeviceCommand read = dataByte ? DeviceCommand::ReadDataByte : DeviceCommand::ReadProgramWord;
    const int allowed = std::max(1, pass.options.retries);
    int made = 0;
    bool written = true;
    for (;;) {
        cLink.load(load, word);
        cLink.send(DeviceCommand::BeginProgramming);
        ++made;
        cLink.WaitMs(static_cast<uint32_t>(cDevice.wait));
        if (!readBack || cLink.isCancelled())
            break;
        pass.lastRead = cLink.read(read);
        if (dataByte)
            pass.lastRead &= 0xFF;
        if (pass.lastRead == word)
            break;
        if (made >= allowed) {
            written = false;
            cLink.cancel();
            break;
        }
    }
    pass.retries += static_cast<uint32_t>(made - 1);
    return written;
}

void DeviceOperations::writeResultFile(bool success) {
    cResultRecorded = false;
    if (cResultFile.empty())
        return;
    std::string error;
    if (success) {
        cResultRecorded = writeTextFileAtomically(cResultFile, "ok\r\n", error);
        if (!cResultRecorded)
            cSink.history("... could not write the result file " + printableText(cResultFile) + ": " + error);
    } else if (!removeFileIfPresent(cResultFile, error)) {
        cSink.history("... could not delete the result file " + printableText(cResultFile) + ": " + error);
    }
}

void DeviceOperations::WriteDevice1Click(const WriteOptions& options) {
    cLink.beginCommand();
    // A failed or cancelled write must never leave an earlier "ok" or earlier flags behind.
    writeResultFile(false);
    WriteOk = false;
    VerifyOk = false;
    cSink.disableCommands();
    cSink.showProgress();
    cSink.history("");
    cSink.history("Device Write");
    writeDevice(options);
    cSink.hideProgress();
    cSink.enableCommands();
}

void DeviceOperations::writeDevice(const WriteOptions& options) {
    if (!checkBeforeWrite(options) || !eraseBeforeWrite(options))
        return;
    WritePass pass{options};
    writeProgramMemory(pass);
    writeDataMemory(pass);
    writeConfiguration(pass);
    reportWrite(pass);
}

bool DeviceOperations::checkBeforeWrite(const WriteOptions& options) {
    if (!cDevice.known) {
        cSink.history("... Device unknown, Write aborted");
        return false;
    }
    // The edited boxes are taken before the device is touched, so that a typing error leaves it alone.
    std::string boxError;
    if (!TakeEditedImage(cSink.configBoxText(), cSink.dataBoxText(), cImages[ImageBuffer::FileSet],
                         boxError)) {
        cSink.history("... " + boxError + ", Write aborted");
        cSink.showError("The image boxes cannot be written:\r" + boxError);
        return false;
    }
    // The write covers the device's memories only: what the image holds past them would be left out
    // unseen, as after choosing a smaller device for an image already loaded.
    if (const std::string past = partPastTheDevice(cImages[ImageBuffer::FileSet]); !past.empty()) {
        cSink.history("... " + past + ", Write aborted");
        return false;
    }
    if (!options.checkIdBeforeProgram) {
        cSink.history("... NO Device ID check !!!");
        return true;
    }
    if (ReadDeviceId().matches)
        return true;
    cSink.history("... Device ID not correct");
    return !cLink.isCancelled() && cSink.askWarning("Device ID not correct\rContinue ?") == Answer::Yes;
}

bool DeviceOperations::eraseBeforeWrite(const WriteOptions& options) {
    if (cLink.isCancelled() || !cLink.EnterProgramMode())
        return false;
    if (!options.bulkEraseBeforeProgram) {
        cSink.history("... NO BULKerase before programming !!!");
        return true;
    }
    cLink.LeaveProgramMode();
    // The erase's own disable and enable nest inside the write's: the commands stay disabled.
    eraseDevice();
    cSink.showProgress();
    return cLink.EnterProgramMode();
}

void DeviceOperations::writeProgramMemory(WritePass& pass) {
    const ImageSet& image = cImages[ImageBuffer::FileSet];
    const uint32_t prog = programWords();
    const bool readBack = pass.options.verifyDuringProgram;
    cSink.progressText(readBack ? "Writing/Verifying Program Memory ..." : "Writing Program Memory ...");
    const uint32_t limit = pass.options.stopAfterBlankWords ? static_cast<uint32_t>(BlankStopCount) : prog;
    // The early stop skips only blank words: it applies once the rest of program memory is blank.
    int64_t lastCode = -1;
    for (uint32_t i = 0; i < prog; ++i)
        if (image.program[i] != ImageSet::BlankWord)
            lastCode = i;
    uint32_t blanks = 0;
    uint32_t i = 0;
    for (; i < prog && !cLink.isCancelled() && !(blanks >= limit && int64_t{i} > lastCode); ++i) {
        if (image.program[i] == ImageSet::BlankWord)
            ++blanks;
        pass.lastAddress = i;
        if (cLink.read(DeviceCommand::ReadProgramWord) != image.program[i])
            writeWord(false, image.program[i], readBack, pass);
        cLink.send(DeviceCommand::IncrementAddress);
        setBar(i + 1);
    }
    if (blanks >= limit && !cLink.isCancelled()) {
        // The address counter must still reach data memory.
        for (; i < prog && !cLink.isCancelled(); ++i)
            cLink.send(DeviceCommand::IncrementAddress);
        cSink.history("... many $3FFF, ready !!!");
    }
}

void DeviceOperations::writeDataMemory(WritePass& pass) {
    const ImageSet& image = cImages[ImageBuffer::FileSet];
    const uint32_t prog = programWords();
    const uint32_t data = dataBytes();
    for (uint32_t j = 0; j < data && !cLink.isCancelled(); ++j) {
        pass.lastAddress = ImageSet::DataAddress + j;
        if ((cLink.read(DeviceCommand::ReadDataByte) & 0xFF) != image.data[j])
            writeWord(true, image.data[j], pass.options.verifyDuringProgram, pass);
        cLink.send(DeviceCommand::IncrementAddress);
        setBar(prog + j + 1);
    }
}

void DeviceOperations::writeConfiguration(WritePass& pass) {
    if (cLink.isCancelled())
        return;
    const ImageSet& image = cImages[ImageBuffer::FileSet];
    cSink.progressText("Writing Configuration and Fuses ...");
    cLink.load(DeviceCommand::LoadConfiguration, 0x3FFF);
    for (uint32_t k = 0; k < ImageSet::ConfigWords && !cLink.isCancelled(); ++k) {
        pass.lastAddress = ImageSet::ConfigAddress + k;
        // Words 4 to 6 are not read back: 4 and 5 are not implemented, 6 is the fixed device ID.
        const bool checked = pass.options.verifyDuringProgram && (k <= 3 || k == ImageSet::FuseWord);
        if (!writeWord(false, image.config[k], checked, pass))
            cSink.progressText(hexText(pass.lastRead, 6) + " " + hexText(image.config[k], 6));
        cLink.send(DeviceCommand::IncrementAddress);
    }
}

void DeviceOperations::reportWrite(const WritePass& pass) {
    WriteOk = !cLink.isCancelled();
    if (WriteOk) {
        cSink.progressText("Total Retries = " + std::to_string(pass.retries));
        cSink.history("... ok");
    } else {
        cSink.progressText("ERROR, writing address " + hexText(pass.lastAddress, 4));
        cSink.progressText("Number of retries was " + std::to_string(pass.retries));
        cSink.history("... aborted, nr. retries = " + std::to_string(pass.retries));
    }
    cLink.LeaveProgramMode();
    VerifyOk = true;
    if (pass.options.verifyAfterProgram && WriteOk)
        verifyDevice();
    else if (pass.options.verifyAfterProgram)
        VerifyOk = false;
    // A device that will not keep the image past this run is no "ok" for a batch caller, who never sees
    // the History line that says so.
    writeResultFile(WriteOk && VerifyOk && cLink.lastCloseKept());
}
